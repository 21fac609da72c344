/* The preset box of the fountain-fill dialog over the presets list (ffpresets.h). */
#include "fills/ui/ffpresetbox.h"

#include <cstring>
#include <string>

#include "base/base.h"
#include "resources/resource.h"
#include "graphics/gdi/gdi.h"

namespace {

/* Name, trimmed to 31 characters, of the box's edit field. */
std::string BoxText(HWND box) {
    // GetWindowTextA cuts longer text to fit and ends it with a zero, so the result always fits
    // the name field of a preset record.
    char name[FFP_NAME_SIZE] = {};
    GetWindowTextA(box, name, sizeof name);
    return name;
}

}  // namespace

// The other functions here use an index in the box directly as an index in the list, so both must
// keep the same order.
void FfpFillBox(HWND dialog, FountainDialogRecord *record) {
    HWND box = GetDlgItem(dialog, FFD_PRESET_BOX);
    if (!box || !record || !record->presets) return;
    // One less than the name field, leaving room for the closing zero.
    SendMessageA(box, CB_LIMITTEXT, FFP_NAME_SIZE - 1, 0);
    const int32_t count = RecListGetCount(record->presets);
    for (int32_t i = 0; i < count; ++i) {
        char name[FFP_NAME_SIZE] = {};
        if (RecListGetCopy(record->presets, i, name, sizeof name) <= 0) continue;
        // The name comes from stored data, so the terminator is set here before the box reads it
        // as a string.
        name[FFP_NAME_SIZE - 1] = 0;
        SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
}

int FfpApply(HWND dialog, FountainDialogRecord *record) {
    if (!record || !record->part || !record->presets) return 0;
    // CB_ERR means that no entry is selected, as when the user has typed a name without picking
    // one; the part then stays as it is.
    const LRESULT index = SendDlgItemMessageA(dialog, FFD_PRESET_BOX, CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return 0;
    uint8_t preset[FFP_RECORD_MAX];
    const int32_t size = RecListGetCopy(record->presets, static_cast<int32_t>(index), preset, sizeof preset);
    // Only a record whose size matches its own stop count is copied: the part has room
    // for 101 stops and no more.
    if (size <= 0 || !FfpRecordStops(preset, static_cast<uint32_t>(size))) return 0;
    // A record is the fixed-size name followed by the part, so the part begins at FFP_NAME_SIZE
    // and takes up the rest.
    std::memcpy(record->part, preset + FFP_NAME_SIZE, static_cast<uint32_t>(size) - FFP_NAME_SIZE);
    return 1;
}

int FfpAdd(HWND dialog, FountainDialogRecord *record) {
    HWND box = GetDlgItem(dialog, FFD_PRESET_BOX);
    if (!box || !record || !record->part || !record->presets) return 0;
    const std::string name = BoxText(box);
    if (name.empty()) return 0;
    const uint32_t stops = record->part->stopCount;
    if (!FfpStopCountFits(stops)) return 0;

    MemHandle handle = 0;
    uint8_t *buffer = nullptr;
    if (!MemAllocLockChecked(&handle, &buffer, FFP_RECORD_MAX, "ffill", __LINE__)) return 0;
    // Clears the whole name field, so that no leftover memory after a short name ends up in the
    // stored preset.
    std::memset(buffer, 0, FFP_NAME_SIZE);
    lstrcpynA(reinterpret_cast<char *>(buffer), name.c_str(), FFP_NAME_SIZE);
    std::memcpy(buffer + FFP_NAME_SIZE, record->part, GduGetFountainFillSize(record->part));
    const uint32_t size = FfpRecordSize(stops);

    int changed = 0;
    // Starting at -1 searches the whole box, and only a full match counts, not a beginning.
    const LRESULT found = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (found == CB_ERR) {
        // The box goes first because it decides where the entry lands; the list then takes the
        // record at that same index.
        const LRESULT index = SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (index >= 0) {
            if (RecListInsert(record->presets, static_cast<int32_t>(index), buffer, size) >= 0) {
                changed = 1;
            } else {
                // The list refused the record, so the box gives up its new entry and the two stay
                // in step.
                SendMessageA(box, CB_DELETESTRING, static_cast<WPARAM>(index), 0);
            }
        }
    } else {
        const std::string text = FfpText(IDS_FFILL_PRESET_REPLACE_ASK, "Replace the preset of this name?");
        const std::string caption = FfpText(IDS_FFILL_CAPTION, "Fountain Fill");
        if (UiMessageBox(dialog, text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL) ==
            IDOK) {
            // The preset keeps the name the box shows for it.
            char shown[FFP_NAME_SIZE] = {};
            // CB_GETLBTEXT takes no buffer size, so the length is asked for first. If a preset is
            // shown as "Sunset" and the user typed "SUNSET", the stored name stays "Sunset".
            if (SendMessageA(box, CB_GETLBTEXTLEN, static_cast<WPARAM>(found), 0) < static_cast<LRESULT>(FFP_NAME_SIZE) &&
                SendMessageA(box, CB_GETLBTEXT, static_cast<WPARAM>(found), reinterpret_cast<LPARAM>(shown)) > 0)
                std::memcpy(buffer, shown, FFP_NAME_SIZE);
            // Replacing in place keeps the index, so the box needs no change.
            changed = RecListReplace(record->presets, static_cast<int32_t>(found), buffer, size) >= 0;
        } else {
            // On refusal the selection is dropped, which also clears the edit field.
            SendMessageA(box, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        }
    }
    MemUnlockFree(&handle);
    // Marks the list as changed only when a record really went in, not after a refusal or a
    // failure.
    if (changed) record->presetsModified = 1;
    SetFocus(box);
    return changed;
}

// Works from the text in the edit field, not from the box's selection, so a typed name is enough.
// The dialog's current part is not touched.
int FfpDelete(HWND dialog, FountainDialogRecord *record) {
    HWND box = GetDlgItem(dialog, FFD_PRESET_BOX);
    if (!box || !record || !record->presets) return 0;
    const std::string name = BoxText(box);
    if (name.empty()) return 0;
    const LRESULT found = SendMessageA(box, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>(name.c_str()));
    if (found == CB_ERR) return 0;

    // The name goes in where the text has "%s"; it is never used as a format.
    std::string text = FfpText(IDS_FFILL_PRESET_DELETE_ASK, "Delete the preset \"%s\"?");
    const size_t mark = text.find("%s");
    // Only the first mark is replaced; a text without one is shown as it stands.
    if (mark != std::string::npos) text.replace(mark, 2, name);
    const std::string caption = FfpText(IDS_FFILL_CAPTION, "Fountain Fill");
    if (UiMessageBox(dialog, text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION | MB_TASKMODAL) != IDOK)
        return 0;
    // The list goes first: if it fails, the box still has its entry and both keep matching
    // indices.
    if (RecListRemove(record->presets, static_cast<int32_t>(found), nullptr, 0) < 0) return 0;
    SendMessageA(box, CB_DELETESTRING, static_cast<WPARAM>(found), 0);
    SetWindowTextA(box, "");
    record->presetsModified = 1;
    return 1;
}
