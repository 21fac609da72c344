/*
 * Runs a number box: an edit control with a spin column, optionally tied to a label, a unit label
 * and a unit combo from the same dialog. Limits, value and increment are kept in one internal unit
 * and converted when shown or read. ShowValueText is the way into the edit and passes values
 * through Validate; ReadEdit is the way back, and CommitEdit joins the two and notifies the
 * parent. Mouse and key presses share one set of tracking fields, timers and the cleanup in
 * EndPress. Initialize has to come before Setup, since it stores the style and creates the edit.
 */
#include "ui/framework/numbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include <windowsx.h>
// Its SubclassWindow macro would stand for the class library's member of that name in the
// sources compiled after this one.
#undef SubclassWindow

#include "classlib/classlib.h"
#include "ui/look/look.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

namespace {

// Resource library texts and cursor of the box.
constexpr UINT kRangeTextId = 21769;     // five texts: min, max, unit, value, unit
constexpr UINT kRangeCaptionId = 21770;  // the label text follows
constexpr UINT kSpinCursorId = 21590;
constexpr UINT kRepeatDelay = 500;
constexpr UINT kRepeatInterval = 100;
// The time grows by kRepeatInterval per repeat, so the 30th repeat (30 * 100 = 3000) is the first
// to move ten increments.
constexpr DWORD kFastAfter = 3000;  // ms of repeat after which a step is ten increments

// Kinds a unit setter accepts; Setup also takes 22.
bool IsSettableUnit(int32_t unit) { return unit >= 1 && unit <= 21; }

}  // namespace

IMPLEMENT_DYNAMIC(WNumboxCombo, CWnd)
IMPLEMENT_DYNAMIC(WNumbox, CWnd)

// ---- Units combo -------------------------------------------------------------------------

BOOL WNumboxCombo::OnCommand(WPARAM wParam, LPARAM lParam) {
    // The combo's own list reports its selection change to the combo first.
    if (HIWORD(wParam) == 1 && m_pNumbox != nullptr) {
        // The combo handles the message first, so that the selection read by SetUnitFromCombo is
        // the new one.
        Default();
        m_pNumbox->SetUnitFromCombo(0);
        return TRUE;
    }
    return CComboBox::OnCommand(wParam, lParam);
}

// ---- Construction ------------------------------------------------------------------------

WNumbox::WNumbox() { m_edit.m_pNumbox = this; }

WNumbox::~WNumbox() {
    // Companions are the dialog's own items: give them back before the objects go.
    CWnd *companions[] = {m_pLabel, m_pUnitLabel, m_pCombo};
    // Unsubclassing leaves the dialog's windows alive with their former procedures. An object
    // whose subclassing failed has a null m_hWnd and is just deleted.
    for (CWnd *pWnd : companions) {
        if (pWnd != nullptr && pWnd->m_hWnd != nullptr) pWnd->UnsubclassWindow();
        delete pWnd;
    }
    if (m_pWideEdit != nullptr) m_pWideEdit->m_bCommit = 0;  // the box is going: nothing to commit to
    delete m_pWideEdit;
}

// The box frees itself after its window is gone, so it has to be created with new and must not be
// deleted again by its owner.
void WNumbox::PostNcDestroy() { delete this; }

BOOL WNumbox::Initialize(void *, DWORD dwStyle, int nLabelId, int nUnitLabelId, int nComboId,
                         NumboxValidateProc pfnValidate) {
    if ((dwStyle & (NBX_RANGEBOX | NBX_KEEPVALUE)) == 0) dwStyle |= NBX_SILENT;
    m_dwStyle = dwStyle;
    m_pfnValidate = pfnValidate;
    // The rectangles have to be computed first, because the edit is created with m_rcEdit.
    LayOut();
    // A further call keeps an existing edit and existing companions; it replaces the style and the
    // validator and adds companions that are still absent.
    if (m_edit.m_hWnd == nullptr) {
        DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP;
        if ((dwStyle & NBX_NOAUTOHSCROLL) == 0) style |= ES_AUTOHSCROLL;
        if (!m_edit.CreateEx(WS_EX_CLIENTEDGE, "EDIT", "", style, m_rcEdit, this, NBX_EDIT_ID)) return FALSE;
        HWND hParent = ::GetParent(m_hWnd);
        HFONT hFont = reinterpret_cast<HFONT>(::SendMessageA(hParent, WM_GETFONT, 0, 0));
        if (hFont != nullptr) m_edit.SetFont(hFont, FALSE);
    }
    CWnd *pParent = GetParent();
    // An id of 0 or less means the box has no such companion. The result of subclassing is not
    // tested here; the other methods check m_hWnd before they use a companion.
    if (nComboId > 0 && m_pCombo == nullptr) {
        m_pCombo = new (std::nothrow) WNumboxCombo;
        if (m_pCombo == nullptr) return FALSE;
        m_pCombo->m_pNumbox = this;
        m_pCombo->SubclassDlgItem(static_cast<UINT>(nComboId), pParent);
    }
    if (nUnitLabelId > 0 && m_pUnitLabel == nullptr) {
        m_pUnitLabel = new (std::nothrow) CStatic;
        if (m_pUnitLabel == nullptr) return FALSE;
        m_pUnitLabel->SubclassDlgItem(static_cast<UINT>(nUnitLabelId), pParent);
    }
    if (nLabelId > 0 && m_pLabel == nullptr) {
        m_pLabel = new (std::nothrow) CStatic;
        if (m_pLabel == nullptr) return FALSE;
        m_pLabel->SubclassDlgItem(static_cast<UINT>(nLabelId), pParent);
    }
    return TRUE;
}

void WNumbox::LayOut() {
    RECT rc;
    GetClientRect(&rc);
    m_rcEdit = {rc.left, rc.top, rc.right - NBX_SPIN_WIDTH, rc.bottom};
    // The spin column sits 3 pixels in from the top and bottom and 2 from the right; OnPaintBox
    // draws its joining lines in those margins.
    m_rcSpin = {rc.right - NBX_SPIN_WIDTH, rc.top + 3, rc.right - 2, rc.bottom - 3};
}

// Splits the spin column into an up arrow, a thin drag strip and a down arrow; a null pointer
// skips that result. A column from 3 to 19 gives 3 to 10, 10 to 12 and 12 to 19. With the odd
// height of 3 to 20, the strip grows to 10 to 13, so both arrows stay 7 high. Arrows taller than
// they are wide each give one more pixel to the strip.
void WNumbox::GetArrowRects(RECT *pUp, RECT *pDown, RECT *pStrip) const {
    const RECT &s = m_rcSpin;
    RECT up = s, down = s;
    up.bottom = s.top + (s.bottom - s.top) / 2 - 1;
    down.top = up.bottom + 2;
    if (up.right - up.left < up.bottom - up.top) {
        up.bottom -= 1;
        down.top += 1;
    }
    if ((s.bottom - s.top) % 2 != 0) down.top += 1;
    if (pUp != nullptr) *pUp = up;
    if (pDown != nullptr) *pDown = down;
    if (pStrip != nullptr) *pStrip = {s.left, up.bottom, s.right, down.top};
}

// ---- Conversions -------------------------------------------------------------------------

double WNumbox::ToInternal(double dValue, int32_t nUnit) const {
    // Unit -1 marks a value that is already in the internal unit, here and in FromInternal.
    return nUnit == -1 ? dValue : UnitToInternal(nUnit, m_dReference, dValue);
}

double WNumbox::FromInternal(double dValue, int32_t nUnit) const {
    return nUnit == -1 ? dValue : UnitFromInternal(nUnit, m_dReference, dValue);
}

// ---- Setup -------------------------------------------------------------------------------

BOOL WNumbox::Setup(double dMin, double dMax, double dValue, const int32_t *pUnits, int32_t nUnit,
                    double dConversion, double dIncrement, int32_t nSourceUnit) {
    // The conversion has to be stored before the limits are converted, since ToInternal uses
    // m_dReference. When both styles are set, a nonzero conversion goes to the scale; a zero one
    // goes to the reference.
    if (dConversion != 0.0 && (m_dwStyle & NBX_SCALE) != 0)
        m_dScale = dConversion;
    else if ((m_dwStyle & NBX_REFERENCE) != 0)
        m_dReference = dConversion;
    m_dMin = ToInternal(dMin, nSourceUnit);
    m_dMax = ToInternal(dMax, nSourceUnit);
    m_dValue = ToInternal(dValue, nSourceUnit);
    m_dIncrement = ToInternal(dIncrement, nSourceUnit);
    if (pUnits != nullptr) {
        // The list is kept by pointer and read again when the combo changes, so it has to outlive
        // the box.
        m_pUnits = pUnits;
        m_nUnit = nUnit;
    } else {
        // Without a list the box holds plain numbers.
        m_pUnits = UnitGetKindList(UNIT_NAME_THIRD);
        m_nUnit = nUnit == UNIT_INTERNAL ? UNIT_INTERNAL : UNIT_PLAIN_21;
    }
    m_nDefaultUnit = m_nUnit;
    const int nComboId = GetComboId();
    if (nComboId > 0) {
        HWND hParent = ::GetParent(m_hWnd);
        UnitFillDlgItem(hParent, nComboId, m_pUnits, UNIT_NAME_FIRST | UNIT_CTL_COMBO);
        UnitSelectDlgItem(hParent, nComboId, UNIT_NAME_FIRST | UNIT_CTL_COMBO, m_nUnit);
    }
    // A kind outside 1 to UNIT_INTERNAL returns FALSE, but the limits, the value and the combo
    // have already been set by then.
    if (m_nUnit < 1 || m_nUnit > UNIT_INTERNAL) return FALSE;
    return SelectUnit(m_nUnit);
}

// Returns 0 when there is no live combo, and callers take that as nothing to fill or select.
int WNumbox::GetComboId() const {
    return m_pCombo != nullptr && m_pCombo->m_hWnd != nullptr ? m_pCombo->GetDlgCtrlID() : 0;
}

// ---- Values ------------------------------------------------------------------------------

BOOL WNumbox::SetValue(double dValue, int32_t nUnit) { return ShowValueText(ToInternal(dValue, nUnit)); }

double WNumbox::GetValue(int32_t nUnit) {
    // A blank box keeps its stored value: reading the empty text would replace it by 0.
    if ((m_dwStyle & NBX_KEEPVALUE) == 0 && m_bHasValue && m_edit.m_hWnd != nullptr) {
        // The typed text counts even before it is committed. With limits 0 to 100 and 250 in the
        // edit, the result and the stored value become 100, while the text stays as typed until
        // the next display.
        double d = m_dValue;
        ReadEdit(&d);
        if (d < m_dMin) d = m_dMin;
        if (d > m_dMax) d = m_dMax;
        m_dValue = d;
    }
    return FromInternal(m_dValue, nUnit);
}

void WNumbox::SetMinimum(double dValue, int32_t nUnit) {
    m_dMin = ToInternal(dValue, nUnit);
    // Redisplay sends the stored value through Validate again, so unless NBX_KEEPVALUE is set a
    // shown value is checked against the new limit: with no validator, 5 becomes 10 under a
    // minimum of 10.
    Redisplay();
}

void WNumbox::SetMaximum(double dValue, int32_t nUnit) {
    m_dMax = ToInternal(dValue, nUnit);
    Redisplay();
}

double WNumbox::GetMinimum(int32_t nUnit) const { return FromInternal(m_dMin, nUnit); }
double WNumbox::GetMaximum(int32_t nUnit) const { return FromInternal(m_dMax, nUnit); }

void WNumbox::SetIncrement(double dValue, int32_t nUnit) {
    double d = ToInternal(dValue, nUnit);
    // The cap uses the current maximum, so set the maximum first. The test against 0 comes second
    // and wins when the maximum is negative. A result of 0 selects the unit's default increment.
    if (d > m_dMax) d = m_dMax;
    if (d < 0.0) d = 0.0;
    m_dIncrement = d;
}

double WNumbox::GetDefaultIncrement() const {
    // The second column takes precedence when both styles are set.
    const int column = (m_dwStyle & NBX_INCCOLUMN2) != 0 ? 2 : (m_dwStyle & NBX_INCCOLUMN1) != 0 ? 1 : 0;
    return UnitGetDefaultIncrement(m_nUnit, column, 1);
}

double WNumbox::GetIncrement(int32_t nUnit) const {
    double d = m_dIncrement;
    // The default increment is given in the current unit, so it is made internal before the common
    // conversion below.
    if (d == 0.0) d = UnitToInternal(m_nUnit, m_dReference, GetDefaultIncrement());
    return FromInternal(d, nUnit);
}

void WNumbox::SetDecimals(int nDecimals) {
    m_nDecimals = nDecimals;
    Redisplay();
}

BOOL WNumbox::SetConversion(int nKind, double dValue) {
    // A scale of 0 is stored as 1, which leaves numbers unscaled.
    if (nKind == NBX_CONV_SCALE)
        m_dScale = dValue == 0.0 ? 1.0 : dValue;
    else if (nKind == NBX_CONV_REFERENCE)
        m_dReference = dValue;
    Redisplay();
    return TRUE;
}

double WNumbox::GetConversion(int nKind) const {
    if (nKind == NBX_CONV_SCALE) return m_dScale;
    if (nKind == NBX_CONV_REFERENCE) return m_dReference;
    return -1.0;
}

// ---- Units -------------------------------------------------------------------------------

BOOL WNumbox::SetUnit(int32_t nUnit) { return IsSettableUnit(nUnit) ? SelectUnit(nUnit) : FALSE; }

BOOL WNumbox::SetUnitFromCombo(int nComboId) {
    // An id of 0 stands for the box's own combo, which is how WNumboxCombo calls this.
    if (nComboId == 0) nComboId = GetComboId();
    if (nComboId <= 0 || m_pUnits == nullptr) return FALSE;
    const int32_t nUnit = UnitGetSelectedKind(::GetParent(m_hWnd), nComboId, m_pUnits, UNIT_CTL_COMBO);
    return IsSettableUnit(nUnit) ? SelectUnit(nUnit) : FALSE;
}

// The stored value is internal, so changing the unit just formats it again in the new one. The
// unit label and the combo are then brought into line.
BOOL WNumbox::SelectUnit(int32_t nUnit) {
    m_nUnit = nUnit;
    Redisplay();
    if (m_pUnitLabel != nullptr && m_pUnitLabel->m_hWnd != nullptr)
        m_pUnitLabel->SetWindowText(
            UnitGetName(nUnit, (m_dwStyle & NBX_THIRDNAME) != 0 ? UNIT_NAME_THIRD : UNIT_NAME_FIRST));
    const int nComboId = GetComboId();
    if (nComboId > 0)
        UnitSelectDlgItem(::GetParent(m_hWnd), nComboId, UNIT_NAME_FIRST | UNIT_CTL_COMBO, nUnit);
    return TRUE;
}

BOOL WNumbox::SetDefaultUnit(int32_t nUnit) {
    if (!IsSettableUnit(nUnit)) return FALSE;
    m_nDefaultUnit = nUnit;
    // With m_bAutoUnit set the new default is also shown at once; otherwise it is just remembered.
    if (m_bAutoUnit) return SelectUnit(nUnit);
    return TRUE;
}

// ---- Window state ------------------------------------------------------------------------

void WNumbox::Enable(BOOL bEnable) {
    CWnd *windows[] = {this, &m_edit, m_pLabel, m_pUnitLabel, m_pCombo};
    for (CWnd *pWnd : windows)
        if (pWnd != nullptr && pWnd->m_hWnd != nullptr) pWnd->EnableWindow(bEnable);
    Invalidate();
}

void WNumbox::Show(int nCmdShow) {
    CWnd *windows[] = {this, &m_edit, m_pLabel, m_pUnitLabel, m_pCombo};
    for (CWnd *pWnd : windows)
        if (pWnd != nullptr && pWnd->m_hWnd != nullptr) pWnd->ShowWindow(nCmdShow);
    Invalidate();
}

// Blanking empties the edit but keeps m_dValue, so setting the flag again brings the old number
// back. While the flag is 0, Redisplay and Step do nothing.
void WNumbox::SetHasValue(BOOL bHasValue) {
    if (bHasValue) {
        m_bHasValue = 1;
        ShowValueText(m_dValue);
    } else {
        if (m_edit.m_hWnd != nullptr) m_edit.SetWindowText("");
        m_bHasValue = 0;
    }
}

void WNumbox::SetTextLimit(int nLimit) {
    m_nTextLimit = nLimit;
    if (m_edit.m_hWnd != nullptr) m_edit.SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nLimit), 0);
}

BOOL WNumbox::GetLabelText(CString &strText) const {
    if (m_pLabel == nullptr || m_pLabel->m_hWnd == nullptr) return FALSE;
    char szText[256] = "";
    m_pLabel->GetWindowText(szText, sizeof(szText));
    // The caption keeps its length: each removed character leaves a blank at the end.
    for (char ch : {'&', ':'}) {
        char *p = std::strchr(szText, ch);
        if (p == nullptr) continue;
        // Here n counts from the found character to the end, so moving n - 1 bytes closes the gap
        // and the last position becomes a blank. "&Width:" turns into "Width: " and then into
        // "Width" followed by two blanks.
        const size_t n = std::strlen(p);
        std::memmove(p, p + 1, n - 1);
        p[n - 1] = ' ';
    }
    strText = szText;
    return TRUE;
}

// ---- Showing, validating and reading -----------------------------------------------------

void WNumbox::Redisplay() {
    // A blank box stays blank; its stored value is shown when a value is set again.
    if (m_bHasValue) ShowValueText(m_dValue);
}

// Takes a value in the internal unit, stores it, validates it unless NBX_KEEPVALUE is set, and
// writes the stored result to the edit. It sends no notification itself.
BOOL WNumbox::ShowValueText(double dValue) {
    m_dValue = dValue;
    if ((m_dwStyle & NBX_KEEPVALUE) == 0) Validate(&m_dValue);
    double shown = m_dValue;
    // The scale affects just the shown number. With a scale of 2, a stored 10 shows as 20, and
    // ReadEdit divides it back to 10.
    if ((m_dwStyle & NBX_SCALE) != 0 && m_dScale != 1.0) shown *= m_dScale;
    char szText[32] = "";
    if (m_nUnit == UNIT_NONE) {
        // A box without a unit shows whole numbers cut toward zero: 3.9 gives "3" and -0.4 gives
        // "0". From 1e15 up the %g form is used, since the full digits of a large double would not
        // fit in szText.
        double whole = std::trunc(shown);
        if (whole == 0.0) whole = 0.0;  // no "-0"
        if (std::fabs(whole) < 1e15)
            std::snprintf(szText, sizeof(szText), "%.0f", whole);
        else
            std::snprintf(szText, sizeof(szText), "%g", whole);
    } else {
        const char *pszText = UnitFormatEx(shown, m_nUnit, m_dReference, m_nDecimals);
        if (pszText != nullptr) lstrcpynA(szText, pszText, sizeof(szText));
    }
    if (m_edit.m_hWnd != nullptr) m_edit.SetWindowText(szText);
    return TRUE;
}

// Checks a value and, unless NBX_KEEPVALUE is set, writes the adjusted one back. A validator can
// change the value through its pointer, and its nonzero return means in range; without one the
// value is clamped, so 120 with limits 0 to 100 becomes 100 and the result is 0.
int WNumbox::Validate(double *pValue) {
    const double dGiven = *pValue;
    double d = dGiven;
    int bInRange;
    if (m_pfnValidate != nullptr) {
        int32_t nConversion = 0;
        // The validator gets the conversion as an integer, with the fraction cut off; it is 0 when
        // neither style is set.
        if ((m_dwStyle & NBX_SCALE) != 0)
            nConversion = static_cast<int32_t>(m_dScale);
        else if ((m_dwStyle & NBX_REFERENCE) != 0)
            nConversion = static_cast<int32_t>(m_dReference);
        bInRange = m_pfnValidate(this, &d, m_nUnit, nConversion) != 0;
    } else {
        if (d < m_dMin) d = m_dMin;
        if (d > m_dMax) d = m_dMax;
        bInRange = d == dGiven;
    }
    if ((m_dwStyle & NBX_KEEPVALUE) == 0) *pValue = d;
    m_bOutOfRange = !bInRange;
    // The message box runs its own message loop, so m_bMessageShowing stops a second validation
    // from opening another. During a mouse or key press no box appears, as it would break into the
    // repeat.
    if (!bInRange && !m_bMessageShowing && (m_dwStyle & NBX_RANGEBOX) != 0 && !m_bMouseTracking &&
        !m_bKeyTracking) {
        m_bMessageShowing = 1;
        CString strLabel;
        GetLabelText(strLabel);
        CString strCaption = LoadStr(kRangeCaptionId);
        strCaption += strLabel;
        char szMin[UNIT_TEXT_SIZE] = "", szMax[UNIT_TEXT_SIZE] = "", szValue[UNIT_TEXT_SIZE] = "";
        char szUnit[UNIT_NAME_SIZE] = "";
        // Each text is copied before the next UnitFormatEx call, so nothing here depends on how
        // long the returned pointer stays valid.
        const char *p = UnitFormatEx(m_dMin, m_nUnit, m_dReference, m_nDecimals);
        if (p != nullptr) lstrcpynA(szMin, p, sizeof(szMin));
        p = UnitFormatEx(m_dMax, m_nUnit, m_dReference, m_nDecimals);
        if (p != nullptr) lstrcpynA(szMax, p, sizeof(szMax));
        // This is the value after adjustment, so the message names the number the check ended with
        // rather than the one given.
        p = UnitFormatEx(d, m_nUnit, m_dReference, m_nDecimals);
        if (p != nullptr) lstrcpynA(szValue, p, sizeof(szValue));
        lstrcpynA(szUnit, UnitGetName(m_nUnit, UNIT_NAME_FIRST), sizeof(szUnit));
        char szFormat[256];
        lstrcpynA(szFormat, LoadStr(kRangeTextId), sizeof(szFormat));
        char szText[512];
        std::snprintf(szText, sizeof(szText), szFormat, szMin, szMax, szUnit, szValue, szUnit);
        UiMessageBox(::GetParent(m_hWnd), szText, strCaption, MB_OK | MB_ICONEXCLAMATION);
        m_bMessageShowing = 0;
        // HoldIfBroughtIntoRange picks this up later and returns the user to the edit.
        m_bBroughtIntoRange = 1;
    }
    return bInRange;
}

// Converts the text from the current unit to the internal one and then takes off the scale, the
// reverse of ShowValueText. Once the edit exists, *pValue is written even when parsing fails, so a
// caller that wants its old value back has to test the result.
BOOL WNumbox::ReadEdit(double *pValue) const {
    if (m_edit.m_hWnd == nullptr) return FALSE;
    char szText[256] = "";
    m_edit.GetWindowText(szText, sizeof(szText));
    double d = 0.0;
    const BOOL bParsed = UnitParse(szText, m_nUnit, &d) != 0;
    d = UnitToInternal(m_nUnit, m_dReference, d);
    if ((m_dwStyle & NBX_SCALE) != 0 && m_dScale != 1.0 && m_dScale != 0.0) d /= m_dScale;
    *pValue = d;
    return bParsed;
}

void WNumbox::CommitEdit() {
    if (m_edit.m_hWnd == nullptr) return;
    // A blank box that is still blank has nothing to commit.
    if (!m_bHasValue && m_edit.GetWindowTextLength() == 0) return;
    double d = m_dValue;
    // Text that does not parse falls back to the stored value, which then replaces that text.
    if (!ReadEdit(&d)) d = m_dValue;
    m_bHasValue = 1;
    ShowValueText(d);
    // Clearing the modified flag keeps CommitPendingEdit from committing the same text twice.
    m_edit.SetModify(FALSE);
    Notify(NBXN_COMMIT);
}

void WNumbox::CommitPendingEdit() {
    if (m_edit.m_hWnd != nullptr && m_edit.GetModify()) CommitEdit();
}

// Works once for each range message: the flag is cleared, the edit gets the focus with its text
// selected, and TRUE tells the caller that the focus was moved.
BOOL WNumbox::HoldIfBroughtIntoRange() {
    if (m_edit.m_hWnd == nullptr || !m_bBroughtIntoRange) return FALSE;
    m_bBroughtIntoRange = 0;
    ::SetFocus(m_edit.m_hWnd);
    m_edit.SetSel(0, -1);
    return TRUE;
}

void WNumbox::CommitWideEditor(double dValue) {
    ShowValueText(dValue);
    Invalidate();
}

void WNumbox::Notify(int nCode) {
    HWND hParent = ::GetParent(m_hWnd);
    // The send is synchronous, so the parent's handler finishes before the box goes on.
    if (hParent == nullptr) return;
    ::SendMessageA(hParent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), nCode), reinterpret_cast<LPARAM>(m_hWnd));
}

// ---- Stepping and presses ----------------------------------------------------------------

void WNumbox::Step(int nCount) {
    if (!m_bHasValue || m_edit.m_hWnd == nullptr) return;
    char szText[256] = "";
    // Stepping starts from the text in the edit, so a number typed but not yet committed is the
    // one that moves.
    m_edit.GetWindowText(szText, sizeof(szText));
    double dNumber = 0.0;
    UnitParse(szText, m_nUnit, &dNumber);
    if ((m_dwStyle & NBX_SCALE) != 0 && m_dScale != 1.0 && m_dScale != 0.0) dNumber /= m_dScale;
    // The sum is made in the current unit, so the increment is converted to it first; 0 selects
    // the unit's default.
    double dIncrement = FromInternal(m_dIncrement, m_nUnit);
    if (dIncrement == 0.0) dIncrement = GetDefaultIncrement();
    // A strip drag passes a signed count, while arrows and keys take their sign from m_nDirection.
    // With an increment of 0.5, a drag of 3 adds 1.5, and an up arrow held past kFastAfter adds 5
    // per repeat.
    int nMultiplier;
    if (m_bStripDrag)
        nMultiplier = nCount;
    else
        nMultiplier = m_nDirection * (m_dwRepeatTime >= kFastAfter ? 10 : 1);
    ShowValueText(UnitToInternal(m_nUnit, m_dReference, dNumber + nMultiplier * dIncrement));
    // A drag sends no step notifications; the parent hears of it from EndPress when the button is
    // released.
    if (!m_bStripDrag) Notify(NBXN_STEP);
}

void WNumbox::OnButtonDown(POINT pt) {
    RECT rcUp, rcDown, rcStrip;
    GetArrowRects(&rcUp, &rcDown, &rcStrip);
    const bool bStrip = PtInRect(&rcStrip, pt) != 0;
    const int nDirection = PtInRect(&rcUp, pt) ? 1 : PtInRect(&rcDown, pt) ? -1 : 0;
    // The focus goes on to the edit through WM_SETFOCUS, even when the click hits neither arrow
    // nor strip.
    SetFocus();
    if (!bStrip && nDirection == 0) return;
    EndPress();  // a press still running (a key) ends first
    // Tracking has to be on before the first Step, because Validate reads it to hold back the
    // range message.
    m_bMouseTracking = 1;
    m_bPointerOutside = 0;
    m_dwRepeatTime = 0;
    if (bStrip) {
        m_bStripDrag = 1;
        m_nDirection = 0;
        m_ptAnchor = pt;
    } else {
        m_nDirection = nDirection;
    }
    InvalidateRect(&m_rcSpin, FALSE);
    Step(bStrip ? 0 : 1);  // a strip press only redisplays
    if (!bStrip) SetTimer(NBX_TIMER_DELAY, kRepeatDelay);
    // With the capture, moves and the release still arrive here after the pointer leaves the box.
    SetCapture();
}

void WNumbox::OnPointerMove(POINT pt) {
    if (!m_bMouseTracking) return;
    RECT rcUp, rcDown, rcStrip;
    GetArrowRects(&rcUp, &rcDown, &rcStrip);
    if (m_bStripDrag) {
        // Half the strip's height, at least one pixel, makes one step. For a strip 4 high, moving
        // from y 50 to y 44 gives 50 / 2 - 44 / 2 = 3 steps up. The anchor moves when a step is
        // made, so small moves add up.
        int nHalf = (rcStrip.bottom - rcStrip.top) / 2;
        if (nHalf < 1) nHalf = 1;
        const int nAnchor = m_ptAnchor.y / nHalf;
        const int nPointer = pt.y / nHalf;
        if (nAnchor != nPointer) {
            m_ptAnchor = pt;
            Step(nAnchor - nPointer);
        }
        return;
    }
    const RECT &rcPressed = m_nDirection > 0 ? rcUp : rcDown;
    const bool bInside = PtInRect(&rcPressed, pt) != 0;
    if (!bInside && !m_bPointerOutside) {
        m_bPointerOutside = 1;
        // Leaving the arrow also drops the fast rate, so a return starts again with single
        // increments.
        m_dwRepeatTime = 0;
        InvalidateRect(&m_rcSpin, FALSE);
    } else if (bInside && m_bPointerOutside) {
        m_bPointerOutside = 0;
        InvalidateRect(&m_rcSpin, FALSE);
    }
}

void WNumbox::OnRepeatTimer(UINT nId) {
    // The delay timer fires once and hands over to the faster repeat timer, which runs until
    // EndPress stops it.
    if (!m_bMouseTracking && !m_bKeyTracking) {
        // A timer left over from a press that ended elsewhere.
        KillTimer(NBX_TIMER_DELAY);
        KillTimer(NBX_TIMER_REPEAT);
        return;
    }
    if (nId == NBX_TIMER_DELAY) {
        KillTimer(NBX_TIMER_DELAY);
        SetTimer(NBX_TIMER_REPEAT, kRepeatInterval);
        return;
    }
    // The count pauses with the pointer off the arrow, so leaving restarts it.
    if (m_bPointerOutside) return;
    // The time is added before the step, so the step that reaches kFastAfter is already a fast
    // one.
    m_dwRepeatTime += kRepeatInterval;
    Step(1);
}

void WNumbox::EndPress() {
    if (!m_bMouseTracking && !m_bKeyTracking) return;
    // ReleaseCapture sends WM_CAPTURECHANGED before it returns, which could call EndPress again.
    // The tracking flags are therefore cleared first, and the kind of press is remembered here.
    const bool bMouse = m_bMouseTracking != 0;
    m_bMouseTracking = 0;
    m_bKeyTracking = 0;
    m_bStripDrag = 0;
    m_bPointerOutside = 0;
    m_nDirection = 0;
    m_dwRepeatTime = 0;
    KillTimer(NBX_TIMER_DELAY);
    KillTimer(NBX_TIMER_REPEAT);
    if (bMouse && ::GetCapture() == m_hWnd) ::ReleaseCapture();
    Invalidate(FALSE);
    // The parent is told last, when the press state is back to rest, so its handler sees a box
    // that is no longer tracking. A blank box reports nothing.
    if (m_bHasValue) {
        Notify(NBXN_PRESSEND);
        Notify(NBXN_COMMIT);
    }
}

void WNumbox::OnSpinKey(BOOL bDown, UINT nChar, LPARAM lKeyData) {
    // NBX_NOKEYSTEP turns off stepping by the arrow keys altogether.
    if ((m_dwStyle & NBX_NOKEYSTEP) != 0 || (nChar != VK_UP && nChar != VK_DOWN)) return;
    if (bDown) {
        // Keyboard auto-repeat is ignored: the box's own timers repeat.
        if ((lKeyData & 0x40000000) != 0 || m_bKeyTracking || m_bMouseTracking) return;
        // A second arrow key pressed meanwhile is ignored, but releasing either arrow key ends the
        // press.
        m_nDirection = nChar == VK_UP ? 1 : -1;
        m_bKeyTracking = 1;
        m_dwRepeatTime = 0;
        InvalidateRect(&m_rcSpin, FALSE);
        Step(1);
        SetTimer(NBX_TIMER_DELAY, kRepeatDelay);
    } else if (m_bKeyTracking) {
        EndPress();
    }
}

// ---- Painting ----------------------------------------------------------------------------

// One half of the spin column: a button with a one-pixel bevel (the standard button's
// two-pixel one leaves no room in a box of a dialog's usual height) and a solid
// triangle of as many rows as fit.
void WNumbox::DrawSpinArrow(HDC hdc, const RECT &rc, bool up, bool pressed, bool enabled) {
    auto fill = [hdc](int x, int y, int w, int h, int colour) {
        if (w <= 0 || h <= 0) return;
        RECT r = {x, y, x + w, y + h};
        ::FillRect(hdc, &r, ::GetSysColorBrush(colour));
    };
    const int w = rc.right - rc.left, h = rc.bottom - rc.top;
    fill(rc.left, rc.top, w, h, COLOR_BTNFACE);
    fill(rc.left, rc.top, w, 1, pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    fill(rc.left, rc.top, 1, h, pressed ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT);
    fill(rc.left, rc.bottom - 1, w, 1, pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    fill(rc.right - 1, rc.top, 1, h, pressed ? COLOR_BTNHIGHLIGHT : COLOR_BTNSHADOW);
    // Each row widens the triangle by two pixels, so both the height and half the width limit it.
    // A button 14 by 7 gives min(5, 5) = 5 rows of 1, 3, 5, 7 and 9 pixels; the lower limit of 1
    // keeps a tiny button from losing its mark.
    const int height = std::max(1, std::min(h - 2, (w - 3) / 2));
    const int shift = pressed ? 1 : 0;
    const int cx = rc.left + (w - 1) / 2 + shift;
    const int top = rc.top + (h - height) / 2 + shift;
    const int colour = enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT;
    for (int i = 0; i < height; ++i) {
        // The up arrow grows from one pixel downward, and the down arrow runs through the same
        // rows in reverse.
        const int half = up ? i : height - 1 - i;
        fill(cx - half, top + i, 2 * half + 1, 1, colour);
    }
}

void WNumbox::OnPaintBox() {
    PAINTSTRUCT ps;
    HDC hdc = ::BeginPaint(m_hWnd, &ps);
    RECT rcUp, rcDown, rcStrip;
    GetArrowRects(&rcUp, &rcDown, &rcStrip);
    const bool bEnabled = IsWindowEnabled() != 0;
    // A strip drag shows both arrows pressed; an arrow press shows its arrow pressed just while
    // the pointer is on it.
    const bool bStripPressed = m_bStripDrag != 0;
    const bool bUpPressed = bStripPressed || (m_nDirection > 0 && !m_bPointerOutside);
    const bool bDownPressed = bStripPressed || (m_nDirection < 0 && !m_bPointerOutside);
    DrawSpinArrow(hdc, rcUp, true, bUpPressed, bEnabled);
    DrawSpinArrow(hdc, rcDown, false, bDownPressed, bEnabled);
    if (bStripPressed) {
        ::FillRect(hdc, &rcStrip, ::GetSysColorBrush(COLOR_WINDOWFRAME));
        RECT rcInner = rcStrip;
        ::InflateRect(&rcInner, -1, -1);
        if (rcInner.bottom > rcInner.top) ::FillRect(hdc, &rcInner, ::GetSysColorBrush(COLOR_BTNSHADOW));
    } else {
        ::FillRect(hdc, &rcStrip, ::GetSysColorBrush(bEnabled ? COLOR_BTNSHADOW : COLOR_BTNFACE));
    }
    // Lines joining the arrow column to the edit's sunken frame.
    struct Line {
        // The y values undo the 3-pixel inset from LayOut: top - 3 and top - 2 are the first two
        // rows of the client area and bottom + 2 is its last.
        int colour, y;
    } lines[] = {{COLOR_BTNSHADOW, m_rcSpin.top - 3},
                 {COLOR_WINDOWFRAME, m_rcSpin.top - 2},
                 {COLOR_BTNHIGHLIGHT, m_rcSpin.bottom + 2}};
    for (const Line &line : lines) {
        HPEN hPen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(line.colour));
        // The old pen goes back before DeleteObject, since a pen must not be deleted while it is
        // selected into a DC.
        HGDIOBJ hOld = ::SelectObject(hdc, hPen);
        ::MoveToEx(hdc, m_rcSpin.left, line.y, nullptr);
        ::LineTo(hdc, m_rcSpin.right + 2, line.y);
        ::SelectObject(hdc, hOld);
        ::DeleteObject(hPen);
    }
    ::EndPaint(m_hWnd, &ps);
}

// ---- Window procedure --------------------------------------------------------------------

LRESULT WNumbox::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            OnPaintBox();
            return 0;
        case WM_SIZE: {
            LRESULT r = CWnd::WindowProc(message, wParam, lParam);
            // The rectangles have to be renewed before the edit is moved to m_rcEdit.
            LayOut();
            if (m_edit.m_hWnd != nullptr) m_edit.MoveWindow(&m_rcEdit);
            return r;
        }
        case WM_SETFOCUS:
            // The box does not keep the focus; the edit takes it, with all its text selected so
            // that typing replaces it.
            if (m_edit.m_hWnd != nullptr) {
                m_edit.SetFocus();
                m_edit.SetSel(0, -1);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            OnButtonDown({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_MOUSEMOVE:
            OnPointerMove({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_LBUTTONUP:
            if (m_bMouseTracking) EndPress();
            return 0;
        case WM_CAPTURECHANGED:
            // Losing the capture to another window ends the press like a release.
            if (m_bMouseTracking && reinterpret_cast<HWND>(lParam) != m_hWnd) EndPress();
            return 0;
        case WM_TIMER:
            if (wParam == NBX_TIMER_DELAY || wParam == NBX_TIMER_REPEAT) {
                OnRepeatTimer(static_cast<UINT>(wParam));
                return 0;
            }
            break;
        case WM_SETCURSOR:
            // This covers the box's own client area; over the edit wParam names the edit, and the
            // message goes on to the base class.
            if (reinterpret_cast<HWND>(wParam) == m_hWnd && LOWORD(lParam) == HTCLIENT) {
                POINT pt;
                ::GetCursorPos(&pt);
                ScreenToClient(&pt);
                RECT rcStrip;
                GetArrowRects(nullptr, nullptr, &rcStrip);
                HCURSOR hCursor = nullptr;
                if (!m_bMouseTracking && PtInRect(&rcStrip, pt)) {
                    hCursor = ::LoadCursorA(WGetResourceInstance(), MAKEINTRESOURCEA(kSpinCursorId));
                    // The system's up-down cursor stands in when the resource library has none.
                    if (hCursor == nullptr) hCursor = ::LoadCursorA(nullptr, IDC_SIZENS);
                }
                if (hCursor == nullptr) hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
                ::SetCursor(hCursor);
                return TRUE;
            }
            break;
        case WM_SHOWWINDOW:
            if (m_edit.m_hWnd != nullptr) m_edit.ShowWindow(wParam ? SW_SHOWNA : SW_HIDE);
            break;
        case WM_ENABLE:
            if (m_edit.m_hWnd != nullptr) m_edit.EnableWindow(static_cast<BOOL>(wParam));
            Invalidate();
            return 0;
        case WM_CONTEXTMENU:
            OnBoxContextMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_COMMAND:
            // A zero lParam and high word mark a menu command. One that OnMenuCommand does not
            // take goes on to the base class, as do notifications from controls.
            if (lParam == 0 && HIWORD(wParam) == 0 && OnMenuCommand(LOWORD(wParam))) return 0;
            break;
        case WM_HELP: {
            HELPINFO *pInfo = reinterpret_cast<HELPINFO *>(lParam);
            if (pInfo != nullptr) {
                // Help asked for on the inner edit is passed to the parent under the box's own id
                // and window, which are the ones the dialog knows.
                pInfo->iCtrlId = GetDlgCtrlID();
                pInfo->hItemHandle = m_hWnd;
            }
            HWND hParent = ::GetParent(m_hWnd);
            if (hParent != nullptr) ::SendMessageA(hParent, WM_HELP, wParam, lParam);
            return 0;
        }
        case WM_DESTROY:
            // Both timers are stopped while the window still exists, whether or not a press is
            // running.
            KillTimer(NBX_TIMER_DELAY);
            KillTimer(NBX_TIMER_REPEAT);
            break;
        default:
            break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
