/* List files: one record list and one 16-bit value of the caller's (typically the
 * version of the caller's record layout) in a file.
 *
 * Form 2, little-endian: "ListIO" and two zero bytes, version 2 (16 bits), 0 (16
 * bits), the caller's value (16 bits), the block length L (32 bits), then the L bytes
 * of the record-list block as it is in memory. An older form 1 without the signature
 * (value, 16-bit length, a block with 16-bit fields) is read and converted.
 *
 * Saving writes a temporary file of a unique name beside the target and moves it
 * over the target in one step, so that the target is always either the old or the
 * new file. A file is only loaded when its block passes the record-list checks and
 * its length matches the file. */
#ifndef NORVA_LISTFILE_H
#define NORVA_LISTFILE_H

#include <cstdint>

#include "base/memhandle.h"

/* Bytes before the block in a form-2 file. */
constexpr uint32_t LISTFILE_HEADER_SIZE = 18;

/* Writes the list to directory + name (the directory ends in a backslash). With a
 * backup name, the file replaced is kept under that name in the same directory,
 * replacing an older backup; when that copy cannot be made the target is left
 * alone. 1 when the new file is in place, else 0. The tag is not used. */
int RecListSaveFile(const char *directory, const char *name, const char *backupName, int tag, uint16_t value,
                    MemHandle list);

/* Reads directory + name (appended as it stands) into a new record list that the
 * caller owns, storing the caller's value when `value` is given; 0 for a missing,
 * short, damaged or otherwise unreadable file. The tag is not used. */
MemHandle RecListLoadFile(const char *directory, const char *name, int tag, uint16_t *value);

/* The same on file bytes in memory: form 2 or form 1. */
MemHandle RecListFromFileBytes(const void *bytes, uint32_t size, uint16_t *value);

#endif
