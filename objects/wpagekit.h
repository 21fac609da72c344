/* The property pages of graphic objects live above the object model (objects/ui), which
 * hands the model its page kit at the program's start (ObjUiInstall). The model's page
 * calls of shapes, their geometries and the text tool go through the kit; without one an
 * object offers no pages and takes none, and the text tool opens no sheet. */
#ifndef NORVA_OBJECTS_WPAGEKIT_H
#define NORVA_OBJECTS_WPAGEKIT_H

#include <windows.h>

class CPropertyPage;
class CPropertySheet;
class CWnd;
class PageCollection;
class WGeoEllipse;
class WGeoRect;
class WGeoStar;
class WGeoText;
class WGraphicShape;
class WGraphicViewSite;
class WTextTool;
struct FillUIContext;
struct TextObject;

class WPageKit {
public:
    virtual ~WPageKit() = default;

    /* The fill and outline pages of a shape: added (one more use of a page already in the
     * collection), filled from the first object (ordinal 1), applied from the sheet
     * (TRUE when the sheet holds them), or one page applied (-1: not a page of these). */
    virtual void AddPages(WGraphicShape &shape, HWND owner, PageCollection *pages, FillUIContext *context) = 0;
    virtual void TransferToPages(WGraphicShape &shape, CPropertySheet *sheet, int ordinal) = 0;
    virtual BOOL ApplyPages(WGraphicShape &shape, CPropertySheet *sheet) = 0;
    virtual int ApplyShapePage(WGraphicShape &shape, CPropertyPage *page) = 0;

    /* The geometry pages, as the geometries' own page calls (WGeoShape). */
    virtual void AddPages(WGeoRect &geometry, HWND owner, PageCollection *pages, FillUIContext *context) = 0;
    virtual void TransferToPage(WGeoRect &geometry, CPropertySheet *sheet, int ordinal) = 0;
    virtual BOOL ApplyPage(WGeoRect &geometry, CPropertyPage *page) = 0;
    virtual BOOL ApplyPages(WGeoRect &geometry, CPropertySheet *sheet) = 0;
    virtual void AddPages(WGeoEllipse &geometry, HWND owner, PageCollection *pages, FillUIContext *context) = 0;
    virtual void TransferToPage(WGeoEllipse &geometry, CPropertySheet *sheet, int ordinal) = 0;
    virtual BOOL ApplyPage(WGeoEllipse &geometry, CPropertyPage *page) = 0;
    virtual BOOL ApplyPages(WGeoEllipse &geometry, CPropertySheet *sheet) = 0;
    virtual void AddPages(WGeoStar &geometry, HWND owner, PageCollection *pages, FillUIContext *context) = 0;
    virtual void TransferToPage(WGeoStar &geometry, CPropertySheet *sheet, int ordinal) = 0;
    virtual BOOL ApplyPage(WGeoStar &geometry, CPropertyPage *page) = 0;
    virtual BOOL ApplyPages(WGeoStar &geometry, CPropertySheet *sheet) = 0;
    virtual void AddPages(WGeoText &geometry, HWND owner, PageCollection *pages, FillUIContext *context) = 0;
    virtual void TransferToPage(WGeoText &geometry, CPropertySheet *sheet, int ordinal) = 0;
    virtual BOOL ApplyPage(WGeoText &geometry, CPropertyPage *page) = 0;
    virtual BOOL ApplyPages(WGeoText &geometry, CPropertySheet *sheet) = 0;

    /* The text tool's property sheet over a text (null without one; the caller runs and
     * deletes it), and a command of it applied (CreateTextPropertySheet,
     * ApplyTextPropertySheet). */
    virtual CPropertySheet *CreateTextSheet(CWnd *view, FillUIContext *context, TextObject *text) = 0;
    virtual void ApplyTextSheet(WTextTool *tool, WGraphicViewSite *site, CPropertySheet *sheet, UINT command) = 0;
};

/* Null: no pages again. The kit is kept, not copied. */
void WSetPageKit(WPageKit *kit);
WPageKit *WGetPageKit();

#endif
