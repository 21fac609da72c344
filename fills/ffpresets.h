/* Fountain presets: named whole fountain parts kept in one list file in the custom
 * directory. Each record is a 32-byte NUL-terminated name followed by the fountain
 * part (16 x (stops + 3) bytes). The file's own value is the record version: 3 now;
 * versions 1 and 2 (16-bit headers, angles in tenths of a degree) are converted on
 * reading. The list lives in the fountain dialog's record from the dialog's opening to
 * its destruction and is written back only after a change (the dialog's preset box:
 * fills/ui/ffpresetbox.h). */
#ifndef NORVA_FILLS_FFPRESETS_H
#define NORVA_FILLS_FFPRESETS_H

#include <windows.h>

#include <cstdint>
#include <string>

#include "base/base.h"
#include "fills/fillrec.h"

constexpr char FFP_FILE_NAME[] = "TESSIVAN.FFP";
constexpr uint16_t FFP_VERSION = 3;
constexpr uint32_t FFP_NAME_SIZE = 32;
constexpr uint32_t FFP_RECORD_MAX = FFP_NAME_SIZE + 16 * (FOUNTAIN_MAX_STOPS + 3);
static_assert(FFP_RECORD_MAX == 1696, "the largest preset holds 101 stops");

/* Bytes before the stops in the older record bodies, and their stop sizes. */
constexpr uint32_t FFP_LEGACY_HEAD = 26;
constexpr uint32_t FFP_V2_STOP = 16;
constexpr uint32_t FFP_V1_STOP = 14;

/* Size of a current record of that many stops. */
constexpr uint32_t FfpRecordSize(uint32_t stops) { return FFP_NAME_SIZE + 16 * (stops + 3); }

/* A stop count a preset may hold (2 to 101). */
bool FfpStopCountFits(uint32_t stops);
/* Stop count of a current record, or 0 when the record's size does not match it. */
uint32_t FfpRecordStops(const uint8_t *record, uint32_t size);
/* Converts one stored record of the given version into a current record in `out`
 * (FFP_RECORD_MAX bytes); its size, or 0 when the record is damaged: a stop count
 * outside 2-101, a size that does not match it, or an unknown version. */
uint32_t FfpConvertRecord(uint16_t version, const void *record, uint32_t size, uint8_t *out);

/* The list of the one built-in preset (a linear black-to-white blend). */
MemHandle FfpBuiltInList();

/* The presets list a dialog holds: a record list, and whether it changed since it was
 * read. */
struct FfpPresetList {
    MemHandle presets;
    int presetsModified;
};

/* Reads the presets file into record->presets (the built-in list when the file is
 * missing, unreadable or of another version); damaged records are left out.
 * 1 when the file was used. */
int FfpLoad(FfpPresetList *record);
/* Writes the list back when it was changed, then frees it; 1 when a file was
 * written. */
int FfpSave(FfpPresetList *record);

/* The string resource, or the fallback when the resource library lacks it. */
std::string FfpText(UINT id, const char *fallback);

#endif
