// The page kit of the object model: the shape, geometry and text pages the model's page
// calls reach (wpagekit.h), and its installation.
#include "objects/ui/objectsui.h"

#include <cstring>

#include "objects/ui/shapepages.h"
#include "objects/ui/wtextsheet.h"
#include "text/textengine.h"

namespace {

const int32_t kMillionths = 1000000;

// A geometry's page in the collection: one more use, or a new page set up (which frees
// the pages of its class from their lock).
template <typename Page>
void AddGeometryPage(const CRuntimeClass *cls, HWND owner, PageCollection *pages, FillUIContext *context) {
    if (pages == nullptr) return;
    CPropertyPage *found = nullptr;
    int uses = 0;
    if (pages->FindPageOfClass(cls, &found, &uses)) {
        pages->AddPage(found, uses + 1);
        return;
    }
    auto *page = new Page;
    page->Setup(owner, context);
    pages->AddPage(page, 1);
    Page::SetLocked(0);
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

class ObjectPageKit : public WPageKit {
public:
    // ---- shapes ----

    void AddPages(WGraphicShape &, HWND owner, PageCollection *pages, FillUIContext *context) override {
        if (pages == nullptr) return;
        CPropertyPage *page = nullptr;
        int uses = 0;
        if (pages->FindPageOfClass(RUNTIME_CLASS(WGSFillPage), &page, &uses)) {
            pages->AddPage(page, uses + 1);
        } else {
            auto *fill = new WGSFillPage;
            fill->Setup(owner, context);
            pages->AddPage(fill, 1);
        }
        if (pages->FindPageOfClass(RUNTIME_CLASS(WGSOutlinePage), &page, &uses)) {
            pages->AddPage(page, uses + 1);
        } else {
            auto *outline = new WGSOutlinePage;
            outline->Setup(owner, context, nullptr);
            pages->AddPage(outline, 1);
        }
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

    // ---- the rectangle, ellipse and star ----

    void AddPages(WGeoRect &, HWND owner, PageCollection *pages, FillUIContext *context) override {
        AddGeometryPage<WRectPage>(RUNTIME_CLASS(WRectPage), owner, pages, context);
    }
    void TransferToPage(WGeoRect &geometry, CPropertySheet *sheet, int ordinal) override {
        if (auto *page = PageToFill<WRectPage>(RUNTIME_CLASS(WRectPage), sheet, ordinal))
            page->SetRoundness(geometry.GetRoundness());
    }
    BOOL ApplyPage(WGeoRect &geometry, CPropertyPage *page) override {
        const auto *rect = ExactPage<WRectPage>(RUNTIME_CLASS(WRectPage), page);
        if (rect != nullptr) geometry.SetRoundness(rect->GetRoundness());
        return rect != nullptr;
    }
    BOOL ApplyPages(WGeoRect &geometry, CPropertySheet *sheet) override {
        return ApplyChangedPage<WRectPage>(RUNTIME_CLASS(WRectPage), geometry, sheet);
    }

    void AddPages(WGeoEllipse &, HWND owner, PageCollection *pages, FillUIContext *context) override {
        AddGeometryPage<WEllipsePage>(RUNTIME_CLASS(WEllipsePage), owner, pages, context);
    }
    void TransferToPage(WGeoEllipse &geometry, CPropertySheet *sheet, int ordinal) override {
        if (auto *page = PageToFill<WEllipsePage>(RUNTIME_CLASS(WEllipsePage), sheet, ordinal))
            page->SetValues(geometry.GetStartAngle() / kMillionths, geometry.GetEndAngle() / kMillionths,
                            geometry.IsPie());
    }
    BOOL ApplyPage(WGeoEllipse &geometry, CPropertyPage *page) override {
        const auto *p = ExactPage<WEllipsePage>(RUNTIME_CLASS(WEllipsePage), page);
        if (p != nullptr)
            geometry.SetAngles(p->GetStartAngle() * kMillionths, p->GetEndAngle() * kMillionths, p->IsPie());
        return p != nullptr;
    }
    BOOL ApplyPages(WGeoEllipse &geometry, CPropertySheet *sheet) override {
        return ApplyChangedPage<WEllipsePage>(RUNTIME_CLASS(WEllipsePage), geometry, sheet);
    }

    void AddPages(WGeoStar &, HWND owner, PageCollection *pages, FillUIContext *context) override {
        AddGeometryPage<WPolygonPage>(RUNTIME_CLASS(WPolygonPage), owner, pages, context);
    }
    void TransferToPage(WGeoStar &geometry, CPropertySheet *sheet, int ordinal) override {
        if (auto *page = PageToFill<WPolygonPage>(RUNTIME_CLASS(WPolygonPage), sheet, ordinal))
            page->SetPointCount(geometry.GetPointCount());
    }
    BOOL ApplyPage(WGeoStar &geometry, CPropertyPage *page) override {
        const auto *star = ExactPage<WPolygonPage>(RUNTIME_CLASS(WPolygonPage), page);
        if (star != nullptr) geometry.SetPointCount(star->GetPointCount());
        return star != nullptr;
    }
    BOOL ApplyPages(WGeoStar &geometry, CPropertySheet *sheet) override {
        return ApplyChangedPage<WPolygonPage>(RUNTIME_CLASS(WPolygonPage), geometry, sheet);
    }

    // ---- texts ----

    void AddPages(WGeoText &, HWND, PageCollection *pages, FillUIContext *) override {
        if (pages == nullptr) return;
        CPropertyPage *page = nullptr;
        int uses = 0;
        if (pages->FindPageOfClass(RUNTIME_CLASS(WGeoTextPage), &page, &uses))
            pages->AddPage(page, uses + 1);
        else
            pages->AddPage(new WGeoTextPage, 1);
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
