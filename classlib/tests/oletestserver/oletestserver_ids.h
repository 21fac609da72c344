/* What the OLE test server and the tests that drive it agree on: its class, its
 * resources, its verbs, its colours and the layout of its native data. */
#ifndef NORVA_OLETESTSERVER_IDS_H
#define NORVA_OLETESTSERVER_IDS_H

/* Resources (the numbers the map program uses for the same parts). */
#define IDR_OLETEST_EMBEDDING 5 /* menu of a document open for a container */
#define IDR_OLETEST_INPLACE 4   /* in-place menu and accelerators */
#define IDR_OLETEST_MAINFRAME 128
#define IDR_OLETEST_DOC 129 /* the document template */
#define IDP_OLETEST_REGISTERED 61470
#define IDP_OLETEST_OLE_INIT_FAILED 100
#define ID_OLETEST_RECOLOR 32771
#define ID_OLETEST_NAME 32772

#ifndef RC_INVOKED
#include <windows.h>

/* {8D3C5E21-4B7A-4C19-9E62-0C1D2B3A4F57} */
#define OLETEST_CLSID_STRING "{8D3C5E21-4B7A-4C19-9E62-0C1D2B3A4F57}"
static const CLSID CLSID_OleTestServer = {
    0x8d3c5e21, 0x4b7a, 0x4c19, {0x9e, 0x62, 0x0c, 0x1d, 0x2b, 0x3a, 0x4f, 0x57}};
#define OLETEST_PROGID "Norva.OleTestServer.1"
#define OLETEST_FULL_NAME "Norva OLE Test Object"
#define OLETEST_SHORT_NAME "OleTest"
#define OLETEST_APP_NAME "OleTestServer"

/* The environment variable that names the server's event log (one line per event);
 * while it is set, message boxes are written there and answered with OK. */
#define OLETEST_LOG_ENV "OLETESTSERVER_LOG"

/* The verb that changes the picture: the background turns orange and the count of
 * changes rises. */
#define OLETEST_VERB_RECOLOR 2

/* The picture: in a layout of 600 by 500 units, the background over all of it and
 * the mark over the top-left quarter (0,0)-(300,250). The item's extent is 60 mm by
 * 50 mm. */
#define OLETEST_LAYOUT_CX 600
#define OLETEST_LAYOUT_CY 500
#define OLETEST_EXTENT_CX 6000
#define OLETEST_EXTENT_CY 5000
#define OLETEST_NEW_BACKGROUND RGB(0, 128, 255)
#define OLETEST_RECOLORED_BACKGROUND RGB(255, 128, 0)
#define OLETEST_MARK RGB(255, 255, 0)
#define OLETEST_NEW_NAME "Test map"

/* The native data ("Contents"), the class library's archive of the document:
 *   DWORD  magic "OTS1" (0x3153544F)
 *   WORD   version 1
 *   DWORD  background colour
 *   DWORD  mark colour
 *   LONG   number of recolourings
 *   string name (the archive's length-prefixed form) */
#define OLETEST_MAGIC 0x3153544Fu
#define OLETEST_VERSION 1
#endif

#endif
