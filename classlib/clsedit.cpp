// CEdit and CScrollBar.
#include "classlib/clsctrlprivate.h"

using namespace clsctrl;

// Thin wrappers that turn method calls into messages for an edit control and into scroll bar API
// calls for a scroll bar control. The methods here keep no text, selection, limits or positions in
// the object: each one asks or tells the window, so the control must be created before the rest is
// used. The scroll bar calls pass SB_CTL, meaning that the window itself is the bar and not a bar
// on another window's edge. Where more than forwarding happens, it is to fit a message's packing,
// buffer or return value to the method's signature.
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CScrollBar, CWnd)

/* ==== CEdit =============================================================================== */

BOOL CEdit::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("EDIT", nullptr, dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::CanUndo() const { return static_cast<BOOL>(CLS_SEND(EM_CANUNDO, 0, 0)); }
int CEdit::GetLineCount() const { return static_cast<int>(CLS_SEND(EM_GETLINECOUNT, 0, 0)); }
BOOL CEdit::GetModify() const { return static_cast<BOOL>(CLS_SEND(EM_GETMODIFY, 0, 0)); }
void CEdit::SetModify(BOOL bModified) { CLS_SEND(EM_SETMODIFY, bModified, 0); }
void CEdit::GetRect(LPRECT lpRect) const { CLS_SEND(EM_GETRECT, 0, lpRect); }
// Start is in the low word and end in the high word, so positions above 65535 do not fit; the
// two-argument form below has no such limit.
DWORD CEdit::GetSel() const { return static_cast<DWORD>(CLS_SEND(EM_GETSEL, 0, 0)); }
void CEdit::GetSel(int &nStartChar, int &nEndChar) const {
    DWORD dwStart = 0, dwEnd = 0;
    // The message fills both DWORDs through the pointers, which gives full 32-bit positions.
    CLS_SEND(EM_GETSEL, &dwStart, &dwEnd);
    nStartChar = static_cast<int>(dwStart);
    nEndChar = static_cast<int>(dwEnd);
}
HLOCAL CEdit::GetHandle() const { return reinterpret_cast<HLOCAL>(CLS_SEND(EM_GETHANDLE, 0, 0)); }
void CEdit::SetHandle(HLOCAL hBuffer) { CLS_SEND(EM_SETHANDLE, hBuffer, 0); }
// The message reads the buffer's size from its first WORD, and this form does not write it: the
// caller must do so beforehand, and must terminate the text afterwards using the returned count.
int CEdit::GetLine(int nIndex, LPSTR lpszBuffer) const {
    if (lpszBuffer == nullptr) return 0;
    return static_cast<int>(CLS_SEND(EM_GETLINE, nIndex, lpszBuffer));
}
int CEdit::GetLine(int nIndex, LPSTR lpszBuffer, int nMaxLength) const {
    if (lpszBuffer == nullptr || nMaxLength <= 0) return 0;
    // A failed read or a one-byte buffer then still leaves an empty string.
    lpszBuffer[0] = '\0';
    // The message takes the room in the buffer's first WORD and does not terminate
    // the line: room for the terminator is kept back here.
    if (nMaxLength < 2) return 0;
    // With nMaxLength 80 the room is 79, so a longer line is cut to 79 characters and the
    // terminator goes to index 79. The cap keeps the count within a WORD: 70000 becomes 65535.
    const int nRoom = nMaxLength - 1 > 0xFFFF ? 0xFFFF : nMaxLength - 1;
    *reinterpret_cast<WORD *>(lpszBuffer) = static_cast<WORD>(nRoom);
    int n = static_cast<int>(CLS_SEND(EM_GETLINE, nIndex, lpszBuffer));
    if (n < 0) n = 0;
    if (n > nRoom) n = nRoom;
    lpszBuffer[n] = '\0';
    return n;
}
char CEdit::GetPasswordChar() const { return static_cast<char>(CLS_SEND(EM_GETPASSWORDCHAR, 0, 0)); }
// The BYTE cast stops a character above 0x7F from being sign-extended into a huge wParam.
void CEdit::SetPasswordChar(char ch) { CLS_SEND(EM_SETPASSWORDCHAR, static_cast<BYTE>(ch), 0); }
int CEdit::GetFirstVisibleLine() const { return static_cast<int>(CLS_SEND(EM_GETFIRSTVISIBLELINE, 0, 0)); }
UINT CEdit::GetLimitText() const { return static_cast<UINT>(CLS_SEND(EM_GETLIMITTEXT, 0, 0)); }
void CEdit::LimitText(int nChars) { CLS_SEND(EM_LIMITTEXT, nChars, 0); }
void CEdit::SetLimitText(UINT nMax) { CLS_SEND(EM_SETLIMITTEXT, nMax, 0); }
DWORD CEdit::GetMargins() const { return static_cast<DWORD>(CLS_SEND(EM_GETMARGINS, 0, 0)); }
void CEdit::SetMargins(UINT nLeft, UINT nRight) {
    // The left margin travels in the low word and the right one in the high word; both flags are
    // needed for both to be applied.
    CLS_SEND(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(nLeft, nRight));
}
int CEdit::LineFromChar(int nIndex) const { return static_cast<int>(CLS_SEND(EM_LINEFROMCHAR, nIndex, 0)); }
int CEdit::LineIndex(int nLine) const { return static_cast<int>(CLS_SEND(EM_LINEINDEX, nLine, 0)); }
int CEdit::LineLength(int nLine) const {
    // The message takes a character index; -1 means the lines of the selection.
    const int nChar = nLine < 0 ? -1 : LineIndex(nLine);
    // A line past the end has index -1. Sent on, that would be read as a question about the
    // selection, so it ends here with 0.
    if (nLine >= 0 && nChar < 0) return 0;
    return static_cast<int>(CLS_SEND(EM_LINELENGTH, nChar, 0));
}
// The message wants the horizontal count first, hence the swapped arguments.
void CEdit::LineScroll(int nLines, int nChars) { CLS_SEND(EM_LINESCROLL, nChars, nLines); }
void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo) {
    // Null text acts as an empty string, which deletes the selection.
    CLS_SEND(EM_REPLACESEL, bCanUndo, lpszNewText != nullptr ? lpszNewText : "");
}
BOOL CEdit::SetReadOnly(BOOL bReadOnly) { return static_cast<BOOL>(CLS_SEND(EM_SETREADONLY, bReadOnly, 0)); }
void CEdit::SetRect(LPCRECT lpRect) { CLS_SEND(EM_SETRECT, 0, lpRect); }
void CEdit::SetRectNP(LPCRECT lpRect) { CLS_SEND(EM_SETRECTNP, 0, lpRect); }
// A low word of 0 and a high word of 0xFFFF become 0 and -1, which selects all the text.
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    // The packed form carries 16-bit positions; 0xFFFF stands for -1.
    SetSel(static_cast<short>(LOWORD(dwSelection)), static_cast<short>(HIWORD(dwSelection)), bNoScroll);
}
void CEdit::SetSel(int nStartChar, int nEndChar, BOOL bNoScroll) {
    CLS_SEND(EM_SETSEL, nStartChar, nEndChar);
    // Setting the selection does not bring it into view; that takes this second message.
    if (!bNoScroll) CLS_SEND(EM_SCROLLCARET, 0, 0);
}
BOOL CEdit::SetTabStops(int nTabStops, LPINT rgTabStops) {
    return static_cast<BOOL>(CLS_SEND(EM_SETTABSTOPS, nTabStops, rgTabStops));
}
// Zero stops puts the control's default tab spacing back.
void CEdit::SetTabStops() { CLS_SEND(EM_SETTABSTOPS, 0, 0); }
BOOL CEdit::SetTabStops(const int &cxEachStop) {
    // With a single entry the control repeats that distance across the line.
    return static_cast<BOOL>(CLS_SEND(EM_SETTABSTOPS, 1, &cxEachStop));
}
void CEdit::EmptyUndoBuffer() { CLS_SEND(EM_EMPTYUNDOBUFFER, 0, 0); }
BOOL CEdit::FmtLines(BOOL bAddEOL) { return static_cast<BOOL>(CLS_SEND(EM_FMTLINES, bAddEOL, 0)); }
BOOL CEdit::Undo() { return static_cast<BOOL>(CLS_SEND(EM_UNDO, 0, 0)); }
CPoint CEdit::PosFromChar(UINT nChar) const {
    return CPoint(static_cast<DWORD>(CLS_SEND(EM_POSFROMCHAR, nChar, 0)));
}
int CEdit::CharFromPos(CPoint pt) const {
    // The result stays packed: the character index in the low word and the line index in the high
    // word.
    return static_cast<int>(CLS_SEND(EM_CHARFROMPOS, 0, MAKELPARAM(pt.x, pt.y)));
}

/* ==== CScrollBar ========================================================================== */

BOOL CScrollBar::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create("SCROLLBAR", nullptr, dwStyle, rect, pParentWnd, nID);
}

int CScrollBar::GetScrollPos() const { return ::GetScrollPos(m_hWnd, SB_CTL); }
int CScrollBar::SetScrollPos(int nPos, BOOL bRedraw) { return ::SetScrollPos(m_hWnd, SB_CTL, nPos, bRedraw); }
void CScrollBar::GetScrollRange(LPINT lpMinPos, LPINT lpMaxPos) const {
    ::GetScrollRange(m_hWnd, SB_CTL, lpMinPos, lpMaxPos);
}
void CScrollBar::SetScrollRange(int nMinPos, int nMaxPos, BOOL bRedraw) {
    ::SetScrollRange(m_hWnd, SB_CTL, nMinPos, nMaxPos, bRedraw);
}
void CScrollBar::ShowScrollBar(BOOL bShow) { ::ShowScrollBar(m_hWnd, SB_CTL, bShow); }
BOOL CScrollBar::EnableScrollBar(UINT nArrowFlags) { return ::EnableScrollBar(m_hWnd, SB_CTL, nArrowFlags); }
BOOL CScrollBar::SetScrollInfo(LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    if (lpScrollInfo == nullptr) return FALSE;
    // The API checks cbSize, so it is filled in here and callers need not set it.
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo, bRedraw);
    // The API returns the thumb position, where 0 is a valid value, so its result can't serve as a
    // success flag.
    return TRUE;
}
BOOL CScrollBar::GetScrollInfo(LPSCROLLINFO lpScrollInfo, UINT nMask) {
    if (lpScrollInfo == nullptr) return FALSE;
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, SB_CTL, lpScrollInfo);
}
// Gives the highest position the thumb can reach, which a page size lowers. Range 0 to 99 with
// page 10 gives 99 - 10 + 1 = 90; with page 0 or 1 it is nMax itself, 99. A failed query gives 0.
int CScrollBar::GetScrollLimit() {
    SCROLLINFO si;
    std::memset(&si, 0, sizeof si);
    if (!GetScrollInfo(&si, SIF_RANGE | SIF_PAGE)) return 0;
    const int nPage = static_cast<int>(si.nPage);
    return nPage > 1 ? si.nMax - nPage + 1 : si.nMax;
}
