/* Copy and paste of a text object's selection. Copying offers a private format (a
 * binary metafile holding one text stream) and plain text rendered only when asked for;
 * pasting takes the first of the private format, rich text and plain text that the
 * offerer lists. */
#ifndef NORVA_APP_TEXTCLIP_H
#define NORVA_APP_TEXTCLIP_H

#include <windows.h>
#include <ole2.h>

#include "text/textengine.h"

/* String resources naming the two registered formats. */
constexpr unsigned TEXT_CLIP_STREAM_NAME = 1136;
constexpr unsigned TEXT_CLIP_RTF_NAME = 1141;

/* Hands these to the text engine's edit sessions and the text tool (textclipcalls.h),
 * and the text engine's paragraph defaults to the rich-text reader: the application's
 * start calls it. */
void TextClipboardInstall(void);

/* 1 when the data was placed on the clipboard, else 0. */
int CopyTextToClipboard(TextObject *object);
/* `data` null: the clipboard. 1 when a usable format was found, 0 otherwise. */
int PasteTextFromClipboard(TextObject *object, IDataObject *data);
/* Whether one of the three formats is offered; with `handle` the data as global memory
 * (the caller frees it), with `format` its number. Both null: only a test. */
int GetTextClipboardData(HGLOBAL *handle, UINT *format, IDataObject *data);
/* The private-format data of the selection, or null. */
HGLOBAL WriteTextClipboardData(TextObject *object);
/* The delayed rendering of the data object made by CopyTextToClipboard. */
HGLOBAL CALLBACK RenderTextClipboardFormat(int release, UINT format, void *data, int *receiverOwns);

/* Plain text of private-format data (paragraphs joined by CR LF, codes above 255 as
 * lead and trail bytes); null on failure. */
HGLOBAL BuildTextClipboardPlainText(HGLOBAL streamData);
/* The registered numbers of the two private formats. */
UINT TextClipStreamFormat(void);
UINT TextClipRtfFormat(void);

#endif
