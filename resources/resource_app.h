/* Resource ids of the map server: start-up, documents, views, sheets and the tools of the
 * framework and the services that its windows use.
 * Part of resource.h, which the sources and resource scripts include. */
#ifndef NORVA_RESOURCE_APP_H
#define NORVA_RESOURCE_APP_H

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

/* Number box (ui/framework/numbox.cpp, ui/framework/numboxedit.cpp): the context menu (its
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

/* Dialog base and product context help (ui/framework/wdialog.cpp, ui/framework/wprod.cpp): the
 * caption of a template without one, the control-help item of the context menus and
 * the system-menu help item. */
#define IDS_W_UNTITLED_DIALOG 21553
#define IDS_W_CONTROL_HELP 21831
#define IDS_W_SYSMENU_HELP 21832

/* Number box value dialog (ui/framework/numboxdlg.cpp): the template, its value edit, the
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

/* About box (ui/dialogs/aboutdlg.cpp, app/aboutbox.cpp): its template and items, and the texts it shows. */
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
/* The number boxes' labels: a box's range message names its field by them. */
#define IDC_OPT_LEGEND_RANGES_LABEL 1401
#define IDC_OPT_DECIMALS_LABEL 1402
#define IDC_OPT_ZOOM_IN_LABEL 1403
#define IDC_OPT_ZOOM_OUT_LABEL 1404

/* Grid picker popup (ui/controls/gridpicker.cpp): its template and the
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

/* Progress dialog (ui/progress.cpp, resources/progress.rc): its template and
 * items, the standard label and the cancel question with its title. */
#define IDD_PROGRESS 20544
#define IDC_PROGRESS_NUMBER 20545
#define IDC_PROGRESS_LABEL 20546
#define IDC_PROGRESS_BAR 20547
#define IDS_PROGRESS_LABEL 20910
#define IDS_PROGRESS_CANCEL_ASK 20979
#define IDS_PROGRESS_CANCEL_TITLE 20980
/* Paper sizes (ui/paper.cpp): the name of table entry i is IDS_PAPER_NAMES + i,
 * entries 0 to 39 (through 20839), each at most 63 characters. */
#define IDS_PAPER_NAMES 20800
#define PAPER_ENTRY_COUNT 40

/* Custom controls (ui/controls/circle.cpp, scrollslider.cpp): the circle's
 * dials for a full, half and quarter turn, its needle tips (the second for style
 * 0x1000), and the scroll slider's thumb cells. */
#define IDB_CIRCLE_DIAL 20608
#define IDB_CIRCLE_DIAL_HALF 20609
#define IDB_CIRCLE_DIAL_QUARTER 20610
#define IDI_CIRCLE_TIP 20496
#define IDI_CIRCLE_TIP_ALT 20497
#define IDB_SCROLLSLIDER_THUMB 20512

/* Arcball control (ui/controls/arcball.cpp, arcballrtn.cpp, resources/arcball.rc):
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

/* Framework toolbars (ui/framework/wtoolitem.cpp, wtoolsys.cpp, wtoolinput.cpp,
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

/* Toolbars dialog (ui/framework/wtoolbarsdlg.cpp, resources/toolbarsdlg.rc): the template,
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

/* Toolbar configuration file messages (ui/framework/wbarscfg.cpp, resources/barscfg.rc). */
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

/* Map-creation wizard (app/dialogs/wizpages.cpp, app/wizard.cpp) and the theme fields
 * dialog (app/dialogs/themefields.cpp): the templates, and the Back and Next buttons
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
 * app/dialogs/viewdlgs.cpp, resources/viewcmds.rc): the context menus chosen by the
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
 * app/viewdomain.cpp, app/dialogs/importdlgs.cpp, resources/themeimport.rc): the
 * dialogs' templates and the message when data fit no domain. */
#define IDD_THEME_LIST 189
#define IDD_REGION_NAME 190
#define IDD_DOMAIN_CHOICE 194
#define IDD_DOMAIN_REMOVE 195
#define IDD_DUPLICATES 243
#define IDS_THEME_NO_DOMAIN 61466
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
#define ID_MAP_WIZARD 32806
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
#define ID_MAP_GRID_MERIDIANS 32866
#define ID_MAP_GRID_PARALLELS 32867
#define ID_MAP_GRID_LABELS 32868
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

/* Owner-drawn menus (ui/look/ownermenu.cpp, resources/ownermenu.rc): the check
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

/* Graphic list box (ui/controls/glistbox.cpp, resources/glistbox.rc): the cell
 * menu with its three commands and the column pictures. */
#define IDR_GLIST_MENU 21583
#define IDB_GLIST_EYE 21584
#define IDB_GLIST_PENCIL 21585
#define IDM_GLIST_TOGGLE 21789
#define IDM_GLIST_ALL 21790
#define IDM_GLIST_SELECTED 21791

/* Roll-ups (ui/framework/rollup*.cpp, resources/rollups.rc): the group menu, drag cursors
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

/* Extended open dialog (ui/framework/opendlg1.cpp, opendlg2.cpp, opendlg3.cpp,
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
 * app/dataquery.cpp, app/dialogs/viewsheets.cpp, app/dialogs/datatabledlg.cpp,
 * resources/viewdata.rc): the two data questions with their third button and text
 * control, their texts, the settings dialogs' templates, the sheets' captions and the
 * data writer's messages. */
#define IDD_DATA_CLOSE_QUERY 284
#define IDD_DATA_SAVE_QUERY 1537
#define IDC_DATA_QUERY_SAVE 1225
#define IDC_DATA_QUERY_TEXT 1368
#define IDS_DATA_SAVE_QUERY 62567
#define IDS_DATA_SAVE_QUERY_ADD 62568
#define IDS_DOMAIN_DISPLACES 62582       /* %1 the domain added, %2 the domains it displaces */
#define IDS_DOMAIN_TAKES_ANNOTATIONS 62583 /* %1 the last domain */
#define IDD_ZOOM_IN_FACTOR 145
#define IDD_ZOOM_OUT_FACTOR 146
#define IDD_ZOOM_PERCENT 184
#define IDD_NUMBER_COMBO 196
#define IDD_DATA_TABLE 174
#define IDS_VIEW_SHEET_CAPTION 61449
#define IDS_VIEW_GRID_CAPTION 61452
#define IDS_VIEW_BACKGROUND_CAPTION 62641
/* The layout preset dialog's refusal: %s the text, %d and %d the first and last preset. */
#define IDS_LAYOUT_PRESET_RANGE 62640
/* A zoom step refused: %s the field, %s the text, %d and %d the least and most percent. */
#define IDS_ZOOM_STEP_RANGE 62644
/* A graticule interval refused: %s the field, %s the text, %d the largest interval. */
#define IDS_GRID_INTERVAL_RANGE 62642
/* The print dialog's copies refused: %s the text typed. */
#define IDS_PRINT_COPIES_RANGE 62643
#define IDS_DATA_NO_TEMP_FILE 62569
#define IDS_DATA_REPLACE_SECTION 62551

/* The map property sheet (app/dialogs/mappages*, resources/mapsheet.rc): the page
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

#endif
