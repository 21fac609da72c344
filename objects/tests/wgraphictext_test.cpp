// Graphic texts on the real text engine: placement in character format 1, the
// character editor's nudges, text on a path (moving, resizing, deleting and undoing
// the path object, copies, cycles), and archives of texts on paths reloaded, with
// their bounds computed at the end in load order, and mutated without a hang; archives
// in which two objects name one loaded handle are refused or given a copy; archives
// whose texts follow each other round a cycle load with the closing link undone, a
// stored style that no paragraph names does not outlive the load, and a path object of
// another class than a graphic object is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "testsupport/campaign.h"
#include "graphics/cgi/cgi.h"
#include "classlib/classlib.h"
#include "testsupport/heapcheck.h"
#include "testsupport/fmtestenv.h"
#include "objects/tests/graphics_fixture.h"
#include "text/textengine.h"
#include "objects/wgraphictext.h"

namespace {

using graphics_fixture::HostDocument;
typedef std::vector<BYTE> Bytes;

const int32_t kPlacement[8] = {0, 0, 0, 0, 0, 4, 0, 1};
const TextPathHeader *Placement() { return reinterpret_cast<const TextPathHeader *>(kPlacement); }

std::string WorkDir() {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    return std::string(binary != nullptr ? binary : ".") + "/testwork/wgraphictext_test";
}

struct Texts : graphics_fixture::Library {
    fmtest::Started fonts;
    HostDocument *doc = nullptr;

    void SetUp() override {
        graphics_fixture::Library::SetUp();
        ASSERT_TRUE(fonts.ok());
        WGeoText::InitTextEnvironment(nullptr);
        ASSERT_NE(WGeoText::GetTextEnvironment(), nullptr);
        doc = new HostDocument;
    }
    void TearDown() override {
        HostDocument::Destroy(doc);
        WGeoText::ExitTextEnvironment();
        graphics_fixture::Library::TearDown();
    }

    template <typename Text = WGraphicText>
    static Text *MakeText(const char *chars, POINT at) {
        auto *geometry = new WGeoText;
        geometry->ConstructWithText(at, CString(chars));
        return new Text(geometry);
    }
    // An open Bezier arc from (0, 0) to (2 inches, 0).
    static WGraphicShape *MakeCurve() {
        auto *path = new WGeoPath(10);
        path->MoveTo(0, 0);
        path->CurveTo(POINT{100000, 300000}, POINT{400000, 300000}, POINT{508000, 0});
        return graphics_fixture::MakeShape(new WGeoCurve(path));
    }
    static RECT ShapeBounds(WGraphicText *t) { return t->WGraphicShape::GetBounds(); }
};

bool SameRect(const RECT &a, const RECT &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// ---- placement and editor ----

TEST_F(Texts, PlacementKeepsMoveAndRotationInFormatOne) {
    WGeoText geometry;
    geometry.ConstructWithText(POINT{1000, 2000}, CString("Ab"));
    geometry.Offset(10, 20);
    WTransform2D rotation;
    rotation.Rotate(300);
    geometry.Transform(rotation);
    WTransform2D got;
    ASSERT_TRUE(geometry.GetTransform(&got));
    // (translate 1010, 2020) then a turn of 30 degrees.
    const double pi = std::acos(-1.0), c = std::cos(pi / 6), s = std::sin(pi / 6);
    const double want[6] = {c, -s, c * 1010 - s * 2020, s, c, s * 1010 + c * 2020};
    const double have[6] = {got.a, got.b, got.tx, got.c, got.d, got.ty};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(have[i], want[i], 1e-6) << i;
    TextFlowFrame format;
    ASSERT_TRUE(GetTextFrameById(geometry.GetTextObject(), 1, &format));
    EXPECT_EQ(std::memcmp(&format.placement, have, sizeof have), 0) << "format 1 holds the product";
    EXPECT_FALSE(geometry.IsTransformed());
    std::FILE *out = std::fopen((WorkDir() + "/placement.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "1000 2000 10 20 300 %.17g %.17g %.17g %.17g %.17g %.17g\n", got.a, got.b, got.tx, got.c,
                 got.d, got.ty);
    std::fclose(out);

    WGeoText empty;
    WGeoPath *path = empty.BuildPath();
    ASSERT_EQ(path->GetCount(), 1) << "no placement path: one node";
    RECT b;
    empty.GetBounds(&b);
    EXPECT_EQ(path->GetPoints()[0].x, b.left);
    EXPECT_EQ(path->GetPoints()[0].y, b.top);
    delete path;
}

TEST_F(Texts, EditorNudgesTenUnitsAPress) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, 100, 100);
    HGDIOBJ old = ::SelectObject(dc, bitmap);
    CGIContext *ctx = CGIAttachDC(dc);
    WGeoText geometry;
    geometry.ConstructWithText(POINT{0, 0}, CString("Nudge"));
    geometry.BeginEdit();
    auto *editor = static_cast<WGeoTextEditor *>(geometry.GetEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(GetTextEditMode(geometry.GetTextObject()), 3);
    EXPECT_FALSE(editor->OnKeyDown(ctx, 'A', 1, 0)) << "not an arrow";
    EXPECT_FALSE(editor->IsMoving());
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(editor->OnKeyDown(ctx, VK_RIGHT, 1, 0));
    EXPECT_EQ(editor->GetMoveOffset().x, 30);
    EXPECT_EQ(editor->GetMoveOffset().y, 0);
    EXPECT_TRUE(editor->OnKeyDown(ctx, VK_UP, 2, 0));
    EXPECT_EQ(editor->GetMoveOffset().y, -20);
    EXPECT_TRUE(editor->OnKeyUp(ctx, VK_UP, 1, 0));
    EXPECT_FALSE(editor->IsMoving());
    geometry.AttachEditor(nullptr);
    EXPECT_EQ(GetTextEditMode(geometry.GetTextObject()), 0) << "the editor's end leaves the mode";
    CGIDetachDC(ctx);
    ::SelectObject(dc, old);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
}

// ---- text on a path ----

TEST_F(Texts, TextFollowsItsPathObject) {
    WGraphicShape *curve = MakeCurve();
    WGraphicText *text = MakeText("Along the curve", POINT{0, 500000});
    doc->Add(curve);
    doc->Add(text);
    const RECT free = ShapeBounds(text);

    doc->Begin(1);
    ASSERT_TRUE(text->FitToPath(curve, Placement()));
    EXPECT_EQ(text->GetPathObject(), curve);
    EXPECT_TRUE(curve->HasDependent(text));
    EXPECT_TRUE(HasTextPath(text->GetTextGeometry()->GetTextObject()));
    const RECT fitted = ShapeBounds(text);
    EXPECT_FALSE(SameRect(fitted, free)) << "the text left its line";

    // Undo and redo of the fit.
    ASSERT_EQ(doc->history->Undo(), 1);
    EXPECT_EQ(text->GetPathObject(), nullptr);
    EXPECT_FALSE(curve->HasDependent(text));
    EXPECT_TRUE(SameRect(ShapeBounds(text), free));
    ASSERT_EQ(doc->history->Redo(), 1);
    EXPECT_EQ(text->GetPathObject(), curve);
    EXPECT_TRUE(curve->HasDependent(text));
    EXPECT_TRUE(SameRect(ShapeBounds(text), fitted));

    // Moving the path object moves the text by the same offset; the placement header
    // (where the text starts) is not recomputed.
    TextPathHeader before;
    GetTextPathHeader(text->GetTextGeometry()->GetTextObject(), &before);
    doc->Begin(2);
    curve->OffsetBy(25400, -12700);
    RECT moved = ShapeBounds(text);
    EXPECT_EQ(moved.left - fitted.left, 25400);
    EXPECT_EQ(moved.top - fitted.top, -12700);
    EXPECT_EQ(moved.right - fitted.right, 25400);
    TextPathHeader after;
    GetTextPathHeader(text->GetTextGeometry()->GetTextObject(), &after);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);

    // Moving the text moves the path object; the text is not fitted again.
    const RECT curveBefore = curve->GetBounds();
    text->OffsetBy(-25400, 12700);
    EXPECT_EQ(curve->GetBounds().left, curveBefore.left - 25400);
    EXPECT_TRUE(SameRect(ShapeBounds(text), fitted));

    // Resizing the path object fits the text again along the new path.
    WTransform2D grow;
    grow.ScaleAbout(2.0f, 2.0f, 0, 0);
    curve->Transform(grow);
    const TextPathRecord *record = GetTextPathRecord(text->GetTextGeometry()->GetTextObject());
    WGeoPath *path = curve->CopyPath();
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->pointCount, path->GetCount());
    EXPECT_EQ(std::memcmp(record->points, path->GetPoints(), sizeof(POINT) * path->GetCount()), 0);
    EXPECT_FALSE(SameRect(ShapeBounds(text), fitted)) << "placed along the new curve";
    delete path;

    // A copy follows nothing.
    auto *copy = static_cast<WGraphicText *>(text->Clone());
    EXPECT_EQ(copy->GetPathObject(), nullptr);
    EXPECT_FALSE(curve->HasDependent(copy));
    copy->Release();

    // Deleting the path object detaches the text, which keeps its placed characters.
    const RECT placed = ShapeBounds(text);
    doc->Begin(3);
    doc->root->RemoveChild(curve);
    curve->Release();
    EXPECT_EQ(text->GetPathObject(), nullptr);
    EXPECT_FALSE(HasTextPath(text->GetTextGeometry()->GetTextObject()));
    EXPECT_LT(std::abs(ShapeBounds(text).left - placed.left), 2540) << "committed in place";
}

TEST_F(Texts, CyclicFitIsRefused) {
    WGraphicText *a = MakeText("First", POINT{0, 0});
    WGraphicText *b = MakeText("Second", POINT{0, 300000});
    WGraphicText *c = MakeText("Third", POINT{0, 600000});
    doc->Add(a);
    doc->Add(b);
    doc->Add(c);
    doc->Begin(1);
    EXPECT_FALSE(a->FitToPath(a, Placement())) << "itself";
    ASSERT_TRUE(b->FitToPath(a, Placement()));
    ASSERT_TRUE(c->FitToPath(b, Placement()));
    EXPECT_FALSE(a->FitToPath(b, Placement())) << "directly";
    EXPECT_FALSE(a->FitToPath(c, Placement())) << "through another";
    EXPECT_EQ(a->GetPathObject(), nullptr);
    const RECT before = a->GetBounds();
    a->OffsetBy(100, 100);
    EXPECT_EQ(a->GetBounds().left, before.left + 100);
    c->OffsetBy(100, 100);  // moves b and a along, once
}

// Broken apart, the pieces stay where their characters stood in the whole text.
TEST_F(Texts, BrokenApartPiecesStayInPlace) {
    WGraphicText *text = MakeText("Wide words here", POINT{100000, 200000});
    doc->Add(text);
    const RECT whole = ShapeBounds(text);
    CObList *pieces = text->BreakApart();
    ASSERT_NE(pieces, nullptr);
    ASSERT_GT(pieces->GetCount(), 1);
    RECT all = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    const int32_t slack = 2540;  // a hundredth of an inch
    for (POSITION pos = pieces->GetHeadPosition(); pos != nullptr;) {
        auto *piece = static_cast<WGraphicText *>(pieces->GetNext(pos));
        const RECT b = ShapeBounds(piece);
        EXPECT_GE(b.left, whole.left - slack);
        EXPECT_LE(b.right, whole.right + slack);
        EXPECT_LE(b.top, whole.top + slack);
        EXPECT_GE(b.bottom, whole.bottom - slack);
        all = RECT{std::min(all.left, b.left), std::max(all.top, b.top), std::max(all.right, b.right),
                   std::min(all.bottom, b.bottom)};
        piece->Release();
    }
    delete pieces;
    EXPECT_NEAR(all.left, whole.left, slack);
    EXPECT_NEAR(all.right, whole.right, slack);
    EXPECT_NEAR(all.top, whole.top, slack);
    EXPECT_NEAR(all.bottom, whole.bottom, slack);
}

// A white 32-bit picture of a world rectangle (y up) at 1270 units to the pixel, on
// which the text engine draws texts in black where they are placed.
class Canvas {
public:
    static const int kUnits = 1270;
    explicit Canvas(const RECT &world) : width_((world.right - world.left) / kUnits), height_((world.top - world.bottom) / kUnits) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = width_;
        bi.bmiHeader.biHeight = -height_;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        void *p = nullptr;
        dc_ = ::CreateCompatibleDC(nullptr);
        bitmap_ = ::CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits_ = static_cast<uint32_t *>(p);
        old_ = ::SelectObject(dc_, bitmap_);
        ::PatBlt(dc_, 0, 0, width_, height_, WHITENESS);
        ctx_ = CGIAttachDC(dc_);
        CGISetMapMode(ctx_, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx_, world.left, world.bottom);
        CGISetWindowExt(ctx_, kUnits, kUnits);
        CGISetViewportOrg(ctx_, 0, height_);
        CGISetViewportExt(ctx_, 1, -1);
    }
    ~Canvas() {
        CGIDetachDC(ctx_);
        ::SelectObject(dc_, old_);
        ::DeleteObject(bitmap_);
        ::DeleteDC(dc_);
    }
    void Draw(WGraphicText *text) {
        WGeoText *g = text->GetTextGeometry();
        DrawTextRunLines(g->GetTextObject(), ctx_, g->FormatIndex(), 0, 0, 1, 1);
        ::GdiFlush();
    }
    bool Ink(int i) const { return (bits_[i] & 0xFFFFFF) != 0xFFFFFF; }
    int Size() const { return width_ * height_; }
    int InkCount() const {
        int n = 0;
        for (int i = 0; i < Size(); ++i) n += Ink(i);
        return n;
    }
    int Differences(const Canvas &other) const {
        int n = 0;
        for (int i = 0; i < Size(); ++i) n += Ink(i) != other.Ink(i);
        return n;
    }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint32_t *bits_;
    CGIContext *ctx_;
};

// The pieces drawn together cover the pixels the whole text covered; the same pieces
// moved by ten pixels do not, so the comparison can fail.
TEST_F(Texts, BrokenApartPiecesDrawWhereTheWholeDrew) {
    const struct {
        const char *what;
        const char *chars;
    } cases[] = {
        {"words", "Wide words here"},
        {"paragraphs", "First line\rSecond one\rThird"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WGraphicText *text = MakeText(c.chars, POINT{100000, 200000});
        doc->Add(text);
        const RECT whole = ShapeBounds(text);
        const int32_t margin = 20 * Canvas::kUnits;
        const RECT area = {whole.left - margin, std::max(whole.top, whole.bottom) + margin, whole.right + margin,
                           std::min(whole.top, whole.bottom) - margin};
        Canvas before(area), after(area), moved(area);
        before.Draw(text);
        CObList *pieces = text->BreakApart();
        ASSERT_NE(pieces, nullptr);
        ASSERT_GT(pieces->GetCount(), 1);
        for (POSITION pos = pieces->GetHeadPosition(); pos != nullptr;) {
            auto *piece = static_cast<WGraphicText *>(pieces->GetNext(pos));
            after.Draw(piece);
            piece->OffsetBy(10 * Canvas::kUnits, 0);
            moved.Draw(piece);
            piece->Release();
        }
        delete pieces;
        const int ink = before.InkCount();
        EXPECT_GT(ink, 200) << "the whole text was drawn";
        EXPECT_LT(after.Differences(before), ink / 10) << "pieces in place";
        EXPECT_GT(moved.Differences(before), ink / 2) << "the check sees a move";
    }
}

// ---- archives ----

// The second character of a text gets a fill (or outline) of its own: an attribute
// entry whose handle the engine owns.
void GiveCharacterHandle(WGraphicText *text, bool outline) {
    auto *record = new TextFormatRecord;
    std::memset(record, 0, sizeof *record);
    record->groupMask = outline ? TF_OUTLINE : TF_FILL;
    record->fill = outline ? nullptr : WFillHandle::ConstructDefault(0, nullptr);
    record->outline = outline ? WOutlineHandle::ConstructDefault(0, nullptr) : nullptr;
    text->GetTextGeometry()->GetTextObject()->paragraphs.items[0]->SetCellFormat(1, 0, record, 1);
    delete record->fill;
    delete record->outline;
    delete record;
}

Bytes StoreFrame(WGraphicFrame *frame) {
    CMemFile mem;
    {
        CArchive ar(&mem, CArchive::store);
        BeginFillHandleLoading();
        BeginOutlineHandleLoading();
        WGraphicText::BeginTextObjectLoading(ar);
        ar.WriteObject(frame);
        WGraphicText::FinishTextObjectLoading(ar);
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

int LiveHandles() { return WFillHandle::LiveHandles() + WOutlineHandle::LiveHandles(); }

// The frame read, or null when refused; `cause` gets the archive's cause of a refusal
// (-1 for another exception).
WGraphicFrame *LoadFrame(const Bytes &bytes, int *cause = nullptr) {
    Bytes copy = bytes;
    CMemFile mem(copy.data(), static_cast<UINT>(copy.size()));
    CArchive ar(&mem, CArchive::load);
    BeginFillHandleLoading();
    BeginOutlineHandleLoading();
    WGraphicFrame *frame = nullptr;
    try {
        WGraphicText::BeginTextObjectLoading(ar);
        ar >> frame;
        WGraphicText::FinishTextObjectLoading(ar);
    } catch (CException &e) {
        if (cause != nullptr) {
            auto *archive = dynamic_cast<CArchiveException *>(&e);
            *cause = archive != nullptr ? archive->m_cause : -1;
        }
        if (frame != nullptr) {
            frame->AddRef();  // read whole, then refused with the styles after it
            frame->Release();
            frame = nullptr;
        } else {
            try {
                WGraphicText::FinishTextObjectLoading(ar);
            } catch (CException &) {
            }
        }
    }
    FinishFillHandleLoading();
    FinishOutlineHandleLoading();
    ar.Abort();
    if (frame != nullptr) frame->AddRef();
    return frame;
}

void WriteBytes(const std::string &path, const Bytes &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A curve and three texts in the document: one on the curve, one on the free text.
struct TextsOnPaths {
    WGraphicShape *curve;
    WGraphicText *onCurve, *onText, *free;
};

TextsOnPaths AddTextsOnPaths(HostDocument *doc) {
    TextsOnPaths s{Texts::MakeCurve(), Texts::MakeText("On the curve", POINT{0, 500000}),
                   Texts::MakeText("On a text", POINT{0, 900000}), Texts::MakeText("Free", POINT{300000, -300000})};
    doc->Add(s.curve);
    doc->Add(s.onCurve);
    doc->Add(s.onText);
    doc->Add(s.free);
    GiveCharacterHandle(s.onText, false);  // a handle inside the text object's own stream
    EXPECT_TRUE(s.onCurve->FitToPath(s.curve, Placement()));
    EXPECT_TRUE(s.onText->FitToPath(s.free, Placement()));
    return s;
}

// The mutated frame of the campaign's case `mutation`: one to three seeded edits.
Bytes MutatedFrame(const Bytes &frame, int mutation) {
    std::mt19937 random(88 + mutation);
    Bytes mutated = frame;
    const int edits = 1 + static_cast<int>(random() % 3);
    for (int k = 0; k < edits; ++k) {
        const size_t at = random() % mutated.size();
        switch (random() % 4) {
            case 0: mutated[at] = static_cast<BYTE>(random()); break;
            case 1: mutated[at] ^= static_cast<BYTE>(1u << (random() % 8)); break;
            case 2: mutated[at] = static_cast<BYTE>(random() % 8); break;  // small object numbers
            default: mutated[at] = 0x80; break;                           // class tags
        }
    }
    return mutated;
}

// Whatever loaded can be moved without recursing for ever, then goes.
void MoveAndRelease(WGraphicFrame *frame) {
    for (int c = 0; c < frame->GetChildCount(); ++c) frame->GetChild(c)->OffsetBy(1, 1);
    frame->Release();
}

TEST_F(Texts, ArchivesOfTextsOnPaths) {
    const TextsOnPaths s = AddTextsOnPaths(doc);
    WGraphicShape *curve = s.curve;
    WGraphicText *onCurve = s.onCurve, *free = s.free;
    const Bytes bytes = StoreFrame(doc->root);
    WriteBytes(WorkDir() + "/frame.arc", bytes);

    WGraphicFrame *loaded = LoadFrame(bytes);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetChildCount(), 4);
    // Children are front to back: the last added first.
    auto *freeBack = static_cast<WGraphicText *>(loaded->GetChild(0));
    auto *onTextBack = static_cast<WGraphicText *>(loaded->GetChild(1));
    auto *onCurveBack = static_cast<WGraphicText *>(loaded->GetChild(2));
    WGraphicObject *curveBack = loaded->GetChild(3);
    EXPECT_EQ(onCurveBack->GetPathObject(), curveBack);
    EXPECT_EQ(onTextBack->GetPathObject(), freeBack);
    EXPECT_TRUE(curveBack->HasDependent(onCurveBack));
    EXPECT_FALSE(WGraphicText::IsLoading(onCurveBack)) << "the list is empty after loading";
    EXPECT_TRUE(SameRect(ShapeBounds(onCurveBack), ShapeBounds(onCurve)));
    EXPECT_TRUE(SameRect(ShapeBounds(freeBack), ShapeBounds(free)));
    // The reloaded path object still moves its text.
    curveBack->OffsetBy(1000, 0);
    EXPECT_EQ(ShapeBounds(onCurveBack).left, ShapeBounds(onCurve).left + 1000);
    loaded->Release();

    // Object references mutated into back references make cycles of texts; such a
    // frame loads with the closing link undone, and moving what loaded ends.
    ASSERT_TRUE(free->FitToPath(curve, Placement()));
    const Bytes cyclic = StoreFrame(doc->root);
    // Mutated frames load or are refused; none hangs. The suite runs the campaign's
    // seeded start, which meets every kind of edit; the long run all two thousand.
    HostDocument::Destroy(doc);  // only what the loads leave is counted below
    doc = new HostDocument;
    testsupport::HeapBytesInUse();  // the process's first weighing leaves the heaps' own records
    int loadedCount = 0, refused = 0, weighed = 0;
    long long grown = 0;
    const int frames = testsupport::CampaignCases(30, 100000);
    for (int i = 0; i < frames; ++i) {
        if (!testsupport::CampaignRunsCase(i)) continue;
        const Bytes mutated = MutatedFrame(cyclic, i);
        const int handles = LiveHandles();
        WGraphicFrame *frame = LoadFrame(mutated);
        if (frame != nullptr) {
            ++loadedCount;
            MoveAndRelease(frame);
        } else {
            ++refused;
            EXPECT_EQ(LiveHandles(), handles) << "a refused frame keeps no handle, mutation " << i;
            // Read again (the first read may have filled what the library keeps), it leaves
            // the heap as it found it. The long run weighs a refused frame in fifty.
            if (!testsupport::LongTests() || refused % 50 == 1) {
                const size_t heapBefore = testsupport::HeapBytesInUse();
                EXPECT_EQ(LoadFrame(mutated), nullptr);
                const size_t heapAfter = testsupport::HeapBytesInUse();
                EXPECT_LE(static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore),
                          testsupport::kHeapRecordSlack)
                    << "a refused frame kept heap blocks, mutation " << i;
                grown += static_cast<long long>(heapAfter) - static_cast<long long>(heapBefore);
                ++weighed;
            }
        }
        EXPECT_HEAPS_SOUND("mutation " << i);
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loadedCount, 0);
    std::printf("%d mutated frames refused, %d loaded; %d refused ones read again kept %lld bytes\n", refused,
                loadedCount, weighed, grown);
}

// A style of the frame whose outline names, for its new handle, an outline a shape read
// (mutations 8679 and 36978): the style's copy of that handle shares the loaded outline,
// which the bracket's end may merge into an equal one already kept and free. The copy
// must move with it, or moving and releasing the texts write into the freed outline.
TEST_F(Texts, ArchivesWhoseStylesCopyALoadedHandle) {
    const TextsOnPaths s = AddTextsOnPaths(doc);
    ASSERT_TRUE(s.free->FitToPath(s.curve, Placement()));
    const Bytes cyclic = StoreFrame(doc->root);
    for (int mutation : {8679, 36978}) {
        WGraphicFrame *frame = LoadFrame(MutatedFrame(cyclic, mutation));
        ASSERT_NE(frame, nullptr) << "mutation " << mutation;
        EXPECT_EQ(frame->GetChildCount(), 4) << "mutation " << mutation;
        MoveAndRelease(frame);
        EXPECT_HEAPS_SOUND("mutation " << mutation);
    }
}

// Where the 32-bit words stand together in a stored frame, from `from` on.
size_t FindWords(const Bytes &bytes, const std::vector<int32_t> &words, size_t from = 0) {
    const size_t n = 4 * words.size();
    for (size_t at = from; at + n <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, words.data(), n) == 0) return at;
    }
    return std::string::npos;
}

// A text whose path reference names the frame that holds it, still being read, does not
// follow it. When the frame then fails it goes with everything it read: the text keeps
// no pointer to it, so the archive must not keep it on the text's account.
TEST_F(Texts, ArchivesWhoseTextNamesItsFrame) {
    const TextsOnPaths s = AddTextsOnPaths(doc);
    ASSERT_TRUE(s.free->FitToPath(s.curve, Placement()));
    const RECT next = ShapeBounds(s.onCurve);
    Bytes naming = StoreFrame(doc->root);
    // The text on the free text ends with its path reference, back to the free text (the
    // frame's first child, object 2); the text on the curve follows it, its class tag
    // before its bounds.
    const size_t bounds = FindWords(naming, {next.left, next.top, next.right, next.bottom});
    ASSERT_NE(bounds, std::string::npos) << "the stored bounds of the text on the curve";
    ASSERT_GE(bounds, 4u);
    WORD reference = 0, tag = 0;
    std::memcpy(&reference, naming.data() + bounds - 4, 2);
    std::memcpy(&tag, naming.data() + bounds - 2, 2);
    ASSERT_EQ(reference, 2) << "the path reference to the free text";
    ASSERT_GT(tag, 0x8000) << "the class tag of a class already read";
    // The reference names the frame (object 1) instead, and the frame's next child is an
    // object number not yet read: the frame fails after the text has met it.
    const WORD frame = 1, unread = 0x7FFE;
    std::memcpy(naming.data() + bounds - 4, &frame, 2);
    std::memcpy(naming.data() + bounds - 2, &unread, 2);
    HostDocument::Destroy(doc);
    doc = new HostDocument;
    testsupport::HeapBytesInUse();
    const int handles = LiveHandles();
    int cause = 0;
    EXPECT_EQ(LoadFrame(naming, &cause), nullptr);
    EXPECT_EQ(cause, CArchiveException::badIndex);
    EXPECT_EQ(LiveHandles(), handles) << "the refused frame's handles";
    const size_t heapBefore = testsupport::HeapBytesInUse();
    EXPECT_EQ(LoadFrame(naming), nullptr);
    EXPECT_LE(static_cast<long long>(testsupport::HeapBytesInUse()) - static_cast<long long>(heapBefore),
              testsupport::kHeapRecordSlack);
    EXPECT_HEAPS_SOUND("the refused frame");
}

// A style a frame stores and none of its paragraphs names any more (the campaign's edits
// change its number, to 128 by a class tag) stayed in the library's table, unused, after
// the frame had loaded and gone. A later frame, refused, whose paragraph named 128 took
// a use of it and gave it back, and the style went with its handles: the refused frame
// seemed to free two. What a load enters and nothing uses leaves the table at its end.
TEST_F(Texts, ArchivesLeaveNoStyleThatNothingUses) {
    AddTextsOnPaths(doc);
    const Bytes stored = StoreFrame(doc->root);
    HostDocument::Destroy(doc);
    doc = new HostDocument;
    TextStyleTable *table = WGeoText::GetTextEnvironment()->styleTable;
    const int32_t freeText = GetFreeTextStyle(table), elsewhere = 128;
    // The stored free-text default (no parent, kind 2, built in) and the first paragraph,
    // which names it.
    const size_t entry = FindWords(stored, {freeText, -1, 2, 0, 0, 1});
    const size_t paragraph = FindWords(stored, {1, freeText, 1});
    ASSERT_NE(entry, std::string::npos);
    ASSERT_LT(paragraph, entry);
    Bytes unnamed = stored;
    std::memcpy(unnamed.data() + entry, &elsewhere, 4);
    Bytes naming = stored;
    std::memcpy(naming.data() + paragraph + 4, &elsewhere, 4);
    // Cut in the stored style's first handle: refused there, after its texts.
    int32_t groups = 0;
    std::memcpy(&groups, stored.data() + entry + 24, 4);
    ASSERT_GT(groups, 0);
    naming.resize(entry + 28 + static_cast<size_t>(groups) + 1);
    const int styles = table->Size(), handles = LiveHandles();

    WGraphicFrame *frame = LoadFrame(unnamed);
    ASSERT_NE(frame, nullptr);
    MoveAndRelease(frame);
    EXPECT_EQ(table->Size(), styles);
    EXPECT_FALSE(HasTextStyle(table, elsewhere)) << "the stored style nothing names";
    EXPECT_EQ(LiveHandles(), handles);
    const int stylesBefore = table->Size(), handlesBefore = LiveHandles();
    int cause = 0;
    EXPECT_EQ(LoadFrame(naming, &cause), nullptr);
    EXPECT_EQ(cause, CArchiveException::endOfFile);
    EXPECT_EQ(LiveHandles(), handlesBefore) << "a refused frame keeps no handle and frees none";
    EXPECT_EQ(table->Size(), stylesBefore);
    EXPECT_HEAPS_SOUND("frames naming 128");
}

// While the frame is read the texts wait in the list in the order they were read; the
// list is emptied, oldest first, only when the brackets close.
TEST_F(Texts, ReloadedTextsWaitForTheEndInLoadOrder) {
    WGraphicShape *curve = MakeCurve();
    WGraphicText *a = MakeText("One", POINT{0, 500000});
    WGraphicText *b = MakeText("Two", POINT{0, 900000});
    WGraphicText *c = MakeText("Three", POINT{300000, -300000});
    doc->Add(curve);
    doc->Add(a);
    doc->Add(b);
    doc->Add(c);
    ASSERT_TRUE(a->FitToPath(curve, Placement()));
    Bytes bytes = StoreFrame(doc->root);
    CMemFile mem(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&mem, CArchive::load);
    BeginFillHandleLoading();
    BeginOutlineHandleLoading();
    WGraphicText::BeginTextObjectLoading(ar);
    WGraphicFrame *frame = nullptr;
    ar >> frame;
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->GetChildCount(), 4);
    // The frame writes its children front to back: c, b, a, then the curve.
    for (int i = 0; i < 3; ++i) {
        auto *t = static_cast<WGraphicText *>(frame->GetChild(i));
        EXPECT_EQ(WGraphicText::LoadingPosition(t), i) << "child " << i;
    }
    EXPECT_EQ(WGraphicText::LoadingPosition(a), -1) << "not a loaded one";
    WGraphicText::FinishTextObjectLoading(ar);
    FinishFillHandleLoading();
    FinishOutlineHandleLoading();
    for (int i = 0; i < 3; ++i) {
        auto *t = static_cast<WGraphicText *>(frame->GetChild(i));
        EXPECT_FALSE(WGraphicText::IsLoading(t));
        WGraphicText *original = i == 0 ? c : i == 1 ? b : a;
        EXPECT_TRUE(SameRect(ShapeBounds(t), ShapeBounds(original))) << "child " << i;
    }
    ar.Close();
    frame->AddRef();
    frame->Release();
}

// ---- one owner for every loaded handle ----

// Stores itself in its class's archive form (it declares no class of its own, so it is
// written and read as its base) but names the given handles (and, for a text, the given
// path object) in place of its own: an archive in which a second object names a handle
// that a text's engine owns, or in which a text names what it could not follow.
template <typename Base>
class Naming : public Base {
public:
    using Base::Base;
    CObject *fill = nullptr;
    CObject *outline = nullptr;
    CObject *path = nullptr;
    void Serialize(CArchive &ar) override {
        if (!ar.IsStoring()) {
            Base::Serialize(ar);
            return;
        }
        WGraphicObject::Serialize(ar);
        ar.WriteObject(this->GetGeometry());
        ar.WriteObject(fill != nullptr ? fill : this->WGraphicShape::GetFill());
        ar.WriteObject(outline != nullptr ? outline : this->WGraphicShape::GetOutline());
        ar << this->WGraphicShape::GetReferencePoint();
        if constexpr (std::is_base_of<WGraphicText, Base>::value)
            ar.WriteObject(path != nullptr ? path : this->GetPathObject());
    }
};

// The fill (or outline) handle of the first used character attribute entry of a text
// that overrides it: a handle the text engine owns.
CObject *EngineHandle(WGraphicText *text, bool outline) {
    TextObject *o = text->GetTextGeometry()->GetTextObject();
    for (int32_t k = 0; o != nullptr && k < o->paragraphs.count; ++k) {
        const TextParagraph *p = o->paragraphs.items[k];
        for (int32_t a = 0; a < p->attrCount; ++a) {
            const TextCharAttr &e = p->attrs[a];
            if (e.useCount <= 0) continue;
            if (!outline && (e.attrFlags & CA_FILL) && e.fill != nullptr) return e.fill;
            if (outline && (e.attrFlags & CA_OUTLINE) && e.outline != nullptr) return e.outline;
        }
    }
    return nullptr;
}

// A handle read once has one owner. A shape or text that meets a handle of a text's
// engine again (a back reference) would own it a second time and both would delete it:
// such an archive is refused. A text's engine that meets a handle a shape read before
// takes a copy of it, and the frame loads. The loads run under Wine's heap checks.
TEST_F(Texts, LoadedHandleOwnershipStaysSingle) {
    const struct {
        const char *what;
        bool textFirst;   // the text stored before the object that names its handle
        bool outline;     // the outline handle rather than the fill handle
        bool namerIsText;
        bool loads;
    } cases[] = {
        {"a shape after the text names its fill", true, false, false, false},
        {"a shape after the text names its outline", true, true, false, false},
        {"a second text names the first text's fill", true, false, true, false},
        {"the text after a shape meets the shape's fill again", false, false, false, true},
        {"the text after a shape meets the shape's outline again", false, true, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HostDocument::Destroy(doc);
        doc = new HostDocument;
        WGraphicText *text = MakeText("Owned", POINT{0, 0});
        GiveCharacterHandle(text, c.outline);
        WGraphicShape *namer = nullptr;
        CObject **named = nullptr;
        if (c.namerIsText) {
            auto *geometry = new WGeoText;
            geometry->ConstructWithText(POINT{0, 300000}, CString("Namer"));
            auto *t = new Naming<WGraphicText>(geometry);
            named = c.outline ? &t->outline : &t->fill;
            namer = t;
        } else {
            auto *s = new Naming<WGraphicShape>;
            s->ConstructWithGeometry(new WGeoRect(RECT{0, 60, 100, 0}, 0), 1, nullptr, nullptr);
            named = c.outline ? &s->outline : &s->fill;
            namer = s;
        }
        // The frame stores its children front to back: the last added first.
        doc->Add(c.textFirst ? static_cast<WGraphicObject *>(namer) : text);
        doc->Add(c.textFirst ? static_cast<WGraphicObject *>(text) : namer);
        // A first store tidies the engine's attribute tables; the handle is taken after it.
        StoreFrame(doc->root);
        *named = EngineHandle(text, c.outline);
        ASSERT_NE(*named, nullptr) << "the engine holds the handle in a character entry";
        const Bytes bytes = StoreFrame(doc->root);
        ASSERT_EQ(EngineHandle(text, c.outline), *named) << "the handle stored is the one named";
        HostDocument::Destroy(doc);
        doc = new HostDocument;

        const int before = LiveHandles();
        WGraphicFrame *frame = LoadFrame(bytes);
        if (!c.loads) {
            EXPECT_EQ(frame, nullptr) << "refused";
            if (frame != nullptr) frame->Release();
            // What the refused load made goes, each handle once.
            EXPECT_EQ(LiveHandles(), before);
            continue;
        }
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->GetChildCount(), 2);
        auto *loadedText = static_cast<WGraphicText *>(frame->GetChild(c.textFirst ? 0 : 1));
        auto *loadedShape = static_cast<WGraphicShape *>(frame->GetChild(c.textFirst ? 1 : 0));
        ASSERT_TRUE(loadedText->IsKindOf(RUNTIME_CLASS(WGraphicText)));
        CObject *engine = EngineHandle(loadedText, c.outline);
        CObject *shapes = c.outline ? static_cast<CObject *>(loadedShape->WGraphicShape::GetOutline())
                                    : static_cast<CObject *>(loadedShape->WGraphicShape::GetFill());
        ASSERT_NE(engine, nullptr);
        ASSERT_NE(shapes, nullptr);
        EXPECT_NE(engine, shapes) << "the engine took a copy";
        EXPECT_GT(LiveHandles(), before);
        frame->Release();
        EXPECT_EQ(LiveHandles(), before) << "each loaded handle deleted once";
    }
}

// ---- path objects an archive names that a text cannot follow ----

// Texts that follow each other round a cycle: the first text stored names the second as
// its path object, each later one really follows the next and the last the first. The
// first text's reference is read last (the others are read inside it), so its link would
// close the cycle: the frame loads with that link undone and every other link kept.
// Moving any text of what loaded ends; with one or two texts all of them move, once.
TEST_F(Texts, ArchivedCycleOfTextsLoadsWithTheClosingLinkUndone) {
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(std::to_string(n) + " texts in the cycle");
        HostDocument::Destroy(doc);
        doc = new HostDocument;
        auto *first = MakeText<Naming<WGraphicText>>("Text 0", POINT{0, 0});
        std::vector<WGraphicText *> texts = {first};
        for (int i = 1; i < n; ++i)
            texts.push_back(MakeText(("Text " + std::to_string(i)).c_str(), POINT{0, 300000 * i}));
        for (int i = n; i-- > 0;) doc->Add(texts[i]);  // the frame stores text i as child i
        for (int i = n - 1; i >= 1; --i) ASSERT_TRUE(texts[i]->FitToPath(texts[(i + 1) % n], Placement()));
        first->path = texts[1 % n];  // the closing link, in the archive only
        ASSERT_EQ(first->GetPathObject(), nullptr);
        std::vector<RECT> stored;
        for (WGraphicText *t : texts) stored.push_back(ShapeBounds(t));
        const Bytes bytes = StoreFrame(doc->root);
        HostDocument::Destroy(doc);
        doc = new HostDocument;

        const int before = LiveHandles();
        int cause = 0;
        WGraphicFrame *frame = LoadFrame(bytes, &cause);
        ASSERT_NE(frame, nullptr) << "refused, cause " << cause;
        ASSERT_EQ(frame->GetChildCount(), n);
        std::vector<WGraphicText *> back;
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(frame->GetChild(i)->IsKindOf(RUNTIME_CLASS(WGraphicText)));
            back.push_back(static_cast<WGraphicText *>(frame->GetChild(i)));
        }
        EXPECT_EQ(back[0]->GetPathObject(), nullptr) << "the closing link is undone";
        EXPECT_FALSE(back[1 % n]->HasDependent(back[0]));
        for (int i = 1; i < n; ++i) {
            EXPECT_EQ(back[i]->GetPathObject(), back[(i + 1) % n]) << "text " << i << " keeps its link";
            EXPECT_TRUE(back[(i + 1) % n]->HasDependent(back[i])) << "text " << i;
        }
        for (int i = 0; i < n; ++i) {
            EXPECT_FALSE(WGraphicText::IsLoading(back[i])) << "text " << i;
            EXPECT_TRUE(SameRect(ShapeBounds(back[i]), stored[i])) << "text " << i;
        }

        // Each text moved by offset and by a translation moves every text of the chain by
        // exactly that much: with three, the text whose path object itself follows a text
        // is not fitted again while the chain moves.
        WTransform2D shift;
        shift.Translate(5080, -2540);
        for (int mover = 0; mover < n; ++mover) {
            for (bool transform : {false, true}) {
                SCOPED_TRACE(std::string(transform ? "Transform" : "OffsetBy") + " of text " + std::to_string(mover));
                std::vector<RECT> was;
                for (WGraphicText *t : back) was.push_back(ShapeBounds(t));
                if (transform)
                    EXPECT_TRUE(back[mover]->Transform(shift));
                else
                    back[mover]->OffsetBy(5080, -2540);
                for (int i = 0; i < n; ++i) {
                    const RECT now = ShapeBounds(back[i]);
                    EXPECT_EQ(now.left - was[i].left, 5080) << "text " << i;
                    EXPECT_EQ(now.right - was[i].right, 5080) << "text " << i;
                    EXPECT_EQ(now.top - was[i].top, -2540) << "text " << i;
                    EXPECT_EQ(now.bottom - was[i].bottom, -2540) << "text " << i;
                }
            }
        }
        frame->Release();
        EXPECT_EQ(LiveHandles(), before) << "each loaded handle deleted once";
    }
}

// A text whose path-object reference names an object of another class than a graphic
// object (one the archive already holds, or a new one) makes the archive damaged: the
// load is refused with a wrong class. The same frame naming no path object loads.
TEST_F(Texts, ArchivedPathObjectOfAnotherClassIsRefused) {
    enum Named { OwnFill, OwnGeometry, NewFill };
    const struct {
        const char *what;
        Named named;
    } cases[] = {
        {"the text's own fill handle, read just before", OwnFill},
        {"the text's own geometry", OwnGeometry},
        {"a fill handle stored nowhere else", NewFill},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        HostDocument::Destroy(doc);
        doc = new HostDocument;
        auto *text = MakeText<Naming<WGraphicText>>("Named", POINT{0, 0});
        doc->Add(text);
        const Bytes plain = StoreFrame(doc->root);
        WFillHandle *stray = c.named == NewFill ? WFillHandle::ConstructDefault(1, nullptr) : nullptr;
        text->path = c.named == OwnFill       ? static_cast<CObject *>(text->WGraphicShape::GetFill())
                     : c.named == OwnGeometry ? static_cast<CObject *>(text->GetGeometry())
                                              : stray;
        ASSERT_NE(text->path, nullptr);
        const Bytes damaged = StoreFrame(doc->root);
        delete stray;
        HostDocument::Destroy(doc);
        doc = new HostDocument;

        const int before = LiveHandles();
        WGraphicFrame *good = LoadFrame(plain);
        ASSERT_NE(good, nullptr) << "without the reference the frame loads";
        const int held = LiveHandles() - before;
        EXPECT_GT(held, 0);
        good->Release();
        EXPECT_EQ(LiveHandles(), before);

        int cause = 0;
        WGraphicFrame *frame = LoadFrame(damaged, &cause);
        EXPECT_EQ(frame, nullptr) << "refused";
        if (frame != nullptr) frame->Release();
        EXPECT_EQ(cause, CArchiveException::badClass);
        // What the refused load made goes, each handle once.
        EXPECT_EQ(LiveHandles(), before);
    }
}

// A text destroyed during a failed load leaves no entry in the list of texts in loading.
TEST_F(Texts, TextLeavesTheLoadingListWhenDestroyed) {
    CMemFile empty;
    CArchive in(&empty, CArchive::load);
    auto *text = new WGraphicText;
    try {
        text->Serialize(in);  // appends itself, then fails on the first read
    } catch (CException &) {
    }
    EXPECT_TRUE(WGraphicText::IsLoading(text));
    text->Release();
    EXPECT_FALSE(WGraphicText::IsLoading(text)) << "no dangling entry";
    try {
        WGraphicText::FinishTextObjectLoading(in);
    } catch (CException &) {
    }
    in.Abort();
}

}  // namespace
