// The text toolbar's face-name and point-size boxes: listing the screen faces with
// their kind pictures, showing the first selected text's face and size, and changing
// the selected texts.
#include "app/dialogs/fontcombos.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/fonts/fonts.h"
#include "app/annotations/annotcmds.h"
#include "objects/objects.h"
#include "app/mainfrm.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "text/textengine.h"
#include "ui/framework/framework.h"

namespace {

// Text format groups this file sets.
const uint32_t kFaceGroup = 4;
// ApplyToSelection puts one of the two group bits in a record, together with the one font field
// that belongs to it.
const uint32_t kSizeGroup = 0x400;

// Format sizes are in 1/254000 inch.
const double kUnitsPerInch = 254000.0;
// The inverse of kUnitsPerInch, rounded to float: 1 / 254000.
const float kInchPerUnit = 0.0000039370079f;

// The vertical scale a size is compensated by. A rotation of a quarter turn leaves 0
// in the coefficient, which would divide by zero; a mirrored text keeps a positive size.
float UsableScale(float scale) {
    // Infinity and NaN are replaced by 1 as well, so that the conversions below never turn them
    // into an integer.
    if (scale == 0.0f || !std::isfinite(scale)) return 1.0f;
    return std::fabs(scale);
}

// The size box speaks of a text's own size, the one its format holds: the object's
// transform carries the map's zoom (a text that follows the map grows with it) and the
// window's size along with any stretch, and none of them is a size the user gave.
constexpr float kOwnSize = 1.0f;

// The first selected object of the view's document when it is a text, else null.
WGraphicText *FirstSelectedText(COrsyleView *view) {
    // A missing view or document gives null, so callers can pass on GetActiveMapView's answer
    // without a test of their own.
    COrsyleDoc *doc = view != nullptr ? view->GetDocument() : nullptr;
    return doc != nullptr ? AnnotTextObjectOf(doc->m_annotationLayer.GetFirstSelectedGraphic()) : nullptr;
}

// Called for a face of the enumeration; data is the vector that receives a copy of its
// description. The copies belong to that vector's owner, which frees them in FreeFaces. The answer
// is 0 when memory runs out, else 1, also for a face that is passed over.
int CollectFaceCallback(FaceInfo *info, void *data) {
    auto *faces = static_cast<std::vector<FaceInfo *> *>(data);
    // A vertical face ("@" before the name) is the turned twin of a listed face.
    if (info->faceName[0] == '@') return 1;
    FaceInfo *copy = new (std::nothrow) FaceInfo;
    if (copy == nullptr) return 0;
    // One byte longer than the field and zeroed, so the name is terminated even when it fills the
    // whole field.
    char name[sizeof info->faceName + 1] = "";
    std::memcpy(name, info->faceName, sizeof info->faceName);
    int notFound = 1;
    FMFindFaceByName(name, copy, &notFound);
    // Not found by its own name: the enumerated descriptor itself, not the default face.
    if (notFound) *copy = *info;
    try {
        faces->push_back(copy);
    } catch (const std::bad_alloc &) {
        // The vector did not take the copy, so it is freed here or nobody would free it.
        delete copy;
        return 0;
    }
    return 1;
}

}  // namespace

// Points to format units: a point is 1/72 inch, so 18 points at scale 1 are 18 * 254000 / 72 =
// 63500. Adding 0.5 before the cast rounds to the nearest unit: 10 points give 35277.8, stored as
// 35278.
int32_t FontComboFormatSize(int nPoints, float scale) {
    scale = UsableScale(scale);
    return static_cast<int32_t>(nPoints * kUnitsPerInch / (static_cast<double>(scale) * 72.0) + 0.5);
}

// The way back, rounded to whole points: 35278 units at scale 1 come to just over 10.0 and give
// 10, so a size set through FontComboFormatSize reads back as the same number of points.
int FontComboPointSize(int32_t formatSize, float scale) {
    scale = UsableScale(scale);
    return static_cast<int>(static_cast<float>(formatSize) * scale * 72.0f * kInchPerUnit + 0.5f);
}

// ---- CImageComboBox ----

CImageComboBox::CImageComboBox() : m_imageIndex{kNoImage, kNoImage, kNoImage} {
    // Without an image list the three indexes stay kNoImage, and DrawItem then shows the names
    // without pictures.
    if (!m_images.Create(kImageWidth, kImageHeight, ILC_COLOR24 | ILC_MASK, 0, 6)) return;
    const UINT bitmaps[3] = {IDB_FONTCOMBO_OUTLINE, IDB_FONTCOMBO_GDI, IDB_FONTCOMBO_DEVICE};
    for (int i = 0; i < 3; ++i) {
        CBitmap bitmap;
        // White is the mask colour, so the white parts of the picture let the item's background
        // through. The order of the bitmaps is the one ImageForFace relies on: outline 0, GDI 1,
        // device 2.
        if (bitmap.LoadBitmap(MAKEINTRESOURCEA(bitmaps[i]))) m_imageIndex[i] = m_images.Add(&bitmap, RGB(255, 255, 255));
    }
}

CImageComboBox::~CImageComboBox() = default;

void CImageComboBox::MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) {
    lpMeasureItemStruct->itemWidth = kItemWidth;
    lpMeasureItemStruct->itemHeight = kItemHeight;
}

int CImageComboBox::CompareItem(LPCOMPAREITEMSTRUCT lpCompareItemStruct) {
    // An item not yet in the list (id -1) brings its text as its data.
    auto text = [this](UINT id, ULONG_PTR data) {
        CString s;
        // The text of a listed item must come from the list, because FillFromFaces makes its data
        // a pointer to a FacePair, which would be garbage if read as text.
        if (id != static_cast<UINT>(-1) && static_cast<int>(id) < GetCount())
            GetLBText(static_cast<int>(id), s);
        else if (data != 0)
            s = reinterpret_cast<LPCSTR>(data);
        return s;
    };
    const CString a = text(lpCompareItemStruct->itemID1, lpCompareItemStruct->itemData1);
    const CString b = text(lpCompareItemStruct->itemID2, lpCompareItemStruct->itemData2);
    const int shorter = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
    const int order = _strnicmp(a, b, static_cast<size_t>(shorter));
    // _strnicmp promises only the sign of its result, so it is brought down to -1, 0 or 1.
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void CImageComboBox::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
    const DRAWITEMSTRUCT &item = *lpDrawItemStruct;
    // An id of -1 means that there is no item to draw, as in an empty box.
    if (item.itemID == static_cast<UINT>(-1)) return;
    CDC *pDC = CDC::FromHandle(item.hDC);
    const int saved = pDC->SaveDC();
    // A change of the focus alone sets neither bit, and then nothing is drawn.
    const BOOL bPaint = (item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) != 0;
    BOOL bPainted = FALSE;
    COLORREF background = ::GetSysColor(COLOR_WINDOW);
    if (bPaint) {
        if (item.itemState & ODS_SELECTED) {
            background = ::GetSysColor(COLOR_HIGHLIGHT);
            pDC->SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
            pDC->SetBkMode(TRANSPARENT);
        }
        pDC->SetBkColor(background);
        pDC->FillSolidRect(&item.rcItem, background);
        bPainted = TRUE;
    }
    if ((bPainted || (item.itemAction & ODA_DRAWENTIRE)) && GetCount() > 0) {
        CString text;
        GetLBText(static_cast<int>(item.itemID), text);
        if (!text.IsEmpty()) {
            RECT rcText = item.rcItem;
            // The left fifth is kept for the picture: in an item 140 wide the text starts 28 from
            // the left edge.
            rcText.left += (item.rcItem.right - item.rcItem.left) / 5;
            pDC->DrawText(text, &rcText, 0);
            const FacePair *pair = GetPair(static_cast<int>(item.itemID));
            if (pair != nullptr && pair->image != kNoImage && m_images.GetSafeHandle() != nullptr) {
                // The masked parts are filled with this colour, so it has to follow the highlight;
                // otherwise a selected item would show its picture in a box of the window colour.
                m_images.SetBkColor(background);
                m_images.Draw(pDC, pair->image, CPoint(item.rcItem.left, item.rcItem.top), ILD_NORMAL);
            }
        }
    }
    // Undoes the text colour, background colour and mode set above, so the next item starts from
    // the device context's own settings.
    pDC->RestoreDC(saved);
}

// A device-resident face gets the device picture whatever its kind. Otherwise the kind, 0 to 2, is
// the index itself, and any other kind has no picture.
int CImageComboBox::ImageForFace(const FaceInfo &info) const {
    if (info.infoFlags & INFO_DEVICE_RESIDENT) return m_imageIndex[2];
    if (info.faceKind >= 0 && info.faceKind <= 2) return m_imageIndex[info.faceKind];
    return kNoImage;
}

// The face and picture attached to an item, or null. CB_ERR comes back as a pointer of value -1,
// which must not be taken for a pair; an item that was never given data yields null too.
const CImageComboBox::FacePair *CImageComboBox::GetPair(int nIndex) const {
    void *data = GetItemDataPtr(nIndex);
    if (data == reinterpret_cast<void *>(static_cast<intptr_t>(CB_ERR))) return nullptr;
    return static_cast<const FacePair *>(data);
}

BOOL CImageComboBox::FillFromFaces(const std::vector<FaceInfo *> &faces) {
    // The list goes first: its items point into the pairs.
    ResetContent();
    m_pairs.clear();
    try {
        // Sized once, before any address is taken: the items keep pointers to these elements, and
        // a vector that grew later could move them and leave the pointers dangling.
        m_pairs.resize(faces.size());
    } catch (const std::bad_alloc &) {
        return FALSE;
    }
    for (size_t i = 0; i < faces.size(); ++i) {
        char name[sizeof faces[i]->faceName + 1] = "";
        std::memcpy(name, faces[i]->faceName, sizeof faces[i]->faceName);
        // The list may place the name anywhere, so the pair is tied to the item at the returned
        // position and not to position i.
        const int at = AddString(name);
        if (at < 0) return FALSE;
        m_pairs[i].face = faces[i]->faceIndex;
        m_pairs[i].image = ImageForFace(*faces[i]);
        SetItemDataPtr(at, &m_pairs[i]);
    }
    return TRUE;
}

// The face number of the selected item, with its name in rText. Without a selection the answer is
// -1 and rText is untouched; an item without a pair also gives -1, but its name is filled in.
int CImageComboBox::GetSelectedFace(CString &rText) const {
    const int at = GetCurSel();
    if (at < 0) return -1;
    GetLBText(at, rText);
    const FacePair *pair = GetPair(at);
    return pair != nullptr ? pair->face : -1;
}

CString CImageComboBox::GetSelectedText() const {
    CString text;
    const int at = GetCurSel();
    if (at >= 0) GetLBText(at, text);
    return text;
}

// A name that is not in the list gives CB_ERR, and SetCurSel then clears the selection. When the
// name is already selected nothing is set, which spares the box a redraw.
void CImageComboBox::SelectName(LPCSTR lpszName) {
    const int found = FindStringExact(-1, lpszName);
    if (GetSelectedText() != lpszName) SetCurSel(found);
}

// ---- CTextFontCombo ----

CTextFontCombo::CTextFontCombo() : m_droppedDown(FALSE) {}

CTextFontCombo::~CTextFontCombo() { FreeFaces(); }

void CTextFontCombo::FillFaces() {
    // The window must exist by now, since FillFromFaces adds to its list. m_faces keeps the copies
    // until the destructor frees them.
    FMEnumFaces(CollectFaceCallback, &m_faces, 0);
    FillFromFaces(m_faces);
    // Until a text is selected the box shows the face new texts start in.
    int defaultFace = -1;
    uint32_t style = 0;
    FMGetDefaultFace(&defaultFace, &style);
    int first = -1;
    for (int at = 0; at < GetCount() && first < 0 && defaultFace >= 0; ++at) {
        const FacePair *pair = GetPair(at);
        if (pair != nullptr && pair->face == defaultFace) first = at;
    }
    // The first entry stands in when the default face is unknown or not listed.
    SetCurSel(first >= 0 ? first : 0);
}

void CTextFontCombo::FreeFaces() {
    while (!m_faces.empty()) {
        delete m_faces.back();
        m_faces.pop_back();
    }
}

BOOL CTextFontCombo::OnDropDown() {
    const BOOL done = CImageComboBox::OnDropDown();
    // While this is set, the UpdateFromState of both boxes leaves the shown entry alone; otherwise
    // the selected text's state would overwrite the user's choice in the open list.
    m_droppedDown = TRUE;
    return done;
}

BOOL CTextFontCombo::OnCloseUp() {
    const BOOL done = CImageComboBox::OnCloseUp();
    m_droppedDown = FALSE;
    return done;
}

void CTextFontCombo::OnEnterKey() { ApplySelection(); }

// Does nothing here; the face and size boxes override it, and OnEnterKey reaches their version
// through the virtual call.
void CTextFontCombo::ApplySelection() {}

// Handles the notifications the box sends to its parent. A confirmed choice in the list acts like
// Enter and a cancelled one like Escape; TRUE marks them as dealt with, and everything else goes
// to the base class.
BOOL CTextFontCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (message == WM_COMMAND) {
        const UINT code = HIWORD(wParam);
        if (code == CBN_SELENDOK || code == CBN_SELENDCANCEL) {
            if (code == CBN_SELENDOK)
                OnEnterKey();
            else
                OnEscapeKey();
            if (pResult != nullptr) *pResult = 0;
            return TRUE;
        }
    }
    return CImageComboBox::OnChildNotify(message, wParam, lParam, pResult);
}

// Goes from the toolbar to its frame and on to the view in use; null as soon as a step is missing,
// for instance when no map window is open.
COrsyleView *CTextFontCombo::GetActiveMapView() const {
    if (m_pToolBar == nullptr || m_pToolBar->m_hWnd == nullptr) return nullptr;
    CWnd *parent = m_pToolBar->GetParent();
    if (parent == nullptr) return nullptr;
    CFrameWnd *frame = nullptr;
    // Docked or floating, the toolbar's parent is a dock bar of the frame.
    if (parent->IsKindOf(RUNTIME_CLASS(CControlBar)) && static_cast<CControlBar *>(parent)->m_pDockSite != nullptr)
        frame = static_cast<CControlBar *>(parent)->m_pDockSite;
    else if (parent->IsKindOf(RUNTIME_CLASS(CFrameWnd)))
        frame = static_cast<CFrameWnd *>(parent);
    if (frame == nullptr) return nullptr;
    CView *view = nullptr;
    // The main frame holds several child windows, so the view comes from the active one; any other
    // frame is asked for its own active view.
    if (frame->IsKindOf(RUNTIME_CLASS(CMainFrame))) {
        CMDIChildWnd *child = static_cast<CMainFrame *>(frame)->MDIGetActive();
        view = child != nullptr ? child->GetActiveView() : nullptr;
    } else {
        view = frame->GetActiveView();
    }
    // The active view may be of another class, so the cast is made only after the class test.
    return view != nullptr && view->IsKindOf(RUNTIME_CLASS(COrsyleView)) ? static_cast<COrsyleView *>(view) : nullptr;
}

// Sets the face (bFace TRUE, nPoints ignored) or the size (bFace FALSE, nFace ignored) of the
// selected texts and skips other objects. Answers 0 when there is no selection or the size is
// below 1, else 1, even if no text was among the objects.
int CTextFontCombo::ApplyToSelection(int nFace, int nPoints, BOOL bFace) {
    COrsyleView *view = GetActiveMapView();
    COrsyleDoc *doc = view != nullptr ? view->GetDocument() : nullptr;
    WGraphicSelection *selection = doc != nullptr ? doc->GetGraphicSelection() : nullptr;
    if (selection == nullptr || selection->GetCount() == 0) return 0;
    // A size of 0 would make the texts vanish.
    if (!bFace && nPoints < 1) return 0;
    std::vector<WGraphicObject *> members;
    // The loop walks a copy of the members, so it does not depend on the selection staying
    // unchanged while the texts are altered.
    selection->CopyMembersTo(members);
    bool begun = false;
    for (WGraphicObject *member : members) {
        WGraphicText *text = AnnotTextObjectOf(member);
        if (text == nullptr) continue;
        TextFormatRecord record;
        std::memset(&record, 0, sizeof record);
        // The transaction begins at the first text found: a selection without texts begins none,
        // and several texts share one.
        if (!begun) {
            doc->BeginGraphicTransaction(IDS_ANNOT_STEP_TEXT_ATTRIBUTES);
            begun = true;
        }
        if (bFace) {
            record.groupMask = kFaceGroup;
            record.font.face = nFace;
        } else {
            record.groupMask = kSizeGroup;
            record.font.size = FontComboFormatSize(nPoints, kOwnSize);
        }
        text->ApplyTextFormat(&record);
    }
    return 1;
}

// Reports on the first selected object alone, and only if it is a text. On 0 the outputs are
// untouched; on 1 the name is empty if the face's description cannot be read. Either pointer may
// be null.
int CTextFontCombo::GetSelectedTextFace(int *pFace, CString *pName) const {
    WGraphicText *text = FirstSelectedText(GetActiveMapView());
    TextFormatRecord record;
    if (text == nullptr || !text->GetTextGeometry()->GetTextFormat(&record)) return 0;
    if (pFace != nullptr) *pFace = record.font.face;
    if (pName != nullptr) {
        FaceInfo info;
        char name[sizeof info.faceName + 1] = "";
        if (FMGetFaceInfo(record.font.face, &info)) std::memcpy(name, info.faceName, sizeof info.faceName);
        *pName = name;
    }
    return 1;
}

int CTextFontCombo::GetSelectedTextSize(int *pPoints) const {
    WGraphicText *text = FirstSelectedText(GetActiveMapView());
    TextFormatRecord record;
    if (text == nullptr || !text->GetTextGeometry()->GetTextFormat(&record)) return 0;
    if (pPoints != nullptr) *pPoints = FontComboPointSize(record.font.size, kOwnSize);
    return 1;
}

// ---- the two boxes ----

int CFontNameCombo::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                           int nImageRow, int nImageIndex, int x, int y) {
    // The window is created on the first call only; a later Attach keeps the one it has.
    if (m_hWnd == nullptr && !Create(0x50210313, CRect(x, y, x + 140, y + 200), pToolBar, 33105)) return 0;
    FillFaces();
    return CTextFontCombo::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex, x, y);
}

// Runs when a choice in the list is confirmed. The 0 for the size is ignored, because the last
// argument asks for the face.
void CFontNameCombo::ApplySelection() {
    CString name;
    const int face = GetSelectedFace(name);
    // No item, no face to give.
    if (face == -1) return;
    ApplyToSelection(face, 0, TRUE);
}

void CFontNameCombo::UpdateFromState() {
    CTextFontCombo::UpdateFromState();
    if (m_droppedDown) return;
    int face = 0;
    CString name;
    if (!GetSelectedTextFace(&face, &name)) return;
    CString current;
    // Face numbers are compared, not names, so the list is left alone while it already shows the
    // text's face.
    if (face != GetSelectedFace(current)) SelectName(name);
}

int CFontSizeCombo::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                           int nImageRow, int nImageIndex, int x, int y) {
    if (m_hWnd == nullptr && !Create(WS_CHILD | 0x10A00002, CRect(x, y, x + 75, y + 200), pToolBar, 33106)) return 0;
    const int attached =
        CTextFontCombo::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex, x, y);
    // Offered as shortcuts only: UpdateFromState can also show a size that is not listed, such as
    // 15.
    static const int kSizes[] = {6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 18, 24, 36, 48, 72, 100, 150, 200};
    for (int size : kSizes) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", size);
        AddString(text);
    }
    // The size a new text starts with (18 points).
    SetCurSel(FindStringExact(-1, "18"));
    return attached;
}

void CFontSizeCombo::ApplySelection() {
    CString text;
    // The list's choice goes first, because the edit field may still hold the former text when the
    // choice is reported. Without a selected entry the typed text counts.
    const int at = GetCurSel();
    if (at >= 0) GetLBText(at, text);
    if (text.IsEmpty()) GetWindowText(text);
    // Text that does not begin with a number gives 0, which ApplyToSelection refuses. The face of
    // -1 is not used for a size.
    ApplyToSelection(-1, std::atoi(text), FALSE);
}

void CFontSizeCombo::UpdateFromState() {
    CTextFontCombo::UpdateFromState();
    if (m_droppedDown) return;
    int points = 0;
    if (!GetSelectedTextSize(&points)) return;
    CString text;
    GetWindowText(text);
    // Rewriting the field only when the number differs keeps the caret and the selection in it
    // from being reset at each update.
    if (std::atoi(text) == points) return;
    char value[16];
    std::snprintf(value, sizeof value, "%d", points);
    SetWindowText(value);
}

// Both functions give a box without a window, which its Attach creates later, or null when memory
// runs out.
WToolItem *CreateFontNameCombo() { return new (std::nothrow) CFontNameCombo; }
WToolItem *CreateFontSizeCombo() { return new (std::nothrow) CFontSizeCombo; }
