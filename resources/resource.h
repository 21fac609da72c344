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

#endif
