/* Resource ids of the resource library "davevev.dll".
 * One list for every subsystem: an id never changes meaning. Each block names the
 * part of the program that loads it. */
#ifndef NORVA_RESOURCE_H
#define NORVA_RESOURCE_H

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

/* Map server start-up and preferences (app/): the application's resources, its
 * settings file's name, the toolbars' titles and the start-up messages. */
#define IDR_APP_SRVR_INPLACE 4          /* menu and accelerators while active in place */
#define IDR_APP_SRVR_EMBEDDED 5         /* menu and accelerators of an opened embedding */
#define IDP_APP_OLE_INIT_FAILED 100     /* OLE could not be started */
#define IDR_APP_MAINFRAME 128           /* the main frame; its string is the product name */
#define IDS_APP_PRODUCT_NAME 128
#define IDR_APP_MAPTYPE 129             /* the map document template and its registry texts */
#define IDS_APP_SETTINGS_FILE 61461     /* file name of the settings file in the configuration directory */
#define IDP_APP_SERVER_REGISTERED 61470 /* started without a container */
#define IDS_APP_TOOLBAR_STANDARD 61471
#define IDS_APP_TOOLBAR_TEXT 61472
#define IDS_APP_TOOLBAR_TOOLS 61473
#define IDS_APP_TOOLBAR_ZOOM 61474
#define IDS_APP_TOOLBAR_OUTLINE 61475
#define IDS_APP_TOOLBAR_FILL 61476
#define IDS_APP_TOOLBAR_SHAPES 62512
#define IDS_APP_TOOLBAR_CURVES 62513
#define IDS_APP_TOOLBAR_TEXTTOOLS 62514
#define IDP_PREFS_WRITE_FAILED 62552    /* a preference could not be written: Retry or Cancel */

/* Overlay catalogue (app/): the base map domain's name and the catalogue's list
 * section with its count and domain keys; the sample data's catalogue
 * (tools/mapdata/make_catalogue.py) writes the same names. */
#define IDS_CAT_BASE_DOMAIN 61451   /* name of the base map domain, drawn below all others */
#define IDS_CAT_DOMAIN_KEY 61463    /* key prefix of the list section's domain names */
#define IDS_CAT_DOMAIN_COUNT 61465  /* key of the list section's domain count */
#define IDS_CAT_LIST_SECTION 62547  /* name of the catalogue's list section */

/* The map document (app/): the map's default name, the default title lines and the
 * legend heading of a new map. */
#define IDS_TEXT_TITLE_LINE1 61467
#define IDS_TEXT_TITLE_LINE2 61468
#define IDS_TEXT_LEGEND_HEADING 61469
#define IDS_DOC_MAP_TITLE 62554


/* Hemisphere suffixes of the graticule's degree labels (app/textblock.cpp). */
#define IDS_TEXT_NORTH 61456
#define IDS_TEXT_SOUTH 61457
#define IDS_TEXT_EAST 61458
#define IDS_TEXT_WEST 61459

/* Thematic data (app/datafile.cpp, app/datasectiondlg.cpp): the data file's name in
 * the configuration's product directory, and the dialog that chooses among several
 * of its sections. */
#define IDS_DATA_FILE 62508
#define IDD_DATA_SECTION_CHOICE 246
#define IDC_DATA_SECTION_NAME 1345  /* the chosen section's name */
#define IDC_DATA_SECTION_LIST 1346  /* the sections that hold data */

/* Number box (framework/numbox.cpp, framework/numboxedit.cpp): the context menu (its
 * first submenu holds the wide editor, help and value dialog commands and, at
 * position 2, the units submenu with one placeholder), the range message, the
 * default-unit entry, the strip cursor and the value dialog's caption suffix. */
#define IDR_NUMBOX_MENU 21525
#define IDS_NUMBOX_VALUE_CAPTION 21538
#define IDC_NUMBOX_STRIP 21590
#define IDS_NUMBOX_RANGE_TEXT 21769    /* five texts: minimum, maximum, unit, value, unit */
#define IDS_NUMBOX_RANGE_CAPTION 21770 /* the box's label text follows */
#define IDS_NUMBOX_DEFAULT_UNIT 21771
#define IDM_NUMBOX_WIDEEDIT 0xD000
#define IDM_NUMBOX_HELP 0xD003
#define IDM_NUMBOX_VALUE 0xD004

/* Dialog base and product context help (framework/wdialog.cpp, framework/wprod.cpp): the
 * caption of a template without one, the control-help item of the context menus and
 * the system-menu help item. */
#define IDS_W_UNTITLED_DIALOG 21553
#define IDS_W_CONTROL_HELP 21831
#define IDS_W_SYSMENU_HELP 21832

/* Number box value dialog (framework/numboxdlg.cpp): the template, its value edit, the
 * limit and increment labels and the unit names beside them. */
#define IDD_NUMBOX_VALUE 21706
#define IDC_NBXDLG_VALUE 108
#define IDC_NBXDLG_MINIMUM 109
#define IDC_NBXDLG_MAXIMUM 110
#define IDC_NBXDLG_MIN_UNIT 111
#define IDC_NBXDLG_MAX_UNIT 112
#define IDC_NBXDLG_VALUE_UNIT 113
#define IDC_NBXDLG_INC_UNIT 114
#define IDC_NBXDLG_INCREMENT 1007

/* About box (services/dialogs/aboutdlg.cpp, app/aboutbox.cpp): its template and items, and the texts it shows. */
#define IDD_ABOUTBOX 20513
#define IDC_ABOUT_ICON 100
#define IDC_ABOUT_CREDITS 101
#define IDC_ABOUT_NAME 102
#define IDC_ABOUT_VERSION 103
#define IDC_ABOUT_BLOCK1 104
#define IDC_ABOUT_BLOCK2 105
#define IDC_ABOUT_AFTER_BLOCK2 106
#define IDC_ABOUT_CAPTION 107
#define IDC_ABOUT_EXTRA 108
#define IDC_ABOUT_DISK 109
#define IDC_ABOUT_SYSINFO 110
#define IDS_ABOUT_NAME 62501
#define IDS_ABOUT_DISK_PATH 62504 /* the path whose drive's free space is shown */
#define IDS_ABOUT_NOTICE1 62537   /* five texts joined with blanks */
#define IDS_ABOUT_NOTICE2 62538
#define IDS_ABOUT_NOTICE3 62539
#define IDS_ABOUT_NOTICE4 62540
#define IDS_ABOUT_NOTICE5 62541
#define IDS_ABOUT_CENTRED 62562
#define IDS_ABOUT_VERSION 62563
#define IDS_ABOUT_COPYRIGHT1 62564 /* two texts, one a line */
#define IDS_ABOUT_COPYRIGHT2 62565
#define IDS_ABOUT_VERSION_FALLBACK 62566

/* Domain manager (app/domainmgr.cpp): its dialog, the overlay file dialog's name box
 * template, the context menu, and the install command's messages. */
#define IDD_DOMAIN_MANAGER 248
#define IDD_DOMAIN_FILE_NAME 249
#define IDR_DOMAIN_MANAGER_MENU 282
#define IDC_DOMAIN_LIST 1143
#define IDC_DOMAIN_INSTALL 1225
#define IDC_DOMAIN_BROWSE 1291
#define IDC_DOMAIN_REMOVE 1338
#define IDC_DOMAIN_NAME 1347
#define IDC_DOMAIN_COPY 1348  /* copy the domain files; 1349 leaves them */
#define IDC_DOMAIN_LEAVE 1349
#define IDC_DOMAIN_DIRECTORY 1350
#define IDS_DOMAIN_FILTER 62532       /* its last character separates the parts */
#define IDS_DOMAIN_NO_NAME 62533
#define IDS_DOMAIN_INSTALLED 62542
#define IDS_DOMAIN_FOLDER_TITLE 62555
#define IDS_DOMAIN_FILE_TITLE 62556
#define IDS_DOMAIN_COPY_FAILED 62570  /* the file, then the folder */
#define IDS_DOMAIN_NO_CATALOGUE 62586
#define IDS_DOMAIN_BAD_NAME 62587

/* Options dialog (app/prefsdlg.cpp): the template, its context-help menu, the question
 * whether the values become the defaults, and its controls. The radio group of the
 * label choice starts at IDC_OPT_DIMENSION. */
#define IDD_OPTIONS 182
#define IDR_OPTIONS_HELP_MENU 282    /* the domain manager's menu, shared */
#define IDP_OPTIONS_SAVE_DEFAULTS 62553
#define IDC_OPT_ZOOM_IN 145           /* number box */
#define IDC_OPT_ZOOM_OUT 146          /* number box */
#define IDC_OPT_DECIMALS 1030         /* number box */
#define IDC_OPT_TITLE_BACK 1094       /* colour drop-down */
#define IDC_OPT_HIGHLIGHT 1095        /* colour drop-down */
#define IDC_OPT_SAMPLE_DATA 1237
#define IDC_OPT_LEGEND_RANGES 1243    /* number box */
#define IDC_OPT_LEGEND_BACK 1308      /* colour drop-down */
#define IDC_OPT_MAP_BACK 1309         /* colour drop-down */
#define IDC_OPT_MAP_OBJECT_BACK 1310  /* colour drop-down */
#define IDC_OPT_UNIT 1330
#define IDC_OPT_DIMENSION_SECOND 1357
#define IDC_OPT_DIMENSION 1358
#define IDC_OPT_RESTORE 1359

/* Grid picker popup (services/controls/gridpicker.cpp): its template and the
 * template's vertical scroll bar, grid area and button row. */
#define IDD_GRIDPICKER 20480
#define IDC_GRIDPICKER_SCROLL 20481
#define IDC_GRIDPICKER_GRID 20482
#define IDC_GRIDPICKER_BUTTON 20483

/* The extra button's caption of a drop-down grid made without text. */
#define IDS_DROPGRID_EXTRA 21807

/* The view's one-step undo (app/viewundo.cpp): undo and redo texts of each record kind;
 * a redo text is its undo text plus 1000, except for zoom to full extent. */
#define IDS_UNDO_TITLE_AREA 61487
#define IDS_UNDO_LEGEND_AREA 61489
#define IDS_UNDO_MAP_AREA 61491
#define IDS_UNDO_PAN 61493
#define IDS_UNDO_ZOOM 61494
#define IDS_UNDO_ADD_DOMAINS 61495
#define IDS_UNDO_REMOVE_DOMAINS 61496
#define IDS_REDO_TITLE_AREA 62487
#define IDS_REDO_LEGEND_AREA 62489
#define IDS_REDO_MAP_AREA 62491
#define IDS_REDO_PAN 62493
#define IDS_REDO_ZOOM 62494
#define IDS_REDO_ADD_DOMAINS 62495
#define IDS_REDO_REMOVE_DOMAINS 62496
#define IDS_UNDO_ZOOM_FULL 62548
#define IDS_REDO_ZOOM_FULL 62549

/* Progress dialog (services/progress.cpp, resources/progress.rc): its template and
 * items, the standard label and the cancel question with its title. */
#define IDD_PROGRESS 20544
#define IDC_PROGRESS_NUMBER 20545
#define IDC_PROGRESS_LABEL 20546
#define IDC_PROGRESS_BAR 20547
#define IDS_PROGRESS_LABEL 20910
#define IDS_PROGRESS_CANCEL_ASK 20979
#define IDS_PROGRESS_CANCEL_TITLE 20980
/* Paper sizes (services/paper.cpp): the name of table entry i is IDS_PAPER_NAMES + i,
 * entries 0 to 39 (through 20839), each at most 63 characters. */
#define IDS_PAPER_NAMES 20800
#define PAPER_ENTRY_COUNT 40

/* Custom controls (services/controls/circle.cpp, scrollslider.cpp): the circle's
 * dials for a full, half and quarter turn, its needle tips (the second for style
 * 0x1000), and the scroll slider's thumb cells. */
#define IDB_CIRCLE_DIAL 20608
#define IDB_CIRCLE_DIAL_HALF 20609
#define IDB_CIRCLE_DIAL_QUARTER 20610
#define IDI_CIRCLE_TIP 20496
#define IDI_CIRCLE_TIP_ALT 20497
#define IDB_SCROLLSLIDER_THUMB 20512

/* Arcball control (services/controls/arcball.cpp, arcballrtn.cpp, resources/arcball.rc):
 * the cursors over the ball and while dragging, the buttons' bitmap (reset cell at
 * x = 0, switch cell at x = 12, 12 x 12 each), the numbers page's three labels and its
 * unit text. */
#define IDC_ARCBALL_DRAG 20529
#define IDC_ARCBALL 20530
#define IDB_ARCBALL_BUTTONS 20624
#define IDS_ARCBALL_ANGLE 20975
#define IDS_ARCBALL_TILT 20976
#define IDS_ARCBALL_DIRECTION 20977
#define IDS_ARCBALL_DEGREES 20978

/* Framework toolbars (framework/wtoolitem.cpp, wtoolsys.cpp, wtoolinput.cpp,
 * resources/toolbars.rc): the application's button strips (24 and 16 pixel cells), the
 * framework's strips, the button-drag cursors and the toolbar menu's first and last
 * entries. The application's toolbar commands each have a "prompt\ntip" string. */
#define IDB_APP_BUTTONS_LARGE 10
#define IDB_APP_BUTTONS_SMALL 11
#define IDB_FRAMEWORK_BUTTONS_LARGE 21519
#define IDB_FRAMEWORK_BUTTONS_SMALL 21520
#define IDC_TOOLBAR_MOVE 21671
#define IDC_TOOLBAR_COPY 21672
#define IDC_TOOLBAR_NODROP 21673
#define IDS_TOOLBAR_MENU 21764

/* Toolbars dialog (framework/wtoolbarsdlg.cpp, resources/toolbarsdlg.rc): the template,
 * the rows' check images (15 pixels wide, blue transparent) and its texts. */
#define IDD_TOOLBARS 21703
#define IDB_TOOLBARS_CHECKS 21548
#define IDS_TOOLBARS_NEW_TITLE 21541
#define IDS_TOOLBARS_EMPTY_TITLE 21548
#define IDS_TOOLBARS_NO_RENAME 21549
#define IDS_TOOLBARS_TITLE_TAKEN 21554
#define IDS_TOOLBARS_TITLE_TAKEN_END 21555
#define IDS_TOOLBARS_DELETE 21556
#define IDS_TOOLBARS_RESET 21557
#define IDS_TOOLBARS_RESET_ASK 21559
#define IDS_TOOLBARS_RESET_ASK_END 21560

/* Toolbar configuration file messages (framework/wbarscfg.cpp, resources/barscfg.rc). */
#define IDS_BARSCFG_INTRO 21662
#define IDS_BARSCFG_CANNOT_OPEN 21663
#define IDS_BARSCFG_BAD_FILE 21664
#define IDS_BARSCFG_READ_ONLY 21665
#define IDS_BARSCFG_END_LOADING 21666
#define IDS_BARSCFG_END_READ_ONLY 21667
#define IDS_BARSCFG_END_SAVING 21668
#define IDS_BARSCFG_CAPTION_LOADING 21669
#define IDS_BARSCFG_CAPTION_SAVING 21670
#define IDS_BARSCFG_WRONG_VERSION 21671

/* Map-creation wizard (app/sheets/wizpages.cpp, app/wizard.cpp) and the theme fields
 * dialog (app/sheets/themefields.cpp): the templates, and the Back and Next buttons
 * whose ids the pages end with (Finish ends with IDOK, Cancel with IDCANCEL). */
#define IDD_WIZARD_LAYOUT_PAGE 180
#define IDD_WIZARD_FIRST_PAGE 193
#define IDD_WIZARD_CHOICE_PAGE 223
#define IDD_THEME_FIELDS 242
#define IDC_WIZARD_LAYOUT_NEXT 1291
#define IDC_WIZARD_FIRST_NEXT 1298
#define IDC_WIZARD_LAYOUT_BACK 1302
#define IDC_WIZARD_CHOICE_BACK 1324

/* Map view commands, readout and context menus (app/viewcmds.cpp, app/viewreadout.cpp,
 * app/sheets/viewdlgs.cpp, resources/viewcmds.rc): the context menus chosen by the
 * place of a right click, the status bar readout's texts, the Undo item's prefixes
 * and the templates of the commands' small dialogs. */
#define IDR_VIEW_MENU_MAP 186
#define IDR_VIEW_MENU_FEATURE 187
#define IDR_VIEW_MENU_LEGEND 188
#define IDR_VIEW_MENU_LEGEND_ENTRY 190
#define IDR_VIEW_MENU_TITLE 191
#define IDS_VIEW_FEATURE_PREFIX 61453
#define IDS_VIEW_LONGITUDE_PREFIX 61454
#define IDS_VIEW_LATITUDE_PREFIX 61455
#define IDS_VIEW_UNDO_PREFIX 62515
#define IDS_VIEW_REDO_PREFIX 62516
#define IDD_LIST_INFO 132
#define IDD_CHECK_BOXES 144
#define IDD_SELECTED_DOMAINS 191

/* Thematic data import and the domain commands (app/viewimport.cpp,
 * app/viewdomain.cpp, app/sheets/importdlgs.cpp, resources/themeimport.rc): the
 * dialogs' templates, the message when data fit no domain and the name of the
 * annotation layer's paste step. */
#define IDD_THEME_LIST 189
#define IDD_REGION_NAME 190
#define IDD_DOMAIN_CHOICE 194
#define IDD_DOMAIN_REMOVE 195
#define IDD_DUPLICATES 243
#define IDS_THEME_NO_DOMAIN 61466
#define IDS_PASTE_GRAPHICS 62517
/* The map view's commands (app/viewcmds.cpp; their handlers and update rules are the
 * view's message map). Several ids share one handler. */
#define ID_MAP_LEAVE_INPLACE 32769
#define ID_MAP_ZOOM_IN_STEP 32771
#define ID_MAP_ZOOM_OUT_STEP 32772
#define ID_MAP_ZOOM_FULL 32773
#define ID_MAP_CHECK_BOXES 32779
#define ID_MAP_ADD_DOMAIN 32782
#define ID_MAP_REMOVE_DOMAIN 32783
#define ID_MAP_LIST_INFO 32784
#define ID_MAP_PAN_TOOL 32787
#define ID_MAP_UNUSED_1 32789
#define ID_MAP_UNUSED_2 32791
#define ID_MAP_MEASURE_TOOL 32794
#define ID_MAP_MEASURE_CLEAR 32797
#define ID_MAP_MEASURE_END 32798
#define ID_MAP_ZOOM_IN_FACTOR 32801
#define ID_MAP_ZOOM_OUT_FACTOR 32802
#define ID_MAP_MEASURE_TOOL_2 32803
#define ID_MAP_BACKGROUNDS 32804
#define ID_MAP_HIGHLIGHT_COLOUR 32805
#define ID_MAP_WALK_INDEXES 32807
#define ID_MAP_UNUSED_3 32808
#define ID_MAP_UNUSED_4 32809
#define ID_MAP_UNUSED_5 32810
#define ID_MAP_GRID_SHEET 32811
#define ID_MAP_LEGEND_FONT 32812
#define ID_MAP_UNUSED_6 32814
#define ID_MAP_SELECTED_DOMAINS 32815
#define ID_MAP_PAGE1_A 32816
#define ID_MAP_PAGE1_B 32817
#define ID_MAP_DATA_TABLE_A 32818
#define ID_MAP_ZOOM_PERCENT 32819
#define ID_MAP_DOMAIN_IGNORED 32820
#define ID_MAP_DATA_TABLE_B 32821
#define ID_MAP_ANNOTATION_32822 32822
#define ID_MAP_PAGE0 32823
#define ID_MAP_PAGE1 32824
#define ID_MAP_PAGE3 32825
#define ID_MAP_PAGE2 32826
#define ID_MAP_MEASURE_TOOL_3 32827
#define ID_MAP_LEGEND_TOGGLE 32843
#define ID_MAP_TITLE_TOGGLE 32854
#define ID_MAP_GRID_SECOND_LABELS 32866
#define ID_MAP_GRID_FIRST_LABELS 32867
#define ID_MAP_GRID_LINES 32868
#define ID_MAP_GRID_FRAME 32869
#define ID_MAP_TITLE_SHOWN 32871
#define ID_MAP_LEGEND_SHOWN 32872
#define ID_MAP_REDRAW 32873
#define ID_MAP_ONE_SHOT_TOOL 32875
#define ID_MAP_LAYOUT_PRESET 32879
#define ID_MAP_INSTALL_DOMAINS 32880
#define ID_MAP_GRID_ALL_OFF 32914
#define ID_MAP_PAGE0_B 32921
#define ID_MAP_CLOSE_DATA 32928
#define ID_MAP_GRID_ALL_ON 32932
#define ID_MAP_PAN_TOGGLE 32936
#define ID_TOOL_SELECT 33043
#define ID_TOOL_SHAPE_EDIT 33044
#define ID_TOOL_CURVE 33045
#define ID_TOOL_SHAPE_1 33046
#define ID_TOOL_SHAPE_2 33047
#define ID_TOOL_SHAPE_3 33048
#define ID_TOOL_TEXT 33049
#define ID_TOOL_ZOOM_IN 33057
#define ID_TOOL_ZOOM_OUT 33058
#define ID_TOOL_ZOOM_FULL 33059
#define ID_TOOL_DISABLED_1 33097
#define ID_TOOL_DISABLED_2 33104
#define ID_TOOL_FLYOUT_SHAPES 33107
#define ID_TOOL_FLYOUT_CURVES 33108
#define ID_TOOL_FLYOUT_TEXT 33109
#define ID_TOOL_ONE_SHOT 33110
#define ID_TOOL_CURVE_NODES 33111

/* Owner-drawn menus (services/look/ownermenu.cpp, resources/ownermenu.rc): the check
 * and radio marks, 16 x 16 each; the check mark's size is the mark column's. */
#define IDB_OWNERMENU_CHECK 20640
#define IDB_OWNERMENU_RADIO 20641

/* Map view: the layout tools' cursors (app/viewmouse.cpp). */
#define IDC_VIEW_ZOOM_IN 145
#define IDC_VIEW_ZOOM_OUT 146
#define IDC_VIEW_PAN 147
#define IDC_VIEW_MEASURE 1043

/* Map view: annotation context menus (selection tool, other tools). */
#define IDM_VIEW_GRAPHICS_SELECT 279
#define IDM_VIEW_GRAPHICS_TOOL 278

/* Graphic list box (services/controls/glistbox.cpp, resources/glistbox.rc): the cell
 * menu with its three commands and the column pictures. */
#define IDR_GLIST_MENU 21583
#define IDB_GLIST_EYE 21584
#define IDB_GLIST_PENCIL 21585
#define IDM_GLIST_TOGGLE 21789
#define IDM_GLIST_ALL 21790
#define IDM_GLIST_SELECTED 21791

/* Roll-ups (framework/rollup*.cpp, resources/rollups.rc): the group menu, drag cursors
 * (one roll-up / several, over a group or elsewhere), the tree pictures, the caption
 * buttons, the caption font's face names, the default group name, the group template
 * and the marker that ends a roll-up template caption of kind 999. */
#define IDR_WGROUP_MENU 21505
#define IDC_WGROUP_DRAG_ONE 21506
#define IDC_WGROUP_DRAG_SPARE 21507
#define IDC_WGROUP_DROP_ONE 21508
#define IDC_WGROUP_DRAG_MANY 21509
#define IDC_WGROUP_DROP_MANY 21510
#define IDB_WROLLUP_TREE 21511
#define IDB_WGROUP_ROLLUP 21513
#define IDB_WGROUP_ROLLDOWN 21514
#define IDB_WGROUP_CLOSE 21515
#define IDB_WGROUP_MENU 21522
#define IDS_WGROUP_FONT_DBCS 21550
#define IDS_WGROUP_FONT 21551
#define IDS_WROLLUP_GROUP_NAME 21552
#define IDD_WGROUP 21710
#define IDC_WGROUP_TREE 101
#define IDS_WROLLUP_MARKER 21830
#define IDS_WGROUP_FONT_FACE_SIZE 62003

/* Extended open dialog (framework/opendlg1.cpp, opendlg2.cpp, opendlg3.cpp,
 * resources/opendlg.rc): the fold button's texts, the file list's failure, the
 * information questions, the view modes and the find dialog. */
#define IDS_OPENDLG_UNFOLDED 21810     /* the fold button while the extras show */
#define IDS_OPENDLG_FOLDED 21811
#define IDS_OPENDLG_LIST_FAILED 21812
#define IDS_OPENDLG_STORE_ASK 21813
#define IDS_OPENDLG_STORE_FAILED 21814
#define IDS_OPENDLG_VIEW_LIST 21815
#define IDS_OPENDLG_VIEW_INFO 21816
#define IDD_OPENDLG_FIND 3400
#define IDC_OPENDLG_FIND_KEYWORDS 3401
#define IDC_OPENDLG_FIND_SUBFOLDERS 3402

/* Map view settings and thematic data commands (app/viewsettings.cpp, app/viewdata.cpp,
 * app/dataquery.cpp, app/sheets/viewsheets.cpp, app/sheets/datatabledlg.cpp,
 * resources/viewdata.rc): the two data questions with their third button and text
 * control, their texts, the settings dialogs' templates, the sheets' captions and the
 * data writer's messages. */
#define IDD_DATA_CLOSE_QUERY 284
#define IDD_DATA_SAVE_QUERY 1537
#define IDC_DATA_QUERY_SAVE 1225
#define IDC_DATA_QUERY_TEXT 1368
#define IDS_DATA_SAVE_QUERY 62567
#define IDS_DATA_SAVE_QUERY_ADD 62568
#define IDD_ZOOM_IN_FACTOR 145
#define IDD_ZOOM_OUT_FACTOR 146
#define IDD_ZOOM_PERCENT 184
#define IDD_NUMBER_COMBO 196
#define IDD_DATA_TABLE 174
#define IDS_VIEW_SHEET_CAPTION 61449
#define IDS_VIEW_GRID_CAPTION 61452
#define IDS_DATA_NO_TEMP_FILE 62569
#define IDS_DATA_REPLACE_SECTION 62551

/* The map property sheet (app/sheets/mappages*, resources/mapsheet.rc): the page
 * templates (display, legend, grid, layout), the colour-ramp dialog, the legend page's
 * colour menu and its commands, the layout buttons' pictures (up, then down and focus,
 * for presets 1 to 9) and the pages' controls. */
#define IDD_MAP_DISPLAY_PAGE 170
#define IDD_MAP_LEGEND_PAGE 173
#define IDD_MAP_GRID_PAGE 192
#define IDD_MAP_LAYOUT_PAGE 221
#define IDD_COLOR_RAMP 222
#define IDR_LEGEND_COLORS_MENU 223
#define ID_LEGEND_DEFAULT_COLORS 32919
#define ID_LEGEND_COLOR_RAMP 32920
#define IDB_LAYOUT_UP_1 195
#define IDB_LAYOUT_UP_2 196
#define IDB_LAYOUT_UP_3 197
#define IDB_LAYOUT_UP_4 198
#define IDB_LAYOUT_UP_5 200
#define IDB_LAYOUT_UP_6 201
#define IDB_LAYOUT_UP_7 202
#define IDB_LAYOUT_UP_8 203
#define IDB_LAYOUT_UP_9 194
#define IDB_LAYOUT_DOWN_1 204
#define IDB_LAYOUT_DOWN_2 258
#define IDB_LAYOUT_DOWN_3 259
#define IDB_LAYOUT_DOWN_4 260
#define IDB_LAYOUT_DOWN_5 261
#define IDB_LAYOUT_DOWN_6 262
#define IDB_LAYOUT_DOWN_7 263
#define IDB_LAYOUT_DOWN_8 264
#define IDB_LAYOUT_DOWN_9 265
// Display page.
#define IDC_DISP_ELEMENT 1211
#define IDC_DISP_TEXT 1147
#define IDC_DISP_FONT 1127
#define IDC_DISP_ALIGN_RIGHT 1148
#define IDC_DISP_ALIGN_CENTRE 147
#define IDC_DISP_ALIGN_LEFT 1329
#define IDC_DISP_TITLE_MODE 1307
#define IDC_DISP_LEGEND_MODE 1306
#define IDC_DISP_MAP_MODE 1304
#define IDC_DISP_OBJECT_MODE 1305
#define IDC_DISP_HIGHLIGHT_MODE 1321
#define IDC_DISP_TITLE_COLOR 1094
#define IDC_DISP_LEGEND_COLOR 1308
#define IDC_DISP_MAP_COLOR 1309
#define IDC_DISP_OBJECT_COLOR 1310
#define IDC_DISP_HIGHLIGHT_COLOR 1095
// Legend page: rows 0 to 5 of ranges and of hatch classes.
#define IDC_LEG_RANGE_COLOR0 1128
#define IDC_LEG_RANGE_COLOR1 1129
#define IDC_LEG_RANGE_COLOR2 1130
#define IDC_LEG_RANGE_COLOR3 1131
#define IDC_LEG_RANGE_COLOR4 1132
#define IDC_LEG_RANGE_COLOR5 1133
#define IDC_LEG_RANGE_LABEL0 1043
#define IDC_LEG_RANGE_LABEL1 1044
#define IDC_LEG_RANGE_LABEL2 1045
#define IDC_LEG_RANGE_LABEL3 1046
#define IDC_LEG_RANGE_LABEL4 1047
#define IDC_LEG_RANGE_LABEL5 1048
#define IDC_LEG_HATCH0 1220
#define IDC_LEG_HATCH1 1255
#define IDC_LEG_HATCH2 1222
#define IDC_LEG_HATCH3 1257
#define IDC_LEG_HATCH4 1258
#define IDC_LEG_HATCH5 1259
#define IDC_LEG_HATCH_LABEL0 1029
#define IDC_LEG_HATCH_LABEL1 1260
#define IDC_LEG_HATCH_LABEL2 1261
#define IDC_LEG_HATCH_LABEL3 1262
#define IDC_LEG_HATCH_LABEL4 1263
#define IDC_LEG_HATCH_LABEL5 1264
#define IDC_LEG_SCROLL 1192
#define IDC_LEG_PER_VALUE 1252
#define IDC_LEG_TYPED_COUNT 1253
#define IDC_LEG_COUNT 1254
#define IDC_LEG_COLOR_MENU 1225
#define IDC_LEG_RESTORE 1317
#define IDC_LEG_FONT 1159
#define IDC_LEG_STYLE1 1148
#define IDC_LEG_STYLE2 147
#define IDC_LEG_STYLE3 1150
// Colour-ramp dialog.
#define IDC_RAMP_FROM 1219
#define IDC_RAMP_TO 1127
// Grid page.
#define IDC_GRD_AUTOMATIC 1035
#define IDC_GRD_LATITUDE 1039
#define IDC_GRD_LONGITUDE 1038
#define IDC_GRD_FONT 1214
#define IDC_GRD_FRAME_COLOR 1215
#define IDC_GRD_PARALLEL_COLOR 1127
#define IDC_GRD_MERIDIAN_COLOR 1128
// Layout page: the buttons of presets 1 to 9.
#define IDC_LAY_PRESET1 1225
#define IDC_LAY_PRESET9 1233

/* Shared dialogs (services/dialogs, resources/dialogs.rc): the About box's help-id
 * map; the credits screen's template, cursors (normal, button held), moving pictures
 * (IDB_CREDITS_PICTURE + variant), falling pictures (three from IDB_CREDITS_FALLING)
 * and sound; the system-information template, items, help-id map and texts. */
#define IDH_ABOUTBOX 20513
#define IDD_CREDITS 0x5020
#define IDC_CREDITS_HAND 0x5000
#define IDC_CREDITS_GRIP 0x5001
#define IDB_CREDITS_PICTURE 0x5000
#define IDB_CREDITS_FALLING 0x5010
#define IDW_CREDITS_POP 0x5000
#define IDD_SYSINFO 0x5060
#define IDH_SYSINFO 20576
#define IDC_SYSINFO_CATEGORY 100
#define IDC_SYSINFO_LIST 101
#define IDC_SYSINFO_SAVE 102
#define IDS_SYSINFO_CATEGORIES 20919 /* through 20923 */
#define IDS_SYSINFO_OS_NT 20925
#define IDS_SYSINFO_OS_WIN32S 20926
#define IDS_SYSINFO_OS_WIN95 20927
#define IDS_SYSINFO_OS_OTHER 20928
#define IDS_SYSINFO_VERSION 20929
#define IDS_SYSINFO_BUILD 20930
#define IDS_SYSINFO_SERVICE_PACK 20931
#define IDS_SYSINFO_MEM_TOTAL 20932
#define IDS_SYSINFO_MEM_FREE 20933
#define IDS_SYSINFO_PAGE_TOTAL 20934
#define IDS_SYSINFO_PAGE_FREE 20935
#define IDS_SYSINFO_FPU_YES 20936
#define IDS_SYSINFO_FPU_NO 20937
#define IDS_SYSINFO_DRIVE 20938
#define IDS_SYSINFO_WINDIR 20939
#define IDS_SYSINFO_TEMPDIR 20940
#define IDS_SYSINFO_UNKNOWN 20941
#define IDS_SYSINFO_NETWORK 20942
#define IDS_SYSINFO_RAMDISK 20943
#define IDS_SYSINFO_CPU_386 20944
#define IDS_SYSINFO_CPU_486 20945
#define IDS_SYSINFO_CPU_586 20946
#define IDS_SYSINFO_CPU_4000 20950
#define IDS_SYSINFO_CPU_21064 20951
#define IDS_SYSINFO_CPU_OTHER 20952
#define IDS_SYSINFO_CPU_COUNT 20953
#define IDS_SYSINFO_HRES 20954
#define IDS_SYSINFO_VRES 20955
#define IDS_SYSINFO_COLORS_2 20956
#define IDS_SYSINFO_COLORS_16 20957
#define IDS_SYSINFO_COLORS_256 20958
#define IDS_SYSINFO_COLORS_HIGH 20959
#define IDS_SYSINFO_COLORS_TRUE 20960
#define IDS_SYSINFO_DISPLAY_DESC 20961
#define IDS_SYSINFO_DISPLAY_FILE 20962
#define IDS_SYSINFO_DISPLAY_VERSION 20963
#define IDS_SYSINFO_DISPLAY_SIZE 20964
#define IDS_SYSINFO_DISPLAY_DATE 20965
#define IDS_SYSINFO_FILES_HEADER 20967
#define IDS_SYSINFO_FILE 20968
#define IDS_SYSINFO_PRINTERS_HEADER 20969
#define IDS_SYSINFO_PRINTER 20970
#define IDS_SYSINFO_SAVED 20971
#define IDS_SYSINFO_NOT_SAVED 20972
#define IDS_SYSINFO_CDROM 20981


/* Colour library (resources/colour.rc): model and palette-type names, ink catalogue,
 * file errors and the colour-management settings, chunk and file names. */
#define IDS_INK_UNKNOWN_FORMAT 14339
#define IDS_INK_PROCESS_BLACK 14341
#define IDS_INK_CATALOG_FILE 14343
#define IDS_PAL_FILE_VERB_OPEN 14406
#define IDS_PAL_FILE_VERB_WRITE 14407
#define IDS_PAL_FILE_VERB_READ 14408
#define IDS_PAL_FILE_ERROR_CAPTION 14409
#define IDS_PAL_FILE_ERROR 14410
#define IDS_CMS_SECTION 14435
#define IDS_CMS_ENGINE_UNUSABLE 14437
#define IDS_CMS_ENGINE_MISSING 14438
#define IDS_PAL_TYPE_NAME_1 14453
#define IDS_PAL_TYPE_NAME_2 14454
#define IDS_PAL_TYPE_NAME_3 14455
#define IDS_PAL_TYPE_NAME_4 14456
#define IDS_PAL_TYPE_NAME_5 14457
#define IDS_PAL_TYPE_NAME_6 14458
#define IDS_PAL_TYPE_NAME_7 14459
#define IDS_PAL_TYPE_NAME_8 14460
#define IDS_PAL_TYPE_NAME_9 14461
#define IDS_PAL_TYPE_NAME_10 14462
#define IDS_PAL_TYPE_NAME_11 14463
#define IDS_CLR_MODEL_NAME_1 14464
#define IDS_CLR_MODEL_NAME_2 14465
#define IDS_CLR_MODEL_NAME_3 14466
#define IDS_CLR_MODEL_NAME_4 14467
#define IDS_CLR_MODEL_NAME_5 14468
#define IDS_CLR_MODEL_NAME_6 14469
#define IDS_CLR_MODEL_NAME_7 14470
#define IDS_CLR_MODEL_NAME_8 14471
#define IDS_CLR_MODEL_NAME_9 14472
#define IDS_CLR_MODEL_NAME_11 14473
#define IDS_CLR_MODEL_NAME_12 14474
#define IDS_INK_FALLBACK_LINE 14490
#define IDS_CMS_DIR_SECTION 14622
#define IDS_CMS_PROFILE_KEY 14625
#define IDS_CMS_COLOR_DIR_KEY 14629
#define IDS_CMS_RENDER_MODE_KEY 14630
#define IDS_CMS_GAMUT_COLOR_KEY 14631
#define IDS_CMS_PROFILE_HEADER 14800
#define IDS_CMS_PROFILE_FORM 14801
#define IDS_CMS_KIND_0 14810
#define IDS_CMS_KIND_1 14811
#define IDS_CMS_KIND_2 14812
#define IDS_CMS_KIND_3 14813
#define IDS_CMS_KIND_4 14814
#define IDS_CMS_KIND_5 14815
#define IDS_CMS_KIND_6 14816
#define IDS_CMS_KIND_7 14817
#define IDS_CMS_KIND_8 14818
#define IDS_CMS_KIND_9 14819
#define IDS_CMS_KIND_10 14820
#define IDS_CMS_KIND_11 14821
#define IDS_CMS_KIND_12 14822
#define IDS_CMS_KIND_13 14823
#define IDS_CMS_KIND_14 14824
#define IDS_CMS_KIND_15 14825
#define IDS_CMS_KIND_16 14826
#define IDS_CMS_KIND_17 14827
#define IDS_CMS_KIND_18 14828
#define IDS_CMS_KIND_19 14829
#define IDS_CMS_KIND_20 14830
#define IDS_CMS_KIND_21 14831
#define IDS_CMS_KIND_22 14832
#define IDS_CMS_KIND_23 14833
#define IDS_CMS_KIND_24 14834
#define IDS_CMS_KIND_25 14835
#define IDS_CMS_FILE_0 14848
#define IDS_CMS_FILE_1 14849
#define IDS_CMS_FILE_2 14850
#define IDS_CMS_FILE_3 14851
#define IDS_CMS_FILE_4 14852
#define IDS_CMS_FILE_5 14853
#define IDS_CMS_FILE_6 14854
#define IDS_CMS_FILE_7 14855
#define IDS_CMS_FILE_8 14856
#define IDS_CMS_FILE_9 14857
#define IDS_CMS_FILE_10 14858
#define IDS_CMS_FILE_11 14859
#define IDS_CMS_FILE_12 14860
#define IDS_CMS_FILE_13 14861
#define IDS_CMS_FILE_14 14862
#define IDS_CMS_FILE_15 14863
#define IDS_CMS_FILE_16 14864
#define IDS_CMS_FILE_17 14865
#define IDS_CMS_FILE_18 14866
#define IDS_CMS_FILE_19 14867
#define IDS_CMS_FILE_20 14868
#define IDS_CMS_FILE_21 14869
#define IDS_CMS_FILE_22 14870
#define IDS_CMS_FILE_23 14871
#define IDS_CMS_FILE_24 14872
#define IDS_CMS_FILE_25 14873
#define IDS_CMS_FILE_26 14874
#define IDS_CMS_FILE_27 14875
#define IDS_CMS_FILE_28 14876
#define IDS_CMS_FILE_29 14877
#define IDS_CMS_FILE_30 14878
#define IDS_CMS_FILE_31 14879
#define IDS_CMS_FILE_32 14880
#define IDS_CMS_FILE_33 14881
#define IDS_CMS_FILE_50 14898
#define IDS_CMS_FILE_51 14899
#define IDS_CMS_FILE_52 14900

/* Palette contexts and palette files (resources/palettes.rc): the fixed and default
 * user palette file names, the text palette extensions, the name prefixes of the
 * fixed palettes and the palette messages. */
#define IDS_PAL_RENAME_CAPTION 14336
#define IDS_PAL_DEFAULT_NAME 14337
#define IDS_PAL_FILE_1 14345
#define IDS_PAL_FILE_2 14346
#define IDS_PAL_FILE_7 14347
#define IDS_PAL_FILE_8 14349
#define IDS_PAL_FILE_9 14350
#define IDS_PAL_FILE_10 14351
#define IDS_PAL_FILE_11 14352
#define IDS_PAL_USER_FILE 14411
#define IDS_PAL_EXT_QUOTED 14427
#define IDS_PAL_EXT_INKLINE 14428
#define IDS_PAL_PREFIX_2 14475
#define IDS_PAL_PREFIX_1 14476
#define IDS_PAL_PREFIX_8 14477
#define IDS_PAL_PREFIX_7 14478
#define IDS_PAL_PREFIX_9 14479
#define IDS_PAL_PREFIX_10 14480
#define IDS_PAL_PREFIX_11 14481
#define IDS_PAL_RENAME_EXISTS 14489
#define IDS_PAL_SAVED_VALUE_KEY 14611

/* Proofing: auto-correct list, proofing settings and the proofing manager
 * (textdlg/). 23552 through 23950; resources/proofing.rc. */
#define IDS_ACORRECT_NO_DIR 23552
#define IDS_ACORRECT_NO_DIR_CAPTION 23553
#define IDS_ACORRECT_FILE_NAME 23631
#define IDS_PROOF_DEFAULT_DICT 23731
#define IDS_PROOF_USER_FILE_BASE 23732
#define IDS_PROOF_INI_SECTION 23734
#define IDS_PROOF_INI_DICT_SECTION 23737
#define IDS_PROOF_INI_USER_FILE_KEY 23738
#define IDS_PROOF_INI_FILE_NAME 23739
#define IDS_PROOF_DEFAULT_LEXICON 23740
#define IDS_PROOF_MODE_NAMES 23746 /* through 23748 */
#define IDS_PROOF_LANGUAGE_NAMES 23749 /* index 0 to 20, through 23769 */
#define IDS_PROOF_INI_LANGUAGE_KEY 23770
#define IDS_PROOF_STATUS_WARNING 23773
#define IDS_PROOF_STATUS_200 23774
#define IDS_PROOF_STATUS_210 23775
#define IDS_PROOF_STATUS_220 23776
#define IDS_PROOF_STATUS_230 23777
#define IDS_PROOF_STATUS_UNKNOWN 23778
#define IDS_PROOF_STATUS_TEXTS 23779 /* the detail texts, through 23837 */
#define IDS_PROOF_FILE_MISSING 23840
#define IDS_PROOF_CHECK_DONE 23848 /* through 23850 */
#define IDS_PROOF_INI_OPTION_KEY 23896
#define IDS_PROOF_NO_LIBRARY 23898
#define IDS_PROOF_NO_LEXICON 23899
#define IDS_PROOF_NO_MAIN_DB 23900
#define IDS_PROOF_INI_DICT_OPTION_KEY 23901
#define IDS_PROOF_NO_MEMORY 23921
#define IDS_PROOF_ERR_START 23925
#define IDS_PROOF_ERR_END 23926
#define IDS_PROOF_ERR_OPEN_MAIN 23927
#define IDS_PROOF_ERR_CLOSE_MAIN 23928
#define IDS_PROOF_ERR_OPEN_HYPH 23929
#define IDS_PROOF_ERR_CLOSE_HYPH 23930
#define IDS_PROOF_ERR_OPEN_DICT 23932
#define IDS_PROOF_ERR_CLOSE_DICT 23933
#define IDS_PROOF_ERR_RELEASE 23948
#define IDS_PROOF_ERR_HYPHENATE 23950
#define IDS_PROOF_CAPTION 23951

/* Rendering library (resources/gdiutils.rc). */
#define IDB_GDU_POSTSCRIPT_FILL 12300

/* Font manager (resources/fonts.rc): style display names, one per style bit from weight
   100 upright to weight 900 italic; messages; face-name prefixes marked in the face list. */
#define IDS_FM_STYLE_FIRST 25098
#define IDS_FM_STYLE_PLAIN 25104
#define IDS_FM_STYLE_LAST 25115
#define IDS_FM_CAPTION 25118
#define IDS_FM_NO_TEXT_FACES 25119
#define IDS_FM_NO_DEFAULT_FACE 25120
#define IDS_FM_NO_FONTS_DIR 25121
#define IDS_FM_PREFIX_FIRST 25248
#define IDS_FM_PREFIX_COUNT 77

/* Filter host (resources/filters.rc): error texts of the filter calling protocol, the
   picture interchange format's registry value, the program's own class id and the key
   of a class's data formats (the class id string goes in at character 6). */
#define IDS_FLT_ERR_NO_MEMORY 24849
#define IDS_FLT_ERR_INPUT_SIZE 24851
#define IDS_FLT_ERR_UNKNOWN_FORMAT 24853
#define IDS_FLT_ERR_BAD_REQUEST 24859
#define IDS_FLT_ERR_NO_FILTER 24860
#define IDS_FLT_ERR_FILE_OPEN 24861
#define IDS_FLT_ERR_CANCELLED 24862
#define IDS_FLT_ERR_FP_STACK 24863
#define IDS_FLT_ERR_NONCONTINUABLE 24864
#define IDS_FLT_ERR_ARITHMETIC 24865
#define IDS_FLT_ERR_ACCESS 24866
#define IDS_FLT_PICTURE32_VALUE 26112
#define IDS_FLT_OWN_CLASS_ID 26219
#define IDS_FLT_FORMATS_KEY 26221

/* Text engine: built-in style names and the default text face (textengine/).
 * 23702 through 23705; resources/textengine.rc. */
#define IDS_TEXT_STYLE_BASE 23702
#define IDS_TEXT_STYLE_FREE 23703
#define IDS_TEXT_STYLE_FRAME 23704
#define IDS_TEXT_DEFAULT_FACE 23705

/* Text editing: the too-long paragraph message (its caption is 23553) and the names of
 * the undo actions, 23572 + action type (textengine/); resources/textedit.rc. */
#define IDS_TEXT_PARAGRAPH_TOO_LONG 23560
#define IDS_TEXT_UNDO_NAME_BASE 23572


/* Thematic data dialogs (app/sheets/datatabledlg.cpp, domaindlgs in importdlgs.cpp,
 * domainfiles.cpp, themefields.cpp, viewdlgs.cpp; resources/thematic.rc): the
 * data-table editor's grid, lists and buttons, the domain dialogs' controls, picture
 * and catalogue key names, the matching dialogs' controls and the messages. */
#define IDC_DT_NAME_0 1198
#define IDC_DT_NAME_1 1199
#define IDC_DT_NAME_2 1200
#define IDC_DT_NAME_3 1201
#define IDC_DT_NAME_4 1202
#define IDC_DT_NAME_5 1203
#define IDC_DT_NAME_6 1204
#define IDC_DT_NAME_7 1208
#define IDC_DT_VALUE_0 1033 /* through 1040 */
#define IDC_DT_LABEL_0 1043 /* through 1050 */
#define IDC_DT_SCROLL 1192
#define IDC_DT_ITEMS 1222
#define IDC_DT_DOMAINS 1272
#define IDC_DT_LIST_NAMES 1277
#define IDC_DT_LIST_VALUES 1278
#define IDC_DT_ADD 1206
#define IDC_DT_REPLACE 1223
#define IDC_DT_DELETE 1207
#define IDC_DT_ADD_ALL 1367
#define IDC_DT_RELOAD 1359
#define IDC_DT_SAVE 1225
#define IDS_DATA_WRITE_FAILED 62550
#define IDS_DATA_UNKNOWN_NAME 62560 /* %1 the item's name, %2 the domain */
#define IDC_DOMDLG_NAME 1295
#define IDC_DOMDLG_LIST 1296
#define IDC_DOMDLG_PICTURE 1225
#define IDC_DOMDLG_OPTION 1316
#define IDC_DOMDLG_LOAD_DATA 1366
#define IDB_DOMAIN_PICTURE 193
#define IDS_DOMAIN_FILE_MISSING 62543
#define IDS_CAT_INDEX1_KEY 62545
#define IDS_CAT_INDEX2_KEY 62546
#define IDS_CAT_FILE_KEY 62557
#define IDS_CAT_COMPANION_SUFFIX 62558
#define IDS_CAT_FILE_COUNT_KEY 62559
#define IDC_THEME_LIST_TEXT 1144
#define IDC_THEME_FIELDS_LIST 1342
#define IDC_THEME_FIELDS_NAME 1343
#define IDC_MATCH_CHOSEN 1145
#define IDC_MATCH_DOMAIN 1143
#define IDC_MATCH_REGIONS 1137
#define IDC_MATCH_BY_NAME 1273
#define IDC_MATCH_BY_VALUE 1274
#define IDC_DUPLICATES_ADD 1135
#define IDC_DUPLICATES_FIRST 1136
#define IDC_DUPLICATES_LAST 1138
#define IDC_REGIONS_DOMAINS 1143
#define IDC_REGIONS_LIST 1137
#define IDC_REGIONS_MAP 1139
#define IDC_REGIONS_ALL 1142

/* Font mapper and text property page (resources/fontmap.rc; textengine/fontmap,
 * textengine/fonts, textengine/txtpage): 25122, 27904-27907, 27915-27917, 27920-27945,
 * dialog controls 28123-28144; the text page 24024, its controls 326-343 and 59904, style
 * names 23666-23683 and line modes 23883-23885. */
#define IDS_FM_MATCH_TABLE_FILE 25122
#define IDR_FMAP_SETTINGS 27904
#define IDR_FMAP_SUBSTITUTIONS 27905
#define IDR_FMAP_ALIASES 27906
#define IDS_FMAP_TABLE_NAME 27907
#define IDD_FMAP_DIALOG 27915
#define IDR_PAN_LIST 27916
#define RT_PAN_LIST 27917
#define IDS_FMAP_TABLE_LABEL 27920
#define IDS_FMAP_SYSTEM_LABEL 27921
#define IDS_FMAP_CHOICE_OFF 27922
#define IDS_FMAP_CHOICE_ON 27923
#define IDS_FMAP_ASK_TEXT 27924
#define IDS_FMAP_ASK_CAPTION 27925
#define IDS_PAN_DB_NAME 27926
#define IDS_FMAP_ELLIPSIS 27927
#define IDS_PAN_SUFFIX_FIRST 27928
#define IDS_PAN_SUFFIX_LAST 27945
#define IDC_FMAP_FACES 28123
#define IDC_FMAP_REQUESTS 28124
#define IDC_FMAP_CHOICE_OFF 28127
#define IDC_FMAP_CHOICE_ON 28144
#define IDD_TEXT_PAGE 24024
#define IDC_TEXT_FONT 326
#define IDC_TEXT_STYLE_LABEL 327
#define IDC_TEXT_STYLE 330
#define IDC_TEXT_LINE_MODE 331
#define IDC_TEXT_SIZE 332
#define IDC_TEXT_ALIGN_LEFT_OVERHANG 333
#define IDC_TEXT_ALIGN_CENTRE 334
#define IDC_TEXT_ALIGN_RIGHT 335
#define IDC_TEXT_ALIGN_FULL 336
#define IDC_TEXT_ALWAYS_APPLY 337
#define IDC_TEXT_ALIGN_JUSTIFY 338
#define IDC_TEXT_ALIGN_LEFT 339
#define IDC_TEXT_CHAR_SHEET 340
#define IDC_TEXT_PARA_SHEET 341
#define IDC_TEXT_EXTRA 342
#define IDC_TEXT_SIZE_UNIT 343
#define IDC_TEXT_APPLY 59904
#define IDS_TEXT_STYLE_NAME_FIRST 23666
#define IDS_TEXT_LINE_MODE_FIRST 23883

/* Map-creation wizard pages, area background and graticule sheets, zoom and small view
 * dialogs (app/sheets/wizpages.*, viewsheets.*, smalldlgs.*, toolhintdlg.*,
 * resources/wizard.rc). The wizard's templates and Back/Next ids are above. */
#define IDD_AREA_TITLE_PAGE 156
#define IDD_AREA_LEGEND_PAGE 157
#define IDD_AREA_MAP_PAGE 158
#define IDD_AREA_OBJECT_PAGE 159
#define IDD_GRID_FRAME_PAGE 166
#define IDD_GRID_DEGREE_PAGE 167
#define IDD_GRID_LINES_PAGE 168
#define IDD_TOOL_HINT 152
#define IDB_WIZARD_CHOICE_UP_1 227
#define IDB_WIZARD_CHOICE_UP_2 228
#define IDB_WIZARD_CHOICE_DOWN_1 229
#define IDB_WIZARD_CHOICE_DOWN_2 230
#define IDB_WIZARD_PICTURE 246
#define IDS_WIZARD_LAYOUT_TEXT_9 61477
#define IDS_WIZARD_LAYOUT_TEXT_5 61478
#define IDS_WIZARD_LAYOUT_TEXT_1 61479
#define IDS_WIZARD_LAYOUT_TEXT_8 61480
#define IDS_WIZARD_LAYOUT_TEXT_6 61481
#define IDS_WIZARD_LAYOUT_TEXT_2 61482
#define IDS_WIZARD_LAYOUT_TEXT_4 61483
#define IDS_WIZARD_LAYOUT_TEXT_7 61485
#define IDS_WIZARD_LAYOUT_TEXT_3 61486
#define IDS_HINT_UNIT_KILOMETRES 62572
#define IDS_HINT_UNIT_MILES 62573
#define IDS_HINT_UNIT_NAUTICAL 62574
// Wizard pages.
#define IDC_WIZ_PICTURE 1225
#define IDC_WIZ_SAMPLE_DATA 1294
#define IDC_WIZ_NAME 1295
#define IDC_WIZ_LIST 1296
#define IDC_WIZ_LAYOUT_TEXT 1301
#define IDC_WIZ_CHOICE_1 1225
#define IDC_WIZ_CHOICE_2 1226
// Area background pages: the first of three radio buttons, the hatch list, the colour.
#define IDC_AREA_TITLE_MODE 1094
#define IDC_AREA_TITLE_HATCH 1038
#define IDC_AREA_TITLE_COLOR 1097
#define IDC_AREA_LEGEND_MODE 1098
#define IDC_AREA_LEGEND_HATCH 1102
#define IDC_AREA_LEGEND_COLOR 1101
#define IDC_AREA_MAP_MODE 1103
#define IDC_AREA_MAP_HATCH 1107
#define IDC_AREA_MAP_COLOR 1106
#define IDC_AREA_OBJECT_MODE 1108
#define IDC_AREA_OBJECT_HATCH 1112
#define IDC_AREA_OBJECT_COLOR 1111
// Graticule pages.
#define IDC_GRIDS_FRAME_SHOWN 1120
#define IDC_GRIDS_FRAME_COLOR 1125
#define IDC_GRIDS_LABELS_SHOWN 1122
#define IDC_GRIDS_LABELS_FONT 1124
#define IDC_GRIDS_FIRST_INTERVAL 1038
#define IDC_GRIDS_SECOND_INTERVAL 1039
#define IDC_GRIDS_AUTOMATIC 1128
#define IDC_GRIDS_LINES_SHOWN 1126
#define IDC_GRIDS_LINES_COLOR 1129
// Zoom and small dialogs.
#define IDC_ZOOMIN_COMBO 1038
#define IDC_ZOOMOUT_COMBO 1076
#define IDC_LISTINFO_LIST 1095
#define IDC_ZOOMPCT_COMBO 1328
#define IDC_NUMBER_COMBO 1315
#define IDC_HINT_LEG 1043
#define IDC_HINT_TOTAL 1044
#define IDC_HINT_LEG_UNIT 1092
#define IDC_HINT_TOTAL_UNIT 1091
#define IDC_HINT_CLEAR 1083
#define IDC_HINT_STOP 1084
#define IDC_CHECKS_FIRST 1081
#define IDC_CHECKS_SECOND 1083
#define IDC_CHECKS_THIRD 1076

// PostScript procedure library and PostScript fills of the drawing interface.
#define IDS_PSPROC_LIBRARY_FILE 13138
#define IDS_UDX_PSFILL_NO_INTERPRETER 12879


/* Character format sheet, its pages, the decoration placement dialog and the face lists. */
#define IDD_CHAR_FONT_PAGE 24011
#define IDD_CHAR_VALUES 24012
#define IDD_CHAR_ALIGN_PAGE 24013
#define IDB_FONTLIST_FACE_TYPES 25123
#define IDS_FONTLIST_PREFIX 25124
#define IDS_CHAR_NO_FACES_CAPTION 23553
#define IDS_CHAR_UNIT_CHAR_HEIGHT 23642
#define IDS_CHAR_UNIT_ABSOLUTE 23643
#define IDS_CHAR_UNIT_SIZE 23644
#define IDS_CHAR_SAMPLE_TEXT 23645
#define IDS_CHAR_TYPE_SYSTEM 23646
#define IDS_CHAR_TYPE_OUTLINE 23647
#define IDS_CHAR_POSITION_FIRST 23649
#define IDS_CHAR_LINE_TYPE_FIRST 23652
#define IDS_CHAR_CAPITALS_FIRST 23659
#define IDS_CHAR_NO_FACES 23664
#define IDS_CHAR_UNDERLINE_TITLE 23841
#define IDS_CHAR_OVERLINE_TITLE 23842
#define IDS_CHAR_STRIKE_TITLE 23843
#define IDS_CHAR_SHEET_CAPTION 23844
#define IDC_CHAR_STRIKE_PLACE 54
#define IDC_CHAR_OVER_PLACE 55
#define IDC_CHAR_UNDER_PLACE 56
#define IDC_CHAR_ADJUST_UNIT 57
#define IDC_CHAR_VAL_POS1 63
#define IDC_CHAR_VAL_THICK1 66
#define IDC_CHAR_VAL_POS2 67
#define IDC_CHAR_VAL_THICK2 68
#define IDC_CHAR_VAL_POS3 69
#define IDC_CHAR_VAL_THICK3 70
#define IDC_CHAR_VAL_POS4 71
#define IDC_CHAR_VAL_THICK4 72
#define IDC_CHAR_VAL_MODE 73
#define IDC_CHAR_HIDDEN_UNIT 74
#define IDC_CHAR_SHIFT2 75
#define IDC_CHAR_SHIFT2_LABEL 76
#define IDC_CHAR_SHIFT1 77
#define IDC_CHAR_SHIFT1_LABEL 78
#define IDC_CHAR_ANGLE 79
#define IDC_CHAR_ANGLE_LABEL 80
#define IDC_CHAR_ANGLE_UNIT 81
#define IDC_CHAR_SIZE 82
#define IDC_CHAR_SIZE_UNITS 83
#define IDC_CHAR_SIZE_LABEL 84
#define IDC_CHAR_ADJUST_LABEL 85
#define IDC_CHAR_SPACING 86
#define IDC_CHAR_ADJUST 87
#define IDC_CHAR_SPACING_LABEL 88
#define IDC_CHAR_SPACING_UNIT 89
#define IDC_CHAR_WORD 90
#define IDC_CHAR_WORD_LABEL 91
#define IDC_CHAR_WORD_UNIT 92
#define IDC_CHAR_LINE 93
#define IDC_CHAR_LINE_MODE 94
#define IDC_CHAR_LINE_LABEL 95
#define IDC_CHAR_ALIGN_FIRST 96
#define IDC_CHAR_ALIGN_LAST 101
#define IDC_CHAR_STYLE_LABEL 102
#define IDC_CHAR_STYLE 103
#define IDC_CHAR_POSITION 104
#define IDC_CHAR_CAPITALS 105
#define IDC_CHAR_FACE 106
#define IDC_CHAR_TYPE_TEXT 107
#define IDC_CHAR_PREVIEW 108
#define IDC_CHAR_SHIFT2_UNIT 109
#define IDC_CHAR_SHIFT1_UNIT 110
#define IDC_CHAR_UNDERLINE 111
#define IDC_CHAR_OVERLINE 112
#define IDC_CHAR_STRIKE 113
#define IDC_CHAR_UNDERLINE_LABEL 117
#define IDC_CHAR_OVERLINE_LABEL 118
#define IDC_CHAR_STRIKE_LABEL 119
#define IDC_CHAR_POSITION_LABEL 120
#define IDC_CHAR_CAPITALS_LABEL 121
#define IDC_CHAR_HIDDEN 122
#define IDC_CHAR_HIDDEN_LABEL 123
#define IDC_CHAR_VAL_HELP 409

/* Colour user interface (fills/colourui, resources/colourui.rc): cursors, file-dialog
 * texts, file messages, hue letters and the palette view's check box. */
#define IDC_CLR_PALETTE_DRAG 14336
#define IDC_CLR_HOT 14337
#define IDC_CLR_IDLE 14338
#define IDC_CLR_SPARE 14339
#define IDS_CLR_FILTER_PALETTE 14412
#define IDS_CLR_FILTER_QUOTED 14413
#define IDS_CLR_FILTER_INKLINE 14414
#define IDS_CLR_PAL_EXT_BINARY 14426
#define IDS_CLR_CONFIRM_REPLACE 14430
#define IDS_CLR_CONFIRM_OTHER 14431
#define IDS_CDG_TEXT_PALETTE_FIRST 14432
#define IDS_CDG_TEXT_PALETTE_OTHER 14433
#define IDB_CDG_MODES 14400
#define IDB_CDG_GLYPHS 14404
#define IDS_CLR_ERR_NOT_PALETTE 14434
#define IDS_CLR_TITLE_OPEN_PALETTE 14443
#define IDS_CLR_TITLE_SAVE_PALETTE 14444
#define IDS_CLR_TITLE_NEW_PALETTE 14445
#define IDS_CLR_FILTER_IMAGE 14446
#define IDS_CLR_TITLE_LOAD_IMAGE 14447
#define IDS_CLR_TITLE_SAVE_IMAGE 14448
#define IDS_CLR_ERR_OPEN 14449
#define IDS_CLR_ERR_NOT_BITMAP 14450
#define IDS_CLR_ERR_READ 14451
#define IDS_CLR_ERR_MEMORY 14452
#define IDS_CLR_IMAGE_EXT 14482
#define IDS_CLR_HUE_180 14483
#define IDS_CLR_HUE_300 14484
#define IDS_CLR_HUE_60 14485
#define IDS_CLR_HUE_0 14486
#define IDS_CLR_HUE_120 14487
#define IDS_CLR_HUE_240 14488
#define IDS_CLR_LIST_CHECK 14645
#define IDD_CLR_SCREEN 14336
#define IDS_CLR_SCREEN_FREQUENCY 14401
#define IDS_CLR_SCREEN_DEFAULT 14402
#define IDS_CLR_SCREEN_DOT 14403
#define IDS_CLR_SCREEN_LINE 14404
/* The colour dialog: template, palette menus and texts (numbers kept as the dialog code
 * uses them). */
#define IDD_CLR_COLOUR 14337
#define IDM_CLR_PALETTE 14338
#define IDM_CLR_STRIP 14339
#define IDH_CLR_COLOUR 14337


/* Printing: settings section and keys, the PostScript prolog, job messages. */
#define IDS_PRINT_SETTINGS_SECTION 12493
#define IDS_PRINT_KEY_PREVIEW_CONTENTS 12494
#define IDS_PRINT_KEY_REGISTRATION_STYLE 12495
#define IDS_PRINT_KEY_OUTPUT_OPTION5 12496
#define IDS_PRINT_KEY_OUTPUT_OPTION6 12498
#define IDS_PRINT_KEY_REWRITE_DSC 12499
#define IDS_PRINT_KEY_TEXT_AS_OUTLINES 12500
#define IDS_PRINT_KEY_SET_SMOOTHNESS 12501
#define IDS_PRINT_KEY_HOST_FLAG1 12502
#define IDS_PRINT_KEY_HOST_FLAG0 12503
#define IDS_PRINT_KEY_COLOUR_MANAGED 12504
#define IDS_PRINT_KEY_DEVICE_FILLED_TEXT 12506
#define IDS_PRINT_KEY_UNIT_KIND 12507
#define IDS_PRINT_KEY_OWN_PAGE_FRAMES 12508
#define IDS_PRINT_KEY_SAFETY_MARGIN 12509
#define IDS_PRINT_KEY_CMYK_MARKS 12510
#define IDS_PRINT_KEY_FONT_THRESHOLD1 12511
#define IDS_PRINT_KEY_MAX_PATH_POINTS 12512
#define IDS_PRINT_KEY_FONT_THRESHOLD2 12513
#define IDS_PRINT_KEY_OVERPRINT_BLACK 12514
#define IDS_PRINT_KEY_ORIENTATION_ANSWER 12515
#define IDS_PRINT_KEY_LARGE_BITMAPS 12516
#define IDS_PRINT_KEY_APP_BANDING 12519
#define IDS_PRINT_PS_DRIVERS_SECTION 12520
#define IDS_PRINT_KEY_EPS_PREVIEW 12566
#define IDS_PRINT_NO_DEVMODE 13013
#define IDS_PS_NO_PROFILE 12300
#define IDS_PS_DSC_HEADER 13056
#define IDS_PS_DSC_BOUNDING_BOX 13057
#define IDS_PS_DSC_TITLE 13058
#define IDS_PS_DSC_FOR 13059
#define IDS_PS_DSC_CREATION_DATE 13060
#define IDS_PS_DSC_END_COMMENTS 13061
#define IDS_PS_DSC_BEGIN_PROLOG 13062
#define IDS_PS_DSC_END_PROLOG 13063
#define IDS_PS_DSC_BEGIN_SETUP 13064
#define IDS_PS_DSC_END_SETUP 13065
#define IDS_PS_DSC_TRAILER 13066
#define IDS_PS_DSC_PROCESS_COLORS 13068
#define IDS_PS_DSC_CUSTOM_COLORS 13069
#define IDS_PS_DSC_CMYK_CUSTOM_COLOR 13070
#define IDS_PS_DSC_CONTINUED 13071
#define IDS_PS_OBJECT_COMMENT 13074
#define IDS_PS_DSC_BEGIN_RESOURCE 13077
#define IDS_PS_DSC_END_RESOURCE 13078
#define IDS_PS_DSC_FONT 13079
#define IDS_PS_DSC_PROCSET 13080
#define IDS_PS_DSC_SUPPLIED_RESOURCES 13087
#define IDS_PS_DSC_NEEDED_RESOURCES 13088
#define IDS_PS_DSC_AT_END 13089
#define IDS_PS_PRINTER_BEGIN 13093
#define IDS_PS_PRINTER_END_SETUP 13094
#define IDS_PS_END_PAGES 13098
#define IDS_PS_PROLOG_FILE 13127
#define IDS_PS_DICTIONARY_NAME 13130

/* ---- Outlines: arrowhead library, dash styles, outline-pen dialog, arrowhead editor,
 * outline page (22528-22591) ---- */
#define IDM_ARROW_MENUS 22528
#define IDC_NIB_CURSOR 22528
#define IDB_ARROW_EDITOR_BACK 22534
#define IDD_OUTLINE_PEN 22536
#define IDD_ARROW_EDITOR 22534
#define IDD_OUTLINE_PAGE 22541
#define IDS_ARROW_LIBRARY_FILE 22553
#define IDS_ARROW_TEMP_FILE 22554
#define IDS_DASH_LIBRARY_FILE 22555
#define IDS_PEN_STRETCH_LABEL 22556
#define IDS_ARROW_DELETE_ASK 22557
#define IDS_PEN_CAPTION 22558
#define IDS_ARROW_SAVE_FAILED 22586
#define IDS_ARROW_SAVE_CAPTION 22587

/* Graphic tools of the annotation layer (objects/tools, resources/tools.rc): cursors
 * 25601-25612, handle marks 25600-25606 (15 by 15, drawn source-invert), status prompts
 * 25600-25608 (formats of one or two doubles), context menus 25600 (every tool) and
 * 25601 (selection tool), node command prompts 53440-53453 and undo labels. */
#define IDC_GTOOL_DRAW 25601
#define IDC_GTOOL_ROTATE 25602
#define IDC_GTOOL_SKEW_V 25603
#define IDC_GTOOL_SKEW_H 25604
#define IDC_GTOOL_SCALE_CORNER 25606
#define IDC_GTOOL_SCALE_H 25607
#define IDC_GTOOL_SCALE_V 25608
#define IDC_GTOOL_MOVE 25609
#define IDC_GTOOL_BAND 25610
#define IDC_GTOOL_CENTRE 25611
#define IDC_GTOOL_NODES 25612
#define IDB_GTOOL_TURN_BL 25600
#define IDB_GTOOL_TURN_BR 25601
#define IDB_GTOOL_TURN_TL 25602
#define IDB_GTOOL_TURN_TR 25603
#define IDB_GTOOL_CENTRE 25604
#define IDB_GTOOL_SKEW_H 25605
#define IDB_GTOOL_SKEW_V 25606
#define IDS_GTOOL_SIZE 25600
#define IDS_GTOOL_SELECT_NONE 25601
#define IDS_GTOOL_SELECT_SOME 25602
#define IDS_GTOOL_CREATE 25603
#define IDS_GTOOL_SCALE 25604
#define IDS_GTOOL_SCALE_V 25605
#define IDS_GTOOL_SCALE_H 25606
#define IDS_GTOOL_MOVE 25607
#define IDS_GTOOL_ANGLE 25608
#define IDR_GTOOL_MENU 25600
#define IDR_GTOOL_SELECT_MENU 25601
#define ID_GTOOL_NODE_ADD 53440
#define ID_GTOOL_NODE_DELETE 53441
#define ID_GTOOL_NODE_JOIN 53442
#define ID_GTOOL_NODE_BREAK 53443
#define ID_GTOOL_NODE_REDUCE 53444
#define ID_GTOOL_NODE_TO_LINE 53445
#define ID_GTOOL_NODE_TO_CURVE 53446
#define ID_GTOOL_NODE_STRETCH 53447
#define ID_GTOOL_NODE_ROTATE 53448
#define ID_GTOOL_NODE_CUSP 53449
#define ID_GTOOL_NODE_SMOOTH 53450
#define ID_GTOOL_NODE_SYMMETRIC 53451
#define ID_GTOOL_NODE_ALIGN 53452
#define ID_GTOOL_NODE_ELASTIC 53453
#define IDS_GTOOL_UNDO_CLEAR 62518
#define IDS_GTOOL_UNDO_EDIT 62527
#define IDS_GTOOL_UNDO_MOVE 62528
#define IDS_GTOOL_UNDO_TRANSFORM 62529
#define IDS_GTOOL_UNDO_CENTRE 62530

/* ---- fountain-fill dialog (strings 22528-22535) ---- */
#define IDS_FFILL_CAPTION 22528
#define IDS_FFILL_PRESET_BUILTIN 22529
#define IDS_FFILL_PRESET_DELETE_ASK 22530
#define IDS_FFILL_KIND_LINEAR 22531
#define IDS_FFILL_KIND_RADIAL 22532
#define IDS_FFILL_KIND_CONICAL 22533
#define IDS_FFILL_KIND_SQUARE 22534
#define IDS_FFILL_PRESET_REPLACE_ASK 22535
/* The dialog (and its help map), its bitmaps; its cursor is the outline nib's 22528. */
#define IDD_FFILL 22532
#define IDH_FFILL 22532
#define IDC_FFILL_PREVIEW 22528
#define IDB_FFILL_LOCK 22528
#define IDB_FFILL_RAINBOW_DOWN 22529
#define IDB_FFILL_RAINBOW_UP 22530
#define IDB_FFILL_PRESET_BUTTONS 22531
#define IDB_FFILL_DIRECT 22544

/* ---- texture library and dialogs (strings 22536-22551, dialogs and help maps
 * 22538-22540; the toggles use bitmap 22528, Save As and Delete bitmap 22531) ---- */
#define IDS_TXR_CAPTION 22536
#define IDS_TXR_SAVE_TITLE 22537
#define IDS_TXR_REPLACE_ASK 22538
#define IDS_TXR_DELETE_ASK 22540
#define IDS_TXR_ENGINE_FAILED 22542
#define IDS_TXR_ENGINE_ENTRY 22544
#define IDS_TXR_ENGINE_LOAD 22545
#define IDS_TXR_NO_STYLES 22546
#define IDS_TXR_SAVE_FAILED 22547
#define IDS_TXR_STYLES_MISSING 22548
#define IDS_TXR_STYLES_REFUSED 22549
#define IDS_TXR_OPTIONS_TITLE 22550
#define IDS_TXR_TILE_MEMORY 22551
#define IDD_TXR_EDIT 22538
#define IDD_TXR_SAVE 22539
#define IDD_TXR_OPTIONS 22540
#define IDH_TXR_EDIT 22538
#define IDH_TXR_SAVE 22539
#define IDH_TXR_OPTIONS 22540
#define IDB_TXR_TOGGLE 22528
#define IDB_TXR_BUTTONS 22531

/* PostScript images linked by name, placed EPS files and DCS plate comments. */
#define IDS_PS_IMAGE_LINK_INCLUDE 13081
#define IDS_PS_IMAGE_LINK_END 13082
#define IDS_PS_IMAGE_LINK_DATA 13090
#define IDS_PS_EPS_BEGIN 13095
#define IDS_PS_EPS_END 13096
#define IDS_PS_IMAGE_LINK_FILE 13104
#define IDS_PS_IMAGE_LINK_SIZE 13105
#define IDS_PS_IMAGE_LINK_CROP 13106
#define IDS_PS_IMAGE_LINK_CROP_FIXED 13107
#define IDS_PS_IMAGE_LINK_POSITION 13108
#define IDS_PS_IMAGE_LINK_SAMPLES 13113
#define IDS_PS_DCS_PROCESS_PLATE 13123
#define IDS_PS_DCS_PLATE_PART 13124
#define IDS_PS_DCS_PLATE_FILE 25413

/* ---- PostScript text and font download (strings 13073, 13126, 13129, 13132) ---- */
#define IDS_PS_OUTLINE_TEXT 13073
#define IDS_PS_MARKS_FONT_REENCODED 13126
#define IDS_PS_MARKS_FONT 13129
#define IDS_PS_FONT_PROGRESS 13132

/* ---- full-colour pattern dialog (the pattern dialog's template and help map 22543,
 * the tile grid's menu 22529, strings 22573-22576 and 22581) ---- */
#define IDS_FCP_CAPTION 22573
#define IDS_FCP_NO_INDEX 22574
#define IDS_FCP_DELETE_ASK 22575
#define IDS_FCP_DELETE_CAPTION 22576
#define IDS_FCP_IMPORT_FAILED 22581
#define IDD_FCP 22543
#define IDH_FCP 22543
#define IDM_FCP_GRID 22529

/* ---- paragraph format sheet and its pages (templates 24018-24021, caption 23875, tab
 * message 23881, tab type bitmaps 24043-24046), text columns dialog (template 24009) ---- */
#define IDS_PARA_SHEET_CAPTION 23875
#define IDS_PARA_TOO_MANY_TABS 23881
#define IDD_TEXT_COLUMNS 24009
#define IDD_PARA_SPACING 24018
#define IDD_PARA_INDENTS 24019
#define IDD_PARA_TABS 24020
#define IDD_PARA_EFFECTS 24021
#define IDB_PARA_TAB_LEFT 24043
#define IDB_PARA_TAB_RIGHT 24045
#define IDB_PARA_TAB_CENTRE 24044
#define IDB_PARA_TAB_DECIMAL 24046
#define IDC_COLS_COUNT 345
#define IDC_COLS_WIDTH1 346
#define IDC_COLS_WIDTH2 347
#define IDC_COLS_WIDTH3 348
#define IDC_COLS_GUTTER3 349
#define IDC_COLS_GUTTER2 350
#define IDC_COLS_GUTTER1 351
#define IDC_COLS_ROW1 352
#define IDC_COLS_ROW2 353
#define IDC_COLS_ROW3 354
#define IDC_COLS_UNITS 355
#define IDC_COLS_EQUAL 356
#define IDC_COLS_SCROLL 357
#define IDC_COLS_PREVIEW 364
#define IDC_COLS_UNIT_NAME 365
#define IDC_COLS_TOTAL 366
#define IDC_COLS_KEEP 367
#define IDC_COLS_FREE 368
#define IDC_COLS_HELP 407
#define IDC_TABS_POSITION 233
#define IDC_TABS_UNITS 234
#define IDC_TABS_LIST 235
#define IDC_TABS_TYPE0 236
#define IDC_TABS_TYPE2 237
#define IDC_TABS_TYPE1 238
#define IDC_TABS_TYPE3 239
#define IDC_TABS_SET 240
#define IDC_TABS_DELETE 241
#define IDC_TABS_CLEAR 242
#define IDC_TABS_EVERY 243
#define IDC_TABS_BITMAP_EDGE 244
#define IDC_TABS_LEADER 245
#define IDC_TABS_LEADER_CODE 232
#define IDC_TABS_LEADER_CHAR 246
#define IDC_TABS_SPACING 247
#define IDC_TABS_SLIDER 252
#define IDC_PARA_RULER_LEFT 281
#define IDC_PARA_RULER_RIGHT 282
#define IDC_PARA_RULER 1124
#define IDS_PARA_BULLET_SIZE 23876
#define IDS_PARA_BULLET_SHIFT 23877
#define IDS_PARA_EFFECT_INDENT 23878
#define IDS_PARA_SECOND_SIZE 23879
#define IDS_PARA_SECOND_SHIFT 23880
#define IDS_PARA_NO_PRINTER_FACES 23882

/* ---- proofreader: dialogs 24002, 24005-24008, 24014, 24022, rule check images 24042,
 * its messages and names ---- */
#define IDD_PROOF_READER 24002
#define IDD_PROOF_MESSAGE 24005
#define IDD_PROOF_RULES 24006
#define IDD_PROOF_MORE_OPTIONS 24007
#define IDD_PROOF_YES_NO 24008
#define IDD_PROOF_NAME 24014
#define IDD_PROOF_SETTINGS 24022
#define IDB_PROOF_RULE_CHECKS 24042
#define IDS_PROOF_LEVEL_NAMES 23742 /* through 23744 */
#define IDS_PROOF_CONFIRM_RULES 23839
#define IDS_PROOF_NEW_DICT_TITLE 23892
#define IDS_PROOF_NEW_DICT_LABEL 23893
#define IDS_PROOF_CONFIRM_LANGUAGE 23897
#define IDS_PROOF_ERR_QUERY_MODE 23923
#define IDS_PROOF_ERR_SET_MODE 23924
#define IDS_PROOF_ERR_RELEASE_RULES 23939
#define IDS_PROOF_ERR_GET_RULES 23940
#define IDS_PROOF_ERR_APPLY_RULES 23941
#define IDS_PROOF_ERR_RULE_TEXT 23942
#define IDS_PROOF_ERR_RESET_RULES 23943

/* Typing assistance (textengine/textassist.cpp): the characters that end a sentence
 * and the seven names that get a capital. */
#define IDS_TEXT_ASSIST_SENTENCE_ENDS 23623
#define IDS_TEXT_ASSIST_NAME_FIRST 23624
#define IDS_TEXT_ASSIST_NAME_LAST 23630

/* ---- PostScript plates and printer marks (12440-12443, 13083-13137) ---- */
#define IDS_PS_INK_CYAN 12440
#define IDS_PS_INK_MAGENTA 12441
#define IDS_PS_INK_YELLOW 12442
#define IDS_PS_INK_BLACK 12443
#define IDS_PS_PLATE_PAGE 13083
#define IDS_PS_PLATE_SETUP_BEGIN 13085
#define IDS_PS_PLATE_SETUP_END 13086
#define IDS_PS_PLATE_SHEET 13091
#define IDS_PS_PLATE_INK 13092
#define IDS_PS_PLATE_END 13097
#define IDS_PS_MARKS_PLATE_NUMBER 13131
#define IDS_PS_MARKS_PROFILE 13133
#define IDS_PS_MARKS_SCREEN 13134
#define IDS_PS_MARKS_DEFAULT_SCREEN 13136
#define IDS_PS_MARKS_COMPOSITE 13137

/* Error texts the project's own filter libraries set in a request. */

#define IDS_FLTLIB_DAMAGED 24990
#define IDS_FLTLIB_UNSUPPORTED 24991
#define IDS_FLTLIB_WRITE 24992
#define IDS_FLTLIB_NO_PICTURE 24993

/* Resource ids of the crop and resample dialogs. */

#define IDD_FLT_CROP 24842
#define IDD_FLT_RESAMPLE 24843
#define IDC_FLT_CROP_MOVE 26952

/* Ids of the import file dialog, its filter information and folder list dialogs. */

#define IDD_FILEDLG_EXPLORER 24844
#define IDD_FILEDLG_OLD 24845
#define IDD_FOLDER_LIST 24846
#define IDD_FILTER_INFO 24850
#define IDB_FOLDER_LIST 24851

#define IDC_FD_PREVIEW_BOX 60001
#define IDC_FD_PREVIEW 60002
#define IDC_FD_FOLDERS 60003
#define IDC_FD_PAGES 60004
#define IDC_FD_ACTION 60005
#define IDC_FD_DETAILS 60006
#define IDC_FD_INFO 60016
#define IDC_FD_NEW 60018
#define IDC_FD_DELETE 60019
#define IDC_FD_DESCRIPTION 60024
#define IDC_FD_REQUEST_BIT 60026
#define IDC_FD_SIZE_LABEL 60027
#define IDC_FD_SIZE 60028
#define IDC_FD_NO_RASTER_DIALOG 60031
#define IDC_FD_FORMAT_LABEL 60032
#define IDC_FD_FORMAT 60033
#define IDC_FD_OPTION 60034
#define IDC_FD_OPTION_UNIT 60035
#define IDC_FD_OPTION_VALUE 60036
#define IDC_FD_RADIO_FRAME 60037
#define IDC_FD_RADIO0 60038
#define IDC_FD_RADIO1 60039
#define IDC_FD_INFO_TEXT0 60040
#define IDC_FD_INFO_TEXT1 60041
#define IDC_FD_INFO_TEXT3 60042
#define IDC_FD_INFO_TEXT2 60043
#define IDC_FD_ACCEPT 60045
#define IDC_FD_CANCEL 60046
#define IDC_FD_PROGRESS 60048
#define IDC_FD_PAGE_CHECK 60050
#define IDC_FD_RADIO2 60051
#define IDC_FD_FOLDER_LIST 267

#define IDS_FD_TITLE 24870
#define IDS_FD_ACTION_FIRST 24872
#define IDS_FD_NEW_FOLDER 24903
#define IDS_FD_EDIT_FOLDERS 24904
#define IDS_FD_FOLDER_SECTION 24910
#define IDS_FD_FOLDER_KEY_FIRST 24911
#define IDS_FD_DETAILS_MORE 24922
#define IDS_FD_DETAILS_LESS 24923
#define IDS_FD_DEPTH_1 24924
#define IDS_FD_DEPTH_4 24925
#define IDS_FD_DEPTH_GREY 24926
#define IDS_FD_DEPTH_8 24927
#define IDS_FD_DEPTH_24 24928
#define IDS_FD_DEPTH_32 24929
#define IDS_FD_DEPTH_OTHER 24930
#define IDS_FD_ACCEPT_ALT 24931
#define IDS_FD_TOO_MANY_FILES 24932
#define IDS_FD_KEY_FOLDER 24943
#define IDS_FD_KEY_PREVIEW 24944
#define IDS_FD_KEY_ACTION 24945
#define IDS_FD_KEY_NO_RASTER_DIALOG 24946
#define IDS_FD_KEY_RADIO 24947
#define IDS_FD_SECTION 24950
#define IDS_FD_KEY_DETAILS 24952

/* Ids of the print router and the print progress dialog. */

#define IDD_PRINT_PROGRESS 12294
#define IDC_PRINT_PROGRESS_BAR 5390
#define IDC_PRINT_PROGRESS_PERCENT 5391
#define IDC_PRINT_PROGRESS_PAGE 5392
#define IDC_PRINT_PROGRESS_PLATE 5393
#define IDC_PRINT_PROGRESS_BAND 5394
#define IDC_PRINT_PROGRESS_DOCUMENT 5395

#define IDS_PRINT_PROGRESS_PLATE 12288
#define IDS_PRINT_PROGRESS_PAGE 12289
#define IDS_PRINT_PROGRESS_PERCENT 12296
#define IDS_PRINT_PROGRESS_COMPOSITE 12297
#define IDS_PRINT_PROGRESS_TILE 12298
#define IDS_PRINT_PROGRESS_BAND 12299
#define IDS_PRINT_CTRLD_FAILED 12461
#define IDS_PRINT_DOCUMENT_NAME 13076

/* Ids of the GDI printer marks and the print options page. */

#define IDB_PRINT_MARKS_REGISTRATION 12290
#define IDB_PRINT_MARKS_REGISTRATION_NEG 12291
#define IDB_PRINT_MARKS_PLACEHOLDER 12292

#define IDS_PRINT_SCREEN_AUTO 12290
#define IDS_PRINT_FOUNTAIN_LIMIT 12456
#define IDS_PRINT_SCREEN_DEFAULT 12460

#define IDS_PRINTOPT_FONT_LIMIT1 12630
#define IDS_PRINTOPT_FONT_LIMIT2 12631
#define IDS_PRINTOPT_OVERPRINT_LIMIT 12632
#define IDS_PRINTOPT_CHECK_JOB 12633
#define IDS_PRINTOPT_CHECK_JOB_NO 12634
#define IDS_PRINTOPT_CHECK_JOB_YES 12635
#define IDS_PRINTOPT_MARKS_INSIDE 12636
#define IDS_PRINTOPT_MARKS_INSIDE_NO 12637
#define IDS_PRINTOPT_MARKS_INSIDE_YES 12638
#define IDS_PRINTOPT_SMOOTHNESS 12639
#define IDS_PRINTOPT_SMOOTHNESS_NO 12640
#define IDS_PRINTOPT_SMOOTHNESS_YES 12641
#define IDS_PRINTOPT_REGISTRATION 12642
#define IDS_PRINTOPT_REGISTRATION_STANDARD 12643
#define IDS_PRINTOPT_REGISTRATION_INVERTED 12644
#define IDS_PRINTOPT_REGISTRATION_SQUARE 12645
#define IDS_PRINTOPT_REGISTRATION_LONG 12646
#define IDS_PRINTOPT_BANDING 12647
#define IDS_PRINTOPT_BANDING_NO 12648
#define IDS_PRINTOPT_BANDING_YES 12649
#define IDS_PRINTOPT_REGISTRATION_NARROW 12650
#define IDS_PRINTOPT_LIVE_DRAG 12651
#define IDS_PRINTOPT_LIVE_DRAG_NO 12652
#define IDS_PRINTOPT_LIVE_DRAG_YES 12653
#define IDS_PRINTOPT_ORIENTATION 12654
#define IDS_PRINTOPT_ORIENTATION_ASK 12655
#define IDS_PRINTOPT_ORIENTATION_KEEP 12656
#define IDS_PRINTOPT_CMYK_MARKS 12657
#define IDS_PRINTOPT_CMYK_MARKS_NO 12658
#define IDS_PRINTOPT_CMYK_MARKS_YES 12659
#define IDS_PRINTOPT_TEXT_OUTLINES 12660
#define IDS_PRINTOPT_TEXT_OUTLINES_YES 12661
#define IDS_PRINTOPT_TEXT_OUTLINES_NO 12662
#define IDS_PRINTOPT_REWRITE_DSC 12663
#define IDS_PRINTOPT_REWRITE_DSC_NO 12664
#define IDS_PRINTOPT_REWRITE_DSC_YES 12665
#define IDS_PRINTOPT_EPS_PREVIEW 12666
#define IDS_PRINTOPT_EPS_PREVIEW_NO 12667
#define IDS_PRINTOPT_EPS_PREVIEW_YES 12668
#define IDS_PRINTOPT_LARGE_BITMAPS 12624
#define IDS_PRINTOPT_LARGE_BITMAPS_NO 12625
#define IDS_PRINTOPT_LARGE_BITMAPS_YES 12626
#define IDS_PRINTOPT_PREVIEW_CONTENTS 12627
#define IDS_PRINTOPT_PREVIEW_CONTENTS_NO 12628
#define IDS_PRINTOPT_PREVIEW_CONTENTS_YES 12629

/* The two-colour pattern editor. */
#define IDH_PATTERN_EDITOR 22533
#define IDD_PATTERN_EDITOR 22533
#define IDC_PATED_GRID 22544
#define IDC_PATED_SIZE16 22545
#define IDC_PATED_SIZE32 22546
#define IDC_PATED_SIZE64 22547
#define IDC_PATED_PEN1 22548
#define IDC_PATED_PEN2 22549
#define IDC_PATED_PEN4 22550
#define IDC_PATED_PEN8 22551

/* The two-colour and vector pattern dialog. The template and help map are
 * IDD_FCP/IDH_FCP (22543); the delete messages and the vector file filter text
 * are with the library pickers' ids. */
#define IDS_PAT_TWOCOLOUR_CAPTION 22562
#define IDS_PAT_VECTOR_CAPTION 22561
#define IDS_PAT_FOREGROUND_TITLE 22569
#define IDS_PAT_BACKGROUND_TITLE 22570
#define IDH_PAT_COLOUR 8586

/* Strings of the print job driver and manual duplex printing. */
#define IDS_PRINT_PREPASS_NO_STATE 12294
#define IDS_PRINT_PREPASS_NO_LISTS 12292
#define IDS_PRINT_PREPASS_TITLE 12301
#define IDS_PRINT_PROFILE_SECTION 12933
#define IDS_PRINT_TESTPAGE_TOP 12934
#define IDS_PRINT_TESTPAGE_BOTTOM 12935
#define IDS_PRINT_TESTPAGE_FACE_UP 12936
#define IDS_PRINT_TESTPAGE_FACE_DOWN 12937
#define IDS_PRINT_DUPLEX_TURN 12944
#define IDS_PRINT_DUPLEX_CAPTION 13016
#define IDS_PRINT_DUPLEX_START 13017

/* The annotation layer. */
#define IDS_ANNOT_STEP_FILL 62520
#define IDS_ANNOT_STEP_OUTLINE 62519
#define IDS_ANNOT_STEP_CUT 62521
#define IDS_ANNOT_STEP_FRONT 62522
#define IDS_ANNOT_STEP_BACK 62523
#define IDS_ANNOT_STEP_GROUP 62524
#define IDS_ANNOT_STEP_UNGROUP 62525
#define IDS_ANNOT_STEP_FIT_PATH 62526
#define IDS_ANNOT_STEP_TEXT_ATTRIBUTES 62531
#define IDS_OBJECT_SHEET_CAPTION 62534  /* the object sheet the map view opens for its selection */
#define IDC_ANNOT_LABEL_TOOL 247

/* The vector patterns and the library pickers. The grid menu is IDM_FCP_GRID (22529). */
#define IDB_FILL_TEXTURE_WAIT 22542
#define IDM_LIBRARY_TEXTURE 22530
#define IDS_VECPAT_FILESPEC 22559
#define IDS_LIBRARY_NO_ENTRY 22563
#define IDS_LIBRARY_DELETE_CAPTION 22564
#define IDS_VECPAT_CANNOT_OPEN 22565
#define IDS_VECPAT_DELETE_ASK 22566
#define IDS_PATLIB_DELETE_ASK 22567
#define IDS_PATLIB_DELETE_CAPTION 22568
#define IDS_VECPAT_BROWSE_TITLE 22578
#define IDS_VECPAT_BROWSE_FILTER 22579
#define IDS_VECPAT_BROWSE_EXTENSION 22580
#define IDH_LIBRARY_POPUP 8530

/* Resource ids of the fill page and the fill panels. */
#define IDD_FILL_PAGE 22549
#define IDD_FILL_PANEL_UNIFORM 22542
#define IDD_FILL_PANEL_TWO_COLOR 22544
#define IDD_FILL_PANEL_TEXTURE 22545
#define IDD_FILL_PANEL_VECTOR 22546
#define IDD_FILL_PANEL_FOUNTAIN 22548
#define IDD_FILL_PANEL_FULL_COLOR 22550
#define IDD_FILL_PANEL_NONE 22551
#define IDD_FILL_TEXTURE_LIBRARY 22530
#define IDH_FILL_TEXTURE_LIBRARY 22530
#define IDB_FILL_FOUNTAIN_KINDS 22541
#define IDB_FILL_POSTSCRIPT_BRUSH 22543
#define IDS_FILL_FOUNTAIN_COLOUR_TITLE 22571
#define IDS_FILL_UNIFORM_TITLE 22572

/* Resource ids of the shape property pages and the text tool's property sheet. */
#define IDD_SHAPE_RECT_PAGE 25345
#define IDD_SHAPE_ELLIPSE_PAGE 25346
#define IDD_SHAPE_POLYGON_PAGE 25347
#define IDS_TEXT_SHEET_CAPTION 25609

/* Resource ids of the print preview control: its context menu and the rulers' corner. */
#define IDR_PREVIEW_MENU 12288
#define IDB_PREVIEW_CORNER 12301
#define ID_PREVIEW_CONTENTS 20480
#define ID_PREVIEW_COLOURS 20481
#define ID_PREVIEW_LIVE_DRAG 20482
#define ID_PREVIEW_PRINT 20483
#define ID_PREVIEW_HELP 20484

/* Resource ids of the print warning dialog, the separations page's message and the job
 * information . */
#define IDD_PRINT_WARNING 12301
#define IDC_PRINT_WARN_SKIP 5901
#define IDC_PRINT_WARN_CANCEL 5902
#define IDC_PRINT_WARN_CONTINUE 5903
#define IDC_PRINT_WARN_LINE0 5906
#define IDC_PRINT_WARN_LINE9 5915
#define IDC_PRINT_WARN_DONT_WARN 5916
#define IDS_PRINT_WARN_TEXTS 12320
#define IDS_PRINT_NO_PLATE 12455
#define IDS_JOBINFO_FILE_TYPE 12472
#define IDS_JOBINFO_QUALITY_HIGH 12473
#define IDS_JOBINFO_QUALITY_MEDIUM 12474
#define IDS_JOBINFO_QUALITY_LOW 12475
#define IDS_JOBINFO_QUALITY_DRAFT 12476
#define IDS_JOBINFO_DPI_FORMAT 12489
#define IDS_JOBINFO_POINTS_FORMAT 12492
#define IDS_JOBINFO_HEADING 12561
#define IDS_JOBINFO_GENERAL 12562
#define IDS_JOBINFO_DOCUMENT 12563
#define IDS_JOBINFO_TITLE 12564
#define IDS_JOBINFO_VERSION 12565
#define IDS_JOBINFO_PRINTER 12568
#define IDS_JOBINFO_DEVICE 12569
#define IDS_JOBINFO_DRIVER 12570
#define IDS_JOBINFO_QUALITY 12571
#define IDS_JOBINFO_SETTINGS 12572
#define IDS_JOBINFO_SEPARATIONS_LABEL 12573
#define IDS_JOBINFO_NEGATIVE_LABEL 12574
#define IDS_JOBINFO_MIRROR_LABEL 12575
#define IDS_JOBINFO_AUTO_FLATNESS 12576
#define IDS_JOBINFO_SPREADING 12577
#define IDS_JOBINFO_FOUNTAIN_STEPS 12578
#define IDS_JOBINFO_STREAM_LABEL 12579
#define IDS_JOBINFO_PROFILE 12580
#define IDS_JOBINFO_SCREEN 12581
#define IDS_JOBINFO_CLIP 12582
#define IDS_JOBINFO_CROP_MARKS 12583
#define IDS_JOBINFO_REGISTRATION 12584
#define IDS_JOBINFO_FILE_INFO 12585
#define IDS_JOBINFO_DENSITOMETER 12586
#define IDS_JOBINFO_COLOUR_BAR 12587
#define IDS_JOBINFO_COPIES 12588
#define IDS_JOBINFO_SEPARATIONS 12589
#define IDS_JOBINFO_COL_COLOUR 12590
#define IDS_JOBINFO_COL_ANGLE 12591
#define IDS_JOBINFO_COL_FREQUENCY 12592
#define IDS_JOBINFO_FLATNESS 12593
#define IDS_JOBINFO_SPREAD_WIDTH 12594
#define IDS_JOBINFO_SPREAD_TEXT 12595
#define IDS_JOBINFO_FONTS_USED 12596
#define IDS_JOBINFO_FONTS_KIND1 12597
#define IDS_JOBINFO_FONTS_KIND2 12598
#define IDS_JOBINFO_NAMES 12599
#define IDS_JOBINFO_EMPTY 12600
#define IDS_JOBINFO_ON 12601
#define IDS_JOBINFO_OFF 12602
#define IDS_JOBINFO_YES 12603
#define IDS_JOBINFO_NO 12604
#define IDS_JOBINFO_SEPARATED 12605
#define IDS_JOBINFO_POSITIVE 12606
#define IDS_JOBINFO_NEGATIVE 12607
#define IDS_JOBINFO_READ_RIGHT 12608
#define IDS_JOBINFO_MIRRORED 12609
#define IDS_JOBINFO_PER_PLATE 12610
#define IDS_JOBINFO_DEFAULT 12613
#define IDS_JOBINFO_LANDSCAPE 12614
#define IDS_JOBINFO_PORTRAIT 12615
#define IDS_JOBINFO_NONE 12616
#define IDS_JOBINFO_PRINTER_SCREEN 12618
#define IDS_JOBINFO_LEVEL2 12619
#define IDS_JOBINFO_BINARY 12620
#define IDS_JOBINFO_PS_OPTION12 12621
#define IDS_JOBINFO_PS_OPTION13 12622
#define IDS_JOBINFO_BINARY_DATA 12960
#define IDS_JOBINFO_ASCII_DATA 12961
#define IDS_JOBINFO_PAGE_NUMBERS 12962
#define IDS_JOBINFO_PAGE_SIZE 13272
#define IDS_JOBINFO_ORIENTATION 13280
#define IDS_JOBINFO_LENGTH_FORMAT 13290
#define IDS_JOBINFO_SIZE_FORMAT 13291

/* Command ids of the annotation layer's editing commands (menus and toolbars send them
 * to the map document). */
#define ID_ANNOT_TO_FRONT 53410
#define ID_ANNOT_TO_BACK 53411
#define ID_ANNOT_TO_FRONT_MENU 53412
#define ID_ANNOT_TO_BACK_MENU 53413
#define ID_ANNOT_TOGGLE_ANCHOR 32881
#define ID_ANNOT_TO_FRONT_CONTEXT 32882
#define ID_ANNOT_TO_BACK_CONTEXT 32883
#define ID_ANNOT_FORWARD_ONE 32884
#define ID_ANNOT_BACK_ONE 32885
#define ID_ANNOT_FIT_TEXT_TO_PATH 32887
#define ID_ANNOT_GROUP 32933
#define ID_ANNOT_UNGROUP 32934
#define ID_ANNOT_TEXT_BOLD 33040
#define ID_ANNOT_TEXT_ITALIC 33041
#define ID_ANNOT_TEXT_UNDERLINE 33042
#define ID_ANNOT_OUTLINE_FLYOUT 33060
#define ID_ANNOT_OUTLINE_PEN 33061
#define ID_ANNOT_OUTLINE_NONE 33062
#define ID_ANNOT_OUTLINE_HAIRLINE 33063
#define ID_ANNOT_OUTLINE_THIN 33064
#define ID_ANNOT_OUTLINE_MEDIUM 33065
#define ID_ANNOT_OUTLINE_THICK 33072
#define ID_ANNOT_OUTLINE_COLOR 33073
#define ID_ANNOT_OUTLINE_TINT_0 33074
#define ID_ANNOT_OUTLINE_TINT_100 33080
#define ID_ANNOT_FILL_FLYOUT 33081
#define ID_ANNOT_FILL_UNIFORM 33088
#define ID_ANNOT_FILL_FOUNTAIN 33089
#define ID_ANNOT_FILL_NONE 33090
#define ID_ANNOT_FILL_TINT_0 33091
#define ID_ANNOT_FILL_TINT_100 33096
#define ID_ANNOT_FILL_TWO_COLOR 33129
#define ID_ANNOT_FILL_VECTOR 33137
#define ID_ANNOT_FILL_TEXTURE 33138
#define ID_ANNOT_FONT_NAME_BOX 33105
#define ID_ANNOT_FONT_SIZE_BOX 33106

/* Resource ids of the toolbar's face and size boxes, until they join resource.h. */
#define IDB_FONTCOMBO_DEVICE 0x11
#define IDB_FONTCOMBO_GDI 0x12
#define IDB_FONTCOMBO_OUTLINE 0x13

#endif
