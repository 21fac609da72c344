/* Small helpers shared by every library: world rectangles, strings, paths, settings
 * files that hold paths, disk and system queries, and the nested wait cursor.
 *
 * Strings are 8-bit text of the system code page. Every helper steps over
 * double-byte characters, so a trail byte is never taken for a backslash, a blank
 * or a separator. Paths live in buffers of MAX_PATH characters: helpers that write
 * a path without being told the buffer size never write more than that. */
#ifndef NORVA_UTILS_H
#define NORVA_UTILS_H

#include <windows.h>

#include <cstdint>

/* ---- World rectangles: page units, y growing upwards ---- */

struct WorldRect {
    int32_t left, top, right, bottom;
};
static_assert(sizeof(WorldRect) == 16, "WorldRect is four 32-bit sides");

void WorldRectSet(WorldRect *rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
/* {1, -1, -1, 1}: empty however it is tested. */
WorldRect *WorldRectSetEmpty(WorldRect *rect);
/* 1 unless left < right and bottom < top. */
int WorldRectIsEmpty(const WorldRect *rect);
void WorldRectOffset(WorldRect *rect, int32_t dx, int32_t dy);
/* An empty rect takes a copy of other (even an empty one); a non-empty rect grows to
 * include a non-empty other. Returns whether the result is non-empty. */
int WorldRectUnion(WorldRect *rect, const WorldRect *other);
/* No test of the inputs; returns whether the result is non-empty. */
int WorldRectIntersect(WorldRect *rect, const WorldRect *other);
/* Inclusive on all sides; top and bottom may come in either order. */
int WorldRectPtIn(const WorldRect *rect, int32_t x, int32_t y);
/* Exchanges top and bottom. */
void WorldRectFlip(WorldRect *rect);

/* ---- Strings (in place); blanks are space and tab ---- */

char *StrRemoveBlanks(char *text);
char *StrTrimLeft(char *text);
char *StrTrimRight(char *text);
/* Characters, a double-byte character counting once. */
int StrCharCount(const char *text);
/* The first / last character equal to the single byte ch, or null. Searching for 0
 * finds the terminator. A double-byte character never matches. */
char *StrFindChar(const char *text, int ch);
char *StrFindLastChar(const char *text, int ch);
/* Splits text at any separator character. Pass the text first, then null to go on;
 * one position is kept for the whole process. A separator at the very start of the
 * remaining text does not end a token ("a,,b" gives "a", ",b"). */
char *StrToken(char *text, const char *separators);
/* Puts the user's thousands separator into the integer digits of a number text held
 * in a buffer of bufferSize bytes; leaves it unchanged when the result may not fit. */
char *StrAddThousandsSeparators(char *number, int bufferSize);

/* Test only: the code page whose double-byte characters the helpers step over
 * (0 = the system's). Lets tests exercise double-byte text on any system. */
void StrSetCodePageForTest(UINT codePage);

/* ---- Paths ---- */

/* Appends a backslash unless the path ends in one ("" becomes "\"). */
char *PathAddBackslash(char *path);
/* The same for a path of known length; returns the new length. */
int PathAddBackslashN(char *path, int length);
/* 1 when the path has both a drive and a file name. */
int PathHasDriveAndName(const char *path);
/* out = drive and directory of dirPath (taken as a directory) + file name and
 * extension of namePath. out may be one of the inputs. */
char *PathCombine(char *out, const char *dirPath, const char *namePath);
/* dirOut = drive and directory (with its trailing backslash); nameOut = file name and
 * extension. Either may be null. */
void PathSplit(const char *path, char *dirOut, char *nameOut);
/* The file-name part, or null without a directory part. A trailing backslash is cut
 * off the path and the result is then the empty text at its end. */
char *PathGetFileName(char *path);
/* out = "C:/" for an alphabetic letter, else "". */
char *PathDriveRoot(int letter, char *out);
/* Shortens the path in place for display, replacing what is cut by a marker after
 * the drive. Returns 0 when it already fits in maxLength characters, else 1. */
int PathShorten(char *path, int maxLength);

/* ---- Settings files that hold paths ---- */

/* Reads a path; values written relative to the settings file come back absolute (in
 * lower case). Copies it when shorter than outSize and returns its length; returns 0
 * and leaves out untouched when it does not fit. */
int IniGetPath(const char *section, const char *key, const char *defaultValue, char *out, int outSize,
               const char *iniFile);
/* Writes the path relative to the settings file when it is on the same drive and
 * shares a leading directory with it (short names only); else unchanged. Returns the
 * profile write's result. */
BOOL IniWritePath(const char *section, const char *key, const char *path, const char *iniFile);

/* ---- System ---- */

/* Free bytes of the drive of path (the current drive when path is null or empty or
 * has no drive); letterOut, when given, receives the drive letter. 0 on failure. */
ULONGLONG GetDiskFreeBytes64(const char *path, char *letterOut);
/* The same, saturated at 0xFFFFFFFF for callers that keep 32 bits. */
DWORD GetDiskFreeBytes(const char *path, char *letterOut);
/* drive 0 = A: 1 removable, 2 fixed, 3 network, 4 CD-ROM, 6 RAM disk, else 0. */
int GetPathDriveType(int drive);
/* A global block of *size bytes or less (capped at 0xFF0000, shrinking by a quarter
 * after every failure); *size receives the size obtained or last tried. */
HGLOBAL GlobalAllocLargest(UINT flags, DWORD *size);
/* A colour cube and a grey ramp for a palette of entries colours (20 are left to the
 * system). Null when nothing fits or memory is short. */
HPALETTE CreateColorCubePalette(int entries);
/* 1 on Windows 95 and NT newer than 3.51, and when the version cannot be read. */
int WinHasNewShell(void);
/* Test only: makes WinHasNewShell answer `answer` (0 or 1); -1 asks the system again.
 * Wine always has the new shell, so the old-style paths need this to run at all. */
void WinSetNewShellForTest(int answer);
int WinIsNT(void);

/* ---- Nested wait cursor ---- */

void WaitCursorLoad(void);
void WaitCursorFree(void);
/* Returns the new depth. */
int WaitCursorBegin(void);
/* Ending the outermost level puts back the cursor from before the first begin and
 * returns the cursor it replaced; an inner level returns the new depth; with nothing
 * to end, returns 0. */
INT_PTR WaitCursorEnd(void);
/* The wait cursor has one frame: nothing to advance. */
int WaitCursorStep(void);

#endif
