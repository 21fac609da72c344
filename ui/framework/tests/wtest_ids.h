// Resource ids shared by the dialog, sheet and product-help tests, their own
// resources and the test resource library (wtestres.dll).
#pragma once

#define IDD_WT_MAIN 300        // in both modules, with different captions and controls
#define IDD_WT_NOCAPTION 301   // the library's has no caption
#define IDD_WT_EXTENDED 302    // an extended template
#define IDD_WT_OWNCONTEXT 303  // its help map gives the dialog's own context
#define IDD_WT_NOHELP 304      // no help map
#define IDD_WT_PAGE_A 320
#define IDD_WT_PAGE_B 321
#define IDD_WT_PAGE_C 322
#define IDD_WT_PAGE_PROGRAM 323  // only in the test programs
#define IDD_WT_FRAME 330         // a sheet's frame template

#define IDM_WT_CONTEXT 400  // context menus: submenu 0 and 1

#define IDC_WT_EDIT 3001
#define IDC_WT_BUTTON 3002
#define IDC_WT_GROUP 3003
#define IDC_WT_INGROUP 3004
#define IDC_WT_LIST 3005
#define IDC_WT_ONLY_PROGRAM 3009  // a control only the program's template has
#define IDC_WT_COMBO 3010
#define IDC_WT_STATIC 3011
#define IDC_WT_PLACE 3012

#define ID_WT_ITEM_ONE 3101
#define ID_WT_ITEM_TWO 3102
#define ID_WT_ITEM_THREE 3103

#define WT_CTX_MAIN 7300  // the own help context in IDD_WT_OWNCONTEXT's map
