/* Style sheets: the reader of the text file, freeing, and the application of a
 * style reference to a display state (layered lines, fills with outlines, text
 * colours). The range that follows the scale is chosen with the map's scale. */
#include "engine/zrstyle.h"

#include "engine/dlist/dlrun.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Stops at the terminator too, since a zero byte is not a blank, so callers can test the returned
// position for the end of the text.
const char *SkipBlanks(const char *p) {
    while (Blank(*p)) ++p;
    return p;
}

/* The reader's state across lines. */
struct Reader {
    // Used to convert scale bounds and, through its client, to allocate colours; ReadRgb turns a
    // null map or client into instance -1.
    ZrMapRecord *map;
    ZrStyleSheetRecord *sheet;
    // One buffer serves the ranges in turn: class lines fill it and CloseRange copies the used
    // part into the sheet.
    ZrClassStyle *work; /* ZR_STYLE_MAX_CLASSES entries */
    // Doubles as the index of the next free entry in work.
    int32_t used;       /* class styles of the open range */
    int32_t index;      /* the open range; -1 before the first SCALE line */
    // Maps a colour number of the file to a palette index. It lives on across ranges, and an RGB
    // line affects only the lines after it, because colours are looked up as each line is read.
    uint8_t colours[ZR_STYLE_COLOURS];
    // Cleared at each SCALE line, so a line that starts with a blank cannot take its class from
    // the range before.
    bool haveClass; /* a class line was read in this range */
    int16_t lastClass;
    char lastLetter;
    const char *line; /* the whole line, for the log */
};

/* The values of one class line, defaults first. */
struct Options {
    // A line that starts with a blank begins from these defaults as well: it takes over the class
    // and letter of the line before, not its options.
    long fg = 1, bg = 0, afg = 1, abg = -1, afs = 0, sty = -1, wid = 1, ang = 0, off = 5, siz = 6, fnt = 0,
         ics = 6, iss = 9, pri = -1, rep = -1;
    bool haveStr = false;
    // Points into the reader's line buffer, so it must be copied before the next line is read;
    // StoreStyle does that through Unescape.
    const char *str = nullptr; /* the quoted text, not yet unescaped */
    int32_t strLength = 0;
};

// Moves the collected class styles into a list of exact size owned by the range. It must run
// before the index advances, and once more after the last line. A range without class styles keeps
// a null list.
void CloseRange(Reader &r) {
    if (r.index < 0) return;
    ZrStyleRange &range = r.sheet->ranges[r.index];
    range.styles = nullptr;
    if (r.used > 0) {
        // The extra entry is the terminator with class 0, at which both the freeing and the search
        // in dl_apply_rendition stop.
        auto *list = static_cast<ZrClassStyle *>(_ZrAllocate(sizeof(ZrClassStyle) * (r.used + 1)));
        if (list) {
            // A flat copy: the text pointers of 'C' entries now belong to the list, so the work
            // entries must not be freed as well.
            std::memcpy(list, r.work, sizeof(ZrClassStyle) * r.used);
            list[r.used].cls = 0;
            list[r.used].type = 0;
            range.styles = list;
        } else {
            /* The texts of characters-along-lines entries would have no owner. */
            for (int32_t i = 0; i < r.used; ++i)
                if (r.work[i].type == 'C') _ZrFree(r.work[i].chars.str);
        }
    }
    r.used = 0;
}

/* Unit letter and kind letter to a scale unit code; 0 for none of the six pairs. */
int32_t ScaleUnit(char unit, char kind) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    unit = static_cast<char>(std::toupper(static_cast<unsigned char>(unit)));
    kind = static_cast<char>(std::toupper(static_cast<unsigned char>(kind)));
    int32_t base = unit == 'M' ? 1 : unit == 'K' ? 2 : unit == 'F' ? 3 : 0;
    if (!base) return 0;
    // Kind N gives codes 1 to 3 and kind P gives 4 to 6: K with N is 2, K with P is 5.
    if (kind == 'N') return base;
    if (kind == 'P') return base + 3;
    return 0;
}

// Zero is passed through without a conversion; for other values the result tells whether the map's
// conversion worked.
bool ConvertBound(ZrMapRecord *map, int32_t unit, double value, double *out) {
    if (value == 0.0) {
        *out = 0.0;
        return true;
    }
    return _ZrConvertScale(map, unit, value, ZR_SCALE_MILES_NDC, out) != 0;
}

/* The bounds of a SCALE line. A line that cannot be read still opens its range, so
 * that the class lines after it do not fall into the range before; its bounds are
 * empty and never contain a scale. */
void ReadScale(Reader &r, const char *rest) {
    ZrStyleRange &range = r.sheet->ranges[r.index];
    // Set before any parsing, so that each early return below leaves the empty bounds.
    range.lower = range.upper = 0.0;
    char words[7][40];
    int n = 0;
    const char *p = SkipBlanks(rest);
    while (*p && *p != '\n' && *p != '\r' && n < 7) {
        int len = 0;
        while (*p && !Blank(*p) && *p != '\n' && *p != '\r') {
            // A longer word is cut to 39 characters but still consumed whole, so its tail does not
            // count as another word.
            if (len < 39) words[n][len++] = *p;
            ++p;
        }
        words[n][len] = 0;
        ++n;
        p = SkipBlanks(p);
    }
    if (n < 7) {
        _ZrDebugf("*_ZrStyleSheetRead: Cannot read scale line <%s>", r.line);
        return;
    }
    // Words 0 and 1 are the first bound and its unit, 3 and 4 the second, and 6 the kind shared by
    // both; words 2 and 5 are skipped. "10 K to 50 K per N" gives unit code 2 for both bounds.
    const int32_t lowUnit = ScaleUnit(words[1][0], words[6][0]);
    const int32_t highUnit = ScaleUnit(words[4][0], words[6][0]);
    double low = 0.0, high = 0.0;
    if (!lowUnit || !highUnit || !ConvertBound(r.map, lowUnit, std::strtod(words[0], nullptr), &low) ||
        !ConvertBound(r.map, highUnit, std::strtod(words[3], nullptr), &high)) {
        _ZrDebugf("*_ZrStyleSheetRead: Cannot read scale line <%s>", r.line);
        return;
    }
    // Compared after conversion, because the two bounds may have different units and only the
    // converted values share one.
    if (low > high) {
        double t = low;
        low = high;
        high = t;
    }
    range.lower = low;
    range.upper = high;
}

/* A colour number of the file, 0 to 255; anything else indexes past the map. */
bool ColourNumber(long v) { return v >= 0 && v < ZR_STYLE_COLOURS; }

// The colour number is decimal but the three components are hexadecimal: "5 FF 80 0" sets number 5
// to red 255, green 128, blue 0. The map entry changes only after the whole line has been read.
void ReadRgb(Reader &r, const char *rest) {
    char *end;
    long number = std::strtol(rest, &end, 10);
    if (end == rest) {
        _ZrDebugf("*_ZrStyleSheetRead: Cannot read colour line <%s>", r.line);
        return;
    }
    const char *p = end;
    long rgb[3];
    for (long &c : rgb) {
        c = std::strtol(p, &end, 16);
        if (end == p) {
            _ZrDebugf("*_ZrStyleSheetRead: Cannot read colour line <%s>", r.line);
            return;
        }
        p = end;
    }
    // Guards the index into the colour map; it comes before the allocation, so a rejected number
    // allocates no colour.
    if (!ColourNumber(number)) {
        _ZrDebugf("*_ZrStyleSheetRead: Colour number out of range in line <%s>", r.line);
        return;
    }
    const int32_t instance = r.map && r.map->client ? r.map->client->instance : -1;
    const int index = ZrAllocColor(instance, rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF, 0);
    r.colours[number] = static_cast<uint8_t>(index);
}

// When the number is missing or out of range the target keeps the client's colour, which
// _ZrStyleSheetRead put there before the first line.
void ReadRangeColour(Reader &r, const char *rest, int32_t *target) {
    char *end;
    long number = std::strtol(rest, &end, 10);
    if (end == rest) return;
    if (!ColourNumber(number)) {
        _ZrDebugf("*_ZrStyleSheetRead: Colour number out of range in line <%s>", r.line);
        return;
    }
    *target = r.colours[number];
}

/* One option's value word: from p to the next blank, or a quoted text. Returns the
 * position after it. */
const char *ValueEnd(const char *p, const char **text, int32_t *length) {
    if (*p == '\'') {
        const char *start = ++p;
        while (*p && *p != '\'' && *p != '\n' && *p != '\r') {
            // Steps over the backslash so that an escaped quote does not end the text. The
            // backslash stays in the result: 'a\'b' yields a raw length of 4, which Unescape later
            // reduces to 3.
            if (*p == '\\' && p[1] && p[1] != '\n' && p[1] != '\r') ++p;
            ++p;
        }
        *text = start;
        *length = static_cast<int32_t>(p - start);
        // A text without a closing quote ends at the line end, and then there is no quote to step
        // over.
        if (*p == '\'') ++p;
        return p;
    }
    const char *start = p;
    while (*p && !Blank(*p) && *p != '\n' && *p != '\r') ++p;
    *text = start;
    *length = static_cast<int32_t>(p - start);
    return p;
}

/* Reads the options from p; false when the line had none. */
bool ReadOptions(Reader &r, const char *p, Options &o) {
    // Member pointers let one loop fill any numeric option; the colour flag marks those whose
    // value must be a colour number or -1. STR is handled apart because its value is text.
    static const struct {
        const char *name;
        long Options::*field;
        bool colour;
    } kNames[] = {
        {"FG", &Options::fg, true},    {"BG", &Options::bg, true},    {"AFG", &Options::afg, true},
        {"ABG", &Options::abg, true},  {"AFS", &Options::afs, false}, {"STY", &Options::sty, false},
        {"WID", &Options::wid, false}, {"ANG", &Options::ang, false}, {"OFF", &Options::off, false},
        {"SIZ", &Options::siz, false}, {"FNT", &Options::fnt, false}, {"ICS", &Options::ics, false},
        {"ISS", &Options::iss, false}, {"PRI", &Options::pri, false}, {"REP", &Options::rep, false},
    };
    bool any = false;
    for (;;) {
        p = SkipBlanks(p);
        // A ';' or '#' starts a comment only where an option could begin; inside a value it is
        // part of the value.
        if (!*p || *p == '\n' || *p == '\r' || *p == ';' || *p == '#') return any;
        // A blank also ends the name, so "FG =1" has no '=' at this point and is refused as
        // invalid.
        const char *eq = p;
        while (*eq && *eq != '=' && !Blank(*eq) && *eq != '\n' && *eq != '\r') ++eq;
        const size_t nameLength = static_cast<size_t>(eq - p);
        bool known = false;
        if (*eq == '=') {
            const char *text;
            int32_t length;
            const char *next = ValueEnd(eq + 1, &text, &length);
            if (nameLength == 3 && std::strncmp(p, "STR", 3) == 0) {
                o.haveStr = true;
                o.str = text;
                o.strLength = length;
                known = true;
            }
            for (const auto &n : kNames) {
                // Comparing the lengths first demands a whole match, so FG does not match the
                // start of a longer name.
                if (known || std::strlen(n.name) != nameLength || std::strncmp(p, n.name, nameLength) != 0)
                    continue;
                known = true;
                // Reads the leading digits and stops by itself at the blank or quote; a value
                // without digits gives 0.
                long v = std::strtol(text, nullptr, 10);
                if (n.colour && v != -1 && !ColourNumber(v)) {
                    _ZrDebugf("*_ZrStyleSheetRead: Colour number out of range in line <%s>", r.line);
                    // The field keeps its default, but the option still counts as known, so
                    // reading goes on with the next one.
                    break;
                }
                o.*(n.field) = v;
            }
            if (known) {
                any = true;
                p = next;
                continue;
            }
        }
        // Options after this point are dropped. Even when the first option is the bad one, the
        // result is true and the line yields a class style made of defaults.
        _ZrDebugf("*_ZrStyleSheetRead: Invalid option in line <%s>", r.line);
        _ZrDebugf("*_ZrStyleSheetRead: Cannot parse beginning at <%s>", p);
        /* What was read so far still makes the class style. */
        return true;
    }
}

uint8_t StyleColour(const Reader &r, long v) {
    // Tested before the lookup, because -1 masked to a byte would index entry 255 of the colour
    // map.
    if (v == -1) return 0xFF;
    return r.colours[v & 0xFF];
}

// These three clamp rather than wrap: as a byte, 300 becomes 255 and -5 becomes 0.
uint8_t Byte(long v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
int8_t SignedByte(long v) { return static_cast<int8_t>(v < -128 ? -128 : v > 127 ? 127 : v); }
int16_t Word(long v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

/* The text of STR with its escapes, in a block of its own. */
char *Unescape(const char *text, int32_t length) {
    // The raw length plus a terminator is enough, since an escape takes at least two characters
    // and puts out one.
    auto *out = static_cast<char *>(_ZrAllocate(static_cast<size_t>(length) + 1));
    if (!out) return nullptr;
    int32_t n = 0;
    for (int32_t i = 0; i < length; ++i) {
        char c = text[i];
        if (c != '\\') {
            out[n++] = c;
            continue;
        }
        // A backslash at the very end has nothing to escape and is dropped.
        if (++i >= length) break;
        if (text[i] >= '0' && text[i] <= '9') {
            long code = 0;
            while (i < length && text[i] >= '0' && text[i] <= '9') {
                // Digits form an octal code: \101 goes 1, 8, 65, which is 'A'. An 8 or 9 is
                // consumed without effect, and the limit on code keeps a long run of digits from
                // overflowing.
                if (text[i] <= '7' && code < 0x100) code = code * 8 + (text[i] - '0');
                ++i;
            }
            // The inner loop stopped on the first character after the digits; stepping back lets
            // the outer loop's increment land on it.
            --i;
            out[n++] = static_cast<char>(code);
        } else {
            out[n++] = text[i];
        }
    }
    out[n] = 0;
    return out;
}

// The caller must have checked that work has room. Colours are resolved here, so the stored entry
// no longer depends on the colour map.
void StoreStyle(Reader &r, int16_t cls, char letter, const Options &o) {
    ZrClassStyle &s = r.work[r.used];
    // An entry with an unknown letter gets no fields below, so clearing leaves it with defined
    // contents.
    std::memset(&s, 0, sizeof s);
    s.type = letter;
    s.cls = cls;
    switch (letter) {
        case 'A':
            s.area.fillStyle = Word(o.afs);
            s.area.fillFg = StyleColour(r, o.afg);
            s.area.fillBg = StyleColour(r, o.abg);
            s.area.outlineStyle = Word(o.sty);
            s.area.fg = StyleColour(r, o.fg);
            s.area.bg = StyleColour(r, o.bg);
            break;
        case 'L':
            s.line.fg = StyleColour(r, o.fg);
            s.line.bg = StyleColour(r, o.bg);
            s.line.style = o.sty == -1 ? 0 : SignedByte(o.sty);
            s.line.width = Byte(o.wid);
            break;
        case 'T':
            s.text.fg = StyleColour(r, o.fg);
            s.text.bg = StyleColour(r, o.bg);
            s.text.offset = SignedByte(o.off);
            s.text.size = Byte(o.siz);
            s.text.priority = SignedByte(o.pri);
            s.text.ics = Byte(o.ics);
            s.text.iss = Byte(o.iss);
            s.text.font = Byte(o.fnt);
            s.text.repeat = SignedByte(o.rep);
            break;
        case 'C':
            s.chars.fg = StyleColour(r, o.fg);
            s.chars.bg = StyleColour(r, o.bg);
            s.chars.offset = SignedByte(o.off);
            s.chars.size = Byte(o.siz);
            /* A whole turn changes nothing; what is left fits the stored byte. */
            s.chars.angle = static_cast<int8_t>((o.ang % 360) / 3);
            s.chars.ics = Byte(o.ics);
            s.chars.iss = Byte(o.iss);
            s.chars.font = Byte(o.fnt);
            // Both branches ask for a block of its own, so the freeing code needs no case for a
            // missing STR.
            s.chars.str = o.haveStr ? Unescape(o.str, o.strLength) : Unescape("", 0);
            break;
        default:
            break;
    }
    ++r.used;
}

void ReadClassLine(Reader &r, const char *line) {
    // Lines before the first SCALE line are ignored, and so are those beyond the capacity of the
    // work buffer.
    if (r.index < 0 || r.used >= ZR_STYLE_MAX_CLASSES) return;
    int16_t cls;
    char letter;
    const char *p;
    // A leading blank adds another entry with the previous class and letter; consecutive 'L'
    // entries of one class become the layers of a line.
    if (Blank(line[0])) {
        if (!r.haveClass) {
            _ZrDebugf("*_ZrStyleSheetRead: No class before line <%s>", line);
            return;
        }
        cls = r.lastClass;
        letter = r.lastLetter;
        p = line;
    } else {
        char *end;
        // The class is hexadecimal: "1F L" is class 31.
        long value = std::strtol(line, &end, 16);
        if (end == line) {
            _ZrDebugf("*_ZrStyleSheetRead: Cannot read class in line <%s>", line);
            return;
        }
        p = SkipBlanks(end);
        if (!*p || *p == '\n' || *p == '\r') return;
        cls = static_cast<int16_t>(value);
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        ++p;
        // Tested after the cut to 16 bits, so a number such as 10000 hexadecimal, whose low 16
        // bits are zero, is caught too.
        if (cls == 0) {
            /* Class 0 ends a range's list: an entry of it would hide the rest. */
            _ZrDebugf("*_ZrStyleSheetRead: Class 0 in line <%s> ignored", line);
            return;
        }
        // Recorded before the options are read: a class line without options stores nothing, yet
        // the blank-led lines after it still refer to its class.
        r.haveClass = true;
        r.lastClass = cls;
        r.lastLetter = letter;
    }
    Options o;
    if (!ReadOptions(r, p, o)) return;
    StoreStyle(r, cls, letter, o);
}

// A case-sensitive prefix test; nothing has to separate the word from what follows it.
bool Keyword(const char *line, const char *word, const char **rest) {
    size_t n = std::strlen(word);
    if (std::strncmp(line, word, n) != 0) return false;
    *rest = line + n;
    return true;
}

}  // namespace

// Returns a sheet that is to be released with _ZrStyleSheetFree, or null when the name is null,
// the file cannot be opened, memory is short or no SCALE line was found.
ZrStyleSheetRecord *_ZrStyleSheetRead(ZrMapRecord *map, const char *name) {
    if (!name) return nullptr;
    ZrFile file = _ZrOpenFile(name, ZR_FILE_READ);
    if (!file) return nullptr;
    Reader r = {};
    r.map = map;
    r.sheet = static_cast<ZrStyleSheetRecord *>(_ZrAllocate(sizeof(ZrStyleSheetRecord)));
    r.work = static_cast<ZrClassStyle *>(_ZrAllocate(sizeof(ZrClassStyle) * ZR_STYLE_MAX_CLASSES));
    if (!r.sheet || !r.work) {
        _ZrFree(r.sheet);
        _ZrFree(r.work);
        _ZrCloseFile(file);
        return nullptr;
    }
    const ZrClientRecord *client = map ? map->client : nullptr;
    for (ZrStyleRange &range : r.sheet->ranges) {
        range.background = client ? client->background : 0;
        range.contrast = client ? client->contrast : 0;
        range.highlight = client ? client->highlight : 0;
    }
    r.index = -1;
    // Numbers 0 to 8 start as themselves and the others as 0, until an RGB line redefines them.
    for (int i = 0; i < ZR_STYLE_COLOURS; ++i) r.colours[i] = static_cast<uint8_t>(i <= 8 ? i : 0);

    char buffer[ZR_STYLE_LINE_SIZE];
    bool overlong = false;
    while (_ZrReadLine(buffer, sizeof buffer, file)) {
        /* The rest of a line longer than the buffer would read as a line of its own. */
        const bool skip = overlong;
        // Recomputed for skipped pieces as well, so skipping goes on until the piece that holds
        // the newline. The first piece is still read as a line.
        overlong = std::strchr(buffer, '\n') == nullptr;
        if (skip) continue;
        if (overlong) _ZrDebugf("*_ZrStyleSheetRead: Line too long <%s>", buffer);
        size_t len = std::strlen(buffer);
        while (len > 0 && (buffer[len - 1] == '\n' || buffer[len - 1] == '\r')) buffer[--len] = 0;
        r.line = buffer;
        const char *rest;
        if (len == 0 || buffer[0] == ';') continue;
        // Keywords are tested before class lines because some begin with hexadecimal digits:
        // BACKGROUND would otherwise read as class BAC.
        if (Keyword(buffer, "SCALE", &rest)) {
            // The sheet is full; reading stops here and the call after the loop closes the last
            // range.
            if (r.index == ZR_STYLE_RANGES - 1) break;
            CloseRange(r);
            ++r.index;
            r.haveClass = false;
            ReadScale(r, rest);
        } else if (Keyword(buffer, "RGB", &rest)) {
            ReadRgb(r, rest);
        } else if (Keyword(buffer, "BACKGROUND", &rest)) {
            if (r.index >= 0) ReadRangeColour(r, rest, &r.sheet->ranges[r.index].background);
        } else if (Keyword(buffer, "HIGHLIGHT", &rest)) {
            if (r.index >= 0) ReadRangeColour(r, rest, &r.sheet->ranges[r.index].highlight);
        } else if (Keyword(buffer, "CONTRAST", &rest)) {
            if (r.index >= 0) ReadRangeColour(r, rest, &r.sheet->ranges[r.index].contrast);
        } else {
            ReadClassLine(r, buffer);
        }
    }
    CloseRange(r);
    _ZrCloseFile(file);
    // Only the buffer goes; the texts its entries point to were handed over or freed by
    // CloseRange.
    _ZrFree(r.work);
    r.sheet->count = r.index + 1;
    if (r.sheet->count <= 0) {
        // A plain free is enough here: without a SCALE line no class style was stored, so there
        // are no lists or texts.
        _ZrFree(r.sheet);
        return nullptr;
    }
    return r.sheet;
}

void _ZrStyleSheetFree(ZrStyleSheetRecord *sheet) {
    if (!sheet) return;
    const int32_t count = sheet->count < ZR_STYLE_RANGES ? sheet->count : ZR_STYLE_RANGES;
    for (int32_t i = 0; i < count; ++i) {
        ZrClassStyle *list = sheet->ranges[i].styles;
        if (!list) continue;
        // The type must be tested before the pointer is used, because str shares its storage with
        // the fields of the other letters. Texts go before the list that holds their pointers.
        for (ZrClassStyle *s = list; s->cls != 0; ++s)
            if (s->type == 'C') _ZrFree(s->chars.str);
        _ZrFree(list);
    }
    _ZrFree(sheet);
}

// With freeLayers 0 the layer pointer is dropped without being freed. The class style list is
// never freed here, since it belongs to the sheet.
void dl_reset_rendition(ZrMapRecord *map, int freeLayers) {
    if (!map) return;
    if (freeLayers) _ZrFree(map->feature.layers);
    map->feature.styleClass = 0;
    map->feature.classStyles = nullptr;
    map->feature.layers = nullptr;
    map->feature.flags = 0;
}

int16_t _ZrFillStyle(DlState *state, int32_t style) {
    // 255 becomes -1 and 241 becomes -15, and such negative styles skip the pattern definition;
    // 240 stays positive and needs a pattern.
    if (style > 240) style -= 256;
    if (style > 0 && !_md_define_pattern(state, style, 1, style)) style = 0;
    return static_cast<int16_t>(style);
}

void dl_apply_rendition(ZrMapRecord *map, DlState *state, uint32_t reference, int32_t type) {
    if (!map || !state || state->mode != DL_MODE_DRAW) return;
    const int32_t highlight = map->client ? map->client->highlight : 0;
    // Defaults come first, so a reference that finds no sheet, range or class style leaves the
    // highlight colour, style 0 and no outline.
    state->lineFg = state->fillFg = state->textFg = highlight;
    state->lineStyle = state->fillStyle = state->textAlign = 0;
    state->outlineStyle = -1;

    const char letter = type == ZR_FEATURE_LINE ? 'L' : type == ZR_FEATURE_TEXT ? 'T' : 'A';
    // The mask removes the reference mark and the cast keeps the low 16 bits: 0x8000001F gives
    // class 31.
    const int16_t cls = static_cast<int16_t>(reference & 0x7FFFFFFFu);
    const ZrStyleSheetRecord *sheet = map->styleSheet;
    if (!sheet || sheet->current < 0 || sheet->current >= sheet->count || sheet->current >= ZR_STYLE_RANGES)
        return;
    ZrClassStyle *list = sheet->ranges[sheet->current].styles;
    if (!list) return;
    map->feature.styleClass = cls;
    map->feature.classStyles = list;

    ZrClassStyle *run = nullptr;
    int32_t runLength = 0;
    for (ZrClassStyle *e = list; e->cls != 0; ++e) {
        const bool member = e->cls == cls && e->type == letter;
        // Done before the run test, so the entry that ends the run can still set a flag; entries
        // after it are not looked at. Flags are only added here, and dl_reset_rendition clears
        // them.
        if (type == ZR_FEATURE_LINE && e->cls == cls) {
            if (e->type == 'C') map->feature.flags |= ZR_FEATURE_CHARS;
            if (e->type == 'T' && e->text.priority != -1) map->feature.flags |= ZR_FEATURE_NAMES;
        }
        if (member) {
            if (!run) run = e;
            ++runLength;
        } else if (run) {
            // Only the first unbroken run counts, which lets the layer code below address its
            // entries as run[i].
            break;
        }
    }
    if (!run) return;

    switch (letter) {
        case 'T':
            state->textFg = run->text.fg;
            state->textBg = run->text.bg;
            // The offset counts in tenths: the default of 5 gives 0.5 - 0.25 = 0.25.
            state->glyphOffsetY = run->text.offset * 0.1 - 0.25;
            // A priority other than -1 replaces both colours just set with -1.
            if (run->text.priority != -1) state->textFg = state->textBg = -1;
            break;
        case 'A':
            state->fillFg = run->area.fillFg;
            state->fillBg = run->area.fillBg;
            state->fillStyle = _ZrFillStyle(state, run->area.fillStyle);
            state->outlineFg = run->area.fg;
            state->outlineBg = run->area.bg;
            state->outlineStyle = run->area.outlineStyle;
            if (run->area.outlineStyle != -1) state->modeFlags |= DL_MODEFLAG_OUTLINE;
            break;
        default: /* 'L' */
            // A single line of width 1 fits the state's own fields; anything wider or layered goes
            // into a list in the feature context.
            if (runLength == 1 && run->line.width == 1) {
                state->lineFg = run->line.fg;
                state->lineBg = run->line.bg;
                state->lineStyle = run->line.style;
                break;
            }
            // The context owns its list, so one left by an earlier call is released before the
            // pointer is replaced.
            _ZrFree(map->feature.layers);
            map->feature.layers =
                static_cast<ZrLineLayer *>(_ZrAllocate(sizeof(ZrLineLayer) * (runLength + 1)));
            // Without memory the line keeps the defaults set at the top.
            if (!map->feature.layers) break;
            for (int32_t i = 0; i < runLength; ++i) {
                ZrLineLayer &layer = map->feature.layers[i];
                /* A zero width would end the list early. */
                layer.width = run[i].line.width ? run[i].line.width : 1;
                layer.style = run[i].line.style;
                layer.colour = run[i].line.fg;
                layer.background = run[i].line.bg;
            }
            // Width 0 marks the end of the list, which is why the allocation has one entry more
            // than the run.
            map->feature.layers[runLength].width = 0;
            break;
    }
}
