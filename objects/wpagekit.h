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

/* The pages of one kind of geometry, as the geometry's own page calls (WGeoShape). */
template <typename Geometry>
class WGeometryPages {
public:
    virtual void AddPages(Geometry &geometry, HWND owner, PageCollection *pages, FillUIContext *context) = 0;
    virtual void TransferToPage(Geometry &geometry, CPropertySheet *sheet, int ordinal) = 0;
    virtual BOOL ApplyPage(Geometry &geometry, CPropertyPage *page) = 0;
    virtual BOOL ApplyPages(Geometry &geometry, CPropertySheet *sheet) = 0;

protected:
    ~WGeometryPages() = default;
};

class WPageKit : public WGeometryPages<WGeoRect>,
                 public WGeometryPages<WGeoEllipse>,
                 public WGeometryPages<WGeoStar>,
                 public WGeometryPages<WGeoText> {
public:
    virtual ~WPageKit() = default;

    /* The fill and outline pages of a shape: added (one more use of a page already in the
     * collection), filled from the first object (ordinal 1), applied from the sheet
     * (TRUE when the sheet holds them), or one page applied (-1: not a page of these). */
    virtual void AddPages(WGraphicShape &shape, HWND owner, PageCollection *pages, FillUIContext *context) = 0;
    virtual void TransferToPages(WGraphicShape &shape, CPropertySheet *sheet, int ordinal) = 0;
    virtual BOOL ApplyPages(WGraphicShape &shape, CPropertySheet *sheet) = 0;
    virtual int ApplyShapePage(WGraphicShape &shape, CPropertyPage *page) = 0;

    /* A sheet's pages marked unchanged once the selection filled them (refresh: a page
     * with a window first redraws the values it was given) or applied them; one page
     * marked unchanged. */
    virtual void MarkPagesUnchanged(CPropertySheet *sheet, BOOL refresh) = 0;
    virtual void MarkPageUnchanged(CPropertyPage *page) = 0;

    /* The text tool's property sheet over a text (null without one; the caller runs and
     * deletes it), and a command of it applied (CreateTextPropertySheet,
     * ApplyTextPropertySheet). */
    virtual CPropertySheet *CreateTextSheet(CWnd *view, FillUIContext *context, TextObject *text) = 0;
    virtual void ApplyTextSheet(WTextTool *tool, WGraphicViewSite *site, CPropertySheet *sheet, UINT command) = 0;
};

/* Null: no pages again. The kit is kept, not copied. */
void WSetPageKit(WPageKit *kit);
WPageKit *WGetPageKit();

/* The four page calls of a geometry class (DECLARE_KIT_PAGES) handed to the installed kit, in the
 * class's source file: without a kit they do nothing and answer FALSE. */
#define IMPLEMENT_KIT_PAGES(Geometry)                                                    \
    void Geometry::AddPages(HWND owner, PageCollection *pages, FillUIContext *context) { \
        WGeometryPages<Geometry> *kit = WGetPageKit();                                   \
        if (kit != nullptr) kit->AddPages(*this, owner, pages, context);                 \
    }                                                                                    \
    void Geometry::TransferToPage(CPropertySheet *sheet, int ordinal) {                  \
        WGeometryPages<Geometry> *kit = WGetPageKit();                                   \
        if (kit != nullptr) kit->TransferToPage(*this, sheet, ordinal);                  \
    }                                                                                    \
    BOOL Geometry::ApplyPage(CPropertyPage *page) {                                      \
        WGeometryPages<Geometry> *kit = WGetPageKit();                                   \
        return kit != nullptr ? kit->ApplyPage(*this, page) : FALSE;                     \
    }                                                                                    \
    BOOL Geometry::ApplyPages(CPropertySheet *sheet) {                                   \
        WGeometryPages<Geometry> *kit = WGetPageKit();                                   \
        return kit != nullptr ? kit->ApplyPages(*this, sheet) : FALSE;                   \
    }

#endif
