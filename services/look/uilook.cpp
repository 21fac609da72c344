#include "look/uilook.h"

// Brushes and dialog font are not built yet: start-up succeeds without them.
int UiLookInit(void) { return 1; }

void UiLookTerm(void) {}
