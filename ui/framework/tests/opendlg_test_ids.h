// Templates of the open dialog tests (the test program's own module).
#pragma once
#define IDD_TEST_OLDSTYLE 510
#define IDD_TEST_EXPLORER 520
