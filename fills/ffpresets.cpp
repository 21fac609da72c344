/* Fountain presets file and the preset box of the fountain-fill dialog. */
#include "fills/ffpresets.h"

#include <cstring>
#include <string>

#include "base/base.h"
#include "resources/resource.h"
#include "graphics/gdi/gdi.h"
#include "metafile/writers/mfwriters.h"

namespace {

std::string ResString(UINT id, const char *fallback) {
    char text[256];
    if (LoadStringA(UtilGetResourceModule(), id, text, sizeof text) <= 0) return fallback;
    return text;
}

uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool StopCountFits(uint32_t stops) { return stops >= 2 && stops <= FOUNTAIN_MAX_STOPS; }

/* Stop count of a current record, or 0 when the record's size does not match it. */
uint32_t CurrentRecordStops(const uint8_t *record, uint32_t size) {
    if (size < FfpRecordSize(0)) return 0;
    const uint32_t stops = ReadU16(record + FFP_NAME_SIZE + offsetof(FountainFill, stopCount));
    return StopCountFits(stops) && size == FfpRecordSize(stops) ? stops : 0;
}

/* The older bodies share one 26-byte head whose last field is the stop count. */
uint32_t LegacyStops(const uint8_t *body, uint32_t bodySize, uint32_t stopSize) {
    if (bodySize < FFP_LEGACY_HEAD) return 0;
    const uint32_t stops = ReadU16(body + FFP_LEGACY_HEAD - 2);
    return StopCountFits(stops) && bodySize - FFP_LEGACY_HEAD >= stops * stopSize ? stops : 0;
}

uint32_t FinishConverted(const FillRecord &fill, uint8_t *out) {
    const uint32_t partSize = GduGetFountainFillSize(&fill.fountain);
    std::memcpy(out + FFP_NAME_SIZE, &fill.fountain, partSize);
    return FFP_NAME_SIZE + partSize;
}

/* Name, trimmed to 31 characters, of the box's edit field. */
std::string BoxText(HWND box) {
    char name[FFP_NAME_SIZE] = {};
    GetWindowTextA(box, name, sizeof name);
    return name;
}

}  // namespace

uint32_t FfpConvertRecord(uint16_t version, const void *recordBytes, uint32_t size, uint8_t *out) {
    const auto *record = static_cast<const uint8_t *>(recordBytes);
    if (!record || !out || size < FFP_NAME_SIZE) return 0;
    std::memset(out, 0, FFP_RECORD_MAX);
    std::memcpy(out, record, FFP_NAME_SIZE);
    out[FFP_NAME_SIZE - 1] = 0;
    const uint8_t *body = record + FFP_NAME_SIZE;
    const uint32_t bodySize = size - FFP_NAME_SIZE;

    switch (version) {
    case 3: {
        if (!CurrentRecordStops(record, size)) return 0;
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
    const std::string name = ResString(IDS_FFILL_PRESET_BUILTIN, "Black to White");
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

int FfpLoad(FountainDialogRecord *record) {
    if (!record) return 0;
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
            if (converted && RecListAppend(list, out, converted) < 0) {
                RecListDestroy(list);
                list = 0;
            }
        }
    }
    RecListDestroy(stored);
    record->presets = list ? list : FfpBuiltInList();
    return list != 0;
}

void FfpFillBox(HWND dialog, FountainDialogRecord *record) {
    HWND box = GetDlgItem(dialog, FFD_PRESET_BOX);
    if (!box || !record || !record->presets) return;
    SendMessageA(box, CB_LIMITTEXT, FFP_NAME_SIZE - 1, 0);
    const int32_t count = RecListGetCount(record->presets);
    for (int32_t i = 0; i < count; ++i) {
        char name[FFP_NAME_SIZE] = {};
        if (RecListGetCopy(record->presets, i, name, sizeof name) <= 0) continue;
        name[FFP_NAME_SIZE - 1] = 0;
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
}

int FfpApply(HWND dialog, FountainDialogRecord *record) {
    if (!record || !record->part || !record->presets) return 0;
    const LRESULT index = SendDlgItemMessageA(dialog, FFD_PRESET_BOX, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return 0;
    uint8_t preset[FFP_RECORD_MAX];
    const int32_t size = RecListGetCopy(record->presets, static_cast<int32_t>(index), preset, sizeof preset);
    // Only a record whose size matches its own stop count is copied: the part has room
    // for 101 stops and no more.
    if (size <= 0 || !CurrentRecordStops(preset, static_cast<uint32_t>(size))) return 0;
    std::memcpy(record->part, preset + FFP_NAME_SIZE, static_cast<uint32_t>(size) - FFP_NAME_SIZE);
    return 1;
}

int FfpAdd(HWND dialog, FountainDialogRecord *record) {
    HWND box = GetDlgItem(dialog, FFD_PRESET_BOX);
    if (!box || !record || !record->part || !record->presets) return 0;
    const std::string name = BoxText(box);
    if (name.empty()) return 0;
    const uint32_t stops = record->part->stopCount;
    if (!StopCountFits(stops)) return 0;

    MemHandle handle = 0;
    uint8_t *buffer = nullptr;
    if (!MemAllocLockChecked(&handle, &buffer, FFP_RECORD_MAX, "ffill", __LINE__)) return 0;
    std::memset(buffer, 0, FFP_NAME_SIZE);
    lstrcpynA(reinterpret_cast<char *>(buffer), name.c_str(), FFP_NAME_SIZE);
    std::memcpy(buffer + FFP_NAME_SIZE, record->part, GduGetFountainFillSize(record->part));
    const uint32_t size = FfpRecordSize(stops);

    int changed = 0;
    const LRESULT found = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (found == CB_ERR) {
        const LRESULT index = SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (index >= 0) {
            if (RecListInsert(record->presets, static_cast<int32_t>(index), buffer, size) >= 0) {
                changed = 1;
            } else {
                SendMessageA(box, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
            }
        }
    } else {
        const std::string text = ResString(IDS_FFILL_PRESET_REPLACE_ASK, "Replace the preset of this name?");
        const std::string caption = ResString(IDS_FFILL_CAPTION, "Fountain Fill");
        if (UiMessageBox(dialog, text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL) ==
            IDOK) {
            // The preset keeps the name the box shows for it.
            char shown[FFP_NAME_SIZE] = {};
            if (SendMessageA(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(found), 0) < static_cast<LRESULT>(FFP_NAME_SIZE) &&
                SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(found), reinterpret_cast<LPARAM>(shown)) > 0)
                std::memcpy(buffer, shown, FFP_NAME_SIZE);
            changed = RecListReplace(record->presets, static_cast<int32_t>(found), buffer, size) >= 0;
        } else {
            SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        }
    }
    MemUnlockFree(&handle);
    if (changed) record->presetsModified = 1;
    SetFocus(box);
    return changed;
}

int FfpDelete(HWND dialog, FountainDialogRecord *record) {
    HWND box = GetDlgItem(dialog, FFD_PRESET_BOX);
    if (!box || !record || !record->presets) return 0;
    const std::string name = BoxText(box);
    if (name.empty()) return 0;
    const LRESULT found = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (found == CB_ERR) return 0;

    // The name goes in where the text has "%s"; it is never used as a format.
    std::string text = ResString(IDS_FFILL_PRESET_DELETE_ASK, "Delete the preset \"%s\"?");
    const size_t mark = text.find("%s");
    if (mark != std::string::npos) text.replace(mark, 2, name);
    const std::string caption = ResString(IDS_FFILL_CAPTION, "Fountain Fill");
    if (UiMessageBox(dialog, text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL) != IDOK)
        return 0;
    if (RecListRemove(record->presets, static_cast<int32_t>(found), nullptr, 0) < 0) return 0;
    SendMessageA(box, CB_DELETESTRING, static_cast<WPARAM>(found), 0);
    SetWindowTextA(box, "");
    record->presetsModified = 1;
    return 1;
}

int FfpSave(FountainDialogRecord *record) {
    if (!record) return 0;
    int written = 0;
    if (record->presets && record->presetsModified) {
        char dir[MAX_PATH];
        CfgGetCustomDir(dir, sizeof dir);
        written = RecListSaveFile(dir, FFP_FILE_NAME, nullptr, 0, FFP_VERSION, record->presets);
    }
    RecListDestroy(record->presets);
    record->presets = 0;
    record->presetsModified = 0;
    return written;
}
