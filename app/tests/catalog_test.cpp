// Catalogue items: forwarding in groups, overlays read through the engine, class
// files, region tables, colouring and picking, and domains read from the catalogue.
#include "app/catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/catalogtest.h"
#include "app/tests/classwalk.h"

namespace {

using namespace cattest;

/* ---- Forwarding in a group, with items whose answers are set by the test ------------ */

struct FakeLog {
    // One log serves all children of a group, so the order of the entries is the order in which
    // the group called them.
    std::vector<std::string> calls;
};

// A child whose answers are public fields. Each override that a group forwards to first logs
// "name.call" and then returns the field, by way of the comma operator, so a test can check both
// the combined result and which children were asked.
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
        // Finding nothing is told by a null list, not by an empty one, as a real overlay does over
        // the ocean.
        if (picks.empty()) return nullptr;
        CPickList *list = new CPickList;
        // Owner and overlay stay null, and the record points at the item's name without copying
        // it, so a test can tell by the key which child a record came from.
        for (int region : picks) list->Add(new CPickRecord{name_, nullptr, nullptr, region});
        return list;
    }

    // By default a child succeeds at adding, removing and drawing, knows no region and binds
    // nothing.
    int add = 1, remove = 1, has = 0, draw = 1, apply = 0;
    std::vector<int> picks;

private:
    void Log(const char *what) { log_->calls.push_back(std::string(name_) + "." + what); }
    const char *name_;
    FakeLog *log_;
};

// Only Dump is supplied, so the forwarding under test is CCatalogGroup's own.
class FakeGroup : public CCatalogGroup {
public:
    FakeGroup() : CCatalogGroup('G', nullptr) {}
    std::ostream &Dump(std::ostream &out) override { return out; }
};

// The group combines its children's answers by four rules. Adding and removing give 1 if at least
// one child did. Drawing gives 1 only if no child failed, so an empty group answers 1. Applying
// adds the results up, failures included: 2, -1 and 3 give 4. HasRegion asks in order and stops at
// the first 1, so the answers 0, 1, 1 take two calls.
TEST(CatalogGroup, ForwardsToItsChildren) {
    struct Case {
        const char *label;
        // The lists run in parallel, one entry for each child, and must have the same length,
        // because the loop below takes the number of children from adds alone.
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
            // Both fields get the same value, so wantAdd serves for removing too.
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
        // The calls above have filled the log; it is emptied so that the count covers HasRegion
        // alone.
        log.calls.clear();
        EXPECT_EQ(group.HasRegion("k"), c.wantHas);
        EXPECT_EQ(static_cast<int>(log.calls.size()), c.hasCalls);
        CRegionBinding binding("k", nullptr);
        log.calls.clear();
        group.SetClassRendition(list, binding);
        // Unlike HasRegion, SetClassRendition does not stop early: each child is told once.
        EXPECT_EQ(log.calls.size(), c.adds.size());
    }
}

// The result holds b's regions 1 and 2 and then d's region 3. Children that return null add
// nothing, and the search goes on after a child has found something.
TEST(CatalogGroup, PickJoinsTheListsInChildOrder) {
    FakeLog log;
    FakeGroup group;
    const char *names[] = {"a", "b", "c", "d"};
    const std::vector<int> picks[] = {{}, {1, 2}, {}, {3}};
    for (int i = 0; i < 4; ++i) {
        FakeItem *item = new FakeItem(names[i], &log);
        item->picks = picks[i];
        group.m_children.Add(item);
        // The null entry lands between "b" and "c", so the group holds five entries while the log
        // shows four calls.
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
    // Null is accepted, so a caller may pass on the result of a pick that found nothing.
    DeletePickList(nullptr);

    FakeGroup empty;
    EXPECT_EQ(empty.Pick(map, list, 0, 0), nullptr);
}

/* ---- Overlays and domains on the engine ------------------------------------------- */

class CatalogTest : public CatalogueFolder {};

// An overlay that could not be loaded must still take every call. It answers 0 or null throughout,
// leaves the map's count at 0 and draws nothing, which lets a domain keep it among its children.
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
        // GetPath gives "" for a null path as well as for an empty one; only m_path keeps the
        // difference.
        EXPECT_EQ(overlay.m_path == nullptr, c.path == nullptr);
        EXPECT_NE(overlay.m_kind, 'D');
        EXPECT_EQ(overlay.m_enabled, 1);
        CRegionBindingList list;
        // The binding has the null owner that the overlay has too, so the zeros below come from
        // the missing overlay and not from a mismatch of owners.
        list.Make("250", nullptr);
        EXPECT_EQ(overlay.AddToMap(map), 0);
        EXPECT_EQ(overlay.RemoveFromMap(map), 0);
        EXPECT_EQ(overlay.Draw(list, map), 0);
        // The answer is 0 here, while a loaded overlay whose class file is missing answers -1.
        EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), 0);
        EXPECT_EQ(overlay.Pick(map, list, 100, 50), nullptr);
        EXPECT_EQ(overlay.HasRegion("250"), 0);
        EXPECT_EQ(map.m_overlayCount, 0);
        std::ostringstream dump;
        overlay.Dump(dump);
        EXPECT_EQ(dump.str(), "");
    }
    // The surface starts out white, so 20000 white pixels mean that nothing was painted.
    EXPECT_EQ(surface.surface().count(RGB(255, 255, 255)), 200 * 100);
}

// Follows a class file from text to colour table. The second character of the first line sets the
// separator; each later line gives a key, a kind and, as its last field, a class number. A line
// counts only if the list holds an unbound binding with that key and the overlay's owner.
TEST_F(CatalogTest, ClassFileBindsAndColoursTheListedRegions) {
    CRegistryDomain owner("Owner");
    std::string path = World("T1.ZR");
    // A line cut after 99 characters would give a second line beginning "724|".
    std::string longLine = "826|A 1 2 x1F 7 46 ";
    // The dots pad the first part to exactly 99 characters, with the text for 724 right behind
    // them on the same line. Class 46 must still be read from the front, and the rest must be
    // dropped, not taken for a new line.
    longLine += std::string(99 - longLine.size(), '.') + "724|A 1 2 x1F 7 99";
    // The lines cover one case each. The 250 line without a separator is passed over, so 42 is the
    // first usable class; the later 250 line with 50 comes too late. 276 ends in CR LF, 999 has no
    // binding, 380 is of the line kind, and 040 has words where its class should be.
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
    // 999 is left out although the file has it, and 724 is put in although the file does not offer
    // it as a line. The order matters below: 250 is index 0 and 724 is index 4.
    const char *keys[] = {"250", "276", "380", "826", "724", "040"};
    for (const char *k : keys) list.Make(k, &owner);
    list.GetAt(0)->m_adapter = &probe;  // 250: coloured red; the others have no adapter
    list.GetAt(0)->m_source = red.get();

    // The entries are dereferenced further down, and AreaEntry gives null for a class that the
    // overlay lacks.
    for (int cls : {42, 43, 45, 46})
        ASSERT_NE(AreaEntry(overlay.m_overlay, cls), nullptr)
            << "the world overlay has a region class " << cls;
    // Taken before the file is applied, so that the last check can show the entry unchanged.
    const uint32_t before45 = *AreaEntry(overlay.m_overlay, 45);
    // The five are 250, 276, 826, 380 and 040. A line without a usable class number still binds
    // its region, with class -1.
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
        // Two different causes lead here: 999 has no binding and 724 has no line. Neither may
        // leave a region in the table.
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
    // The entry holds the rendition's description converted to a colour table value, so the
    // expected value is computed with the same conversion.
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 42), RenditionToCTableValue(red->m_desc));
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 43), 0xFFFFu);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 46), 0xFFFFu);
    // 380's entry names the line kind: its area entry is left alone.
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 45), before45);
}

// The same key belongs to two owners. In both files the first line ";;" makes the semicolon the
// separator.
TEST_F(CatalogTest, EachOverlayBindsOnlyItsOwnersBindings) {
    CRegistryDomain d1("D1"), d2("D2");
    std::string p1 = World("O1.ZR"), p2 = World("O2.ZR");
    WriteText(p1 + "C", ";;\n250;A 1 2 x1F 7 70\n");
    WriteText(p2 + "C", ";;\n250;A 1 2 x1F 7 71\n");
    CCatalogOverlay o1(&d1, p1.c_str()), o2(&d2, p2.c_str());
    CRegionBindingList list;
    // The other owner's binding comes first in the list, so the first overlay has to pass over a
    // matching key to reach its own.
    int b2 = list.Make("250", &d2);
    int b1 = list.Make("250", &d1);
    EXPECT_EQ(o1.ApplyClassRenditions(list, nullptr), 1);
    EXPECT_EQ(list.GetAt(b1)->m_overlay, &o1);
    EXPECT_EQ(list.GetAt(b2)->m_overlay, nullptr);
    EXPECT_EQ(o2.ApplyClassRenditions(list, nullptr), 1);
    EXPECT_EQ(list.GetAt(b2)->m_overlay, &o2);
    EXPECT_EQ(o1.m_regions.GetAt(0)->m_classNumber, 70);
    EXPECT_EQ(o2.m_regions.GetAt(0)->m_classNumber, 71);
    // The bound count belongs to the list and adds up over the overlays applied to it.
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
    // 250 and 276 are already bound and 380 has no line, so the file is gone through without
    // effect, and no region is added a second time.
    EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), 0);
    EXPECT_EQ(overlay.m_regions.GetCount(), 2);
    EXPECT_EQ(list.m_boundCount, 2);

    // Without its class file the overlay cannot bind the rest.
    DeleteFileA((path + "C").c_str());
    // The binding for 380 is still open, so the class file is needed, and its absence is reported
    // as -1.
    EXPECT_EQ(overlay.ApplyClassRenditions(list, nullptr), -1);
    // A full list answers 0 at once, before looking for the file.
    CRegionBindingList full;
    full.Make("250", &owner);
    WriteText(path + "C", ";;\n250;A 1 2 x1F 7 70\n");
    // The list's only binding is now bound, which makes the list full.
    EXPECT_EQ(overlay.ApplyClassRenditions(full, nullptr), 1);
    DeleteFileA((path + "C").c_str());
    EXPECT_EQ(overlay.ApplyClassRenditions(full, nullptr), 0);
    // A class file without a separator on its first line binds nothing.
    CRegionBindingList other;
    other.Make("250", &owner);
    WriteText(path + "C", "x\n250x A 1 2 x1F 7 70\n");
    // The first line has no second character, so there is no separator. The file was found, and
    // the answer is therefore 0 and not -1.
    EXPECT_EQ(overlay.ApplyClassRenditions(other, nullptr), 0);
}

// Gives a file the time stamp of its last write.
void SetWriteTime(const std::string &path, const FILETIME &when) {
    // The file must exist already. FILE_WRITE_ATTRIBUTES is the right that SetFileTime needs, and
    // the share flags allow for other handles that are open on the file.
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
    CloseHandle(file);
}

// A class file written again with the same size and time stamp is read again while
// that time stamp is not older than the reading (a time stamp has a resolution).
TEST_F(CatalogTest, AClassFileRewrittenUnderTheSameTimeStampIsReadAgain) {
    CRegistryDomain owner("Owner");
    std::string path = World("STAMP.ZR");
    FILETIME later;
    GetSystemTimeAsFileTime(&later);
    // A FILETIME is a 64-bit count of 100-nanosecond units split in two halves. It is joined first
    // so that the addition carries from the low half to the high one; one hour is 3600 times
    // 10000000 units.
    ULARGE_INTEGER t = {{later.dwLowDateTime, later.dwHighDateTime}};
    t.QuadPart += 3600ull * 10000000ull;  // an hour on: the reads below all come before it
    later = {t.LowPart, t.HighPart};
    WriteText(path + "C", ";;\n250;A 1 2 x1F 7 70\n");
    SetWriteTime(path + "C", later);
    CCatalogOverlay overlay(&owner, path.c_str());
    CRegionBindingList first;
    first.Make("250", &owner);
    EXPECT_EQ(overlay.ApplyClassRenditions(first, nullptr), 1);

    // This text is exactly as long as the first one, so neither size nor time stamp shows the
    // change.
    WriteText(path + "C", ";;\n276;A 1 2 x1F 7 78\n");
    SetWriteTime(path + "C", later);
    // A new list is needed, since the first one is full and would answer 0 without looking at the
    // file.
    CRegionBindingList second;
    second.Make("250", &owner);
    second.Make("276", &owner);
    // Only 276 is in the new text. Had the earlier text been kept, 250 would have been bound
    // instead and the count would still be 1, so the checks below look at which binding it was.
    EXPECT_EQ(overlay.ApplyClassRenditions(second, nullptr), 1);
    EXPECT_EQ(second.GetAt(0)->m_overlay, nullptr);
    ASSERT_EQ(second.GetAt(1)->m_overlay, &overlay);
    EXPECT_EQ(overlay.m_regions.GetAt(second.GetAt(1)->m_regionIndex)->m_classNumber, 78);
}

// The first list applied becomes the overlay's m_colouringList, and from then on only that list
// may write to its colour table. Otherwise two lists sharing an overlay would overwrite each
// other's colours.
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
    // The binding had no adapter while the file was applied, so it is coloured here by an explicit
    // call, once adapter and source are set.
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
    // Bound by hand, as happens when a binding is created with its region known. This does not
    // pass through the bound count, which therefore stays 0.
    b2.m_overlay = &overlay;
    b2.m_regionIndex = 0;
    b2.m_adapter = &probe;
    b2.m_source = blue.get();
    probe.calls.clear();
    overlay.SetClassRendition(second, b2);
    EXPECT_EQ(second.m_boundCount, 0);
    EXPECT_EQ(overlay.ApplyClassRenditions(second, nullptr), 0) << "bound at creation: nothing to bind";
    // The list is turned away before its adapter is asked for anything.
    EXPECT_TRUE(probe.calls.empty());
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 70), redValue);
    EXPECT_EQ(overlay.m_colouringList, &first);

    // The first list still can; a binding without an adapter changes nothing.
    b1.m_source = blue.get();
    overlay.SetClassRendition(first, b1);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 70), RenditionToCTableValue(blue->m_desc));
    // The source is changed to red along with this, so the entry staying blue shows that a source
    // alone does nothing.
    b1.m_adapter = nullptr;
    b1.m_source = red.get();
    overlay.SetClassRendition(first, b1);
    EXPECT_EQ(*AreaEntry(overlay.m_overlay, 70), RenditionToCTableValue(blue->m_desc));
}

// The table keeps regions in the order of appending and allows the same key more than once, so
// Find takes a start index to reach the later ones. With "a" at 0 and 2, a start of 1 gives 2 and
// a start of 3 gives -1.
TEST(RegionTable, FindsTheFirstRegionOfAKeyFromTheStart) {
    CRegionTable table;
    const char own[] = "b";
    ASSERT_EQ(table.Append("a", 1, true), 0);
    // With false the table keeps the caller's pointer, so the text must outlive the table.
    ASSERT_EQ(table.Append(own, 2, false), 1);
    ASSERT_EQ(table.Append("a", 3, true), 2);
    ASSERT_EQ(table.Append("c", 4, true), 3);
    EXPECT_EQ(table.GetAt(1)->m_name, own) << "the key's own text, not a copy";
    // A negative start counts as 0 and a start beyond the end finds nothing. Keys are compared
    // with regard to case, and an empty or null key matches no region.
    struct Case {
        const char *key;
        int start, want;
    } cases[] = {{"a", 0, 0}, {"a", -5, 0}, {"a", 1, 2},   {"a", 2, 2},       {"a", 3, -1},
                 {"b", 0, 1}, {"b", 2, -1}, {"c", 1, 3},   {"c", 9, -1},      {"d", 0, -1},
                 {"", 0, -1}, {"A", 0, -1}, {nullptr, 0, -1}};
    for (const Case &c : cases) {
        // The null key needs its own text, because a std::string may not be built from a null
        // pointer.
        SCOPED_TRACE(std::string(c.key != nullptr ? c.key : "(null)") + " from " + std::to_string(c.start));
        EXPECT_EQ(table.Find(c.key, c.start), c.want);
    }
}

/* ---- Binding from class files, held against the line-by-line walk -------------------- */

struct Lcg {
    // A small generator with its whole state in one number: the same seed gives the same files and
    // bindings in each run of a build.
    uint32_t state;
    int Next(int n) {
        // The sum is meant to wrap around at 32 bits, which unsigned arithmetic guarantees.
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight of them are
        // dropped. The result runs from 0 to n - 1, and n must be above 0.
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(n));
    }
};

std::string Key(int i) {
    char key[8];
    // Two digits are padded with zero, so 5 gives "K05". The tests stay below 100, where each key
    // has three characters.
    std::snprintf(key, sizeof key, "K%02d", i);
    return key;
}

// A class file over keys K00.. in shuffled order: some lines name no key or no class,
// some give the line kind, and some keys come again later with another class.
std::string ClassText(Lcg &rng, int keys, int classBase) {
    std::vector<int> order;
    for (int k = 0; k < keys; ++k) order.push_back(k);
    // A Fisher-Yates shuffle: each place from the end swaps with one at or before it.
    for (int i = keys - 1; i > 0; --i) std::swap(order[i], order[rng.Next(i + 1)]);
    // The second character of the first line makes the semicolon the separator; the second line
    // has an empty key and is skipped.
    std::string text = "R;header\r\n;key;kind lower upper rendition attribute class\r\n";
    std::string later;
    for (int k : order) {
        // The class number tells file and key apart: key 7 in a file with base 200 has class 207.
        const std::string key = Key(k), number = std::to_string(classBase + k);
        // About five keys in eight get an ordinary line, and one in eight each of the odd forms.
        // The line kind also ends in a bare LF, so that both line ends occur in one file.
        switch (rng.Next(8)) {
            case 0: text += key + " without a separator\r\n"; break;
            case 1: text += key + ";A words\r\n"; break;
            case 2: text += key + ";L m0 m0 RFF0E 0 " + number + "\n"; break;
            default: text += key + ";A m0 m0 RFF0E 0 " + number + "\r\n"; break;
        }
        // The repeat comes after all first lines and has a class 500 higher, so K07 with base 100
        // has 107 and then 607. It can take effect only where the first line was unusable, such as
        // one without a separator.
        if (rng.Next(4) == 0) later += key + ";A m0 m0 RFF0A 0 " + std::to_string(classBase + 500 + k) + "\r\n";
    }
    return text + later;
}

// Three copies of the world overlay, the first and third of one owner, the second of
// another, and one region-binding list; every change is made to the objects and to a
// model, and every class file applied to both.
class ClassWalkTest : public CatalogueFolder {
protected:
    void SetUp() override {
        CatalogueFolder::SetUp();
        // A fatal failure in the base returns only from the base's SetUp, so it has to be checked
        // here before files are copied.
        if (HasFatalFailure()) return;
        const int owners[] = {0, 1, 0};
        // It has no file and is never applied. Only its address is used, as the overlay of a
        // binding that the three real ones must leave alone.
        elsewhere_ = std::make_unique<CCatalogOverlay>(nullptr, nullptr);
        for (int o = 0; o < 3; ++o) {
            const std::string path = World(("WALK" + std::to_string(o) + ".ZR").c_str());
            paths_.push_back(path);
            overlays_.push_back(std::make_unique<CCatalogOverlay>(&owners_[owners[o]], path.c_str()));
            ASSERT_NE(overlays_.back()->m_overlay, nullptr);
            // WriteClassFile has to come before the first Apply of an overlay, because it is what
            // gives the disk and the model the same text.
            model_.overlays.push_back({owners[o], "", true, {}});
        }
    }
    void TearDown() override {
        // The bindings point at overlays and owners without owning them, so they go first, and the
        // overlays go before the folder is torn down.
        list_.RemoveAll();
        overlays_.clear();
        elsewhere_.reset();
        CatalogueFolder::TearDown();
    }

    void WriteClassFile(int o, const std::string &text) {
        WriteText(paths_[o] + "C", text);
        model_.overlays[o].classText = text;
        model_.overlays[o].present = true;
    }
    void DeleteClassFile(int o) {
        DeleteFileA((paths_[o] + "C").c_str());
        model_.overlays[o].present = false;
    }
    void Make(int key, int owner, bool boundElsewhere = false) {
        int i = list_.Make(Key(key).c_str(), &owners_[owner]);
        // Make appends even if key and owner are already in the list. A binding therefore has the
        // same index in the list and in the model, which the comparisons rely on.
        ASSERT_EQ(i, static_cast<int>(model_.bindings.size()));
        if (boundElsewhere) list_.GetAt(i)->m_overlay = elsewhere_.get();  // from a descriptor: not counted
        model_.bindings.push_back({Key(key), owner, boundElsewhere ? classwalk::BOUND_ELSEWHERE : classwalk::UNBOUND, -1});
    }
    // As removing the binding's domain unbinds it.
    void Unbind(int i) {
        CRegionBinding *b = list_.GetAt(i);
        classwalk::Binding &m = model_.bindings[i];
        // A binding bound at creation was not counted, yet unbinding it lowers the count like any
        // other. The test for 0 keeps the count from going negative, and the model does the same.
        if (b->m_overlay != nullptr && list_.m_boundCount > 0) --list_.m_boundCount;
        if (m.overlay != classwalk::UNBOUND && model_.bound > 0) --model_.bound;
        b->m_overlay = nullptr;
        m.overlay = classwalk::UNBOUND;
    }
    void Apply(int o) {
        SCOPED_TRACE("overlay " + std::to_string(o) + " with " + std::to_string(list_.GetCount()) + " bindings");
        // The walk changes the model and returns the expected count; the overlay must then give
        // the same count, and the whole state is compared after each single step.
        const int want = classwalk::Apply(model_, o);
        EXPECT_EQ(overlays_[o]->ApplyClassRenditions(list_, nullptr), want);
        ExpectModel();
    }
    void ApplyAll() {
        // The order decides who wins: overlays 0 and 2 share an owner, so overlay 2 gets only what
        // overlay 0 has left unbound.
        for (int o = 0; o < 3; ++o) Apply(o);
    }
    void ExpectModel() {
        ASSERT_EQ(list_.GetCount(), static_cast<int>(model_.bindings.size()));
        EXPECT_EQ(list_.m_boundCount, model_.bound);
        for (int i = 0; i < list_.GetCount(); ++i) {
            const CRegionBinding &b = *list_.GetAt(i);
            const classwalk::Binding &m = model_.bindings[i];
            SCOPED_TRACE("binding " + std::to_string(i) + " " + m.key);
            // The model stores an overlay as an index, with special values for elsewhere and
            // unbound; this turns it back into the pointer that the binding should hold.
            const CCatalogOverlay *want = m.overlay >= 0 ? overlays_[m.overlay].get()
                                          : m.overlay == classwalk::BOUND_ELSEWHERE ? elsewhere_.get()
                                                                                   : nullptr;
            EXPECT_EQ(b.m_overlay, want);
            // The region index is compared only for bindings taken by one of the three overlays,
            // since the others have no region in these tables.
            if (m.overlay >= 0) {
                EXPECT_EQ(b.m_regionIndex, m.region);
            }
        }
        for (size_t o = 0; o < overlays_.size(); ++o) {
            const CRegionTable &regions = overlays_[o]->m_regions;
            const std::vector<classwalk::Region> &want = model_.overlays[o].regions;
            // Regions are compared by position, so binding the right keys in another order also
            // fails.
            ASSERT_EQ(regions.GetCount(), static_cast<int>(want.size())) << "overlay " << o;
            for (size_t r = 0; r < want.size(); ++r) {
                EXPECT_STREQ(regions.GetAt(static_cast<int>(r))->GetName(), want[r].key.c_str());
                EXPECT_EQ(regions.GetAt(static_cast<int>(r))->m_classNumber, want[r].classNumber);
            }
        }
    }

    // The overlays and bindings keep pointers to these, so they are declared first and destroyed
    // last.
    CRegistryDomain owners_[2] = {CRegistryDomain("D0"), CRegistryDomain("D1")};
    std::vector<std::string> paths_;
    std::vector<std::unique_ptr<CCatalogOverlay>> overlays_;
    std::unique_ptr<CCatalogOverlay> elsewhere_;  // bound to at creation
    CRegionBindingList list_;
    classwalk::Model model_;
};

// Bindings made in shuffled order, a few at a time and one at a time in a batch (as a
// theme makes them), unbound and bound again, with class files that change between
// the batches: the overlays bind what the line-by-line walk binds, with the same
// regions in the same order.
TEST_F(ClassWalkTest, OverlaysBindWhatTheLineByLineWalkBinds) {
    Lcg rng{7};
    // The keys made below run from K00 to K54, while these files stop at K39, K29 and K49. K50 to
    // K54 are therefore in no file yet, and their bindings stay open, so the list does not fill up
    // early.
    WriteClassFile(0, ClassText(rng, 40, 100));
    WriteClassFile(1, ClassText(rng, 30, 200));
    WriteClassFile(2, ClassText(rng, 50, 300));
    {
        SCOPED_TRACE("bindings made before the first class file is applied");
        // About one binding in ten is bound elsewhere from the start.
        for (int i = 0; i < 40; ++i) Make(rng.Next(55), rng.Next(2), rng.Next(10) == 0);
        Make(3, 0);
        Make(3, 0);  // the same key and owner again: never bound
        // The other owner's binding of K03 is a match of its own, for overlay 1.
        Make(3, 1);
        ApplyAll();
    }
    for (int batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE("batch " + std::to_string(batch));
        // The batch lasts until this object goes out of scope, so each Make and each application
        // in the loop below falls inside it. The results must not differ from those outside a
        // batch.
        CBindingBatch rows;
        for (int i = 0; i < 15; ++i) {
            Make(rng.Next(55), rng.Next(2), rng.Next(12) == 0);
            ApplyAll();
        }
    }
    {
        SCOPED_TRACE("the first overlay's bindings unbound: its owner's other overlay may take them");
        for (int i = 0; i < list_.GetCount(); ++i)
            if (list_.GetAt(i)->m_overlay == overlays_[0].get() && rng.Next(2) == 0) Unbind(i);
        // This reverses the order of ApplyAll: overlay 2 gets the first choice of the freed
        // bindings, and overlay 0 takes back what its sibling has no usable line for.
        Apply(2);
        Apply(0);
    }
    {
        SCOPED_TRACE("a class file changed and another gone");
        for (int i = 0; i < list_.GetCount(); ++i)
            if (list_.GetAt(i)->m_overlay == overlays_[0].get()) Unbind(i);
        // The new file covers all 55 keys with new class numbers, so a binding made from the old
        // text would show by its class.
        WriteClassFile(0, ClassText(rng, 55, 600));
        // With open bindings in the list, a missing file gives -1, and the regions bound earlier
        // stay as they are.
        DeleteClassFile(1);
        for (int i = 0; i < 5; ++i) Make(rng.Next(55), rng.Next(2));
        ApplyAll();
        // The file returns with other contents, which must be noticed even though the next
        // applications run inside a batch.
        WriteClassFile(1, ClassText(rng, 55, 700));
        CBindingBatch rows;
        for (int i = 0; i < 10; ++i) {
            Make(rng.Next(55), rng.Next(2));
            ApplyAll();
        }
    }
}

// A bound count that reaches the number of bindings stops the walk: the lines before
// the stop bind, the rest wait for the next application, in a batch or not.
TEST_F(ClassWalkTest, ACountThatFillsUpStopsTheWalkWhereTheLinesDo) {
    // With a count of 2 and four bindings, K05 raises the count to 3 and K02 to 4. That equals the
    // number of bindings, so the walk stops before K09 and K07.
    WriteClassFile(0, "R;\r\nK05;A 1 2 x1F 7 5\r\nK02;A 1 2 x1F 7 2\r\nK09;A 1 2 x1F 7 9\r\nK07;A 1 2 x1F 7 7\r\n");
    for (int key : {9, 2, 7, 5}) Make(key, 0);
    // Two bindings counted as bound elsewhere, which they are not.
    list_.m_boundCount = model_.bound = 2;
    Apply(0);
    EXPECT_EQ(list_.GetAt(3)->m_overlay, overlays_[0].get()) << "K05 comes first in the file";
    EXPECT_EQ(list_.GetAt(0)->m_overlay, nullptr) << "K09 comes after the stop";
    {
        CBindingBatch rows;
        // Each new binding leaves room for one more. K11 is not in the file, but it raises the
        // total to five, so the next walk gets as far as K09; K12 does the same for K07.
        Make(11, 0);
        Apply(0);
        Make(12, 0);
        Apply(0);
    }
    // Seven bindings now stand against a count of six, and no open key has a line, so nothing more
    // is bound.
    Make(13, 0);
    Apply(0);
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
    // The engine is asked directly first, which gives the key that the overlay's own pick must
    // report.
    ASSERT_TRUE(EnginePick(view.map(), kParisLat, kParisLon, &name, &key));
    EXPECT_EQ(name, "France");

    POINT paris = view.At(kParisLat, kParisLon);
    // The list stays empty: picking needs no bindings. The first pick enters the region in the
    // overlay's table, and the second finds it there by its key.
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
    // The entries become children in this order. One that cannot be read keeps its place, so an
    // index in the domain matches the position in the catalogue.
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
    // One child that can be added is enough for the domain to answer 1.
    EXPECT_EQ(domain.AddToMap(view.map()), 1);
    EXPECT_EQ(view.map().m_overlayCount, 2);
    CRegionBindingList list;
    domain.Draw(list, view.map());
    // The picture has 320000 pixels and fewer than 256000 may be white, so more than a fifth must
    // be painted.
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
    // Taken as a copy, because the list is deleted before the key is used again.
    const std::string key = picked->GetAt(0)->m_key;
    EXPECT_EQ(picked->GetAt(1)->m_key, key);
    DeletePickList(picked);
    EXPECT_EQ(domain.HasRegion(key.c_str()), 1);
    EXPECT_EQ(domain.HasRegion("no such key"), 0);

    // The unreadable overlay has no class file to read; the others neither.
    list.Make("250", &owner);
    // The two readable overlays give -1 each for their missing class files and the unreadable one
    // gives 0, which adds up to -2.
    EXPECT_EQ(domain.ApplyClassRenditions(list, nullptr), -2);
    EXPECT_EQ(domain.RemoveFromMap(view.map()), 1);
    EXPECT_EQ(view.map().m_overlayCount, 0);
}

// The number of overlays the engine really has on the map, counted in its own list.
int OverlaysOnEngineMap(const CZrMap &map) {
    int n = 0;
    // A map the engine has not set up yet counts as empty.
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
        // The centre is set to a known place before each step, so a difference afterwards comes
        // from that step alone.
        map.m_centreX = kPannedX;
        map.m_centreY = kPannedY;
        CCatalogOverlay &o = s.op == ADD_A || s.op == REMOVE_A ? a : b;
        const int result = s.op == ADD_A || s.op == ADD_B ? o.AddToMap(map) : o.RemoveFromMap(map);
        EXPECT_EQ(result, s.result);
        EXPECT_EQ(OverlaysOnEngineMap(map), s.count);
        EXPECT_EQ(map.m_overlayCount, s.count);
        // The centre moves only when an overlay goes onto an empty map, which happens in the first
        // step and again after the last overlay has been taken off.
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
    // The one that remains is the overlay whose item is gone. It keeps its share of the count, so
    // b brings the count to 2 and its removal brings it back to 1.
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
        // A count without entries still makes that many children, each with an empty path and no
        // overlay behind it.
        int children;
    } cases[] = {{"no section", nullptr, 0}, {"ZrFiles 0", "0", 0}, {"ZrFiles without entries", "2", 2}};
    MapOnSurface view(100, 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The label serves as the domain's name and also as the section that Write fills.
        CRegistryDomain owner(c.label);
        if (c.files != nullptr) Write(c.label, "ZrFiles", c.files);
        CCatalogDomain domain(&owner);
        EXPECT_EQ(domain.m_children.GetCount(), c.children);
        for (int i = 0; i < domain.m_children.GetCount(); ++i) {
            EXPECT_EQ(domain.GetOverlay(i)->m_overlay, nullptr);
            EXPECT_STREQ(domain.GetOverlay(i)->GetPath(), "");
        }
        CRegionBindingList list;
        // Drawing succeeds when no child fails: without children the answer is 1, and with two
        // unreadable ones it is 0.
        EXPECT_EQ(domain.Draw(list, view.map()), c.children == 0 ? 1 : 0);
        EXPECT_EQ(domain.Pick(view.map(), list, 50, 50), nullptr);
        EXPECT_EQ(domain.AddToMap(view.map()), 0);
    }
    // Without an owner the name is left empty, but the blank before it stays.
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
    // The view is reset before drawing and before coordinates are converted, so that pixels, picks
    // and positions all refer to the same view.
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
    // There is one overlay in this domain, so there is one record, where two readable copies gave
    // two.
    ASSERT_EQ(picked->GetCount(), 1);
    EXPECT_STREQ(picked->GetAt(0)->m_key, key.c_str());
    EXPECT_EQ(picked->GetAt(0)->m_owner, &owner);

    // Colouring France's region class shows at Paris on the next drawing.
    CCatalogOverlay &overlay = *domain.GetOverlay(0);
    std::unique_ptr<LeafRendition> red(SolidFill(255, 0, 0));
    ProbeAdapter probe;
    list.Make(picked->GetAt(0)->m_key, &owner);
    CRegionBinding &b = *list.GetAt(0);
    // The binding is tied to the picked region by hand, without a class file. No list has coloured
    // this overlay yet, so this one is accepted.
    b.m_overlay = &overlay;
    b.m_regionIndex = picked->GetAt(0)->m_regionIndex;
    b.m_adapter = &probe;
    b.m_source = red.get();
    // The key and region index have been taken from the record by now, so the list can go.
    DeletePickList(picked);
    // This changes the entry in the overlay's colour table only; the pixels stay as they are until
    // Draw paints them again.
    overlay.SetClassRendition(list, b);
    domain.Draw(list, view.map());
    EXPECT_EQ(pixels.pixel(paris.x, paris.y), RGB(255, 0, 0));
    POINT madrid = view.At(40.4, -3.7);
    EXPECT_NE(pixels.pixel(madrid.x, madrid.y), RGB(255, 0, 0)) << "Spain keeps its colour";
    pixels.saveBmp("world_france.bmp");
    domain.RemoveFromMap(view.map());
}

}  // namespace
