// PANOSE sources and matching. The database file stays open between lookups with only its
// bucket directory and one bucket buffer in memory; the built-in list is a resource of the
// resource library. Every count, offset and name read from either is checked against the
// bucket or resource that holds it: a name that does not end inside it matches nothing.
#include "graphics/fonts/panose.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/base.h"

namespace {

// Finds the PANOSE number of a face name and ranks candidate numbers by their distance from a
// requested one. PanLookup asks the database file, the built-in list and the installed font in
// that order, and falls back to the no-fit number. The first two sources answer after PanDbOpen
// has filled g_db and g_list, and compare names in the form PanNormalizeName gives. For matching,
// PanMatchInit must first mark a state; PanDistance then adds up weighted digit penalties from the
// PanPenaltyDb block, and PanFindBest calls it for each candidate, tightening the state's
// threshold as its result list fills.
const uint8_t kDefaultNumber[PAN_DIGITS] = {2, 7, 4, 9, 2, 5, 5, 2, 4, 4};

// Joins single bytes, low byte first, so the address needs no alignment: 0x11, 0x01 gives 0x0111.
uint16_t Rd16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Rd32(const uint8_t *p) { return Rd16(p) | (static_cast<uint32_t>(Rd16(p + 2)) << 16); }

// ---- The database file ----

struct Database {
    // An invalid handle means closed, and PanDbFind tests for it. The bucket buffer is overwritten
    // by each lookup, so names found in it last until the next read.
    HANDLE file = INVALID_HANDLE_VALUE;
    uint16_t bucketSize = 0;
    std::vector<uint32_t> directory;
    std::vector<uint8_t> bucket;
};
Database g_db;

// ---- The built-in list ----

struct BuiltInList {
    // Points straight into the locked resource, so there is nothing to free. PanDbClose leaves it
    // loaded.
    bool loaded = false;
    const uint8_t *data = nullptr;
    uint32_t size = 0;
};
BuiltInList g_list;

bool ReadAt(HANDLE file, uint32_t offset, void *buffer, DWORD size, DWORD *got) {
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    DWORD read = 0;
    if (!ReadFile(file, buffer, size, &read, nullptr)) return false;
    // A caller that passes got accepts a short read and must check the length itself; without got,
    // a short read is a failure.
    if (got)
        *got = read;
    else if (read != size)
        return false;
    return true;
}

bool OpenDatabase() {
    char dir[MAX_PATH] = "";
    CfgGetDataDir(dir, sizeof dir);
    char path[MAX_PATH + 64];
    std::snprintf(path, sizeof path, "%s%s", dir, LoadStr(IDS_PAN_DB_NAME));
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    uint8_t header[20];
    bool ok = ReadAt(file, 0, header, sizeof header, nullptr);
    const uint16_t bucketSize = ok ? Rd16(header + 8) : 0;
    const uint32_t dirAt = ok ? Rd32(header + 12) : 0;
    const uint16_t dirSize = ok ? Rd16(header + 16) : 0;
    const uint16_t buckets = ok ? Rd16(header + 18) : 0;
    // A bucket count of 0 would leave nothing to take a name's hash modulo.
    ok = ok && Rd16(header) == 0x6512 && Rd16(header + 2) == 4 && Rd16(header + 6) != 0 && bucketSize != 0 &&
         dirAt != 0 && buckets != 0 && dirSize == 4u * buckets;
    // The header check has made the directory exactly four bytes per bucket, so the loop that
    // fills g_db.directory stays inside this buffer.
    std::vector<uint8_t> raw(ok ? dirSize : 0);
    ok = ok && ReadAt(file, dirAt, raw.data(), dirSize, nullptr);
    if (!ok) {
        CloseHandle(file);
        return false;
    }
    // g_db is touched after the last check, so a rejected file leaves it in the closed state.
    g_db.file = file;
    g_db.bucketSize = bucketSize;
    g_db.directory.resize(buckets);
    for (uint16_t i = 0; i < buckets; ++i) g_db.directory[i] = Rd32(raw.data() + 4 * i);
    g_db.bucket.assign(bucketSize, 0);
    return true;
}

bool LoadBuiltInList() {
    if (g_list.loaded) return true;
    HINSTANCE module = UtilGetResourceModule();
    HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(IDR_PAN_LIST), MAKEINTRESOURCEA(RT_PAN_LIST));
    HGLOBAL res = info ? LoadResource(module, info) : nullptr;
    const uint8_t *data = res ? static_cast<const uint8_t *>(LockResource(res)) : nullptr;
    const uint32_t size = info ? SizeofResource(module, info) : 0;
    if (!data || size < 24) return false;
    g_list.data = data;
    g_list.size = size;
    g_list.loaded = true;
    return true;
}

// The name at offset inside an area of size bytes, or null when it does not end there.
const char *NameIn(const uint8_t *area, uint32_t size, uint32_t offset) {
    // Also keeps size - offset from wrapping in the search below.
    if (offset >= size) return nullptr;
    const void *end = std::memchr(area + offset, 0, size - offset);
    return end ? reinterpret_cast<const char *>(area + offset) : nullptr;
}

bool SameNormalized(const char *normalizedRequest, const char *name) {
    // The same size as the request buffers of the callers, so overlong names are cut at the same
    // point on both sides and still compare equal.
    char n[256];
    PanNormalizeName(name, n, sizeof n);
    return std::strcmp(normalizedRequest, n) == 0;
}

// Suffix string of a weight class and slant (table of the style suffixes).
unsigned SuffixId(int weightClass, int slant) {
    unsigned upright;
    switch (weightClass) {
    case 2: upright = 27932; break;
    case 3: upright = 27934; break;
    case 4: upright = 27936; break;
    case 6: upright = 27938; break;
    case 7: upright = 27940; break;
    case 8: upright = 27930; break;
    case 9: upright = 27942; break;
    case 10:
    case 11: upright = 27944; break;
    default: upright = 27928; break;
    }
    // Each upright string is followed by its slanted one: class 6 with slant 1 gives 27938 + 1 =
    // 27939. Any slant other than 1 gets the upright string.
    return upright + (slant == 1 ? 1 : 0);
}

void SuffixStyle(unsigned id, int *weightClass, int *slant) {
    // The reverse of SuffixId, so the order must follow its numbers: 27939 is 11 past the first,
    // 11 / 2 = 5 picks class 6, and the remainder 1 is the slant. Classes 10 and 11 share a
    // string, which reads back as 10.
    static const int kClasses[] = {5, 8, 2, 3, 4, 6, 7, 9, 10};  // pairs from 27928 on
    *weightClass = kClasses[(id - IDS_PAN_SUFFIX_FIRST) / 2];
    *slant = static_cast<int>((id - IDS_PAN_SUFFIX_FIRST) % 2);
}

}  // namespace

// ---- Names ----

void PanNormalizeName(const char *name, char *out, size_t size) {
    if (!out || size == 0) return;
    size_t n = 0;
    // A null name gives an empty result. Spaces and hyphens do not count toward the size, and a
    // name that is too long is cut but still terminated.
    for (const char *p = name ? name : ""; *p && n + 1 < size; ++p) {
        if (*p == ' ' || *p == '-') continue;
        // The cast matters because toupper is undefined for negative values, which characters
        // above 127 have where char is signed.
        out[n++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    }
    out[n] = 0;
}

uint16_t PanHashName(const char *normalized) {
    uint16_t h = 0;
    // Cut to 16 bits after each character: "AB" gives 65, then 8 + 2080 + 66 = 2154. Characters
    // count as signed, so those above 127 subtract. The result selects the bucket in PanDbFind, so
    // any change here sends lookups to the wrong one.
    for (const char *p = normalized; p && *p; ++p)
        h = static_cast<uint16_t>((h >> 3) + (h << 5) + static_cast<signed char>(*p));
    return h;
}

int PanGetStyleSuffix(int weightClass, int slant, char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::snprintf(buffer, static_cast<size_t>(size), "%s", LoadStr(SuffixId(weightClass, slant)));
    // Measures what was stored, so a suffix cut by a small buffer returns the cut length.
    return static_cast<int>(std::strlen(buffer));
}

int PanParseStyleSuffix(char *name, int *weightClass, int *slant) {
    if (!name) return 0;
    const size_t length = std::strlen(name);
    for (unsigned id = IDS_PAN_SUFFIX_FIRST; id <= IDS_PAN_SUFFIX_LAST; ++id) {
        const char *suffix = LoadStr(id);
        const size_t n = std::strlen(suffix);
        // Skipping suffixes longer than the name keeps length - n from wrapping in the next test.
        if (n == 0 || n > length) continue;
        const char *first = std::strstr(name, suffix);
        if (first != name + (length - n)) continue;
        // Cuts the caller's string in place. When no suffix matches, the name and both outputs
        // stay as they were.
        name[length - n] = 0;
        int w, s;
        SuffixStyle(id, &w, &s);
        if (weightClass) *weightClass = w;
        if (slant) *slant = s;
        return 1;
    }
    return 0;
}

// ---- Sources ----

// Every open mapper context holds the database open: the last close closes it.
static int g_dbUsers;

int PanDbOpen() {
    // Fails before the user count goes up, so a failed open must not be paired with PanDbClose.
    if (!LoadBuiltInList()) return 25018;
    // The result is ignored on purpose of the lookup order: without the file PanDbFind returns 0
    // and PanLookup goes on to the other sources. Later opens do not retry while a user remains.
    if (g_dbUsers++ == 0) OpenDatabase();
    return 0;
}

void PanDbClose() {
    // A close without an open falls through to the reset, which does nothing harmful to an already
    // closed database.
    if (g_dbUsers > 0 && --g_dbUsers > 0) return;
    if (g_db.file != INVALID_HANDLE_VALUE) CloseHandle(g_db.file);
    g_db = Database();
}

int PanDbFind(const char *faceName, int weightClass, int slant, uint8_t panose[PAN_DIGITS]) {
    if (g_db.file == INVALID_HANDLE_VALUE || g_db.directory.empty()) return 0;
    char normalized[256];
    PanNormalizeName(faceName, normalized, sizeof normalized);
    // The directory size is the modulus, which is why the emptiness test above comes first. A name
    // that normalizes to nothing goes to bucket 0.
    const size_t index = normalized[0] ? PanHashName(normalized) % g_db.directory.size() : 0;
    const uint32_t quarter = g_db.directory[index];
    // Directory entries count in units of four bytes, and 0 marks an empty bucket. The upper bound
    // keeps quarter * 4 within 32 bits.
    if (quarter == 0 || quarter > 0x3FFFFFFFu) return 0;
    DWORD got = 0;
    if (!ReadAt(g_db.file, quarter * 4, g_db.bucket.data(), g_db.bucketSize, &got) || got < 2) return 0;
    const uint8_t *b = g_db.bucket.data();
    uint32_t count = Rd16(b);
    // A bucket may be cut short by the end of the file, so the stored count is limited to the
    // entries that were really read.
    if (count > (got - 2) / sizeof(PanDbEntry)) count = (got - 2) / sizeof(PanDbEntry);
    for (uint32_t i = 0; i < count; ++i) {
        PanDbEntry e;
        // Entries start two bytes into the bucket, so they are copied out rather than read through
        // a pointer that may be misaligned.
        std::memcpy(&e, b + 2 + i * sizeof e, sizeof e);
        // Weight class 0 and slant -1 accept any entry; with both given, the first entry of that
        // name in bucket order wins.
        if (weightClass != 0 && e.weightClass != weightClass) continue;
        if (slant != -1 && e.slant != slant) continue;
        // Name offsets count from the start of the bucket, including its two-byte count.
        const char *name = NameIn(b, got, e.nameOffset);
        if (!name || !SameNormalized(normalized, name)) continue;
        std::memcpy(panose, e.panose, PAN_DIGITS);
        return 1;
    }
    return 0;
}

int PanListFindIn(const uint8_t *data, uint32_t size, const char *faceName, uint8_t panose[PAN_DIGITS]) {
    if (!data || size < 24) return 0;
    // Entries and the name area must lie inside the list; the count is cut to what fits.
    uint32_t count = Rd16(data + 6), namesSize = Rd16(data + 20), namesAt = Rd16(data + 22);
    if (count > (size - 24) / sizeof(PanDbEntry)) count = (size - 24) / sizeof(PanDbEntry);
    // The start is clamped before the length, otherwise size - namesAt could wrap.
    if (namesAt > size) namesAt = size;
    if (namesSize > size - namesAt) namesSize = size - namesAt;
    char normalized[256];
    PanNormalizeName(faceName, normalized, sizeof normalized);
    const uint8_t *names = data + namesAt;
    int low = 0, high = static_cast<int>(count) - 1;
    // The search needs the entries sorted by normalized name in strcmp order. With no entries high
    // starts at -1 and the loop is skipped.
    while (low <= high) {
        const int middle = (low + high) / 2;
        PanDbEntry e;
        std::memcpy(&e, data + 24 + middle * sizeof e, sizeof e);
        // An entry whose name lies outside the name area has none: it sorts first.
        const char *name = NameIn(names, namesSize, e.nameOffset);
        char n[256] = "";
        if (name) PanNormalizeName(name, n, sizeof n);
        const int order = std::strcmp(normalized, n);
        // An empty request compares equal to an entry without a name; the second test keeps that
        // from counting as a hit.
        if (order == 0 && name) {
            std::memcpy(panose, e.panose, PAN_DIGITS);
            return 1;
        }
        if (order < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return 0;
}

int PanListFind(const char *faceName, uint8_t panose[PAN_DIGITS]) {
    return g_list.loaded ? PanListFindIn(g_list.data, g_list.size, faceName, panose) : 0;
}

int PanFromFontFile(const char *faceName, int weightClass, int slant, uint8_t panose[PAN_DIGITS]) {
    char name[32];
    std::snprintf(name, sizeof name, "%s", faceName ? faceName : "");
    // When the caller gives no style at all, it is taken from the name, and the suffix is removed
    // so that the plain family name is requested.
    if (weightClass == 0 && slant == -1) PanParseStyleSuffix(name, &weightClass, &slant);
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    // Negative asks for character height rather than cell height: 18 points at 96 dots per inch
    // give -24.
    const int height = -MulDiv(18, GetDeviceCaps(dc, LOGPIXELSY), 72);
    int weight = 0;
    // Class 5 becomes 400 and class 9 becomes 800; class 0 leaves the weight at 0, the system's
    // default.
    if (weightClass >= 2 && weightClass <= 9)
        weight = 100 * (weightClass - 1);
    else if (weightClass == 10 || weightClass == 11)
        weight = 900;
    HFONT font = CreateFontA(height, 0, 0, 0, weight, (slant & 1) ? TRUE : FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                             OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name);
    int found = 0;
    if (font) {
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICA tm;
        char realised[LF_FACESIZE] = "";
        const DWORD os2 = 0x322F534F;  // 'OS/2' as the graphics interface takes table tags
        uint8_t version[2], digits[PAN_DIGITS];
        // CreateFontA succeeds even for a face that is not installed, by substituting another, so
        // the realised name must equal the requested one. The version is read high byte first, as
        // font tables store it, and the PANOSE digits lie at offset 32 of the table.
        if (GetTextMetricsA(dc, &tm) && (tm.tmPitchAndFamily & TMPF_TRUETYPE) &&
            GetTextFaceA(dc, sizeof realised, realised) && std::strcmp(realised, name) == 0 &&
            GetFontData(dc, os2, 0, version, 2) == 2 && ((version[0] << 8) | version[1]) <= 1 &&
            GetFontData(dc, os2, 32, digits, PAN_DIGITS) == PAN_DIGITS) {
            std::memcpy(panose, digits, PAN_DIGITS);
            found = 1;
        }
        // The font must be out of the device context before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
    ReleaseDC(nullptr, dc);
    return found;
}

void PanLookup(const char *faceName, int weightClass, int slant, uint8_t panose[PAN_DIGITS]) {
    if (!panose) return;
    if (PanDbFind(faceName, weightClass, slant, panose)) return;
    // The list search takes no weight or slant, so it is asked just when the weight is open and
    // the slant is upright or open.
    if (weightClass == 0 && (slant == 0 || slant == -1) && PanListFind(faceName, panose)) return;
    if (PanFromFontFile(faceName, weightClass, slant, panose)) return;
    // The sources above write the number on success alone, so with a valid buffer the caller
    // receives either a found number or this one.
    std::memcpy(panose, kPanNoFit, PAN_DIGITS);
}

// ---- Matching ----

int PanMatchInit(PanMatchState *state, int size) {
    if (!state) return -120;
    if (size < static_cast<int>(sizeof(PanMatchState))) {
        // Clears the mark if the caller's block can hold it, so that the matching calls reject a
        // state that was not set up.
        if (size >= static_cast<int>(sizeof state->mark)) state->mark = 0;
        return -120;
    }
    size_t dbSize = 0;
    const uint8_t *db = PanPenaltyDb(&dbSize);
    if (Rd16(db) != 0x0111 || Rd16(db + 2) != 0x1234) return 0;
    state->mark = PAN_STATE_MARK;
    state->threshold = 30;
    state->noLimit = 0;
    state->useDefault = 1;
    std::memcpy(state->defaultNumber, kDefaultNumber, PAN_DIGITS);
    return static_cast<int>(sizeof(PanMatchState));
}

void PanMatchEnd(PanMatchState *state) {
    if (state) state->mark = 0;
}

int PanMatchSetThreshold(PanMatchState *state, int threshold) {
    if (!state || state->mark != PAN_STATE_MARK || threshold == -1) return 0;
    // PanDistance compares the weighted sum with this value and still accepts a distance equal to
    // it.
    state->threshold = static_cast<int16_t>(threshold);
    return 1;
}

int PanMatchSetUseDefault(PanMatchState *state, int flag) {
    if (!state || state->mark != PAN_STATE_MARK) return 0;
    // The old flag is returned so that a caller can put it back; a state without the mark also
    // returns 0.
    const int previous = state->useDefault;
    state->useDefault = static_cast<int16_t>(flag);
    return previous;
}

namespace {

struct PenaltyRecord {
    // The fixed penalties: any when a digit is 0, noFit when a digit is 1, match when both digits
    // are equal.
    int any, noFit, match;
};

// Penalty of one digit pair under one rule; false when the candidate fails.
bool DigitPenalty(const uint8_t *db, size_t dbSize, int a, int b, const uint8_t *rule, const PenaltyRecord &r,
                  uint32_t *penalty) {
    const int range = rule[0], type = rule[1];
    const uint32_t at = Rd16(rule + 2);
    const int length = static_cast<int16_t>(Rd16(rule + 4));
    // The order of the tests below decides which penalty applies. A digit above the rule's range
    // rejects the whole candidate, not just this digit.
    if (a > range || b > range) return false;
    // Type 3 has its own no-fit penalty in the first byte of its table and is handled further
    // down.
    if ((a == 1 || b == 1) && type != 3) {
        *penalty = static_cast<uint32_t>(r.noFit);
        return true;
    }
    if (a == 0 || b == 0) {
        *penalty = static_cast<uint32_t>(r.any);
        return true;
    }
    // A matrix is left out because its two digits may come from different families, where equal
    // values need not mean the same; the table decides.
    if (a == b && type != 0) {
        *penalty = static_cast<uint32_t>(r.match);
        return true;
    }
    if (type == 1) {
        *penalty = static_cast<uint32_t>(a > b ? a - b : b - a);
        return true;
    }
    if (type != 0 && type != 2 && type != 3 && type != 4) {
        *penalty = 0;
        return true;
    }
    // Offset 0 means the rule has no table. Testing at against dbSize first keeps dbSize - at from
    // wrapping.
    if (at == 0 || length <= 0 || at >= dbSize || static_cast<size_t>(length) > dbSize - at) return false;
    const uint8_t *t = db + at;
    auto triangle = [&](const uint8_t *table, int len) {
        const int m = a > b ? a : b, s = a > b ? b : a;
        // Row m holds the pairs with the smaller digits 2 to m - 1, and rows start at m = 3.
        // Digits 5 and 3 give 2 * 3 / 2 + 3 - 2 = 4, after (3,2), (4,2), (4,3) and (5,2).
        const int index = (m - 3) * (m - 2) / 2 + s - 2;
        if (index < 0 || index >= len) return false;
        *penalty = table[index];
        return true;
    };
    switch (type) {
    case 0: {
        if (a > t[0] || b > t[1] || length < 3) return false;
        // Three bytes precede the cells, the first two being the highest digit of each side. Rows
        // start at digit 2 and hold t[1] - 1 cells: a = 4, b = 3 with t[1] = 9 gives 2 * 8 + 1 =
        // 17.
        const int index = (a - 2) * (t[1] - 1) + (b - 2);
        if (index < 0 || index >= length - 3) return false;
        *penalty = t[3 + index];
        return true;
    }
    case 2: return triangle(t, length);
    case 3:
        if (a == 1 || b == 1) {
            *penalty = t[0];
            return true;
        }
        return triangle(t + 1, length - 1);
    default: {
        if (length < 2) return false;
        // The first step of difference costs t[0] and each further one t[1]: a gap of 3 with both
        // at 2 costs 2 * 2 + 2 = 6.
        const int c = a > b ? a - b : b - a;
        *penalty = c == 0 ? 0u : static_cast<uint32_t>((c - 1) * t[1] + t[0]);
        return true;
    }
    }
}

}  // namespace

uint16_t PanDistance(PanMatchState *state, const uint8_t *requested, const uint8_t *candidate, int family) {
    if (!state || state->mark != PAN_STATE_MARK || !requested || !candidate) return PAN_NO_MATCH;
    if (requested[0] < 2 || requested[0] > 127 || candidate[0] < 2 || candidate[0] > 127 || candidate[0] != family)
        return PAN_NO_MATCH;
    size_t dbSize = 0;
    const uint8_t *db = PanPenaltyDb(&dbSize);
    const int records = Rd16(db + 4);
    const uint8_t *record = nullptr;
    const uint8_t *a = requested, *b = candidate;
    for (int i = 0; i < records && 8 + 12 * (i + 1) <= static_cast<int>(dbSize); ++i) {
        const uint8_t *r = db + 8 + 12 * i;
        if (r[0] == requested[0] && r[1] == candidate[0]) {
            record = r;
            break;
        }
        // A record covers its family pair in both directions. The numbers are swapped so that a
        // belongs to the record's first family, which the remap pairs and matrix rows expect.
        if (r[0] == candidate[0] && r[1] == requested[0]) {
            record = r;
            a = candidate;
            b = requested;
            break;
        }
    }
    // Families without a record match just when all digits are identical and none of them is 1.
    if (!record) {
        for (int k = 0; k < PAN_DIGITS; ++k)
            if (requested[k] != candidate[k] || requested[k] == 1) return PAN_NO_MATCH;
        return 0;
    }
    const PenaltyRecord pen = {record[2], record[3], record[4]};
    const uint32_t weightsAt = Rd16(record + 6), remapAt = Rd16(record + 8), rulesAt = Rd16(record + 10);
    if (weightsAt == 0 || weightsAt + 10 > dbSize) return PAN_NO_MATCH;
    const uint8_t *weights = db + weightsAt;
    // The cast through 16 bits keeps a negative threshold from being sign-extended; it acts as a
    // large limit instead.
    const uint32_t limit = state->noLimit ? 0x7FFFu : static_cast<uint32_t>(static_cast<uint16_t>(state->threshold));
    int steps = 9;
    const uint8_t *pairs = nullptr;
    if (remapAt) {
        if (remapAt + 2 > dbSize) return PAN_NO_MATCH;
        // The remap sets both the number of steps and which digit positions are compared; without
        // it, positions 1 to 9 are compared with each other.
        steps = Rd16(db + remapAt);
        if (steps > 9 || remapAt + 2 + 2u * steps > dbSize) return PAN_NO_MATCH;
        pairs = db + remapAt + 2;
    }
    if (rulesAt == 0 || rulesAt + 6u * steps > dbSize) return PAN_NO_MATCH;
    uint32_t distance = 0;
    for (int k = 0; k < steps; ++k) {
        int da, dbDigit;
        if (pairs) {
            const int pa = pairs[2 * k], pb = pairs[2 * k + 1];
            if (pa >= PAN_DIGITS || pb >= PAN_DIGITS) return PAN_NO_MATCH;
            da = a[pa];
            dbDigit = b[pb];
        } else {
            da = a[k + 1];
            dbDigit = b[k + 1];
        }
        uint32_t penalty = 0;
        if (!DigitPenalty(db, dbSize, da, dbDigit, db + rulesAt + 6 * k, pen, &penalty)) return PAN_NO_MATCH;
        // The weight row has an unused first byte, hence k + 1. Between two family 2 numbers,
        // digits 5 and 3 at position 2 cost 4 * 8 = 32, which exceeds the starting threshold of
        // 30.
        distance += weights[k + 1] * penalty;
        // Penalties never lower the sum, so it can stop here; this also keeps the result within 16
        // bits.
        if (distance > limit) return PAN_NO_MATCH;
    }
    return static_cast<uint16_t>(distance);
}

int PanFindBest(PanMatchState *state, int *indices, uint16_t *distances, const uint8_t *requested, int wanted,
                const void *candidates, int count, PanAccessor accessor, int family) {
    if (!state || state->mark != PAN_STATE_MARK || wanted <= 0 || count <= 0 || !indices || !distances ||
        !accessor)
        return 0;
    // The search narrows the threshold in the caller's state, so every path after this must reach
    // the restore near the end.
    const int16_t saved = state->threshold;
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const uint8_t *number = accessor(candidates, i);
        if (!number) continue;
        const uint16_t d = PanDistance(state, requested, number, family);
        if (d == PAN_NO_MATCH) continue;
        int place = 0;
        while (place < kept && distances[place] < d) ++place;
        // Needed when noLimit is set: the threshold then rejects nothing, and a distance worse
        // than a full list gets this far.
        if (place >= wanted) continue;
        if (kept < wanted) ++kept;
        // Shifts from the end, dropping the last entry of a full list. With 4, 9, 12 kept out of 3
        // wanted, a new 9 goes to place 1 ahead of the old one, leaving 4, 9, 9.
        for (int j = kept - 1; j > place; --j) {
            indices[j] = indices[j - 1];
            distances[j] = distances[j - 1];
        }
        indices[place] = i;
        distances[place] = d;
        if (kept == wanted) {
            // A full list ending in 0 cannot be improved. Otherwise its last distance becomes the
            // threshold, so PanDistance gives up early on worse candidates.
            if (distances[kept - 1] == 0) break;
            state->threshold = static_cast<int16_t>(distances[kept - 1]);
        }
    }
    // Nothing matched the request, so the candidate nearest to the default number is chosen,
    // within the default number's own family.
    if (kept == 0 && state->useDefault) {
        state->threshold = 0x7FFF;
        uint16_t best = PAN_NO_MATCH;
        for (int i = 0; i < count; ++i) {
            const uint8_t *number = accessor(candidates, i);
            if (!number) continue;
            const uint16_t d = PanDistance(state, state->defaultNumber, number, state->defaultNumber[0]);
            // Here the earlier of two equal candidates stays, unlike in the main loop.
            if (d == PAN_NO_MATCH || (kept && d >= best)) continue;
            best = d;
            indices[0] = i;
            // The caller sees no match as the distance, which tells this choice apart from a real
            // match.
            distances[0] = PAN_NO_MATCH;
            kept = 1;
            state->threshold = static_cast<int16_t>(d);
        }
    }
    state->threshold = saved;
    // With valid arguments the result is at least 1, falling back to index 0, so callers must look
    // at the distance to learn whether anything matched.
    if (kept == 0) {
        indices[0] = 0;
        distances[0] = PAN_NO_MATCH;
        kept = 1;
    }
    return kept;
}
