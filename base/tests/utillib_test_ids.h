/* String ids of utillib_test.rc. */
#define IDS_TEST_LONG255 30001 /* 255 characters: A to Z repeated */
#define IDS_TEST_LONG300 30002 /* 300 characters: 0 to 9 repeated */
#define IDS_TEST_SHORT 30003   /* "abc" */
#define IDS_TEST_MISSING 30004 /* no such string */
