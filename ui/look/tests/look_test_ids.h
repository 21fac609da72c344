/* Resource ids of look_test.rc (the look's own ids are in look/uilook.h). */
#define IDB_TEST_COLOURS 30100    /* colours.bmp, standard colour map */
#define IDB_TEST_COLOURS2 30102   /* colours.bmp again, for the second colour map */
#define IDB_TEST_COLOURS3 30103   /* colours.bmp again, for a one-entry map */
#define IDB_TEST_EMBOSS 30104     /* emboss.bmp */
#define IDB_TEST_ONEBIT 30110     /* onebit.bmp: 1 bit, two colours */
#define IDB_TEST_EIGHTBIT 30111   /* eightbit.bmp: 8 bits, two colours */
#define IDB_TEST_FOURBIT 30112    /* fourbit.bmp: 4 bits, four colours */
#define IDB_TEST_TRUECOLOUR 30113 /* truecolour.bmp: 24 bits */
#define IDB_TEST_BADTABLE 30120   /* badtable.bmp: colour table longer than the file */
#define IDB_TEST_TRUNCATED 30121  /* truncated.bmp: bits cut short */
#define IDB_TEST_MISSING 30199    /* no such bitmap */
#define IDD_TEST_LOOK 30200       /* the dialog of the screenshot */
#define IDC_TEST_BITMAP_BUTTON 101
#define IDC_TEST_GLYPH_BUTTON 102
#define IDC_TEST_TEXT_BUTTON 103
#define IDC_TEST_SPIN 104
#define IDC_TEST_LABEL 105
#define IDC_TEST_EDIT 106
