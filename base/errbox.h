/* Last-resort reports: AssertFailed for a broken internal assumption, ErrorBox for
 * an operation that failed for lack of memory or a bad argument. Both show a modal
 * box through UiMessageBox on the calling thread. */
#ifndef NORVA_ERRBOX_H
#define NORVA_ERRBOX_H

/* Error codes of the shared services; other libraries pass their own. */
enum {
    ERRBOX_NO_MEMORY = 1000,    /* a block could not be allocated */
    ERRBOX_NO_LOCK = 1001,      /* a block could not be locked */
    ERRBOX_NO_RESIZE = 1002,    /* a block could not be resized */
    ERRBOX_OUT_OF_RANGE = 5002, /* an index or argument is out of range */
};

/* `file` is the caller's own source file name with its extension. Returns 1 when
 * the developer chose Retry (break into the debugger), 0 for Ignore or when
 * [Debug] Assert is off; Abort ends the process with exit code 1. */
int AssertFailed(const char *file, int line);

/* Loads the error-box texts from the resource module. */
void ErrorBoxInit(void);

/* Shows a system-modal stop box captioned with the program name (the default one
 * when null), the code, the source name in capitals without extension (at most 15
 * characters) and the line; the text says "out of memory" when `memory` is set,
 * else "bad argument". Returns IDOK. */
int ErrorBox(int code, const char *file, int line, const char *program, int memory);

#endif
