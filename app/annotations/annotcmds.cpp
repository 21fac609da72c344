// The annotation layer's editing commands: z-order, grouping, fitting a text to a path,
// the map-anchor toggle, text styles, outline and fill commands, and their update rules.
// Each changing command is one named undo step.
#include "app/annotations/annotcmds.h"

#include <cstring>
#include <vector>

#include "app/annotations/annotdoc.h"
#include "base/base.h"
#include "fills/fills.h"
#include "objects/objects.h"
#include "resources/resource.h"
#include "text/textengine.h"

namespace {

// Assertions of these commands are reported under the document's graphics source.
const char kAssertSource[] = "mpgfxdoc.cpp";

// Owner for the colour, pen and fill dialogs; null when there is no main window or it has no
// handle.
HWND MainWindowHandle() {
    CWnd *main = AfxGetMainWnd();
    return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

// The range test relies on the tint ids being consecutive, 33074 to 33080 here and 33091 to 33096
// for fills.
bool IsOutlineTint(UINT id) { return id >= ID_ANNOT_OUTLINE_TINT_0 && id <= ID_ANNOT_OUTLINE_TINT_100; }
bool IsFillTint(UINT id) { return id >= ID_ANNOT_FILL_TINT_0 && id <= ID_ANNOT_FILL_TINT_100; }

// The face style with one of bold and italic turned over: alone is the style with that
// one only, other the style with the other only. 0 for a style that is none of the four.
uint32_t ToggledStyle(uint32_t style, uint32_t alone, uint32_t other) {
    // For Bold (alone 4096, other 128): 4096 gives 64, 8192 gives 128, 64 or 0 gives 4096, and 128
    // gives 8192.
    if (style == alone) return ANNOT_STYLE_REGULAR;
    if (style == ANNOT_STYLE_BOLD_ITALIC) return other;
    if (style == 0 || style == ANNOT_STYLE_REGULAR) return alone;
    if (style == other) return ANNOT_STYLE_BOLD_ITALIC;
    return 0;
}

// The record a tint or width command starts from: the object's own colour, so that a
// spot ink stays a spot tint, or an empty record when it has none.
ClrColor StartingColor(const ClrColor *current) {
    ClrColor color;
    // The cleared record is not a spot colour, so MakeTintColor turns it into a CMYK black tint.
    std::memset(&color, 0, sizeof color);
    if (current != nullptr) color = *current;
    return color;
}

// A text found with a path object, and no rectangle, star or ellipse among the members
// (their outlines are not paths a text can follow here).
bool CanFitTextToPath(WGraphicSelection *selection) {
    // Both callers pass m_annotationSel unchecked, so null is handled here; the null outputs ask
    // whether the pair exists without fetching it.
    if (selection == nullptr || !selection->FindTextAndPath(nullptr, nullptr)) return false;
    for (WGraphicObject *member : selection->GetChildren())
        if (member->IsGeometryKindOf(RUNTIME_CLASS(WGeoRect)) || member->IsGeometryKindOf(RUNTIME_CLASS(WGeoStar)) ||
            member->IsGeometryKindOf(RUNTIME_CLASS(WGeoEllipse)))
            return false;
    return true;
}

}  // namespace

// ---- shared rules ----

int32_t OutlineWidthForCommand(UINT command) {
    switch (command) {
        case ID_ANNOT_OUTLINE_HAIRLINE: return 762;
        case ID_ANNOT_OUTLINE_THIN: return 7112;
        case ID_ANNOT_OUTLINE_MEDIUM: return 28194;
        case ID_ANNOT_OUTLINE_THICK: return 56388;
        default: break;
    }
    // If execution goes on after the assertion, the caller still gets a usable width.
    AssertFailed(kAssertSource, __LINE__);
    return 50;
}

int AnnotTintPercent(UINT command) {
    // Outline and fill tints side by side; fills have no 90 percent.
    static const struct {
        UINT outline, fill;
        int percent;
    } kTints[] = {{33074, 33091, 0},  {33075, 33092, 10}, {33076, 33093, 30}, {33077, 33094, 50},
                  {33078, 33095, 70}, {33079, 0, 90},     {33080, 33096, 100}};
    // The test for a zero fill id keeps command 0 from matching the 90 percent row, which has no
    // fill command; it reaches the assertion instead.
    for (const auto &tint : kTints)
        if (command == tint.outline || (tint.fill != 0 && command == tint.fill)) return tint.percent;
    AssertFailed(kAssertSource, __LINE__);
    return 100;
}

void MakeTintColor(UINT command, ClrColor *color) {
    // Looked up before the null test, so an unknown command fails its assertion even without a
    // record.
    const int percent = AnnotTintPercent(command);
    if (color == nullptr) return;
    // Must be read before the memset, which wipes the model.
    const bool spot = color->model == CLR_SPOT;
    std::memset(color, 0, sizeof *color);
    if (spot) {
        color->model = CLR_SPOT;
        color->paletteType = 3;
        ClrSetShort(color, 0, 0);
        ClrSetShort(color, 2, percent);
    } else {
        color->model = CLR_CMYK_PERCENT;
        color->paletteType = 5;
        // K alone carries the tint and the other components stay 0: command 33076 gives K 30.
        color->comp[3] = static_cast<uint8_t>(percent);
    }
}

void AnnotBuildStyleChange(UINT command, uint32_t styleWord, TextFormatRecord *change) {
    if (change == nullptr) return;
    // Cleared first, so an unknown command or style leaves groupMask 0, which names no group to
    // change.
    std::memset(change, 0, sizeof *change);
    // Drops the underline bits from 18 up. Bold with a single underline is 4096 + 262144 = 266240,
    // and s is 4096.
    const uint32_t s = styleWord & ANNOT_STYLE_VALUE_MASK;
    uint32_t style = 0;
    switch (command) {
        case ID_ANNOT_TEXT_BOLD: style = ToggledStyle(s, ANNOT_STYLE_BOLD, ANNOT_STYLE_ITALIC); break;
        case ID_ANNOT_TEXT_ITALIC: style = ToggledStyle(s, ANNOT_STYLE_ITALIC, ANNOT_STYLE_BOLD); break;
        case ID_ANNOT_TEXT_UNDERLINE: {
            // Kinds other than none and single stay what they are: the change is empty.
            uint32_t kind = (styleWord >> ANNOT_UNDERLINE_SHIFT) & ANNOT_UNDERLINE_MASK;
            if (kind == 1) kind = 0;
            else if (kind == 0) kind = 1;
            // The group is set for each kind: 0 and 1 swap, while a kind such as 3 is written back
            // as 3.
            change->groupMask = TF_STYLE_UNDERLINE;
            change->font.styleWord = kind << ANNOT_UNDERLINE_SHIFT;
            return;
        }
        default: return;
    }
    // ToggledStyle did not know the style value, so the record stays cleared.
    if (style == 0) return;
    change->groupMask = TF_STYLE_FACE;
    change->font.styleWord = style;
}

// Bold-italic checks both the bold and the italic box. Underline is checked for kind 1 alone, the
// kind that the toggle switches on and off.
BOOL AnnotStyleChecked(UINT command, uint32_t styleWord) {
    const uint32_t s = styleWord & ANNOT_STYLE_VALUE_MASK;
    switch (command) {
        case ID_ANNOT_TEXT_BOLD: return s == ANNOT_STYLE_BOLD || s == ANNOT_STYLE_BOLD_ITALIC;
        case ID_ANNOT_TEXT_ITALIC: return s == ANNOT_STYLE_ITALIC || s == ANNOT_STYLE_BOLD_ITALIC;
        case ID_ANNOT_TEXT_UNDERLINE: return ((styleWord >> ANNOT_UNDERLINE_SHIFT) & ANNOT_UNDERLINE_MASK) == 1;
        default: return FALSE;
    }
}

WGraphicText *AnnotTextObjectOf(WGraphicObject *object) {
    // The object's class and its geometry's class are tested separately; the first test is what
    // makes the static_cast below valid.
    if (object == nullptr || !object->IsKindOf(RUNTIME_CLASS(WGraphicText)) ||
        !object->IsGeometryKindOf(RUNTIME_CLASS(WGeoText)))
        return nullptr;
    return static_cast<WGraphicText *>(object);
}

WGeoText *AnnotTextGeometryOf(WGraphicObject *object) {
    WGraphicText *text = AnnotTextObjectOf(object);
    return text != nullptr ? text->GetTextGeometry() : nullptr;
}

// ---- handlers ----

WGraphicObject *CAnnotationLayer::GetFirstSelectedGraphic() const {
    // A non-null result also proves that m_annotationSel exists and has a member, so the handlers
    // below use it without testing it again.
    return m_annotationSel != nullptr && m_annotationSel->GetCount() > 0 ? m_annotationSel->GetChild(0) : nullptr;
}

void CAnnotationLayer::AnchorGraphicFromBounds(WGraphicObject *object) {
    if (object == nullptr) return;
    // AnnotRectsIntersect normalises both rectangles first, so bounds with top above bottom work
    // too. Rectangles that merely touch at an edge do not intersect, and the object is then free.
    object->SetAttributes(AnnotRectsIntersect(object->GetBounds(), m_annotationClip) ? ANNOT_ANCHORED : ANNOT_FREE, 1);
}

void CAnnotationLayer::OnBringToFront(UINT nID) {
    if (GetFirstSelectedGraphic() == nullptr) return;
    // Comes after the guard, so that an empty selection leaves no step, and before the change,
    // because it saves the selection as it stands for undo. It also discards any pending edit of
    // the document.
    BeginGraphicTransaction(IDS_ANNOT_STEP_FRONT);
    // One handler serves two commands: the argument is 1 for the one-place command and 0 for the
    // other.
    m_annotationSel->BringToFront(nID == ID_ANNOT_FORWARD_ONE ? 1 : 0);
}

void CAnnotationLayer::OnSendToBack(UINT nID) {
    if (GetFirstSelectedGraphic() == nullptr) return;
    BeginGraphicTransaction(IDS_ANNOT_STEP_BACK);
    m_annotationSel->SendToBack(nID == ID_ANNOT_BACK_ONE ? 1 : 0);
}

void CAnnotationLayer::OnGroup() {
    // The same condition as OnUpdateGroup, tested again in case the command arrives without its
    // update rule having run.
    if (m_annotationSel == nullptr || m_annotationSel->GetCount() < 2) return;
    BeginGraphicTransaction(IDS_ANNOT_STEP_GROUP);
    // The new group gets its anchor word from its own bounds, not from the words its members had.
    // A null result is ignored by AnchorGraphicFromBounds.
    AnchorGraphicFromBounds(m_annotationSel->GroupMembers());
}

void CAnnotationLayer::OnUngroup() {
    if (m_annotationSel == nullptr || !m_annotationSel->AllMembersAreGroups()) return;
    BeginGraphicTransaction(IDS_ANNOT_STEP_UNGROUP);
    m_annotationSel->UngroupMembers();
    // Each freed member is judged by its own bounds: one lying outside the map becomes free even
    // if its group was anchored. The loop runs over a copy of the list, so changes to the
    // selection while words are set cannot upset it.
    for (WGraphicObject *member : std::vector<WGraphicObject *>(m_annotationSel->GetChildren()))
        AnchorGraphicFromBounds(member);
}

void CAnnotationLayer::OnFitTextToPath() {
    if (!CanFitTextToPath(m_annotationSel)) return;
    BeginGraphicTransaction(IDS_ANNOT_STEP_FIT_PATH);
    m_annotationSel->FitTextToPath(nullptr);
}

void CAnnotationLayer::OnToggleMapAnchor() {
    WGraphicObject *first = GetFirstSelectedGraphic();
    if (first == nullptr) return;
    // A step of its own: recorded into the step before, its undo would also undo that.
    BeginGraphicTransaction(IDS_ANNOT_STEP_ANCHOR);
    // Only the first selected object is toggled, and any word other than ANNOT_ANCHORED becomes
    // anchored.
    first->SetAttributes(first->GetAttributes() == ANNOT_ANCHORED ? ANNOT_FREE : ANNOT_ANCHORED, 1);
}

void CAnnotationLayer::OnTextStyle(UINT nID) {
    // The text object is kept as well as its geometry, because the format is read from the
    // geometry but applied through the object.
    WGraphicText *text = AnnotTextObjectOf(GetFirstSelectedGraphic());
    WGeoText *geometry = text != nullptr ? text->GetTextGeometry() : nullptr;
    if (geometry == nullptr) return;
    TextFormatRecord current, change;
    std::memset(&current, 0, sizeof current);
    geometry->GetTextFormat(&current);
    // The toggle starts from the text's present style word, the same word OnUpdateTextStyle reads
    // for the check mark, so box and command agree.
    AnnotBuildStyleChange(nID, current.font.styleWord, &change);
    BeginGraphicTransaction(IDS_ANNOT_STEP_TEXT_ATTRIBUTES);
    text->ApplyTextFormat(&change);
}

void CAnnotationLayer::OnOutlineCommand(UINT nID) {
    WGraphicObject *first = GetFirstSelectedGraphic();
    WOutlineHandle *current = first != nullptr ? first->GetOutline() : nullptr;
    // The first selected object supplies the starting outline; the result goes to the whole
    // selection.
    if (current == nullptr) return;
    // The two dialogs edit a copy of the current outline. The other commands start from a default
    // outline and take over just the colour or width they need.
    const bool editsCopy = nID == ID_ANNOT_OUTLINE_PEN || nID == ID_ANNOT_OUTLINE_COLOR;
    WOutlineHandle *work =
        editsCopy ? WOutlineHandle::ConstructCopy(nullptr, current) : WOutlineHandle::ConstructDefault(0, nullptr);
    if (work == nullptr) return;
    int32_t changed = 0;
    if (nID == ID_ANNOT_OUTLINE_PEN) {
        changed = work->EditWithDialog(MainWindowHandle());
    } else if (nID == ID_ANNOT_OUTLINE_COLOR) {
        changed = work->EditColor(MainWindowHandle());
    } else if (nID == ID_ANNOT_OUTLINE_NONE) {
        changed = work->SetNone();
    } else if (IsOutlineTint(nID)) {
        ClrColor tint = StartingColor(current->GetColor());
        MakeTintColor(nID, &tint);
        // The working outline is a default one, so the present width has to be carried over or a
        // tint would also change the width.
        work->SetWidth(current->GetWidth());
        changed = work->SetColor(&tint);
    } else {
        // An outline without a colour (none) is drawn black.
        ClrColor color = StartingColor(current->GetColor());
        // StartingColor gave an empty record here, and the 100 percent tint makes it CMYK with K
        // 100.
        if (current->GetColor() == nullptr) MakeTintColor(ID_ANNOT_OUTLINE_TINT_100, &color);
        work->SetColor(&color);
        changed = work->SetWidth(OutlineWidthForCommand(nID));
    }
    // The step is opened only once something has changed, so an edit that reports no change leaves
    // neither an undo step nor a touched selection.
    if (changed) {
        BeginGraphicTransaction(IDS_ANNOT_STEP_OUTLINE);
        m_annotationSel->SetOutline(work);
    }
    // The working outline belongs to this function and is deleted whether or not it was applied.
    delete work;
}

void CAnnotationLayer::OnFillCommand(UINT nID) {
    WGraphicObject *first = GetFirstSelectedGraphic();
    WFillHandle *current = first != nullptr ? first->GetFill() : nullptr;
    if (current == nullptr) return;
    // None and the tints replace the fill, so they start from a default one; the editing commands
    // start from a copy to show the current settings.
    const bool fresh = nID == ID_ANNOT_FILL_NONE || IsFillTint(nID);
    WFillHandle *work = fresh ? WFillHandle::ConstructDefault(0, nullptr) : WFillHandle::ConstructCopy(nullptr, current);
    if (work == nullptr) return;
    // Handled apart from the rest: the step is recorded without asking whether anything changed.
    if (nID == ID_ANNOT_FILL_NONE) {
        BeginGraphicTransaction(IDS_ANNOT_STEP_FILL);
        work->SetNone();
        m_annotationSel->SetFill(work);
        delete work;
        return;
    }
    const HWND main = MainWindowHandle();
    int32_t changed = 0;
    switch (nID) {
        case ID_ANNOT_FILL_UNIFORM: changed = work->EditUniform(main); break;
        case ID_ANNOT_FILL_FOUNTAIN: changed = work->EditFountain(main, 0); break;
        case ID_ANNOT_FILL_TWO_COLOR: changed = work->EditTwoColorPattern(main); break;
        case ID_ANNOT_FILL_VECTOR: changed = work->EditVectorPattern(main); break;
        case ID_ANNOT_FILL_TEXTURE: changed = work->EditTexture(main, 256, 256); break;
        // The fill tints arrive here. Any other id would fail the assertion in AnnotTintPercent
        // and count as 100 percent.
        default: {
            // A fill without a uniform colour starts from an empty record and so becomes a black
            // tint.
            ClrColor tint = StartingColor(current->GetUniformColor());
            MakeTintColor(nID, &tint);
            changed = work->SetUniformColor(&tint);
            break;
        }
    }
    // As with outlines, no change means no step, and the selection keeps its fill.
    if (changed) {
        BeginGraphicTransaction(IDS_ANNOT_STEP_FILL);
        m_annotationSel->SetFill(work);
    }
    delete work;
}

// ---- update rules ----

void CAnnotationLayer::OnUpdateNeedsSelection(CCmdUI *pCmdUI) {
    pCmdUI->Enable(GetFirstSelectedGraphic() != nullptr);
}

void CAnnotationLayer::OnUpdateGroup(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_annotationSel != nullptr && m_annotationSel->GetCount() >= 2);
}

void CAnnotationLayer::OnUpdateUngroup(CCmdUI *pCmdUI) {
    pCmdUI->Enable(m_annotationSel != nullptr && m_annotationSel->AllMembersAreGroups());
}

void CAnnotationLayer::OnUpdateFitTextToPath(CCmdUI *pCmdUI) {
    // Shares its test with OnFitTextToPath, so the command is enabled exactly when the handler
    // would act.
    pCmdUI->Enable(CanFitTextToPath(m_annotationSel));
}

void CAnnotationLayer::OnUpdateToggleMapAnchor(CCmdUI *pCmdUI) {
    WGraphicObject *first = GetFirstSelectedGraphic();
    pCmdUI->Enable(first != nullptr);
    // Shows the state of the first selected object, the one OnToggleMapAnchor changes.
    if (first != nullptr) pCmdUI->SetCheck(first->GetAttributes() == ANNOT_ANCHORED ? 1 : 0);
}

void CAnnotationLayer::OnUpdateTextStyle(CCmdUI *pCmdUI) {
    WGeoText *geometry = AnnotTextGeometryOf(GetFirstSelectedGraphic());
    pCmdUI->Enable(geometry != nullptr);
    if (geometry == nullptr) return;
    TextFormatRecord current;
    std::memset(&current, 0, sizeof current);
    geometry->GetTextFormat(&current);
    // The command id picks the style to test, so one rule serves bold, italic and underline.
    pCmdUI->SetCheck(AnnotStyleChecked(pCmdUI->m_nID, current.font.styleWord) ? 1 : 0);
}

void CAnnotationLayer::OnUpdateTextBoxes(CCmdUI *pCmdUI) {
    BOOL any = FALSE;
    // Unlike OnUpdateTextStyle, which looks at the first object alone, one text anywhere in the
    // selection is enough here. With no selection the boxes are disabled.
    if (m_annotationSel != nullptr)
        for (WGraphicObject *member : m_annotationSel->GetChildren())
            if (member->IsGeometryKindOf(RUNTIME_CLASS(WGeoText))) any = TRUE;
    pCmdUI->Enable(any);
}
