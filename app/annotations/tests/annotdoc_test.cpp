// The map document's annotation layer: new objects and their map-anchor flag, the
// anchor table in the archive (decoded again by annot_check.py) and the table kept for
// one save, damaged archives and clipboard blocks refused with the map intact, the
// clipboard between two maps and as another process reads it (the test container's
// plain reader), cut's two steps, the selection as an undo member, the sites' default
// attributes and the drawing of the layer into a container's metafile picture.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/annotations/annotdoc.h"
#include "app/annotations/annotsites.h"
#include "testsupport/campaign.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/clipboard.h"
#include "testsupport/containerrun.h"
#include "app/tests/doctestenv.h"
#include "fills/ui/fillsui.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "base/base.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "objects/objects.h"
#include "print/postscript/postscript.h"
#include "print/procs/psprocs.h"

namespace {

// A damage campaign's rounds: first every truncation of the good bytes, then copies with
// random bytes changed. The suite takes every truncation up to 64 evenly spread ones and
// the first `damaged` copies (the random sequence is the long run's); the long run
// (testsupport::LongTests) takes them all.
bool RoundRuns(int round, int size, int damaged) {
    if (testsupport::LongTests()) return true;
    if (round < size) return round % std::max(1, size / 64) == 0;
    return round < size + damaged;
}

// The bytes of a damage campaign's round: the good bytes cut to `round` bytes while the
// round is shorter, else with three bytes set at random, drawn from the one `sequence` up
// to round `sequential` and then from the round's own seed, every other one of those
// damaged again anywhere (testsupport/mutate.h), so that any later round can be made alone.
std::vector<BYTE> RoundBytes(const std::vector<BYTE> &good, int round, int sequential, std::mt19937 &sequence,
                             uint32_t seed) {
    std::vector<BYTE> bytes = good;
    const auto setThree = [&bytes](auto &next) {
        for (int k = 0; k < 3; ++k) bytes[next() % bytes.size()] = static_cast<BYTE>(next());
    };
    if (round < static_cast<int>(good.size())) {
        bytes.resize(static_cast<size_t>(round));
    } else if (round < sequential) {
        setThree(sequence);
    } else {
        std::mt19937 own(seed + static_cast<uint32_t>(round));
        setThree(own);
        if (round % 2) {
            testsupport::CaseRng anywhere(static_cast<uint64_t>(round));
            testsupport::Mutate(bytes, anywhere);
        }
    }
    return bytes;
}

using doctest::WorkDir;

// A document with the fill and outline library started, and its sites.
class AnnotTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
        doc_ = NewDoc();
    }
    void TearDown() override {
        for (COrsyleDoc *d : docs_) delete d;
        docs_.clear();
        doctest::ForgetEngineFiles();
        ExitFillOutlineLibrary();
        DestroyFillUIContext(fills_);
        MemTerm();
        DocEnvironment::TearDown();
    }
    COrsyleDoc *NewDoc() {
        auto *d = new COrsyleDoc;
        d->m_bAutoDelete = FALSE;
        d->m_undo->SetLimit(10);
        docs_.push_back(d);
        return d;
    }
    // Deletes a map before the test ends: a campaign's maps would otherwise pile up, and
    // every heap check walk them all.
    void Forget(COrsyleDoc *d) {
        docs_.erase(std::find(docs_.begin(), docs_.end(), d));
        delete d;
    }
    // A rectangle shape (y up: top is the larger y), added as a tool would add it.
    WGraphicObject *AddRect(COrsyleDoc *d, LONG left, LONG top, LONG right, LONG bottom) {
        auto *shape = new WGraphicShape;
        shape->ConstructWithGeometry(new WGeoRect(RECT{left, top, right, bottom}, 0), 1, nullptr, nullptr);
        d->AddNewGraphic(shape);
        return shape;
    }
    std::vector<DWORD> Words(COrsyleDoc *d) {
        std::vector<DWORD> words;
        for (WGraphicObject *child : d->m_annotationLayer.m_annotations->GetChildren())
            words.push_back(child->GetAttributes());
        return words;
    }
    static std::vector<BYTE> Store(COrsyleDoc *d) {
        CMemFile file;
        {
            CArchive ar(&file, CArchive::store);
            d->SerializeAnnotations(ar);
            ar.Close();
        }
        const UINT n = static_cast<UINT>(file.GetLength());
        std::vector<BYTE> bytes(n);
        file.SeekToBegin();
        file.Read(bytes.data(), n);
        return bytes;
    }
    // Loads the bytes; the archive's exception cause, or -1 when it loaded.
    static int Load(COrsyleDoc *d, const std::vector<BYTE> &bytes) {
        CMemFile file(const_cast<BYTE *>(bytes.data()), static_cast<UINT>(bytes.size()));
        try {
            CArchive ar(&file, CArchive::load);
            d->SerializeAnnotations(ar);
            ar.Close();
        } catch (CArchiveException &e) {
            return e.m_cause;
        } catch (CException &) {
            return 1000;
        }
        return -1;
    }
    // The shipped world drawn once on the document's map, over a map area of 400 x 300
    // pixels of a bitmap: every point the captures convert has a map place.
    void PutWorldOnMap(COrsyleDoc *d) {
        UseShippedWorldOnly();
        d->AddDomainByName(base_.c_str());
        CDC dc;
        ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
        HBITMAP bitmap = CreateBitmap(400, 300, 1, 1, nullptr);
        HGDIOBJ old = SelectObject(dc.GetSafeHdc(), bitmap);
        CZrMap &map = d->m_engineMap;
        map.m_areaRect = RECT{0, 0, 400, 300};
        map.m_pDC = &dc;
        d->m_selection.AttachAll(map);
        map.ResetView();
        d->m_selection.DrawAll(map);
        map.m_pDC = nullptr;
        SelectObject(dc.GetSafeHdc(), old);
        DeleteObject(bitmap);
        ASSERT_GT(map.m_overlayCount, 0);
    }
    // Two rectangles on the document's map, both selected and copied: the clipboard block.
    std::vector<BYTE> CopyTwoRectangles(WGraphicObject **a, WGraphicObject **b);
    // Three objects on the map area, one beside it, and the table captured.
    void ThreeAnchoredOneFree(COrsyleDoc *d) {
        PutWorldOnMap(d);
        d->m_annotationLayer.m_annotationClip = CRect(0, 0, 100000, -100000);
        AddRect(d, 1000, -1000, 5000, -5000);
        AddRect(d, 200000, -1000, 210000, -5000);  // right of the map area
        AddRect(d, 90000, -90000, 120000, -120000);  // partly on it
        AddRect(d, 10000, -20000, 30000, -40000);
        CGIContext *ctx = CGIGetDC(nullptr);
        ASSERT_NE(ctx, nullptr);
        d->CaptureMapAnchors(ctx);
        CGIReleaseDC(nullptr, ctx);
    }

    ClrUIContext *colour_ = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *fills_ = nullptr;
    COrsyleDoc *doc_ = nullptr;
    std::vector<COrsyleDoc *> docs_;
};

// Front of the frame first: the last added object is child 0.
TEST_F(AnnotTest, NewObjectsFollowTheMapWhenTheyMeetItsArea) {
    doc_->m_annotationLayer.m_annotationClip = CRect(0, 0, 1000, -1000);
    const struct {
        RECT bounds;
        DWORD word;
    } cases[] = {
        {{10, -10, 20, -20}, 1},        // inside
        {{1000, -10, 2000, -20}, 0},    // only the right edge touches
        {{-500, 500, 1, -1}, 1},        // one unit over the corner
        {{2000, -2000, 3000, -3000}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.bounds.left << "," << c.bounds.top);
        WGraphicObject *object = AddRect(doc_, c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom);
        EXPECT_EQ(object->GetAttributes(), c.word);
        EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChild(0), object) << "added in front";
        EXPECT_EQ(object->GetUndoList(), doc_->m_undo);
        EXPECT_TRUE(object->HasDependent(doc_->m_annotationLayer.m_docPart));
        EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_ANNOT_STEP_NEW);
    }
}

// Storing writes count 3 and ids 1, 2, 3 in table order; the words read 1 again after
// storing and after loading, and the loaded records find their objects.
TEST_F(AnnotTest, TheArchiveCarriesThreeAnchorsAndTheFrame) {
    ThreeAnchoredOneFree(doc_);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 3u);
    EXPECT_EQ(Words(doc_), (std::vector<DWORD>{1, 1, 0, 1}));
    const std::vector<BYTE> bytes = Store(doc_);
    EXPECT_EQ(Words(doc_), (std::vector<DWORD>{1, 1, 0, 1}));
    EXPECT_EQ(doc_->m_annotationLayer.m_anchorCount, 0u) << "the table goes with the save";
    EXPECT_EQ(doc_->m_undo->GetCount(), 0) << "storing empties the history";

    ASSERT_GE(bytes.size(), 4u + 3 * 36);
    DWORD count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(count, 3u);
    for (int i = 0; i < 3; ++i) {
        int32_t id = 0;
        std::memcpy(&id, bytes.data() + 4 + 36 * i, 4);
        EXPECT_EQ(id, i + 1);
    }
    std::ofstream(WorkDir() + "/anchored.arc", std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    COrsyleDoc *loaded = NewDoc();
    ASSERT_EQ(Load(loaded, bytes), -1);
    ASSERT_EQ(loaded->m_annotationLayer.m_annotations->GetChildCount(), 4);
    EXPECT_EQ(Words(loaded), (std::vector<DWORD>{1, 1, 0, 1}));
    ASSERT_EQ(loaded->m_annotationLayer.m_anchorCount, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded->m_annotationLayer.m_anchors[i].id, static_cast<int32_t>(i + 1));
        EXPECT_NE(loaded->m_annotationLayer.m_anchors[i].object, nullptr);
        EXPECT_EQ(loaded->m_annotationLayer.m_anchors[i].object->GetAttributes(), 1u);
    }
    EXPECT_EQ(loaded->GetGraphicSelection()->GetRootGroup(), loaded->m_annotationLayer.m_annotations);
    EXPECT_TRUE(loaded->m_annotationLayer.m_annotations->HasDependent(loaded->m_annotationLayer.m_docPart));
}

// The table an in-place deactivation kept serves the save that follows (and no more
// than that): the flag goes with that save, the table with the next, and a save after
// that captures what the objects are now. The view (a hidden window, whose size the
// annotation mapping takes) captures for each save, as the document's storing asks it
// to.
TEST_F(AnnotTest, AKeptAnchorTableServesTheNextSaveThenCapturesAfresh) {
    auto *view = new COrsyleView;
    doc_->AddView(view);
    ASSERT_TRUE(view->CreateEx(0, AfxRegisterWndClass(0), "map", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr));
    PutWorldOnMap(doc_);
    doc_->m_annotationLayer.m_annotationClip = CRect(0, 0, 100000, -100000);
    AddRect(doc_, 1000, -1000, 5000, -5000);
    AddRect(doc_, 10000, -20000, 30000, -40000);
    view->AnchorGraphicsToMap(0);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 2u);
    doc_->m_annotationLayer.m_keepAnchorTable = TRUE;  // what the in-place deactivation leaves
    auto storedCount = [](const std::vector<BYTE> &bytes) {
        DWORD count = ~0u;
        if (bytes.size() >= 4) std::memcpy(&count, bytes.data(), 4);
        return count;
    };
    const struct {
        bool addAnchored;  // a third anchored object before this save
        DWORD stored;      // the count this save writes
        uint32_t left;     // records left in the table after it
    } saves[] = {
        {false, 2, 2},  // the kept table, kept once more
        {true, 2, 0},   // captured before the new object: written, then freed
        {false, 3, 0},  // captured afresh
    };
    for (size_t i = 0; i < sizeof saves / sizeof saves[0]; ++i) {
        SCOPED_TRACE(i);
        if (saves[i].addAnchored) AddRect(doc_, 40000, -40000, 60000, -60000);
        EXPECT_EQ(storedCount(Store(doc_)), saves[i].stored);
        EXPECT_EQ(doc_->m_annotationLayer.m_anchorCount, saves[i].left);
        EXPECT_FALSE(doc_->m_annotationLayer.m_keepAnchorTable) << "the flag serves one save";
        EXPECT_EQ(Words(doc_),
                  (std::vector<DWORD>(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1)));
    }
    // A table freed otherwise (applied, loaded) takes the flag with it.
    view->AnchorGraphicsToMap(0);
    doc_->m_annotationLayer.m_keepAnchorTable = TRUE;
    doc_->m_annotationLayer.FreeMapAnchors();
    EXPECT_FALSE(doc_->m_annotationLayer.m_keepAnchorTable);
    doc_->RemoveView(view);
    view->DestroyWindow();  // the view deletes itself
}

// An anchored object made after the table was captured has no record: stored, its
// word names none, so that loading leaves record 1 to the object it belongs to.
TEST_F(AnnotTest, AnAnchoredObjectWithoutARecordLeavesTheRecordsToTheirObjects) {
    PutWorldOnMap(doc_);
    doc_->m_annotationLayer.m_annotationClip = CRect(0, 0, 100000, -100000);
    AddRect(doc_, 1000, -1000, 5000, -5000);
    CGIContext *ctx = CGIGetDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    doc_->CaptureMapAnchors(ctx);
    CGIReleaseDC(nullptr, ctx);
    ASSERT_EQ(doc_->m_annotationLayer.m_anchorCount, 1u);
    AddRect(doc_, 20000, -20000, 30000, -30000);  // in front, anchored, no record
    const std::vector<BYTE> bytes = Store(doc_);
    EXPECT_EQ(Words(doc_), (std::vector<DWORD>{1, 1}));
    COrsyleDoc *loaded = NewDoc();
    ASSERT_EQ(Load(loaded, bytes), -1);
    ASSERT_EQ(loaded->m_annotationLayer.m_anchorCount, 1u);
    EXPECT_EQ(loaded->m_annotationLayer.m_anchors[0].object,
              loaded->m_annotationLayer.m_annotations->GetChild(1))
        << "the first object's record";
    EXPECT_EQ(Words(loaded), (std::vector<DWORD>{1, 1}));
}

// A word that names no record would follow neither the map nor the window: it reads 1.
TEST_F(AnnotTest, AWordNamingNoRecordBecomesAnchored) {
    WGraphicObject *object = AddRect(doc_, 0, 0, 10, -10);
    object->SetAttributes(7, 0);
    const std::vector<BYTE> bytes = Store(doc_);
    COrsyleDoc *loaded = NewDoc();
    ASSERT_EQ(Load(loaded, bytes), -1);
    EXPECT_EQ(Words(loaded), (std::vector<DWORD>{1}));
    EXPECT_EQ(loaded->m_annotationLayer.m_anchorCount, 0u);
}

// Every truncation and many damaged copies: refused, or read whole; a refused one
// leaves frame, children, selection, table and history as they were. The long run takes
// 100,000 cases, the suite the truncations and the first damaged copies (RoundBytes).
TEST_F(AnnotTest, DamagedArchivesLeaveTheMapAsItWas) {
    ThreeAnchoredOneFree(doc_);
    const std::vector<BYTE> good = Store(doc_);
    COrsyleDoc *target = nullptr;
    WGraphicObject *mine = nullptr;
    // A map with one object of its own, selected; a map read whole gives way to a new one.
    const auto startAgain = [&] {
        if (target != nullptr) Forget(target);
        target = NewDoc();
        mine = AddRect(target, 0, 0, 50, -50);
        target->GetGraphicSelection()->SelectObject(mine, target->m_annotationLayer.m_annotations, 0);
    };
    startAgain();
    std::mt19937 random(1234);
    const int rounds = testsupport::CampaignCases(6000, 100000);
    int refused = 0, truncations = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<BYTE> bytes = RoundBytes(good, round, 6000, random, 1234);
        if (!RoundRuns(round, static_cast<int>(good.size()), 150)) continue;
        if (round < static_cast<int>(good.size())) ++truncations;
        WGraphicFrame *frame = target->m_annotationLayer.m_annotations;
        const int steps = target->m_undo->GetCount();
        const int result = Load(target, bytes);
        EXPECT_HEAPS_SOUND("archive " << round);
        if (result == -1) {
            // A damage the layout cannot see: start again from a known map.
            startAgain();
            continue;
        }
        ++refused;
        SCOPED_TRACE(round);
        ASSERT_EQ(target->m_annotationLayer.m_annotations, frame);
        ASSERT_EQ(target->m_annotationLayer.m_annotations->GetChildCount(), 1);
        ASSERT_EQ(target->GetGraphicSelection()->GetCount(), 1);
        ASSERT_EQ(target->m_undo->GetCount(), steps);
        ASSERT_EQ(target->m_annotationLayer.m_anchorCount, 0u);
    }
    EXPECT_GE(refused, truncations) << "every truncation is refused";
}

// ---- clipboard ----

using testsupport::ClipboardBlock;

void PutOnClipboard(UINT format, const std::vector<BYTE> &bytes) {
    ASSERT_TRUE(testsupport::PutOnClipboard(nullptr, format, bytes.data(), bytes.size()));
}

std::string Hex(const std::vector<BYTE> &bytes) {
    std::string hex;
    for (BYTE b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", b);
        hex += two;
    }
    return hex;
}

// The log of the test container's "clipraw" (a plain Win32 reader of the clipboard)
// run on the layer's format from its own process.
testsupport::KeyLog ClipboardSeenElsewhere() {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    EXPECT_NE(binary, nullptr);
    const std::string probe = testsupport::FullPath(std::string(binary != nullptr ? binary : ".") +
                                                    "/tools/testcontainer/testcontainer.exe");
    DeleteFileA("clipraw.log");
    const testsupport::RunResult run = testsupport::RunProgram(
        "\"" + probe + "\" clipraw \"format=Norva Graphic Objects\" log=clipraw.log", 120000);
    EXPECT_TRUE(run.finished);
    testsupport::KeyLog seen = testsupport::KeyLog::Read("clipraw.log");
    EXPECT_EQ(seen.Get("end"), "ok");
    const std::vector<std::string> formats = seen.All("clipraw.format");
    EXPECT_NE(std::find(formats.begin(), formats.end(), "Norva Graphic Objects"), formats.end());
    EXPECT_EQ(seen.Get("clipraw.available"), "1");
    return seen;
}

std::vector<BYTE> AnnotTest::CopyTwoRectangles(WGraphicObject **a, WGraphicObject **b) {
    *a = AddRect(doc_, 100, -100, 400, -300);
    *b = AddRect(doc_, 500, -500, 900, -800);
    doc_->GetGraphicSelection()->SelectObject(*a, doc_->m_annotationLayer.m_annotations, 0);
    doc_->GetGraphicSelection()->SelectObject(*b, doc_->m_annotationLayer.m_annotations, 1);
    doc_->OnEditCopy();
    COleDataSource::FlushClipboard();
    return ClipboardBlock(CAnnotationLayer::GetGraphicsClipboardFormat());
}

TEST_F(AnnotTest, CopyPutsTheCountFirstAndPasteMakesEqualObjects) {
    OleInitialize(nullptr);
    WGraphicObject *a = nullptr, *b = nullptr;
    const std::vector<BYTE> block = CopyTwoRectangles(&a, &b);
    const UINT format = CAnnotationLayer::GetGraphicsClipboardFormat();
    ASSERT_GE(block.size(), 2u);
    EXPECT_EQ(block[0] | (block[1] << 8), 2) << "the 16-bit object count";

    // Another process, with the window system's clipboard calls only, finds the same
    // global block under the registered name.
    const testsupport::KeyLog seen = ClipboardSeenElsewhere();
    EXPECT_EQ(seen.Get("clipraw.global"), "1");
    EXPECT_EQ(seen.Get("clipraw.count"), "2");
    EXPECT_EQ(seen.Get("clipraw.hex"), Hex(block)) << "the bytes this process reads";

    COrsyleDoc *other = NewDoc();
    AddRect(other, 0, 0, 10, -10);
    const int stepsBefore = other->m_undo->GetCount();
    ASSERT_EQ(other->PasteGraphics(), 1);
    EXPECT_EQ(other->m_undo->GetCount(), stepsBefore + 1);
    EXPECT_EQ(other->m_undo->GetUndoStep()->m_commandId, IDS_ANNOT_STEP_PASTE);
    ASSERT_EQ(other->m_annotationLayer.m_annotations->GetChildCount(), 3);
    ASSERT_EQ(other->GetGraphicSelection()->GetCount(), 2);
    const RECT ra = a->GetBounds(), rb = b->GetBounds();
    const RECT pa = other->m_annotationLayer.m_annotations->GetChild(0)->GetBounds(),
               pb = other->m_annotationLayer.m_annotations->GetChild(1)->GetBounds();
    EXPECT_TRUE(EqualRect(&ra, &pa));
    EXPECT_TRUE(EqualRect(&rb, &pb));
    EXPECT_EQ(other->m_annotationLayer.m_annotations->GetChild(0)->GetRuntimeClass(), a->GetRuntimeClass());

    // Damaged blocks from any process: nothing pasted, no step, the map as it was.
    // One map takes every refused block; a pasted one starts a new map. The long run takes
    // 20,000 (RoundBytes).
    std::mt19937 random(99);
    const int rounds = testsupport::CampaignCases(3000, 20000);
    COrsyleDoc *target = nullptr;
    for (int round = 0; round < rounds; ++round) {
        const std::vector<BYTE> bytes = RoundBytes(block, round, 3000, random, 99);
        if (!RoundRuns(round, static_cast<int>(block.size()), 150)) continue;
        PutOnClipboard(format, bytes);
        if (target == nullptr) {
            target = NewDoc();
            WGraphicObject *mine = AddRect(target, 0, 0, 5, -5);
            target->GetGraphicSelection()->SelectObject(mine, target->m_annotationLayer.m_annotations, 0);
        }
        const int steps = target->m_undo->GetCount();
        const bool pasted = target->PasteGraphics();
        EXPECT_HEAPS_SOUND("block " << round);
        if (pasted) {
            Forget(target);
            target = nullptr;
            continue;
        }
        SCOPED_TRACE(round);
        ASSERT_EQ(target->m_annotationLayer.m_annotations->GetChildCount(), 1);
        ASSERT_EQ(target->GetGraphicSelection()->GetCount(), 1);
        ASSERT_EQ(target->m_undo->GetCount(), steps) << "no empty step";
    }
    OleUninitialize();
}

// A block that names one object twice (the campaign's block 3777 does: bytes copied into
// the first object turn the second into a reference back to it) is not pasted: pasted, the
// object was in the frame twice, and closing the map used it after it was freed.
TEST_F(AnnotTest, ABlockNamingAnObjectTwiceIsNotPasted) {
    OleInitialize(nullptr);
    WGraphicObject *a = nullptr, *b = nullptr;
    const std::vector<BYTE> copied = CopyTwoRectangles(&a, &b);
    const UINT format = CAnnotationLayer::GetGraphicsClipboardFormat();
    std::mt19937 unused(99);
    CMemFile twice;
    {
        CArchive ar(&twice, CArchive::store);
        ar.WriteCount(2);
        ar.WriteObject(a);
        ar.WriteObject(a);
        ar.Close();
    }
    const UINT n = static_cast<UINT>(twice.GetLength());
    BYTE *written = twice.Detach();
    const struct {
        const char *label;
        std::vector<BYTE> bytes;
    } blocks[] = {{"campaign block 3777", RoundBytes(copied, 3777, 3000, unused, 99)},
                  {"written so", std::vector<BYTE>(written, written + n)}};
    std::free(written);
    for (const auto &block : blocks) {
        SCOPED_TRACE(block.label);
        PutOnClipboard(format, block.bytes);
        COrsyleDoc *target = NewDoc();
        WGraphicObject *mine = AddRect(target, 0, 0, 5, -5);
        target->GetGraphicSelection()->SelectObject(mine, target->m_annotationLayer.m_annotations, 0);
        const int steps = target->m_undo->GetCount();
        EXPECT_EQ(target->PasteGraphics(), 0);
        EXPECT_EQ(target->m_annotationLayer.m_annotations->GetChildCount(), 1);
        EXPECT_EQ(target->GetGraphicSelection()->GetCount(), 1);
        EXPECT_EQ(target->m_undo->GetCount(), steps);
        Forget(target);
        EXPECT_HEAPS_SOUND(block.label);
    }
    OleUninitialize();
}

// Fills and screens name PostScript procedures by atoms of the procedure library: the
// ones it lists come back through save, load, copy and paste; an atom it does not list
// names nothing on reading and becomes the default.
TEST_F(AnnotTest, NamedProceduresComeBackThroughSaveLoadCopyAndPaste) {
    char path[MAX_PATH] = "";
    ASSERT_EQ(PsProcsGetFileName(path, sizeof path), 1);
    {
        std::ofstream library(path, std::ios::binary);
        library << "%@F\n/Hatch { pop pop } %Hatching,2,Angle=45,Spacing=10\n%@s\n/Dots { dup mul exch dup mul add 1 "
                   "exch sub } %Dots,0\n";
    }
    // The atoms outlive the library's start: nothing holds it while the test stores.
    PsProcsInit();
    const uint16_t hatch = PsProcsFind("F/Hatch"), dots = PsProcsFind("S/Dots");
    PsProcsTerm();
    ASSERT_NE(hatch, 0);
    ASSERT_NE(dots, 0);
    const uint16_t gone = AddAtomA("F/Gone");  // an atom the library does not list

    // Child order is front first: uniform with a named screen, then the unlisted
    // procedure, then the hatch with an outline screened by the dots.
    struct Expect {
        uint16_t fillProcedure, fillScreen, outlineScreen;
    };
    const Expect expected[] = {{0, dots, 0}, {0, 0, 0}, {hatch, 0, dots}};
    const uint16_t procedures[] = {hatch, gone, 0};
    for (int i = 0; i < 3; ++i) {
        auto *shape = static_cast<WGraphicShape *>(AddRect(doc_, 100 * i, -100, 100 * i + 50, -150));
        FillRecord fill = {};
        fill.type = FILL_POSTSCRIPT;
        fill.postScript.procedure = procedures[i];
        fill.postScript.paramCount = 2;
        fill.postScript.params[0] = 45;
        fill.postScript.params[1] = 10;
        if (i == 2) {
            fill = {};
            fill.type = FILL_UNIFORM;
            fill.uniform.screen.function = 3;
            fill.uniform.screen.procedure = dots;
            fill.uniform.screen.frequency = 60;
        }
        shape->SetFill(new WFillHandle(&fill, 0, nullptr));
        OutlineRecord outline;
        SetDefaultOutlineRecord(&outline);
        outline.flags = static_cast<uint16_t>((outline.flags & ~OUTLINE_KIND_MASK) | 2);
        if (i == 0) {
            outline.screen.function = 3;
            outline.screen.procedure = dots;
        }
        shape->SetOutline(new WOutlineHandle(&outline, 0, nullptr));
    }
    auto check = [&](COrsyleDoc *d, const char *stage) {
        SCOPED_TRACE(stage);
        ASSERT_EQ(d->m_annotationLayer.m_annotations->GetChildCount(), 3);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            WGraphicObject *child = d->m_annotationLayer.m_annotations->GetChild(i);
            const FillRecord *fill = WFillHandle::GetRecord(child->GetFill());
            const OutlineRecord *outline = WOutlineHandle::GetRecord(child->GetOutline());
            ASSERT_NE(fill, nullptr);
            ASSERT_NE(outline, nullptr);
            if (fill->type == FILL_POSTSCRIPT) {
                EXPECT_EQ(fill->postScript.procedure, expected[i].fillProcedure);
                EXPECT_EQ(fill->postScript.params[1], 10);
            } else {
                EXPECT_EQ(fill->uniform.screen.procedure, expected[i].fillScreen);
                EXPECT_EQ(fill->uniform.screen.function, expected[i].fillScreen ? 3 : 0);
            }
            EXPECT_EQ(outline->screen.procedure, expected[i].outlineScreen);
            EXPECT_EQ(outline->screen.function, expected[i].outlineScreen ? 3 : 0);
        }
    };
    // Each load reads the index once, however many fills and outlines it checks, and
    // gives the start back at its end (the next load reads it again).
    const int reads = PsProcsIndexReads();
    COrsyleDoc *loaded = NewDoc();
    ASSERT_EQ(Load(loaded, Store(doc_)), -1);
    check(loaded, "loaded");
    EXPECT_EQ(PsProcsIndexReads(), reads + 1);

    OleInitialize(nullptr);
    for (int i = 0; i < 3; ++i)
        loaded->GetGraphicSelection()->SelectObject(loaded->m_annotationLayer.m_annotations->GetChild(i),
                                                    loaded->m_annotationLayer.m_annotations, i);
    loaded->OnEditCopy();
    COleDataSource::FlushClipboard();
    COrsyleDoc *pasted = NewDoc();
    ASSERT_EQ(pasted->PasteGraphics(), 1);
    check(pasted, "pasted");
    EXPECT_EQ(PsProcsIndexReads(), reads + 2);
    OleUninitialize();
}

TEST_F(AnnotTest, CutMakesTwoStepsAndUndoBringsTheObjectBack) {
    OleInitialize(nullptr);
    WGraphicObject *a = AddRect(doc_, 100, -100, 400, -300);
    doc_->GetGraphicSelection()->SelectObject(a, doc_->m_annotationLayer.m_annotations, 0);
    const int before = doc_->m_undo->GetCount();
    doc_->OnEditCut();
    ASSERT_EQ(doc_->m_undo->GetCount(), before + 2);
    EXPECT_EQ(doc_->m_undo->GetStep(before)->m_commandId, IDS_ANNOT_STEP_CUT);
    EXPECT_EQ(doc_->m_undo->GetStep(before + 1)->m_commandId, IDS_GTOOL_UNDO_CLEAR);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 0);
    EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 0);
    EXPECT_EQ(ClipboardBlock(CAnnotationLayer::GetGraphicsClipboardFormat()).size() >= 2, true);
    COleDataSource::FlushClipboard();
    EXPECT_EQ(ClipboardSeenElsewhere().Get("clipraw.count"), "1") << "the object as it was before the clear";

    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 1) << "the selection is an undo member";
    OleUninitialize();
}

// The sites' defaults: blue shapes with a red outline of width 5, black texts without
// outline; a new shape through the attribute site is one step and the selection.
TEST_F(AnnotTest, TheAttributeSiteMakesBlueShapesWithARedOutline) {
    CLayerAttributeSite attributes;
    CLayerSelectionSite selection;
    attributes.SetDocument(doc_->m_annotationLayer.m_docPart);
    selection.SetDocument(doc_->m_annotationLayer.m_docPart);
    const FillRecord *fill = WFillHandle::GetRecord(attributes.GetShapeFill());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->type, FILL_UNIFORM);
    EXPECT_EQ(fill->uniform.color.model, CLR_RGB);
    EXPECT_EQ(fill->uniform.color.comp[0], 255);  // blue
    EXPECT_EQ(fill->uniform.color.comp[2], 0);
    const OutlineRecord *outline = WOutlineHandle::GetRecord(attributes.GetShapeOutline());
    ASSERT_NE(outline, nullptr);
    EXPECT_EQ(outline->flags & OUTLINE_KIND_MASK, 2);
    EXPECT_EQ(outline->width, 5);
    EXPECT_EQ(outline->stretch, 100);
    EXPECT_EQ(outline->color.comp[2], 255);  // red
    EXPECT_EQ(WFillHandle::GetRecord(attributes.GetTextFill())->uniform.color.comp[0], 0);
    EXPECT_EQ(attributes.GetTextOutline()->GetKind(), 1u);

    attributes.CreateShapeObject(new WGeoRect(RECT{0, 0, 100, -100}, 0));
    ASSERT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 1);
    WGraphicObject *shape = doc_->m_annotationLayer.m_annotations->GetChild(0);
    EXPECT_EQ(selection.GetCount(), 1);
    EXPECT_EQ(WFillHandle::GetRecord(shape->GetFill())->uniform.color.comp[0], 255);
    EXPECT_EQ(shape->GetOutline()->GetWidth(), 5);
    EXPECT_EQ(attributes.HitTest(50, -50), shape);

    // No geometry: the selected objects go as one clear step.
    selection.ReplaceSingleGeometry(nullptr);
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), 0);
    EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_GTOOL_UNDO_CLEAR);
    selection.SelectNext();
    selection.SelectPrevious();
    EXPECT_EQ(selection.CanToggleHandles(), 1);
}

// Free objects scale by the truncating formula; anchored ones stay for the map.
TEST_F(AnnotTest, FreeObjectsRescaleWithTheWindow) {
    doc_->m_annotationLayer.m_annotationClip = CRect(0, 0, 10, -10);
    WGraphicObject *free = AddRect(doc_, 1001, -2001, 3003, -5005);
    WGraphicObject *anchored = AddRect(doc_, 1, -1, 5, -5);
    const RECT before = anchored->GetBounds();
    doc_->RescaleFreeGraphics(RECT{0, 0, 3000, -2000}, RECT{0, 0, 2000, -1000});
    const RECT b = free->GetBounds();
    // left 1001*3/2 = 1501, right 1501 + 2002*3/2 = 4504; top -2001*2 = -4002,
    // bottom -4002 - 3004*2 = -10010.
    EXPECT_EQ(b.left, 1501);
    EXPECT_EQ(b.right, 4504);
    EXPECT_EQ(b.top, -4002);
    EXPECT_EQ(b.bottom, -10010);
    const RECT after = anchored->GetBounds();
    EXPECT_TRUE(EqualRect(&before, &after));
}

// ---- container picture ----

// The layer drawn for the container into a metafile picture, played into a DIB
// section of the picture's size: 960 pixels at 96 dpi span 2540000 units.
TEST_F(AnnotTest, TheContainerPictureShowsTheRectangleBlueWithARedOutline) {
    CLayerAttributeSite attributes;
    attributes.SetDocument(doc_->m_annotationLayer.m_docPart);
    // 2.5 to 5 inches across, 1 to 2 inches down (y up: negative).
    attributes.CreateShapeObject(new WGeoRect(RECT{635000, -254000, 1270000, -508000}, 0));

    HDC meta = CreateMetaFileA(nullptr);
    ASSERT_NE(meta, nullptr);
    {
        CDC dc;
        dc.Attach(meta);
        dc.m_hAttribDC = GetDC(nullptr);
        SetMapMode(meta, MM_ANISOTROPIC);
        SetWindowOrgEx(meta, 0, 0, nullptr);
        SetWindowExtEx(meta, 960, 480, nullptr);
        doc_->DrawAnnotationsForContainer(&dc, CSize(960, 480));
        ReleaseDC(nullptr, dc.m_hAttribDC);
        dc.m_hAttribDC = nullptr;
        dc.Detach();
    }
    HMETAFILE picture = CloseMetaFile(meta);
    ASSERT_NE(picture, nullptr);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 960;
    info.bmiHeader.biHeight = -480;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC target = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(target, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(target, section);
    PatBlt(target, 0, 0, 960, 480, WHITENESS);
    SetMapMode(target, MM_ANISOTROPIC);
    SetViewportOrgEx(target, 0, 0, nullptr);
    SetViewportExtEx(target, 960, 480, nullptr);
    PlayMetaFile(target, picture);
    GdiFlush();
    const auto *pixels = static_cast<const DWORD *>(bits);
    auto at = [&](int x, int y) { return pixels[y * 960 + x] & 0xFFFFFF; };
    EXPECT_EQ(at(360, 144), 0x0000FFu) << "blue inside";
    EXPECT_EQ(at(100, 50), 0xFFFFFFu) << "nothing outside";
    // The outline runs along x = 240 and y = 96 (rounded to the pixel).
    int red = 0;
    for (int dx = -2; dx <= 2; ++dx)
        if (at(240 + dx, 144) == 0xFF0000u) ++red;
    EXPECT_GT(red, 0) << "red along the left edge";
    red = 0;
    for (int dy = -2; dy <= 2; ++dy)
        if (at(360, 96 + dy) == 0xFF0000u) ++red;
    EXPECT_GT(red, 0) << "red along the top edge";
    SelectObject(target, old);
    DeleteObject(section);
    DeleteDC(target);
    DeleteMetaFile(picture);
}

}  // namespace
