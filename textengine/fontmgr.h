/* The font manager's use-counted start and stop. */
#ifndef NORVA_TEXTENGINE_FONTMGR_H
#define NORVA_TEXTENGINE_FONTMGR_H

/* Only the first start and the last stop do the work. */
int FMStartup();
void FMShutdown();

#endif
