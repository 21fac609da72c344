/* The texture library module: profile files, names, parameter definitions, saving,
 * deleting and the engine calls. Every name read from a file is cut to its field and
 * every count bounded, so damaged files can only make an operation fail. */
#include "fills/txrlib.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "resources/resource.h"
#include "graphics/bitmap/bitmap.h"
#include "base/base.h"
#include "fills/fillspriv.h"

namespace {

constexpr char kHeader[] = "Header";
constexpr int kValueSize = 260;     /* "P" and "F" values: room for 259 characters */
// Two names of at most TXR_NAME_SIZE - 1 characters, the dot and the terminator fit, so a section
// name built from two fields is not cut.
constexpr int kSectionSize = 2 * TXR_NAME_SIZE + 2;
constexpr int kEngineNameMax = 12;  /* an 8.3 name */
// The order matters: KindOf's index into this table becomes def->kind, which the colour
// conversions compare with TXR_RGB, TXR_HSB and TXR_CMYK. kKindValues runs parallel to it and
// gives the number of values of each kind.
constexpr const char *kKinds[] = {"NUM", "RGB", "HSB", "CMYK"};
constexpr uint16_t kKindValues[] = {1, 3, 3, 4};

// The state shared by the whole module. TxrLibStart must fill the paths and the styles library's
// name before textures can be generated; until then the paths are empty and ReadString answers 0
// for them. The counters and message ids below tie painting, generation and failure reports
// together.
struct ModuleState {
    int ready = 0;
    char stylesPath[MAX_PATH] = "";
    char wantedPath[MAX_PATH] = "";  /* where the last start looked for the styles file */
    char libraryPath[MAX_PATH] = "";
    char stylesName[TXR_NAME_SIZE] = "";
    TextureEngineRequest request = {};
    // Takes the definitions when TxrLoadParams is called without an array; the next such call
    // overwrites them.
    TextureParamDef scratch[TXR_MAX_PARAMS] = {};
    // Above zero while a texture is being made; further generations are then refused.
    int generating = 0;
    // The number of open TxrPaintScope objects. Above zero, Report stores a message instead of
    // showing it.
    int painting = 0;
    // Set once a message has been shown; further ones stay silent until TxrBeginAction clears it.
    int reported = 0;
    // The first message id held back during painting, 0 for none.
    UINT pending = 0;
};

// The state is built at the first call, so it does not depend on the order in which static objects
// of other sources are set up.
ModuleState &S() {
    static ModuleState state;
    return state;
}

// Null counts as an empty name, and the result is cut to size - 1 characters and terminated. The
// two buffers must not overlap, as snprintf does not allow it.
void CopyName(char *to, const char *from, int size = TXR_NAME_SIZE) {
    if (from == nullptr) from = "";
    std::snprintf(to, static_cast<size_t>(size), "%s", from);
}

// Case is ignored, as the profile calls do for section and key names.
bool SameName(const char *a, const char *b) { return lstrcmpiA(a, b) == 0; }

/* Key names: a letter and a number. */
struct Key {
    // A letter, up to ten digits and the terminator take 12 characters. The text lives inside the
    // object, so a temporary Key is good only until the end of the statement that creates it.
    char text[16];
    Key(char letter, int number) { std::snprintf(text, sizeof text, "%c%u", letter, static_cast<unsigned>(number)); }
    operator const char *() const { return text; }
};

// An empty library gives the form used for styles: "" and "Marble" become ".Marble", while "Mine"
// and "Marble" become "Mine.Marble".
void Section(char *out, const char *library, const char *texture) {
    std::snprintf(out, kSectionSize, "%s.%s", library, texture);
}

// Answers the length read. A missing key and an empty value both give 0 and an empty out, which is
// what ends the scans over numbered keys. The size includes the terminator, and Windows drops a
// pair of quotes around the value.
int ReadString(const char *file, const char *section, const char *key, char *out, int size) {
    out[0] = '\0';
    if (file[0] == '\0') return 0;
    return static_cast<int>(GetPrivateProfileStringA(section, key, "", out, static_cast<DWORD>(size), file));
}

// With a null key the profile call lists the section's key names. Only whether the list is empty
// matters, so it does no harm that 64 bytes may cut it.
bool SectionHasKey(const char *file, const char *section) {
    char keys[64];
    return file[0] != '\0' && GetPrivateProfileStringA(section, nullptr, "", keys, sizeof keys, file) > 0;
}

bool WriteString(const char *file, const char *section, const char *key, const char *value) {
    return file[0] != '\0' && WritePrivateProfileStringA(section, key, value, file) != FALSE;
}

// The quotes keep blanks at the ends of a name, and ReadString gets the name back without them.
// The four extra bytes hold the leading blank, both quotes and one to spare beyond the terminator
// already counted in TXR_NAME_SIZE.
bool WriteQuotedName(const char *file, const char *section, const char *key, const char *name) {
    char value[TXR_NAME_SIZE + 4];
    std::snprintf(value, sizeof value, " \"%s\"", name);
    return WriteString(file, section, key, value);
}

/* The file that holds a library's section: the styles file for the styles library. */
const char *FileOf(const char *libraryField) {
    return libraryField[0] == '\0' ? S().stylesPath : S().libraryPath;
}

/* Clamps a decimal number to the 16-bit range. */
int16_t Number16(const char *text) {
    // Text without a leading number gives 0, and 70000 gives 32767 instead of wrapping round to a
    // negative value.
    const long v = std::strtol(text, nullptr, 10);
    return static_cast<int16_t>(std::clamp<long>(v, SHRT_MIN, SHRT_MAX));
}

// Answers the index in kKinds, or -1 for an unknown kind, which makes the definition fail to load.
int KindOf(const char *text) {
    for (int i = 0; i < 4; ++i)
        if (SameName(text, kKinds[i])) return i;
    return -1;
}

// Shows at most one message per action. Inside a paint the first id is kept for TxrReportPending
// instead, because a message box runs its own message loop and could set off further painting.
void Report(UINT id) {
    ModuleState &s = S();
    if (s.reported) return;
    if (s.painting > 0) {
        if (s.pending == 0) s.pending = id;
        return;
    }
    // Set before the box opens, so that failures arising while it is on the screen add no second
    // box.
    s.reported = 1;
    s.pending = 0;
    char caption[128];
    // The caption is copied out so that it does not depend on the first LoadStr result outliving
    // the second call.
    CopyName(caption, LoadStr(IDS_TXR_CAPTION), sizeof caption);
    UiMessageBox(nullptr, LoadStr(id), caption, MB_ICONEXCLAMATION | MB_TASKMODAL);
}

/* Reads the values of one parameter (count of them, then the randomize flag) from the
 * reader into values; 0 when a value is missing. */
bool ReadValues(TxrFieldReader *reader, const TextureParamDef &def, int16_t *values, int32_t *randomize) {
    char field[kValueSize];
    for (int i = 0; i < def.valueCount; ++i) {
        // An empty field counts as missing too: "10,,30" fails at the second of three values.
        if (!TxrNextField(reader, field, sizeof field)) return false;
        int16_t v = Number16(field);
        // Parameters without a label have no range in the file, so only labelled ones are limited.
        // With a range of 0 to 100, 150 becomes 100.
        if (def.present) v = std::clamp(v, def.min, def.max);
        values[i] = v;
    }
    *randomize = TxrNextField(reader, field, sizeof field) && std::strtol(field, nullptr, 10) != 0;
    return true;
}

/* Parses a definition's kind, label and placing; the reader stays at the defaults. */
bool ReadDefinitionHead(TxrFieldReader *reader, TextureParamDef *def) {
    // The order of fields is kind, label, row, column, two limits, then the values and the
    // randomize flag for ReadValues. From "NUM,Density,0,1,100,1,50,0" come row 0, column 1 and a
    // range of 1 to 100; the reader is left at 50, with the flag 0 after it.
    char field[kValueSize];
    *def = TextureParamDef{};
    TxrNextField(reader, field, sizeof field);
    const int kind = KindOf(field);
    if (kind < 0) return false;
    def->kind = static_cast<int16_t>(kind);
    def->valueCount = kKindValues[kind];
    TxrNextField(reader, field, sizeof field);
    CopyName(def->label, field, TXR_LABEL_SIZE);
    def->present = def->label[0] != '\0';
    // A definition without a label has no place or limits, so its values follow at once: in
    // "NUM,,50,0" the next field is 50.
    if (!def->present) return true;
    int16_t numbers[4];
    for (int16_t &n : numbers) {
        if (!TxrNextField(reader, field, sizeof field)) return false;
        n = Number16(field);
    }
    def->row = static_cast<uint16_t>(std::max<int16_t>(numbers[0], 0));
    def->column = static_cast<uint16_t>(std::max<int16_t>(numbers[1], 0));
    // A negative place is as far out of the grid as a large one.
    if (numbers[0] < 0) def->row = 99;
    if (numbers[1] < 0) def->column = 99;
    // The file may give the limits in either order. Sorting them here matters because std::clamp
    // requires min not to exceed max.
    def->min = std::min(numbers[2], numbers[3]);
    def->max = std::max(numbers[2], numbers[3]);
    return true;
}

/* The number of values parameter k of a style uses: 0 when its kind is unknown. */
int ValueCountOf(const char *styleSection, int k) {
    // The kind is read from the styles file again because TxrRunEngine is handed the spec but not
    // the definitions.
    char value[kValueSize];
    if (!ReadString(S().stylesPath, styleSection, Key('P', k), value, sizeof value)) return 0;
    TxrFieldReader reader;
    TxrFieldsBegin(&reader, value);
    char field[kValueSize];
    TxrNextField(&reader, field, sizeof field);
    const int kind = KindOf(field);
    return kind < 0 ? 0 : kKindValues[kind];
}

/* The program's directory with a backslash. */
void ProgramDir(char *out, int size) {
    char path[MAX_PATH] = "";
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result that fills the buffer means the path was cut. It is dropped, because its last
    // backslash could belong to a different directory.
    if (n == 0 || n >= sizeof path) path[0] = '\0';
    char *slash = std::strrchr(path, '\\');
    if (slash != nullptr) slash[1] = '\0';
    else path[0] = '\0';
    CopyName(out, path, size);
}

/* Only a plain file name is taken: it is loaded from the program's directory, never
 * through the search path. */
bool EnginePath(const char *name, char *path, int size) {
    // The name may have at most 12 characters and no separator or drive, and "." and ".." are
    // refused as well, so the joined path stays in the program's directory.
    if (name[0] == '\0' || std::strlen(name) > static_cast<size_t>(kEngineNameMax)) return false;
    if (std::strpbrk(name, "\\/:") != nullptr || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    char dir[MAX_PATH];
    ProgramDir(dir, sizeof dir);
    if (dir[0] == '\0') return false;
    // snprintf answers the length the full path would have, so a path that had to be cut gives
    // false.
    return std::snprintf(path, static_cast<size_t>(size), "%s%s", dir, name) < size;
}

// An engine receives the address of the image handle and can replace it, so the result is checked
// again before the next engine or the bitmap code uses it. Anything but an uncompressed 24-bit
// image of the size asked for is refused.
bool IsImageOfSize(HGLOBAL image, LONG width, LONG height) {
    BITMAPINFOHEADER header;
    return image != nullptr && DibIsValid(image) && DibGetHeader(image, &header) && header.biBitCount == 24 &&
           header.biWidth == width && header.biHeight == height && header.biCompression == BI_RGB;
}

// Loads the engine, calls its entry once and unloads it. Each failing step reports its own
// message, subject to the limits Report sets. True means only that the engine answered success;
// the caller still checks the image.
bool CallEngine(const char *name, HGLOBAL *image) {
    char path[MAX_PATH];
    if (!EnginePath(name, path, sizeof path)) {
        Report(IDS_TXR_ENGINE_LOAD);
        return false;
    }
    // Keeps Windows from showing its own box for a library it cannot load, since Report does that.
    // The mode holds for the whole process, so it is put back right after the load.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE engine = LoadLibraryA(path);
    SetErrorMode(oldMode);
    // In 16-bit Windows, LoadLibrary answered values up to 32 as error codes; the test also covers
    // the null handle of Win32.
    if (reinterpret_cast<uintptr_t>(engine) <= 32) {
        Report(IDS_TXR_ENGINE_LOAD);
        return false;
    }
    auto proc = reinterpret_cast<TxrEngineProc>(reinterpret_cast<void (*)()>(GetProcAddress(engine, TXR_ENGINE_ENTRY)));
    if (proc == nullptr) {
        FreeLibrary(engine);
        Report(IDS_TXR_ENGINE_ENTRY);
        return false;
    }
    const BOOL ok = proc(image, &S().request);
    // The library is released before the message, so it is not held while the box is open.
    FreeLibrary(engine);
    if (!ok) Report(IDS_TXR_ENGINE_FAILED);
    return ok != FALSE;
}

void DrawCrossedBox(HDC dc, const RECT *rect) {
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
    MoveToEx(dc, rect->left, rect->top, nullptr);
    LineTo(dc, rect->right - 1, rect->bottom - 1);
    MoveToEx(dc, rect->right - 1, rect->top, nullptr);
    LineTo(dc, rect->left, rect->bottom - 1);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

void DrawImage(PalContext *context, HDC dc, const RECT *rect, BmpImage *image) {
    BmpDisplay *display = context != nullptr ? context->display : nullptr;
    // Set only when the display is created here, so that a display belonging to the context is not
    // destroyed at the end.
    BmpDisplay *own = nullptr;
    if (display == nullptr) display = own = BmpCreateDisplay();
    // A BmpRect includes its last row and column while a RECT does not: 0 to 10 becomes 0 to 9.
    const BmpRect target = {rect->left, rect->top, rect->right - 1, rect->bottom - 1};
    if (display == nullptr || !BmpDrawToDC(display, dc, image, &target, nullptr)) DrawCrossedBox(dc, rect);
    if (own != nullptr) BmpDestroyDisplay(own);
}

/* The image, destroyed once drawn, or the crossed box without one; answers 1. */
int DrawAndDestroy(PalContext *context, HDC dc, const RECT *rect, BmpImage *image) {
    if (image == nullptr) {
        DrawCrossedBox(dc, rect);
        return 1;
    }
    DrawImage(context, dc, rect, image);
    BmpDestroy(image);
    return 1;
}

// Counts a generation for as long as the object lives, so every way out of the surrounding block
// ends it.
struct Generating {
    Generating() { ++S().generating; }
    ~Generating() { --S().generating; }
};

/* A hidden sorted list box: names are kept in the order the files store them. */
HWND ScratchList() {
    // The caller must destroy the window.
    return CreateWindowA("LISTBOX", "", LBS_SORT | LBS_HASSTRINGS, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleA(nullptr), nullptr);
}

// Stops at the first missing or empty number, so names after a gap are not seen.
void ReadNames(HWND list, const char *file, const char *section, char letter) {
    char name[TXR_NAME_SIZE];
    for (int n = 0; ReadString(file, section, Key(letter, n), name, sizeof name) > 0; ++n)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
}

// Answers 0 for a bad index or a text of 512 characters or more. LB_GETTEXT takes no buffer size,
// so the length is asked for first; a text too long for out goes through a larger buffer and is
// cut to TXR_NAME_SIZE - 1 characters.
int ListText(HWND list, int index, char *out) {
    out[0] = '\0';
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length < 0) return 0;
    if (length >= TXR_NAME_SIZE) {
        char big[512];
        if (length >= static_cast<LRESULT>(sizeof big)) return 0;
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(big));
        CopyName(out, big);
        return 1;
    }
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(out));
    return 1;
}

// The spec is resolved first, so its library may already have been emptied when the box is filled.
// Answers the number of libraries read.
int FillLibraries(TextureSpec *spec, HWND dialog, int item, bool combo) {
    TxrResolve(spec);
    return TxrFillLibraryBox(GetDlgItem(dialog, item), combo ? 0 : 1);
}

}  // namespace

/* ---- Value syntax ---- */

void TxrFieldsBegin(TxrFieldReader *reader, const char *text) { reader->next = text != nullptr ? text : ""; }

// From " 'Wood' , 12; x" the first call gives Wood and the second 12; the semicolon ends the text,
// so later calls give nothing. Quotes do not protect a separator: a comma inside them still ends
// the field. The answer is 0 both at the end and for an empty field, but an empty field still
// moves the reader past its comma.
int TxrNextField(TxrFieldReader *reader, char *field, int size) {
    field[0] = '\0';
    const char *p = reader->next;
    if (p == nullptr) return 0;
    while (*p >= 1 && static_cast<unsigned char>(*p) <= 32) ++p;
    if (*p == '\0') {
        reader->next = p;
        return 0;
    }
    if (*p == '"' || *p == '\'') ++p;
    int n = 0;
    while (*p != '\0' && *p != ',' && *p != ';') {
        // A field that is too long is cut, but the scan goes on to its separator, so the next call
        // starts at the right place.
        if (n < size - 1) field[n++] = *p;
        ++p;
    }
    field[n] = '\0';
    if (*p == ',') reader->next = p + 1;
    else if (*p == ';') reader->next = nullptr;
    else reader->next = p;
    while (n > 0 && static_cast<unsigned char>(field[n - 1]) <= 32) field[--n] = '\0';
    if (n > 0 && (field[n - 1] == '"' || field[n - 1] == '\'')) field[--n] = '\0';
    return n > 0;
}

/* ---- Start and names ---- */

int TxrLibInit() { return TxrLibStart(true); }
int TxrLibInitQuiet() { return TxrLibStart(false); }

// Everything is cleared first, so a failed start leaves no paths from an earlier one. Answers 1
// only when the styles file exists and names its library.
int TxrLibStart(bool report) {
    ModuleState &s = S();
    s.ready = 0;
    s.stylesPath[0] = s.wantedPath[0] = s.libraryPath[0] = s.stylesName[0] = '\0';
    char dir[MAX_PATH] = "";
    if (!CfgGetCustomDir(dir, sizeof dir)) return 0;
    const size_t length = std::strlen(dir);
    const char *slash = length == 0 || dir[length - 1] != '\\' ? "\\" : "";
    char styles[MAX_PATH + 16], library[MAX_PATH + 16];
    std::snprintf(styles, sizeof styles, "%s%s%s", dir, slash, TXR_STYLES_FILE);
    std::snprintf(library, sizeof library, "%s%s%s", dir, slash, TXR_LIBRARY_FILE);
    // The buffers are 16 bytes longer than MAX_PATH so that a path which is too long shows up here
    // and is refused, rather than being cut to another name.
    if (std::strlen(styles) >= MAX_PATH || std::strlen(library) >= MAX_PATH) return 0;
    // Stored before the existence test, so that the path can still be named when the file is
    // missing.
    CopyName(s.wantedPath, styles, MAX_PATH);
    if (!MmioFileExists(styles)) {
        if (report) Report(IDS_TXR_STYLES_MISSING);
        return 0;
    }
    CopyName(s.stylesPath, styles, MAX_PATH);
    // No existence test here: the library file may be absent, and the profile calls create it at
    // the first write.
    CopyName(s.libraryPath, library, MAX_PATH);
    s.ready = ReadString(s.stylesPath, kHeader, "StylesLibraryName", s.stylesName, sizeof s.stylesName) > 0;
    return s.ready;
}

int TxrIsReady() { return S().ready; }
const char *TxrStylesPath() { return S().stylesPath; }
const char *TxrStylesPathWanted() { return S().wantedPath; }
const char *TxrLibraryPath() { return S().libraryPath; }
const char *TxrStylesLibraryName() { return S().stylesName; }

// An empty library field stands for the styles library. This method turns the field into the
// section name to read, and TxrLibraryFieldName goes the other way: with a styles library "Basic",
// "" becomes "Basic" and "Basic" becomes "". Both answer a pointer to existing text, not a copy.
const char *TxrLibraryOrStyles(const char *name) {
    return name != nullptr && name[0] != '\0' ? name : S().stylesName;
}

const char *TxrLibraryFieldName(const char *name) {
    if (name == nullptr || SameName(name, S().stylesName)) return "";
    return name;
}

void TxrGetLastUsedLibrary(char *buffer) {
    ReadString(S().stylesPath, kHeader, "LastUsedName", buffer, TXR_NAME_SIZE);
    // The styles library is handed out as the empty name, the form a spec's library field uses.
    if (SameName(buffer, S().stylesName)) buffer[0] = '\0';
}

void TxrGetLibraryLastUsed(const char *library, char *buffer) {
    const char *field = TxrLibraryFieldName(library);
    ReadString(FileOf(field), TxrLibraryOrStyles(field), "LastUsedName", buffer, TXR_NAME_SIZE);
}

// Forced terminators make later string calls end inside the arrays, and the bounded count keeps
// indexes into params within range. The methods that change a spec run this before using its
// names.
void TxrSanitizeSpec(TextureSpec *spec) {
    spec->library[TXR_NAME_SIZE - 1] = '\0';
    spec->texture[TXR_NAME_SIZE - 1] = '\0';
    spec->style[TXR_NAME_SIZE - 1] = '\0';
    if (spec->paramCount > TXR_MAX_PARAMS) spec->paramCount = TXR_MAX_PARAMS;
}

// Makes the names in a spec fit the files. A user texture whose section exists stays as it is. One
// from the styles library gets the style that has the same key number. Anything else falls back to
// the styles library's texture for the spec's style, or to empty names when there is none. The
// answer is 1 for any spec that is not null, so whether a texture was found only shows when
// TxrLoadParams runs.
int TxrResolve(TextureSpec *spec) {
    if (spec == nullptr) return 0;
    TxrSanitizeSpec(spec);
    ModuleState &s = S();
    char section[kSectionSize];
    char name[TXR_NAME_SIZE];
    if (spec->library[0] != '\0') {
        Section(section, spec->library, spec->texture);
        if (SectionHasKey(s.libraryPath, section)) return 1;
        spec->library[0] = '\0';
    } else {
        // Keys T and S with the same number belong together: S3 is the style of texture T3.
        for (int i = 0; ReadString(s.stylesPath, s.stylesName, Key('T', i), name, sizeof name) > 0; ++i) {
            if (SameName(name, spec->texture)) {
                ReadString(s.stylesPath, s.stylesName, Key('S', i), spec->style, TXR_NAME_SIZE);
                return 1;
            }
        }
    }
    // Reached by a user texture that is gone or an unknown name in the styles library. The style
    // stored in the spec is then the only lead to a replacement.
    Section(section, "", spec->style);
    if (!SectionHasKey(s.stylesPath, section)) spec->style[0] = '\0';
    spec->texture[0] = '\0';
    for (int i = 0; ReadString(s.stylesPath, s.stylesName, Key('S', i), name, sizeof name) > 0; ++i) {
        if (spec->style[0] != '\0' && SameName(name, spec->style)) {
            ReadString(s.stylesPath, s.stylesName, Key('T', i), spec->texture, TXR_NAME_SIZE);
            break;
        }
    }
    return 1;
}

// Reads the definitions of the spec's style and checks them. With fromFiles the stored values go
// into spec->params; without it they go into a scratch array, so the spec keeps its own values and
// only its style and count are brought up to date. Answers 0 with a count of 0 when the style is
// missing or a parameter is bad; values read before the bad one have then already been replaced. A
// style without parameters succeeds with a count of 0.
int TxrLoadParams(TextureSpec *spec, int fromFiles, TextureParamDef *defs) {
    if (spec == nullptr) return 0;
    TxrSanitizeSpec(spec);
    ModuleState &s = S();
    if (defs == nullptr) defs = s.scratch;
    for (int i = 0; i < TXR_MAX_PARAMS; ++i) defs[i] = TextureParamDef{};
    char textureSection[kSectionSize], styleSection[kSectionSize];
    const bool user = spec->library[0] != '\0';
    if (user) {
        Section(textureSection, spec->library, spec->texture);
        if (!SectionHasKey(s.libraryPath, textureSection)) {
            spec->paramCount = 0;
            return 0;
        }
        // The saved texture decides its style, whatever the spec held before.
        ReadString(s.libraryPath, textureSection, "S", spec->style, TXR_NAME_SIZE);
    }
    Section(styleSection, "", spec->style);
    if (spec->style[0] == '\0' || !SectionHasKey(s.stylesPath, styleSection)) {
        spec->paramCount = 0;
        return 0;
    }
    int16_t scratchValues[TXR_MAX_PARAMS][4] = {};
    spec->paramCount = 0;
    char value[kValueSize];
    int n = 0;
    bool ok = true;
    for (; n < TXR_MAX_PARAMS && ReadString(s.stylesPath, styleSection, Key('P', n), value, sizeof value) > 0; ++n) {
        TextureParamDef &def = defs[n];
        int16_t *values = fromFiles ? spec->params[n] : scratchValues[n];
        TxrFieldReader reader;
        TxrFieldsBegin(&reader, value);
        // The style's default values are read first because they follow the definition in the same
        // text.
        ok = ReadDefinitionHead(&reader, &def) && ReadValues(&reader, def, values, &def.randomize);
        if (ok && user) {
            char own[kValueSize];
            // A saved texture must have a value text for each parameter of its style. Its values
            // and randomize flag replace the defaults, within the limits of the style's
            // definition.
            ok = ReadString(s.libraryPath, textureSection, Key('P', n), own, sizeof own) > 0;
            if (ok) {
                TxrFieldsBegin(&reader, own);
                ok = ReadValues(&reader, def, values, &def.randomize);
            }
        }
        // Labelled parameters sit in a grid of rows 0 to 5 and columns 0 to 1. The 99 that stands
        // for a negative place fails here.
        if (ok && def.present && (def.row > 5 || def.column > 1)) ok = false;
        if (!ok) break;
        spec->paramCount = static_cast<uint16_t>(n + 1);
    }
    if (!ok) {
        spec->paramCount = 0;
        return 0;
    }
    return 1;
}

// The index is a key number, not a position in a sorted box. Without such a key the names stay
// unchanged and the answer is 0; the other failures come after the texture name has been replaced.
int TxrSelectByIndex(TextureSpec *spec, int index) {
    if (spec == nullptr || index < 0) return 0;
    TxrSanitizeSpec(spec);
    const char *library = TxrLibraryOrStyles(spec->library);
    const char *file = FileOf(spec->library);
    char name[TXR_NAME_SIZE];
    if (ReadString(file, library, Key('T', index), name, sizeof name) == 0) return 0;
    CopyName(spec->texture, name);
    if (spec->library[0] == '\0') {
        ReadString(file, library, Key('S', index), spec->style, TXR_NAME_SIZE);
    } else {
        char section[kSectionSize];
        Section(section, spec->library, spec->texture);
        if (!SectionHasKey(file, section)) return 0;
    }
    return TxrLoadParams(spec, 1, nullptr);
}

// The values in the spec are replaced by the stored ones, so changes that were not saved are lost.
int TxrReload(TextureSpec *spec) {
    if (spec == nullptr) return 0;
    TxrResolve(spec);
    return TxrLoadParams(spec, 1, nullptr);
}

// Keeps only the library from the spec and picks the texture itself.
int TxrLoadLastUsed(TextureSpec *spec) {
    if (spec == nullptr) return 0;
    TxrSanitizeSpec(spec);
    ModuleState &s = S();
    // A library without a section of its own in the library file gives way to the styles library.
    if (spec->library[0] != '\0' && !SectionHasKey(s.libraryPath, spec->library)) spec->library[0] = '\0';
    const char *library = TxrLibraryOrStyles(spec->library);
    const char *file = FileOf(spec->library);
    char name[TXR_NAME_SIZE];
    // Without a last used name the first texture is taken.
    if (ReadString(file, library, "LastUsedName", name, sizeof name) == 0)
        ReadString(file, library, Key('T', 0), name, sizeof name);
    CopyName(spec->texture, name);
    if (spec->library[0] == '\0') {
        // Emptied before the search, so that a name missing from the list makes TxrLoadParams fail
        // instead of loading the previous style.
        spec->style[0] = '\0';
        char t[TXR_NAME_SIZE];
        for (int i = 0; ReadString(file, library, Key('T', i), t, sizeof t) > 0; ++i) {
            if (SameName(t, spec->texture)) {
                ReadString(file, library, Key('S', i), spec->style, TXR_NAME_SIZE);
                break;
            }
        }
    }
    return TxrLoadParams(spec, 1, nullptr);
}

/* ---- Failure reports ---- */

void TxrBeginAction() {
    // Belongs at the start of a user's action; without it a message shown earlier would keep
    // silencing new ones.
    S().reported = 0;
    S().pending = 0;
}

// Shows what painting held back, so it belongs after the paint scopes have closed. The id is taken
// out before the tests, so a call inside a paint drops it.
int TxrReportPending() {
    ModuleState &s = S();
    const UINT id = s.pending;
    s.pending = 0;
    if (id == 0 || s.reported || s.painting > 0) return 0;
    Report(id);
    return 1;
}

// A count rather than a flag lets scopes nest, as when TxrDrawByIndex calls TxrDrawPreview.
TxrPaintScope::TxrPaintScope() { ++S().painting; }
TxrPaintScope::~TxrPaintScope() { --S().painting; }

/* ---- Images ---- */

int TxrRunEngine(const TextureSpec *spec, HGLOBAL *image) {
    if (spec == nullptr || image == nullptr || *image == nullptr) return 0;
    ModuleState &s = S();
    BITMAPINFOHEADER header;
    if (!DibGetHeader(*image, &header)) return 0;
    // Remembered before the first step, because the result of every step must keep this size.
    const LONG width = header.biWidth, height = header.biHeight;
    char styleSection[kSectionSize];
    char style[TXR_NAME_SIZE];
    CopyName(style, spec->style);
    Section(styleSection, "", style);
    // The spec is const and is not sanitized here, so the count is limited in a local.
    const int paramCount = std::min<int>(spec->paramCount, TXR_MAX_PARAMS);
    char value[kValueSize], field[kValueSize];
    bool ok = true;
    for (int n = 0; ReadString(s.stylesPath, styleSection, Key('F', n), value, sizeof value) > 0; ++n) {
        TxrFieldReader reader;
        TxrFieldsBegin(&reader, value);
        char engine[kValueSize];
        TxrNextField(&reader, engine, sizeof engine);
        if (engine[0] == '\0') CopyName(engine, TXR_DEFAULT_ENGINE, sizeof engine);
        if (!TxrNextField(&reader, field, sizeof field)) {
            ok = false;
            continue;
        }
        s.request.procedure = static_cast<int32_t>(std::strtol(field, nullptr, 10));
        // The values of the listed parameters are laid end to end. With "P0,P2", where P0 is RGB
        // and P2 is NUM, slots 0 to 2 take the three values of P0 and slot 3 takes that of P2.
        // Fields not starting with P are skipped, and an empty field ends the list.
        int slot = 0;
        while (paramCount > 0 && TxrNextField(&reader, field, sizeof field)) {
            if (field[0] != 'P' && field[0] != 'p') continue;
            // A number beyond the last parameter means the last one: with three parameters, P7 is
            // read as P2.
            const long k = std::clamp<long>(std::strtol(field + 1, nullptr, 10), 0, paramCount - 1);
            const int count = ValueCountOf(styleSection, static_cast<int>(k));
            for (int i = 0; i < count; ++i) {
                // Values beyond the request's room are counted but not stored.
                if (slot < TXR_REQUEST_VALUES) s.request.values[slot] = spec->params[k][i];
                ++slot;
            }
        }
        if (!CallEngine(engine, image) || !IsImageOfSize(*image, width, height)) ok = false;
    }
    return ok ? 1 : 0;
}

// The size is raised to at least 1 by 1. The caller owns the handle it gets; null means that the
// image could not be created or a step failed.
HGLOBAL TxrCreateTextureDib(const TextureSpec *spec, int32_t width, int32_t height) {
    if (spec == nullptr) return nullptr;
    width = std::max(width, 1);
    height = std::max(height, 1);
    HGLOBAL dib = DibCreate(width, height, 24);
    if (dib == nullptr) {
        Report(IDS_TXR_ENGINE_FAILED);
        return nullptr;
    }
    // The address is passed because an engine can replace the image, so the handle freed on
    // failure is the current one and not necessarily the one created above.
    if (!TxrRunEngine(spec, &dib)) GlobalFreeAndClear(&dib);
    return dib;
}

BmpImage *TxrCreateTextureImage(const TextureSpec *spec, int32_t width, int32_t height) {
    HGLOBAL dib = TxrCreateTextureDib(spec, width, height);
    if (dib == nullptr) return nullptr;
    void *bits = GlobalLock(dib);
    BmpImage *image = bits != nullptr ? BmpFromDIB(bits) : nullptr;
    // Only when no image results is the DIB unlocked and freed here; otherwise it stays locked
    // behind the returned image.
    if (image == nullptr) {
        if (bits != nullptr) GlobalUnlock(dib);
        GlobalFreeAndClear(&dib);
    }
    return image;
}

namespace {

/* The size rule of a tile: resolution and tile width repaired in the spec, the larger
 * edge brought down to the tile width keeping the proportions. */
void TileSize(TextureSpec *spec, int32_t *width, int32_t *height) {
    // The repairs are written back to the spec, so its owner sees them: a resolution outside 1 to
    // 10000 becomes 120, and a tile width below 33 becomes 257.
    if (spec->resolution == 0 || spec->resolution > 10000) spec->resolution = 120;
    if (spec->maxTileWidth < 33) spec->maxTileWidth = 257;
    const int32_t limit = spec->maxTileWidth;
    int32_t w = *width < 2 ? 1 : *width, h = *height < 2 ? 1 : *height;
    const int32_t larger = std::max(w, h);
    if (larger > limit) {
        // With a limit of 257, 1000 by 500 becomes 257 by 128. The product is taken in 64 bits so
        // that large sizes do not overflow, and a narrow edge that would round down to 0 is kept
        // at 1.
        const int64_t sw = w == larger ? limit : static_cast<int64_t>(w) * limit / larger;
        const int64_t sh = h == larger ? limit : static_cast<int64_t>(h) * limit / larger;
        w = static_cast<int32_t>(std::max<int64_t>(sw, 1));
        h = static_cast<int32_t>(std::max<int64_t>(sh, 1));
    }
    *width = w;
    *height = h;
}

/* Resolution, definitions check and the generation guard around make. */
template <typename Result, typename Make>
Result Generate(TextureSpec *spec, Make make) {
    // Answers null when the library is not ready or another generation is running, which callers
    // must treat like any other missing image.
    if (spec == nullptr || S().generating > 0 || !S().ready) return nullptr;
    Generating busy;
    FillWaitCursor wait;
    // The names must be settled before the definitions are looked up. The 0 keeps the spec's own
    // values, so edited but unsaved values are the ones drawn.
    TxrResolve(spec);
    if (!TxrLoadParams(spec, 0, nullptr)) return nullptr;
    return make();
}

}  // namespace

BmpImage *TxrGenerateImage(TextureSpec *spec, int32_t width, int32_t height) {
    // A generation is never entered again from inside itself (a box's repaint).
    return Generate<BmpImage *>(spec, [&] { return TxrCreateTextureImage(spec, width, height); });
}

// The spec is tested here already because TileSize writes to it before TxrGenerateImage makes its
// own test.
BmpImage *TxrRenderTile(TextureSpec *spec, int32_t width, int32_t height) {
    if (spec == nullptr) return nullptr;
    TileSize(spec, &width, &height);
    return TxrGenerateImage(spec, width, height);
}

// The same size rule as TxrRenderTile, but the result is a DIB handle that the caller must free.
HGLOBAL TxrRenderTileDib(TextureSpec *spec, int32_t width, int32_t height) {
    if (spec == nullptr) return nullptr;
    TileSize(spec, &width, &height);
    return Generate<HGLOBAL>(spec, [&] { return TxrCreateTextureDib(spec, width, height); });
}

// The spec is const, so it is drawn as it stands, without TxrResolve or TxrLoadParams; style,
// count and values must already be right. When the library is not ready or a generation is
// running, the crossed box appears instead.
int TxrDrawTexture(PalContext *context, HDC dc, const RECT *rect, const TextureSpec *spec, int32_t width,
                   int32_t height) {
    if (spec == nullptr || dc == nullptr || rect == nullptr) return 1;
    TxrPaintScope painting;
    BmpImage *image = nullptr;
    if (S().generating == 0 && S().ready) {
        Generating busy;
        FillWaitCursor wait;
        image = TxrCreateTextureImage(spec, width, height);
    }
    return DrawAndDestroy(context, dc, rect, image);
}

// Unlike TxrDrawTexture this goes through Generate, so the spec's names, style and count may
// change.
int TxrDrawPreview(PalContext *context, TextureSpec *spec, HDC dc, const RECT *rect, int32_t width, int32_t height) {
    if (spec == nullptr || dc == nullptr || rect == nullptr) return 1;
    TxrPaintScope painting;
    BmpImage *image = TxrGenerateImage(spec, width, height);
    return DrawAndDestroy(context, dc, rect, image);
}

int TxrDrawByIndex(PalContext *context, const char *library, int index, HDC dc, const RECT *rect, int32_t width,
                   int32_t height) {
    TextureSpec spec = {};
    // The fresh spec gets the same defaults that TileSize uses for its repairs.
    spec.resolution = 120;
    spec.maxTileWidth = 257;
    CopyName(spec.library, TxrLibraryFieldName(library));
    TxrPaintScope painting;
    // An index that cannot be loaded still leaves something visible in the rectangle when there is
    // one to draw in.
    if (!TxrSelectByIndex(&spec, index)) {
        if (dc != nullptr && rect != nullptr) DrawCrossedBox(dc, rect);
        return 1;
    }
    return TxrDrawPreview(context, &spec, dc, rect, width, height);
}

/* ---- Lists ---- */

int TxrFillLibraryListBox(TextureSpec *spec, HWND dialog, int item) { return FillLibraries(spec, dialog, item, false); }
int TxrFillLibraryComboBox(TextureSpec *spec, HWND dialog, int item) { return FillLibraries(spec, dialog, item, true); }

// Answers the number of names read from the file, whether or not the box took them.
int TxrFillLibraryBox(HWND box, int listBox) {
    SendMessageA(box, listBox ? LB_RESETCONTENT : CB_RESETCONTENT, 0, 0);
    char name[TXR_NAME_SIZE];
    int n = 0;
    for (; ReadString(S().stylesPath, kHeader, Key('L', n), name, sizeof name) > 0; ++n)
        SendMessageA(box, listBox ? LB_ADDSTRING : CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    return n;
}

// The index is the number shared by the T and S keys, which TxrFillTextureBox stores as item data.
int TxrStylesLibraryStyle(int index, char *style) {
    style[0] = '\0';
    return index >= 0 && ReadString(S().stylesPath, S().stylesName, Key('S', index), style, TXR_NAME_SIZE) > 0;
}

int TxrFillTextureBox(const char *library, HWND box, int listBox) {
    const UINT reset = listBox ? LB_RESETCONTENT : CB_RESETCONTENT;
    const UINT add = listBox ? LB_ADDSTRING : CB_ADDSTRING;
    const UINT data = listBox ? LB_SETITEMDATA : CB_SETITEMDATA;
    SendMessageA(box, reset, 0, 0);
    const char *field = TxrLibraryFieldName(library != nullptr ? library : "");
    const char *file = FileOf(field);
    const char *section = TxrLibraryOrStyles(field);
    char name[TXR_NAME_SIZE];
    int n = 0;
    for (; ReadString(file, section, Key('T', n), name, sizeof name) > 0; ++n) {
        const LRESULT at = SendMessageA(box, add, 0, reinterpret_cast<LPARAM>(name));
        // A sorted box may put a name at another position than its key number, so the number goes
        // with the item: with T0 "Wood" and T1 "Bark", Bark stands first but carries 1. User
        // libraries get no item data, and a failed add is skipped.
        if (field[0] == '\0' && at >= 0) SendMessageA(box, data, static_cast<WPARAM>(at), n);
    }
    return n;
}

int TxrFillTextureComboBox(TextureSpec *spec, HWND dialog, int item) {
    TxrResolve(spec);
    return TxrFillTextureBox(spec->library, GetDlgItem(dialog, item), 0);
}

// Numbering starts at 0, so the count is also the first free key number.
int TxrCountTextures(const char *library) {
    const char *field = TxrLibraryFieldName(library != nullptr ? library : "");
    char name[TXR_NAME_SIZE];
    int n = 0;
    while (ReadString(FileOf(field), TxrLibraryOrStyles(field), Key('T', n), name, sizeof name) > 0) ++n;
    return n;
}

int TxrCountLibraries() {
    char name[TXR_NAME_SIZE];
    int n = 0;
    while (ReadString(S().stylesPath, kHeader, Key('L', n), name, sizeof name) > 0) ++n;
    return n;
}

/* ---- Saving and deleting ---- */

int TxrTextureExists(const char *library, const char *texture) {
    char section[kSectionSize];
    Section(section, library, texture);
    return SectionHasKey(S().libraryPath, section) ? 1 : 0;
}

// The name is added under the next free number: after L0 to L2 comes L3. There is no test for a
// name already listed, so the caller must make it. The second write also creates the library's
// section, which TxrLoadLastUsed looks for.
int TxrAddLibrary(const char *library, const char *texture) {
    if (library[0] == '\0' || SameName(library, S().stylesName)) return 0;
    const int count = TxrCountLibraries();
    return WriteQuotedName(S().stylesPath, kHeader, Key('L', count), library) &&
           WriteQuotedName(S().libraryPath, library, "LastUsedName", texture);
}

// Writes only the texture's section; its name enters the library's list through
// TxrWriteTextureKeys. defs must hold a definition for each of the spec's parameters.
int TxrWriteTexture(const TextureSpec *spec, const TextureParamDef *defs) {
    if (spec == nullptr || spec->library[0] == '\0' || SameName(spec->library, S().stylesName) ||
        spec->texture[0] == '\0')
        return 0;
    const char *file = S().libraryPath;
    char section[kSectionSize];
    Section(section, spec->library, spec->texture);
    // The old section goes first, so that no parameter keys stay behind when the new version has
    // fewer.
    WritePrivateProfileStringA(section, nullptr, nullptr, file);
    char value[kValueSize];
    std::snprintf(value, sizeof value, "'%s'", spec->style);
    if (!WriteString(file, section, "S", value)) return 0;
    const int count = std::min<int>(spec->paramCount, TXR_MAX_PARAMS);
    for (int i = 0; i < count; ++i) {
        // The text follows the order ReadValues expects: an RGB parameter of 10, 20 and 30 without
        // randomizing gives " 10, 20, 30, 0".
        int at = 0;
        for (int v = 0; v < defs[i].valueCount && v < 4; ++v)
            at += std::snprintf(value + at, sizeof value - static_cast<size_t>(at), " %i,", spec->params[i][v]);
        std::snprintf(value + at, sizeof value - static_cast<size_t>(at), " %i", defs[i].randomize ? 1 : 0);
        if (!WriteString(file, section, Key('P', i), value)) return 0;
    }
    return 1;
}

// Rewrites the library's T keys in the order of the list box. The old keys are removed first,
// because leftovers beyond a shorter list would still be read as names.
int TxrWriteTextureKeys(const char *library, HWND listBox) {
    if (library[0] == '\0' || SameName(library, S().stylesName)) return 0;
    const LRESULT count = SendMessageA(listBox, LB_GETCOUNT, 0, 0);
    char name[TXR_NAME_SIZE];
    int old = 0;
    while (ReadString(S().libraryPath, library, Key('T', old), name, sizeof name) > 0) ++old;
    for (int i = 0; i < old; ++i) WritePrivateProfileStringA(library, Key('T', i), nullptr, S().libraryPath);
    for (LRESULT i = 0; i < count; ++i) {
        if (!ListText(listBox, static_cast<int>(i), name)) return 0;
        if (!WriteQuotedName(S().libraryPath, library, Key('T', static_cast<int>(i)), name)) return 0;
    }
    return 1;
}

// Removes the texture's section and its name and closes the gap in the numbering, which matters
// because every scan stops at the first missing number. With its last texture the library itself
// goes too. Later steps still run after a failed write, and the answer is 1 only if all of them
// succeeded.
int TxrDeleteTexture(const char *library, const char *texture) {
    ModuleState &s = S();
    if (library == nullptr || texture == nullptr || library[0] == '\0' || SameName(library, s.stylesName)) return 0;
    HWND list = ScratchList();
    if (list == nullptr) return 0;
    const char *file = s.libraryPath;
    ReadNames(list, file, library, 'T');
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    // Starting from -1 searches the whole list; case is ignored.
    LRESULT found = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(texture));
    const int p = found >= 0 ? static_cast<int>(found) : 0;
    char section[kSectionSize];
    Section(section, library, texture);
    bool ok = WritePrivateProfileStringA(section, nullptr, nullptr, file) != FALSE;
    char name[TXR_NAME_SIZE];
    // No other texture remains, so the library's section and its name in the header of the styles
    // file are removed.
    if (n <= 1) {
        ok = WritePrivateProfileStringA(library, nullptr, nullptr, file) != FALSE && ok;
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        ReadNames(list, s.stylesPath, kHeader, 'L');
        const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        found = SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(library));
        if (found < 0) {
            ok = false;
        } else {
            SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(found), 0);
            ReadString(s.stylesPath, kHeader, "LastUsedName", name, sizeof name);
            // An empty name makes the styles library the last used one.
            if (name[0] == '\0' || SameName(name, library))
                ok = WriteString(s.stylesPath, kHeader, "LastUsedName", "") && ok;
            // The highest key is deleted and the rest are rewritten from the shortened list.
            // Removing B from A, B, C deletes L2, then writes C to L1 and A to L0.
            ok = WritePrivateProfileStringA(kHeader, Key('L', count - 1), nullptr, s.stylesPath) != FALSE && ok;
            for (int i = count - 2; i >= 0; --i)
                ok = ListText(list, i, name) && WriteQuotedName(s.stylesPath, kHeader, Key('L', i), name) && ok;
        }
    } else {
        ReadString(file, library, "LastUsedName", name, sizeof name);
        if (name[0] == '\0' || SameName(name, texture)) {
            char next[TXR_NAME_SIZE] = "";
            // The neighbour becomes the last used texture: the next one, or the previous one when
            // the last is deleted. With three textures, deleting number 2 picks T1, and so does
            // deleting number 0. It must be read before the keys below are renumbered; position p
            // is the key number because the names are stored in sorted order.
            ReadString(file, library, Key('T', p == n - 1 ? p - 1 : p + 1), next, sizeof next);
            ok = WriteQuotedName(file, library, "LastUsedName", next) && ok;
        }
        if (found >= 0) SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(found), 0);
        ok = WritePrivateProfileStringA(library, Key('T', n - 1), nullptr, file) != FALSE && ok;
        for (int i = n - 2; i >= 0; --i)
            ok = ListText(list, i, name) && WriteQuotedName(file, library, Key('T', i), name) && ok;
    }
    DestroyWindow(list);
    return ok ? 1 : 0;
}

// The number is turned into a name first, because TxrDeleteTexture renumbers the keys.
int TxrDeleteByIndex(const char *library, int index) {
    if (library == nullptr || index < 0) return 0;
    char name[TXR_NAME_SIZE];
    if (ReadString(S().libraryPath, library, Key('T', index), name, sizeof name) == 0) return 0;
    return TxrDeleteTexture(library, name);
}

// With section, key and value all null, the call asks Windows to write out any copy of the file it
// keeps in memory.
void TxrFlush() {
    if (S().stylesPath[0] != '\0') WritePrivateProfileStringA(nullptr, nullptr, nullptr, S().stylesPath);
    if (S().libraryPath[0] != '\0') WritePrivateProfileStringA(nullptr, nullptr, nullptr, S().libraryPath);
}

/* ---- Values and colours ---- */

void TxrValuesToColor(PalContext *context, const TextureParamDef *def, const int16_t *values, ClrColor *colour) {
    *colour = ClrColor{};
    colour->paletteType = 5;
    // Percent to a byte, rounded by MulDiv: 50 becomes 128, and 120 would be 306 but is held at
    // 255.
    auto byte = [](int v) { return static_cast<uint8_t>(std::clamp(MulDiv(v, 255, 100), 0, 255)); };
    switch (def->kind) {
        case TXR_RGB:
            colour->model = CLR_RGB;
            colour->comp[CLR_RED] = byte(values[0]);
            colour->comp[CLR_GREEN] = byte(values[1]);
            colour->comp[CLR_BLUE] = byte(values[2]);
            break;
        // The hue is stored as a 16-bit number at place 0, which is why the other two components
        // follow at 2 and 3. The colour handed out is the CMYK conversion, not HSB itself.
        case TXR_HSB: {
            ClrColor hsb = {};
            hsb.model = CLR_HSB;
            hsb.paletteType = 5;
            ClrSetShort(&hsb, 0, values[0]);
            hsb.comp[2] = byte(values[1]);
            hsb.comp[3] = byte(values[2]);
            ClrConvertInContext(context, colour, CLR_CMYK_PERCENT, &hsb);
            // Set again because the conversion writes to the colour.
            colour->paletteType = 5;
            break;
        }
        case TXR_CMYK:
            colour->model = CLR_CMYK_PERCENT;
            // These values stay in percent and are only limited to what a byte holds.
            for (int i = 0; i < 4; ++i) colour->comp[i] = static_cast<uint8_t>(std::clamp<int>(values[i], 0, 255));
            break;
        default: break;
    }
}

// The reverse of TxrValuesToColor. For a kind that is not a colour, the values stay untouched.
void TxrColorToValues(PalContext *context, const TextureParamDef *def, const ClrColor *colour, int16_t *values) {
    ClrColor c = {};
    // Rounding brings whole percentages back unchanged: 50 was stored as 128, and 128 gives 50
    // again.
    auto percent = [](int v) { return static_cast<int16_t>(MulDiv(v, 100, 255)); };
    switch (def->kind) {
        case TXR_RGB:
            ClrConvertInContext(context, &c, CLR_RGB, colour);
            values[0] = percent(c.comp[CLR_RED]);
            values[1] = percent(c.comp[CLR_GREEN]);
            values[2] = percent(c.comp[CLR_BLUE]);
            break;
        case TXR_HSB:
            ClrConvertInContext(context, &c, CLR_HSB, colour);
            values[0] = ClrGetShort(&c, 0);
            values[1] = percent(c.comp[2]);
            values[2] = percent(c.comp[3]);
            break;
        case TXR_CMYK:
            ClrConvertInContext(context, &c, CLR_CMYK_PERCENT, colour);
            for (int i = 0; i < 4; ++i) values[i] = c.comp[i];
            break;
        default: return;
    }
    // A chosen colour can lie outside the limits of the definition, so the converted values are
    // brought into range last.
    if (def->present)
        for (int i = 0; i < def->valueCount; ++i) values[i] = std::clamp(values[i], def->min, def->max);
}
