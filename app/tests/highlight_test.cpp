// Picking features of the world map, toggling the highlight of the region under a
// click, and the map-object fill of every region of the selected domains.
#include "app/orsyledoc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "app/tests/doctestenv.h"
#include "testsupport/surface.h"

namespace {

using apptest::SurfaceDC;
using doctest::ViewedDoc;

// The fake surface and the map area both use this size, so view points run from 0,0 up to but not
// including 400,300.
const int kWidth = 400, kHeight = 300;

// One region of the map as a pick at a view point sees it.
struct Region {
    std::string key;
    POINT point;
};

// The base domain on the shipped world overlay, a document showing it in a map area
// of kWidth by kHeight, and a view recording the hints.
class HighlightTest : public doctest::DocEnvironment {
protected:
    // The domain section has to be written before the registry is asked for the domain, and the
    // area and device context have to be set before the overlays are attached and drawn. A failed
    // ASSERT here leaves just this function, so a derived SetUp must test HasFatalFailure itself.
    void SetUp() override {
        DocEnvironment::SetUp();
        world_ = doctest::SourceDir() + "/data/World.zr";
        WriteDomainSection(base_, world_);
        AppGetOverlayRegistry().FindDomain(base_.c_str());
        doc_ = std::make_unique<ViewedDoc>();
        doc().AddDomainByName(base_.c_str());
        ASSERT_EQ(doc().m_domainCount, 1);
        CZrMap &map = doc().m_engineMap;
        map.m_areaRect = RECT{0, 0, kWidth, kHeight};
        map.m_pDC = surface_.dc();
        doc().m_selection.AttachAll(map);
        ASSERT_GT(map.m_overlayCount, 0) << "the world overlay could not be read: " << world_;
        map.ResetView();
        // Picks find features once the map has been drawn, as the view always has.
        doc().m_selection.DrawAll(map);
    }
    // The document goes first, while the environment it was built in still stands.
    void TearDown() override {
        doc_.reset();
        DocEnvironment::TearDown();
    }

    COrsyleDoc &doc() { return doc_->doc(); }
    std::vector<doctest::SeenHint> &hints() { return doc_->view().hints; }

    // The last record of a pick at the point: what the highlight takes.
    std::string KeyAt(POINT p) {
        // The caller owns the list a pick returns. It may be null, and DeletePickList below is
        // called in that case too.
        CPickList *list = doc().m_selection.Pick(doc().m_engineMap, p, nullptr);
        std::string key;
        if (list != nullptr && list->GetCount() > 0) {
            CPickRecord *last = list->GetAt(list->GetCount() - 1);
            // The key is copied into the string because the record is gone once the list is
            // deleted. A missing owner or key gives the same empty result as no list at all.
            if (last->m_owner != nullptr && last->m_key != nullptr) key = last->m_key;
        }
        DeletePickList(list);
        return key;
    }

    // Distinct regions met on a grid over the area, and a point where nothing is.
    void Survey(std::vector<Region> *regions, POINT *empty, bool *haveEmpty) {
        std::map<std::string, POINT> seen;
        *haveEmpty = false;
        // The grid starts half a step in: x runs 10, 30 to 390 and y runs 10, 30 to 290, which
        // makes 20 by 15, or 300 points.
        for (int y = 10; y < kHeight; y += 20) {
            for (int x = 10; x < kWidth; x += 20) {
                POINT p = {x, y};
                std::string key = KeyAt(p);
                if (key.empty()) {
                    // An empty key can also come from a record without owner or key, so the point
                    // is picked again and counts as empty only if the pick returns null. The first
                    // such point in row order is kept.
                    CPickList *list = doc().m_selection.Pick(doc().m_engineMap, p, nullptr);
                    if (list == nullptr && !*haveEmpty) {
                        *empty = p;
                        *haveEmpty = true;
                    }
                    DeletePickList(list);
                } else if (!seen.count(key)) {
                    // The first grid point that meets a region stands for it; it may lie close to
                    // the region's edge, which is why ClickTest filters the results with Solid.
                    seen[key] = p;
                }
            }
        }
        // The map hands the regions over sorted by key, not by position, so the same overlay gives
        // the same order on each run.
        for (const auto &kv : seen) regions->push_back(Region{kv.first, kv.second});
    }

    // The binding of the base domain for a region key, or null.
    CRegionBinding *Binding(const std::string &key) {
        CRegistryDomain *owner = AppGetOverlayRegistry().LookupDomain(base_.c_str());
        // A binding is found by key and owning domain together; a negative index means there is
        // none.
        int i = doc().m_selection.m_bindings.Find(key.c_str(), owner);
        return i < 0 ? nullptr : doc().m_selection.m_bindings.GetAt(i);
    }
    bool Highlighted(const std::string &key) {
        CRegionBinding *b = Binding(key);
        // A region that was never bound counts as not highlighted, so tests can ask before the
        // first click.
        return b != nullptr && b->IsHighlighted();
    }

    std::string world_;
    // Declared before doc_ and so destroyed after it, because the document's map holds this
    // surface's device context.
    SurfaceDC surface_{kWidth, kHeight};
    std::unique_ptr<ViewedDoc> doc_;
};

// Three regions of the world map (two of them different) at points well inside them,
// and a point where the pick finds nothing.
class ClickTest : public HighlightTest {
protected:
    void SetUp() override {
        HighlightTest::SetUp();
        // Without this check the survey would go on with a map whose loading has already failed.
        if (HasFatalFailure()) return;
        std::vector<Region> regions;
        bool haveEmpty = false;
        Survey(&regions, &empty_, &haveEmpty);
        ASSERT_TRUE(haveEmpty) << "no point of the area is off the map";
        // The first solid region in key order becomes a_, the second b_, and later ones are
        // ignored. Survey returns each key once, so the two differ.
        for (const Region &r : regions) {
            if (!Solid(r)) continue;
            if (a_.key.empty())
                a_ = r;
            else if (b_.key.empty())
                b_ = r;
        }
        // b_ is filled only after a_, so this one test covers both.
        ASSERT_FALSE(b_.key.empty()) << "fewer than two regions found";
        // Hints recorded during the set-up are dropped, so a test sees just those it causes.
        hints().clear();
    }
    // A point whose neighbours pick the same region: a stored point converted back
    // to the view lands on the same region.
    bool Solid(const Region &r) {
        // Nine picks, at offsets -2, 0 and 2 each way: for 30,50 that is x 28 to 32 and y 48 to
        // 52. Grid points lie at least 10 from the area's edges, so these picks stay inside it.
        for (int dy = -2; dy <= 2; dy += 2)
            for (int dx = -2; dx <= 2; dx += 2)
                if (KeyAt(POINT{r.point.x + dx, r.point.y + dy}) != r.key) return false;
        return true;
    }
    // The document keeps the highlight's place in map coordinates, so the clicked view point is
    // converted with the same map before comparing. The view must not have moved since the click.
    void ExpectStoredAt(POINT p) {
        double x = 0, y = 0;
        ASSERT_EQ(doc().m_engineMap.ViewToMap(p.x, p.y, &x, &y), 1);
        EXPECT_DOUBLE_EQ(doc().m_highlightX, x);
        EXPECT_DOUBLE_EQ(doc().m_highlightY, y);
        // The x coordinate doubles as the marker for no highlight, so a real place has to stay
        // below the range set aside for that.
        EXPECT_LT(doc().m_highlightX, DOC_HIGHLIGHT_NONE_FROM);
    }

    Region a_, b_;
    POINT empty_ = {0, 0};
};

// The steps run on one document and each starts from the state the step before left, so rows
// cannot be reordered or removed without working out the expectations after them again.
TEST_F(ClickTest, ClickingTogglesAndMovesTheHighlight) {
    enum Action { REAPPLY, CLICK_A, CLICK_B, CLICK_EMPTY };
    enum Stored { NONE, AT_A, AT_B };
    // Whether the highlight is drawn and whether its place is stored are separate columns, because
    // re-applying switches the drawing and keeps the place, while a second click on the region
    // drops both.
    struct {
        const char *label;
        Action action;
        bool aOn, bOn;
        Stored stored;
        bool hint;
    } const steps[] = {
        {"re-apply with nothing stored", REAPPLY, false, false, NONE, false},
        {"a click on nothing with nothing highlighted", CLICK_EMPTY, false, false, NONE, false},
        {"a click on a region highlights it", CLICK_A, true, false, AT_A, true},
        {"re-applying takes the drawing off, keeps the place", REAPPLY, false, false, AT_A, true},
        {"re-applying again puts it back", REAPPLY, true, false, AT_A, true},
        {"a second click on the region removes the highlight", CLICK_A, false, false, NONE, true},
        {"and a third puts it back", CLICK_A, true, false, AT_A, true},
        {"a click on another region moves it", CLICK_B, false, true, AT_B, true},
        {"a click on nothing clears it", CLICK_EMPTY, false, false, NONE, true},
        {"a click on the other region again", CLICK_B, false, true, AT_B, true},
        {"then on the first", CLICK_A, true, false, AT_A, true},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.label);
        hints().clear();
        // Set before each step so that the check at the end shows the call cleared it, even in
        // steps that change nothing else.
        doc().m_highlightPending = 1;
        switch (s.action) {
            case REAPPLY:
                doc().HighlightFeatureAt(DOC_REAPPLY_HIGHLIGHT, 0);
                break;
            case CLICK_A:
                doc().HighlightFeatureAt(a_.point.x, a_.point.y);
                break;
            case CLICK_B:
                doc().HighlightFeatureAt(b_.point.x, b_.point.y);
                break;
            case CLICK_EMPTY:
                doc().HighlightFeatureAt(empty_.x, empty_.y);
                break;
        }
        EXPECT_EQ(Highlighted(a_.key), s.aOn);
        EXPECT_EQ(Highlighted(b_.key), s.bOn);
        if (s.stored == NONE) {
            EXPECT_EQ(doc().m_highlightX, DOC_NO_HIGHLIGHT);
        } else {
            ExpectStoredAt(s.stored == AT_A ? a_.point : b_.point);
        }
        // Moving the highlight from one region to another changes two bindings but still sends one
        // hint. The check is an ASSERT because the next lines read the first hint.
        ASSERT_EQ(hints().size(), s.hint ? 1u : 0u);
        if (s.hint) {
            EXPECT_EQ(hints()[0].hint, DOC_HINT_HIGHLIGHT);
        }
        EXPECT_EQ(doc().m_highlightPending, 0);
    }
}

// The highlighted binding shows the store's highlight rendition and keeps what it
// showed before for when the highlight goes.
TEST_F(ClickTest, HighlightUsesTheHighlightRenditionAndRestoresTheSource) {
    CRegistryDomain *owner = AppGetOverlayRegistry().LookupDomain(base_.c_str());
    RenditionBase *legend = doc().m_renditionStore.m_renditions[4];
    // The record borrows the characters of a_.key and makes no copy, so the string must outlive
    // it.
    CPickRecord descriptor = {a_.key.c_str(), owner, nullptr, 0};
    // The region gets a source of its own before the click, so there is something to save and to
    // put back.
    ASSERT_EQ(doc().m_selection.AddBinding(descriptor, legend, 1), 1);
    doc().HighlightFeatureAt(a_.point.x, a_.point.y);
    CRegionBinding *b = Binding(a_.key);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->m_source, doc().m_renditionStore.GetHighlightRendition());
    EXPECT_EQ(b->m_adapter, doc().m_renditionStore.GetStandardAdapter());
    EXPECT_EQ(b->m_savedSource, legend);
    EXPECT_NE(b->m_overlay, nullptr) << "bound to the overlay the pick found it in";
    doc().HighlightFeatureAt(a_.point.x, a_.point.y);
    // The same pointer is read after the second click: taking the highlight off keeps the binding
    // and switches its source back.
    EXPECT_FALSE(b->IsHighlighted());
    EXPECT_EQ(b->m_source, legend);
}

TEST_F(ClickTest, PickFeaturesForTheAnnotationLayer) {
    CDC *dc = doc().m_engineMap.m_pDC;
    // With the map's own device context cleared, the pick has to work with the one passed in, and
    // the null check further down shows that it was not left behind in the map.
    doc().m_engineMap.m_pDC = nullptr;
    CPickList *list = doc().PickFeatures(dc, a_.point.x, a_.point.y, nullptr);
    ASSERT_NE(list, nullptr);
    CPickRecord *last = list->GetAt(list->GetCount() - 1);
    EXPECT_EQ(std::string(last->m_key), a_.key);
    EXPECT_EQ(last->m_owner, AppGetOverlayRegistry().LookupDomain(base_.c_str()));
    EXPECT_EQ(doc().m_engineMap.m_pDC, nullptr) << "the device context is not kept";
    DeletePickList(list);

    // The last argument limits the pick to one domain, and null, as above, sets no limit. The
    // region's own domain must still find it.
    list =
        doc().PickFeatures(dc, a_.point.x, a_.point.y, AppGetOverlayRegistry().LookupDomain(base_.c_str()));
    EXPECT_NE(list, nullptr);
    DeletePickList(list);
    CRegistryDomain *other = AppGetOverlayRegistry().FindDomain("Elsewhere");
    EXPECT_EQ(doc().PickFeatures(dc, a_.point.x, a_.point.y, other), nullptr)
        << "only that domain's features";
    EXPECT_EQ(doc().PickFeatures(dc, empty_.x, empty_.y, nullptr), nullptr);
    EXPECT_TRUE(hints().empty()) << "picking changes nothing";
}

// A dBASE table of two character fields (10 and 8 wide) for index file 2; records
// whose name starts with '*' are written as deleted.
void WriteIndexFile(const std::string &path, const std::vector<std::string> &names) {
    // With these widths the header takes 32 + 64 + 1 = 97 bytes and a record 1 + 10 + 8 = 19, so
    // four names make a file of 97 + 76 + 1 = 174 bytes.
    const int nameLength = 10, valueLength = 8;
    const uint16_t headerLength = 32 + 2 * 32 + 1, recordLength = 1 + nameLength + valueLength;
    // Zero filling also ends and pads the field names, which are copied in without their
    // terminator.
    std::vector<uint8_t> out(headerLength, 0);
    out[0] = 0x03;
    const uint32_t count = static_cast<uint32_t>(names.size());
    // The count is stored low byte first and includes deleted records, which still take up a place
    // in the file.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(count >> (8 * i));
    out[8] = headerLength & 0xFF;
    out[9] = headerLength >> 8;
    out[10] = recordLength & 0xFF;
    out[11] = recordLength >> 8;
    const char *fieldNames[2] = {"NAME", "VALUE"};
    const int lengths[2] = {nameLength, valueLength};
    for (int f = 0; f < 2; ++f) {
        uint8_t *d = &out[32 + 32 * f];
        std::memcpy(d, fieldNames[f], std::strlen(fieldNames[f]));
        d[11] = 'C';
        d[16] = static_cast<uint8_t>(lengths[f]);
    }
    out[headerLength - 1] = 0x0D;
    for (size_t i = 0; i < names.size(); ++i) {
        // An empty name is allowed: its first character reads as the terminator, so the record is
        // written as not deleted.
        bool deleted = names[i][0] == '*';
        std::string name = deleted ? names[i].substr(1) : names[i];
        std::string record(recordLength, ' ');
        record[0] = deleted ? '*' : ' ';
        // Names must fit in 10 characters or they run into the value column. The second name
        // "*999" becomes a '*' flag, then 999 padded with blanks to 10, then v1 padded to 8.
        record.replace(1, name.size(), name);
        std::string value = "v" + std::to_string(i);
        record.replace(1 + nameLength, value.size(), value);
        out.insert(out.end(), record.begin(), record.end());
    }
    out.push_back(0x1A);
    // Binary mode keeps the bytes as they are; text mode on Windows would widen a line feed byte
    // and shift what follows.
    FILE *f = std::fopen(path.c_str(), "wb");
    // A failure returns from this helper only, so the caller carries on without the file.
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

class ObjectFillTest : public ClickTest {
protected:
    void SetUp() override {
        ClickTest::SetUp();
        if (HasFatalFailure()) return;
        index2_ = configDir_ + "\\WORLD.DB2";
        // Two regions known to be on the map, one deleted record, and a key that no pick supplied,
        // to show that the index alone decides which regions are filled.
        WriteIndexFile(index2_, {a_.key, "*999", b_.key, "ZZZ"});
        WriteDomainSection(base_, world_, index2_);
        // The domain was already in use before its section gained an index file, so cached index
        // data is dropped before the count is read. Four records less the deleted one give 3.
        CRegistryDomain::FlushIndexCache();
        ASSERT_EQ(AppGetOverlayRegistry().LookupDomain(base_.c_str())->GetIndexCount(2), 3);
    }
    // The fill a binding shows, or null.
    const AreaRend *FillOf(const std::string &key) {
        CRegionBinding *b = Binding(key);
        if (b == nullptr) return nullptr;
        // While a region is highlighted its source is the highlight rendition, and its own fill
        // sits in the saved source.
        RenditionBase *source = b->IsHighlighted() ? b->m_savedSource : b->m_source;
        // The kinds are checked before the casts, since a static_cast would accept another
        // rendition without complaint.
        if (source == nullptr || source->m_kind != REND_LEAF) return nullptr;
        auto *leaf = static_cast<LeafRendition *>(source);
        return leaf->m_desc != nullptr && leaf->m_desc->m_kind == REND_DESC_AREA
                   ? static_cast<const AreaRend *>(leaf->m_desc)
                   : nullptr;
    }

    std::string index2_;
};

TEST_F(ObjectFillTest, EveryRegionOfTheIndexGetsTheMapObjectFill) {
    // One region already has a source of its own (replaced), one is highlighted (its
    // fill waits behind the highlight).
    CRegistryDomain *owner = AppGetOverlayRegistry().LookupDomain(base_.c_str());
    // Binds b_ to a different rendition first, so the fill has to replace a source and not just
    // add one.
    CPickRecord descriptor = {b_.key.c_str(), owner, nullptr, 0};
    doc().m_selection.AddBinding(descriptor, doc().m_renditionStore.m_renditions[5], 1);
    doc().HighlightFeatureAt(a_.point.x, a_.point.y);
    ASSERT_TRUE(Highlighted(a_.key));

    doc().m_bgColor[DOC_BG_MAP_OBJECTS] = RGB(170, 255, 160);
    doc().m_bgHatch[DOC_BG_MAP_OBJECTS] = 2;
    doc().ApplyMapObjectFill();
    for (const std::string &key : {a_.key, b_.key, std::string("ZZZ")}) {
        SCOPED_TRACE(key);
        CRegionBinding *b = Binding(key);
        ASSERT_NE(b, nullptr);
        // The adapter follows the source: behind a highlight it is the saved one that must be the
        // standard adapter.
        EXPECT_EQ(b->IsHighlighted() ? b->m_savedAdapter : b->m_adapter,
                  doc().m_renditionStore.GetStandardAdapter());
        const AreaRend *fill = FillOf(key);
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->m_color1.r, 170);
        EXPECT_EQ(fill->m_color1.g, 255);
        EXPECT_EQ(fill->m_color1.b, 160);
        EXPECT_EQ(fill->m_color1.flag, REND_COLOR_SET);
        // Black is all zeros, so the flag is checked as well to show that the second colour was
        // really set.
        EXPECT_TRUE(fill->m_color2.r == 0 && fill->m_color2.g == 0 && fill->m_color2.b == 0 &&
                    fill->m_color2.flag == REND_COLOR_SET);
        EXPECT_EQ(fill->m_style, 2);
    }
    EXPECT_EQ(Binding("999"), nullptr) << "a deleted record is no region";
    EXPECT_TRUE(Highlighted(a_.key)) << "the highlight stays on";

    // Applied again with another colour: the same regions show the new fill.
    doc().m_bgColor[DOC_BG_MAP_OBJECTS] = RGB(1, 2, 3);
    doc().m_bgHatch[DOC_BG_MAP_OBJECTS] = -1;
    // Counted before the second run, so that a run adding new bindings for the same regions would
    // show up as a higher number.
    int bindings = doc().m_selection.m_bindings.GetCount();
    doc().ApplyMapObjectFill();
    EXPECT_EQ(doc().m_selection.m_bindings.GetCount(), bindings) << "the bindings are reused";
    ASSERT_NE(FillOf(b_.key), nullptr);
    EXPECT_EQ(FillOf(b_.key)->m_color1.r, 1);
    EXPECT_EQ(FillOf(b_.key)->m_style, -1);

    // Taking the highlight off shows the fill.
    doc().HighlightFeatureAt(a_.point.x, a_.point.y);
    EXPECT_FALSE(Highlighted(a_.key));
    ASSERT_NE(FillOf(a_.key), nullptr);
    // Blue is 3 and not the earlier 160, so the second fill also reached the source saved behind
    // the highlight.
    EXPECT_EQ(FillOf(a_.key)->m_color1.b, 3);
}

// The wizard fills the regions only while the map-object mode is not 0.
TEST_F(ObjectFillTest, WizardFillsTheRegionsOnlyWithAMapObjectMode) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        // A new document for each mode, so bindings from one pass cannot count in the next. The
        // mode has to be set before the wizard runs.
        ViewedDoc fresh;
        fresh->m_bgMode[DOC_BG_MAP_OBJECTS] = static_cast<uint16_t>(mode);
        fresh->RunMapWizard();
        // The three are a_, b_ and ZZZ; the deleted record adds none.
        EXPECT_EQ(fresh->m_selection.m_bindings.GetCount(), mode == 0 ? 0 : 3);
    }
}

// A domain without index file 2 contributes no regions.
TEST_F(HighlightTest, ObjectFillWithoutAnIndexMakesNoBindings) {
    // The index cache is shared by the whole process, so entries left by an earlier test must not
    // answer for this domain, whose section names no index file.
    CRegistryDomain::FlushIndexCache();
    doc().ApplyMapObjectFill();
    EXPECT_EQ(doc().m_selection.m_bindings.GetCount(), 0);
}

}  // namespace
