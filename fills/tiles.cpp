// The tile index and the filter session of the fill dialogs.
#include "fills/tiles.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "fills/fillimage.h"
#include "fills/fillrec.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/fillimport.h"

namespace {

// Keeps a numbered list of tile files in an ini file and turns its entries into images through the
// filter manager. The paths are built on first use and kept in file-wide buffers, which Ready()
// checks. Tile keys run from 0 without gaps: appending takes the next number, removing moves the
// later entries down. Loading goes from index to path to Import(), which opens, imports and closes
// one request.
constexpr char kSection[] = "Tiles";

// An empty string means not set up. The folder ends in a backslash, so names are joined to it
// directly.
char g_folder[MAX_PATH];
char g_index[MAX_PATH];
char g_settings[MAX_PATH];

// A failed setup leaves a buffer empty, so the next call tries again.
bool Ready() { return (g_folder[0] != '\0' && g_index[0] != '\0') || TileSetupPaths(); }

int ReadInt(const char *key, int fallback) {
    return Ready() ? static_cast<int>(GetPrivateProfileIntA(kSection, key, fallback, g_index)) : fallback;
}

// Writes to g_index without checking it, so callers must have been through Ready() first.
void WriteInt(const char *key, int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WritePrivateProfileStringA(kSection, key, text, g_index);
}

// The buffer must hold 16 bytes; the longest int takes 12 with its terminator.
void KeyOf(int index, char *key) { std::snprintf(key, 16, "%d", index); }

/* Number of keys in the [Tiles] section. */
int KeyCount() {
    // Without a key name Windows returns all names of the section, each ended by a zero. A cut
    // list for 4096 bytes returns 4094, so the buffer grows fourfold, up to 16 MB at most.
    std::vector<char> names(4096);
    for (;;) {
        const DWORD got = GetPrivateProfileStringA(kSection, nullptr, "", names.data(),
                                                   static_cast<DWORD>(names.size()), g_index);
        // size - 2 means the list was cut short.
        if (got + 2 < names.size() || names.size() >= (1u << 24)) {
            int keys = 0;
            for (DWORD i = 0; i < got; ++i)
                if (names[i] == '\0') ++keys;
            // Counts a last name whose zero is not part of the returned length.
            if (got > 0 && names[got - 1] != '\0') ++keys;
            return keys;
        }
        names.resize(names.size() * 4);
    }
}

/* "nTiles", at most the number of keys there are: every tile has a key of its own, and a
 * damaged count must not send the walks below through billions of missing keys. */
int TileTotal() {
    const int count = ReadInt("nTiles", 0);
    if (count <= 0) return 0;
    const int keys = KeyCount();
    // nTiles is a key itself, so the bound is slightly loose: three tiles and a count of 1000000
    // give 4.
    return count < keys ? count : keys;
}

bool Exists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

// Joins two parts into a MAX_PATH buffer; false when they do not fit.
bool Join(char *out, const char *a, const char *b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    // The sum leaves out the terminator, so 259 characters are the most that fit.
    if (la + lb >= MAX_PATH) return false;
    std::memcpy(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return true;
}

UdxImage *Import(const char *path, uint32_t flags) {
    if (path == nullptr || path[0] == '\0' || !Exists(path)) return nullptr;
    if (!FillFilterSessionStart(nullptr)) return nullptr;
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%s", path);
    FltFileRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = sizeof request;
    request.flags = flags;
    request.fileName = name;
    if (flags == FLT_REQ_PICTURE_PREVIEW) {
        request.preview[2] = 48;
        request.preview[3] = 48;
    }
    // The manager imports only a file it has opened; the import's answer says whether
    // both worked.
    FltOpenFile(&request);
    UdxImage *image = nullptr;
    if (FltImportFile(&request)) image = static_cast<UdxImage *>(request.result);
    // Closed whether or not the import worked; the image has already been taken from the request.
    FltCloseFile(&request);
    return image;
}

}  // namespace

int TileSetupPaths() {
    g_folder[0] = g_index[0] = g_settings[0] = '\0';
    char dir[MAX_PATH] = "";
    if (CfgGetTessiDir(dir, sizeof dir) <= 0 || !Join(g_settings, dir, "Tessivan.ini")) {
        g_settings[0] = '\0';
        return 0;
    }
    // When only this part fails, g_settings stays filled, so the settings path remains usable
    // without a tile folder.
    if (CfgGetCustomDir(dir, sizeof dir) <= 0 || !Join(g_folder, dir, "tiles\\") ||
        !Join(g_index, g_folder, "tiles.ini")) {
        g_folder[0] = g_index[0] = '\0';
        return 0;
    }
    return 1;
}

const char *TileFolder() {
    Ready();
    return g_folder;
}

const char *TileIndexPath() {
    Ready();
    return g_index;
}

const char *TileSettingsPath() {
    Ready();
    return g_settings;
}

void TileGetPath(int index, char *path, int size) {
    if (path == nullptr || size <= 0) return;
    // Cleared first, so an empty path tells callers that there is no such tile.
    path[0] = '\0';
    if (index < 0 || !Ready()) return;
    char key[16], value[MAX_PATH] = "";
    KeyOf(index, key);
    GetPrivateProfileStringA(kSection, key, "", value, sizeof value, g_index);
    if (value[0] == '\0') return;
    // A drive letter and a colon: the path as it is.
    if (std::strlen(value) > 1 && value[1] == ':')
        std::snprintf(path, static_cast<size_t>(size), "%s", value);
    else
        std::snprintf(path, static_cast<size_t>(size), "%s%s", g_folder, value);
}

int TileCount() {
    int count = TileTotal();
    // Runs downwards because TileRemove() shifts later entries down. With three tiles and number 1
    // missing, number 2 becomes 1, already checked, and the walk goes on at 0.
    for (int i = count - 1; i >= 0; --i) {
        char path[MAX_PATH];
        TileGetPath(i, path, sizeof path);
        if (path[0] != '\0' && Exists(path)) continue;
        TileRemove(i);
        count = TileTotal();
    }
    return count;
}

void TileRemove(int index) {
    const int count = TileTotal();
    if (count <= 0 || index < 0) return;
    const int current = ReadInt("defaultTile", 0);
    // The default follows its tile: removing 1 turns a default of 3 into 2, and removing the
    // default itself gives 0.
    if (current != 0 && current >= index) WriteInt("defaultTile", current == index ? 0 : current - 1);
    if (index >= count) return;
    // Going upwards, each value is read before its key is overwritten.
    for (int j = index + 1; j < count; ++j) {
        char from[16], to[16], value[MAX_PATH] = "";
        KeyOf(j, from);
        KeyOf(j - 1, to);
        GetPrivateProfileStringA(kSection, from, "", value, sizeof value, g_index);
        WritePrivateProfileStringA(kSection, to, value, g_index);
    }
    char last[16];
    KeyOf(count - 1, last);
    // A null value deletes the key, which has become a duplicate or was the removed tile itself.
    WritePrivateProfileStringA(kSection, last, nullptr, g_index);
    WriteInt("nTiles", count - 1);
}

int TileAppend(const char *path) {
    if (path == nullptr || path[0] == '\0' || !Ready()) return -1;
    // Name and extension of the chosen file.
    const char *name = path;
    for (const char *p = path; *p != '\0'; ++p)
        if (*p == '\\' || *p == '/' || *p == ':') name = p + 1;
    char inFolder[MAX_PATH];
    // A file in the tile folder is stored by its bare name, which TileGetPath() joins to the
    // folder again; others keep the path as given.
    const bool local = Join(inFolder, g_folder, name) && lstrcmpiA(inFolder, path) == 0;
    const int index = TileTotal();
    char key[16];
    KeyOf(index, key);
    // The entry is written before the count, so a failure here leaves the count unchanged.
    if (!WritePrivateProfileStringA(kSection, key, local ? name : path, g_index)) return -1;
    WriteInt("nTiles", index + 1);
    return index;
}

// Answers -1 for a file that does not exist, 0 for a missing argument or a failed import and 1
// with an image.
int TileImportFile(const char *path, UdxImage **image) {
    if (image == nullptr) return 0;
    *image = nullptr;
    if (path == nullptr || path[0] == '\0') return 0;
    if (!Exists(path)) return -1;
    *image = Import(path, FLT_REQ_PICTURE);
    return *image != nullptr ? 1 : 0;
}

UdxImage *TileLoad(int index) {
    char path[MAX_PATH];
    TileGetPath(index, path, sizeof path);
    UdxImage *image = nullptr;
    TileImportFile(path, &image);
    return image;
}

UdxImage *TileLoadThumbnail(int index) {
    char path[MAX_PATH];
    TileGetPath(index, path, sizeof path);
    return Import(path, FLT_REQ_PICTURE_PREVIEW);
}

// Without a stored default, tile 0 is used.
UdxImage *TileLoadDefault() { return TileLoad(ReadInt("defaultTile", 0)); }

void InitFullColorFillFromTiles(TiledFill *part) {
    if (part == nullptr) return;
    InitTiledFill(part);
    UdxImage *image = TileLoadDefault();
    // A picture of 0 stands for no image; the rest of the part is initialised either way.
    part->picture = image != nullptr ? FillAddImageEntry(image) : 0;
}

int FillFilterSessionStart(const char *applicationName) {
    // Needed first, as g_settings is empty until the paths are built.
    Ready();
    return FltStartSession(2, applicationName, g_settings);
}
