/* The outline page. */
#include "fills/ui/woutlinepage.h"

#include <cmath>
#include <cstring>

#include "fills/fills.h"
#include "ui/colour/colourui.h"
#include "graphics/geometry/geometry.h"
#include "ui/look/look.h"
#include "ui/framework/framework.h"
#include "fills/ui/outlinepen.h"
#include "fills/ui/outlineview.h"
#include "base/base.h"
#include "fills/ui/filldialogs.h"

// Runs a property page on its own copy of an outline record: Setup copies the record in, Refresh
// fills the controls from it, and OnCommand changes it as the user works. Dash, arrowhead and
// colour choices go into m_record at once, while the width and the two options wait in their
// controls until Accept or the pen button gathers them. The no-outline switch lives in m_noOutline
// and reaches the record's kind bits in Accept. Accept then calls OnAccepted, so a derived page
// sees a finished record. Setup belongs before the window is created, because OnInitDialog builds
// the colour picker from the context.
IMPLEMENT_DYNAMIC(WOutlinePage, WPropertyPage)

namespace {

// OUTLINEPAGE_NONE and OUTLINEPAGE_APPLY are left out on purpose: with no outline chosen, the user
// must still be able to switch the outline back on and apply that.
const int kPenControls[] = {OUTLINEPAGE_WIDTH, OUTLINEPAGE_WIDTH_LABEL, OUTLINEPAGE_COLOUR,
                            OUTLINEPAGE_DASH,  OUTLINEPAGE_START,       OUTLINEPAGE_END,
                            OUTLINEPAGE_BEHIND_FILL, OUTLINEPAGE_NIB_TRANSFORMED, OUTLINEPAGE_PEN};

// Values of the kind bits within OUTLINE_KIND_MASK; the third kind used here is OUTLINE_DASHED.
constexpr uint16_t kKindNone = 1, kKindSolid = 2;

// Replaces the kind and keeps the other flag bits, so the option bits survive a change of kind.
// The cast is needed because the arithmetic is done in int.
uint16_t WithKind(uint16_t flags, uint16_t kind) {
    return static_cast<uint16_t>((flags & ~OUTLINE_KIND_MASK) | kind);
}

}  // namespace

// Leaves a usable solid outline in the record, which stands if Setup is later given a null record.
WOutlinePage::WOutlinePage() : WResourceTemplateDialog(IDD_OUTLINE_PAGE) {
    EnsurePenDialogLibraries();
    MtxIdentity(&m_transform);
    SetDefaultOutlineRecord(&m_record);
    m_record.flags = WithKind(m_record.flags, kKindSolid);
    m_record.dashCount = 0;
}

WOutlinePage::~WOutlinePage() = default;

// A null record keeps what m_record already holds. No control is touched here; the values reach
// the window through Refresh.
void WOutlinePage::Setup(HWND owner, FillUIContext *context, const OutlineRecord *record) {
    m_owner = owner;
    m_context = context;
    m_defaultUnit = 19;
    if (record != nullptr) std::memcpy(&m_record, record, sizeof m_record);
    MtxIdentity(&m_transform);
}

// Keeps the Apply button and the property page's modified state in step; Accept relies on the
// latter to decide whether there is work to do.
void WOutlinePage::MarkModified(BOOL modified) {
    ::EnableWindow(::GetDlgItem(m_hWnd, OUTLINEPAGE_APPLY), modified);
    SetModified(modified);
}

void WOutlinePage::EnableControls(BOOL enable) {
    for (int id : kPenControls) ::EnableWindow(::GetDlgItem(m_hWnd, id), enable);
}

void WOutlinePage::SetUpWidthBox() {
    // A widthUnit of 255 in the context means that no unit has been chosen yet, so the page falls
    // back to its own default.
    m_unit = m_context != nullptr && m_context->widthUnit != 255 ? m_context->widthUnit : m_defaultUnit;
    NumboxSetup(m_hWnd, OUTLINEPAGE_WIDTH, 12.7, 9144000, m_record.width, UnitGetKindList(1), m_unit, 1, 254,
                UNIT_INTERNAL);
}

BOOL WOutlinePage::OnInitDialog() {
    WPropertyPage::OnInitDialog();
    if (!NumboxInitialize(m_hWnd, OUTLINEPAGE_WIDTH, 0xD0, OUTLINEPAGE_WIDTH_LABEL, 0, 0, nullptr)) return FALSE;
    // Without a colour context no picker is made, and the colour branch of OnCommand makes the
    // same test before it uses one.
    if (m_context != nullptr && m_context->colorContext != nullptr &&
        !ClrPickerCreate(m_context->colorContext, m_hWnd, OUTLINEPAGE_COLOUR, &m_record.color, 0, 1))
        return FALSE;
    return Refresh(0);
}

BOOL WOutlinePage::Refresh(WPARAM mode) {
    // The Apply button is hidden even when the busy test below ends the refresh early.
    if (mode == 1001) ::ShowWindow(::GetDlgItem(m_hWnd, OUTLINEPAGE_APPLY), SW_HIDE);
    if (m_busy) return FALSE;
    // Comes before the controls are filled, so a derived page can still change m_record and have
    // the change shown.
    OnRefresh();
    ::CheckDlgButton(m_hWnd, OUTLINEPAGE_BEHIND_FILL, (m_record.flags & OUTLINE_BEHIND_FILL) ? BST_CHECKED : 0);
    ::CheckDlgButton(m_hWnd, OUTLINEPAGE_NIB_TRANSFORMED, (m_record.flags & OUTLINE_NIB_TRANSFORMED) ? BST_CHECKED : 0);
    for (int id : {OUTLINEPAGE_START, OUTLINEPAGE_END, OUTLINEPAGE_DASH}) InvalidateDlgItem(m_hWnd, id);
    ClrPickerSetColor(m_hWnd, OUTLINEPAGE_COLOUR, &m_record.color);
    SetUpWidthBox();
    NumboxSetDecimals(m_hWnd, OUTLINEPAGE_WIDTH, 5);
    // A record without an outline disables the pen controls and sets the switch, which DrawButton
    // then shows as pressed.
    if ((m_record.flags & OUTLINE_KIND_MASK) == kKindNone) {
        m_noOutline = 1;
        EnableControls(FALSE);
    }
    InvalidateDlgItem(m_hWnd, OUTLINEPAGE_NONE);
    return TRUE;
}

void WOutlinePage::TakeWidthAndOptions(bool rounded) {
    const double width = NumboxGetValue(m_hWnd, OUTLINEPAGE_WIDTH, UNIT_INTERNAL);
    m_record.width = rounded ? GeoRound(width) : static_cast<int32_t>(width);
    m_unit = static_cast<uint8_t>(NumboxGetFormat(m_hWnd, OUTLINEPAGE_WIDTH));
    // Both option bits are cleared first, because the tests below only set bits; otherwise an
    // unchecked box would leave its old bit standing.
    m_record.flags = static_cast<uint16_t>(m_record.flags & ~(OUTLINE_BEHIND_FILL | OUTLINE_NIB_TRANSFORMED));
    if (::IsDlgButtonChecked(m_hWnd, OUTLINEPAGE_BEHIND_FILL) == BST_CHECKED) m_record.flags |= OUTLINE_BEHIND_FILL;
    if (::IsDlgButtonChecked(m_hWnd, OUTLINEPAGE_NIB_TRANSFORMED) == BST_CHECKED)
        m_record.flags |= OUTLINE_NIB_TRANSFORMED;
    // The unit goes back into the context, where SetUpWidthBox looks first the next time it fills
    // the box.
    if (m_context != nullptr) m_context->widthUnit = m_unit;
}

// Works in a fixed order: the controls go into the record, the kind is settled, OnAccepted sees
// the result, and only then is the page marked unmodified.
void WOutlinePage::Accept() {
    if (!IsModified()) return;
    TakeWidthAndOptions(true);
    // When the outline is switched back on, the kind is rebuilt from the dashes: a record of kind
    // none with dashCount 4 becomes dashed, one with dashCount 0 becomes solid. A record that is
    // already solid or dashed keeps its kind.
    if (m_noOutline)
        m_record.flags = WithKind(m_record.flags, kKindNone);
    else if ((m_record.flags & OUTLINE_KIND_MASK) == kKindNone)
        m_record.flags = WithKind(m_record.flags, m_record.dashCount != 0 ? static_cast<uint16_t>(OUTLINE_DASHED) : kKindSolid);
    OnAccepted();
    MarkModified(FALSE);
}

void WOutlinePage::OnOK() {
    Accept();
    WPropertyPage::OnOK();
}

BOOL WOutlinePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case OUTLINEPAGE_BEHIND_FILL:
    case OUTLINEPAGE_NIB_TRANSFORMED: MarkModified(TRUE); return TRUE;
    case OUTLINEPAGE_APPLY:
    case IDOK: Accept(); return TRUE;
    case OUTLINEPAGE_START:
    case OUTLINEPAGE_END:
        // The picker works directly on m_record; a zero answer leaves the page's modified state as
        // it was.
        if (OutlineArrowPicker(m_hWnd, &m_record, id == OUTLINEPAGE_START, id)) {
            InvalidateDlgItem(m_hWnd, id);
            MarkModified(TRUE);
        }
        return TRUE;
    case OUTLINEPAGE_DASH: {
        // The picker gets the button's rectangle in the page's client coordinates; mapping two
        // points converts both corners of the RECT.
        RECT button;
        ::GetWindowRect(::GetDlgItem(m_hWnd, id), &button);
        ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&button), 2);
        const int cell = OutlineDashPicker(&button, m_hWnd, &m_record);
        // A negative cell means nothing was picked. Cell 0 is the solid line, and cell n is
        // library style n - 1, so cell 3 takes styles[2].
        if (cell < 0) return TRUE;
        // The library block stays locked while the style is copied out, since styles points into
        // it.
        const auto *styles = static_cast<const DashStyle *>(MemLock(DashLibGetBlock(), 0));
        if (cell > 0 && styles != nullptr && cell <= DashLibGetCount()) {
            m_record.dashCount = styles[cell - 1].count;
            std::memcpy(m_record.dashes, styles[cell - 1].elements, sizeof m_record.dashes);
            m_record.flags = WithKind(m_record.flags, OUTLINE_DASHED);
        } else if (cell == 0) {
            // The count is cleared together with the kind; a count left over would make Accept
            // choose dashed after no outline had been switched on and off again.
            m_record.dashCount = 0;
            m_record.flags = WithKind(m_record.flags, kKindSolid);
        }
        MemUnlock(DashLibGetBlock());
        InvalidateDlgItem(m_hWnd, id);
        MarkModified(TRUE);
        return TRUE;
    }
    case OUTLINEPAGE_COLOUR:
        if (m_context != nullptr && m_context->colorContext != nullptr &&
            ClrPickerCommand(m_context->colorContext, m_hWnd, wParam, lParam, nullptr, &m_record.color,
                             &m_record.screen, 8586))
            MarkModified(TRUE);
        return TRUE;
    case OUTLINEPAGE_WIDTH:
        // Only these three notifications count as an edit of the width; others from the box are
        // consumed without marking the page.
        if (code == 15 || code == 18 || code == 19) MarkModified(TRUE);
        return TRUE;
    case OUTLINEPAGE_PEN: {
        // The pen dialog edits m_record, so the width and options still waiting in the controls
        // have to be put there first.
        TakeWidthAndOptions(false);
        // Holds the whole flags word, taken after the options were read. A cancelled dialog
        // therefore undoes the change of kind below but keeps the options.
        const uint16_t kind = m_record.flags;
        if ((m_record.flags & OUTLINE_KIND_MASK) == kKindNone && m_record.dashCount != 0)
            m_record.flags = WithKind(m_record.flags, OUTLINE_DASHED);
        if (OutlinePenDialogRun(m_context, m_hWnd, &m_record)) {
            // Keeps count and kind in agreement when the dialog answers with a solid line.
            if ((m_record.flags & OUTLINE_KIND_MASK) == kKindSolid) m_record.dashCount = 0;
            for (int item : {OUTLINEPAGE_START, OUTLINEPAGE_END, OUTLINEPAGE_DASH}) InvalidateDlgItem(m_hWnd, item);
            ClrPickerSetColor(m_hWnd, OUTLINEPAGE_COLOUR, &m_record.color);
            ::CheckDlgButton(m_hWnd, OUTLINEPAGE_BEHIND_FILL, (m_record.flags & OUTLINE_BEHIND_FILL) ? BST_CHECKED : 0);
            ::CheckDlgButton(m_hWnd, OUTLINEPAGE_NIB_TRANSFORMED,
                             (m_record.flags & OUTLINE_NIB_TRANSFORMED) ? BST_CHECKED : 0);
            // The width and the context's unit may both have changed in the dialog, so the box is
            // set up anew.
            SetUpWidthBox();
        } else {
            m_record.flags = kind;
        }
        MarkModified(TRUE);
        return TRUE;
    }
    case OUTLINEPAGE_NONE:
        // Just the switch flips; the record's kind waits for Accept, so pressing the button twice
        // leaves the kind as it was.
        m_noOutline = !m_noOutline;
        EnableControls(!m_noOutline);
        InvalidateDlgItem(m_hWnd, OUTLINEPAGE_NONE);
        MarkModified(TRUE);
        return TRUE;
    default: return WPropertyPage::OnCommand(wParam, lParam);
    }
}

void WOutlinePage::DrawButton(const DRAWITEMSTRUCT *item) {
    // A change of focus has no look of its own on these buttons, so it needs no drawing.
    if (item->itemAction == ODA_FOCUS) return;
    const bool selecting = item->itemAction == ODA_SELECT && (item->itemState & ODS_SELECTED);
    if (item->CtlID == OUTLINEPAGE_NONE) {
        // While the button is held down it shows the state a click would lead to: with m_noOutline
        // 0 it is drawn pressed, with 1 it is drawn released.
        const bool down = selecting ? !m_noOutline : m_noOutline != 0;
        if (m_context != nullptr && m_context->bitmapSet != 0) {
            Ui3DDrawBitmapButton(m_context->bitmapSet, item->hDC, &item->rcItem, 21520, 96, 16, 16, 16, down ? 34 : 32);
        } else {
            RECT content;
            Ui3DDrawButton(item->hDC, &item->rcItem, &content, down ? UI3D_CHECKED : 0);
            DrawCrossedRect(item->hDC, &content);
        }
        return;
    }
    RECT outer = item->rcItem;
    outer.left -= 1;
    outer.bottom += 1;
    // The start arrow button keeps its right edge; the other two are drawn one pixel wider on that
    // side as well.
    if (item->CtlID != OUTLINEPAGE_START) outer.right += 1;
    RECT content;
    Ui3DDrawButton(item->hDC, &outer, &content, selecting ? UI3D_CHECKED : 0);
    RECT inner = outer;
    InflateRect(&inner, -3, -3);
    if (item->CtlID == OUTLINEPAGE_DASH) {
        DashStyle style;
        // The record may still hold dashes while its kind is not dashed; a count of 0 keeps them
        // out of the picture.
        style.count = (m_record.flags & OUTLINE_DASHED) ? m_record.dashCount : 0;
        std::memcpy(style.elements, m_record.dashes, sizeof style.elements);
        DrawDashLine(item->hDC, &inner, 2, &style, 0);
    } else {
        const bool start = item->CtlID == OUTLINEPAGE_START;
        // Draws through the button's window, not through the device context of the message as the
        // other parts do.
        DrawArrowheadInWindow(item->hwndItem, &inner, start ? m_record.startArrow : m_record.endArrow,
                              start ? ARROW_ORIENT_START : ARROW_ORIENT_END);
    }
    if (!selecting) Ui3DDrawCornerGlyph(item->hDC, &outer, 512);
}

LRESULT WOutlinePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case OUTLINEPAGE_REFRESH: return Refresh(wParam);
    case WM_DRAWITEM: {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        if (item != nullptr && (item->CtlID == OUTLINEPAGE_DASH || item->CtlID == OUTLINEPAGE_START ||
                                item->CtlID == OUTLINEPAGE_END || item->CtlID == OUTLINEPAGE_NONE)) {
            DrawButton(item);
            return TRUE;
        }
        break;
    }
    // The picker is taken down while the page's window still exists; the message then goes on to
    // the base class.
    case WM_DESTROY: ClrPickerDestroy(m_hWnd, OUTLINEPAGE_COLOUR); break;
    default: break;
    }
    return WPropertyPage::WindowProc(message, wParam, lParam);
}

void WOutlinePageRegisterControls() {
    NumboxRegisterClass();
    MruControlRegisterClass();
}

void WOutlinePageUnregisterControls() { NumboxUnregisterClass(); }
