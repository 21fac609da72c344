/* Owner-drawn menu items and their check and radio marks. */
#ifndef NORVA_OWNERMENU_H
#define NORVA_OWNERMENU_H

/* Loads the marks (use-counted); 0 when one cannot be loaded. */
int OwnerMenuInit(void);
/* Ends one use; the last deletes the marks. */
void OwnerMenuTerm(void);

#endif
