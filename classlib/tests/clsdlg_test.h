// Resource ids shared by the dialog test and its resources.
#pragma once

#define IDD_EVERY 100     // a dialog with each kind of control
#define IDD_SMALL 101     // a small dialog with a name field
#define IDD_MISSING 9999  // no such template

#define IDC_NAME 1001     // edit: text, at most 10 characters
#define IDC_COUNT 1002    // edit: int, 1 to 100
#define IDC_RATIO 1003    // edit: double, 0 to 1
#define IDC_VISIBLE 1004  // check box
#define IDC_SMALL 1005    // radio group of three
#define IDC_MEDIUM 1006
#define IDC_LARGE 1007
#define IDC_LIST 1008    // list box
#define IDC_COLOUR 1009  // drop-down combo box
#define IDC_GREEK 1010   // drop-down list
#define IDC_SCROLL 1011  // scroll bar
#define IDC_GROUP 1012
#define IDC_PRESS 1013  // push button
#define IDC_STATIC_TEXT 1014
#define IDC_LEVEL 1015  // edit: UINT
#define IDC_SHADE 1016  // edit: BYTE
