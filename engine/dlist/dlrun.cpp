/* The display-list interpreter: control flow between structures, comparisons, the
 * window instruction, images, text drawn glyph by glyph, and the trace. */
#include "engine/dlist/dlrun.h"

#include "engine/dlist/dldb.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

/* Runs in place of a structure that cannot be loaded: an immediate return. */
const uint32_t kEmptyRet = 0x00000300u; /* class 0, code 3 (RET), count 0 */

/* The one glyph state text is drawn through; glyph structures must not draw text
 * themselves, so it is never needed twice at once. */
DlState g_glyph;
int g_glyphBusy = 0;

enum Flow { kNext, kContinue, kReturn };

double DoubleAt(const void *p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

/* v * 2^shift for an int32 v; past 2^31 every non-zero result saturates an int32
 * anyway, so the shift is capped there and the product stays within 64 bits. */
int64_t ScaleUp(int64_t v, int shift) {
    if (shift <= 0) return v;
    if (shift > 31) shift = 31;
    return v * (int64_t(1) << shift);
}

int32_t ClampInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool MaskPasses(int32_t mask, uint32_t flags) {
    if (mask >= 0) return (static_cast<uint32_t>(mask) & flags) != 0;
    return (static_cast<uint32_t>(mask) & flags) == 0;
}

void SetFixedFlag(DlState *s, int ok) {
    if (ok)
        s->flags &= ~static_cast<uint32_t>(DL_FLAG_FIXED_FAILED);
    else
        s->flags |= DL_FLAG_FIXED_FAILED;
}

/* The block of the level returned from last, kept for the next call: a refresh
 * calls every feature's structure, and this spares an allocation and a release for
 * each. */
DlState *g_spareLevel = nullptr;

DlState *NewLevel() {
    DlState *level = g_spareLevel;
    g_spareLevel = nullptr;
    return level ? level : static_cast<DlState *>(_ZrAllocate(sizeof(DlState)));
}

/* Copies a saved level back over the state. What the run as a whole has spent and
 * met stays as it is: it belongs to no level. The caller's own budget does not pay
 * for what its callee ran. */
void RestoreLevel(DlState *s) {
    DlState *saved = s->saved;
    const int32_t runSteps = s->runSteps, runFaults = s->runFaults;
    _ZrFree(s->levelBuffer);
    std::memcpy(s, saved, sizeof(*s));
    if (g_spareLevel)
        _ZrFree(saved);
    else
        g_spareLevel = saved;
    if (s->stepFloor > 0) {
        const int32_t floor = s->stepFloor - (s->runSteps - runSteps);
        s->stepFloor = floor > 0 ? floor : 0;
    }
    s->runSteps = runSteps;
    s->runFaults = runFaults;
}

/* Copies saved levels back as a return does, down to the outermost. */
void UnwindLevels(DlState *s) {
    while (s->saved) RestoreLevel(s);
}

/* Damage is logged once a run: a damaged structure called in a loop would
 * otherwise write a line each time round. */
bool FirstFault(DlState *s) {
    if (s->runFaults == INT32_MAX) return false;
    return s->runFaults++ == 0;
}

/* ---- Trace ------------------------------------------------------------------ */

const char *const kControlNames[] = {"STOP",        "BRANCH",      "CALL",        "RET", "CALL_OFFSET",
                                     "CALL_SCALED", "CALL_MATRIX", "CALL_NOSAVE", "JUMP"};
const char *const kAttrNames[] = {"FG_COLOR",  "BG_COLOR",         "STYLE",           "TEXT_SIZE",
                                  "TEXT_PATH", "TEXT_SCREEN_PATH", "TEXT_SCALED_PATH"};
const char *const kUdaNames[] = {"DLSCALE",    "FEATURE",    "CLASSIFY", "",       "EXECUTE",
                                 "ANCHORS",    "ASET",       "VREND",    "CTABLE", "COLORMAP",
                                 "FIXEDSCALE", "FIXEDANGLE", "RASTER",   "MOBILE", "VEND"};
const char *const kNamesetNames[] = {"NS_LOAD", "NS_MASK_LOAD", "NS_MASK_LOAD", "NS_CLEAR"};
const char *const kCompareNames[] = {"A16_TABLE", "B16_TABLE", "A32_TABLE",
                                     "B32_TABLE", nullptr,     "F32_TABLE"};
const char *const kImageNames[] = {"BY_PLANE", nullptr, "BY_PIXEL", "BY_GROUP", "BY_PLANE_MASKED"};
const char *const kLineNames[] = {"POLY_LINE"};
const char *const kFillNames[] = {"POLYGON", "POLYGON_SET"};

template <size_t N>
const char *Pick(const char *const (&names)[N], unsigned code) {
    return code < N && names[code] ? names[code] : "???";
}

void Names(unsigned cls, unsigned code, const char **className, const char **codeName) {
    *codeName = "???";
    switch (cls) {
        case DL_CONTROL:
            *className = "CONTROL";
            *codeName = code == DL_TAG ? "TAG" : Pick(kControlNames, code);
            return;
        case DL_LINE_ATTR:
            *className = "LINE_ATTR";
            *codeName = Pick(kAttrNames, code < 3 ? code : 99);
            return;
        case DL_TEXT_ATTR:
            *className = "TEXT_ATTR";
            *codeName = Pick(kAttrNames, code);
            return;
        case DL_FILL_ATTR:
            *className = "FILL_ATTR";
            *codeName = Pick(kAttrNames, code < 3 ? code : 99);
            return;
        case DL_UDA:
            *className = "UDA";
            *codeName = Pick(kUdaNames, code);
            return;
        case DL_NAMESET:
            *className = "NAMESET";
            *codeName = Pick(kNamesetNames, code);
            return;
        case DL_COMPARE:
            *className = "COMPARE";
            *codeName = Pick(kCompareNames, code);
            return;
        case DL_BOUNDING_BOX:
            *className = "BOUNDING_BOX";
            *codeName = "";
            return;
        case DL_IMAGE:
            *className = "IMAGE";
            *codeName = Pick(kImageNames, code);
            return;
        case DL_LINE:
            *className = "LINE";
            *codeName = Pick(kLineNames, code);
            return;
        case DL_TEXT:
            *className = "TEXT";
            *codeName = "";
            return;
        case DL_FILL:
            *className = "FILL";
            *codeName = Pick(kFillNames, code);
            return;
        case DL_PDC_TEXT:
            *className = "PDC_TEXT";
            *codeName = "";
            return;
        default:
            *className = "???";
            *codeName = "";
            return;
    }
}

void Trace(const DlState *s, const char *what) {
    const uint32_t *ip = s->ip;
    const char *className, *codeName;
    unsigned cls = dl_class_of(ip), code = dl_code_of(ip), count = dl_count_of(ip);
    Names(cls, code, &className, &codeName);
    _ZrDebugf("%6s: %8lx(%2ld %4lx): %2x %2x %4x(%d) %s %s %s", what,
              static_cast<unsigned long>(reinterpret_cast<uintptr_t>(ip)), static_cast<long>(s->structure),
              static_cast<unsigned long>(s->offset), cls, code, count, static_cast<int>(count), className,
              codeName, "");
}

/* ---- Control ---------------------------------------------------------------- */

/* A level may run DL_STEPS_PER_LONGWORD instructions per longword of its
 * structure: a straight run takes at most one per longword, so only a structure
 * that goes round and round uses this up. The run's count falls by one for every
 * instruction; the level's budget is up when it falls below the floor. */
int32_t StepFloor(int32_t runSteps, int32_t longs) {
    const int64_t floor = runSteps - DL_STEPS_PER_LONGWORD * (int64_t{longs} + 1);
    return floor > 0 ? static_cast<int32_t>(floor) : 0;
}

void Load(DlState *s) {
    const uint8_t *p = nullptr;
    int32_t longs = 0;
    /* A place that is not on a longword within the structure is never fetched from. */
    if (s->db && s->offset >= 0 && (s->offset & 3) == 0)
        p = dldb_load_structure(s->db, s->structure, static_cast<uint32_t>(s->offset), &longs);
    if (p) {
        s->base = p - s->offset;
        s->ip = reinterpret_cast<const uint32_t *>(p);
        /* The loader puts a RET behind every structure: the end is just past it. */
        s->end = reinterpret_cast<const uint32_t *>(s->base) + longs + 1;
        if (s->stepFloor < 0) s->stepFloor = StepFloor(s->runSteps, longs);
    } else {
        s->base = nullptr;
        s->ip = &kEmptyRet;
    }
}

Flow Return(DlState *s) {
    dl_release_current(s);
    if (!s->saved) {
        if (s->ip == &kEmptyRet) s->ip = nullptr;
        return kReturn;
    }
    RestoreLevel(s);
    s->hit = 1; /* the caller's CALL is passed over once it is reloaded */
    return kContinue;
}

/* A damaged structure ends where it goes wrong, as if a RET stood there. A skip
 * still pending is dropped with it: otherwise a pick that comes back would take it
 * for a hit. */
Flow Abandon(DlState *s, const char *why) {
    if (FirstFault(s))
        _ZrDebugf("*dl_display: structure %ld %s at byte %ld, returning", static_cast<long>(s->structure), why,
                  static_cast<long>(s->offset));
    s->stepFloor = s->runSteps; /* a pick that comes back ends here at once */
    s->hit = 0;
    return Return(s);
}

Flow Stop(DlState *s) {
    dl_release_current(s);
    UnwindLevels(s);
    if (s->ip == &kEmptyRet) s->ip = nullptr;
    return kReturn;
}

Flow Call(DlState *s, const uint32_t *ip, bool scaled) {
    int count = dl_count_of(ip);
    if (count < 1 || (scaled && count < 8)) return kNext;
    if (s->depth >= DL_MAX_DEPTH) {
        _ZrDebugf("*dl_display(CALL): call depth %d reached at structure %ld, stopping", DL_MAX_DEPTH,
                  static_cast<long>(dl_datum(ip, 0)));
        return Stop(s);
    }
    DlState *copy = NewLevel();
    if (!copy) return kNext;
    std::memcpy(copy, s, sizeof(*s));
    s->depth++;
    s->saved = copy;
    s->structure = dl_datum(ip, 0);
    s->offset = count >= 2 ? dl_datum(ip, 1) : 0;
    s->levelBuffer = nullptr;
    s->ip = nullptr;
    s->base = nullptr;
    s->stepFloor = -1;
    if (scaled) {
        double tx = DoubleAt(ip + 3), ty = DoubleAt(ip + 5), scale = DoubleAt(ip + 7);
        const double local[6] = {scale, 0.0, 0.0, scale, tx, ty};
        dl_matrix_multiply(s->matrix, local, s->matrix);
        SetFixedFlag(s, dl_matrix_to_fixed(s->matrix, &s->fixed));
        _md_set_transform(s);
    }
    dl_release_current(copy);
    return kContinue;
}

Flow Control(DlState *s, const uint32_t *ip) {
    int count = dl_count_of(ip);
    switch (dl_code_of(ip)) {
        case DL_STOP:
            ZrDebug("*dl_display(STOP): stopping");
            return Stop(s);
        case DL_BRANCH: {
            if (count < 1) return kNext;
            int32_t offset = dl_datum(ip, 0);
            if (count >= 2) {
                if (!MaskPasses(dl_datum(ip, 0), s->flags)) return kNext;
                offset = dl_datum(ip, 1);
            }
            if (offset == 0) return Return(s);
            /* Only a place inside the structure is ever pointed at; lists the
             * engine makes itself (no base) are sound. */
            if (s->base) {
                const ptrdiff_t before = ip - reinterpret_cast<const uint32_t *>(s->base);
                if (offset < -before || offset >= s->end - ip) return Abandon(s, "branches outside itself");
            }
            s->ip = ip + offset;
            return kContinue;
        }
        case DL_CALL:
            return Call(s, ip, false);
        case DL_CALL_SCALED:
            return Call(s, ip, true);
        case DL_RET:
            if (count >= 1 && !MaskPasses(dl_datum(ip, 0), s->flags)) return kNext;
            return Return(s);
        case DL_JUMP: {
            if (count < 1) return kNext;
            dl_release_current(s);
            const int32_t next = dl_datum(ip, 0);
            /* Chained structures continue in later slots and get a budget of their
             * own; a jump back keeps what is left, so jumps cannot go round for
             * ever. */
            if (next > s->structure) s->stepFloor = -1;
            s->structure = next;
            s->offset = count >= 2 ? dl_datum(ip, 1) : 0;
            s->ip = nullptr;
            s->base = nullptr;
            return kContinue;
        }
        default:
            return kNext;
    }
}

/* ---- Comparison, window, image ---------------------------------------------- */

/* A class word the table does not hold: the comparison sets nothing. */
void CompareOutside(DlState *s, uint32_t index) {
    if (!FirstFault(s)) return;
    _ZrDebugf("*dl_display(COMPARE): class word %lu outside the %ld of the table in structure %ld",
              static_cast<unsigned long>(index), static_cast<long>(s->attributeCount),
              static_cast<long>(s->structure));
}

void Compare(DlState *s, const uint32_t *ip) {
    s->flags &= ~static_cast<uint32_t>(DL_FLAG_GREATER | DL_FLAG_LESS | DL_FLAG_EQUAL);
    const int16_t *table = s->attributes;
    const uint32_t words = s->attributeCount > 0 ? static_cast<uint32_t>(s->attributeCount) : 0;
    int count = dl_count_of(ip);
    if (!table) return;
    int sign;
    switch (dl_code_of(ip)) {
        case DL_A16_TABLE:
        case DL_B16_TABLE: {
            if (count < 1) return;
            const uint16_t index = static_cast<uint16_t>(dl_half(ip, 1));
            if (index >= words) return CompareOutside(s, index);
            const int16_t r = dl_code_of(ip) == DL_A16_TABLE
                                  ? static_cast<int16_t>(dl_half(ip, 0) - table[index])
                                  : static_cast<int16_t>(table[index] & dl_half(ip, 0));
            sign = r > 0 ? 1 : (r < 0 ? -1 : 0);
            break;
        }
        case DL_F32_TABLE: {
            if (count < 3) return;
            /* The double takes four words from its index on. */
            const uint32_t index = static_cast<uint32_t>(dl_datum(ip, 2));
            if (words < 4 || index > words - 4) return CompareOutside(s, index);
            double r = DoubleAt(ip + 1) - DoubleAt(table + index);
            sign = r > 0 ? 1 : (r < 0 ? -1 : 0);
            break;
        }
        default:
            return;
    }
    s->flags |= sign > 0 ? DL_FLAG_GREATER : (sign < 0 ? DL_FLAG_LESS : DL_FLAG_EQUAL);
}

void WindowRect(DlState *s, const uint32_t *ip) {
    if (dl_count_of(ip) < 2) return;
    int32_t x = dl_half(ip, 0), y = dl_half(ip, 1), w = dl_half(ip, 2), h = dl_half(ip, 3);
    s->winXMin = dl_clamp16(2 * x);
    s->winYMin = dl_clamp16(2 * y);
    s->winXMax = dl_clamp16(2 * (x + w));
    s->winYMax = dl_clamp16(2 * (y + h));
}

void ShowImage(DlState *s) {
    uint16_t ox = s->originX;
    int16_t oy = s->originY;
    s->originX = static_cast<uint16_t>(s->originX + s->outX);
    s->originY = static_cast<int16_t>(s->originY + s->outY);
    _md_show_image(s);
    s->originX = ox;
    s->originY = oy;
}

/* ---- Text ------------------------------------------------------------------- */

void DrawText(DlState *s, const uint32_t *ip) {
    int count = dl_count_of(ip);
    int font = dl_code_of(ip);
    if (count < 2 || font >= DL_FONT_SLOTS) return;
    DldbRecord *fontDb = s->fonts[font];
    if (!fontDb) return;

    int32_t n = 2 * count - (dl_half(ip, 2) & 1) - 3;
    int32_t w = dl_text_metric(s, font, 1);
    int32_t x, y;
    if (dl_class_of(ip) == DL_TEXT) {
        x = dl_fixed_x(&s->fixed, dl_half(ip, 0), dl_half(ip, 1));
        y = dl_fixed_y(&s->fixed, dl_half(ip, 0), dl_half(ip, 1));
    } else {
        x = 2 * (dl_half(ip, 0) + s->originX);
        y = 2 * (dl_half(ip, 1) + s->originY);
    }
    uint32_t outcode = 0;
    if (x < s->winXMin) outcode |= DL_FLAG_CLIP_LEFT;
    if (x > s->winXMax) outcode |= DL_FLAG_CLIP_RIGHT;
    if (y < s->winYMin) outcode |= DL_FLAG_CLIP_LOWER;
    if (y > s->winYMax) outcode |= DL_FLAG_CLIP_UPPER;

    if (s->mode == DL_MODE_HIT) {
        if (!outcode) s->hit = 1;
        return;
    }
    bool draw = outcode == 0 || font == 5 ||
                (font != 0 && outcode == DL_FLAG_CLIP_LEFT && x + 2 * n * w >= s->winXMin);
    if (!draw) return;
    bool scaledFont0 = font == 0 && s->textScale != 0.0;
    if (font == 0 && !scaledFont0) return;
    /* Text inside a glyph structure would overwrite the glyph state in use. */
    if (g_glyphBusy) return;
    g_glyphBusy = 1;

    if (scaledFont0) dl_text_fixed(s);
    DlState *g = &g_glyph;
    std::memcpy(g, s, sizeof(*s));
    g->depth = 0;
    g->saved = nullptr;
    g->ip = nullptr;
    g->structure = 0;
    g->offset = 0;
    g->base = nullptr;
    g->hit = 0;
    g->levelBuffer = nullptr;
    g->db = fontDb;
    g->originX = static_cast<uint16_t>(x / 2);
    g->originY = static_cast<int16_t>(y / 2);
    g->lineFg = g->fillFg = s->textFg;
    g->lineBg = g->fillBg = s->textBg;
    g->extraColors[0] = g->extraColors[2] = s->extraColors[6];
    g->extraColors[1] = g->extraColors[3] = s->extraColors[7];
    g->flags |= DL_FLAG_CLIP_ALL;
    g->lineStyle = g->fillStyle = 0;
    std::memset(g->textDir, 0, sizeof g->textDir);
    g->textWidth = g->textHeight = g->textShiftX = g->textShiftY = 0;
    g->glyphOffsetX = g->glyphOffsetY = 0.0;

    const bool floating = (s->modeFlags & DL_MODEFLAG_FLOAT) != 0;
    if (scaledFont0) {
        const double *t = s->textMatrix;
        double ox = s->glyphOffsetX, oy = s->glyphOffsetY;
        /* The placement is that of the first character; aligned text moves back along
         * its baseline by the advances of the others, half of them when centred. An
         * advance (the steps below) is one unit of the offset floating, half of one in
         * fixed point. */
        const double advance = floating ? 1.0 : 0.5;
        if (s->textAlign == 2)
            ox -= advance * (n - 1) / 2.0;
        else if (s->textAlign != 0)
            ox -= advance * (n - 1);
        std::memcpy(g->matrix, t, sizeof g->matrix);
        g->fixed = s->textFixed;
        if (floating) {
            g->matrix[4] = x / 2.0 + t[0] * ox + t[1] * oy;
            g->matrix[5] = y / 2.0 + t[2] * ox + t[3] * oy;
            SetFixedFlag(g, dl_matrix_to_fixed(g->matrix, &g->fixed));
        } else {
            /* The translation pairs with the text matrix's own coefficients, so it
             * takes their shifts. */
            int64_t oxs = static_cast<int64_t>(ox * 256.0), oys = static_cast<int64_t>(oy * 256.0);
            const DlFixedMatrix &f = g->fixed;
            g->fixed.e = ClampInt32((f.a * oxs + f.b * oys) * 128 + ScaleUp(x, f.shiftX - 1));
            g->fixed.f = ClampInt32((f.c * oxs + f.d * oys) * 128 + ScaleUp(y, f.shiftY - 1));
        }
    }

    if (s->textAlign == 2)
        g->originX = static_cast<uint16_t>(g->originX - (n / 2) * w);
    else if (s->textAlign != 0)
        g->originX = static_cast<uint16_t>(g->originX - n * w);

    const auto *chars = reinterpret_cast<const uint16_t *>(reinterpret_cast<const uint8_t *>(ip + 1) + 6);
    if (n > 0 && !_md_draw_text(g, font, chars, n)) {
        for (int32_t i = 0; i < n; ++i) {
            uint16_t code;
            std::memcpy(&code, chars + i, sizeof code);
            g->structure = code;
            g->offset = 0;
            g->ip = nullptr;
            g->base = nullptr;
            g->stepFloor = -1;
            g->hit = 0;
            _md_set_transform(g);
            dl_display(g);
            UnwindLevels(g);
            g->originX = static_cast<uint16_t>(g->originX + w);
            if (scaledFont0 && i + 1 < n) {
                if (floating) {
                    g->matrix[4] += g->matrix[0];
                    g->matrix[5] += g->matrix[2];
                    SetFixedFlag(g, dl_matrix_to_fixed(g->matrix, &g->fixed));
                } else {
                    g->fixed.e = ClampInt32(g->fixed.e + (static_cast<int64_t>(g->fixed.a) << 14));
                    g->fixed.f = ClampInt32(g->fixed.f + (static_cast<int64_t>(g->fixed.c) << 14));
                }
            }
        }
    }
    /* Glyphs are part of the run: what they took counts against it. */
    s->runSteps = g->runSteps;
    g_glyphBusy = 0;
    _md_set_transform(s);
}

/* ---- Dispatch --------------------------------------------------------------- */

Flow Execute(DlState *s, const uint32_t *ip) {
    const DlHandlerTable *h = s->handlers ? s->handlers : &dl_handler_table;
    const uint32_t noDraw = DL_FLAG_HIDDEN | DL_FLAG_FIXED_FAILED | DL_FLAG_OUTSIDE;
    switch (dl_class_of(ip)) {
        case DL_CONTROL:
            return Control(s, ip);
        case DL_LINE_ATTR:
        case DL_TEXT_ATTR:
        case DL_FILL_ATTR:
            if (s->mode == DL_MODE_RESOLVED && dl_code_of(ip) <= DL_BG_COLOR) break;
            h->attr(s);
            break;
        case DL_WINDOW:
            WindowRect(s, ip);
            break;
        case DL_UDA:
            if (s->callback && s->callback->userInstruction)
                s->callback->userInstruction(s, s->callback->user);
            break;
        case DL_NAMESET:
            h->nameset(s);
            break;
        case DL_COMPARE:
            Compare(s, ip);
            break;
        case DL_BOUNDING_BOX:
            if (!(s->flags & DL_FLAG_FIXED_FAILED)) h->bbox(s);
            break;
        case DL_IMAGE:
            ShowImage(s);
            break;
        case DL_LINE:
            if (!(s->flags & noDraw)) h->line(s);
            break;
        case DL_TEXT:
        case DL_PDC_TEXT:
            if (!(s->flags & noDraw) && s->textFg != -1) DrawText(s, ip);
            break;
        case DL_FILL:
            if (!(s->flags & noDraw)) h->fill(s);
            break;
        default:
            break;
    }
    return kNext;
}

}  // namespace

/* ---- Fixed point and matrices ------------------------------------------------- */

void dl_matrix_multiply(const double first[6], const double second[6], double result[6]) {
    const double a1 = first[0], b1 = first[1], c1 = first[2], d1 = first[3], e1 = first[4], f1 = first[5];
    const double a2 = second[0], b2 = second[1], c2 = second[2], d2 = second[3], e2 = second[4],
                 f2 = second[5];
    result[0] = a1 * a2 + b1 * c2;
    result[1] = a1 * b2 + b1 * d2;
    result[2] = c1 * a2 + d1 * c2;
    result[3] = c1 * b2 + d1 * d2;
    result[4] = a1 * e2 + b1 * f2 + e1;
    result[5] = c1 * e2 + d1 * f2 + f1;
}

/* v times 2^n, as ldexp gives it: within the normal exponents the power of two is
 * built from its bits and the product is exact, without the library call that a
 * refresh would make for every feature's text path. */
static double TimesPowerOfTwo(double v, int n) {
    if (n < -1022 || n > 1023) return std::ldexp(v, n);
    const uint64_t bits = static_cast<uint64_t>(n + 1023) << 52;
    double p;
    std::memcpy(&p, &bits, sizeof p);
    return v * p;
}

/* frexp's exponent of a positive finite value (the value is below 2^k and at least
 * 2^(k - 1)). */
static int BinaryExponent(double m) {
    uint64_t bits;
    std::memcpy(&bits, &m, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0) {
        int k;
        std::frexp(m, &k);
        return k;
    }
    return biased - 1022;
}

static int FixedRow(double a, double b, double e, int16_t *fa, int16_t *fb, int32_t *fe, int16_t *shift) {
    double m = std::fabs(a);
    if (std::fabs(b) > m) m = std::fabs(b);
    if (std::fabs(e) > m) m = std::fabs(e);
    if (!std::isfinite(m) || !std::isfinite(a) || !std::isfinite(b) || !std::isfinite(e)) return 0;
    /* a and b keep 14 significant bits whatever the shift; the shift must stay 1 or
     * more for half units. Every user maps through 64-bit sums, so a large canvas or a
     * close view (values past 16384 pixels) converts too. */
    int s = 0;
    if (m > 0.0) {
        s = 29 - BinaryExponent(m);
        if (s < 1) return 0;
    }
    *fa = static_cast<int16_t>(static_cast<int32_t>(TimesPowerOfTwo(a, s - 15)));
    *fb = static_cast<int16_t>(static_cast<int32_t>(TimesPowerOfTwo(b, s - 15)));
    *fe = static_cast<int32_t>(TimesPowerOfTwo(e, s));
    *shift = static_cast<int16_t>(s);
    return 1;
}

const DlFixedMatrix *dl_text_fixed(DlState *state) {
    if (state->textFixedStale) {
        dl_matrix_to_fixed(state->textMatrix, &state->textFixed);
        state->textFixedStale = false;
    }
    return &state->textFixed;
}

int dl_matrix_to_fixed(const double matrix[6], DlFixedMatrix *fixed) {
    DlFixedMatrix f = *fixed;
    if (!FixedRow(matrix[0], matrix[1], matrix[4], &f.a, &f.b, &f.e, &f.shiftX)) return 0;
    if (!FixedRow(matrix[2], matrix[3], matrix[5], &f.c, &f.d, &f.f, &f.shiftY)) return 0;
    *fixed = f;
    return 1;
}

void dl_set_overlay_matrix(DlState *state, ZrClientRecord *client, const double overlay[6]) {
    if (!state || !client || !overlay) return;
    state->window = client->window;
    ZrDeviceData *d = _ZrInstanceData(client->instance);
    double k = d ? d->extent : 0.0, r = d ? d->aspect : 1.0;
    const double device[6] = {k, 0.0, 0.0, -k * r, k * client->originX, k * r * client->originY};
    dl_matrix_multiply(device, overlay, state->matrix);
    SetFixedFlag(state, dl_matrix_to_fixed(state->matrix, &state->fixed));
    state->textScale = d ? d->physicalInches * 72.0 : 0.0;
    if (d && (d->flags & ZR_DEVFLAG_WHOLE_PATHS))
        state->modeFlags |= DL_MODEFLAG_FLOAT;
    else
        state->modeFlags &= ~static_cast<uint32_t>(DL_MODEFLAG_FLOAT);
    _md_set_transform(state);
}

/* ---- Running ------------------------------------------------------------------ */

void dl_set_window(DlState *state, const int16_t rect[4]) {
    if (!state || !rect) return;
    state->winXMin = dl_clamp16(2 * rect[0]);
    state->winXMax = dl_clamp16(2 * rect[1]);
    state->winYMin = dl_clamp16(2 * rect[2]);
    state->winYMax = dl_clamp16(2 * rect[3]);
    state->flags = (state->flags & ~0xF80u) | DL_FLAG_CLIP_ALL;
}

void dl_release_current(DlState *state) {
    if (!state || !state->base) return;
    if (state->ip)
        state->offset = static_cast<int32_t>(reinterpret_cast<const uint8_t *>(state->ip) - state->base);
    state->ip = nullptr;
    state->base = nullptr;
    dldb_release_structure(state->db, state->structure);
}

void dl_run(DlState *state, int32_t mode, DlCallback *callback, const int16_t *attributes,
            int32_t attributeCount) {
    if (!state) return;
    state->mode = static_cast<int16_t>(mode);
    state->callback = callback;
    state->attributes = attributes;
    state->attributeCount = attributes ? attributeCount : 0;
    state->hit = 0;
    dl_new_run(state);
    state->handlers = &dl_handler_table;
    /* A matrix that failed to convert stays failed: drawing with the fixed form
     * left over from an earlier matrix would put everything in the wrong place. */
    state->flags = DL_FLAG_CLIP_ALL | (state->flags & DL_FLAG_FIXED_FAILED);
    if (mode != DL_MODE_HIT) _md_draw_phase(state, 0);
    dl_display(state);
    if (mode != DL_MODE_HIT) _md_draw_phase(state, 1);
}

int32_t dl_pick_run(DlState *state, DlCallback *callback) {
    if (!state) return 0;
    state->callback = callback;
    state->handlers = &dl_handler_table;
    state->flags = DL_FLAG_CLIP_ALL | (state->flags & DL_FLAG_FIXED_FAILED);
    dl_display(state);
    return state->hit;
}

void dl_new_run(DlState *state) {
    if (!state) return;
    state->runSteps = DL_RUN_STEPS;
    state->stepFloor = -1;
    state->runFaults = 0;
}

void dl_display(DlState *state) {
    if (!state) return;
    DlState *s = state;
    for (;;) {
        if (!s->ip) Load(s);
        const uint32_t *ip = s->ip;
        if (s->base) {
            /* A structure from a data base is held to its own longwords, and to a
             * number of instructions that only a loop can use up. */
            s->offset = static_cast<int32_t>(reinterpret_cast<const uint8_t *>(ip) - s->base);
            const ptrdiff_t room = s->end - ip;
            Flow flow = kNext;
            if (room <= 0 || dl_count_of(ip) >= room) {
                flow = Abandon(s, "runs past its end");
            } else if (--s->runSteps < s->stepFloor) {
                if (s->runSteps >= 0) {
                    flow = Abandon(s, "goes on without end");
                } else {
                    _ZrDebugf("*dl_display: run stopped after %ld instructions in structure %ld at byte %ld",
                              static_cast<long>(DL_RUN_STEPS), static_cast<long>(s->structure),
                              static_cast<long>(s->offset));
                    flow = Stop(s);
                    s->hit = 0;
                }
            }
            if (flow == kReturn) return;
            if (flow == kContinue) continue;
        }
        if (zr_trace_flag && zr_debug_flag) Trace(s, "FETCH ");

        /* The stand-in return runs even when a skip is pending: nothing follows it. */
        if (!s->hit || ip == &kEmptyRet) {
            if (ip == &kEmptyRet) s->hit = 0;
            Flow flow = Execute(s, ip);
            if (flow == kReturn) return;
            if (flow == kContinue) continue;
            if (s->hit) {
                dl_release_current(s);
                return;
            }
        }
        s->hit = 0;
        s->ip = ip + dl_count_of(ip) + 1;
    }
}

/* ---- Text metrics ------------------------------------------------------------- */

int32_t dl_text_metric(DlState *state, int32_t font, int32_t metric) {
    int32_t v = _md_text_metric(state, font, metric);
    if (v > 0) return v;
    if (font != 2) return 0;
    switch (metric) {
        case 1:
            return 8;
        case 2:
            return 14;
        case 3:
            return 10;
        default:
            return 0;
    }
}

void dl_text_extent(DlState *state, int32_t font, const char *text, int32_t *width, int32_t *height) {
    int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (width) *width = length * dl_text_metric(state, font, 1);
    if (height) *height = dl_text_metric(state, font, 2);
}
