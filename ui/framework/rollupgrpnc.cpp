// The group's own frame and caption: drawing, hit testing, the caption buttons, the
// caption and tree drags, and the messages the group answers itself.
#include <cstdlib>
#include <cstring>

#include "ui/framework/rollupgrp.h"
#include "ui/framework/rollupmgr.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

// The font is cached in the shared roll-up data, so callers must not delete it. A null result is
// stored as null too, which means the next call tries again from the start. PaintFrame copes with
// null by drawing in the font the window DC already has.
HFONT WGroupCaptionFont() {
    WRollupShared &shared = WRollupGetShared();
    if (shared.hCaptionFont != nullptr) return shared.hCaptionFont;
    LOGFONTA lf = {};
    lf.lfHeight = 11;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    CString face;
    face.LoadString(::GetSystemMetrics(SM_DBCSENABLED) ? IDS_WGROUP_FONT_DBCS : IDS_WGROUP_FONT);
    CString fontText;
    if (fontText.LoadString(IDS_WGROUP_FONT_FACE_SIZE) && !fontText.IsEmpty()) {
        // "<face>\n<points>"
        const int nl = fontText.Find('\n');
        // Without a line feed the whole string is the face name and points is 0, so the height of
        // 11 set above stays.
        face = nl >= 0 ? fontText.Left(nl) : fontText;
        const int points = nl >= 0 ? std::atoi(fontText.Mid(nl + 1)) : 0;
        const int dpi = shared.nLogPixelsY > 0 ? shared.nLogPixelsY : 96;
        // A point is 1/72 inch: 8 points at 96 dpi is 8 * 96 / 72, rounded to 11 pixels. Sizes of
        // 0 or less and of 100 or more are ignored. The positive lfHeight asks for a cell height,
        // which includes the internal leading.
        if (points > 0 && points < 100) lf.lfHeight = ::MulDiv(points, dpi, 72);
    } else {
        lf.lfPitchAndFamily = FF_SWISS;
    }
    ::lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
    HFONT hFont = ::CreateFontIndirectA(&lf);
    if (hFont != nullptr) {
        // A font taller than the caption is no use there.
        HDC hdc = ::GetDC(nullptr);
        HGDIOBJ hOld = ::SelectObject(hdc, hFont);
        TEXTMETRICA tm = {};
        ::GetTextMetricsA(hdc, &tm);
        ::SelectObject(hdc, hOld);
        ::ReleaseDC(nullptr, hdc);
        // The internal leading is taken off because it holds no ordinary glyph parts. With a
        // caption height of 20, a font of height 24 and leading 3 measures 21 and is dropped,
        // while one of height 22 and leading 3 measures 19 and is kept.
        if (tm.tmHeight - tm.tmInternalLeading > WGROUP_CAPTION_HEIGHT) {
            ::DeleteObject(hFont);
            hFont = nullptr;
        }
    }
    shared.hCaptionFont = hFont;
    return hFont;
}

// The exact reverse of the WM_NCCALCSIZE case in NonClientProc; change both together or the client
// area comes out at another size than asked for. With a frame of 2, a client area of 100 by 80
// becomes a window of 104 by 104, the caption adding 20 at the top.
void WGroup::CalcWindowRect(LPRECT lpClientRect, UINT) {
    const DWORD style = GetStyle();
    const int frame = WGroupFrameWidth((style & WS_THICKFRAME) != 0);
    ::InflateRect(lpClientRect, frame, frame);
    // WS_CAPTION is two style bits (WS_BORDER and WS_DLGFRAME), so the whole mask is compared. A
    // test for non-zero would also take a window with a mere border for one with a caption.
    if ((style & WS_CAPTION) == WS_CAPTION) lpClientRect->top -= WGROUP_CAPTION_HEIGHT;
}

// RDW_FRAME makes the system send WM_NCPAINT, which ends in PaintFrame, and RDW_UPDATENOW has that
// done before this returns.
void WGroup::RedrawCaption() {
    if (m_hWnd != nullptr) ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
}

// Returns screen coordinates, with the slots counted from the window's right edge. For a width of
// 16 and a right edge at 200, the menu button spans 143 to 159, the roll button 160 to 176 and the
// close button 180 to 196. PaintFrame ends the title at the menu button by the same sum, so the
// two must change together.
CRect WGroup::ButtonRect(int nHit) const {
    CRect rcWindow, rcClient;
    ::GetWindowRect(m_hWnd, &rcWindow);
    ::GetClientRect(m_hWnd, &rcClient);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&rcClient), 2);
    const int w = WRollupGetShared().nButtonWidth;
    const int r = rcWindow.right;
    int left = 0;
    switch (nHit) {
        case WGROUP_HT_MENU:
            left = r - 3 * w - 9;
            break;
        case HTMAXBUTTON:
        case HTMINBUTTON:
            left = r - 2 * w - 8;
            break;
        case HTSYSMENU:
            left = r - w - 4;
            break;
        // Any other code gives an empty rectangle, which InvertButton skips and which contains no
        // point.
        default:
            return CRect();
    }
    BITMAP bm = {};
    int h = w;
    if (WRollupGetShared().hbmRollDown != nullptr && ::GetObjectA(WRollupGetShared().hbmRollDown, sizeof bm, &bm))
        h = bm.bmHeight;
    // The button is centred in the caption band: a bitmap 14 high starts (20 - 14) / 2 = 3 pixels
    // below the band's top. Without a roll-down bitmap the button is taken as square.
    const int top = rcClient.top - WGROUP_CAPTION_HEIGHT + (WGROUP_CAPTION_HEIGHT - h) / 2;
    return CRect(left, top, left + w, top + h);
}

// Inverting twice restores the picture, so this is a toggle without memory. Callers have to keep
// m_bPressedLook in step with it, or the button is left drawn the wrong way round.
void WGroup::InvertButton(int nHit) {
    CRect rc = ButtonRect(nHit);
    if (rc.IsRectEmpty()) return;
    CRect rcWindow;
    ::GetWindowRect(m_hWnd, &rcWindow);
    // A window DC has its origin at the window's top left corner, not the screen's.
    rc.OffsetRect(-rcWindow.left, -rcWindow.top);
    HDC hdc = ::GetWindowDC(m_hWnd);
    ::InvertRect(hdc, &rc);
    ::ReleaseDC(m_hWnd, hdc);
}

void WGroup::PaintFrame() {
    if (m_hWnd == nullptr) return;
    WRollupShared &shared = WRollupGetShared();
    CRect rcWindow, rcClient;
    ::GetWindowRect(m_hWnd, &rcWindow);
    ::GetClientRect(m_hWnd, &rcClient);
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&rcClient), 2);
    WRollupRolledUpSize(this);  // measured the first time a caption is painted
    rcClient.OffsetRect(-rcWindow.left, -rcWindow.top);
    CRect rc(0, 0, rcWindow.Width(), rcWindow.Height());
    HDC hdc = ::GetWindowDC(m_hWnd);
    if (hdc == nullptr) return;
    // Everything but the client area.
    ::ExcludeClipRect(hdc, rcClient.left, rcClient.top, rcClient.right, rcClient.bottom);
    ::FillRect(hdc, &rc, ::GetSysColorBrush(COLOR_BTNFACE));
    ::FrameRect(hdc, &rc, ::GetSysColorBrush(COLOR_WINDOWFRAME));
    // COLOR_3DLIGHT and COLOR_3DDKSHADOW belong to the newer shell's set of system colours; the
    // older one gets its edges from ordinary window colours instead.
    const bool bNew = WinHasNewShell() != 0;
    const int light = bNew ? COLOR_3DLIGHT : COLOR_INACTIVEBORDER;
    const int high = bNew ? COLOR_BTNHIGHLIGHT : COLOR_SCROLLBAR;
    const int dark = bNew ? COLOR_3DDKSHADOW : COLOR_ACTIVEBORDER;
    const int shadow = bNew ? COLOR_BTNSHADOW : COLOR_INACTIVECAPTION;
    CRect edge = rc;
    edge.DeflateRect(1, 1);
    // Lines are filled rectangles one pixel thick. FillRect leaves out the right and bottom edges,
    // hence the "- 1" starts below, and the system colour brushes need no deleting.
    auto line = [hdc](int x0, int y0, int x1, int y1, int colour) {
        RECT r = {x0, y0, x1, y1};
        ::FillRect(hdc, &r, ::GetSysColorBrush(colour));
    };
    line(edge.left, edge.top, edge.right, edge.top + 1, light);
    line(edge.left, edge.top, edge.left + 1, edge.bottom, light);
    // The dark sides are drawn after the light ones, so they own the bottom left and top right
    // corner pixels. The inner ring below follows the same order.
    line(edge.left, edge.bottom - 1, edge.right, edge.bottom, dark);
    line(edge.right - 1, edge.top, edge.right, edge.bottom, dark);
    edge.DeflateRect(1, 1);
    if (edge.Width() > 2 && edge.Height() > 2) {
        line(edge.left, edge.top, edge.right, edge.top + 1, high);
        line(edge.left, edge.top, edge.left + 1, edge.bottom, high);
        line(edge.left, edge.bottom - 1, edge.right, edge.bottom, shadow);
        line(edge.right - 1, edge.top, edge.right, edge.bottom, shadow);
    }
    // The caption band just above the client area.
    const int frame = WGroupFrameWidth((GetStyle() & WS_THICKFRAME) != 0);
    CRect band(frame, rcClient.top - WGROUP_CAPTION_HEIGHT, rc.right - frame, rcClient.top);
    // In a window too short for frame and caption the band would reach over the top frame, so it
    // is cut off there.
    if (band.top < frame) band.top = frame;
    ::FillRect(hdc, &band, ::GetSysColorBrush(m_bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
    const int w = shared.nButtonWidth;
    CRect rcText = band;
    rcText.left += 2;
    rcText.right = rc.right - 3 * w - 9;
    HFONT hFont = WGroupCaptionFont();
    HGDIOBJ hOldFont = hFont != nullptr ? ::SelectObject(hdc, hFont) : nullptr;
    ::SetBkMode(hdc, TRANSPARENT);
    ::SetTextColor(hdc, ::GetSysColor(m_bActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    if (rcText.right > rcText.left)
        ::DrawTextA(hdc, m_strTitle, m_strTitle.GetLength(), &rcText,
                    DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (hOldFont != nullptr) ::SelectObject(hdc, hOldFont);
    // The buttons, one image each from the caption bitmaps.
    HDC hdcMem = ::CreateCompatibleDC(hdc);
    // srcX picks the image within a bitmap: the menu bitmap holds two side by side, and the
    // second, one button width to the right, is shown while m_bKeepOpen is set. The roll button
    // changes its bitmap with m_bRolledUp instead.
    struct Button {
        int hit;
        HBITMAP bmp;
        int srcX;
    };
    const Button buttons[] = {
        {WGROUP_HT_MENU, shared.hbmMenu, m_bKeepOpen ? w : 0},
        {HTMINBUTTON, m_bRolledUp ? shared.hbmRollDown : shared.hbmRollUp, 0},
        {HTSYSMENU, shared.hbmClose, 0},
    };
    for (const Button &b : buttons) {
        if (b.bmp == nullptr || hdcMem == nullptr) continue;
        CRect rcButton = ButtonRect(b.hit);
        rcButton.OffsetRect(-rcWindow.left, -rcWindow.top);
        HGDIOBJ hOld = ::SelectObject(hdcMem, b.bmp);
        ::BitBlt(hdc, rcButton.left, rcButton.top, rcButton.Width(), rcButton.Height(), hdcMem, b.srcX, 0, SRCCOPY);
        ::SelectObject(hdcMem, hOld);
    }
    if (hdcMem != nullptr) ::DeleteDC(hdcMem);
    ::ReleaseDC(m_hWnd, hdc);
    // The loop above has just drawn every button unpressed, so a held one is inverted again.
    // Otherwise the next InvertButton call, meant to release it, would leave it looking pressed.
    if (m_nPressedHit != 0 && m_bPressedLook) InvertButton(m_nPressedHit);
}

// The point usually lies in a control or roll-up inside a group, so the search climbs from the
// innermost window through its parents. Windows without a permanent CWnd, such as those of other
// programs, are passed over. With a manager, its FindGroup decides what counts as a group; without
// one, the window's class does.
WGroup *WGroup::GroupAtPoint(POINT ptScreen) const {
    for (HWND h = ::WindowFromPoint(ptScreen); h != nullptr; h = ::GetParent(h)) {
        CWnd *pWnd = CWnd::FromHandlePermanent(h);
        if (pWnd == nullptr || pWnd == this) continue;
        if (m_pManager != nullptr) {
            if (WGroup *pGroup = m_pManager->FindGroup(pWnd)) return pGroup;
        } else if (pWnd->IsKindOf(RUNTIME_CLASS(WGroup))) {
            return static_cast<WGroup *>(pWnd);
        }
    }
    return nullptr;
}

void WGroup::SetDragCursor(POINT ptScreen) {
    int nRollups = 0;
    for (int i = 0; i < m_rollups.GetSize(); ++i)
        if (RollupAt(i) != nullptr) ++nRollups;
    // A tree drag moves a single roll-up whatever the group holds; a caption drag moves them all,
    // so it gets the single cursor just when there is one.
    const bool one = m_bTreeDrag || nRollups == 1;
    const bool over = GroupAtPoint(ptScreen) != nullptr;
    const UINT id = over ? (one ? IDC_WGROUP_DROP_ONE : IDC_WGROUP_DROP_MANY)
                         : (one ? IDC_WGROUP_DRAG_ONE : IDC_WGROUP_DRAG_MANY);
    HCURSOR hCursor = ::LoadCursorA(WGetResourceInstance(), MAKEINTRESOURCEA(id));
    ::SetCursor(hCursor != nullptr ? hCursor : ::LoadCursorA(nullptr, IDC_ARROW));
}

// Ends both kinds of drag; with bDrop FALSE it merely cancels and ptScreen is not used. A caption
// drag released over no other group changes nothing, while a roll-up dragged from the tree then
// gets a new group.
void WGroup::EndDrag(POINT ptScreen, BOOL bDrop) {
    const BOOL bCaption = m_bCaptionDrag;
    WRollup *pRollup = m_pDragRollup;
    // The drag state is copied and cleared before the capture is released, because ReleaseCapture
    // sends WM_CAPTURECHANGED at once. With the flags still set, that handler would enter EndDrag
    // a second time.
    m_bCaptionDrag = m_bTreeDrag = FALSE;
    m_pDragRollup = nullptr;
    m_hDragItem = nullptr;
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    if (!bDrop) return;
    WGroup *pTarget = GroupAtPoint(ptScreen);
    if (bCaption) {
        if (pTarget != nullptr) MergeInto(pTarget);  // this object is gone afterwards
        return;
    }
    if (pRollup == nullptr) return;
    if (pTarget == nullptr) {
        // Dropped on no group: a new one at the release point.
        pTarget = MakeSibling(ptScreen);
        if (pTarget == nullptr) return;
    }
    MoveRollupTo(pRollup, pTarget);
}

// TRUE means the notification is dealt with and WindowProc returns *pResult for it; FALSE passes
// it on to the dialog.
BOOL WGroup::OnTreeNotify(NMHDR *pHdr, LRESULT *pResult) {
    auto *pTv = reinterpret_cast<NMTREEVIEWA *>(pHdr);
    switch (pHdr->code) {
        case TVN_SELCHANGEDA:
        case TVN_SELCHANGEDW: {
            auto *pRollup = reinterpret_cast<WRollup *>(pTv->itemNew.lParam);
            if (pTv->itemNew.hItem == m_tree.GetRootItem()) pRollup = nullptr;
            // While the group is rolled up a selection change shows nothing, and choosing the
            // current roll-up again is ignored.
            if (pRollup == nullptr || pRollup == m_pCurrent || m_bRolledUp) return TRUE;
            if (m_bTreeDrag) m_pCurrent = nullptr;  // the dragged one stays as it is
            ShowRollup(pRollup, FALSE);
            return TRUE;
        }
        case TVN_BEGINDRAGA: {
            WRollup *pRollup = FindRollupByTitle(m_tree.GetItemText(pTv->itemNew.hItem));
            if (pRollup == nullptr) return TRUE;
            m_pDragRollup = pRollup;
            m_hDragItem = pTv->itemNew.hItem;
            m_bTreeDrag = TRUE;
            // With the capture here, the mouse moves and the button release reach NonClientProc
            // instead of the tree, and it steers and ends the drag.
            SetCapture();
            POINT pt;
            ::GetCursorPos(&pt);
            SetDragCursor(pt);
            return TRUE;
        }
        case TVN_BEGINLABELEDITA: {
            // A non-zero answer cancels the edit, so the comparison yields 1 for roll-up items and
            // 0 for the root.
            auto *pInfo = reinterpret_cast<NMTVDISPINFOA *>(pHdr);
            *pResult = pInfo->item.hItem != m_tree.GetRootItem();  // only the root is renamed
            return TRUE;
        }
        case TVN_ENDLABELEDITA: {
            auto *pInfo = reinterpret_cast<NMTVDISPINFOA *>(pHdr);
            // The text is null when the user has cancelled the edit; the old title then stays.
            if (pInfo->item.pszText != nullptr && pInfo->item.hItem == m_tree.GetRootItem()) {
                m_strTitle = WRollupBoundedText(pInfo->item.pszText, 255);
                m_tree.SetItemText(pInfo->item.hItem, WRollupBoundedText(m_strTitle, WROLLUP_ITEM_TEXT_MAX));
                RedrawCaption();
            }
            *pResult = FALSE;  // the text is already set (bounded)
            return TRUE;
        }
        default:
            return FALSE;
    }
}

// TRUE swallows the command, FALSE leaves it to the dialog. Groups without WS_POPUP are not
// handled here at all.
BOOL WGroup::OnSysCommand(WPARAM wParam, LPARAM lParam) {
    if ((GetStyle() & WS_POPUP) == 0) return FALSE;
    // The system uses the low four bits itself, for instance for the edge being sized: 0xF008 has
    // to match SC_SIZE, 0xF000.
    switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // Alt+F4 (no mouse position) is ignored while only the caption shows.
            if (m_bRolledUp && (lParam == 0 || HIWORD(lParam) == 0xFFFF)) return TRUE;
            CloseGroup();
            return TRUE;
        case SC_SIZE: {
            if (m_bRolledUp) return TRUE;
            WRollup *p = CurrentRollup();
            return p != nullptr && p->m_hWnd != nullptr && p->m_bShown &&
                   p->Query(wParam, static_cast<DWORD>(lParam)) != 0;
        }
        case SC_MOVE: {
            if (!m_bDocked) return FALSE;
            CRect before;
            ::GetWindowRect(m_hWnd, &before);
            // The default handling runs the whole move and returns when it is over, so the new
            // position can be compared with the old one right after. The window may have gone in
            // the meantime, hence the check that follows.
            WDialog::WindowProc(WM_SYSCOMMAND, wParam, lParam);
            if (m_hWnd == nullptr) return TRUE;
            SettleAfterMove(before);
            return TRUE;
        }
        default:
            return m_bRolledUp;
    }
}

void WGroup::SettleAfterMove(const CRect &rcBefore) {
    if (m_hWnd == nullptr || !m_bDocked) return;
    CRect after;
    ::GetWindowRect(m_hWnd, &after);
    if (std::abs(after.left - rcBefore.left) <= 10 && std::abs(after.top - rcBefore.top) <= WGROUP_CAPTION_HEIGHT) {
        CRect r = rcBefore;
        // rcBefore is in screen coordinates, but SetWindowPos places a child relative to its
        // parent's client area.
        if ((GetStyle() & WS_CHILD) != 0)
            ::MapWindowPoints(nullptr, ::GetParent(m_hWnd), reinterpret_cast<POINT *>(&r), 2);
        ::SetWindowPos(m_hWnd, nullptr, r.left, r.top, r.Width(), r.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        m_bDocked = FALSE;
        if (m_pManager != nullptr) m_pManager->Restack(this);
    }
}

// Called first by WindowProc for each message. TRUE ends the message with *pResult as its answer;
// FALSE lets WindowProc and the dialog handle it too, even if something was done here.
BOOL WGroup::NonClientProc(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    *pResult = 0;
    switch (message) {
        case WM_NCCALCSIZE: {
            // The group draws its own frame and caption.
            auto *pRect = reinterpret_cast<RECT *>(lParam);
            const DWORD style = GetStyle();
            const int frame = WGroupFrameWidth((style & WS_THICKFRAME) != 0);
            ::InflateRect(pRect, -frame, -frame);
            if ((style & WS_CAPTION) == WS_CAPTION) pRect->top += WGROUP_CAPTION_HEIGHT;
            // A group showing just its caption has a client height of 0; a still lower window
            // would give a negative one.
            if (pRect->bottom < pRect->top) pRect->bottom = pRect->top;
            return TRUE;
        }
        case WM_NCHITTEST: {
            CRect rcWindow, rcClient;
            ::GetWindowRect(m_hWnd, &rcWindow);
            ::GetClientRect(m_hWnd, &rcClient);
            ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<POINT *>(&rcClient), 2);
            const BOOL bThick = (GetStyle() & WS_THICKFRAME) != 0;
            // The casts keep the sign, as screen coordinates are negative left of or above the
            // main monitor: 0xFFF6 must read as -10, not 65526.
            const POINT pt = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            *pResult = WGroupHitTest(rcWindow, rcClient, pt, bThick, WGroupFrameWidth(bThick),
                                     WRollupGetShared().nButtonWidth, m_bRolledUp);
            return TRUE;
        }
        case WM_NCPAINT:
            PaintFrame();
            return TRUE;
        // The dialog's own handling is bypassed since it would draw a standard caption over this
        // one. TRUE lets the change of activation go ahead.
        case WM_NCACTIVATE:
            if ((wParam != 0) != (m_bActive != FALSE)) {
                m_bActive = wParam != 0;
                PaintFrame();
            }
            *pResult = TRUE;
            return TRUE;
        case WM_NCLBUTTONDOWN:
            if (wParam == WGROUP_HT_MENU || wParam == HTMINBUTTON || wParam == HTMAXBUTTON || wParam == HTSYSMENU) {
                // The capture turns what follows into WM_MOUSEMOVE and WM_LBUTTONUP, handled
                // below, even when the mouse leaves the window. The button acts on release, not on
                // the press.
                SetCapture();
                m_nPressedHit = static_cast<int>(wParam);
                m_bPressedLook = TRUE;
                InvertButton(m_nPressedHit);
                return TRUE;
            }
            if (wParam == HTCAPTION && ::GetKeyState(VK_CONTROL) < 0) {
                m_bCaptionDrag = TRUE;
                SetCapture();
                SetDragCursor(POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))});
                return TRUE;
            }
            return FALSE;
        case WM_NCLBUTTONDBLCLK:
            if (wParam != HTCAPTION) return FALSE;
            if (m_bRolledUp)
                RollDown();
            else
                RollUp();
            return TRUE;
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP: {
            if (m_nPressedHit == 0 && !m_bCaptionDrag && !m_bTreeDrag) return FALSE;
            POINT pt = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            ::ClientToScreen(m_hWnd, &pt);
            if (m_bCaptionDrag || m_bTreeDrag) {
                if (message == WM_MOUSEMOVE)
                    SetDragCursor(pt);
                else
                    EndDrag(pt, TRUE);
                return TRUE;
            }
            const BOOL bOver = ButtonRect(m_nPressedHit).PtInRect(pt);
            if (message == WM_MOUSEMOVE) {
                // Inverting happens just when the mouse crosses the button's edge, since a second
                // inversion would undo the first.
                if (bOver != m_bPressedLook) {
                    m_bPressedLook = bOver;
                    InvertButton(m_nPressedHit);
                }
                return TRUE;
            }
            const int nHit = m_nPressedHit;
            if (m_bPressedLook) InvertButton(nHit);
            // Cleared before ReleaseCapture, whose WM_CAPTURECHANGED would otherwise invert the
            // button once more.
            m_nPressedHit = 0;
            m_bPressedLook = FALSE;
            ::ReleaseCapture();
            if (!bOver) return TRUE;
            if (nHit == HTSYSMENU) {
                // Posted, so that this mouse message is finished before the closing starts.
                PostMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
            } else if (nHit == WGROUP_HT_MENU) {
                const CRect rc = ButtonRect(nHit);
                ShowGroupMenu(POINT{rc.left, rc.bottom});
            } else if (m_bRolledUp) {
                RollDown();
            } else {
                RollUp();
            }
            return TRUE;
        }
        // Losing the capture to another window cancels a drag without a drop and lets go of a
        // pressed button without acting on it.
        case WM_CAPTURECHANGED:
            if (reinterpret_cast<HWND>(lParam) == m_hWnd) return FALSE;
            if (m_bCaptionDrag || m_bTreeDrag) EndDrag(POINT{0, 0}, FALSE);
            if (m_nPressedHit != 0) {
                if (m_bPressedLook) InvertButton(m_nPressedHit);
                m_nPressedHit = 0;
                m_bPressedLook = FALSE;
            }
            return FALSE;
        default:
            return FALSE;
    }
}

LRESULT WGroup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (NonClientProc(message, wParam, lParam, &lResult)) return lResult;
    switch (message) {
        case WM_CLOSE:
            // Read first, while the window still exists. Nothing after DestroyWindow touches a
            // member, and that should stay so, as a group can delete itself along with its window.
            m_rectSaved = WindowRectInOwner();
            m_bCreated = FALSE;  // restacking now passes over this group
            if (m_pManager != nullptr) m_pManager->Restack(this);
            m_bRolledUp = TRUE;
            DestroyWindow();
            return 0;
        case WM_GETMINMAXINFO: {
            auto *pInfo = reinterpret_cast<MINMAXINFO *>(lParam);
            const int frame = WGroupFrameWidth((GetStyle() & WS_THICKFRAME) != 0);
            // Room for the three buttons, their gaps and the frame: with a width of 16 and a frame
            // of 2 this is 48 + 4 + 12 = 64. The least height is that of the bare caption.
            pInfo->ptMinTrackSize.x = 3 * WRollupGetShared().nButtonWidth + 2 * frame + 12;
            pInfo->ptMinTrackSize.y = 2 * frame + WGROUP_CAPTION_HEIGHT;
            return 0;
        }
        case WM_ACTIVATE:
            // A group not kept open closes itself when it loses activation, unless its current
            // roll-up is busy. WM_CLOSE clears m_bCreated before destroying the window, so the
            // deactivation that follows posts no second close.
            if (LOWORD(wParam) == WA_INACTIVE && m_bCreated && !m_bKeepOpen) {
                WRollup *p = CurrentRollup();
                if (p == nullptr || !p->m_bBusy) PostMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
            }
            break;
        case WM_SIZE: {
            WRollup *p = CurrentRollup();
            CRect rc;
            ::GetClientRect(m_hWnd, &rc);
            if (p != nullptr && p->m_bResizable && p->m_hWnd != nullptr && !m_bRolledUp && !m_rectClient.IsRectEmpty()) {
                CRect rcRollup;
                ::GetWindowRect(p->m_hWnd, &rcRollup);
                // The roll-up grows by as much as the client area did, keeping the space around
                // it: from 200 to 230 wide, a roll-up of 180 becomes 210. An empty m_rectClient
                // means there is no earlier size to compare with.
                const int cx = rcRollup.Width() + rc.Width() - m_rectClient.Width();
                const int cy = rcRollup.Height() + rc.Height() - m_rectClient.Height();
                if (cx > 0 && cy > 0)
                    ::SetWindowPos(p->m_hWnd, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            }
            // Not updated while rolled up, so the last open size remains the base for the next
            // comparison.
            if (!m_bRolledUp) m_rectClient = rc;
            break;
        }
        case WM_HELP:
            return 0;
        case WM_CONTEXTMENU: {
            POINT pt = {static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
            // -1 means the menu was asked for from the keyboard, so there is no mouse position to
            // use.
            if (lParam == -1) {
                CRect rc;
                ::GetWindowRect(m_hWnd, &rc);
                pt = rc.TopLeft();
            }
            ShowGroupMenu(pt);
            return 0;
        }
        case WM_NOTIFY: {
            auto *pHdr = reinterpret_cast<NMHDR *>(lParam);
            if (m_tree.m_hWnd != nullptr && pHdr != nullptr && pHdr->hwndFrom == m_tree.m_hWnd &&
                OnTreeNotify(pHdr, &lResult))
                return lResult;
            break;
        }
        case WM_SYSCOMMAND:
            if (OnSysCommand(wParam, lParam)) return 0;
            break;
        case WM_DESTROY:
            // The window still exists during WM_DESTROY, so its place is also kept when it is
            // destroyed without WM_CLOSE.
            if (m_hWnd != nullptr) m_rectSaved = WindowRectInOwner();
            break;
        default:
            break;
    }
    return WDialog::WindowProc(message, wParam, lParam);
}
