// Archives of frames, groups, shapes and geometries: stored for graphics_archive.py to
// decode, reloaded path for path, the Python writer's fixtures read back, damaged
// fixtures and thousands of mutated frames refused without a hang and without keeping
// anything they made.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/tests/graphics_fixture.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"

namespace {

using graphics_fixture::Library;
using graphics_fixture::MakeShape;
using graphics_fixture::TwoFigures;
typedef std::vector<BYTE> Bytes;

std::string WorkDir() {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    return std::string(binary != nullptr ? binary : ".") + "/testwork/wgarchive_test";
}

Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

/* Stores one object inside the handle-loading brackets. */
Bytes Store(CObject *object) {
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        BeginFillHandleLoading();
        BeginOutlineHandleLoading();
        ar.WriteObject(object);
        FinishFillHandleLoading();
        FinishOutlineHandleLoading();
        ar.Close();
    }
    const DWORD n = mem.GetLength();
    BYTE *block = mem.Detach();
    Bytes out(block, block + n);
    std::free(block);
    return out;
}

/* Loads a frame; null when the archive is refused. */
WGraphicFrame *Load(const Bytes &bytes, int *cause = nullptr) {
    Bytes copy = bytes;
    CMemFile mem(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&mem, CArchive::load);
    BeginFillHandleLoading();
    BeginOutlineHandleLoading();
    WGraphicFrame *frame = nullptr;
    try {
        ar >> frame;
    } catch (CArchiveException &e) {
        if (cause != nullptr) *cause = e.m_cause;
        frame = nullptr;
    } catch (CException &) {
        if (cause != nullptr) *cause = -1;
        frame = nullptr;
    }
    FinishFillHandleLoading();
    FinishOutlineHandleLoading();
    ar.Abort();
    if (frame != nullptr) frame->AddRef();  // the loader's own link
    return frame;
}

int LiveHandles() { return WFillHandle::LiveHandles() + WOutlineHandle::LiveHandles(); }

/* The bytes in use on the heaps, to be compared with a later weighing: the process's
 * first weighing leaves records of the heaps' own behind, so it comes first. */
size_t HeapBytesBefore() {
    testsupport::HeapBytesInUse();
    return testsupport::HeapBytesInUse();
}

// Heap bytes in use now against before; a refused archive that kept what it read kept
// over a kilobyte each.
long long HeapGrowth(size_t before) {
    return static_cast<long long>(testsupport::HeapBytesInUse()) - static_cast<long long>(before);
}
using testsupport::kHeapRecordSlack;

std::string PathLine(const WGeoPath &p) {
    std::string s = std::to_string(p.GetCount());
    for (int i = 0; i < p.GetCount(); ++i)
        s += " " + std::to_string(p.GetPoints()[i].x) + " " + std::to_string(p.GetPoints()[i].y) + " " +
             std::to_string(p.GetNodes()[i]);
    return s;
}

std::string Describe(WGraphicObject *o) {
    const RECT b = o->GetBounds();
    std::string s = std::string(o->GetRuntimeClass()->m_lpszClassName) + " " + std::to_string(b.left) + " " +
                    std::to_string(b.top) + " " + std::to_string(b.right) + " " + std::to_string(b.bottom);
    if (o->IsKindOf(RUNTIME_CLASS(WGraphicShape))) {
        auto *shape = static_cast<WGraphicShape *>(o);
        WGeoPath *p = shape->GetGeometry()->BuildPath();
        s += " @" + std::to_string(shape->GetReferencePoint().x) + "," + std::to_string(shape->GetReferencePoint().y);
        s += " " + std::string(shape->GetGeometry()->GetRuntimeClass()->m_lpszClassName) + " " + PathLine(*p);
        delete p;
    }
    if (o->IsKindOf(RUNTIME_CLASS(WGraphicGroup)))
        for (WGraphicObject *c : static_cast<WGraphicGroup *>(o)->GetChildren()) s += "\n  " + Describe(c);
    return s;
}

/* Front to back: a rounded rectangle, a group (a pie ellipse and a group holding a
 * curve of two figures), a seven-point star. */
WGraphicFrame *SampleFrame() {
    auto *frame = new WGraphicFrame;
    frame->SetFramePair(200, 200);
    frame->SetFrameValue(0xFFFFFF);
    auto *rect = MakeShape(new WGeoRect(RECT{0, 100, 100, 0}, 1));
    WTransform2D turn;
    turn.RotateAbout(300, 50, 50);
    rect->Transform(turn);
    auto *ellipse = new WGeoEllipse(RECT{10, 500, 700, -20});
    ellipse->SetAngles(45000000, 300000000, 1);
    auto *inner = new WGraphicGroup;
    inner->AddChild(MakeShape(new WGeoCurve(TwoFigures(-400, 900))), 1);
    auto *outer = new WGraphicGroup;
    outer->AddChild(MakeShape(ellipse), 1);
    outer->AddChild(inner, 1);
    frame->AddChild(rect, 1);
    frame->AddChild(outer, 1);
    frame->AddChild(MakeShape(new WGeoStar(RECT{1000, 1400, 1300, 1000}, 7)), 1);
    return frame;
}

void CollectShapes(WGraphicObject *o, std::vector<WGraphicShape *> &out) {
    if (o->IsKindOf(RUNTIME_CLASS(WGraphicShape))) out.push_back(static_cast<WGraphicShape *>(o));
    if (o->IsKindOf(RUNTIME_CLASS(WGraphicGroup)))
        for (WGraphicObject *c : static_cast<WGraphicGroup *>(o)->GetChildren()) CollectShapes(c, out);
}

struct Archives : Library {};

TEST_F(Archives, SampleFrameStoredAndReloadedPathForPath) {
    WGraphicFrame *frame = SampleFrame();
    const Bytes bytes = Store(frame);
    WriteFile(WorkDir() + "/frame.arc", bytes);
    std::vector<WGraphicShape *> shapes;
    CollectShapes(frame, shapes);
    ASSERT_EQ(shapes.size(), 4u);
    {
        std::ofstream txt(WorkDir() + "/frame.txt");
        for (WGraphicShape *s : shapes) {
            WGeoPath *p = s->GetGeometry()->BuildPath();
            txt << s->GetGeometry()->GetRuntimeClass()->m_lpszClassName << ": " << PathLine(*p) << "\n";
            delete p;
        }
    }
    WGraphicFrame *loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Describe(loaded), Describe(frame)) << "classes, bounds, reference points and every path";
    EXPECT_EQ(loaded->m_pair[0], 200);
    EXPECT_EQ(loaded->m_value, 0xFFFFFFu);
    EXPECT_EQ(loaded->GetChild(1)->GetRefCount(), 1) << "each archived link counts once";
    const Bytes again = Store(loaded);
    WriteFile(WorkDir() + "/frame-again.arc", again);
    EXPECT_TRUE(again == bytes) << "stored again, the same bytes";
    loaded->Release();
    frame->Release();
}

TEST_F(Archives, EmptyFrameIsWhatTheMapDocumentWrites) {
    auto *frame = new WGraphicFrame;
    frame->SetFramePair(200, 200);
    frame->SetFrameValue(0xFFFFFF);
    const Bytes bytes = Store(frame);
    WriteFile(WorkDir() + "/empty.arc", bytes);
    WGraphicFrame *loaded = Load(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetChildCount(), 0);
    loaded->Release();
    frame->Release();
}

TEST_F(Archives, PythonFramesLoadAndDamagedOnesAreRefused) {
    WGraphicFrame *good = Load(ReadFile(WorkDir() + "/python/good.arc"));
    ASSERT_NE(good, nullptr) << "the Python writer's frame";
    ASSERT_EQ(good->GetChildCount(), 3);
    auto *rect = static_cast<WGraphicShape *>(good->GetChild(0));
    ASSERT_TRUE(rect->IsGeometryKindOf(RUNTIME_CLASS(WGeoRect)));
    EXPECT_EQ(static_cast<WGeoRect *>(rect->GetGeometry())->GetRadius(), 7);
    EXPECT_EQ(rect->GetPath()->GetCount(), 17) << "the path is rebuilt on loading";
    auto *group = static_cast<WGraphicGroup *>(good->GetChild(1));
    ASSERT_EQ(group->GetChildCount(), 2);
    EXPECT_TRUE(group->GetChild(1)->CanBreakApart());
    auto *star = static_cast<WGraphicShape *>(good->GetChild(2));
    EXPECT_EQ(static_cast<WGeoStar *>(star->GetGeometry())->GetPointCount(), 7);
    EXPECT_EQ(star->GetPath()->GetCount(), 15);
    good->Release();

    const char *bad[] = {"star-0-points", "star-1-point", "star-257-points", "star-template-1-node",
                         "path-count-huge", "path-count-negative", "path-lone-control", "path-no-start",
                         "path-open-close", "child-not-graphic", "geometry-not-geometry", "group-contains-itself",
                         "groups-contain-each-other", "frame-contains-itself", "children-beyond-the-end",
                         "geometry-shared", "null-child"};
    // The second round starts where the first ended: a refused archive keeps nothing
    // it made (the first round may fill the library's caches).
    size_t heapBefore = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) heapBefore = HeapBytesBefore();
        for (const char *name : bad) {
            const Bytes bytes = ReadFile(WorkDir() + "/python/bad-" + name + ".arc");
            ASSERT_FALSE(bytes.empty()) << name;
            const int handles = LiveHandles();
            int cause = 0;
            WGraphicFrame *frame = Load(bytes, &cause);
            EXPECT_EQ(frame, nullptr) << name << " was not refused";
            EXPECT_NE(cause, 0) << name;
            if (frame != nullptr) frame->Release();
            EXPECT_EQ(LiveHandles(), handles) << name << " kept fill or outline handles";
            EXPECT_HEAPS_SOUND(name);
        }
    }
    const long long grown = HeapGrowth(heapBefore);
    EXPECT_LE(grown, kHeapRecordSlack) << "heap in use grew by " << grown << " bytes over " << std::size(bad)
                                       << " refused archives";
}

TEST_F(Archives, MutatedFramesAreRefusedOrLoadWhole) {
    WGraphicFrame *frame = SampleFrame();
    const Bytes bytes = Store(frame);
    frame->Release();
    std::vector<size_t> names;  // positions inside class names
    for (const char *name : {"WGraphicGroup", "WGraphicShape", "WGeoStar", "WGeoCurve", "WGeoEllipse", "WGeoRect"}) {
        const size_t n = std::strlen(name);
        for (size_t at = 0; at + n <= bytes.size(); ++at)
            if (std::memcmp(&bytes[at], name, n) == 0) names.push_back(at + n - 1);
    }
    ASSERT_GE(names.size(), 6u);
    int refused = 0, loaded = 0;
    // What the process keeps for good is made before the weighing: the sample frame's first
    // load fills the library's caches, the first refused frame the runtime's tables for
    // unwinding (about 64 KB), and the first look-up of the settings, which a damaged frame
    // may reach, says once that the prefix has none (the recorded box stays with the fixture).
    WGraphicFrame *warm = Load(bytes);
    ASSERT_NE(warm, nullptr);
    warm->Release();
    ASSERT_EQ(Load(Bytes(bytes.begin(), bytes.begin() + bytes.size() / 2)), nullptr);
    CfgInit(1);
    const size_t heapBefore = HeapBytesBefore();
    uint32_t state = 99;
    auto next = [&state] { return state = state * 1103515245u + 12345u; };
    const int mutations = testsupport::CampaignCases(600, 100000);
    for (int k = 0; k < mutations; ++k) {
        Bytes m = bytes;
        const int kind = k % 4;
        bool mustRefuse = false;
        if (kind == 0) {  // a class name changed: no such class
            m[names[k / 4 % names.size()]] ^= 0x20;
            mustRefuse = true;
        } else if (kind == 1 && k / 4 % 2) {  // blocks inserted, moved or cut, bits, bytes, lengths
            testsupport::CaseRng anywhere(static_cast<uint64_t>(k));
            testsupport::Mutate(m, anywhere);
        } else if (kind == 1) {  // a few random bytes
            for (int i = 0; i < 1 + static_cast<int>(next() % 4); ++i) m[next() % m.size()] = static_cast<BYTE>(next());
        } else if (kind == 2) {  // cut short
            m.resize(next() % m.size());
            mustRefuse = true;
        } else {  // a 32-bit word set to an extreme
            const size_t at = next() % (m.size() - 4);
            const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 256, 257, 0xFFFF};
            const uint32_t v = extremes[next() % 8];
            std::memcpy(&m[at], &v, 4);
        }
        // Every case is made, so a shard's cases are the whole run's; only its own are read.
        if (!testsupport::CampaignRunsCase(k)) continue;
        const int handles = LiveHandles();
        WGraphicFrame *f = Load(m);
        if (f == nullptr) {
            ++refused;
            EXPECT_EQ(LiveHandles(), handles) << "a refused frame keeps no handle, mutation " << k;
        } else {
            ++loaded;
            EXPECT_FALSE(mustRefuse) << "mutation " << k;
            f->Release();
            EXPECT_EQ(LiveHandles(), handles) << "a frame that loaded gives everything back, mutation " << k;
        }
        EXPECT_HEAPS_SOUND("mutation " << k);
    }
    EXPECT_GE(refused, (refused + loaded) / 2);
    const long long grown = HeapGrowth(heapBefore);
    EXPECT_LE(grown, kHeapRecordSlack) << "heap in use grew over " << refused << " refused and " << loaded
                                       << " loaded frames";
    std::printf("%d mutated frames refused, %d loaded; heap in use grew by %lld bytes (%.1f a refused frame)\n",
                refused, loaded, grown, refused > 0 ? static_cast<double>(grown) / refused : 0.0);
}

// The clipboard form: a count and the objects, each loaded object referenced once.
TEST_F(Archives, ObjectListsRoundTripAndRefuseOtherClasses) {
    WGraphicFrame *frame = SampleFrame();
    CObList list;
    for (WGraphicObject *child : frame->GetChildren()) list.AddTail(child);
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        SerializeGraphicObjectList(ar, list);
        ar.Close();
    }
    const DWORD n = mem.GetLength();
    BYTE *block = mem.Detach();
    const Bytes bytes(block, block + n);
    std::free(block);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 3) << "the count first";
    {
        Bytes copy = bytes;
        CMemFile in(copy.data(), static_cast<UINT>(copy.size()));
        CArchive ar(&in, CArchive::load);
        CObList loaded;
        SerializeGraphicObjectList(ar, loaded);
        ASSERT_EQ(loaded.GetCount(), 3);
        std::string got, want;
        POSITION pos = loaded.GetHeadPosition();
        for (WGraphicObject *child : frame->GetChildren()) {
            auto *o = static_cast<WGraphicObject *>(loaded.GetNext(pos));
            EXPECT_EQ(o->GetRefCount(), 1);
            got += Describe(o) + "\n";
            want += Describe(child) + "\n";
            o->Release();
        }
        EXPECT_EQ(got, want);
    }
    // Cut anywhere, the list is refused, gets nothing and keeps nothing the load made
    // (the first round may fill the library's caches).
    size_t heapBefore = 0;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) heapBefore = HeapBytesBefore();
        for (size_t cut = 2; cut < bytes.size(); cut += 1 + bytes.size() / 60) {
            Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
            CMemFile in(part.data(), static_cast<UINT>(part.size()));
            CArchive ar(&in, CArchive::load);
            CObList loaded;
            const int handles = LiveHandles();
            EXPECT_THROW(SerializeGraphicObjectList(ar, loaded), CArchiveException) << "cut at " << cut;
            ar.Abort();
            EXPECT_EQ(loaded.GetCount(), 0) << "cut at " << cut;
            EXPECT_EQ(LiveHandles(), handles) << "cut at " << cut;
            EXPECT_HEAPS_SOUND("list cut at " << cut);
        }
    }
    const long long grown = HeapGrowth(heapBefore);
    EXPECT_LE(grown, kHeapRecordSlack) << "heap in use grew by " << grown << " bytes over the refused lists";

    // A geometry where an object belongs, or one object named twice (a paste would put it
    // into the frame twice): refused, and the list gets nothing.
    WGeoRect stray(RECT{0, 1, 1, 0}, 0);
    const struct {
        const char *label;
        CObject *second;
    } wrong[] = {{"a geometry", &stray}, {"the first object again", frame->GetChild(0)}};
    for (const auto &w : wrong) {
        SCOPED_TRACE(w.label);
        CMemFile bad;
        {
            CArchive ar(&bad, CArchive::store);
            ar.WriteCount(2);
            ar.WriteObject(frame->GetChild(0));
            ar.WriteObject(w.second);
            ar.Close();
        }
        bad.SeekToBegin();
        CArchive ar(&bad, CArchive::load);
        CObList loaded;
        const int handles = LiveHandles();
        int cause = -1;
        try {
            SerializeGraphicObjectList(ar, loaded);
        } catch (CArchiveException &e) {
            cause = e.m_cause;
        }
        ar.Abort();
        EXPECT_NE(cause, -1);
        EXPECT_EQ(loaded.GetCount(), 0);
        for (POSITION pos = loaded.GetHeadPosition(); pos != nullptr;)
            static_cast<WGraphicObject *>(loaded.GetNext(pos))->Release();
        EXPECT_EQ(LiveHandles(), handles);
    }
    frame->Release();
}

}  // namespace
