// The selection of domains of a map and its region bindings: adding and removing
// domains, binding regions to rendition sources, the highlight, drawing and picking.
#include "app/seldomains.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/tests/catalogtest.h"

namespace {

using namespace cattest;

TEST(RenditionStore, StartsWithTheStandardAdapterAndKnowsItsSelections) {
    auto store = std::make_unique<CRenditionStore>();
    EXPECT_EQ(store->m_renditions.GetCount(), 0);
    EXPECT_EQ(store->m_renditions.GetCapacity(), 20);
    // The store's list owns its renditions, so whoever adds one must not delete it as well.
    EXPECT_TRUE(store->m_renditions.Owns());
    ASSERT_EQ(store->m_adapters.GetCount(), 1);
    EXPECT_EQ(store->GetStandardAdapter()->m_kind, 'M');
    EXPECT_EQ(store->GetStandardAdapter()->m_value, 0);
    EXPECT_EQ(store->m_spare.GetCount(), 1);
    EXPECT_EQ(store->m_spare.GetAt(0), nullptr);
    // There is no highlight until a rendition has been added: the one at index 0 serves as the
    // highlight.
    EXPECT_EQ(store->GetHighlightRendition(), nullptr);

    auto first = std::make_unique<CSelectedDomains>(store.get());
    {
        // The constructor enters the selection in the store and the destructor takes it out, which
        // the inner scope makes visible.
        CSelectedDomains second(store.get());
        ASSERT_EQ(store->m_selections.GetCount(), 2);
        EXPECT_EQ(store->m_selections.GetAt(0), first.get());
        EXPECT_EQ(store->m_selections.GetAt(1), &second);
        // A new selection already has one entry, a null at index 0. The first domain added
        // therefore gets index 1, and the domain counts in these tests are one higher than the
        // number of domains.
        EXPECT_EQ(second.GetDomainCount(), 1);
        EXPECT_EQ(second.GetDomain(0), nullptr);
        EXPECT_EQ(second.m_attached, 0);
        EXPECT_EQ(second.m_bindings.m_boundCount, 0);
    }
    EXPECT_EQ(store->m_selections.GetCount(), 1) << "a deleted selection leaves the store";

    // A selection that outlives its store no longer reaches it.
    store.reset();
    EXPECT_EQ(first->m_store, nullptr);
    // The fields are the region's key, its owner, the overlay and the region's index in that
    // overlay.
    CPickRecord r = {"250", nullptr, nullptr, 0};
    // The binding is still made, but there is no store to supply the standard adapter, so its
    // adapter stays null. The highlight must cope with the missing store too.
    EXPECT_EQ(first->AddBinding(r, nullptr, 0), 1);
    EXPECT_EQ(first->m_bindings.GetAt(0)->m_adapter, nullptr);
    EXPECT_EQ(first->ToggleHighlight(r), 1);
}

TEST(RenditionStore, StandardAdapterAsksTheSource) {
    CStandardAdapter adapter;
    std::unique_ptr<LeafRendition> leaf(SolidFill(1, 2, 3));
    EXPECT_EQ(adapter.GetRendition(nullptr, 1, 0), nullptr);
    // The adapter passes the question on to the source and hands back its answer; a null source
    // gives null instead of a call through it.
    EXPECT_EQ(adapter.GetRendition(leaf.get(), 1, 0), leaf->m_desc);
    EXPECT_EQ(adapter.GetSourceList(), -1);
    EXPECT_EQ(adapter.SetRendition(leaf.get(), 1, 0), 0);
    EXPECT_EQ(adapter.IsReady(), 1);
    ProbeAdapter probe;
    EXPECT_EQ(probe.IsReady(), 0);
}

// The binding list's lookups by key and owner follow every change of the list: they
// answer what a search through the list from the start index answers.
TEST(RegionBindingList, LookupsFollowEveryChangeOfTheList) {
    CRegistryDomain d1("D1"), d2("D2");
    // The null owner and the empty key are searched for as well, since a binding may have either.
    CRegistryDomain *owners[] = {&d1, &d2, nullptr};
    const char *keys[] = {"250", "276", "380", ""};
    CRegionBindingList list;
    std::vector<std::unique_ptr<CRegionBinding>> takenOut;  // the list no longer owns them
    // The plain search that the lookups are measured against. The first binding at or after start
    // with both the key and the owner wins, a negative start counts as 0, and null entries are
    // passed over.
    auto search = [&](const char *key, const CRegistryDomain *owner, int start) {
        for (int i = std::max(start, 0); i < list.GetCount(); ++i) {
            const CRegionBinding *b = list.GetAt(i);
            if (b != nullptr && b->m_owner == owner && std::strcmp(b->GetName(), key) == 0) return i;
        }
        return -1;
    };
    auto takeOut = [&](int i) {
        // The pointer must be fetched before RemoveAt, while the index still names this binding.
        // RemoveAt only takes the entry out, so the binding has to be kept here to be deleted at
        // the end.
        takenOut.emplace_back(list.GetAt(i));
        list.RemoveAt(i);
    };
    // The steps run in order on one list and each builds on the state left by those before it, so
    // moving or leaving out a step changes what the later ones check.
    const struct {
        const char *label;
        std::function<void()> change;
    } steps[] = {
        {"made",
         [&] {
             list.Make("250", &d1);
             list.Make("276", &d1);
             list.Make("250", &d2);
         }},
        {"the same key and owner again", [&] { list.Make("250", &d1); }},
        {"appended, with a null entry",
         [&] {
             list.Add(new CRegionBinding("380", &d2));
             // A null entry takes up an index but can never be found, so the positions after it
             // must still come out right.
             list.Add(nullptr);
             list.Add(new CRegionBinding("", nullptr));
         }},
        {"inserted first", [&] { list.InsertAt(0, new CRegionBinding("250", &d1)); }},
        {"inserted in the middle", [&] { list.InsertAt(3, new CRegionBinding("276", &d2)); }},
        {"inserted past the end", [&] { list.InsertAt(99, new CRegionBinding("380", &d1)); }},
        {"taken out first", [&] { takeOut(0); }},
        {"taken out in the middle", [&] { takeOut(2); }},
        {"taken out last", [&] { takeOut(list.GetCount() - 1); }},
        {"nothing out of range",
         [&] {
             list.RemoveAt(-1);
             list.RemoveAt(list.GetCount());
         }},
        {"emptied", [&] { list.RemoveAll(); }},
        {"made again",
         [&] {
             list.Make("276", &d2);
             list.Make("276", &d2);
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.label);
        step.change();
        // Every key is tried with every owner and with start indices from -1 to the count itself,
        // one beyond the list at either end. This is done after every step, because a lookup kept
        // beside the list could go stale at any change of position.
        for (const char *key : keys)
            for (CRegistryDomain *owner : owners)
                for (int start = -1; start <= list.GetCount(); ++start)
                    EXPECT_EQ(list.Find(key, owner, start), search(key, owner, start))
                        << "\"" << key << "\" of " << (owner != nullptr ? owner->GetName() : "none") << " from "
                        << start;
        EXPECT_EQ(list.Find(nullptr, &d1), -1);
    }
    // Make does not look for an existing binding: asking twice for "276" of D2 gave two entries.
    // Keeping pairs unique is left to AddBinding.
    EXPECT_EQ(list.GetCount(), 2);
}

// A document's store and selection, and copies of the shipped overlays.
class SelectionTest : public CatalogueFolder {
protected:
    // The base class goes first, as the folder must be there before files are written. The
    // selection comes after the store because its constructor registers there.
    void SetUp() override {
        CatalogueFolder::SetUp();
        store_ = std::make_unique<CRenditionStore>();
        highlight_ = SolidFill(0, 40, 0);
        // Must be the first rendition added, because index 0 is the one used for highlighting. The
        // store deletes it, so the fixture only keeps a plain pointer.
        store_->m_renditions.Add(highlight_);
        selection_ = std::make_unique<CSelectedDomains>(store_.get());
    }
    void TearDown() override {
        // The selection goes first, while the store it is registered with still exists.
        selection_.reset();
        store_.reset();
        CatalogueFolder::TearDown();
    }
    // A domain of one copy of the world overlay whose class file gives France class 70
    // and Germany class 78, as the overlay's own region system numbers them.
    CCatalogDomain *WorldDomain(CRegistryDomain *owner, const char *file) {
        std::string path = World(file);
        // The class file has the name of the overlay with a C added, so SEL1.ZR goes with
        // SEL1.ZRC. Each row starts with the region key and links it to a class number: key 250 to
        // class 70, key 276 to class 78. Only these two keys can be bound through the file.
        WriteText(path + "C", ";;\n250;A m0 m0 RFF0D 0 70 France\n276;A m0 m0 RFF09 0 78 Germany\n");
        WriteDomain(owner->GetName(), {path});
        return new CCatalogDomain(owner);
    }
    // Reads the colour-table word the overlay holds for a class now. A missing entry is reported
    // as a failure and read as 0, so the test goes on without following a null pointer.
    uint32_t Entry(CCatalogDomain *d, int cls) {
        uint32_t *e = AreaEntry(d->GetOverlay(0)->m_overlay, cls);
        EXPECT_NE(e, nullptr) << "class " << cls;
        return e != nullptr ? *e : 0;
    }
    // The word that a class coloured from this leaf should have, for comparison with Entry.
    static uint32_t Value(LeafRendition *leaf) { return RenditionToCTableValue(leaf->m_desc); }

    std::unique_ptr<CRenditionStore> store_;
    LeafRendition *highlight_ = nullptr;  // the store's rendition 0
    std::unique_ptr<CSelectedDomains> selection_;
};

TEST_F(SelectionTest, AddBindingCases) {
    CRegistryDomain d1("D1"), d2("D2");
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0)), blue(SolidFill(0, 0, 255));
    CRegionBindingList &bindings = selection_->m_bindings;
    struct Step {
        const char *label;
        CRegistryDomain *owner;
        LeafRendition *source;
        int replace;
        int answer;
        int count;  // bindings after the step
        int index;  // the binding of (key, owner)
    } steps[] = {
        {"new key of D2", &d2, red.get(), 0, 1, 1, 0},
        {"same key of D1 makes a second binding", &d1, blue.get(), 0, 1, 2, 1},
        {"D1 again without replace", &d1, red.get(), 0, 0, 2, 1},
        {"D2 again with replace", &d2, blue.get(), 1, 1, 2, 0},
    };
    // The source expected in each binding, changed only when a step answers 1. Checking all
    // bindings after every step shows that a refused step alters nothing and that a replacement
    // touches only its own binding: after the last step both hold blue.
    LeafRendition *want[2] = {nullptr, nullptr};
    for (const Step &s : steps) {
        SCOPED_TRACE(s.label);
        char key[8] = "250";
        CPickRecord r = {key, s.owner, nullptr, 5};
        EXPECT_EQ(selection_->AddBinding(r, s.source, s.replace), s.answer);
        key[0] = 'X';  // the list keeps its own copy of the key
        ASSERT_EQ(bindings.GetCount(), s.count);
        if (s.answer == 1) want[s.index] = s.source;
        CRegionBinding *b = bindings.GetAt(s.index);
        EXPECT_STREQ(b->GetName(), "250");
        EXPECT_EQ(b->m_owner, s.owner);
        for (int i = 0; i < bindings.GetCount(); ++i) EXPECT_EQ(bindings.GetAt(i)->m_source, want[i]) << i;
        EXPECT_EQ(b->m_adapter, store_->GetStandardAdapter());
        // No domain is selected and the record names no overlay, so the binding stays unbound; it
        // still keeps the region index from the record.
        EXPECT_EQ(b->m_overlay, nullptr);
        EXPECT_EQ(b->m_regionIndex, 5);
    }
    EXPECT_EQ(bindings.m_boundCount, 0);
    CPickRecord noKey = {nullptr, &d1, nullptr, 0};
    EXPECT_EQ(selection_->AddBinding(noKey, red.get(), 1), 0);
    // Only two bindings exist, so index 7 is refused.
    EXPECT_EQ(selection_->SetBindingSource(7, red.get()), 0);
}

TEST_F(SelectionTest, AddDomainBindsAndColoursTheExistingBindings) {
    CRegistryDomain world("World"), other("Other");
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0));
    // The records name no overlay. The overlays found below must therefore come from the class
    // file of the domain.
    CPickRecord france = {"250", &world, nullptr, 0};
    CPickRecord otherFrance = {"250", &other, nullptr, 0};
    ASSERT_EQ(selection_->AddBinding(france, red.get(), 0), 1);
    ASSERT_EQ(selection_->AddBinding(otherFrance, red.get(), 0), 1);

    CCatalogDomain *d = WorldDomain(&world, "SEL1.ZR");
    EXPECT_EQ(selection_->AddDomain(d), 1);
    ASSERT_EQ(selection_->GetDomainCount(), 2);
    EXPECT_EQ(selection_->GetDomain(1), d);
    CRegionBinding *b = selection_->m_bindings.GetAt(0);
    // The binding was matched by owner and key: "250" of World is in the class file as class 70,
    // so it gets the overlay, is counted, and its source colours entry 70 at once.
    EXPECT_EQ(b->m_overlay, d->GetOverlay(0));
    EXPECT_EQ(selection_->m_bindings.GetAt(1)->m_overlay, nullptr) << "another owner's binding";
    EXPECT_EQ(selection_->m_bindings.m_boundCount, 1);
    EXPECT_EQ(Entry(d, 70), Value(red.get()));
    EXPECT_EQ(selection_->AddDomain(d), 1) << "a selected domain is not taken twice";
    EXPECT_EQ(selection_->GetDomainCount(), 2);

    // A binding made later for a bound domain's region is bound by the class file.
    std::unique_ptr<LeafRendition> blue(SolidFill(0, 0, 255));
    CPickRecord germany = {"276", &world, nullptr, 0};
    EXPECT_EQ(selection_->AddBinding(germany, blue.get(), 0), 1);
    EXPECT_EQ(selection_->m_bindings.GetAt(2)->m_overlay, d->GetOverlay(0));
    EXPECT_EQ(Entry(d, 78), Value(blue.get()));

    // A domain whose overlay has no class file: selected, but answered 0.
    std::string path = World("NOCLASS.ZR");
    WriteDomain("Other", {path});
    CCatalogDomain *noClass = new CCatalogDomain(&other);
    // The answer 0 does not mean the domain was refused: it is in the selection, as the count of 3
    // shows, but could not be bound. Only the null domain below leaves the count alone.
    EXPECT_EQ(selection_->AddDomain(noClass), 0);
    EXPECT_EQ(selection_->GetDomainCount(), 3);
    EXPECT_EQ(selection_->AddDomain(nullptr), 0);
}

TEST_F(SelectionTest, HighlightCases) {
    CRegistryDomain world("World");
    CCatalogDomain *d = WorldDomain(&world, "HIGH.ZR");
    ASSERT_EQ(selection_->AddDomain(d), 1);
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0)), blue(SolidFill(0, 0, 255));
    CRenditionAdapter *standard = store_->GetStandardAdapter();
    CPickRecord france = {"250", &world, nullptr, 0};
    ASSERT_EQ(selection_->AddBinding(france, red.get(), 0), 1);
    CRegionBinding *b = selection_->m_bindings.GetAt(0);
    ASSERT_EQ(b->m_overlay, d->GetOverlay(0));
    EXPECT_EQ(Entry(d, 70), Value(red.get()));

    // On: the highlight rendition shows; the pair is saved.
    EXPECT_EQ(selection_->ToggleHighlight(france), 1);
    EXPECT_TRUE(b->IsHighlighted());
    EXPECT_EQ(b->m_source, highlight_);
    // Highlighting moves the binding's source and adapter into the saved pair and puts the
    // highlight rendition in their place. The saved pair is the only record of what to show later.
    EXPECT_EQ(b->m_savedSource, red.get());
    EXPECT_EQ(Entry(d, 70), Value(highlight_));
    // A new source while highlighted waits in the saved pair.
    EXPECT_EQ(selection_->AddBinding(france, blue.get(), 1), 1);
    EXPECT_EQ(Entry(d, 70), Value(highlight_));
    EXPECT_EQ(b->m_savedSource, blue.get());
    // A new highlight colour recolours the highlighted region.
    EXPECT_EQ(selection_->SetHighlightColour(RGB(10, 200, 30)), 1);
    AreaRend *fill = static_cast<AreaRend *>(highlight_->m_desc);
    EXPECT_EQ(fill->m_color1.g, 200);
    EXPECT_EQ(fill->m_color2.b, 30);
    EXPECT_EQ(fill->m_style, REND_STYLE_SOLID);
    EXPECT_EQ(Entry(d, 70), Value(highlight_));
    // Off: the new source shows.
    EXPECT_EQ(selection_->ToggleHighlight(france), 1);
    EXPECT_FALSE(b->IsHighlighted());
    EXPECT_EQ(b->m_source, blue.get());
    EXPECT_EQ(b->m_adapter, standard);
    EXPECT_EQ(Entry(d, 70), Value(blue.get()));
    // With no region highlighted the answer is 0, meaning no region was recoloured.
    EXPECT_EQ(selection_->SetHighlightColour(RGB(1, 2, 3)), 0) << "nothing highlighted";

    // Highlighting a region without a binding makes one, bound where the descriptor
    // says, without counting it as bound by an overlay.
    const int bound = selection_->m_bindings.m_boundCount;
    // The region is added to the overlay by hand, so that the record can name an overlay and index
    // as a picked one would.
    int germanyRegion = d->GetOverlay(0)->m_regions.Append("276", 78, true);
    CPickRecord germany = {"276", &world, d->GetOverlay(0), germanyRegion};
    EXPECT_EQ(selection_->ToggleHighlight(germany), 1);
    ASSERT_EQ(selection_->m_bindings.GetCount(), 2);
    CRegionBinding *g = selection_->m_bindings.GetAt(1);
    EXPECT_EQ(g->m_overlay, d->GetOverlay(0));
    EXPECT_EQ(g->m_regionIndex, germanyRegion);
    EXPECT_EQ(g->m_savedAdapter, standard);
    // The binding was made only for the highlight, so the saved source is null. Switching the
    // highlight off restores that null, and the entry becomes 0xFFFF, the word for no fill.
    EXPECT_EQ(g->m_savedSource, nullptr);
    EXPECT_EQ(g->m_source, highlight_);
    // The count covers bindings matched by an overlay's class file. This one took its overlay from
    // the record and must leave the count as it was.
    EXPECT_EQ(selection_->m_bindings.m_boundCount, bound);
    EXPECT_EQ(Entry(d, 78), Value(highlight_));
    EXPECT_EQ(selection_->ToggleHighlight(germany), 1);
    EXPECT_EQ(g->m_source, nullptr);
    EXPECT_EQ(Entry(d, 78), 0xFFFFu) << "no source: no fill";
}

TEST_F(SelectionTest, RemoveDomainRestoresHighlightedRegionsFirst) {
    CRegistryDomain world("World"), other("Other");
    CCatalogDomain *d = WorldDomain(&world, "REM1.ZR");
    CCatalogDomain *e = WorldDomain(&other, "REM2.ZR");
    ASSERT_EQ(selection_->AddDomain(d), 1);
    ASSERT_EQ(selection_->AddDomain(e), 1);
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0));
    CPickRecord france = {"250", &world, nullptr, 0};
    CPickRecord otherFrance = {"250", &other, nullptr, 0};
    // The key 724 is not in the class file, so this binding has World as its owner but no overlay.
    // It is there to check the count when the domain is removed.
    CPickRecord spain = {"724", &world, nullptr, 0};  // never bound
    selection_->AddBinding(france, red.get(), 0);
    selection_->AddBinding(otherFrance, red.get(), 0);
    selection_->AddBinding(spain, red.get(), 0);
    ASSERT_EQ(selection_->m_bindings.m_boundCount, 2);
    selection_->ToggleHighlight(france);

    EXPECT_EQ(selection_->RemoveDomain(nullptr), 0);
    // Shares its owner with d but is another object: a domain is removed by its address, not by
    // its name.
    CCatalogDomain stranger(&world);
    EXPECT_EQ(selection_->RemoveDomain(&stranger), 0) << "not selected";
    EXPECT_EQ(selection_->GetDomainCount(), 3);

    // The highlight has to be undone while the binding still has its overlay; otherwise the
    // binding would be left with the highlight as its source and the red only in the saved pair.
    EXPECT_EQ(selection_->RemoveDomain(d), 1);
    ASSERT_EQ(selection_->GetDomainCount(), 2);
    EXPECT_EQ(selection_->GetDomain(0), nullptr);
    EXPECT_EQ(selection_->GetDomain(1), e);
    CRegionBinding *b = selection_->m_bindings.GetAt(0);
    EXPECT_EQ(b->m_overlay, nullptr);
    EXPECT_FALSE(b->IsHighlighted());
    EXPECT_EQ(b->m_source, red.get());
    EXPECT_EQ(b->m_adapter, store_->GetStandardAdapter());
    EXPECT_EQ(selection_->m_bindings.GetAt(1)->m_overlay, e->GetOverlay(0));
    // Two bindings belong to World, but only France had an overlay. The count drops from 2 to 1,
    // not to 0.
    EXPECT_EQ(selection_->m_bindings.m_boundCount, 1) << "the unbound binding was not counted";
    EXPECT_EQ(selection_->m_bindings.GetCount(), 3) << "bindings stay";

    // Selected again, the domain's class file binds its bindings anew.
    CCatalogDomain *again = WorldDomain(&world, "REM3.ZR");
    EXPECT_EQ(selection_->AddDomain(again), 1);
    EXPECT_EQ(b->m_overlay, again->GetOverlay(0));
    EXPECT_EQ(selection_->m_bindings.m_boundCount, 2);
}

TEST_F(SelectionTest, AttachOnceAndDraw) {
    CRegistryDomain world("World");
    CCatalogDomain *d = WorldDomain(&world, "DRAW.ZR");
    ASSERT_EQ(selection_->AddDomain(d), 1);
    MapOnSurface view(600, 300);
    const int all = 600 * 300;

    // Nothing added to the map yet: 1, and nothing drawn.
    EXPECT_EQ(selection_->DrawAll(view.map()), 1);
    // The surface is white before the first drawing, so a full count of white pixels means that
    // nothing was painted.
    EXPECT_EQ(view.pixels().count(RGB(255, 255, 255)), all);

    selection_->AttachAll(view.map());
    EXPECT_EQ(selection_->m_attached, 1);
    EXPECT_EQ(view.map().m_overlayCount, 1);
    selection_->AttachAll(view.map());
    EXPECT_EQ(view.map().m_overlayCount, 1) << "attached once per selection";

    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0));
    CPickRecord france = {"250", &world, nullptr, 0};
    selection_->AddBinding(france, red.get(), 0);
    view.map().ResetView();
    selection_->DrawAll(view.map());
    // At least a fifth of the 180000 pixels must have been painted. The loose limit checks that
    // the map appeared without fixing its exact shape.
    EXPECT_LT(view.pixels().count(RGB(255, 255, 255)), all * 8 / 10);
    // Taken after the drawing, because the conversion from latitude and longitude uses the matrix
    // of the last one.
    POINT paris = view.At(kParisLat, kParisLon);
    EXPECT_EQ(view.pixels().pixel(paris.x, paris.y), RGB(255, 0, 0));

    // The highlight, with its colour changed, shows on the next drawing; off again,
    // the binding's own colour comes back.
    CPickList *picked = selection_->Pick(view.map(), paris, nullptr);
    ASSERT_NE(picked, nullptr);
    ASSERT_EQ(picked->GetCount(), 1);
    EXPECT_STREQ(picked->GetAt(0)->m_key, "250");
    // The record belongs to the pick list, so it must be used before DeletePickList frees it.
    selection_->ToggleHighlight(*picked->GetAt(0));
    DeletePickList(picked);
    selection_->SetHighlightColour(RGB(0, 0, 255));
    selection_->DrawAll(view.map());
    EXPECT_EQ(view.pixels().pixel(paris.x, paris.y), RGB(0, 0, 255));
    // A record written by hand works as well as the picked one, since the binding is found by key
    // and owner.
    selection_->ToggleHighlight(france);
    selection_->DrawAll(view.map());
    EXPECT_EQ(view.pixels().pixel(paris.x, paris.y), RGB(255, 0, 0));
    // Taken off the map while both still exist: view is destroyed at the end of this body, before
    // TearDown releases the selection.
    d->RemoveFromMap(view.map());
}

TEST_F(SelectionTest, PickOnlyFromOneDomain) {
    // Two overlays of one projection with a feature at the same place: a state and a
    // county around Austin.
    CRegistryDomain states("States"), counties("Counties");
    WriteDomain("States", {Copy("USStates.zr", "STATES.ZR")});
    WriteDomain("Counties", {Copy("USCounties.zr", "COUNTIES.ZR")});
    CCatalogDomain *s = new CCatalogDomain(&states);
    CCatalogDomain *c = new CCatalogDomain(&counties);
    // The states must be added before the counties, because the order of the picked records below
    // depends on it.
    ASSERT_EQ(selection_->AddDomain(s), 1);
    ASSERT_EQ(selection_->AddDomain(c), 1);
    MapOnSurface view(800, 500);
    selection_->AttachAll(view.map());
    ASSERT_EQ(view.map().m_overlayCount, 2);
    view.map().ResetView();
    // Conversions use the map's matrix of the last drawing.
    selection_->DrawAll(view.map());
    POINT austin = view.At(30.27, -97.74);
    std::string name, key;
    // Asks the engine directly for the region at this place. Its key is what the picked state
    // record is compared with, so the test does not fix the key itself.
    ASSERT_TRUE(EnginePick(view.map(), 30.27, -97.74, &name, &key));
    EXPECT_EQ(name, "Texas");

    struct Case {
        const char *label;
        CRegistryDomain *only;
        bool disableStates;
        int states, counties;
    } cases[] = {
        {"all domains", nullptr, false, 1, 1},
        {"only the states", &states, false, 1, 0},
        {"only the counties", &counties, false, 0, 1},
        {"states disabled", nullptr, true, 0, 1},
        {"only the disabled states", &states, true, 0, 0},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        // Set in every round, so that a case does not inherit the disabled state from the one
        // before.
        s->m_enabled = k.disableStates ? 0 : 1;
        CPickList *picked = selection_->Pick(view.map(), austin, k.only);
        int n[2] = {0, 0};
        // Pick answers null and not an empty list when nothing was hit, so the pointer is checked
        // first.
        for (int i = 0; picked != nullptr && i < picked->GetCount(); ++i) {
            const CPickRecord *r = picked->GetAt(i);
            ASSERT_TRUE(r->m_owner == &states || r->m_owner == &counties);
            ++n[r->m_owner == &states ? 0 : 1];
            // Each record must name the overlay of its own domain, not merely one of the overlays
            // on the map.
            EXPECT_EQ(r->m_overlay, (r->m_owner == &states ? s : c)->GetOverlay(0));
        }
        // Counties are small: several may lie within the pick square.
        EXPECT_EQ(n[0], k.states);
        EXPECT_EQ(n[1] > 0, k.counties > 0) << n[1] << " counties";
        if (k.states + k.counties == 0) {
            EXPECT_EQ(picked, nullptr);
        }
        // States come first: the domains are asked in the order they were added.
        if (k.states && k.counties) {
            ASSERT_NE(picked, nullptr);
            EXPECT_EQ(picked->GetAt(0)->m_owner, &states);
            EXPECT_STREQ(picked->GetAt(0)->m_key, key.c_str());
        }
        // Reached with null in the case where only the disabled states are asked.
        DeletePickList(picked);
    }
    s->RemoveFromMap(view.map());
    c->RemoveFromMap(view.map());
}

}  // namespace
