/* Fountain presets file. */
#include "fills/ffpresets.h"

#include <cstring>
#include <string>

#include "base/base.h"
#include "resources/resource.h"
#include "graphics/gdi/gdi.h"
#include "metafile/writers/mfwriters.h"

namespace {

// Reads, converts and writes the list of named fountain presets. Loading opens the stored list,
// passes its records through the version converter and appends the results to a fresh list; when
// that list cannot be made, the built-in one takes its place. Saving writes the list only when it
// is marked as modified, and releases it either way. Converting depends on the stop count check,
// which bounds the copies into fixed-size buffers.
uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

/* The older bodies share one 26-byte head whose last field is the stop count. */
uint32_t LegacyStops(const uint8_t *body, uint32_t bodySize, uint32_t stopSize) {
    if (bodySize < FFP_LEGACY_HEAD) return 0;
    const uint32_t stops = ReadU16(body + FFP_LEGACY_HEAD - 2);
    // The range check runs first, which keeps the product small. A body may be longer than its
    // stops need, and the rest is ignored: two 14-byte stops need at least 26 + 28 = 54 bytes.
    return FfpStopCountFits(stops) && bodySize - FFP_LEGACY_HEAD >= stops * stopSize ? stops : 0;
}

uint32_t FinishConverted(const FillRecord &fill, uint8_t *out) {
    const uint32_t partSize = GduGetFountainFillSize(&fill.fountain);
    // The name is already in place at the front of the buffer, so only the fountain part is added
    // behind it.
    std::memcpy(out + FFP_NAME_SIZE, &fill.fountain, partSize);
    return FFP_NAME_SIZE + partSize;
}

}  // namespace

bool FfpStopCountFits(uint32_t stops) { return stops >= 2 && stops <= FOUNTAIN_MAX_STOPS; }

uint32_t FfpRecordStops(const uint8_t *record, uint32_t size) {
    // A record of zero stops takes 80 bytes; anything shorter is refused before the count is read
    // from it.
    if (size < FfpRecordSize(0)) return 0;
    const uint32_t stops = ReadU16(record + FFP_NAME_SIZE + offsetof(FountainFill, stopCount));
    // Unlike the older bodies, a current record must match its count exactly: two stops mean 32 +
    // 16 * 5 = 112 bytes.
    return FfpStopCountFits(stops) && size == FfpRecordSize(stops) ? stops : 0;
}

std::string FfpText(UINT id, const char *fallback) {
    char text[256];
    if (LoadStringA(UtilGetResourceModule(), id, text, sizeof text) <= 0) return fallback;
    return text;
}

uint32_t FfpConvertRecord(uint16_t version, const void *recordBytes, uint32_t size, uint8_t *out) {
    const auto *record = static_cast<const uint8_t *>(recordBytes);
    if (!record || !out || size < FFP_NAME_SIZE) return 0;
    // The output is cleared before the record is read, so the two buffers must not overlap, and a
    // record rejected later still leaves the output changed.
    std::memset(out, 0, FFP_RECORD_MAX);
    std::memcpy(out, record, FFP_NAME_SIZE);
    out[FFP_NAME_SIZE - 1] = 0;
    const uint8_t *body = record + FFP_NAME_SIZE;
    const uint32_t bodySize = size - FFP_NAME_SIZE;

    switch (version) {
    case 3: {
        if (!FfpRecordStops(record, size)) return 0;
        // The check above limits the record to 101 stops, or 1696 bytes, which is just what the
        // output holds.
        std::memcpy(out + FFP_NAME_SIZE, body, bodySize);
        return size;
    }
    case 2: {
        const uint32_t stops = LegacyStops(body, bodySize, FFP_V2_STOP);
        if (!stops) return 0;
        LegacyFountain legacy = {};
        std::memcpy(&legacy, body, FFP_LEGACY_HEAD);
        // The stops are already in the current 16-byte form: colour, position, padding.
        for (uint32_t i = 0; i < stops; ++i) {
            const uint8_t *stop = body + FFP_LEGACY_HEAD + i * FFP_V2_STOP;
            std::memcpy(&legacy.stops[i].color, stop, sizeof(ClrColor));
            legacy.stops[i].position = ReadU16(stop + sizeof(ClrColor));
        }
        FillRecord fill;
        LegacyFountainToFountain(&legacy, &fill);
        return FinishConverted(fill, out);
    }
    case 1: {
        const uint32_t stops = LegacyStops(body, bodySize, FFP_V1_STOP);
        if (!stops) return 0;
        LegacyColourFountain legacy = {};
        static_assert(sizeof(LegacyFountainColourStop) == FFP_V1_STOP, "an older stop is 14 bytes");
        // Head and stops are copied in one piece, which works only while the structure's layout
        // equals the stored one; the assertion guards the stop size.
        std::memcpy(&legacy, body, FFP_LEGACY_HEAD + stops * FFP_V1_STOP);
        FillRecord fill;
        LegacyFountainWithColours(&legacy, &fill);
        return FinishConverted(fill, out);
    }
    default:
        return 0;
    }
}

MemHandle FfpBuiltInList() {
    uint8_t record[FFP_RECORD_MAX] = {};
    const std::string name = FfpText(IDS_FFILL_PRESET_BUILTIN, "Black to White");
    lstrcpynA(reinterpret_cast<char *>(record), name.c_str(), FFP_NAME_SIZE);
    FountainFill part = {};
    part.kind = FOUNTAIN_LINEAR;
    part.screen.angle = 45000000;
    part.screen.frequency = 60;
    part.midPoint = 50;
    part.stopCount = 2;
    for (int i = 0; i < 2; ++i) {
        ClrColor &c = part.stops[i].color;
        c.model = CLR_CMYK_PERCENT;
        c.paletteType = 5;
        // Only the fourth CMYK component is set: 100 at position 0 and 0 at position 100, which
        // makes the blend run from black to white.
        c.comp[3] = i == 0 ? 100 : 0;
        part.stops[i].position = i == 0 ? 0 : 100;
    }
    std::memcpy(record + FFP_NAME_SIZE, &part, GduGetFountainFillSize(&part));
    MemHandle list = RecListCreate();
    if (list && RecListAppend(list, record, FfpRecordSize(2)) < 0) {
        RecListDestroy(list);
        list = 0;
    }
    return list;
}

int FfpLoad(FfpPresetList *record) {
    if (!record) return 0;
    // The old list is released first, so the field must hold 0 or a real list handle when this is
    // called.
    RecListDestroy(record->presets);
    record->presets = 0;
    record->presetsModified = 0;

    char dir[MAX_PATH];
    CfgGetCustomDir(dir, sizeof dir);
    uint16_t version = 0;
    MemHandle stored = RecListLoadFile(dir, FFP_FILE_NAME, 0, &version);
    MemHandle list = 0;
    if (stored && version >= 1 && version <= FFP_VERSION) {
        // Every record is checked (and converted) into a fresh list so that the box and
        // the list hold the same presets; damaged records are left out.
        list = RecListCreate();
        const int32_t count = RecListGetCount(stored);
        // No stored record of any version is longer than the largest current one.
        uint8_t in[2048], out[FFP_RECORD_MAX];
        for (int32_t i = 0; list && i < count; ++i) {
            const int32_t size = RecListGetCopy(stored, i, in, sizeof in);
            if (size <= 0 || size >= static_cast<int32_t>(sizeof in)) continue;
            const uint32_t converted = FfpConvertRecord(version, in, static_cast<uint32_t>(size), out);
            // A damaged record is merely skipped, but a failed append gives up the whole list,
            // which also ends the loop.
            if (converted && RecListAppend(list, out, converted) < 0) {
                RecListDestroy(list);
                list = 0;
            }
        }
    }
    RecListDestroy(stored);
    // A list left empty because no record passed still counts as loaded; the built-in preset is
    // used only when there is no list.
    record->presets = list ? list : FfpBuiltInList();
    return list != 0;
}

int FfpSave(FfpPresetList *record) {
    if (!record) return 0;
    int written = 0;
    if (record->presets && record->presetsModified) {
        char dir[MAX_PATH];
        CfgGetCustomDir(dir, sizeof dir);
        written = RecListSaveFile(dir, FFP_FILE_NAME, nullptr, 0, FFP_VERSION, record->presets);
    }
    // The list is released whether or not writing succeeded, so it must not be used after this
    // call.
    RecListDestroy(record->presets);
    record->presets = 0;
    record->presetsModified = 0;
    return written;
}
