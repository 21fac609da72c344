/* COM objects of the container: the client site, the in-place frame and a clipboard data object. */
#include "tools/testcontainer/testcontainerprivate.h"

using namespace tc;

// COM objects of the container -------------------------------------------------------------

namespace tc {

// The container takes its frame back: border space (it has no tools of its own to
// put back) and menu.
STDMETHODIMP Site::OnUIDeactivate(BOOL fUndoable) {
    Call(fUndoable ? "site.OnUIDeactivate 1" : "site.OnUIDeactivate 0");
    Log("site.OnUIDeactivate.border=%ld %ld %ld %ld", frame->border.left, frame->border.top,
        frame->border.right, frame->border.bottom);
    frame->border = {0, 0, 0, 0};
    ::SetMenu(frame->hwnd, frame->ownMenu);
    return S_OK;
}

STDMETHODIMP Site::GetWindowContext(IOleInPlaceFrame **ppFrame, IOleInPlaceUIWindow **ppDoc,
                                    LPRECT lprcPosRect, LPRECT lprcClipRect,
                                    LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    Call("site.GetWindowContext");
    *ppFrame = frame;
    frame->AddRef();
    *ppDoc = nullptr;  // a single-document container: the frame is the only UI window
    *lprcPosRect = pos;
    GetClientRect(hwnd, lprcClipRect);
    lpFrameInfo->fMDIApp = FALSE;
    lpFrameInfo->hwndFrame = frame->hwnd;
    lpFrameInfo->haccel = nullptr;
    lpFrameInfo->cAccelEntries = 0;
    return S_OK;
}

}  // namespace tc
