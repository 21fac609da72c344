#include "look/ownermenu.h"

// Menu marks are not built yet: start-up succeeds without them.
int OwnerMenuInit(void) { return 1; }

void OwnerMenuTerm(void) {}
