// The text tool's property sheet: made from the edited text's format, applied page by page
// through the tool.
#include "objects/ui/wtextsheet.h"

#include <cstring>
#include <memory>

#include "fills/fills.h"
#include "objects/ui/tools/objtools.h"
#include "objects/ui/shapepages.h"
#include "resources/resource.h"
#include "text/textengine.h"
#include "text/txtpage/txtpage.h"
#include "ui/framework/framework.h"

namespace {

// Moves a text's format into a property sheet and the edited pages back into the text. On the way
// in, the format is read into a zeroed record and handed to the fill, outline and text pages. On
// the way out, a page's state becomes a record whose groupMask names the group it changes, or the
// text page's own data, and the tool applies it. The command picks the pages, and the page's
// runtime class picks the helper.
const int kSizeUnitPoints = 4;

// Applies one group of attributes: the record owns its handles only for the call.
void ApplyRecord(WTextTool *tool, WGraphicViewSite *site, TextFormatRecord *record) {
    // The tool must be done with both handles when this call returns, since they are deleted next.
    // A record made for one group has null in the other handle, which delete ignores.
    tool->ApplyFormat(site, record);
    delete record->fill;
    delete record->outline;
}

// Zeroing gives an empty groupMask and null handles. Without it ApplyRecord would delete an
// indeterminate pointer for the group that was not filled in.
std::unique_ptr<TextFormatRecord> ZeroedRecord() {
    std::unique_ptr<TextFormatRecord> record(new TextFormatRecord);
    std::memset(record.get(), 0, sizeof *record);
    return record;
}

void ApplyFill(WTextTool *tool, WGraphicViewSite *site, WGSFillPage *page) {
    WFillHandle *edited = page->GetFillHandle();
    if (edited == nullptr) return;
    auto record = ZeroedRecord();
    record->groupMask = TF_FILL;
    // A copy, because ApplyRecord deletes the record's fill while the page keeps its own handle.
    record->fill = WFillHandle::ConstructCopy(nullptr, edited);
    ApplyRecord(tool, site, record.get());
}

void ApplyOutline(WTextTool *tool, WGraphicViewSite *site, WGSOutlinePage *page) {
    auto record = ZeroedRecord();
    record->groupMask = TF_OUTLINE;
    record->outline = WOutlineHandle::ConstructFromRecord(nullptr, &page->GetEditedRecord());
    ApplyRecord(tool, site, record.get());
}

void ApplyText(WTextTool *tool, WGraphicViewSite *site, WGeoTextPage *page) {
    std::unique_ptr<TextPageData> data(new TextPageData);
    std::memset(data.get(), 0, sizeof *data);
    page->GetData(data.get());
    // Goes straight to the tool and not through ApplyRecord, so handles in the page's format are
    // not deleted here.
    tool->ApplyFormat(site, &data->format);
}

}  // namespace

WObjectSheet *CreateTextPropertySheet(CWnd *view, FillUIContext *context, TextObject *text) {
    if (text == nullptr) return nullptr;
    HWND owner = view != nullptr ? view->m_hWnd : nullptr;
    auto *sheet = new WObjectSheet(IDS_TEXT_SHEET_CAPTION, view);
    auto *fill = new WGSFillPage;
    fill->Setup(owner, context);
    auto *outline = new WGSOutlinePage;
    outline->Setup(owner, context, nullptr);
    auto *textPage = new WGeoTextPage;
    sheet->AddPage(fill);
    sheet->AddPage(outline);
    sheet->AddPage(textPage);

    auto format = ZeroedRecord();
    GetTextRangeFormat(text, format.get(), 1, 0, -1, 0);
    // The format's handles stay the text's.
    if ((format->groupMask & TF_FILL) && format->fill != nullptr) fill->SetFillHandle(format->fill);
    if ((format->groupMask & TF_OUTLINE) && format->outline != nullptr)
        outline->SetRecord(WOutlineHandle::GetRecord(format->outline));
    textPage->SetFormatRecord(format.get(), 1, nullptr);
    textPage->SetOptions(0, kSizeUnitPoints, 1);
    textPage->buttonMask |= TEXTPAGE_APPLY_BUTTON;
    return sheet;
}

BOOL ApplyTextSheetPage(WTextTool *tool, WGraphicViewSite *site, CPropertyPage *page) {
    if (tool == nullptr || page == nullptr) return FALSE;
    if (IsExactClass(page, RUNTIME_CLASS(WGSFillPage))) {
        ApplyFill(tool, site, static_cast<WGSFillPage *>(page));
        return TRUE;
    }
    if (IsExactClass(page, RUNTIME_CLASS(WGSOutlinePage))) {
        ApplyOutline(tool, site, static_cast<WGSOutlinePage *>(page));
        return TRUE;
    }
    if (IsExactClass(page, RUNTIME_CLASS(WGeoTextPage))) {
        ApplyText(tool, site, static_cast<WGeoTextPage *>(page));
        return TRUE;
    }
    return FALSE;
}

void ApplyTextPropertySheet(WTextTool *tool, WGraphicViewSite *site, CPropertySheet *sheet, UINT command) {
    if (tool == nullptr || sheet == nullptr) return;
    if (command == WTEXT_CMD_APPLY_PAGE) {
        ApplyTextSheetPage(tool, site, sheet->GetActivePage());
        return;
    }
    if (command != WTEXT_CMD_APPLY) return;
    for (const CRuntimeClass *cls :
         {RUNTIME_CLASS(WGSFillPage), RUNTIME_CLASS(WGSOutlinePage), RUNTIME_CLASS(WGeoTextPage)}) {
        CPropertyPage *page = FindSheetPage(sheet, cls);
        // An untouched page is skipped, as applying it would spread its values over the whole
        // text.
        if (page == nullptr || !static_cast<WPropertyPage *>(page)->IsModified()) continue;
        ApplyTextSheetPage(tool, site, page);
        // Applied: the page must not apply again when it hears the sheet's OK.
        SettleShapePage(page);
    }
}
