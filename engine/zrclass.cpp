/* Classification systems of an overlay header and the class files (".ZRC") that
 * give the renditions of a system's classes.
 *
 * A class file is read whole before anything is applied: a damaged file (a first
 * line that does not parse, a line longer than the reader takes, a class line
 * without its four values or with a bit number outside the class field) changes
 * nothing. */
#include "engine/zroverlay.h"
#include "engine/zrint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum {
    LINE_SIZE = 132,           /* class lines hold at most 131 characters */
    CLASS_LIMIT = 0x800000,    /* |bit number| + 0x800000 must stay in the class field */
    RUNTIME_SYSTEM_WORDS = 20, /* classes 0 to 319 */
};

const char kRuntime[] = "RUNTIME";

struct ClassLine {
    char letter;
    int32_t identifier;
    uint32_t rendition;
};

/* Up to 8 characters of a system name, NUL-terminated. */
void SystemName(const char *name, char out[ZR_SYSTEM_NAME_SIZE + 1]) {
    std::memset(out, 0, ZR_SYSTEM_NAME_SIZE + 1);
    for (int i = 0; name && i < ZR_SYSTEM_NAME_SIZE && name[i]; ++i) out[i] = name[i];
}

/* Parses a "V" file's class lines; false when the file is damaged. */
bool ReadClassLines(ZrFile file, char delimiter, std::vector<ClassLine> *lines) {
    char buffer[LINE_SIZE];
    bool cut = false;
    while (_ZrReadLine(buffer, LINE_SIZE, file)) {
        /* A line that filled the buffer without its line feed went on: what follows
         * is its tail, not a line of its own. */
        if (cut) return false;
        const size_t length = std::strlen(buffer);
        cut = length == LINE_SIZE - 1 && buffer[length - 1] != '\n';
        if (buffer[0] == delimiter) continue;
        const char *at = std::strchr(buffer, delimiter);
        if (!at || delimiter == '\0') continue;
        char letter = 0, flag = 0;
        unsigned long rendition = 0;
        long bit = 0;
        if (std::sscanf(at + 1, "%c %*c%*s %*c%*s %c%7lx %*4x %ld", &letter, &flag, &rendition, &bit) != 4)
            return false;
        if (bit <= -CLASS_LIMIT || bit >= CLASS_LIMIT) return false;
        uint32_t value = static_cast<uint32_t>(rendition);
        if (flag == 'S') value |= 0x80000000u;
        const int32_t number = static_cast<int32_t>(bit < 0 ? -bit : bit);
        lines->push_back(ClassLine{letter, number + 0x800000, value});
    }
    return true;
}

bool Readable(const char *name) {
    const ZrFile f = _ZrOpenFile(name, ZR_FILE_READ);
    if (f) _ZrCloseFile(f);
    return f != 0;
}

/* A class file's renditions are references into the style sheet, so the two are one
 * set. A program started in another folder (a server started by its container) finds
 * the class file beside the style sheet its switch names, when the sheet is there; the
 * current folder's file comes first. Never beside the overlay: without their sheet the
 * references would draw every feature in the highlight colour. Empty: the bare name. */
std::string BesideStyleSheet(const char *file) {
    const char *named = _ZrGetSwitch("ZrStyleSheet");
    if (!named || Readable(file)) return std::string();
    const std::string sheet = named;
    const size_t end = sheet.find_last_of("\\/:");
    if (end == std::string::npos || !Readable(sheet.c_str())) return std::string();
    const std::string beside = sheet.substr(0, end + 1) + file;
    return Readable(beside.c_str()) ? beside : std::string();
}

}  // namespace

int32_t _ZrFindSystem(const ZrOverlayHeader *header, const char *name) {
    if (!header || !name) return 0;
    if (std::strncmp(name, "USGS-2M", ZR_SYSTEM_NAME_SIZE) == 0) name = "DYNAMAP";
    int32_t count = header->systemCount;
    if (count > ZR_MAX_SYSTEMS) count = ZR_MAX_SYSTEMS;
    for (int32_t i = 0; i < count; ++i)
        if (std::strncmp(header->systemNames[i], name, ZR_SYSTEM_NAME_SIZE) == 0) return i + 1;
    return 0;
}

int32_t _ZrWsvtAddSystem(ZrOverlayHeader *header, const char *name) {
    if (!header || !name) return 0;
    if (int32_t found = _ZrFindSystem(header, name)) return found;
    const int32_t count = header->systemCount;
    if (count < 0 || count >= ZR_MAX_SYSTEMS) return 0;
    const int32_t offset =
        count == 0 ? 0 : header->systemOffsets[count - 1] + header->systemLengths[count - 1];
    const int32_t length = std::strncmp(name, kRuntime, ZR_SYSTEM_NAME_SIZE) == 0 ? RUNTIME_SYSTEM_WORDS : 0;
    /* Offsets are 16-bit class words. */
    if (offset < 0 || offset + length > 0x7FFF) return 0;
    char copy[ZR_SYSTEM_NAME_SIZE + 1];
    SystemName(name, copy);
    std::memcpy(header->systemNames[count], copy, ZR_SYSTEM_NAME_SIZE);
    header->systemOffsets[count] = static_cast<int16_t>(offset);
    header->systemLengths[count] = static_cast<int16_t>(length);
    _ZrDebugf("_ZrWsvtAddSystem: %s offset=%d length=%d", copy, static_cast<int>(offset),
              static_cast<int>(length));
    header->systemCount = count + 1;
    return header->systemCount;
}

int ZrSetRendition(ZrOverlayRecord *overlay, const char *system, const char *file) {
    if (!overlay) return 0;
    ZrFile f = file ? _ZrOpenFile(file, ZR_FILE_READ) : 0;
    if (!f) {
        ZrDebug("ZrSetRendition: Cannot open ZRC file");
        return 0;
    }
    char first[LINE_SIZE];
    char separator = 0, delimiter = 0, kind = 0;
    bool damaged = !_ZrReadLine(first, LINE_SIZE, f) ||
                   std::sscanf(first, "%c%c %*d%c", &separator, &delimiter, &kind) != 3;
    std::vector<ClassLine> lines;
    if (!damaged && kind == 'V') damaged = !ReadClassLines(f, delimiter, &lines);
    _ZrCloseFile(f);
    if (damaged) {
        _ZrDebugf("*ZrSetRendition: Damaged ZRC file %s", file);
        return 0;
    }

    int result = 1;
    char name[ZR_SYSTEM_NAME_SIZE + 1];
    SystemName(system, name);
    const int32_t s = _ZrFindSystem(&overlay->header, name);
    for (const ClassLine &line : lines) {
        if (s == 0) continue;
        const int32_t identifier = (s << 24) | line.identifier;
        if (!_ZrCTableUpdate(overlay, nullptr, line.letter, identifier, line.rendition)) result = 0;
    }
    return result;
}

int _ZrSetRenditionFile(ZrOverlayRecord *overlay, const char *system) {
    char name[ZR_SYSTEM_NAME_SIZE + 1];
    SystemName(system, name);
    char file[ZR_SYSTEM_NAME_SIZE + 5];
    std::snprintf(file, sizeof file, "%s.ZRC", name);
    const std::string beside = BesideStyleSheet(file);
    return ZrSetRendition(overlay, name, beside.empty() ? file : beside.c_str());
}

void _ZrReloadRenditions(ZrOverlayRecord *overlay) {
    if (!overlay) return;
    for (int i = 0; i < ZR_MAX_SYSTEMS; ++i) {
        ZrVRTable *holder = overlay->vrtables[i];
        if (!holder || !holder->table) continue;
        if (overlay->ctables[i] && overlay->ctables[i] != holder->table) _ZrFree(overlay->ctables[i]);
        overlay->ctables[i] = holder->table;
        char name[ZR_SYSTEM_NAME_SIZE + 1];
        SystemName(overlay->header.systemNames[i], name);
        _ZrSetRenditionFile(overlay, name);
    }
}
