/* The text tool's property sheet: the shape fill and outline pages and the text page,
 * filled from the format of the whole edited text. Each application of a page goes to the
 * whole text through the tool's ApplyFormat, so it is one text action the text undo takes
 * back. */
#ifndef NORVA_OBJECTS_UI_WTEXTSHEET_H
#define NORVA_OBJECTS_UI_WTEXTSHEET_H

#include <windows.h>

class CPropertyPage;
class CPropertySheet;
class CWnd;
class WGraphicViewSite;
class WObjectSheet;
class WTextTool;
struct FillUIContext;
struct TextObject;

/* The sheet (caption 25609, parent the view) with its fill, outline and text pages,
 * filled from the text's format; null without a text. The caller deletes it (and with
 * it the pages). */
WObjectSheet *CreateTextPropertySheet(CWnd *view, FillUIContext *context, TextObject *text);
/* 59904: every changed page in the sheet's order; 53420: the active page whether changed
 * or not. Other commands apply nothing. */
void ApplyTextPropertySheet(WTextTool *tool, WGraphicViewSite *site, CPropertySheet *sheet, UINT command);
/* One page by its class: fill, outline or text page; FALSE for any other page. */
BOOL ApplyTextSheetPage(WTextTool *tool, WGraphicViewSite *site, CPropertyPage *page);

#endif
