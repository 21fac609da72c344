// The annotation layer's editing commands in the map document, as one table over a
// small map (a rectangle, a group holding an ellipse, a bold italic text, a text of
// underline kind 2, a text and a curve for fitting): each command's enabling, check
// mark and effect, one undo step that restores the map exactly, no step for a
// cancelled dialog; grouping on the map area anchors the group;
// the commands sent to the map view reach the document; and the rules (style toggles,
// tints, widths) against annotcmds_reference.py.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/fmtestenv.h"
#include "app/annotations/annotcmds.h"
#include "app/annotations/annotdoc.h"
#include "ui/colour/colourui.h"
#include "base/base.h"
#include "app/tests/doctestenv.h"
#include "fills/ui/fillsui.h"
#include "fills/ui/fountaindlg.h"
#include "objects/objects.h"
#include "ui/framework/framework.h"
#include "app/orsyledoc.h"
#include "graphics/colour/colour.h"
#include "fills/ui/patterndlg.h"
#include "resources/resource.h"
#include "fills/ui/txrdlg.h"
#include "text/textengine.h"
#include "app/tests/viewcmdtest.h"

namespace {

// A step begun before each command: still the last one when the command began none.
const int32_t kMarkerStep = 99999;

// Records what an update handler answers.
struct ProbeCmdUI : CCmdUI {
    // Turns the BOOL, which may hold a value other than 1, into exactly 0 or 1, so the tests can
    // compare it with plain numbers.
    void Enable(BOOL on = TRUE) override { enabled = on ? 1 : 0; }
    void SetCheck(int check = 1) override { checked = check; }
    // Both start at -1, a value Enable cannot store, so a test can tell "the handler gave no
    // answer" from an explicit disabled or unchecked.
    int enabled = -1, checked = -1;
};

// Two lower-case digits per byte in memory order, so equal strings mean equal bytes, padding
// included. The buffer of three holds the two digits and the terminating null that snprintf
// writes.
std::string Hex(const void *data, size_t size) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t *>(data)[i]);
        out += two;
    }
    return out;
}

// Reverses Hex: "0a03" gives the bytes 10 and 3. Bytes the string does not reach stay zero, digits
// beyond the structure and an odd last digit are ignored, and text that is not hexadecimal makes
// stoul throw.
ClrColor ColorFromHex(const std::string &hex) {
    ClrColor c;
    std::memset(&c, 0, sizeof c);
    for (size_t i = 0; i < sizeof c && 2 * i + 1 < hex.size(); ++i)
        reinterpret_cast<uint8_t *>(&c)[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    return c;
}

// What the pen dialog is to do once it shows. PenShown stays installed and calls through this, so
// a test can change the script between two runs. It must be set before the command runs, because
// calling an empty std::function throws.
std::function<void(HWND)> g_penScript;
void PenShown(HWND d) { g_penScript(d); }
// The message is posted and not sent, so the hook returns first and the dialog's own loop takes
// the Cancel afterwards.
void CancelTexture(HWND d, int) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); }

// The fill and colour dialogs end as the table's row asks, from inside their modal loops;
// a confirmed colour dialog gives g_pickedColour.
int g_dialogAnswer = IDCANCEL;
// Set back to 0 before each command of the table. It separates a dialog that was cancelled from a
// command that did nothing at all, since both leave the map as it was and begin no step.
int g_dialogsShown = 0;
ClrColor g_pickedColour;
// Counts the dialog, then presses the button named by g_dialogAnswer. Posting lets the hook return
// before the dialog starts to close.
void EndEditDialog(HWND d) {
    ++g_dialogsShown;
    PostMessageA(d, WM_COMMAND, g_dialogAnswer, 0);
}
// Takes the place of the colour dialog, so no window opens. The caller's colour is written on IDOK
// alone; on Cancel it keeps its value, as the cancelled rows need.
int RunColourDialog(ClrUIContext *, HWND, const char *, ClrColor *colour, HalftoneScreen *, int) {
    ++g_dialogsShown;
    if (g_dialogAnswer == IDOK) *colour = g_pickedColour;
    return g_dialogAnswer;
}

// Builds the libraries from the bottom up (memory, colour context, fill and outline library,
// fonts, text engine), then a document with the map on top of them. The helpers select objects,
// send commands through the document's OnCmdMsg and turn the whole map into text, so a test can
// compare its state before a command with that after an undo.
class AnnotCmds : public doctest::DocEnvironment {
protected:
    // A failed ASSERT leaves just the function it stands in, so a failure in the base class has to
    // be asked for before going on. GoogleTest runs TearDown even after SetUp failed, which is why
    // the members start as null, -1 or false.
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        // The grid control of the fill dialogs, registered as the application's start does.
        ASSERT_TRUE(MruControlRegisterClass());
        // A real colour context: the pen and texture dialogs read it.
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        colour_ = ClrUICreate(ini, nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colour_, nullptr);
        FillDialogsInstall();
        // The fill context is built on the colour context, so colour_ must exist first and is
        // destroyed after it in TearDown.
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
        fmtest::InstallWineFaces();
        ASSERT_TRUE(FMStartup());
        fonts_ = true;
        // A face with all four styles, so that a text keeps the style it is given.
        const uint32_t styles = ANNOT_STYLE_REGULAR | ANNOT_STYLE_ITALIC | ANNOT_STYLE_BOLD | ANNOT_STYLE_BOLD_ITALIC;
        // Stops at the first text face whose mask holds all four style bits; comparing the masked
        // value with styles rejects a face that has just some of them. With no such face face_
        // stays -1 and the assertion below ends the set-up.
        for (int i = 0; i < FMGetFaceCount() && face_ < 0; ++i) {
            FaceInfo info;
            if (FMGetFaceInfo(i, &info) && (info.infoFlags & INFO_TEXT) && (info.styleMask & styles) == styles)
                face_ = i;
        }
        ASSERT_GE(face_, 0) << "no face with regular, italic, bold and bold italic";
        WGeoText::InitTextEnvironment(nullptr);
        doc_ = new COrsyleDoc;
        // The fixture owns the document and deletes it in TearDown, so the class library must not
        // delete it by itself when it is closed.
        doc_->m_bAutoDelete = FALSE;
        BuildMap();
    }
    // The hooks are globals and would outlive this test, so they go first. The document follows
    // while the text engine and the fill library its objects use are still up; then the layers
    // come down in the reverse of their building order, the fill context before the colour context
    // it was made with.
    void TearDown() override {
        OutlinePenSetShownHook(nullptr);
        TxrDialogSetShownHook(nullptr);
        FountainDialogSetShownHook(nullptr);
        PatternDialogSetShownHook(nullptr);
        CDGSetEditColorRunner(nullptr);
        delete doc_;
        if (fonts_) {
            WGeoText::ExitTextEnvironment();
            FMShutdown();
        }
        ExitFillOutlineLibrary();
        if (fills_ != nullptr) DestroyFillUIContext(fills_);
        if (colour_ != nullptr) ClrUIDestroy(colour_);
        MemTerm();
        DocEnvironment::TearDown();
    }

    WGraphicShape *Shape(WGeoShape *geometry) {
        auto *shape = new WGraphicShape;
        shape->ConstructWithGeometry(geometry, 1, nullptr, nullptr);
        return shape;
    }
    // groupMask names the parts of the record that are filled in. The face is among them for every
    // text, so that all of them use the face with the four styles; the caller adds the style or
    // underline group that its styleWord is meant for. With groups 0, as for "Path", only the face
    // is given.
    WGraphicText *Text(const char *chars, POINT at, uint32_t groups, uint32_t styleWord) {
        auto *geometry = new WGeoText;
        geometry->ConstructWithText(at, CString(chars));
        TextFormatRecord format;
        std::memset(&format, 0, sizeof format);
        format.groupMask = TF_FACE | groups;
        format.font.face = face_;
        format.font.styleWord = styleWord;
        geometry->ApplyTextFormat(&format);
        return new WGraphicText(geometry);
    }
    // A new object lands in front of the others, so the order of the Add calls in BuildMap is the
    // reverse of what Order returns: the rectangle is added first and comes last.
    void Add(const char *name, WGraphicObject *object) {
        names_[object] = name;
        doc_->AddNewGraphic(object);
    }

    // Only the rectangle lies on the map area. Front first: curve, path text, underlined
    // text, bold italic text, group, rectangle.
    void BuildMap() {
        // Y runs downwards into negative values, so the area spans 0 to 100000 across and 0 to
        // -100000 down. The rectangle, from 1000 to 5000 and -1000 to -5000, lies inside; the
        // ellipse starts at x 200000, well past the right edge.
        doc_->m_annotationLayer.m_annotationClip = CRect(0, 0, 100000, -100000);
        rect_ = Shape(new WGeoRect(RECT{1000, -1000, 5000, -5000}, 0));
        Add("rect", rect_);
        ellipse_ = Shape(new WGeoEllipse(RECT{200000, -1000, 260000, -40000}));
        // Named by hand and not through Add, because the ellipse enters the map as a child of the
        // group and not as an object of its own.
        names_[ellipse_] = "ellipse";
        group_ = new WGraphicGroup;
        group_->AddChild(ellipse_, 1);
        Add("group", group_);
        boldText_ = Text("Bold", POINT{300000, -10000}, TF_STYLE_FACE, ANNOT_STYLE_BOLD_ITALIC);
        // The text gets an outline handle, yet the table test asserts that it still yields no
        // colour. The row that sets a thick outline therefore has no old colour to keep.
        boldText_->SetOutline(WOutlineHandle::ConstructDefault(0, nullptr));
        Add("bold", boldText_);
        // The underline kind sits in three bits from ANNOT_UNDERLINE_SHIFT up; the tests read it
        // back with the same shift and a mask of 7.
        ulText_ = Text("Under", POINT{300000, -60000}, TF_STYLE_UNDERLINE, 2u << ANNOT_UNDERLINE_SHIFT);
        Add("under", ulText_);
        pathText_ = Text("Path", POINT{300000, -110000}, 0, 0);
        Add("path text", pathText_);
        auto *path = new WGeoPath(10);
        path->MoveTo(200000, -200000);
        path->CurveTo(POINT{300000, -100000}, POINT{400000, -100000}, POINT{508000, -200000});
        curve_ = Shape(new WGeoCurve(path));
        Add("curve", curve_);
        doc_->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
    }

    // A null object empties the selection; the last argument 1 then adds to it, where 0 would
    // replace it. The order of the list is the order of selecting, which matters to commands that
    // go by the first object, such as the anchor toggle.
    void Select(const std::vector<WGraphicObject *> &objects) {
        WGraphicSelection *sel = doc_->GetGraphicSelection();
        sel->SelectObject(nullptr, nullptr, 0);
        for (WGraphicObject *o : objects) sel->SelectObject(o, doc_->m_annotationLayer.m_annotations, 1);
    }

    // Objects are known by address. A group that a command made is not in the map and reads "new
    // group"; any other stranger reads "?", which makes an unexpected object stand out in a failed
    // comparison.
    std::string Name(WGraphicObject *o) {
        auto it = names_.find(o);
        return it != names_.end() ? it->second : (o->IsKindOf(RUNTIME_CLASS(WGraphicGroup)) ? "new group" : "?");
    }

    // Gives 0 for an object without text geometry, because the record is cleared first and then
    // left alone. The result holds both the style value, under ANNOT_STYLE_VALUE_MASK, and the
    // underline kind.
    static uint32_t StyleWord(WGraphicObject *o) {
        WGeoText *geometry = AnnotTextGeometryOf(o);
        TextFormatRecord format;
        std::memset(&format, 0, sizeof format);
        if (geometry != nullptr) geometry->GetTextFormat(&format);
        return format.font.styleWord;
    }

    // Everything a command may change: order and grouping, words, bounds, outline and
    // fill records, text styles and paths, and the selection.
    void Describe(WGraphicObject *o, std::ostringstream &out) {
        const RECT b = o->GetBounds();
        out << Name(o) << " word " << o->GetAttributes() << " bounds " << b.left << "," << b.top << "," << b.right
            << "," << b.bottom;
        if (WOutlineHandle *outline = o->GetOutline())
            if (const OutlineRecord *r = outline->GetRecord()) out << " outline " << Hex(r, sizeof *r);
        // The address of the shared fill data is part of the text on purpose: an undo has to bring
        // back the very same shared fill, and an equal copy would show up as a difference.
        if (WFillHandle *fill = o->GetFill()) {
            out << " fill " << fill->GetType() << "/" << static_cast<const void *>(fill->GetShared());
            if (const ClrColor *c = fill->GetUniformColor()) out << " " << Hex(c, sizeof *c);
        }
        if (auto *text = AnnotTextObjectOf(o)) {
            // The stream keeps its number base, so it must go back to decimal here; otherwise the
            // bounds of the next object would be printed in hexadecimal.
            out << " style " << std::hex << StyleWord(o) << std::dec;
            out << " on " << (text->GetPathObject() != nullptr ? Name(text->GetPathObject()) : "-");
        }
        out << "\n";
        if (o->IsKindOf(RUNTIME_CLASS(WGraphicGroup)))
            for (WGraphicObject *child : static_cast<WGraphicGroup *>(o)->GetChildren()) {
                out << "  ";
                Describe(child, out);
            }
    }
    // The objects come front first, followed by the selection in its own order. Grouping and
    // ungrouping change the selection, so an undo that restored the objects but not what was
    // selected would fail the comparison.
    std::string Snapshot() {
        std::ostringstream out;
        for (WGraphicObject *child : doc_->m_annotationLayer.m_annotations->GetChildren())
            Describe(child, out);
        out << "selected:";
        for (WGraphicObject *member : doc_->GetGraphicSelection()->GetChildren()) out << " " << Name(member);
        return out.str();
    }
    // Lists the top level alone: the ellipse is missing as long as it sits in the group and
    // appears once the group is taken apart.
    std::vector<std::string> Order() {
        std::vector<std::string> names;
        for (WGraphicObject *child : doc_->m_annotationLayer.m_annotations->GetChildren())
            names.push_back(Name(child));
        return names;
    }

    // The return value of OnCmdMsg is dropped. If no handler takes the update, or it leaves a part
    // out, the fresh probe keeps its -1 there and the table can ask for exactly that.
    ProbeCmdUI Update(UINT id) {
        ProbeCmdUI ui;
        ui.m_nID = id;
        doc_->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
    // The command as the menus send it; the id of the step it began, or 0.
    int32_t Run(UINT id) {
        // With the marker on top, a command that begins its own step leaves that step last, and
        // one undo takes back the command and not the marker. After a cancelled dialog the last
        // step still has the id 99999 and the result is 0.
        doc_->m_undo->AddTransaction(kMarkerStep);
        // Sent straight to the handlers, without asking the update handler first. Rows whose
        // command is disabled are run as well, so the command handler itself has to leave the map
        // and the undo list alone.
        EXPECT_TRUE(doc_->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr)) << "a handler takes " << id;
        const WTransaction *step = doc_->m_undo->GetUndoStep();
        return step != nullptr && step->m_commandId != kMarkerStep ? step->m_commandId : 0;
    }

    ClrUIContext *colour_ = nullptr;
    int face_ = -1;
    FillUIContext *fills_ = nullptr;
    bool fonts_ = false;
    COrsyleDoc *doc_ = nullptr;
    std::map<WGraphicObject *, std::string> names_;
    WGraphicShape *rect_ = nullptr, *ellipse_ = nullptr, *curve_ = nullptr;
    WGraphicGroup *group_ = nullptr;
    WGraphicText *boldText_ = nullptr, *ulText_ = nullptr, *pathText_ = nullptr;
};

// Null both for an object without an outline handle and for a handle without a colour, so the "no
// outline" checks accept either form.
const ClrColor *OutlineColor(WGraphicObject *o) { return o->GetOutline() != nullptr ? o->GetOutline()->GetColor() : nullptr; }
// -1 stands for no outline handle, a value that none of the expected widths has.
int32_t OutlineWidth(WGraphicObject *o) { return o->GetOutline() != nullptr ? o->GetOutline()->GetWidth() : -1; }
// A black tint of k percent. The whole structure is cleared first, padding too, because the
// comparisons go byte by byte; for the same reason the palette type must be the one the tint
// commands write, not just the amount of black.
ClrColor Cmyk(int k) {
    ClrColor c;
    std::memset(&c, 0, sizeof c);
    c.model = CLR_CMYK_PERCENT;
    c.paletteType = 5;
    c.comp[3] = static_cast<uint8_t>(k);
    return c;
}
// Compares all bytes, so model, palette type and unused components count as well. A null colour is
// a plain mismatch, which lets callers pass OutlineColor's result unchecked.
bool SameColor(const ClrColor *a, const ClrColor &b) { return a != nullptr && std::memcmp(a, &b, sizeof b) == 0; }

// Runs every row on the same map: select, ask the update handler, run, check the effect, undo,
// compare with the snapshot. Since each row ends where it began, the starting order, outline
// colour and width are read once here and hold for all rows.
TEST_F(AnnotCmds, EveryCommandOfTheTable) {
    ASSERT_EQ(StyleWord(boldText_) & ANNOT_STYLE_VALUE_MASK, ANNOT_STYLE_BOLD_ITALIC) << "the fixture's text";
    ASSERT_EQ(StyleWord(ulText_) >> ANNOT_UNDERLINE_SHIFT & 7, 2u);
    const std::vector<std::string> start = Order();
    ASSERT_EQ(start, (std::vector<std::string>{"curve", "path text", "under", "bold", "group", "rect"}));
    ClrColor rectOutline;
    ASSERT_NE(OutlineColor(rect_), nullptr);
    // A copy and not the pointer: the rows change this outline, and the pointer might then no
    // longer lead to the starting colour.
    rectOutline = *OutlineColor(rect_);
    const int32_t rectWidth = OutlineWidth(rect_);
    ASSERT_EQ(OutlineColor(boldText_), nullptr) << "texts are made without an outline";

    typedef std::vector<WGraphicObject *> Objects;
    // The same -1 that ProbeCmdUI starts with, so it asks that the update handler leaves this part
    // unanswered.
    const int none = -1;
    struct Case {
        const char *what;
        Objects selected;
        UINT id;
        int enabled, checked;
        int32_t step;  // 0: none begun
        std::function<void()> effect;
        // Being last and having a default, it can be left out of a row; the one row that confirms
        // its dialog names IDOK.
        int dialogAnswer = IDCANCEL;  // how a dialog the command opens ends
    };
    // The wanted order is captured by value because the returned function runs long after this
    // call's parameter is gone. The outer [&] does not reach into the inner function.
    auto order = [&](std::vector<std::string> want) { return [this, want] { EXPECT_EQ(Order(), want); }; };
    // The command's dialog came up and was cancelled.
    auto cancelled = [&] {
        return [this, start] {
            EXPECT_EQ(Order(), start);
            EXPECT_EQ(g_dialogsShown, 1) << "the dialog came up";
        };
    };
    FountainDialogSetShownHook(EndEditDialog);
    PatternDialogSetShownHook(EndEditDialog);
    CDGSetEditColorRunner(RunColourDialog);
    // Starts from a black tint of 0 and adds 40 cyan. The tint commands of the table give pure
    // black tints, so this colour in the fill can only have come from the dialog's answer.
    g_pickedColour = Cmyk(0);
    g_pickedColour.comp[0] = 40;  // cyan
    const std::vector<std::string> rectFront = {"rect", "curve", "path text", "under", "bold", "group"};
    const std::vector<std::string> curveBack = {"path text", "under", "bold", "group", "rect", "curve"};
    const Case cases[] = {
        {"to front", {rect_}, 53410, 1, none, IDS_ANNOT_STEP_FRONT, order(rectFront)},
        {"to front (menu)", {rect_}, 53412, 1, none, IDS_ANNOT_STEP_FRONT, order(rectFront)},
        {"to front (context)", {rect_}, 32882, 1, none, IDS_ANNOT_STEP_FRONT, order(rectFront)},
        {"forward one", {rect_}, 32884, 1, none, IDS_ANNOT_STEP_FRONT,
         order({"curve", "path text", "under", "bold", "rect", "group"})},
        {"to back", {curve_}, 53411, 1, none, IDS_ANNOT_STEP_BACK, order(curveBack)},
        {"to back (menu)", {curve_}, 53413, 1, none, IDS_ANNOT_STEP_BACK, order(curveBack)},
        {"to back (context)", {curve_}, 32883, 1, none, IDS_ANNOT_STEP_BACK, order(curveBack)},
        {"back one", {curve_}, 32885, 1, none, IDS_ANNOT_STEP_BACK,
         order({"path text", "curve", "under", "bold", "group", "rect"})},
        {"to front without selection", {}, 53410, 0, none, 0, order(start)},
        {"group two", {rect_, boldText_}, 32933, 1, none, IDS_ANNOT_STEP_GROUP,
         [this] {
             // Counted from 0 at the front, the bold text stood at 3 and the rectangle at 5. Both
             // leave the top level, and the new group stands at 3, ahead of the old group.
             EXPECT_EQ(Order(), (std::vector<std::string>{"curve", "path text", "under", "new group", "group"}))
                 << "where the bold text stood";
             // Asserted and not just expected, because the next line takes the first selected
             // object as the new group without testing its kind.
             ASSERT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
             auto *g = static_cast<WGraphicGroup *>(doc_->GetGraphicSelection()->GetChild(0));
             EXPECT_EQ(g->GetChildCount(), 2);
             EXPECT_EQ(g->GetAttributes(), ANNOT_ANCHORED) << "the rectangle is on the map area";
         }},
        {"group one", {rect_}, 32933, 0, none, 0, order(start)},
        {"ungroup", {group_}, 32934, 1, none, IDS_ANNOT_STEP_UNGROUP,
         [this] {
             // The ellipse takes the place of its group, between the bold text and the rectangle.
             // It is then the one selected object, and it is free because its bounds lie right of
             // the map area.
             EXPECT_EQ(Order(), (std::vector<std::string>{"curve", "path text", "under", "bold", "ellipse", "rect"}));
             EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 1);
             EXPECT_EQ(ellipse_->GetAttributes(), ANNOT_FREE);
         }},
        {"ungroup a shape", {rect_}, 32934, 0, none, 0, order(start)},
        {"fit text to curve", {pathText_, curve_}, 32887, 1, none, IDS_ANNOT_STEP_FIT_PATH,
         [this] { EXPECT_EQ(pathText_->GetPathObject(), curve_); }},
        {"fit text to rectangle", {pathText_, rect_}, 32887, 0, none, 0,
         [this] { EXPECT_EQ(pathText_->GetPathObject(), nullptr); }},
        {"fit a lone text", {pathText_}, 32887, 0, none, 0, order(start)},
        {"bold on bold italic", {boldText_}, 33040, 1, 1, IDS_ANNOT_STEP_TEXT_ATTRIBUTES,
         [this] { EXPECT_EQ(StyleWord(boldText_) & ANNOT_STYLE_VALUE_MASK, ANNOT_STYLE_ITALIC); }},
        {"italic on bold italic", {boldText_}, 33041, 1, 1, IDS_ANNOT_STEP_TEXT_ATTRIBUTES,
         [this] { EXPECT_EQ(StyleWord(boldText_) & ANNOT_STYLE_VALUE_MASK, ANNOT_STYLE_BOLD); }},
        {"underline on plain", {boldText_}, 33042, 1, 0, IDS_ANNOT_STEP_TEXT_ATTRIBUTES,
         [this] { EXPECT_EQ(StyleWord(boldText_) >> ANNOT_UNDERLINE_SHIFT & 7, 1u); }},
        {"underline on kind 2: an empty change", {ulText_}, 33042, 1, 0, IDS_ANNOT_STEP_TEXT_ATTRIBUTES,
         [this] { EXPECT_EQ(StyleWord(ulText_) >> ANNOT_UNDERLINE_SHIFT & 7, 2u); }},
        {"bold on a shape", {rect_}, 33040, 0, none, 0, order(start)},
        {"no outline", {rect_, group_}, 33062, none, none, IDS_ANNOT_STEP_OUTLINE,
         [this] {
             EXPECT_EQ(OutlineColor(rect_), nullptr);
             EXPECT_EQ(OutlineColor(ellipse_), nullptr) << "a group passes it on";
         }},
        {"hairline keeps the colour", {rect_}, 33063, none, none, IDS_ANNOT_STEP_OUTLINE,
         [&] {
             // The width command replaces the width alone; the colour has to match the starting
             // one in every byte.
             EXPECT_EQ(OutlineWidth(rect_), 762);
             EXPECT_TRUE(SameColor(OutlineColor(rect_), rectOutline));
         }},
        {"thick on a text without outline is black", {boldText_}, 33072, none, none, IDS_ANNOT_STEP_OUTLINE,
         [this] {
             // There is no old colour to carry over here, so the command supplies full black,
             // Cmyk(100).
             EXPECT_EQ(OutlineWidth(boldText_), 56388);
             EXPECT_TRUE(SameColor(OutlineColor(boldText_), Cmyk(100)));
         }},
        {"outline tint 50 keeps the width", {rect_}, 33077, none, none, IDS_ANNOT_STEP_OUTLINE,
         [&] {
             EXPECT_EQ(OutlineWidth(rect_), rectWidth);
             EXPECT_TRUE(SameColor(OutlineColor(rect_), Cmyk(50)));
         }},
        {"outline tint 100", {rect_}, 33080, none, none, IDS_ANNOT_STEP_OUTLINE,
         [this] { EXPECT_TRUE(SameColor(OutlineColor(rect_), Cmyk(100))); }},
        {"outline colour dialog cancelled", {rect_}, 33073, none, none, 0, cancelled()},
        {"no fill", {rect_, group_}, 33090, none, none, IDS_ANNOT_STEP_FILL,
         [this] {
             // After the command there is still a fill handle, now of type 0; a null handle would
             // break the calls here.
             EXPECT_EQ(rect_->GetFill()->GetType(), 0u);
             EXPECT_EQ(ellipse_->GetFill()->GetType(), 0u);
         }},
        {"fill tint 30", {group_, rect_}, 33093, none, none, IDS_ANNOT_STEP_FILL,
         [this] {
             // The group has the fill passed on to its child, so the ellipse ends with the same
             // tint as the rectangle that was selected directly.
             EXPECT_TRUE(SameColor(rect_->GetFill()->GetUniformColor(), Cmyk(30)));
             EXPECT_TRUE(SameColor(ellipse_->GetFill()->GetUniformColor(), Cmyk(30)));
         }},
        {"fill tint 100", {rect_}, 33096, none, none, IDS_ANNOT_STEP_FILL,
         [this] { EXPECT_TRUE(SameColor(rect_->GetFill()->GetUniformColor(), Cmyk(100))); }},
        {"uniform fill dialog cancelled", {rect_}, 33088, none, none, 0, cancelled()},
        {"uniform fill dialog confirmed", {rect_}, 33088, none, none, IDS_ANNOT_STEP_FILL,
         [this] {
             EXPECT_EQ(g_dialogsShown, 1);
             EXPECT_EQ(rect_->GetFill()->GetType(), static_cast<uint32_t>(FILL_UNIFORM));
             EXPECT_TRUE(SameColor(rect_->GetFill()->GetUniformColor(), g_pickedColour));
         },
         IDOK},
        {"fountain dialog cancelled", {rect_}, 33089, none, none, 0, cancelled()},
        {"two-colour pattern dialog cancelled", {rect_}, 33129, none, none, 0, cancelled()},
        {"vector pattern dialog cancelled", {rect_}, 33137, none, none, 0, cancelled()},
        {"outline flyout", {rect_}, 33060, 1, none, 0, order(start)},
        {"fill flyout without selection", {}, 33081, 0, none, 0, order(start)},
        {"font boxes over a text", {rect_, ulText_}, 33105, 1, none, 0, order(start)},
        {"size box over shapes", {rect_, group_}, 33106, 0, none, 0, order(start)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Selecting comes before the snapshot, because the selection is part of it.
        Select(c.selected);
        const ProbeCmdUI ui = Update(c.id);
        EXPECT_EQ(ui.enabled, c.enabled);
        EXPECT_EQ(ui.checked, c.checked);
        const std::string before = Snapshot();
        // These rows end here, so their step and effect entries are not used.
        if (c.id == 33060 || c.id == 33081 || c.id == 33105 || c.id == 33106) continue;  // update only
        // Both are globals that the dialog hooks use during Run. Without the reset, the answer and
        // the count of the previous row would carry over.
        g_dialogAnswer = c.dialogAnswer;
        g_dialogsShown = 0;
        EXPECT_EQ(Run(c.id), c.step);
        c.effect();
        // No undo in this case: the last step is the marker of Run, and there is nothing of the
        // command to take back.
        if (c.step == 0) {
            EXPECT_EQ(Snapshot(), before) << "nothing changed";
            continue;
        }
        // A failure here ends the whole table, since the rows after it would start from a changed
        // map and report errors that are not theirs.
        ASSERT_EQ(doc_->m_undo->Undo(), 1);
        EXPECT_EQ(Snapshot(), before) << "one undo restores the map";
    }
}

// The toggle is a step of its own: one undo takes back the toggle and leaves the step
// before it alone.
TEST_F(AnnotCmds, TheAnchorToggleIsAStepOfItsOwn) {
    // The rectangle is selected first and lies on the map area, the curve second and outside it.
    // The check mark and the toggle go by the first one.
    Select({rect_, curve_});
    ProbeCmdUI ui = Update(ID_ANNOT_TOGGLE_ANCHOR);
    EXPECT_EQ(ui.enabled, 1);
    EXPECT_EQ(ui.checked, 1) << "the rectangle follows the map";
    // Puts an earlier change on the undo list. If the toggle were to join an existing step, the
    // undo below would not give back the anchoring while keeping this order.
    ASSERT_EQ(Run(ID_ANNOT_TO_FRONT), IDS_ANNOT_STEP_FRONT);
    const std::vector<std::string> fronted = Order();
    EXPECT_EQ(Run(ID_ANNOT_TOGGLE_ANCHOR), IDS_ANNOT_STEP_ANCHOR);
    EXPECT_EQ(rect_->GetAttributes(), ANNOT_FREE);
    EXPECT_EQ(curve_->GetAttributes(), ANNOT_FREE) << "only the first object";
    EXPECT_EQ(Update(ID_ANNOT_TOGGLE_ANCHOR).checked, 0);
    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    EXPECT_EQ(rect_->GetAttributes(), ANNOT_ANCHORED) << "the toggle undone";
    EXPECT_EQ(Order(), fronted) << "the step before it kept";
    // Redo must set the attribute again and not merely move along the list; the next toggle then
    // starts from a free rectangle and anchors it.
    ASSERT_EQ(doc_->m_undo->Redo(), 1);
    EXPECT_EQ(rect_->GetAttributes(), ANNOT_FREE);
    EXPECT_EQ(Run(ID_ANNOT_TOGGLE_ANCHOR), IDS_ANNOT_STEP_ANCHOR);
    EXPECT_EQ(rect_->GetAttributes(), ANNOT_ANCHORED);
    Select({});
    ui = Update(ID_ANNOT_TOGGLE_ANCHOR);
    EXPECT_EQ(ui.enabled, 0);
    // Without a selection the handler disables the command and does not touch the check mark,
    // hence -1 and not 0.
    EXPECT_EQ(ui.checked, -1);
}

// Tries the same grouping twice, the second time with the rectangle in place of the underlined
// text. One member on the map area out of three is enough to anchor the group.
TEST_F(AnnotCmds, GroupingFollowsTheMapWhenOneMemberLiesOnIt) {
    Select({boldText_, ulText_, curve_});
    ASSERT_EQ(Run(ID_ANNOT_GROUP), IDS_ANNOT_STEP_GROUP);
    EXPECT_EQ(doc_->GetGraphicSelection()->GetChild(0)->GetAttributes(), ANNOT_FREE)
        << "none on the map area";
    // Takes the first group apart again, so that the bold text and the curve are back at the top
    // level to be selected for the second one.
    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    Select({boldText_, rect_, curve_});
    ASSERT_EQ(Run(ID_ANNOT_GROUP), IDS_ANNOT_STEP_GROUP);
    WGraphicObject *group = doc_->GetGraphicSelection()->GetChild(0);
    EXPECT_EQ(group->GetAttributes(), ANNOT_ANCHORED);
    // Ungrouped again, each former member follows the map by its own bounds.
    ASSERT_EQ(Run(ID_ANNOT_UNGROUP), IDS_ANNOT_STEP_UNGROUP);
    // The three come out of an anchored group, yet two are free: the group's attribute is not
    // handed down to its members.
    EXPECT_EQ(rect_->GetAttributes(), ANNOT_ANCHORED);
    EXPECT_EQ(boldText_->GetAttributes(), ANNOT_FREE);
    EXPECT_EQ(curve_->GetAttributes(), ANNOT_FREE);
}

// The pen dialog: Cancel begins no step, OK one; a refused texture dialog none.
TEST_F(AnnotCmds, PenAndTextureDialogs) {
    // The hook goes in once; the scripts set below decide how each run of the dialog ends.
    OutlinePenSetShownHook(PenShown);
    Select({rect_, group_});
    const std::string before = Snapshot();
    g_penScript = [](HWND d) { PostMessageA(d, WM_COMMAND, IDCANCEL, 0); };
    EXPECT_EQ(Run(ID_ANNOT_OUTLINE_PEN), 0);
    EXPECT_EQ(Snapshot(), before);
    g_penScript = [](HWND d) {
        // The width is put into the field at once, while OK is merely posted, so the text is in
        // place by the time the dialog handles the button.
        SetDlgItemTextA(d, PEN_WIDTH, "0.3");
        PostMessageA(d, WM_COMMAND, IDOK, 0);
    };
    EXPECT_EQ(Run(ID_ANNOT_OUTLINE_PEN), IDS_ANNOT_STEP_OUTLINE);
    ASSERT_NE(rect_->GetOutline(), nullptr);
    ASSERT_NE(ellipse_->GetOutline(), nullptr);
    // The pen is compared between the rectangle and the child of the selected group, which shows
    // that the group passes it down.
    EXPECT_TRUE(rect_->GetOutline()->IsSameAs(ellipse_->GetOutline())) << "every member has the new pen";
    ASSERT_EQ(doc_->m_undo->Undo(), 1);
    EXPECT_EQ(Snapshot(), before);

    // Without a styles file in this installation the texture dialog refuses at once.
    testsupport::MessageBoxRecorder refusal;
    // Matters if the dialog does come up after all: it is then cancelled, and the test does not
    // hang in its modal loop.
    TxrDialogSetShownHook(CancelTexture);
    EXPECT_EQ(Run(ID_ANNOT_FILL_TEXTURE), 0);
    EXPECT_EQ(Snapshot(), before);
}

// A spot ink stays a spot tint; an RGB fill becomes the black tint.
TEST_F(AnnotCmds, TintsStartFromTheObjectsColour) {
    // The short at 2 carries the amount of the ink: it starts at 100 and must read 10 after the 10
    // percent command, while the model and palette type stay as set here. A black tint would have
    // changed the model.
    ClrColor spot;
    std::memset(&spot, 0, sizeof spot);
    spot.model = CLR_SPOT;
    spot.paletteType = 3;
    ClrSetShort(&spot, 0, 17);
    ClrSetShort(&spot, 2, 100);
    // The colour is set on a copy of the handle, which then replaces the shape's outline. This
    // goes around the commands and begins no undo step.
    WOutlineHandle *outline = WOutlineHandle::ConstructCopy(nullptr, rect_->GetOutline());
    ASSERT_EQ(outline->SetColor(&spot), 1);
    rect_->SetOutline(outline);
    Select({rect_});
    ASSERT_EQ(Run(33075), IDS_ANNOT_STEP_OUTLINE);
    const ClrColor *got = OutlineColor(rect_);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->model, CLR_SPOT);
    EXPECT_EQ(got->paletteType, 3);
    EXPECT_EQ(ClrGetShort(got, 2), 10);
    // The fill goes the other way: the result must equal Cmyk(10) in every byte, with nothing of
    // the former colour left.
    ASSERT_EQ(Run(33092), IDS_ANNOT_STEP_FILL);
    EXPECT_TRUE(SameColor(rect_->GetFill()->GetUniformColor(), Cmyk(10)));
}

// ---- through the view ----

// The view is first on the command route: it hands the outline and fill commands on,
// and the others reach the document by the class library's routing.
class AnnotCmdsThroughTheView : public viewcmdtest::ViewFixture {
protected:
    // Needs no fonts, since both objects are rectangles. The members are initialised before this
    // runs, so colour_ already has its value when the fill context is made.
    void SetUp() override {
        ViewFixture::SetUp();
        if (HasFatalFailure()) return;
        MemInit();
        FillDialogsInstall();
        fills_ = CreateFillUIContext(colour_);
        ASSERT_EQ(InitFillOutlineLibrary(colour_, fills_), 1);
    }
    // The view goes first, while the fill library and its context still exist; the base class, set
    // up first, comes down last.
    void TearDown() override {
        DropView();
        ExitFillOutlineLibrary();
        DestroyFillUIContext(fills_);
        MemTerm();
        ViewFixture::TearDown();
    }
    // Gives 0 for an empty undo list. No marker is needed as in Run, because the commands tried in
    // a row here begin steps with different ids.
    int32_t LastStep() { return doc_->m_undo->GetUndoStep() != nullptr ? doc_->m_undo->GetUndoStep()->m_commandId : 0; }

    // A made-up address, passed on as a mere handle and not created or destroyed here. It must not
    // be read through, so a command that opens a dialog needing a real colour context belongs in
    // AnnotCmds.
    ClrUIContext *colour_ = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *fills_ = nullptr;
};

TEST_F(AnnotCmdsThroughTheView, CommandsReachTheDocument) {
    ASSERT_TRUE(MakeView());
    auto *back = new WGraphicShape;
    back->ConstructWithGeometry(new WGeoRect(RECT{0, 0, 100, -100}, 0), 1, nullptr, nullptr);
    doc_->AddNewGraphic(back);
    auto *front = new WGraphicShape;
    front->ConstructWithGeometry(new WGeoRect(RECT{200, 0, 300, -100}, 0), 1, nullptr, nullptr);
    doc_->AddNewGraphic(front);
    // The 0 replaces the selection, leaving one shape and no text. That is why grouping, which
    // needs two objects, and bold, which needs a text, are disabled below.
    doc_->GetGraphicSelection()->SelectObject(back, doc_->m_annotationLayer.m_annotations, 0);

    EXPECT_EQ(Update(ID_ANNOT_TO_FRONT).enable, 1);
    EXPECT_EQ(Update(ID_ANNOT_GROUP).enable, 0);
    EXPECT_EQ(Update(ID_ANNOT_TEXT_BOLD).enable, 0);
    Command(ID_ANNOT_FILL_NONE);
    EXPECT_EQ(LastStep(), IDS_ANNOT_STEP_FILL);
    EXPECT_EQ(back->GetFill()->GetType(), 0u);
    // The shape that is not selected keeps its fill, so the command reached the selection and not
    // the whole layer.
    EXPECT_NE(front->GetFill()->GetType(), 0u);
    Command(ID_ANNOT_OUTLINE_THIN);
    EXPECT_EQ(LastStep(), IDS_ANNOT_STEP_OUTLINE);
    EXPECT_EQ(back->GetOutline()->GetWidth(), 7112);
    Command(ID_ANNOT_TO_FRONT);
    EXPECT_EQ(LastStep(), IDS_ANNOT_STEP_FRONT);
    // The first child is the front-most. This object was added first and thus began behind the
    // other.
    EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChild(0), back);
}

// ---- the rules against the Python reference ----

TEST(AnnotCmdRules, MatchTheReference) {
    // Opened relative to the working directory. Every line starts with a kind and a command id,
    // followed by the input and the wanted result; numbers are decimal, colours are the bytes as
    // Hex writes them.
    std::ifstream in("annotcmds_reference.txt");
    ASSERT_TRUE(in.is_open()) << "annotcmds_reference.py writes it first";
    std::string line;
    int counts[4] = {};
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        std::istringstream f(line);
        std::string kind;
        UINT cmd = 0;
        f >> kind >> cmd;
        if (kind == "style") {
            uint32_t word = 0, groups = 0, want = 0;
            f >> word >> groups >> want;
            TextFormatRecord change;
            // Filled with a non-zero pattern, so that a field AnnotBuildStyleChange leaves
            // untouched shows up in the byte comparison below.
            std::memset(&change, 0xb0, sizeof change);
            AnnotBuildStyleChange(cmd, word, &change);
            EXPECT_EQ(change.groupMask, groups);
            EXPECT_EQ(change.font.styleWord, want);
            TextFormatRecord zero;
            // The expected record: zero everywhere but for the two values already checked above.
            // Any other byte that differs was not cleared.
            std::memset(&zero, 0, sizeof zero);
            zero.groupMask = change.groupMask;
            zero.font.styleWord = change.font.styleWord;
            EXPECT_EQ(std::memcmp(&zero, &change, sizeof zero), 0) << "the rest is cleared";
            ++counts[0];
        } else if (kind == "check") {
            uint32_t word = 0;
            int want = 0;
            f >> word >> want;
            EXPECT_EQ(AnnotStyleChecked(cmd, word) ? 1 : 0, want);
            ++counts[1];
        } else if (kind == "tint") {
            std::string from, want;
            f >> from >> want;
            ClrColor c = ColorFromHex(from);
            MakeTintColor(cmd, &c);
            // Comparing all bytes also catches a component or palette type that the tint should
            // have left or cleared.
            EXPECT_EQ(Hex(&c, sizeof c), want);
            ++counts[2];
        } else if (kind == "width") {
            int32_t want = 0;
            f >> want;
            EXPECT_EQ(OutlineWidthForCommand(cmd), want);
            ++counts[3];
        } else {
            ADD_FAILURE() << "unknown line";
        }
    }
    // Guards against an empty or cut-off file: without this a kind that does not occur would pass
    // unseen.
    for (int n : counts) EXPECT_GT(n, 0) << "every kind of case is in the file";
}

// An id outside the tables fails an assertion and goes on with 50 and 100.
TEST(AnnotCmdRules, UnknownIdsFallBack) {
    // Answers the assertion's message box with Ignore, so the functions go on to their fallback
    // and no box waits for a user.
    testsupport::MessageBoxRecorder boxes(IDIGNORE);
    EXPECT_EQ(OutlineWidthForCommand(33066), 50);
    // The contrast to the next line: 90 percent exists among the outline tints, while the id after
    // the fill tint of 100, 33096, is unknown and falls back to 100.
    EXPECT_EQ(AnnotTintPercent(33079), 90);
    EXPECT_EQ(AnnotTintPercent(33097), 100) << "no 90 percent fill tint";
}

}  // namespace
