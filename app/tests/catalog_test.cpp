// Catalogue items: forwarding in groups, overlays read through the engine, class
// files, region tables, colouring and picking, and domains read from the catalogue.
#include "catalog.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "catalogtest.h"

namespace {

using namespace cattest;

/* ---- Forwarding in a group, with items whose answers are set by the test ------------ */

struct FakeLog {
    std::vector<std::string> calls;
};

class FakeItem : public CCatalogItem {
public:
    FakeItem(const char *name, FakeLog *log) : CCatalogItem('F', nullptr), name_(name), log_(log) {}
    std::ostream &Dump(std::ostream &out) override { return out; }
    int AddToMap(CZrMap &) override { return Log("add"), add; }
    int RemoveFromMap(CZrMap &) override { return Log("remove"), remove; }
    int HasRegion(const char *) override { return Log("has"), has; }
    void SetClassRendition(CRegionBindingList &, CRegionBinding &) override { Log("set"); }
    int Draw(CRegionBindingList &, CZrMap &) override { return Log("draw"), draw; }
    int ApplyClassRenditions(CRegionBindingList &, CRenditionAdapter *) override {
        return Log("apply"), apply;
    }
    CPickList *Pick(CZrMap &, CRegionBindingList &, int, int) override {
        Log("pick");
        if (picks.empty()) return nullptr;
        CPickList *list = new CPickList;
        for (int region : picks) list->Add(new CPickRecord{name_, nullptr, nullptr, region});
        return list;
    }

    int add = 1, remove = 1, has = 0, draw = 1, apply = 0;
    std::vector<int> picks;

private:
    void Log(const char *what) { log_->calls.push_back(std::string(name_) + "." + what); }
    const char *name_;
    FakeLog *log_;
};

class FakeGroup : public CCatalogGroup {
public:
    FakeGroup() : CCatalogGroup('G', nullptr) {}
    std::ostream &Dump(std::ostream &out) override { return out; }
};

TEST(CatalogGroup, ForwardsToItsChildren) {
    struct Case {
        const char *label;
        std::vector<int> adds, draws, applies, has;
        int wantAdd, wantDraw, wantApply, wantHas;
        int hasCalls;  // children asked before one answered 1
    } cases[] = {
        {"no children", {}, {}, {}, {}, 0, 1, 0, 0, 0},
        {"all succeed", {1, 1, 1}, {1, 1, 1}, {2, 0, 3}, {0, 0, 0}, 1, 1, 5, 0, 3},
        {"one fails", {1, 0, 1}, {1, 0, 1}, {2, -1, 3}, {0, 1, 1}, 1, 0, 4, 1, 2},
        {"all fail", {0, 0}, {0, 0}, {-1, -1}, {1, 0}, 0, 0, -2, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        FakeLog log;
        FakeGroup group;
        for (size_t i = 0; i < c.adds.size(); ++i) {
            FakeItem *item = new FakeItem("c", &log);
            item->add = item->remove = c.adds[i];
            item->draw = c.draws[i];
            item->apply = c.applies[i];
            item->has = c.has[i];
            group.m_children.Add(item);
        }
        CZrMap map;  // the fakes do not use it
        CRegionBindingList list;
        EXPECT_EQ(group.AddToMap(map), c.wantAdd);
        EXPECT_EQ(group.RemoveFromMap(map), c.wantAdd);
        EXPECT_EQ(group.Draw(list, map), c.wantDraw);
        EXPECT_EQ(group.ApplyClassRenditions(list, nullptr), c.wantApply);
        log.calls.clear();
        EXPECT_EQ(group.HasRegion("k"), c.wantHas);
        EXPECT_EQ(static_cast<int>(log.calls.size()), c.hasCalls);
        CRegionBinding binding("k", nullptr);
        log.calls.clear();
        group.SetClassRendition(list, binding);
        EXPECT_EQ(log.calls.size(), c.adds.size());
    }
}

TEST(CatalogGroup, PickJoinsTheListsInChildOrder) {
    FakeLog log;
    FakeGroup group;
    const char *names[] = {"a", "b", "c", "d"};
    const std::vector<int> picks[] = {{}, {1, 2}, {}, {3}};
    for (int i = 0; i < 4; ++i) {
        FakeItem *item = new FakeItem(names[i], &log);
        item->picks = picks[i];
        group.m_children.Add(item);
        if (i == 1) group.m_children.Add(nullptr);  // skipped
    }
    CZrMap map;
    CRegionBindingList list;
    CPickList *result = group.Pick(map, list, 0, 0);
    ASSERT_NE(result, nullptr);
    ASSERT_EQ(result->GetCount(), 3);
    EXPECT_STREQ(result->GetAt(0)->m_key, "b");
    EXPECT_EQ(result->GetAt(1)->m_regionIndex, 2);
    EXPECT_STREQ(result->GetAt(2)->m_key, "d");
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a.pick", "b.pick", "c.pick", "d.pick"}));
    DeletePickList(result);
    DeletePickList(nullptr);

    FakeGroup empty;
    EXPECT_EQ(empty.Pick(map, list, 0, 0), nullptr);
}

/* ---- Overlays and domains on the engine ------------------------------------------- */

class CatalogTest : public CatalogueFolder {};

TEST_F(CatalogTest, OverlayWithoutAFileDoesNothing) {
    SurfaceDC surface(200, 100);
    CZrMap map;
    map.m_pDC = surface.dc();
    map.m_areaRect = RECT{0, 0, 200, 100};
    struct Case {
        const char *label;
        const char *path;
        const char *want;
    } cases[] = {{"no path", nullptr, ""}, {"empty path", "", ""}, {"absent file", "absent.zr", "absent.zr"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CCatalogOverlay overlay(nullptr, c.path);
        EXPECT_EQ(overlay.m_overlay, nullptr);
        EXPECT_STREQ(overlay.GetPath(), c.want);
        EXPECT_EQ(overlay.m_path == nullptr, c.path == nullptr);
        EXPECT_NE(overlay.m_kind, 'D');
        EXPECT_EQ(overlay.m_enabled, 1);
        CRegionBindingList list;
        list.Make("250", nullptr);
        EXPECT_EQ(overlay.AddToMap(map), 0);
        EXPECT_EQ(overlay.RemoveFromMap(map), 0);
        EXPECT_EQ(overlay.Draw(list, map), 0);
        EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), 0);
        EXPECT_EQ(overlay.Pick(map, list, 100, 50), nullptr);
        EXPECT_EQ(overlay.HasRegion("250"), 0);
        EXPECT_EQ(map.m_overlayCount, 0);
        std::ostringstream dump;
        overlay.Dump(dump);
        EXPECT_EQ(dump.str(), "");
    }
    EXPECT_EQ(surface.surface().count(RGB(255, 255, 255)), 200 * 100);
}

TEST_F(CatalogTest, ClassFileBindsAndColoursTheListedRegions) {
    CRegistryDomain owner("Owner");
    std::string path = World("T1.ZR");
    // A line cut after 99 characters would give a second line beginning "724|".
    std::string longLine = "826|A 1 2 x1F 7 46 ";
    longLine += std::string(99 - longLine.size(), '.') + "724|A 1 2 x1F 7 99";
    WriteText(path + "C",
              "x|first line: the second character is the separator\n"
              "|a line beginning with the separator is skipped\n"
              "250 without a separator\n"
              "250|A 1 2 x1F 7 42\n"
              "276|A 1 2 x1F 7 43\r\n"
              "999|A 1 2 x1F 7 44\n" +
                  longLine +
                  "\n"
                  "380|L 1 2 x1F 7 45\n"
                  "250|A 1 2 x1F 7 50\n"
                  "040|A words\n");
    CCatalogOverlay overlay(&owner, path.c_str());
    ASSERT_NE(overlay.m_overlay, nullptr);

    CRegionBindingList list;
    ProbeAdapter probe;
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0));
    const char *keys[] = {"250", "276", "380", "826", "724", "040"};
    for (const char *k : keys) list.Make(k, &owner);
    list.GetAt(0)->m_adapter = &probe;  // 250: coloured red; the others have no adapter
    list.GetAt(0)->m_source = red.get();

    for (int cls : {42, 43, 45, 46})
        ASSERT_NE(AreaEntry(overlay.m_overlay, cls), nullptr)
            << "the world overlay has a region class " << cls;
    const uint32_t before45 = *AreaEntry(overlay.m_overlay, 45);
    EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), 5);
    EXPECT_EQ(list.m_boundCount, 5);
    EXPECT_EQ(overlay.m_colouringList, &list);

    struct Want {
        const char *key;
        int classNumber;  // -2: not in the table
    } wants[] = {{"250", 42}, {"276", 43}, {"380", 45}, {"826", 46}, {"724", -2}, {"999", -2}, {"040", -1}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.key);
        int region = overlay.m_regions.Find(w.key);
        if (w.classNumber == -2) {
            EXPECT_EQ(region, -1);
            EXPECT_EQ(overlay.HasRegion(w.key), 0);
            continue;
        }
        ASSERT_GE(region, 0);
        EXPECT_EQ(overlay.HasRegion(w.key), 1);
        EXPECT_EQ(overlay.m_regions.GetAt(region)->m_classNumber, w.classNumber);
        int b = list.Find(w.key, &owner);
        EXPECT_EQ(list.GetAt(b)->m_overlay, &overlay);
        EXPECT_EQ(list.GetAt(b)->m_regionIndex, region);
        // The region's name is the binding's own key text.
        EXPECT_EQ(overlay.m_regions.GetAt(region)->m_name, list.GetAt(b)->m_name);
    }
    EXPECT_EQ(overlay.m_regions.GetCount(), 5);
    EXPECT_EQ(list.GetAt(4)->m_overlay, nullptr) << "724 is not in the file";
    EXPECT_EQ(overlay.HasRegion(""), 0);
    EXPECT_EQ(overlay.HasRegion(nullptr), 0);

    // 250 was coloured through its adapter with (1, 0); the others got 0xFFFF.
    ASSERT_EQ(probe.calls.size(), 1u);
    EXPECT_EQ(probe.calls[0].source, red.get());
    EXPECT_EQ(probe.calls[0].a, 1);
    EXPECT_EQ(probe.calls[0].b, 0);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 42), RenditionToCTableValue(red->m_desc));
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 43), 0xFFFFu);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 46), 0xFFFFu);
    // 380's entry names the line kind: its area entry is left alone.
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 45), before45);
}

TEST_F(CatalogTest, EachOverlayBindsOnlyItsOwnersBindings) {
    CRegistryDomain d1("D1"), d2("D2");
    std::string p1 = World("O1.ZR"), p2 = World("O2.ZR");
    WriteText(p1 + "C", ";;\n250;A 1 2 x1F 7 70\n");
    WriteText(p2 + "C", ";;\n250;A 1 2 x1F 7 71\n");
    CCatalogOverlay o1(&d1, p1.c_str()), o2(&d2, p2.c_str());
    CRegionBindingList list;
    int b2 = list.Make("250", &d2);
    int b1 = list.Make("250", &d1);
    EXPECT_EQ(o1.ApplyClassRenditions(list, nullptr), 1);
    EXPECT_EQ(list.GetAt(b1)->m_overlay, &o1);
    EXPECT_EQ(list.GetAt(b2)->m_overlay, nullptr);
    EXPECT_EQ(o2.ApplyClassRenditions(list, nullptr), 1);
    EXPECT_EQ(list.GetAt(b2)->m_overlay, &o2);
    EXPECT_EQ(o1.m_regions.GetAt(0)->m_classNumber, 70);
    EXPECT_EQ(o2.m_regions.GetAt(0)->m_classNumber, 71);
    EXPECT_EQ(list.m_boundCount, 2);
}

TEST_F(CatalogTest, ApplyingTwiceBindsNothingTheSecondTime) {
    CRegistryDomain owner("Owner");
    std::string path = World("TWICE.ZR");
    WriteText(path + "C", ";;\n250;A 1 2 x1F 7 70\n276;A 1 2 x1F 7 78\n");
    CCatalogOverlay overlay(&owner, path.c_str());
    CRegionBindingList list;
    list.Make("250", &owner);
    list.Make("276", &owner);
    list.Make("380", &owner);  // not in the file: the list never becomes full
    EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), 2);
    EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), 0);
    EXPECT_EQ(overlay.m_regions.GetCount(), 2);
    EXPECT_EQ(list.m_boundCount, 2);

    // Without its class file the overlay cannot bind the rest.
    DeleteFileA((path + "C").c_str());
    EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), -1);
    // A full list answers 0 at once, before looking for the file.
    CRegionBindingList full;
    full.Make("250", &owner);
    WriteText(path + "C", ";;\n250;A 1 2 x1F 7 70\n");
    EXPECT_EQ(overlay.ApplyClassRenditions(full, nullptr), 1);
    DeleteFileA((path + "C").c_str());
    EXPECT_EQ(overlay.ApplyClassRenditions(full, nullptr), 0);
    // A class file without a separator on its first line binds nothing.
    CRegionBindingList other;
    other.Make("250", &owner);
    WriteText(path + "C", "x\n250x A 1 2 x1F 7 70\n");
    EXPECT_EQ(overlay.ApplyClassRenditions(other, nullptr), 0);
}

TEST_F(CatalogTest, OnlyTheFirstColouringListRecolours) {
    CRegistryDomain owner("Owner");
    std::string path = World("LISTS.ZR");
    WriteText(path + "C", ";;\n250;A 1 2 x1F 7 70\n");
    CCatalogOverlay overlay(&owner, path.c_str());
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0)), blue(SolidFill(0, 0, 255));
    ProbeAdapter probe;

    CRegionBindingList first;
    first.Make("250", &owner);
    ASSERT_EQ(overlay.ApplyClassRenditions(first, nullptr), 1);
    CRegionBinding &b1 = *first.GetAt(0);
    b1.m_adapter = &probe;
    b1.m_source = red.get();
    overlay.SetClassRendition(first, b1);
    const uint32_t redValue = RenditionToCTableValue(red->m_desc);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 70), redValue);

    // A second list's binding of the same region cannot change the colour.
    CRegionBindingList second;
    second.Make("250", &owner);
    CRegionBinding &b2 = *second.GetAt(0);
    b2.m_overlay = &overlay;
    b2.m_regionIndex = 0;
    b2.m_adapter = &probe;
    b2.m_source = blue.get();
    probe.calls.clear();
    overlay.SetClassRendition(second, b2);
    EXPECT_EQ(second.m_boundCount, 0);
    EXPECT_EQ(overlay.ApplyClassRenditions(second, nullptr), 0) << "bound at creation: nothing to bind";
    EXPECT_TRUE(probe.calls.empty());
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 70), redValue);
    EXPECT_EQ(overlay.m_colouringList, &first);

    // The first list still can; a binding without an adapter changes nothing.
    b1.m_source = blue.get();
    overlay.SetClassRendition(first, b1);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 70), RenditionToCTableValue(blue->m_desc));
    b1.m_adapter = nullptr;
    b1.m_source = red.get();
    overlay.SetClassRendition(first, b1);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 70), RenditionToCTableValue(blue->m_desc));
}

TEST_F(CatalogTest, PickingTheSameRegionTwiceKeepsOneRegion) {
    CRegistryDomain owner("Owner");
    std::string path = World("PICK.ZR");
    CCatalogOverlay overlay(&owner, path.c_str());
    MapOnSurface view(800, 400);
    ASSERT_EQ(overlay.AddToMap(view.map()), 1);
    EXPECT_EQ(view.map().m_overlayCount, 1);
    EXPECT_NE(view.map().m_centreX, 999.0) << "the first overlay gives the map its centre";
    std::string name, key;
    ASSERT_TRUE(EnginePick(view.map(), kParisLat, kParisLon, &name, &key));
    EXPECT_EQ(name, "France");

    POINT paris = view.At(kParisLat, kParisLon);
    CRegionBindingList list;
    CPickList *first = overlay.Pick(view.map(), list, paris.x, paris.y);
    CPickList *second = overlay.Pick(view.map(), list, paris.x, paris.y);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->GetCount(), 1);
    ASSERT_EQ(second->GetCount(), 1);
    const CPickRecord &a = *first->GetAt(0), &b = *second->GetAt(0);
    EXPECT_STREQ(a.m_key, key.c_str());
    EXPECT_EQ(a.m_owner, &owner);
    EXPECT_EQ(a.m_overlay, &overlay);
    EXPECT_EQ(b.m_regionIndex, a.m_regionIndex);
    EXPECT_EQ(b.m_key, a.m_key) << "both records point at the table's key";
    EXPECT_EQ(overlay.m_regions.GetCount(), 1);
    EXPECT_EQ(overlay.HasRegion(key.c_str()), 1);
    // The class the pick gives is the region's own class of the region system.
    const int32_t cls = overlay.m_regions.GetAt(a.m_regionIndex)->m_classNumber;
    EXPECT_GE(cls, 0);
    EXPECT_NE(AreaEntry(overlay.m_overlay, cls), nullptr);
    DeletePickList(first);
    DeletePickList(second);

    // Out in the ocean nothing is picked.
    POINT sea = view.At(-40.0, -30.0);
    EXPECT_EQ(overlay.Pick(view.map(), list, sea.x, sea.y), nullptr);
    EXPECT_EQ(overlay.RemoveFromMap(view.map()), 1);
    EXPECT_EQ(view.map().m_overlayCount, 0);
    EXPECT_EQ(overlay.RemoveFromMap(view.map()), 0) << "no longer on the map";
}

TEST_F(CatalogTest, DomainOfThreeOverlaysWhoseSecondCannotBeRead) {
    CRegistryDomain owner("Three");
    std::string a = World("A.ZR"), c = World("C.ZR");
    WriteDomain("Three", {a, work_ + "\\missing.zr", c});
    CCatalogDomain domain(&owner);
    EXPECT_EQ(domain.m_kind, 'D');
    EXPECT_EQ(domain.m_owner, &owner);
    ASSERT_EQ(domain.m_children.GetCount(), 3);
    EXPECT_NE(domain.GetOverlay(0)->m_overlay, nullptr);
    EXPECT_EQ(domain.GetOverlay(1)->m_overlay, nullptr);
    EXPECT_NE(domain.GetOverlay(2)->m_overlay, nullptr);
    EXPECT_STREQ(domain.GetOverlay(1)->GetPath(), (work_ + "\\missing.zr").c_str());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(domain.GetOverlay(i)->m_owner, &owner);
    std::ostringstream dump;
    domain.Dump(dump);
    EXPECT_EQ(dump.str(), "Domain Three\n");

    MapOnSurface view(800, 400);
    EXPECT_EQ(domain.GetOverlay(1)->AddToMap(view.map()), 0);
    EXPECT_EQ(domain.AddToMap(view.map()), 1);
    EXPECT_EQ(view.map().m_overlayCount, 2);
    CRegionBindingList list;
    domain.Draw(list, view.map());
    EXPECT_LT(view.pixels().count(RGB(255, 255, 255)), 800 * 400 * 8 / 10) << "the readable overlays drew";

    // Both readable copies answer at Paris, in the domain's order: the same feature
    // number in two overlays is two features.
    POINT paris = view.At(kParisLat, kParisLon);
    CPickList *picked = domain.Pick(view.map(), list, paris.x, paris.y);
    ASSERT_NE(picked, nullptr);
    ASSERT_EQ(picked->GetCount(), 2);
    EXPECT_EQ(picked->GetAt(0)->m_overlay, domain.GetOverlay(0));
    EXPECT_EQ(picked->GetAt(0)->m_owner, &owner);
    EXPECT_EQ(picked->GetAt(1)->m_overlay, domain.GetOverlay(2));
    EXPECT_EQ(picked->GetAt(1)->m_owner, &owner);
    const std::string key = picked->GetAt(0)->m_key;
    EXPECT_EQ(picked->GetAt(1)->m_key, key);
    DeletePickList(picked);
    EXPECT_EQ(domain.HasRegion(key.c_str()), 1);
    EXPECT_EQ(domain.HasRegion("no such key"), 0);

    // The unreadable overlay has no class file to read; the others neither.
    list.Make("250", &owner);
    EXPECT_EQ(domain.ApplyClassRenditions(list, nullptr), -2);
    EXPECT_EQ(domain.RemoveFromMap(view.map()), 1);
    EXPECT_EQ(view.map().m_overlayCount, 0);
}

// The number of overlays the engine really has on the map, counted in its own list.
int OverlaysOnEngineMap(const CZrMap &map) {
    int n = 0;
    for (const ZrMapOverlay *b = map.m_map != nullptr ? map.m_map->overlays : nullptr; b != nullptr;
         b = b->next)
        ++n;
    return n;
}

// The engine answers 1 again for an overlay it already has on the map; the count
// follows what is on the map, and only the map's first overlay places its centre.
TEST_F(CatalogTest, OverlayCountFollowsTheEnginesMap) {
    CRegistryDomain owner("Owner");
    const std::string pathA = World("A.ZR"), pathB = World("B.ZR"), pathC = World("C.ZR");
    CCatalogOverlay a(&owner, pathA.c_str()), b(&owner, pathB.c_str());
    ASSERT_NE(a.m_overlay, nullptr);
    ASSERT_NE(b.m_overlay, nullptr);
    MapOnSurface view(400, 200);
    CZrMap &map = view.map();
    const double kPannedX = 12.5, kPannedY = 34.5;

    enum Op { ADD_A, ADD_B, REMOVE_A, REMOVE_B };
    const struct {
        const char *label;
        Op op;
        int result;
        int count;
        bool centred;  // the map's focus became the centre
    } steps[] = {
        {"the first overlay", ADD_A, 1, 1, true},
        {"the same overlay again", ADD_A, 1, 1, false},
        {"a second overlay", ADD_B, 1, 2, false},
        {"the second again", ADD_B, 1, 2, false},
        {"the first taken off", REMOVE_A, 1, 1, false},
        {"the first taken off again", REMOVE_A, 0, 1, false},
        {"the first back", ADD_A, 1, 2, false},
        {"the second taken off", REMOVE_B, 1, 1, false},
        {"the last taken off", REMOVE_A, 1, 0, false},
        {"an empty map's first overlay again", ADD_B, 1, 1, true},
        {"and off", REMOVE_B, 1, 0, false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.label);
        map.m_centreX = kPannedX;
        map.m_centreY = kPannedY;
        CCatalogOverlay &o = s.op == ADD_A || s.op == REMOVE_A ? a : b;
        const int result = s.op == ADD_A || s.op == ADD_B ? o.AddToMap(map) : o.RemoveFromMap(map);
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(OverlaysOnEngineMap(map), s.count);
        EXPECT_EQ(map.m_overlayCount, s.count);
        EXPECT_EQ(map.m_centreX != kPannedX || map.m_centreY != kPannedY, s.centred);
    }

    // A count that went wrong before is set right by the next change.
    map.m_overlayCount = 3;
    ASSERT_EQ(a.AddToMap(map), 1);
    EXPECT_EQ(map.m_overlayCount, 1);
    EXPECT_NE(map.m_centreX, kPannedX) << "the map was empty: the overlay places it";

    // An overlay whose catalogue item goes while it is on the map stays there, and
    // counts.
    {
        CCatalogOverlay gone(&owner, pathC.c_str());
        ASSERT_EQ(gone.AddToMap(map), 1);
        EXPECT_EQ(map.m_overlayCount, 2);
    }
    EXPECT_EQ(OverlaysOnEngineMap(map), 2);
    ASSERT_EQ(a.RemoveFromMap(map), 1);
    EXPECT_EQ(map.m_overlayCount, 1);
    ASSERT_EQ(b.AddToMap(map), 1);
    EXPECT_EQ(map.m_overlayCount, 2);
    ASSERT_EQ(b.RemoveFromMap(map), 1);
    EXPECT_EQ(map.m_overlayCount, 1);
}

TEST_F(CatalogTest, DomainSectionsWithoutOverlays) {
    struct Case {
        const char *label;
        const char *files;  // value of ZrFiles, null: none
        int children;
    } cases[] = {{"no section", nullptr, 0}, {"ZrFiles 0", "0", 0}, {"ZrFiles without entries", "2", 2}};
    MapOnSurface view(100, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CRegistryDomain owner(c.label);
        if (c.files != nullptr) Write(c.label, "ZrFiles", c.files);
        CCatalogDomain domain(&owner);
        EXPECT_EQ(domain.m_children.GetCount(), c.children);
        for (int i = 0; i < domain.m_children.GetCount(); ++i) {
            EXPECT_EQ(domain.GetOverlay(i)->m_overlay, nullptr);
            EXPECT_STREQ(domain.GetOverlay(i)->GetPath(), "");
        }
        CRegionBindingList list;
        EXPECT_EQ(domain.Draw(list, view.map()), c.children == 0 ? 1 : 0);
        EXPECT_EQ(domain.Pick(view.map(), list, 50, 50), nullptr);
        EXPECT_EQ(domain.AddToMap(view.map()), 0);
    }
    CCatalogDomain orphan(nullptr);
    std::ostringstream dump;
    orphan.Dump(dump);
    EXPECT_EQ(dump.str(), "Domain \n");
}

// The shipped world overlay, drawn and picked through a domain of the catalogue.
TEST_F(CatalogTest, ShippedWorldDrawnAndPickedThroughItsDomain) {
    CRegistryDomain owner("World");
    WriteDomain("World", {DataFile("World.zr")});
    CCatalogDomain domain(&owner);
    ASSERT_EQ(domain.m_children.GetCount(), 1);
    ASSERT_NE(domain.GetOverlay(0)->m_overlay, nullptr) << DataFile("World.zr");

    MapOnSurface view(1000, 500);
    ASSERT_EQ(domain.AddToMap(view.map()), 1);
    view.map().ResetView();
    CRegionBindingList list;
    domain.Draw(list, view.map());
    testsupport::DibSurface &pixels = view.pixels();
    const COLORREF white = RGB(255, 255, 255);
    const int drawn = 1000 * 500 - pixels.count(white);
    EXPECT_GT(drawn, 1000 * 500 / 5) << "land covers more than a fifth of the picture";
    pixels.saveBmp("world.bmp");

    POINT paris = view.At(kParisLat, kParisLon);
    EXPECT_NE(pixels.pixel(paris.x, paris.y), white) << "Paris lies on land";
    POINT sea = view.At(-40.0, -30.0);
    EXPECT_EQ(pixels.pixel(sea.x, sea.y), white) << "the South Atlantic is not drawn";

    std::string name, key;
    ASSERT_TRUE(EnginePick(view.map(), kParisLat, kParisLon, &name, &key));
    EXPECT_EQ(name, "France");
    CPickList *picked = domain.Pick(view.map(), list, paris.x, paris.y);
    ASSERT_NE(picked, nullptr);
    ASSERT_EQ(picked->GetCount(), 1);
    EXPECT_STREQ(picked->GetAt(0)->m_key, key.c_str());
    EXPECT_EQ(picked->GetAt(0)->m_owner, &owner);

    // Colouring France's region class shows at Paris on the next drawing.
    CCatalogOverlay &overlay = *domain.GetOverlay(0);
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0));
    ProbeAdapter probe;
    list.Make(picked->GetAt(0)->m_key, &owner);
    CRegionBinding &b = *list.GetAt(0);
    b.m_overlay = &overlay;
    b.m_regionIndex = picked->GetAt(0)->m_regionIndex;
    b.m_adapter = &probe;
    b.m_source = red.get();
    DeletePickList(picked);
    overlay.SetClassRendition(list, b);
    domain.Draw(list, view.map());
    EXPECT_EQ(pixels.pixel(paris.x, paris.y), RGB(255, 0, 0));
    POINT madrid = view.At(40.4, -3.7);
    EXPECT_NE(pixels.pixel(madrid.x, madrid.y), RGB(255, 0, 0)) << "Spain keeps its colour";
    pixels.saveBmp("world_france.bmp");
    domain.RemoveFromMap(view.map());
}

}  // namespace
