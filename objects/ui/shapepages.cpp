// The shape property pages: geometry pages with their shared lock flags, the fill and
// outline pages of shapes, and the text page of text geometries.
#include "objects/ui/shapepages.h"

#include <cstring>

#include "fills/fills.h"
#include "ui/framework/framework.h"
#include "ui/controls/controls.h"
#include "resources/resource.h"
#include "ui/look/look.h"

namespace {

// The edited fill of the shape fill pages.
WFillHandle *g_editedFill = nullptr;

const UINT kUnitPlain = 22;   // number boxes hold plain numbers in their own units
const DWORD kAngleBoxStyle = 0x219;
const DWORD kPointBoxStyle = 0x99;
const uint32_t kLockBitmap = 21520;
// The same command number as SHAPEPAGE_OWNER_APPLY, but the text page sends it to the main window,
// since it stores no owner of its own.
const UINT kApplyObjectPages = 53420;

// The pointer is cleared along with the handle, so dropping twice is harmless. Pointers handed out
// earlier by GetFillHandle or EditedHandle are dead after this.
void DropEditedFill() {
    delete g_editedFill;
    g_editedFill = nullptr;
}

// The fill page's change callback: the record becomes the edited handle.
void MakeEditedFill(const FillRecord *record) {
    DropEditedFill();
    g_editedFill = WFillHandle::ConstructFromRecord(nullptr, record, 0, nullptr);
}

uint32_t BitmapSetOf(const FillUIContext *context) { return context != nullptr ? context->bitmapSet : 0; }

// Sent rather than posted: the owner has finished applying when this returns. The command fits the
// low word of wParam, which leaves the notification code 0. A page without an owner asks nobody.
void SendApplyToOwner(HWND owner) {
    if (owner != nullptr) ::SendMessageA(owner, WM_COMMAND, SHAPEPAGE_OWNER_APPLY, 0);
}

// Number box notifications of the ellipse and polygon pages; false for other codes.
bool NumboxNotification(CPropertyPage *page, int code) {
    // A commit moves the box contents into the page's members through DoDataExchange, but does not
    // mark the page.
    if (code == NBXN_COMMIT) {
        page->UpdateData(TRUE);
        return true;
    }
    // These codes only mark the page. The members keep their old values until the commit, so a
    // page can be modified while its getters still give the previous number.
    if (code == NBXN_PRESSEND || code == NBXN_TYPED) {
        page->SetModified(TRUE);
        return true;
    }
    return false;
}

void SetUpBox(HWND page, int id, DWORD style, double minimum, double maximum, int32_t value) {
    NumboxInitialize(page, id, style, 0, 0, 0, nullptr);
    NumboxSetup(page, id, minimum, maximum, value, nullptr, kUnitPlain, 0, 1, kUnitPlain);
}

// The cast drops any fraction: 89.9 in the box is read as 89.
int32_t BoxValue(HWND page, int id) { return static_cast<int32_t>(NumboxGetValue(page, id, kUnitPlain)); }

// A button of a radio pair pressed (the first stands for 1, the second for 0): false when
// the value is that one already, else the value takes it and the pair shows it.
bool TakeRadioChoice(HWND page, int32_t &value, int id, int first, int second) {
    // Any id other than the first counts as the second, so callers pass only the two ids of the
    // pair. For the pie pair, id 12 gives 1 and id 13 gives 0.
    const int32_t chosen = id == first ? 1 : 0;
    if (value == chosen) return false;
    value = chosen;
    ::CheckRadioButton(page, first, second, id);
    return true;
}

}  // namespace

// A null sheet, or one that is not a WPropertySheet, fails the cast and gives null, just like a
// sheet without a page of the class.
CPropertyPage *FindSheetPage(CPropertySheet *sheet, const CRuntimeClass *cls) {
    auto *framework = dynamic_cast<WPropertySheet *>(sheet);
    CPropertyPage *page = nullptr;
    if (framework == nullptr || !framework->FindPage(cls, &page)) return nullptr;
    return page;
}

void SettleShapePage(CPropertyPage *page) {
    if (page == nullptr) return;
    if (IsExactClass(page, RUNTIME_CLASS(WGSFillPage)))
        static_cast<WGSFillPage *>(page)->MarkModified(FALSE);
    else if (IsExactClass(page, RUNTIME_CLASS(WGSOutlinePage)))
        static_cast<WGSOutlinePage *>(page)->MarkModified(FALSE);
    else
        page->SetModified(FALSE);
}

// ---- what the geometry pages share ----

IMPLEMENT_DYNAMIC(WShapeGeometryPage, WPropertyPage)

WShapeGeometryPage::WShapeGeometryPage(UINT templateId, int32_t *locked)
    : WPropertyPage(templateId, 0), m_locked(locked) {}

void WShapeGeometryPage::SetOwner(HWND owner, FillUIContext *context) {
    m_owner = owner;
    m_bitmapSet = BitmapSetOf(context);
}

BOOL WShapeGeometryPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    switch (LOWORD(wParam)) {
        // The flag is reached through the pointer given at construction, so the toggle holds for
        // all pages of the class at once. While it is set, the page kit does not fill them from
        // objects.
        case SHAPEPAGE_LOCK: *m_locked = !*m_locked; return TRUE;
        case SHAPEPAGE_APPLY_NOW: SendApplyToOwner(m_owner); return TRUE;
        default: return WPropertyPage::OnCommand(wParam, lParam);
    }
}

LRESULT WShapeGeometryPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The setters of the pages change members only. This message is what carries the members into
    // the controls of an existing window.
    if (message == SHAPEPAGE_REFRESH) {
        UpdateData(FALSE);
        return 1;
    }
    // The lock button: a press shows the state the release will give.
    if (message == WM_DRAWITEM && wParam == SHAPEPAGE_LOCK) {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        int32_t shown = *m_locked != 0;
        // Only the picture is inverted here. The flag itself changes in OnCommand, when the
        // button's WM_COMMAND arrives.
        if (item->itemAction == ODA_SELECT) shown = !shown;
        Ui3DDrawBitmapButton(m_bitmapSet, item->hDC, &item->rcItem, kLockBitmap, shown ? 96 : 112, 432, 16, 16,
                             shown ? 34 : 32);
    }
    return WPropertyPage::WindowProc(message, wParam, lParam);
}

// ---- rectangle ----

IMPLEMENT_DYNCREATE(WRectPage, WShapeGeometryPage)

void WRectPage::Setup(HWND owner, FillUIContext *context) {
    SetOwner(owner, context);
    m_roundness = 0;
}

BOOL WRectPage::OnInitDialog() {
    // The slider starts from the member, so a roundness set before the window existed is shown
    // when it opens.
    SliderSetDlgItemRange(m_hWnd, SHAPEPAGE_VALUE, 0, 50, 1, m_roundness);
    return WPropertyPage::OnInitDialog();
}

void WRectPage::DoDataExchange(CDataExchange *pDX) {
    if (pDX->m_bSaveAndValidate)
        m_roundness = SliderGetDlgItemPos(m_hWnd, SHAPEPAGE_VALUE);
    else
        SliderSetDlgItemPos(m_hWnd, SHAPEPAGE_VALUE, m_roundness);
}

BOOL WRectPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if (id == SHAPEPAGE_VALUE) {
        // The slider's value is taken at every notification, whatever its code, whereas the number
        // boxes wait for a commit.
        m_roundness = SliderGetDlgItemPos(m_hWnd, SHAPEPAGE_VALUE);
        SetModified(TRUE);
        UpdateData(TRUE);
        return TRUE;
    }
    return WShapeGeometryPage::OnCommand(wParam, lParam);
}

// ---- ellipse ----

IMPLEMENT_DYNCREATE(WEllipsePage, WShapeGeometryPage)

void WEllipsePage::Setup(HWND owner, FillUIContext *context) {
    // The pie choice is not reset here; a new page has it at 1 from its initialiser.
    SetOwner(owner, context);
    m_start = 0;
    m_end = 0;
    m_orientation = 0;
}

BOOL WEllipsePage::OnInitDialog() {
    SetUpBox(m_hWnd, SHAPEPAGE_VALUE, kAngleBoxStyle, 0, 360, m_start);
    SetUpBox(m_hWnd, SHAPEPAGE_END_ANGLE, kAngleBoxStyle, 0, 360, m_end);
    ::CheckRadioButton(m_hWnd, SHAPEPAGE_PIE, SHAPEPAGE_ARC, m_pie ? SHAPEPAGE_PIE : SHAPEPAGE_ARC);
    ::CheckRadioButton(m_hWnd, SHAPEPAGE_ORIENT_SET, SHAPEPAGE_ORIENT_CLEAR,
                       m_orientation ? SHAPEPAGE_ORIENT_SET : SHAPEPAGE_ORIENT_CLEAR);
    return WPropertyPage::OnInitDialog();
}

void WEllipsePage::DoDataExchange(CDataExchange *pDX) {
    if (pDX->m_bSaveAndValidate) {
        // Only the angles are read back. The pie and orientation members were already stored by
        // OnCommand when their buttons were pressed.
        m_start = BoxValue(m_hWnd, SHAPEPAGE_VALUE);
        m_end = BoxValue(m_hWnd, SHAPEPAGE_END_ANGLE);
        return;
    }
    NumboxSetValue(m_hWnd, SHAPEPAGE_VALUE, m_start, kUnitPlain);
    NumboxSetValue(m_hWnd, SHAPEPAGE_END_ANGLE, m_end, kUnitPlain);
    ::CheckRadioButton(m_hWnd, SHAPEPAGE_PIE, SHAPEPAGE_ARC, m_pie ? SHAPEPAGE_PIE : SHAPEPAGE_ARC);
}

BOOL WEllipsePage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if ((id == SHAPEPAGE_VALUE || id == SHAPEPAGE_END_ANGLE) && NumboxNotification(this, code)) return TRUE;
    // Copies are needed because m_start is overwritten before m_end is computed from the old
    // start.
    const int32_t start = m_start, end = m_end;
    switch (id) {
        case SHAPEPAGE_PIE:
        case SHAPEPAGE_ARC:
            if (TakeRadioChoice(m_hWnd, m_pie, id, SHAPEPAGE_PIE, SHAPEPAGE_ARC)) SetModified(TRUE);
            return TRUE;
        // The two orientations are inverse to each other: 14 then 15 gives the angles back.
        case SHAPEPAGE_ORIENT_SET:
        case SHAPEPAGE_ORIENT_CLEAR: {
            // Pressing the chosen button again must stop here, or the angles would be converted a
            // second time.
            if (!TakeRadioChoice(m_hWnd, m_orientation, id, SHAPEPAGE_ORIENT_SET, SHAPEPAGE_ORIENT_CLEAR))
                return TRUE;
            const int32_t flag = m_orientation;
            // With 30 and 90, setting the flag gives 360 - 90 = 270 and 30. Clearing it from there
            // gives 30 and 360 - 270 = 90. Angles within 0 to 360 stay within it.
            m_start = flag ? 360 - end : end;
            m_end = flag ? start : 360 - start;
            // The boxes follow, or their next commit would bring the old angles back.
            if (m_hWnd != nullptr) UpdateData(FALSE);
            SetModified(TRUE);
            return TRUE;
        }
        default: break;
    }
    return WShapeGeometryPage::OnCommand(wParam, lParam);
}

// ---- polygon ----

IMPLEMENT_DYNCREATE(WPolygonPage, WShapeGeometryPage)

void WPolygonPage::Setup(HWND owner, FillUIContext *context) {
    SetOwner(owner, context);
    // Five is what the page shows until a star fills it.
    m_points = 5;
}

BOOL WPolygonPage::OnInitDialog() {
    SetUpBox(m_hWnd, SHAPEPAGE_VALUE, kPointBoxStyle, 3, 256, m_points);
    return WPropertyPage::OnInitDialog();
}

void WPolygonPage::DoDataExchange(CDataExchange *pDX) {
    if (pDX->m_bSaveAndValidate)
        m_points = BoxValue(m_hWnd, SHAPEPAGE_VALUE);
    else
        NumboxSetValue(m_hWnd, SHAPEPAGE_VALUE, m_points, kUnitPlain);
}

BOOL WPolygonPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (id == SHAPEPAGE_VALUE && NumboxNotification(this, code)) return TRUE;
    return WShapeGeometryPage::OnCommand(wParam, lParam);
}

// ---- fill ----

IMPLEMENT_DYNCREATE(WGSFillPage, WFillPage)

WGSFillPage::WGSFillPage() : WFillPage() { DropEditedFill(); }

WGSFillPage::~WGSFillPage() { DropEditedFill(); }

void WGSFillPage::Setup(HWND owner, FillUIContext *context) {
    m_owner = owner;
    // MakeEditedFill is the link between the base page and the edited handle: a record applied in
    // the page arrives there and replaces the handle.
    WFillPage::Setup(owner, context, &MakeEditedFill, nullptr, nullptr, nullptr, nullptr, nullptr, 0);
}

WFillHandle *WGSFillPage::EditedHandle() { return g_editedFill; }

WFillHandle *WGSFillPage::GetFillHandle() {
    // An unmodified page returns the handle as it was given. A modified one first applies its
    // pending record, with m_taking set so that OnFillChanged does not send the owner a second
    // apply while it is already applying. The caller must copy the result, not delete it.
    if (IsModified()) {
        m_taking = 1;
        OnApplyCommand();
        m_taking = 0;
        // Every object of the selection asks in turn; the selection clears the mark after.
        MarkModified(TRUE);
    }
    return g_editedFill;
}

void WGSFillPage::SetFillHandle(const WFillHandle *handle) {
    // The old handle is deleted before the new one is copied, so the argument must not be the
    // edited handle itself. Null leaves the page with no edited fill.
    DropEditedFill();
    if (handle != nullptr) g_editedFill = WFillHandle::ConstructCopy(nullptr, handle);
    if (m_hWnd != nullptr) ::SendMessageA(m_hWnd, FILLPAGE_MSG_REFRESH, 0, 0);
}

const FillRecord *WGSFillPage::GetSourceFill() {
    // The record belongs to the edited handle and lives only until that handle is replaced.
    return g_editedFill != nullptr ? g_editedFill->GetRecord() : nullptr;
}

BOOL WGSFillPage::OnFillChanged(const FillRecord *record) {
    // The base goes first because the owner's apply runs inside the send and reads the edited
    // handle back through GetFillHandle.
    const BOOL applied = WFillPage::OnFillChanged(record);
    if (applied && !m_taking) SendApplyToOwner(m_owner);
    return applied;
}

BOOL WGSFillPage::OnInitDialog() {
    const BOOL result = WFillPage::OnInitDialog();
    // SetFillHandle could not send this while there was no window. Without a handle the page keeps
    // what the base set up.
    if (g_editedFill != nullptr) ::SendMessageA(m_hWnd, FILLPAGE_MSG_REFRESH, 0, 0);
    return result;
}

// ---- outline ----

IMPLEMENT_DYNCREATE(WGSOutlinePage, WOutlinePage)

WGSOutlinePage::WGSOutlinePage() : WOutlinePage() {}
WGSOutlinePage::~WGSOutlinePage() = default;

void WGSOutlinePage::SetRecord(const OutlineRecord *record) {
    if (record == nullptr) return;
    std::memcpy(&m_record, record, sizeof m_record);
    if (m_hWnd != nullptr) ::SendMessageA(m_hWnd, OUTLINEPAGE_REFRESH, 0, 0);
}

const OutlineRecord &WGSOutlinePage::GetEditedRecord() {
    // Pending values live in the controls, so without a window the record is returned as it was
    // last set. While Accept runs, m_taking keeps OnAccepted from asking the owner again.
    if (m_hWnd != nullptr && IsModified()) {
        m_taking = 1;
        Accept();
        m_taking = 0;
        // The mark is set again because each selected shape checks IsModified before it takes the
        // outline; otherwise only the first would change.
        MarkModified(TRUE);
    }
    return m_record;
}

void WGSOutlinePage::OnAccepted() {
    if (!m_taking) SendApplyToOwner(m_owner);
}

// ---- the text page of text geometries ----

IMPLEMENT_DYNAMIC(WGeoTextPage, WTextPage)

WGeoTextPage::WGeoTextPage() : WTextPage() {}

BOOL WGeoTextPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == CLS_ID_APPLY_NOW) {
        // The page takes its own changes before the main window is asked, since that request is
        // handled before the send returns.
        ApplyChanges();
        CWnd *main = AfxGetMainWnd();
        if (main != nullptr && main->m_hWnd != nullptr) ::SendMessageA(main->m_hWnd, WM_COMMAND, kApplyObjectPages, 0);
        return TRUE;
    }
    return WTextPage::OnCommand(wParam, lParam);
}
