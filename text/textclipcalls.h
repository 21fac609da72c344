/* Cut, copy and paste of a text object's selection. The clipboard code writes metafiles
 * and reads rich text, above the text engine: the application installs it here at start
 * (TextSetClipboardCalls). Before that nothing is copied or pasted and nothing is
 * offered. */
#ifndef NORVA_TEXT_TEXTCLIPCALLS_H
#define NORVA_TEXT_TEXTCLIPCALLS_H

#include <windows.h>
#include <ole2.h>

#include "text/text.h"

struct TextClipboardCalls {
    /* 1 when the selection was placed on the clipboard, else 0. */
    int (*copy)(TextObject *object);
    /* `data` null: the clipboard. 1 when a usable format was found, else 0. */
    int (*paste)(TextObject *object, IDataObject *data);
    /* Whether a usable format is offered (see GetTextClipboardData in app/textclip.h). */
    int (*offered)(HGLOBAL *handle, UINT *format, IDataObject *data);
};

/* Null: nothing again. The table is kept, not copied. */
void TextSetClipboardCalls(const TextClipboardCalls *calls);

int TextClipboardCopy(TextObject *object);
int TextClipboardPaste(TextObject *object, IDataObject *data);
int TextClipboardOffered(HGLOBAL *handle, UINT *format, IDataObject *data);

#endif
