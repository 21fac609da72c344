// The page kit of the object model: the shape, geometry and text pages the model's page
// calls reach (wpagekit.h), and its installation.
#include "objects/ui/objectsui.h"

#include <cstring>

#include "objects/ui/shapepages.h"
#include "objects/ui/wtextsheet.h"
#include "text/textengine.h"

namespace {

const int32_t kMillionths = 1000000;

// Property pages refresh themselves from the transferred values on this message.
const UINT kRefreshPageMessage = 20628;

// The collection's page of the class with one more use, or the page make() gives added
// with one use (true).
template <typename Make>
bool UsePage(PageCollection *pages, const CRuntimeClass *cls, Make make) {
    CPropertyPage *found = nullptr;
    int uses = 0;
    if (pages->FindPageOfClass(cls, &found, &uses)) {
        pages->AddPage(found, uses + 1);
        return false;
    }
    pages->AddPage(make(), 1);
    return true;
}

// A geometry's page in the collection: one more use, or a new page set up (which frees
// the pages of its class from their lock).
template <typename Page>
void AddGeometryPage(const CRuntimeClass *cls, HWND owner, PageCollection *pages, FillUIContext *context) {
    if (pages == nullptr) return;
    const bool made = UsePage(pages, cls, [&] {
        auto *page = new Page;
        page->Setup(owner, context);
        return page;
    });
    if (made) Page::SetLocked(0);
}

// The sheet's page for filling: the first object only, and not while its class is locked.
template <typename Page>
Page *PageToFill(const CRuntimeClass *cls, CPropertySheet *sheet, int ordinal) {
    if (ordinal != 1 || Page::IsLocked()) return nullptr;
    return static_cast<Page *>(FindSheetPage(sheet, cls));
}

// The page of exactly the class, or null.
template <typename Page>
Page *ExactPage(const CRuntimeClass *cls, CPropertyPage *page) {
    return page != nullptr && IsExactClass(page, cls) ? static_cast<Page *>(page) : nullptr;
}

// The sheet's page of the geometry's class applied when it changed; FALSE when the sheet
// has none.
template <typename Page, typename Geometry>
BOOL ApplyChangedPage(const CRuntimeClass *cls, Geometry &geometry, CPropertySheet *sheet) {
    auto *page = static_cast<Page *>(FindSheetPage(sheet, cls));
    if (page == nullptr) return FALSE;
    if (page->IsModified()) geometry.ApplyPage(page);
    return TRUE;
}

WGeoTextPage *FindTextPage(CPropertySheet *sheet) {
    if (sheet == nullptr) return nullptr;
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        CPropertyPage *page = sheet->GetPage(i);
        if (page != nullptr && page->IsKindOf(RUNTIME_CLASS(WGeoTextPage))) return static_cast<WGeoTextPage *>(page);
    }
    return nullptr;
}

// The page's edited fill, or its outline record, as new handles; TRUE.
BOOL ApplyFillPage(WGraphicShape &shape, WGSFillPage *page) {
    WFillHandle *edited = page->GetFillHandle();
    if (edited != nullptr) shape.SetFill(WFillHandle::ConstructCopy(nullptr, edited));
    return TRUE;
}

BOOL ApplyOutlinePage(WGraphicShape &shape, WGSOutlinePage *page) {
    shape.SetOutline(WOutlineHandle::ConstructFromRecord(nullptr, &page->GetEditedRecord()));
    return TRUE;
}

BOOL ReadTextPageData(WGeoText &geometry, WTextPage *page) {
    auto *data = new TextPageData;
    std::memset(data, 0, sizeof *data);
    page->GetData(data);
    geometry.ApplyTextFormat(&data->format);
    WGeoText::SetPageSizeUnit(data->sizeUnit);
    delete data;
    return TRUE;
}

// The values of the rectangle, ellipse and star put on their pages and taken back.
void FillPage(WRectPage &page, const WGeoRect &rect) { page.SetRoundness(rect.GetRoundness()); }
void ApplyPageValues(WGeoRect &rect, const WRectPage &page) { rect.SetRoundness(page.GetRoundness()); }

void FillPage(WEllipsePage &page, const WGeoEllipse &ellipse) {
    page.SetValues(ellipse.GetStartAngle() / kMillionths, ellipse.GetEndAngle() / kMillionths, ellipse.IsPie());
}
void ApplyPageValues(WGeoEllipse &ellipse, const WEllipsePage &page) {
    ellipse.SetAngles(page.GetStartAngle() * kMillionths, page.GetEndAngle() * kMillionths, page.IsPie());
}

void FillPage(WPolygonPage &page, const WGeoStar &star) { page.SetPointCount(star.GetPointCount()); }
void ApplyPageValues(WGeoStar &star, const WPolygonPage &page) { star.SetPointCount(page.GetPointCount()); }

// The four page calls of a geometry with one page class of its own (cls), over Base.
template <typename Geometry, typename Page, const CRuntimeClass *cls, typename Base>
class GeometryPageCalls : public Base {
public:
    void AddPages(Geometry &, HWND owner, PageCollection *pages, FillUIContext *context) override {
        AddGeometryPage<Page>(cls, owner, pages, context);
    }
    void TransferToPage(Geometry &geometry, CPropertySheet *sheet, int ordinal) override {
        if (auto *page = PageToFill<Page>(cls, sheet, ordinal)) FillPage(*page, geometry);
    }
    BOOL ApplyPage(Geometry &geometry, CPropertyPage *page) override {
        const auto *values = ExactPage<Page>(cls, page);
        if (values != nullptr) ApplyPageValues(geometry, *values);
        return values != nullptr;
    }
    BOOL ApplyPages(Geometry &geometry, CPropertySheet *sheet) override {
        return ApplyChangedPage<Page>(cls, geometry, sheet);
    }
};

typedef GeometryPageCalls<WGeoRect, WRectPage, RUNTIME_CLASS(WRectPage), WPageKit> RectPageKit;
typedef GeometryPageCalls<WGeoEllipse, WEllipsePage, RUNTIME_CLASS(WEllipsePage), RectPageKit> EllipsePageKit;
typedef GeometryPageCalls<WGeoStar, WPolygonPage, RUNTIME_CLASS(WPolygonPage), EllipsePageKit> GeometryPageKit;

class ObjectPageKit : public GeometryPageKit {
public:
    // ---- shapes ----

    void AddPages(WGraphicShape &, HWND owner, PageCollection *pages, FillUIContext *context) override {
        if (pages == nullptr) return;
        UsePage(pages, RUNTIME_CLASS(WGSFillPage), [&] {
            auto *fill = new WGSFillPage;
            fill->Setup(owner, context);
            return fill;
        });
        UsePage(pages, RUNTIME_CLASS(WGSOutlinePage), [&] {
            auto *outline = new WGSOutlinePage;
            outline->Setup(owner, context, nullptr);
            return outline;
        });
    }

    void TransferToPages(WGraphicShape &shape, CPropertySheet *sheet, int ordinal) override {
        if (ordinal != 1) return;
        // The shape's own handles, as its members hold them.
        WOutlineHandle *shapeOutline = shape.WGraphicShape::GetOutline();
        auto *fill = static_cast<WGSFillPage *>(FindSheetPage(sheet, RUNTIME_CLASS(WGSFillPage)));
        if (fill != nullptr) fill->SetFillHandle(shape.WGraphicShape::GetFill());
        auto *outline = static_cast<WGSOutlinePage *>(FindSheetPage(sheet, RUNTIME_CLASS(WGSOutlinePage)));
        if (outline != nullptr && shapeOutline != nullptr) outline->SetRecord(shapeOutline->GetRecord());
    }

    BOOL ApplyPages(WGraphicShape &shape, CPropertySheet *sheet) override {
        BOOL result = FALSE;
        if (auto *fill = static_cast<WGSFillPage *>(FindSheetPage(sheet, RUNTIME_CLASS(WGSFillPage)))) {
            if (fill->IsModified()) ApplyFillPage(shape, fill);
            result = TRUE;
        }
        if (auto *outline = static_cast<WGSOutlinePage *>(FindSheetPage(sheet, RUNTIME_CLASS(WGSOutlinePage)))) {
            if (outline->IsModified()) ApplyOutlinePage(shape, outline);
            result = TRUE;
        }
        return result;
    }

    int ApplyShapePage(WGraphicShape &shape, CPropertyPage *page) override {
        if (page != nullptr && IsExactClass(page, RUNTIME_CLASS(WGSFillPage)))
            return ApplyFillPage(shape, static_cast<WGSFillPage *>(page));
        if (page != nullptr && IsExactClass(page, RUNTIME_CLASS(WGSOutlinePage)))
            return ApplyOutlinePage(shape, static_cast<WGSOutlinePage *>(page));
        return -1;
    }

    // ---- texts ----

    void AddPages(WGeoText &, HWND, PageCollection *pages, FillUIContext *) override {
        if (pages != nullptr) UsePage(pages, RUNTIME_CLASS(WGeoTextPage), [] { return new WGeoTextPage; });
    }

    void TransferToPage(WGeoText &geometry, CPropertySheet *sheet, int ordinal) override {
        if (ordinal != 1) return;
        WGeoTextPage *page = FindTextPage(sheet);
        if (page == nullptr) return;
        auto *record = new TextFormatRecord;
        std::memset(record, 0, sizeof *record);
        geometry.GetTextFormat(record);
        page->SetFormatRecord(record, 1, nullptr);
        page->SetOptions(0, WGeoText::GetPageSizeUnit(), 1);
        page->buttonMask |= TEXTPAGE_APPLY_BUTTON;
        delete record;
    }

    BOOL ApplyPage(WGeoText &geometry, CPropertyPage *page) override {
        if (page == nullptr || !page->IsKindOf(RUNTIME_CLASS(WGeoTextPage))) return FALSE;
        return ReadTextPageData(geometry, static_cast<WGeoTextPage *>(page));
    }

    BOOL ApplyPages(WGeoText &geometry, CPropertySheet *sheet) override {
        WGeoTextPage *page = FindTextPage(sheet);
        if (page == nullptr) return FALSE;
        if (page->IsModified() || page->alwaysApply) ReadTextPageData(geometry, page);
        return TRUE;
    }

    // ---- marks of the selection's pages ----

    void MarkPagesUnchanged(CPropertySheet *sheet, BOOL refresh) override {
        for (int i = 0; i < sheet->GetPageCount(); ++i) {
            CPropertyPage *page = sheet->GetPage(i);
            if (page == nullptr) continue;
            if (refresh && page->GetSafeHwnd() != nullptr) page->SendMessage(kRefreshPageMessage, 0, 0);
            page->SetModified(FALSE);
        }
    }

    void MarkPageUnchanged(CPropertyPage *page) override { page->SetModified(FALSE); }

    // ---- the text tool's sheet ----

    CPropertySheet *CreateTextSheet(CWnd *view, FillUIContext *context, TextObject *text) override {
        return CreateTextPropertySheet(view, context, text);
    }

    void ApplyTextSheet(WTextTool *tool, WGraphicViewSite *site, CPropertySheet *sheet, UINT command) override {
        ApplyTextPropertySheet(tool, site, sheet, command);
    }
};

ObjectPageKit g_kit;

}  // namespace

void ObjUiInstall() { WSetPageKit(&g_kit); }
