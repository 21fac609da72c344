/*
 * Keeps a frame's toolbars in a binary file between runs. CreateFrameToolBars opens the file,
 * checks its header and makes one window per record, or builds the toolbars from the definitions
 * when no archive could be opened; ApplyLoadedDockLayout then runs once over the result.
 * SaveFrameToolBars writes the same records to a temporary file, and CloseArchive moves it over
 * the real one only when it is complete. The file carries no field tags, so the reading and
 * writing routines must keep the same order and widths.
 */
#include "ui/framework/wbarscfg.h"

#include <new>

#include "resources/resource.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolsys.h"

// The archive writes these types at their own widths, low byte first.
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2, "file field widths");
/* A toolbar record without its title's text and its items: fields a to d, the title's
 * length byte, f to m, five reserved words and the item count. */
constexpr unsigned kRecordFixedBytes = 4 * 4 + 1 + 4 * (2 + 4 + 2 + 4) + 4 * 5 + 4;
// 16 bytes for a to d, 1 for the length, 48 for the twelve fields f to m, 20 reserved and 4 for
// the count make 89. The twelve are two sides, four rectangle edges, two position coordinates and
// four flags.
static_assert(kRecordFixedBytes == 89, "toolbar record layout");
/* The header after its three texts: the magic and the version. */
static_assert(sizeof(DWORD) + sizeof(WORD) == 6, "header tail");

namespace {

/* The archive and the file under it; when saving, also where the file is written
 * first and the path it replaces when complete. */
class BarsConfigArchive : public CArchive {
public:
    BarsConfigArchive(CFile *pFile, BOOL bLoading, const CString &strPath, const CString &strTemp)
        : CArchive(pFile, bLoading ? CArchive::load : CArchive::store, BARSCFG_BUFFER),
          m_pOwnFile(pFile),
          m_strPath(strPath),
          m_strTemp(strTemp) {}
    // Deleted by DiscardArchive and CloseArchive; this class has no destructor that does it.
    CFile *m_pOwnFile;
    CString m_strPath;
    CString m_strTemp;
};

CString LoadResourceText(UINT nId) {
    CString s;
    s.LoadString(WGetResourceInstance(), nId);
    return s;
}

// The temporary file lies in the same directory, so the final move stays on one volume;
// MoveFileExA without the copy flag fails across volumes.
CString TempPathFor(const CString &strPath) { return strPath + ".tmp"; }

// Ends an archive without flushing it. Abort detaches the archive from the file before the file
// object is deleted, and the file is closed before DeleteFileA because it was opened for exclusive
// use. The real file is not touched.
void DiscardArchive(BarsConfigArchive *pAr) {
    pAr->Abort();
    pAr->m_pOwnFile->Abort();
    if (!pAr->IsLoading()) ::DeleteFileA(pAr->m_strTemp);
    delete pAr->m_pOwnFile;
    delete pAr;
}

/* The header's texts as this product writes them. */
void ExpectedHeader(CString &rProduct, CString &rSecondId) {
    // Needs a product record; OpenBarsConfigArchive returns before this point when there is none.
    const WProductInfo *pInfo = WProductInfo::Get();
    rProduct = pInfo->m_strProductName;
    rSecondId = pInfo->m_strSecondId;
}

// INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would count
// as read-only and could never be saved for the first time.
BOOL IsReadOnly(DWORD dwAttr) { return dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_READONLY); }

CArchive *OpenForLoading(const CString &strPath) {
    DWORD dwAttr = ::GetFileAttributesA(strPath);
    // A missing file is no error: nothing is shown, and the caller turns to the definitions.
    if (dwAttr == INVALID_FILE_ATTRIBUTES) return nullptr;
    // Read-only is just a warning here and loading goes on, whereas OpenForSaving stops at it.
    if (IsReadOnly(dwAttr)) ShowBarsConfigError(strPath, TRUE, BARSCFG_ERR_READONLY);
    CFile *pFile = new CFile;
    if (!pFile->Open(strPath, CFile::modeRead | CFile::shareDenyWrite)) {
        delete pFile;
        ShowBarsConfigError(strPath, TRUE, BARSCFG_ERR_OPEN);
        return nullptr;
    }
    BarsConfigArchive *pAr = new BarsConfigArchive(pFile, TRUE, strPath, CString());
    CString strProduct, strSecondId, strTitle;
    DWORD dwMagic = 0;
    WORD wVersion = 0;
    try {
        *pAr >> strProduct >> strSecondId >> strTitle >> dwMagic >> wVersion;
    } catch (const CException &) {
        // The file is closed before the message appears, so it is not held open while the box
        // waits.
        DiscardArchive(pAr);
        ShowBarsConfigError(strPath, TRUE, BARSCFG_ERR_BAD);
        return nullptr;
    }
    // Tested ahead of the texts and the magic, so a file of another version gets the version
    // message even when those differ too.
    if (wVersion != BARSCFG_VERSION) {
        DiscardArchive(pAr);
        ShowBarsConfigError(strPath, TRUE, BARSCFG_ERR_VERSION);
        return nullptr;
    }
    CString strWantProduct, strWantSecondId;
    ExpectedHeader(strWantProduct, strWantSecondId);
    if (strProduct != strWantProduct || strSecondId != strWantSecondId || strTitle != BARSCFG_FILE_TITLE ||
        dwMagic != BARSCFG_MAGIC) {
        DiscardArchive(pAr);
        ShowBarsConfigError(strPath, TRUE, BARSCFG_ERR_BAD);
        return nullptr;
    }
    // The archive now stands just behind the header, at the toolbar count.
    return pAr;
}

CArchive *OpenForSaving(const CString &strPath) {
    if (IsReadOnly(::GetFileAttributesA(strPath))) {
        ShowBarsConfigError(strPath, FALSE, BARSCFG_ERR_READONLY);
        return nullptr;
    }
    // The old file stays whole until the new one is complete.
    CString strTemp = TempPathFor(strPath);
    CFile *pFile = new CFile;
    // modeCreate empties a temporary file left by an earlier save. The error below names the real
    // path, not this one.
    if (!pFile->Open(strTemp, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) {
        delete pFile;
        ShowBarsConfigError(strPath, FALSE, BARSCFG_ERR_OPEN);
        return nullptr;
    }
    BarsConfigArchive *pAr = new BarsConfigArchive(pFile, FALSE, strPath, strTemp);
    CString strProduct, strSecondId;
    ExpectedHeader(strProduct, strSecondId);
    // Same order as the reads in OpenForLoading. The casts choose the 4-byte and 2-byte operators,
    // which the reader's DWORD and WORD expect.
    try {
        *pAr << strProduct << strSecondId << CString(BARSCFG_FILE_TITLE) << static_cast<DWORD>(BARSCFG_MAGIC)
             << static_cast<WORD>(BARSCFG_VERSION);
    } catch (const CException &) {
        DiscardArchive(pAr);
        ShowBarsConfigError(strPath, FALSE, BARSCFG_ERR_BAD);
        return nullptr;
    }
    return pAr;
}

// Reading toolbars ------------------------------------------------------------------------------

/* The placement the dock layout pass puts a new toolbar at, in the pass's order:
 * docked rectangle, floating position, previous side as loaded, dock side. */
void KeepLoadedPlacement(WNorvaToolBar *pBar, int nPrevLoaded) {
    // The previous side comes as a parameter because the member may already hold a corrected
    // value.
    const int p[8] = {pBar->m_rectDocked.left, pBar->m_rectDocked.top, pBar->m_rectDocked.right,
                      pBar->m_rectDocked.bottom, pBar->m_ptFloating.x, pBar->m_ptFloating.y,
                      nPrevLoaded, pBar->m_nDockSide};
    for (int i = 0; i < 8; ++i) pBar->m_loadedPlacement[i] = p[i];
}

void ReadPlacement(CArchive &ar, WNorvaToolBar *pBar) {
    LONG v[8];
    for (LONG &x : v) ar >> x;
    // A side code outside 1 to 5 means floating, as its dock bar id does.
    int nPrev = static_cast<int>(v[0]);
    // A previous side of 9 becomes WDOCK_FLOATING in the member, while KeepLoadedPlacement below
    // still receives the 9.
    pBar->m_nPrevDockSide = nPrev >= WDOCK_FLOATING && nPrev <= WDOCK_RIGHT ? nPrev : WDOCK_FLOATING;
    pBar->m_nDockSide = WDockSideFromBarId(WDockBarIdFromSide(static_cast<int>(v[1])));
    pBar->m_rectDocked.SetRect(v[2], v[3], v[4], v[5]);
    pBar->m_ptFloating = CPoint(v[6], v[7]);
    KeepLoadedPlacement(pBar, static_cast<int>(v[0]));
}

void PlaceFromDefinition(const ToolBarDefinition *pDef, WNorvaToolBar *pBar) {
    int nSide = WDockSideFromBarId(pDef->m_nDockBarId);
    // The previous side is made to differ from the current one: top for a floating toolbar,
    // floating for a docked one.
    pBar->m_nPrevDockSide = nSide == WDOCK_FLOATING ? WDOCK_TOP : WDOCK_FLOATING;
    pBar->m_nDockSide = nSide;
    pBar->m_rectDocked = pDef->m_rectDocked;
    pBar->m_ptFloating = pDef->m_ptFloating;
    KeepLoadedPlacement(pBar, pBar->m_nPrevDockSide);
}

/* Reads the record after fields a and b into the created toolbar; an archive
 * exception leaves what was read. FALSE when reading is to stop after this toolbar. */
BOOL ReadToolBarRest(CArchive &ar, WNorvaToolBar *pBar) {
    LONG nWidth = 0, nMode = 0;
    ar >> nWidth >> nMode;
    pBar->SetFloatingWidth(static_cast<int>(nWidth));
    // Modes other than 0, 1 and 2 become 0, so a stored 3 or -1 loads as mode 0.
    pBar->SetLayoutMode(nMode >= 0 && nMode <= 2 ? static_cast<int>(nMode) : 0);
    CString strTitle;
    ar >> strTitle;
    pBar->SetWindowText(strTitle);
    ReadPlacement(ar, pBar);
    DWORD f[4];
    for (DWORD &x : f) ar >> x;
    pBar->m_bBuiltIn = f[0] != 0;
    pBar->m_bFixedContents = f[1] != 0;
    pBar->m_bPressCapture = f[2] != 0;
    pBar->m_bListedWhenVisible = f[3] != 0;
    // The five reserved words must be consumed, or the item count would be read 20 bytes too
    // early.
    for (int i = 0; i < 5; ++i) {
        DWORD dwReserved;
        ar >> dwReserved;
    }
    // Only a docked toolbar is shown here, without being activated; a floating one is not shown by
    // this function.
    if (pBar->m_bShownAtLoad && pBar->GetDockSide() != WDOCK_FLOATING) pBar->ShowWindow(SW_SHOWNA);
    // A count above BARSCFG_MAX_ITEMS leaves this toolbar without items. The start of the next
    // record is then unknown, so FALSE ends the whole reading.
    DWORD nItems = 0;
    ar >> nItems;
    // Items are read one at a time: a cut list keeps the items before the cut.
    if (nItems > BARSCFG_MAX_ITEMS) return FALSE;
    pBar->LoadItems(ar, static_cast<int>(nItems));
    return TRUE;
}

// Counterpart of ReadToolBarRest for a toolbar without a record; a new stored property has to be
// set in both.
void MakeFromDefinition(const ToolBarDefinition *pDef, WNorvaToolBar *pBar) {
    pBar->SetFloatingWidth(pDef->m_nFloatingWidth);
    pBar->SetLayoutMode(pDef->m_nLayoutMode);
    pBar->SetWindowText(pDef->m_strTitle);
    PlaceFromDefinition(pDef, pBar);
    pBar->m_bBuiltIn = pDef->m_bBuiltIn;
    pBar->m_bFixedContents = pDef->m_bFixedContents;
    pBar->m_bPressCapture = pDef->m_bPressCapture;
    pBar->m_bListedWhenVisible = pDef->m_bListedWhenVisible;
    if (pBar->m_bShownAtLoad && pBar->GetDockSide() != WDOCK_FLOATING) pBar->ShowWindow(SW_SHOWNA);
    CDWordArray buttons;
    buttons.Copy(pDef->m_buttons);
    // DWORD and UINT are both 32 bits wide on Windows, which allows the cast. m_nButtonCount, not
    // the array's size, is passed, so it must not exceed the number of buttons held.
    pBar->SetItems(reinterpret_cast<const UINT *>(buttons.GetData()), pDef->m_nButtonCount);
}

WNorvaToolBar *CreateToolBarWindow(CFrameWnd *pFrame, BOOL bShown, int nId) {
    WNorvaToolBar *pBar = new WNorvaToolBar;
    // The window is created hidden and the wish to show it only noted, so it does not appear
    // before its placement is known.
    pBar->m_bShownAtLoad = bShown;
    if (!pBar->Create(pFrame, nId, WTOOLBAR_STYLE_HIDDEN, WTOOLBAR_WINDOW_ID)) {
        delete pBar;
        return nullptr;
    }
    pBar->EnableDocking(CBRS_ALIGN_ANY);
    return pBar;
}

// Writing toolbars ------------------------------------------------------------------------------

void WriteToolBar(CArchive &ar, WNorvaToolBar *pBar) {
    // A toolbar whose window is gone still gets a record, with an empty title, the visible flag 0
    // and the placement kept in its members.
    BOOL bWindow = ::IsWindow(pBar->m_hWnd);
    CString strTitle;
    if (bWindow) pBar->GetWindowText(strTitle);
    int nSide = pBar->GetDockSide();
    CRect rcDocked = pBar->m_rectDocked;
    CPoint ptFloating = pBar->m_ptFloating;
    if (bWindow) {
        CWnd *pParent = pBar->GetParent();
        CRect rc;
        pBar->GetWindowRect(&rc);
        if (nSide != WDOCK_FLOATING) {
            // A docked rectangle is stored relative to the parent: with the parent's client origin
            // at (200, 150) on screen, a toolbar at (210, 152) is saved with left 10 and top 2.
            if (pParent != nullptr) pParent->ScreenToClient(&rc);
            rcDocked = rc;
        } else {
            // Floating: the top-left of the frame the toolbar floats in.
            CWnd *pTop = pBar->GetTopLevelParent();
            // When the top-level parent is the main frame itself, there is no floating frame to
            // measure and the stored position is kept.
            if (pTop != nullptr && pTop != pBar->GetFrame()) {
                CRect rcTop;
                pTop->GetWindowRect(&rcTop);
                ptFloating = rcTop.TopLeft();
            }
        }
    }
    // The visible flag and id are read back by CreateFrameToolBars, the rest by ReadToolBarRest.
    // The flag takes the toolbar's own WS_VISIBLE style, so a hidden parent does not turn it to 0.
    ar << static_cast<DWORD>(bWindow && (pBar->GetStyle() & WS_VISIBLE) ? 1 : 0)
       << static_cast<LONG>(pBar->GetToolBarId()) << static_cast<LONG>(pBar->m_nFloatingWidth)
       << static_cast<LONG>(pBar->GetLayoutMode()) << strTitle << static_cast<LONG>(pBar->m_nPrevDockSide)
       << static_cast<LONG>(nSide) << static_cast<LONG>(rcDocked.left) << static_cast<LONG>(rcDocked.top)
       << static_cast<LONG>(rcDocked.right) << static_cast<LONG>(rcDocked.bottom)
       << static_cast<LONG>(ptFloating.x) << static_cast<LONG>(ptFloating.y)
       << static_cast<DWORD>(pBar->m_bBuiltIn ? 1 : 0) << static_cast<DWORD>(pBar->m_bFixedContents ? 1 : 0)
       << static_cast<DWORD>(pBar->m_bPressCapture ? 1 : 0)
       << static_cast<DWORD>(pBar->m_bListedWhenVisible ? 1 : 0);
    for (int i = 0; i < 5; ++i) ar << static_cast<DWORD>(0);
    int nItems = pBar->GetItemCount();
    ar << static_cast<DWORD>(nItems);
    for (int i = 0; i < nItems; ++i) {
        WToolItem *pItem = pBar->GetItem(i);
        // The command goes ahead of the item's own data, and LoadItems has to take them in that
        // order.
        ar << static_cast<DWORD>(pItem->m_nHorzCommand);
        pItem->Serialize(ar);
    }
}

}  // namespace

/* Closing that answers whether a save reached the real file. */
static BOOL CloseArchive(CArchive *pArchive);

CString GetBarsConfigPath() {
    const WProductInfo *pInfo = WProductInfo::Get();
    if (pInfo == nullptr) return CString();
    // The parts are joined without a separator, so m_strConfigDir must end with one.
    return pInfo->m_strConfigDir + pInfo->m_strShortName + BARSCFG_FILE_SUFFIX;
}

CArchive *OpenBarsConfigArchive(BOOL bLoading) {
    if (WProductInfo::Get() == nullptr) return nullptr;
    CString strPath = GetBarsConfigPath();
    return bLoading ? OpenForLoading(strPath) : OpenForSaving(strPath);
}

static BOOL CloseArchive(CArchive *pArchive) {
    // Null counts as success, which lets CreateFrameToolBars close without asking whether a file
    // was opened.
    if (pArchive == nullptr) return TRUE;
    // The cast holds only for archives that OpenBarsConfigArchive returned.
    BarsConfigArchive *pAr = static_cast<BarsConfigArchive *>(pArchive);
    if (pAr->IsLoading()) {
        pAr->Abort();
        pAr->m_pOwnFile->Abort();
        delete pAr->m_pOwnFile;
        delete pAr;
        return TRUE;
    }
    try {
        // Closing flushes what is still buffered, so a full disk may show only here. The archive
        // must close first, as it writes into the file.
        pAr->Close();
        pAr->m_pOwnFile->Close();
    } catch (const CException &) {
        // Copied because DiscardArchive deletes the object that holds the path.
        CString strPath = pAr->m_strPath;
        DiscardArchive(pAr);
        ShowBarsConfigError(strPath, FALSE, BARSCFG_ERR_BAD);
        return FALSE;
    }
    CString strPath = pAr->m_strPath, strTemp = pAr->m_strTemp;
    delete pAr->m_pOwnFile;
    delete pAr;
    // The file is closed by now, as its exclusive opening would block the move. If the move fails,
    // the old file stays and the new one is deleted.
    if (!::MoveFileExA(strTemp, strPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileA(strTemp);
        ShowBarsConfigError(strPath, FALSE, BARSCFG_ERR_OPEN);
        return FALSE;
    }
    return TRUE;
}

void CloseBarsConfigArchive(CArchive *pArchive) { CloseArchive(pArchive); }

// For a save this drops the temporary file and leaves the previous configuration in place.
void AbortBarsConfigArchive(CArchive *pArchive) {
    if (pArchive != nullptr) DiscardArchive(static_cast<BarsConfigArchive *>(pArchive));
}

// The text is the introduction, the path, the reason and an ending, joined in that order. A code
// without a reason shows nothing.
void ShowBarsConfigError(LPCSTR lpszPath, BOOL bLoading, int nCode) {
    UINT nReason = 0;
    switch (nCode) {
        case BARSCFG_ERR_OPEN: nReason = IDS_BARSCFG_CANNOT_OPEN; break;
        case BARSCFG_ERR_BAD: nReason = IDS_BARSCFG_BAD_FILE; break;
        case BARSCFG_ERR_READONLY: nReason = IDS_BARSCFG_READ_ONLY; break;
        case BARSCFG_ERR_VERSION: nReason = IDS_BARSCFG_WRONG_VERSION; break;
        default: return;
    }
    UINT nEnding = IDS_BARSCFG_END_SAVING;
    // Loading a read-only file has an ending of its own, since that load continues while the other
    // codes give it up.
    if (bLoading) nEnding = nCode == BARSCFG_ERR_READONLY ? IDS_BARSCFG_END_READ_ONLY : IDS_BARSCFG_END_LOADING;
    CString strText = LoadResourceText(IDS_BARSCFG_INTRO);
    strText += lpszPath != nullptr ? lpszPath : "";
    strText += LoadResourceText(nReason);
    strText += LoadResourceText(nEnding);
    CString strCaption = LoadResourceText(bLoading ? IDS_BARSCFG_CAPTION_LOADING : IDS_BARSCFG_CAPTION_SAVING);
    UiMessageBox(nullptr, strText, strCaption, MB_OK);
}

BOOL CreateFrameToolBars(CFrameWnd *pFrame, CWnd *pOwner) {
    CArchive *pAr = OpenBarsConfigArchive(TRUE);
    // The list is attached to the frame before the first toolbar window is made. This function
    // puts no toolbar into it; SaveFrameToolBars later takes them from there.
    ToolBarList *pList = new ToolBarList;
    pList->m_pOwnerFrame = pOwner != nullptr ? pOwner : pFrame;
    SetFrameToolBars(pFrame, pList);

    if (pAr != nullptr) {
        try {
            // A count above BARSCFG_MAX_TOOLBARS makes no toolbars at all. The definitions do not
            // step in, as they serve only when no archive was opened.
            DWORD nCount = 0;
            *pAr >> nCount;
            // Each window is made only after 8 bytes of its record were read, so a
            // short file cannot ask for more than it holds.
            if (nCount <= BARSCFG_MAX_TOOLBARS) {
                for (DWORD i = 0; i < nCount; ++i) {
                    DWORD dwVisible = 0;
                    LONG nId = 0;
                    *pAr >> dwVisible >> nId;
                    WNorvaToolBar *pBar = CreateToolBarWindow(pFrame, dwVisible != 0, static_cast<int>(nId));
                    // A window that cannot be made ends the load without the layout pass; earlier
                    // toolbars are not removed.
                    if (pBar == nullptr) {
                        CloseBarsConfigArchive(pAr);
                        return FALSE;
                    }
                    if (!ReadToolBarRest(*pAr, pBar)) break;
                }
            }
        } catch (const CException &) {
            // A damaged body: the toolbars made so far stay.
        }
    } else {
        int nCount = GetToolBarDefinitionCount();
        for (int i = 0; i < nCount; ++i) {
            const ToolBarDefinition *pDef = GetToolBarDefinitionAt(i);
            WNorvaToolBar *pBar = CreateToolBarWindow(pFrame, pDef->m_bShown, pDef->m_nToolBarId);
            if (pBar == nullptr) return FALSE;
            MakeFromDefinition(pDef, pBar);
        }
    }
    // Runs after the last toolbar exists, and also after a damaged body, so the toolbars that were
    // made still get their places.
    ApplyLoadedDockLayout(pFrame);
    CloseBarsConfigArchive(pAr);
    return TRUE;
}

BOOL SaveFrameToolBars(CFrameWnd *pFrame) {
    if (pFrame == nullptr) pFrame = GetToolBarFrame();
    CArchive *pAr = OpenBarsConfigArchive(FALSE);
    // No message is needed here for a failed opening, as OpenForSaving has shown its own.
    if (pAr == nullptr) return FALSE;
    ToolBarList *pList = pFrame != nullptr ? GetFrameToolBars(pFrame) : nullptr;
    try {
        // A frame without a list still gives a complete file, with a count of 0.
        INT_PTR nCount = pList != nullptr ? pList->GetSize() : 0;
        *pAr << static_cast<DWORD>(nCount);
        for (INT_PTR i = 0; i < nCount; ++i) WriteToolBar(*pAr, pList->GetAt(i));
    } catch (const CException &) {
        CString strPath = GetBarsConfigPath();
        AbortBarsConfigArchive(pAr);
        ShowBarsConfigError(strPath, FALSE, BARSCFG_ERR_BAD);
        return FALSE;
    }
    // TRUE only once the new file has taken the real one's place.
    return CloseArchive(pAr);
}
