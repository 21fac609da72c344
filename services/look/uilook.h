/* Look resources shared by every dialog and custom control. */
#ifndef NORVA_UILOOK_H
#define NORVA_UILOOK_H

/* Makes the shared brushes and the dialog font; returns 1. */
int UiLookInit(void);
/* Deletes them. */
void UiLookTerm(void);

#endif
