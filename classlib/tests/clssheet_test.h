// Resource ids shared by the property sheet test and its resources.
#pragma once

#define IDD_PAGE_NAME 200     // page 1: a name and a check box
#define IDD_PAGE_NUMBER 201   // page 2: a number (1 to 10) and a radio pair
#define IDD_PAGE_LIST 202     // page 3: a list box, larger than the others
#define IDD_PAGE_POPUP 203    // a page drawn as a pop-up with a caption
#define IDD_PAGE_MISSING 299  // no such template

#define IDS_PAGE_NUMBER 210  // the caption string of page 2

#define IDC_P_NAME 2001
#define IDC_P_CHECK 2002
#define IDC_P_NUMBER 2003
#define IDC_P_LOW 2004
#define IDC_P_HIGH 2005
#define IDC_P_LIST 2006
#define IDC_P_TEXT 2007
