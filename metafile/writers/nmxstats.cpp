// Recording statistics and the conversions shared by the binary metafile's writer and player.
#include "metafile/writers/nmxstats.h"

#include <sys/timeb.h>

#include <cmath>
#include <cstring>

#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/nmxreftables.h"

/* ---- Statistics ------------------------------------------------------------------------ */

double CurrentSeconds() {
    // Wall-clock seconds with the milliseconds as a fraction, so 100 s and 250 ms give 100.25.
    // Only the difference between two calls is used, for the recording time in the report.
    struct _timeb t;
    _ftime(&t);
    return static_cast<double>(t.time) + t.millitm / 1000.0;
}

// Both buffers must hold MAX_PATH characters. The two names differ only in their extension, so
// report and trace of one process lie side by side.
void NmxStatsFileNames(char report[MAX_PATH], char trace[MAX_PATH]) {
    char dir[MAX_PATH] = "";
    const DWORD n = GetTempPathA(MAX_PATH, dir);
    // GetTempPathA returns 0 on failure and the needed length when the buffer is too small. The 24
    // characters kept free cover the longest name added below: 4 letters, up to 10 digits, a
    // 4-character extension and the terminator make 19. Otherwise the files go to the current
    // directory.
    if (n == 0 || n >= MAX_PATH - 24) std::strcpy(dir, ".\\");
    // The process id in the names keeps two programs recording at once apart.
    const unsigned long id = GetCurrentProcessId();
    std::snprintf(report, MAX_PATH, "%svezu%lu.log", dir, id);
    std::snprintf(trace, MAX_PATH, "%svezu%lu.txt", dir, id);
}

// Gives null when the report can't be opened; the counting functions and NmxStatsDestroy accept
// that null, so callers need no check. The tables are only borrowed and are read again in
// NmxStatsDestroy, so they must live until then.
NmxStats *NmxStatsCreate(const NmxRefTables *tables) {
    char reportName[MAX_PATH], traceName[MAX_PATH];
    NmxStatsFileNames(reportName, traceName);
    FILE *report = std::fopen(reportName, "w");
    if (!report) return nullptr;
    NmxStats *s = new NmxStats;
    s->report = report;
    s->tables = tables;
    s->start = CurrentSeconds();
    // The trace is optional: if this open fails, instructions are still counted but no trace lines
    // are written.
    s->trace = std::fopen(traceName, "w");
    return s;
}

namespace {
// Turns an instruction code into its position in g_udxInstructions. The counters and the printed
// names are indexed by that position, not by the code itself; -1 means the code isn't in the
// table.
int InstructionIndex(int code) {
    for (int i = 0; i < UDX_INSTRUCTION_COUNT; ++i)
        if (g_udxInstructions[i].number == code) return i;
    return -1;
}
bool Closing(int code) {
    switch (code) {
    case 10: case 12: case 14: case 16: case 18: case 21: case 23: case 71: case 73: case 100:
    case 89: case 90: case 92: case 104:
        return true;
    default:
        return false;
    }
}
// Nesting level for the trace, summed over all five kinds of bracket. A negative sum simply gives
// no indentation, because the loop that prints the spaces doesn't run.
int Depth(const NmxStats *s) { return s->containers + s->clips + s->mappings + s->transforms + s->tints; }
}  // namespace

void NmxStatsCountInstruction(NmxStats *s, int code) {
    if (!s) return;
    const int index = InstructionIndex(code);
    // A code that isn't in the table is dropped entirely: it changes neither a counter nor the
    // nesting level.
    if (index < 0) return;
    ++s->counts[index];
    // The nesting counters below serve only the indentation, so they aren't kept up when there is
    // no trace.
    if (!s->trace) return;
    // Taken before the switch, so that an opening code is printed at the level outside the bracket
    // it opens.
    const int before = Depth(s);
    switch (code) {
    case 9: case 11: case 13: case 15: case 17: case 20: case 22: case 70: case 72: case 99: ++s->containers; break;
    case 10: case 12: case 14: case 16: case 18: case 21: case 23: case 71: case 73: case 100: --s->containers; break;
    case 88: ++s->clips; break;
    case 89: --s->clips; break;
    // Code 90 drops every open clip at once, while 89 closes a single one.
    case 90: s->clips = 0; break;
    case 91: ++s->mappings; break;
    case 92: --s->mappings; break;
    case 93: case 94: ++s->transforms; break;
    case 95: --s->transforms; break;
    case 103: ++s->tints; break;
    case 104: --s->tints; break;
    default: break;
    }
    // A closing code uses the level after the switch, which puts it under its opener. With one
    // level already open, code 9 is printed at level 1 and raises the depth to 2; code 10 lowers
    // it to 1 and is printed at level 1 as well.
    const int levels = Closing(code) ? Depth(s) : before;
    for (int i = 0; i < levels; ++i) std::fputs("  ", s->trace);
    if (index == 0)
        std::fprintf(s->trace, "<%d>\n", code);
    else
        std::fprintf(s->trace, "%s\n", g_udxInstructions[index].name);
}

void NmxStatsCountAttributes(NmxStats *s, const FillRecord *fill, const OutlineRecord *outline, int lens, int canvas,
                             int containerFill) {
    if (!s) return;
    if (fill) {
        // A type of 12 or more has no counter and no name in the report, so it shows up in the
        // total only.
        if (fill->type < 12) ++s->fills[fill->type];
        ++s->fillTotal;
    }
    if (outline) {
        // The flags are independent bits, so one outline can raise several counters: flags 6
        // counts as both solid and dot-dash. The partial counts therefore needn't add up to
        // outlineTotal.
        const uint16_t k = outline->flags;
        if (k & 1) ++s->noOutline;
        if (k & 2) ++s->solid;
        if (k & 4) ++s->dotDash;
        if (k & 16) ++s->behindFill;
        if (k & 32) ++s->scaledPens;
        ++s->outlineTotal;
    }
    // The last three arguments are yes-or-no switches: any nonzero value adds one, not its own
    // amount.
    if (lens) ++s->lenses;
    if (canvas) ++s->canvases;
    if (containerFill) ++s->containerFills;
}

// Writes the whole report at this point from the collected counters, then closes both files and
// frees the object, so the pointer is dead afterwards.
void NmxStatsDestroy(NmxStats *s) {
    if (!s) return;
    FILE *f = s->report;
    if (f) {
        static const char *const kFillNames[12] = {
            "NOFILL\t\t\t", "UNIFORM\t\t", "FOUNTAIN\t\t", "3 ???   \t\t", "4 ????     ", "5 ?????    ",
            "POSTSCRIPT\t", "MONOBITMAP1", "MONOBITMAP2", "COLORBITMAP", "VECTOR\t\t\t", "TEXTURE\t\t"};
        const NmxRefTables *t = s->tables;
        // Takes the table kinds from nmxreftables.h, such as 2 for pages and 15 for outlines.
        // Without tables every count reads as 0, which leaves out the optional lines at the end.
        auto count = [t](int kind) { return t ? t->GetCount(kind) : 0; };
        std::fprintf(f, "\n\tRecording Time .............. %.3lf\n", CurrentSeconds() - s->start);
        std::fprintf(f, "\nPages .......... %d\n", count(2));
        for (int i = 0; i < UDX_INSTRUCTION_COUNT; ++i)
            if (s->counts[i] > 0) {
                std::fprintf(f, "\t%d ", static_cast<int>(s->counts[i]));
                std::fprintf(f, " %s Instructions\n", g_udxInstructions[i].name ? g_udxInstructions[i].name : "Unknown");
            }
        std::fprintf(f, "\n\n\tFills ................. %ld\n", s->fillTotal);
        for (int i = 0; i < 12; ++i)
            if (s->fills[i] > 0) std::fprintf(f, "\t\t %s .. %ld\n", kFillNames[i], s->fills[i]);
        std::fprintf(f, "\n\tOutlines .................. %ld\n", s->outlineTotal);
        if (s->noOutline > 0) std::fprintf(f, "\t\tNo Outline .............. %ld\n", s->noOutline);
        if (s->solid > 0) std::fprintf(f, "\t\tSolid  .................. %ld\n", s->solid);
        if (s->dotDash > 0) std::fprintf(f, "\t\tDot Dash ................ %ld\n", s->dotDash);
        if (s->behindFill > 0) std::fprintf(f, "\t\tBehind Fill ............. %ld\n", s->behindFill);
        if (s->scaledPens > 0) std::fprintf(f, "\t\tScaled Pens ............. %ld\n", s->scaledPens);
        std::fprintf(f, "\t  Unique Outlines ......... %d\n", count(15));
        std::fprintf(f, "\t  Style Permutations ...... %d\n", count(16));
        std::fprintf(f, "\t  DotDash References ...... %d\n", count(20));
        std::fprintf(f, "\t  Arrow Combinations ..... %d\n", count(17));
        std::fprintf(f, "\t  Pens Permutations ....... %d\n", count(19));
        if (s->lenses > 0) std::fprintf(f, "\n\t Lens Objects .. %ld\n", s->lenses);
        if (s->canvases > 0) std::fprintf(f, "\t Canvas Objects .. %ld\n", s->canvases);
        if (s->containerFills > 0) std::fprintf(f, "\t Container Fills . %ld\n", s->containerFills);
        if (count(7)) std::fprintf(f, "\t Font Definitions .......... %d\n", count(7));
        if (count(6)) std::fprintf(f, "\t Arrow Definitions ......... %d\n", count(6));
        if (count(5)) std::fprintf(f, "\t Bitmap Definitions ........ %d\n", count(5));
        if (count(8)) std::fprintf(f, "\t Embedded Files ............ %d\n", count(8));
        if (count(21)) std::fprintf(f, "\t Color Definitions ......... %d\n", count(21));
        if (count(18)) std::fprintf(f, "\t Screen References ......... %d\n", count(18));
        if (count(4)) std::fprintf(f, "\t Procedures (Container/Fill) %d\n", count(4));
        std::fclose(f);
    }
    if (s->trace) std::fclose(s->trace);
    delete s;
}

/* ---- Units and older records ----------------------------------------------------------- */

int32_t MilsToInternal(int32_t value) { return static_cast<int32_t>(static_cast<int16_t>(value)) * 254; }
// The division drops the remainder towards zero: 507 gives 1 and -507 gives -1. Exact multiples of
// 254 made by MilsToInternal come back unchanged, as 100 becomes 25400 and then 100 again.
int32_t InternalToMils(int32_t value) { return value / 254; }

void LegacyRectToInternal(const int16_t legacy[4], int32_t rect[4]) {
    if (!legacy || !rect) return;
    // The product can't overflow: the largest 16-bit value, 32767, gives 8322818.
    for (int i = 0; i < 4; ++i) rect[i] = legacy[i] * 254;
}

void LegacyScreenToScreen(const LegacyScreen *legacy, HalftoneScreen *screen) {
    if (!legacy || !screen) return;
    screen->function = legacy->function;
    screen->screenSwitch = static_cast<uint16_t>(legacy->screenSwitch);
    // Angles are stored in steps of 1/100000 of the older unit, so 45 becomes 4500000.
    // FountainHead scales its own angle the same way.
    screen->angle = legacy->angle * 100000;
    screen->frequency = legacy->frequency;
    screen->procedure = legacy->procedure;
}

void LegacyColourToColour(const LegacyColour *legacy, ClrColor *colour) {
    if (!legacy || !colour) return;
    // Clears the component bytes too, since several cases below set only some of them.
    std::memset(colour, 0, sizeof *colour);
    colour->model = CLR_CMYK_PERCENT;
    colour->paletteType = 5;
    switch (legacy->kind) {
    case 0:
        if (legacy->ink >= 0) {
            int16_t pair[2] = {0, 0};
            // Numbers above 800 are never looked up. Setting pair[0] back to 0 on a failed lookup
            // discards whatever the call may have left there.
            if (legacy->ink > 800 || !InkMapLegacyNumber(legacy->ink, pair)) pair[0] = 0;
            colour->model = CLR_SPOT;
            colour->paletteType = 3;
            // A spot colour uses the four component bytes as two 16-bit numbers, first the mapped
            // ink and then the tint.
            const int16_t values[2] = {pair[0], legacy->tint};
            std::memcpy(colour->comp, values, 4);
        } else {
            // A negative ink number means no spot ink: the colour stays CMYK with only its black
            // component set.
            colour->comp[3] = legacy->black;
        }
        break;
    case 1:
        std::memcpy(colour->comp, legacy->cmyk, 4);
        break;
    case 2:
        for (int i = 0; i < 4; ++i) {
            // Scales each component by the tint in whole percent, rounding down: 55 at tint 50
            // gives 27. The clamp on the next line keeps the result within 0 to 100 before it is
            // narrowed to a byte.
            const int v = legacy->cmyk[i] * legacy->tint / 100;
            colour->comp[i] = static_cast<uint8_t>(v > 100 ? 100 : v < 0 ? 0 : v);
        }
        break;
    default:
        colour->comp[3] = 255;
        break;
    }
}

namespace {
// A template because the two older fountain records share these field names but store their stops
// differently; each caller converts the stops itself.
template <class Fountain>
void FountainHead(const Fountain *legacy, FillRecord *fill) {
    // Clears just the fountain-sized part of the record, so bytes beyond FILL_SIZE_FOUNTAIN keep
    // their old content.
    std::memset(fill, 0, FILL_SIZE_FOUNTAIN);
    fill->type = FILL_FOUNTAIN;
    FountainFill &f = fill->fountain;
    f.kind = static_cast<uint16_t>(legacy->kind);
    LegacyScreenToScreen(&legacy->screen, &f.screen);
    f.edgePad = legacy->edgePad;
    f.angle = legacy->angle * 100000;
    f.centreX = legacy->centreX;
    f.centreY = legacy->centreY;
    f.steps = legacy->steps;
    f.blend = legacy->blend;
    // The midpoint isn't read from the older record; both converters give the same fixed values.
    f.midPointSwitch = 1;
    f.midPoint = 50;
    // The limit matters to both callers, which loop up to this stored count and would otherwise
    // write past the end of the stops array.
    f.stopCount = legacy->stopCount > FOUNTAIN_MAX_STOPS ? FOUNTAIN_MAX_STOPS : legacy->stopCount;
}
}  // namespace

void LegacyFountainToFountain(const LegacyFountain *legacy, FillRecord *fill) {
    if (!legacy || !fill) return;
    FountainHead(legacy, fill);
    for (int i = 0; i < fill->fountain.stopCount; ++i) {
        FountainStop &stop = fill->fountain.stops[i];
        stop.color = legacy->stops[i].color;
        // This model's value is 16 bits wide in the older record and 32 bits here. Going through
        // int32_t keeps the sign, so -1 fills all four bytes with FF instead of turning into
        // 65535.
        if (stop.color.model == CLR_BLACKWHITE) {
            int16_t v;
            std::memcpy(&v, legacy->stops[i].color.comp, 2);
            const int32_t wide = v;
            std::memcpy(stop.color.comp, &wide, 4);
        }
        stop.position = legacy->stops[i].position;
    }
}

// Same path as LegacyFountainToFountain, except that each stop holds an older colour record and
// must go through LegacyColourToColour.
void LegacyFountainWithColours(const LegacyColourFountain *legacy, FillRecord *fill) {
    if (!legacy || !fill) return;
    FountainHead(legacy, fill);
    for (int i = 0; i < fill->fountain.stopCount; ++i) {
        LegacyColourToColour(&legacy->stops[i].color, &fill->fountain.stops[i].color);
        fill->fountain.stops[i].position = legacy->stops[i].position;
    }
}

// Splits a 29-bit value: the low 18 bits go into field32 and the next 11 into field16, while the
// other bits of both fields are kept. 300000 is 262144 + 37856, so field32 gets 37856 and field16
// gets 1. Bits above the 29th are lost.
void PackLength29(uint32_t value, uint32_t *field32, uint16_t *field16) {
    if (!field32 || !field16) return;
    *field32 = (*field32 & ~0x3FFFFu) | (value & 0x3FFFFu);
    *field16 = static_cast<uint16_t>((*field16 & ~0x7FFu) | ((value >> 18) & 0x7FFu));
}

// Reverses PackLength29 and ignores the foreign bits in both fields: 37856 and 1 give 37856 +
// 262144 = 300000.
void UnpackLength29(uint32_t field32, uint16_t field16, uint32_t *value) {
    if (!value) return;
    *value = (field32 & 0x3FFFFu) | (static_cast<uint32_t>(field16 & 0x7FFu) << 18);
}

namespace {
// A placement acts about the target's lower-left corner, which moves with the
// rectangles: the corner's translation comes after the transform, so that a turned or
// sheared image lands where it did (before it, it would be turned with the corner).
void Normalize(int32_t source[4], int32_t target[4], AffineMatrix *transform, int32_t x, int32_t y) {
    // x and y must stay copies: callers pass elements of these same arrays, which become zero
    // during the subtraction.
    source[0] -= x; source[2] -= x; source[1] -= y; source[3] -= y;
    target[0] -= x; target[2] -= x; target[1] -= y; target[3] -= y;
    MtxTranslateD(transform, x, y);
}
}  // namespace

void NormalizePlacementToFirst(int32_t source[4], int32_t target[4], AffineMatrix *transform) {
    if (!source || !target || !transform) return;
    // The target's corner becomes the origin: a target of (100, 900, 500, 300) turns into (0, 600,
    // 400, 0), and the source moves by the same 100 and 300.
    Normalize(source, target, transform, target[0], target[3]);
}

void NormalizePlacementToSource(int32_t source[4], int32_t target[4], AffineMatrix *transform) {
    if (!source || !target || !transform) return;
    // Here the source supplies the corner, with y from index 1 rather than 3: a source of (20, 30,
    // 120, 80) becomes (0, 0, 100, 50), and the target moves by the same 20 and 30.
    Normalize(source, target, transform, source[0], source[1]);
}

/* ---- Image files ----------------------------------------------------------------------- */

int NmxDetectImageKind(HMMIO file, int *kind, int32_t *dataSize) {
    // Cleared first, so every failure leaves both results at zero. Either pointer may be null.
    if (kind) *kind = 0;
    if (dataSize) *dataSize = 0;
    if (!file) return 0;
    // The file position is put back after measuring and again after reading the header, so the
    // caller can read the image from where it stood.
    const LONG at = mmioSeek(file, 0, SEEK_CUR);
    const LONG end = mmioSeek(file, 0, SEEK_END);
    mmioSeek(file, at, SEEK_SET);
    if (at < 0 || end <= at) return 0;
    uint8_t head[14];
    const LONG got = mmioRead(file, reinterpret_cast<HPSTR>(head), 14);
    mmioSeek(file, at, SEEK_SET);
    if (got != 14) return 0;
    uint32_t size;
    // The size field sits at offset 2, which isn't aligned for a 32-bit read, hence the copy.
    std::memcpy(&size, head + 2, 4);
    // The size comes from outside: it must cover its own header and fit in the file.
    if (size < 14 || size > static_cast<uint32_t>(end - at)) return 0;
    int k = 0;
    if (head[0] == 'B' && head[1] == 'M') k = 8;
    else if (head[0] == 'R' && head[1] == 'I') k = 16;
    else if (head[0] == 'P' && head[1] == 'M') k = 32;
    if (!k) return 0;
    if (kind) *kind = k;
    // Reports the size without the 14-byte header: a stored size of 1000 gives 986.
    if (dataSize) *dataSize = static_cast<int32_t>(size) - 14;
    // The return value is the kind plus one, that is 9, 17 or 33, while *kind gets 8, 16 or 32; 0
    // means not recognised.
    return k + 1;
}

int NmxCopyImageFile(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags) {
    if (!source || !target || !source->file || !target->file) return 259;
    uint32_t remaining = source->size;
    // Only when both low flag bits are set is the 14-byte file header skipped; the copy then
    // starts behind it and is 14 bytes shorter.
    if ((flags & 3) == 3) {
        if (remaining < 14 || mmioSeek(source->file, 14, SEEK_CUR) < 0) return 259;
        remaining -= 14;
    }
    uint8_t buffer[256];
    uint32_t copied = 0;
    int result = 0;
    while (remaining > 0) {
        const LONG want = remaining < sizeof buffer ? static_cast<LONG>(remaining) : static_cast<LONG>(sizeof buffer);
        const LONG got = mmioRead(source->file, reinterpret_cast<HPSTR>(buffer), want);
        // A source that ends early isn't an error: the result stays 0 and target->size tells how
        // much was really copied.
        if (got <= 0) break;
        if (mmioWrite(target->file, reinterpret_cast<const char *>(buffer), got) != got) {
            result = 259;
            break;
        }
        copied += static_cast<uint32_t>(got);
        remaining -= static_cast<uint32_t>(got);
    }
    // Set after a failed write too, counting only the blocks written in full.
    target->size = copied;
    return result;
}

int NmxConvertImage(BitmapRecordStream *source, BitmapRecordStream *target, uint32_t flags) {
    if (!source || !target) return 259;
    const uint16_t from = source->kind, to = target->kind;
    const bool known = from == BMREC_BM || from == BMREC_RI || from == BMREC_PM;
    if (!known || from == to) return 259;
    if (to != BMREC_BM && to != BMREC_RI && to != BMREC_PM) return 0;
    if (to == BMREC_PM) {
        // These two converters return nonzero for success, whereas the PixMapTo functions below
        // return BMREC_OK; both are turned into 0 or 259 here.
        const int ok = from == BMREC_BM ? BmToPixMap(source, target, flags) : RiToPixMap(source, target, flags);
        return ok ? 0 : 259;
    }
    if (from == BMREC_PM) {
        const int r = to == BMREC_BM ? PixMapToBm(source, target, flags) : PixMapToRi(source, target, flags);
        return r == BMREC_OK ? 0 : 259;
    }
    // Only BM to RI and RI to BM get this far, and for these the bytes are copied without
    // conversion.
    return NmxCopyImageFile(source, target, flags);
}
