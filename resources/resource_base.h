/* Resource ids used program-wide: version, configuration, error boxes, units, the 3-D look,
 * the class library's strings, standard commands and the parts of a frame.
 * Part of resource.h, which the sources and resource scripts include. */
#ifndef NORVA_RESOURCE_BASE_H
#define NORVA_RESOURCE_BASE_H

/* Version block of the library itself. */
#define IDV_DAVEVEV_VERSION 1

/* Configuration: messages when the configuration cannot be located. */
#define IDS_CFG_CAPTION 20648        /* caption, up to 30 characters */
#define IDS_CFG_NO_APPINI 20775      /* settings file path, key path, value name */
#define IDS_CFG_NO_CONFIGDIR 20776   /* key path, value name */

/* Error boxes. */
#define IDS_ERRBOX_CAPTION 20848     /* program, code, source name, line */
#define IDS_ERRBOX_MEMORY 20849
#define IDS_ERRBOX_ARGUMENT 20850
#define IDS_ERRBOX_PROGRAM 20851

/* Paths: marker that stands for the part left out of a shortened path. */
#define IDS_PATH_SHORTEN_MARKER 20974

/* Units of measure: three names for each unit kind 0 to 15 (first, second, third),
 * kind k at IDS_UNIT_NAMES + 3 * k. Each name at most 15 characters. */
#define IDS_UNIT_NAMES 20854 /* through 20901 */

/* 3-D look: pattern brush picture, dialog-font template, spin-arrow cursor. */
#define IDB_LOOK_PATTERN 20560
#define IDD_LOOK_FONT 20528
#define IDC_LOOK_SPIN 20496

/* Class library: data-exchange messages and the property sheet's button texts
 * (classlib/clsdlg.cpp, classlib/clssheet.cpp). %1 and %2 are replaced. */
#define IDS_CLS_PARSE_INT 61700         /* "Please enter an integer." */
#define IDS_CLS_PARSE_REAL 61701        /* "Please enter a number." */
#define IDS_CLS_PARSE_INT_RANGE 61702   /* minimum, maximum */
#define IDS_CLS_PARSE_REAL_RANGE 61703  /* minimum, maximum */
#define IDS_CLS_PARSE_STRING_SIZE 61704 /* the most characters */
#define IDS_CLS_PARSE_BYTE 61705
#define IDS_CLS_PARSE_UINT 61706
#define IDS_CLS_SHEET_OK 61707
#define IDS_CLS_SHEET_CANCEL 61708
#define IDS_CLS_SHEET_APPLY 61709
#define IDS_CLS_SHEET_HELP 61710
#define IDS_CLS_UNEXPECTED 61711        /* an error without a text of its own */

/* Class library: frames, control bars, documents and views (classlib/clsframe.cpp,
 * classlib/clsbars.cpp, classlib/clsdoc.cpp). A command's string is its prompt, then a
 * newline and its tooltip. Window ids (AFX_IDW_) are not resources but share the
 * list so that no command takes one of their numbers. */
#define ID_SEPARATOR 0
/* Strings of the application and the frames. */
#define AFX_IDS_APP_TITLE 0xE000         /* 57344, the application's name */
#define AFX_IDS_IDLEMESSAGE 0xE001       /* 57345, the status bar's idle prompt */
#define AFX_IDS_HELPMODEMESSAGE 0xE002   /* 57346, the prompt while picking for help */
#define AFX_IDS_UNTITLED 0xEF00          /* name of a document that has none */
#define AFX_IDP_ASK_TO_SAVE 0xEF01       /* %1 the document's title */
#define AFX_IDP_FAILED_TO_OPEN_DOC 0xEF02
#define AFX_IDP_FAILED_TO_SAVE_DOC 0xEF03
#define AFX_IDP_FAILED_TO_CREATE_DOC 0xEF04
#define AFX_IDP_FILE_NOT_FOUND 0xEF05    /* %1 the path */
#define AFX_IDP_FAILED_TO_LOAD_DOC 0xEF06 /* %1 the path: not this program's data */
#define AFX_IDP_FAILED_TO_PRINT 0xEF07
#define AFX_IDP_NO_PRINTER 0xEF08
#define AFX_IDS_PREVIEW_PAGE 0xEF09      /* %1 the page number */
#define AFX_IDS_ALLFILTER 0xEF0A         /* the "all files" filter's name */
/* Standard commands. */
#define ID_FILE_NEW 0xE100               /* 57600 */
#define ID_FILE_OPEN 0xE101              /* 57601 */
#define ID_FILE_CLOSE 0xE102
#define ID_FILE_SAVE 0xE103
#define ID_FILE_SAVE_AS 0xE104
#define ID_FILE_PAGE_SETUP 0xE105
#define ID_FILE_PRINT_SETUP 0xE106       /* 57606 */
#define ID_FILE_PRINT 0xE107             /* 57607 */
#define ID_FILE_PRINT_PREVIEW 0xE108     /* 57608 */
#define ID_FILE_UPDATE 0xE109            /* an embedded document updates its container */
#define ID_FILE_SAVE_COPY_AS 0xE10A
#define ID_FILE_PRINT_DIRECT 0xE10B      /* print at once on the default printer */
#define ID_FILE_MRU_FILE1 0xE110         /* through 0xE11F */
#define ID_FILE_MRU_LAST 0xE11F
#define ID_EDIT_CLEAR 0xE120
#define ID_EDIT_CLEAR_ALL 0xE121
#define ID_EDIT_COPY 0xE122              /* 57634 */
#define ID_EDIT_CUT 0xE123               /* 57635 */
#define ID_EDIT_FIND 0xE124
#define ID_EDIT_PASTE 0xE125             /* 57637 */
#define ID_EDIT_PASTE_LINK 0xE126
#define ID_EDIT_PASTE_SPECIAL 0xE127
#define ID_EDIT_REPEAT 0xE128
#define ID_EDIT_REPLACE 0xE129
#define ID_EDIT_SELECT_ALL 0xE12A
#define ID_EDIT_UNDO 0xE12B
#define ID_EDIT_REDO 0xE12C
#define ID_WINDOW_NEW 0xE130
#define ID_WINDOW_ARRANGE 0xE131
#define ID_WINDOW_CASCADE 0xE132
#define ID_WINDOW_TILE_HORZ 0xE133
#define ID_WINDOW_TILE_VERT 0xE134
#define ID_APP_ABOUT 0xE140              /* 57664 */
#define ID_APP_EXIT 0xE141               /* 57665 */
#define ID_HELP_INDEX 0xE142             /* 57666 */
#define ID_HELP_USING 0xE143             /* 57667 */
#define ID_CONTEXT_HELP 0xE144           /* 57668, Shift+F1: pick a window for help */
#define ID_HELP 0xE145                   /* 57669, F1 */
#define ID_DEFAULT_HELP 0xE146           /* 57670 */
#define ID_NEXT_PANE 0xE150
#define ID_PREV_PANE 0xE151
/* Print preview's commands. */
#define AFX_ID_PREVIEW_CLOSE 0xE300
#define AFX_ID_PREVIEW_NEXT 0xE302
#define AFX_ID_PREVIEW_PREV 0xE303
#define AFX_ID_PREVIEW_PRINT 0xE304
#define AFX_ID_PREVIEW_ZOOMIN 0xE305
#define AFX_ID_PREVIEW_ZOOMOUT 0xE306
/* Status-bar indicators: the string is the text shown while the indicator is on. */
#define ID_INDICATOR_EXT 0xE700
#define ID_INDICATOR_CAPS 0xE701         /* 59137 */
#define ID_INDICATOR_NUM 0xE702          /* 59138 */
#define ID_INDICATOR_SCRL 0xE703         /* 59139 */
#define ID_INDICATOR_OVR 0xE704
#define ID_INDICATOR_REC 0xE705
/* Show or hide the main toolbar and the status bar (the bars' own ids). */
#define ID_VIEW_TOOLBAR 0xE800
#define ID_VIEW_STATUS_BAR 0xE801
/* Window ids of a frame's parts. */
#define AFX_IDW_CONTROLBAR_FIRST 0xE800  /* 59392 */
#define AFX_IDW_CONTROLBAR_LAST 0xE8FF
#define AFX_IDW_TOOLBAR 0xE800           /* 59392, the main toolbar */
#define AFX_IDW_STATUS_BAR 0xE801        /* 59393 */
#define AFX_IDW_PREVIEW_BAR 0xE802       /* 59394, print preview's button bar */
#define AFX_IDW_RESIZE_BAR 0xE803        /* 59395, the in-place resize border */
#define AFX_IDW_DOCKBAR_TOP 0xE81B       /* 59419 */
#define AFX_IDW_DOCKBAR_LEFT 0xE81C      /* 59420 */
#define AFX_IDW_DOCKBAR_RIGHT 0xE81D     /* 59421 */
#define AFX_IDW_DOCKBAR_BOTTOM 0xE81E    /* 59422 */
#define AFX_IDW_DOCKBAR_FLOAT 0xE81F     /* 59423 */
#define AFX_IDW_PANE_FIRST 0xE900        /* 59648, the view or the MDI client */
#define AFX_IDW_PANE_LAST 0xE9FF

#endif
