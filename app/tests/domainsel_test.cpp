// Domains selected by their registry names: ordering around the base domain, the
// insert-below flag, the view and zoom reset, removal, the count of domains and the
// hints the views get.
#include "app/orsyledoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/tests/doctestenv.h"

namespace {

using doctest::Selected;
using doctest::ViewedDoc;
using Names = std::vector<std::string>;

// Registry domains without overlay files: their selection is all that is looked at.
class DomainSelectionTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        // FindDomain's result is dropped: the call is made for its effect on the registry. Later
        // tests fetch Alpha and Gamma from it with LookupDomain.
        for (const std::string &name :
             {base_, std::string("Alpha"), std::string("Beta"), std::string("Gamma")}) {
            WriteDomainSection(name, "");
            AppGetOverlayRegistry().FindDomain(name.c_str());
        }
        // The unknown-name cases rest on this name being absent, so the set-up stops here if the
        // registry knows it.
        ASSERT_EQ(AppGetOverlayRegistry().LookupDomain("Nowhere"), nullptr);
    }
    // Domains by name, with the view's record of them cleared.
    void Start(ViewedDoc &doc, const Names &names) {
        // AddDomainByName appends in the order given and does not move the base domain down or
        // drop repeats. That lets a test start from states such as Alpha below the base, or Alpha
        // selected twice.
        for (const std::string &n : names) doc->AddDomainByName(n.c_str());
        ASSERT_EQ(Selected(doc.doc()), names);
        // The additions above have already sent hints. Clearing them lets a test count only what
        // its own call causes.
        doc.view().hints.clear();
    }
};

TEST_F(DomainSelectionTest, SelectDomainByNameOrdersAroundTheBaseDomain) {
    const std::string W = base_;
    // The expected result is TRUE exactly when something was selected before the call, whether or
    // not the name is known: an unknown name gives TRUE over Alpha and FALSE over an empty
    // selection.
    struct Case {
        const char *label;
        Names before;
        std::string name;
        BOOL below;
        Names after;
        BOOL result;
    };
    // The base domain ends at the bottom whenever it is selected, and the flag puts a new domain
    // directly above it. From Alpha, base with Gamma set below, the base moves down first and
    // Gamma follows it: base, Gamma, Alpha.
    const Case cases[] = {
        {"first domain", {}, "Alpha", FALSE, {"Alpha"}, FALSE},
        {"first domain, flag set", {}, "Alpha", TRUE, {"Alpha"}, FALSE},
        {"base as first domain", {}, W, TRUE, {W}, FALSE},
        {"base goes below the others", {"Alpha", "Beta"}, W, FALSE, {W, "Alpha", "Beta"}, TRUE},
        {"base goes below the others, flag set", {"Alpha", "Beta"}, W, TRUE, {W, "Alpha", "Beta"}, TRUE},
        {"on top without the flag", {W, "Alpha"}, "Gamma", FALSE, {W, "Alpha", "Gamma"}, TRUE},
        {"below but above the base", {W, "Alpha"}, "Gamma", TRUE, {W, "Gamma", "Alpha"}, TRUE},
        {"below, no base", {"Alpha", "Beta"}, "Gamma", TRUE, {"Gamma", "Alpha", "Beta"}, TRUE},
        {"base not at the bottom is put there", {"Alpha", W}, "Gamma", TRUE, {W, "Gamma", "Alpha"}, TRUE},
        {"a selected domain is added once more", {"Alpha"}, "Alpha", FALSE, {"Alpha", "Alpha"}, TRUE},
        {"unknown name", {"Alpha"}, "Nowhere", FALSE, {"Alpha"}, TRUE},
        {"unknown name, flag set", {"Alpha", "Beta"}, "Nowhere", TRUE, {"Alpha", "Beta"}, TRUE},
        {"names are case-sensitive", {"Alpha"}, "gamma", FALSE, {"Alpha"}, TRUE},
        {"unknown name, nothing selected", {}, "Nowhere", FALSE, {}, FALSE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ViewedDoc doc;
        Start(doc, c.before);
        // Two different values, neither of them 1.0, so the checks below show that both the map's
        // zoom and the record were written.
        doc->m_engineMap.m_zoom = 3.0;
        doc->m_zoomState->m_zoom = 2.0;
        EXPECT_EQ(doc->SelectDomainByName(c.name.c_str(), c.below), c.result);
        EXPECT_EQ(Selected(doc.doc()), c.after);
        // Repeated entries count separately: Alpha added over Alpha gives 2.
        EXPECT_EQ(doc->m_domainCount, static_cast<int>(c.after.size()));
        // Always: the map view is reset and the zoom record follows it.
        EXPECT_DOUBLE_EQ(doc->m_engineMap.m_zoom, 1.0);
        EXPECT_DOUBLE_EQ(doc->m_zoomState->m_zoom, 1.0);
        // Selecting by a single name leaves this counter alone, while SelectDataDomains raises it
        // to 1.
        EXPECT_EQ(doc->m_setUpCount, 0);
    }
}

// The zoom record takes the map's zoom within its own limits.
TEST_F(DomainSelectionTest, ZoomRecordFollowsTheResetWithinItsLimits) {
    ViewedDoc doc;
    // The reset puts the map at 1.0, which is under this minimum, so the record stops at 1.5 while
    // the map itself stays at 1.0. Starting the record at 4.0 shows that it was moved.
    doc->m_zoomState->m_minZoom = 1.5;
    doc->m_zoomState->m_zoom = 4.0;
    doc->SelectDomainByName("Alpha", FALSE);
    EXPECT_DOUBLE_EQ(doc->m_engineMap.m_zoom, 1.0);
    EXPECT_DOUBLE_EQ(doc->m_zoomState->m_zoom, 1.5);
}

// Re-ordering takes every domain off and puts it back: the views hear of each.
TEST_F(DomainSelectionTest, ReorderingTellsTheViewsOfEveryRemovalAndAddition) {
    ViewedDoc doc;
    Start(doc, {"Alpha", "Beta"});
    doc->SelectDomainByName(base_.c_str(), FALSE);
    const auto &hints = doc.view().hints;
    // The base goes below two selected domains, so both are taken off first, bottom one first, and
    // then three are added from the bottom up: 2 removals and 3 additions make 5 hints.
    struct {
        LPARAM hint;
        std::string name;
    } const expected[] = {{2, "Alpha"}, {2, "Beta"}, {1, base_}, {1, "Alpha"}, {1, "Beta"}};
    // Must stop the test on a mismatch, since the loop indexes expected by the hint's position.
    ASSERT_EQ(hints.size(), 5u);
    for (size_t i = 0; i < hints.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(hints[i].hint, expected[i].hint);
        EXPECT_EQ(hints[i].domainName, expected[i].name);
        EXPECT_TRUE(hints[i].stillSelected) << "added before hint 1, removed after hint 2";
    }
}

TEST_F(DomainSelectionTest, HintsCarryTheDomain) {
    ViewedDoc doc;
    doc->AddDomainByName("Alpha");
    ASSERT_EQ(doc.view().hints.size(), 1u);
    // Copied, not referenced: the removal below appends to the same list, which may move its
    // elements.
    const doctest::SeenHint added = doc.view().hints[0];
    EXPECT_EQ(added.hint, DOC_HINT_DOMAIN_ADDED);
    EXPECT_EQ(added.domainName, "Alpha");
    // The selection holds one entry more than the domains added: index 0 is already taken, so the
    // first added domain is at index 1. m_domainCount leaves that entry out, hence 1 here against
    // 0 there after the removal.
    ASSERT_EQ(doc->m_selection.GetDomainCount(), 2);
    EXPECT_EQ(COrsyleDoc::DocHintDomain(added.object), doc->m_selection.GetDomain(1));
    EXPECT_EQ(doc->m_selection.GetDomain(1)->m_kind, CATALOG_KIND_DOMAIN);

    doc->RemoveDomainByName("Alpha");
    ASSERT_EQ(doc.view().hints.size(), 2u);
    const doctest::SeenHint removing = doc.view().hints[1];
    EXPECT_EQ(removing.hint, DOC_HINT_DOMAIN_REMOVING);
    // Both hints carry the same object, so a view can match the removal to the earlier addition.
    EXPECT_EQ(removing.object, added.object);
    EXPECT_EQ(removing.domainName, "Alpha");
    EXPECT_TRUE(removing.stillSelected);
    EXPECT_EQ(doc->m_selection.GetDomainCount(), 1);
    EXPECT_EQ(doc->m_domainCount, 0);

    // Names no registry domain has, and domains not selected, tell nobody anything.
    doc->AddDomainByName("Nowhere");
    doc->RemoveDomainByName("Nowhere");
    doc->RemoveDomainByName("Beta");
    EXPECT_EQ(doc.view().hints.size(), 2u);
}

TEST_F(DomainSelectionTest, RemovingATwiceSelectedDomainRemovesItsFirstEntry) {
    ViewedDoc doc;
    Start(doc, {"Alpha", "Beta", "Alpha"});
    // Taken before the removal because positions shift: the second Alpha moves from index 3 to
    // index 2. Afterwards the test compares these only as pointers.
    CCatalogDomain *first = doc->m_selection.GetDomain(1);
    CCatalogDomain *second = doc->m_selection.GetDomain(3);
    EXPECT_EQ(doc->m_domainCount, 3);
    doc->RemoveDomainByName("Alpha");
    EXPECT_EQ(Selected(doc.doc()), (Names{"Beta", "Alpha"}));
    EXPECT_EQ(doc->m_selection.GetDomain(2), second);
    ASSERT_EQ(doc.view().hints.size(), 1u);
    EXPECT_EQ(COrsyleDoc::DocHintDomain(doc.view().hints[0].object), first);
    EXPECT_EQ(doc->m_domainCount, 2);
}

// The count follows what is selected: removing a registry domain that is not (or no
// longer) selected leaves it alone; domains added directly are not counted.
TEST_F(DomainSelectionTest, DomainCountFollowsAddsAndRemovesByName) {
    ViewedDoc doc;
    struct {
        const char *label;
        bool add;
        const char *name;
        int count;
    } const steps[] = {
        {"add Alpha", true, "Alpha", 1},
        {"add unknown", true, "Nowhere", 1},
        {"remove Beta (not selected)", false, "Beta", 1},
        {"remove unknown", false, "Nowhere", 1},
        {"remove Alpha", false, "Alpha", 0},
        {"remove Alpha again", false, "Alpha", 0},
        {"add Beta", true, "Beta", 1},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.label);
        if (s.add)
            doc->AddDomainByName(s.name);
        else
            doc->RemoveDomainByName(s.name);
        EXPECT_EQ(doc->m_domainCount, s.count);
    }
    // Adding by pointer bypasses the count: two domains are selected but m_domainCount stays 1.
    doc->AddDomain(AppGetOverlayRegistry().LookupDomain("Gamma"));
    EXPECT_EQ(Selected(doc.doc()), (Names{"Beta", "Gamma"}));
    EXPECT_EQ(doc->m_domainCount, 1);
    // RemoveDomain reports whether the domain was selected. Alpha is still in the registry but was
    // taken off in the steps above, so it gives FALSE.
    EXPECT_FALSE(doc->RemoveDomain(AppGetOverlayRegistry().LookupDomain("Alpha")));
    EXPECT_TRUE(doc->RemoveDomain(AppGetOverlayRegistry().LookupDomain("Gamma")));
}

// One name: no reset. More: a reset after each name from the second on, so two names
// give one reset, after the second.
TEST_F(DomainSelectionTest, SelectDataDomainsResetsTheViewAfterEveryNameButTheFirst) {
    struct {
        const char *label;
        std::vector<CString> names;
        Names selected;
        // The map's zoom as the view heard each addition, before the view changed it. With three
        // names, Alpha and Beta are heard at 3.0, the reset after Beta gives 1.0, and Gamma is
        // heard at 1.0.
        std::vector<double> zoomAtHints;
        double finalZoom;
    } const cases[] = {
        {"one name", {"Alpha"}, {"Alpha"}, {3.0}, 3.0},
        {"two names", {"Alpha", "Beta"}, {"Alpha", "Beta"}, {3.0, 3.0}, 1.0},
        {"three names", {"Alpha", "Beta", "Gamma"}, {"Alpha", "Beta", "Gamma"}, {3.0, 3.0, 1.0}, 1.0},
        {"an unknown name still resets", {"Alpha", "Nowhere"}, {"Alpha"}, {3.0}, 1.0},
        {"no names", {}, {}, {}, 3.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ViewedDoc doc;
        // Cleared so that the check below shows the call itself marks the document, even when it
        // is given no names.
        doc->SetModifiedFlag(FALSE);
        doc->m_engineMap.m_zoom = 3.0;
        doc->m_zoomState->m_zoom = 3.0;
        // Without this, a missing reset after Gamma would go unnoticed, as the one after Beta
        // would already have left the zoom at 1.0.
        doc.view().zoomAfterHint = 3.0;  // undoes each reset as soon as the view hears
        doc->SelectDataDomains(static_cast<int>(c.names.size()), c.names.data());
        EXPECT_EQ(Selected(doc.doc()), c.selected);
        std::vector<double> zooms;
        for (const auto &h : doc.view().hints) zooms.push_back(h.mapZoom);
        EXPECT_EQ(zooms, c.zoomAtHints);
        EXPECT_DOUBLE_EQ(doc->m_engineMap.m_zoom, c.finalZoom);
        EXPECT_DOUBLE_EQ(doc->m_zoomState->m_zoom, c.finalZoom);
        // One set-up per call, not per name, and also for an empty list.
        EXPECT_EQ(doc->m_setUpCount, 1);
        EXPECT_TRUE(doc->IsModified());
        EXPECT_EQ(doc->m_domainCount, static_cast<int>(c.selected.size()));
    }
}

TEST_F(DomainSelectionTest, CollectDomainNamesAppends) {
    ViewedDoc doc;
    Start(doc, {"Beta", base_});
    CStringArray names;
    names.Add("kept");
    COrsyleDoc::CollectDomainNames(doc->m_selection, names);
    // The earlier string plus two domains: the selection's own entry at index 0 adds no name. The
    // names follow the selection's order, so the base comes last here.
    ASSERT_EQ(names.GetSize(), 3);
    EXPECT_EQ(names[0], CString("kept"));
    EXPECT_EQ(names[1], CString("Beta"));
    EXPECT_EQ(names[2], CString(base_.c_str()));
}

}  // namespace
