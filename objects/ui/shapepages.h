/* The property pages of shapes: the geometry pages (rectangle roundness, ellipse angles,
 * star points), each with a lock that keeps its values while other objects fill the sheet
 * and an apply-now button that asks the owner window to apply the active page; and the
 * fill and outline pages of subsystem 10 tied to a shape's owner window.
 *
 * The owner window receives WM_COMMAND 53420 (apply the active page). All pages of one
 * geometry class share one lock flag. The fill pages share one edited fill handle: the
 * handle given by the object that filled the page, or the one made from the page's record
 * when the user applied it. */
#ifndef NORVA_OBJECTS_UI_SHAPEPAGES_H
#define NORVA_OBJECTS_UI_SHAPEPAGES_H

#include <windows.h>

#include <cstdint>

#include "fills/ui/fillsui.h"
#include "resources/resource.h"
#include "text/txtpage/txtpage.h"
#include "ui/framework/framework.h"

class WFillHandle;
struct FillUIContext;

/* Items of the geometry page templates and the messages they use. */
enum {
    SHAPEPAGE_VALUE = 10,        // roundness slider; start angle or point count box
    SHAPEPAGE_END_ANGLE = 11,
    SHAPEPAGE_PIE = 12,
    SHAPEPAGE_ARC = 13,
    SHAPEPAGE_ORIENT_SET = 14,   // orientation flag 1
    SHAPEPAGE_ORIENT_CLEAR = 15, // orientation flag 0
    SHAPEPAGE_LOCK = 16,
    SHAPEPAGE_APPLY_NOW = 17,
    SHAPEPAGE_OWNER_APPLY = 53420,
    SHAPEPAGE_REFRESH = 0x5094,
};

/* What the three geometry pages share: the owner that gets 53420, the bitmap set of the
 * lock button, the class-wide lock flag the button toggles, apply-now and the refresh
 * message 0x5094. */
class WShapeGeometryPage : public WPropertyPage {
    DECLARE_DYNAMIC(WShapeGeometryPage)
public:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    WShapeGeometryPage(UINT templateId, int32_t *locked);
    void SetOwner(HWND owner, FillUIContext *context);

    HWND m_owner = nullptr;
    uint32_t m_bitmapSet = 0;

private:
    int32_t *m_locked;
};

/* A geometry page class on its dialog template, with its class-wide lock: all pages of
 * Page share it. */
template <typename Page, UINT PageTemplate>
class WLockedShapePage : public WShapeGeometryPage {
public:
    static int32_t IsLocked() { return s_locked; }
    static void SetLocked(int32_t locked) { s_locked = locked; }

protected:
    WLockedShapePage() : WShapeGeometryPage(PageTemplate, &s_locked) {}

private:
    static int32_t s_locked;
};

template <typename Page, UINT PageTemplate>
int32_t WLockedShapePage<Page, PageTemplate>::s_locked = 0;

class WRectPage : public WLockedShapePage<WRectPage, IDD_SHAPE_RECT_PAGE> {
    DECLARE_DYNCREATE(WRectPage)
public:
    /* Owner, the context's bitmap set, roundness 0. */
    void Setup(HWND owner, FillUIContext *context);
    int32_t GetRoundness() const { return m_roundness; }
    /* Members only; 0x5094 shows them. */
    void SetRoundness(int32_t roundness) { m_roundness = roundness; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override;

private:
    int32_t m_roundness = 0;
};

class WEllipsePage : public WLockedShapePage<WEllipsePage, IDD_SHAPE_ELLIPSE_PAGE> {
    DECLARE_DYNCREATE(WEllipsePage)
public:
    /* Owner, bitmap set, both angles 0, orientation flag 0. */
    void Setup(HWND owner, FillUIContext *context);
    /* Whole degrees. */
    int32_t GetStartAngle() const { return m_start; }
    int32_t GetEndAngle() const { return m_end; }
    int32_t IsPie() const { return m_pie; }
    int32_t GetOrientation() const { return m_orientation; }
    void SetValues(int32_t start, int32_t end, int32_t pie) {
        m_start = start;
        m_end = end;
        m_pie = pie;
    }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override;

private:
    int32_t m_start = 0;
    int32_t m_end = 0;
    int32_t m_orientation = 0;
    int32_t m_pie = 1;
};

class WPolygonPage : public WLockedShapePage<WPolygonPage, IDD_SHAPE_POLYGON_PAGE> {
    DECLARE_DYNCREATE(WPolygonPage)
public:
    /* Owner, bitmap set, 5 points. */
    void Setup(HWND owner, FillUIContext *context);
    int32_t GetPointCount() const { return m_points; }
    void SetPointCount(int32_t points) { m_points = points; }

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override;

private:
    int32_t m_points = 5;
};

/* The fill page of shapes. At most one exists at a time: the edited handle is the
 * module's. */
class WGSFillPage : public WFillPage {
    DECLARE_DYNCREATE(WGSFillPage)
public:
    WGSFillPage();
    /* Deletes the edited handle. */
    ~WGSFillPage() override;

    /* WFillPage::Setup with the owner, the context and the handle factory only. */
    void Setup(HWND owner, FillUIContext *context);
    /* The edited handle (the module keeps it), after taking a pending change of a
     * modified page (which stays marked for the next object to ask); null when there is
     * none. */
    WFillHandle *GetFillHandle();
    /* The edited handle becomes a new one sharing the given handle's fill; the page's
     * window (if any) shows it. */
    void SetFillHandle(const WFillHandle *handle);
    HWND Owner() const { return m_owner; }

    /* The edited handle's record, or null. */
    const FillRecord *GetSourceFill() override;
    /* The base's apply, then 53420 to the owner when it applied (not while the owner
     * itself asks through GetFillHandle). */
    BOOL OnFillChanged(const FillRecord *record) override;
    /* A handle set before the window existed is shown at once. */
    BOOL OnInitDialog() override;

    /* The module's edited handle, or null. */
    static WFillHandle *EditedHandle();

private:
    HWND m_owner = nullptr;
    int m_taking = 0;  // GetFillHandle takes a pending change: the owner is applying already
};

/* The outline page of shapes: its accept asks the owner to apply it. */
class WGSOutlinePage : public WOutlinePage {
    DECLARE_DYNCREATE(WGSOutlinePage)
public:
    WGSOutlinePage();
    ~WGSOutlinePage() override;

    /* The edit copy becomes a copy of the record; the page's window (if any) shows it. */
    void SetRecord(const OutlineRecord *record);
    /* The edit copy, after taking the controls' pending values of a modified page
     * (without asking the owner to apply; the page stays marked). */
    const OutlineRecord &GetEditedRecord();

    void OnAccepted() override;

private:
    friend void SettleShapePage(CPropertyPage *page);
    int m_taking = 0;
};

/* Clears a page's modified mark after its owner applied it (the fill and outline pages
 * also disable their Apply buttons). */
void SettleShapePage(CPropertyPage *page);

/* The first page of exactly the class in a framework sheet, else null. */
CPropertyPage *FindSheetPage(CPropertySheet *sheet, const CRuntimeClass *cls);

/* The text page of text geometries: its Apply also asks the main window to apply the
 * object pages. */
class WGeoTextPage : public WTextPage {
    DECLARE_DYNAMIC(WGeoTextPage)
public:
    WGeoTextPage();
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

#endif
