/* Queries on a text object: frames by id, the lines and characters a frame holds, frame
 * bounds, the caret, the edit mode, and style requests that go to the style table or to
 * the client. */
#ifndef NORVA_TEXT_TEXTQUERY_H
#define NORVA_TEXT_TEXTQUERY_H

#include <windows.h>

#include <cstdint>

#include "text/text.h"

struct FillRecord;

/* The first frame with the id; 0 when none has it. */
int32_t FindTextFrameIndex(const TextObject *object, int32_t frameId);
/* The laid-out lines of a frame (with `allLines`, every line of the array). */
bool FindFrameLines(const TextObject *object, int32_t frameIndex, int32_t *firstLine, int32_t *lastLine,
                    int allLines);
bool GetFrameTextRange(const TextObject *object, int32_t frameIndex, int32_t *firstLine, int32_t *lastLine,
                       int32_t *firstParagraph, int32_t *lastParagraph, int32_t *firstChar, int32_t *lastChar);
void GetLineCharRange(const TextObject *object, int32_t line, int32_t *first, int32_t *last);
/* Left, top, right, bottom with y upwards; with `transform`, the bounding box of the
 * corners through the frame's placement. */
int GetTextFrameBounds(TextObject *object, int32_t frameIndex, RECT *bounds, int textExtent, int transform);
/* The most common fill, outline, face and style word and size of a frame's characters. */
int GetTextRunAttributes(TextObject *object, int32_t frameIndex, WFillHandle **fill, WOutlineHandle **outline,
                         int32_t *face, uint32_t *styleWord, int32_t *size, int32_t *styleNumber,
                         int32_t *charCount, int32_t *visibleCount, int32_t *largestSize, RECT *bounds, int flag);

void GetTextCaret(const TextObject *object, int32_t *paragraph, int32_t *character);
void GetTextCaretInfo(TextObject *object, int32_t *frameId, int32_t *column, POINT *point);
bool HasTextSelection(const TextObject *object);
int GetTextEditMode(const TextObject *object);
/* Clears the frame flag of string insertion when `on`, sets it otherwise; true when it
 * was clear before. */
bool SetTextParagraphBreakFlag(TextObject *object, int on);

typedef int (*TextParagraphProc)(TextParagraph *paragraph, int32_t styleNumber, void *user);
bool ForEachParagraphInRange(TextObject *object, TextParagraphProc proc, void *user, int byFrames,
                             int32_t firstFrame, int32_t lastFrame);
bool ForEachParagraph(TextObject *object, void *user, TextFontEnumProc proc, TextStyleFontsProc styleProc,
                      void *context);

/* A style's complete format; every call is paired with ReleaseTextStyleFormat. */
const TextFormatRecord *GetTextStyleFormat(const TextObject *object, int32_t styleNumber);
void ReleaseTextStyleFormat(const TextObject *object, int32_t styleNumber);
int32_t GetTextStyleMember(const TextEnvironment *environment, int freeText);

/* The style a record derives from `styleNumber`: the client's answer, or the style
 * table's (giving up one use of the old number); the old number when neither takes it. */
int32_t DeriveTextStyle(TextObject *object, int32_t styleNumber, const TextFormatRecord *record);
/* A fill for a description: the client makes the kinds 9-11 when it manages styles. */
WFillHandle *CreateTextFill(TextObject *object, const FillRecord *description, int32_t value);
void SendTextClientBlock(TextObject *object, void *block);

struct TextOutlineHandle;
struct TextOutlinePosition;
/* The character outlines of the first paragraph of free text as one node-typed path,
 * with the fill/outline list (end entry included) and the position list of its pieces;
 * each out-pointer may be null. The caller frees what it receives. */
bool GetTextPathPlacement(TextObject *object, int32_t *pointCount, POINT **points, uint8_t **nodeTypes,
                          TextOutlineHandle **handles, TextOutlinePosition **positions, int placed, int markedOnly,
                          int all);

/* The position of (paragraph, character) on line `line` in the frame's space. */
POINT TextCharPointOnLine(const TextObject *object, int32_t line, int32_t paragraph, int32_t character);

#endif
