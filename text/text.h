/* Text objects and their paragraphs: the paragraph store (character cells in a gap
 * buffer, shared attribute entries, path placements), selections, the object records
 * with their frames and lines, shaped-frame crossings, measuring, advances and the
 * reading and applying of formats. Lengths are text units (254,000 per inch), y up. */
#ifndef NORVA_TEXT_TEXT_H
#define NORVA_TEXT_TEXT_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "graphics/geometry/geometry.h"
#include "text/txtenv.h"
#include "text/txtformat.h"
#include "text/txtstyle.h"

class WFillHandle;
class UdxFront;
class WOutlineHandle;
struct TextFrameRecord;
struct TextLineRecord;

/* ---- Records of the paragraph store ---- */

struct TextCell {
    int32_t advance;
    uint16_t code;
    uint16_t codeHigh;
    uint32_t cellFlags;
};
static_assert(sizeof(TextCell) == 12, "a cell is 12 bytes");

enum : uint32_t {
    CELL_KIND_MASK = 0xf,
    CELL_KERN_SHIFT = 4,
    CELL_KERN_MASK = 0xfff0,
    CELL_ATTR_SHIFT = 16,
    CELL_ATTR_MASK = 0x0fff0000,
    CELL_WORK_MARK = 0x10000000,
    CELL_SHAPING_MARK = 0x20000000,
    CELL_RANGE_MARK = 0x40000000,
    CELL_RUN_MARK = 0x80000000u,
    CELL_KIND_BULLET = 1,
};

/* attrFlags bits. */
enum : uint32_t {
    CA_FACE = 0x1,
    CA_STYLE = 0x2,
    CA_SIZE = 0x4,
    CA_ANGLE = 0x8,
    CA_FILL = 0x10,
    CA_OUTLINE = 0x20,
    CA_HSHIFT = 0x40,
    CA_VSHIFT = 0x80,
    CA_OVERRIDES = 0xff,
    CA_IN_RANGE = 0x100,
};

struct TextCharAttr {
    uint32_t attrFlags;
    int32_t face;
    uint32_t styleWord;
    int32_t size;
    int32_t charAngle;
    WFillHandle *fill;
    WOutlineHandle *outline;
    int32_t horizontalShift;
    int32_t verticalShift;
    int32_t mAscent;
    int32_t mDescent;
    int32_t hyphenWidth;
    int32_t spaceWidth;
    int32_t leaderCharWidth;
    int16_t useCount;
    int16_t reserved;
};
static_assert(sizeof(TextCharAttr) == 60, "an attribute entry is 60 bytes");

struct TextCharPlacement {
    int32_t horizontalShift;
    int32_t verticalShift;
    int32_t angle;
    int32_t pathValues[3];
};
static_assert(sizeof(TextCharPlacement) == 24, "a placement is 24 bytes");

struct TextGapArray {
    uint8_t *data;
    int32_t capacity;
    int32_t gapLength;
    int32_t gapStart;
    int32_t count;
    uint32_t allocOk;
};

constexpr int TEXT_GAP_GROWTH = 20;
constexpr int TEXT_GAP_SHRINK = 50;
constexpr int TEXT_ATTR_GROWTH = 6;
constexpr int TEXT_MAX_ATTRS = 4096;
constexpr int TEXT_MAX_PARAGRAPH = 32000;

/* Element `index` of a gap array of `size`-byte elements. */
inline void *GapElement(const TextGapArray *a, int32_t index, int size) {
    const int32_t slot = index < a->gapStart ? index : index + a->gapLength;
    return a->data + static_cast<size_t>(slot) * size;
}

struct TextLayoutContext;
class TextParagraph;

typedef int (*TextFillRemapProc)(WFillHandle **fill, void *context);
typedef int (*TextOutlineRemapProc)(WOutlineHandle **outline, void *context);
typedef int (*TextStyleNumberProc)(int32_t *styleNumber, void *context);
/* Reports the fonts of a style itself (the saver's style table walk). */
typedef int (*TextStyleFontsProc)(int32_t styleNumber, void *context, void *user);

class TextCharStore {
public:
    TextCharAttr *attrs;
    TextGapArray cells;
    TextGapArray *charPlacements;
    int32_t attrCount;
    int32_t charCount;
    TextFrameRecord *frameRecord;
    uint32_t storeValid;

    TextCell *Cell(int32_t i) const { return static_cast<TextCell *>(GapElement(&cells, i, sizeof(TextCell))); }
    TextCharPlacement *Placement(int32_t i) const {
        return static_cast<TextCharPlacement *>(GapElement(charPlacements, i, sizeof(TextCharPlacement)));
    }
    static int CellAttr(const TextCell *c) { return static_cast<int>((c->cellFlags & CELL_ATTR_MASK) >> CELL_ATTR_SHIFT); }
    static int CellKerning(const TextCell *c) {
        return static_cast<int16_t>(static_cast<uint16_t>(c->cellFlags & CELL_KERN_MASK)) >> CELL_KERN_SHIFT;
    }
    static int CellKind(const TextCell *c) { return static_cast<int>(c->cellFlags & CELL_KIND_MASK); }
    static void SetCellKerningField(TextCell *c, int kerning) {
        c->cellFlags = (c->cellFlags & ~CELL_KERN_MASK) | ((static_cast<uint32_t>(kerning) << CELL_KERN_SHIFT) & CELL_KERN_MASK);
    }
    /* The entry a cell names; entry 0 when the index lies outside the table. */
    TextCharAttr *CellEntry(int32_t i) const;

    int32_t AddAttr(const TextCharAttr *entry);
    /* With `keep` the entry's overrides stay even where they equal the style's. */
    int32_t InternAttr(TextCharAttr *entry, const TextFormatRecord *style, int keep = 0);
    int SameAttr(const TextCharAttr *a, const TextCharAttr *b) const;
    void RetainAttr(int32_t index);
    void ReleaseAttr(int32_t index);
    void CompactAttrs(int cut);
    void MergeEqualAttrs();

protected:
    int BuildStore(TextFrameRecord *frame);
    void DestroyStore();
};

/* paraFlags bits. */
enum : uint32_t {
    PARA_MEASURED = 0x1,
    PARA_SHIFT_PENDING = 0x4,
    PARA_SHIFT_DROPS_Y = 0x8,
    PARA_VALID = 0x10,
};

/* Justification values a line carries: characters after `lastTab` are stretched. */
struct TextJustify {
    int32_t lastTab;
    int32_t wordExtra;
    int32_t letterExtra;
};
constexpr int32_t TEXT_NO_JUSTIFY = 0x7fffffff;

/* One line as the breaker finds it. */
struct TextLineBreak {
    int32_t lastIndex;
    int32_t width;
    int32_t inkWidth;
    int32_t hyphenated;
    int32_t x;
    TextJustify justify;
};

/* Where a word may be hyphenated: the most leading characters, at most `limit`, after
 * which a hyphen may stand, or a negative value. The breaker asks the environment's
 * proofing manager unless a procedure is set here (tests set a fixed one). */
typedef int (*TextHyphenPointProc)(const uint16_t *codes, int count, int limit);
void SetTextHyphenPointProc(TextHyphenPointProc proc);

/* The resolved style of a paragraph for the length of one operation. */
class TextStyleAccess {
public:
    TextStyleAccess(const TextParagraph *paragraph, int32_t number);
    ~TextStyleAccess();
    TextStyleAccess(const TextStyleAccess &) = delete;
    TextStyleAccess &operator=(const TextStyleAccess &) = delete;
    const TextFormatRecord *Get() const { return &format_; }

private:
    const TextParagraph *paragraph_;
    int32_t number_;
    bool client_;
    TextFormatRecord format_;
};

class TextParagraph : public TextCharStore {
public:
    TextParagraph(TextLayoutContext *context, TextFrameRecord *frame, const char *text, int32_t style);
    /* Copy: `copyPlacements` clones the path placements too. */
    TextParagraph(const TextParagraph &source, int copyPlacements);
    ~TextParagraph();
    TextParagraph &operator=(const TextParagraph &) = delete;

    int Valid() const { return (paraFlags & PARA_VALID) && (storeValid & 1); }

    int32_t styleNumber;
    int32_t orientation;
    uint32_t paraFlags;
    int32_t pendingShiftX;
    int32_t pendingShiftY;
    TextLayoutContext *layoutContext;
    TextFrameRecord *paraFrameRecord;

    /* ---- Store ---- */
    int Assign(const TextParagraph &source);
    int InsertCell(int32_t index, uint16_t code, int kind);
    int DeleteCell(int32_t index);
    int AppendCellsFrom(const TextParagraph &source);
    int EnsurePlacements();
    /* Appends a cell as read from a stored paragraph (all 12 bytes; its entry retained). */
    int AppendReadCell(const TextCell &cell);
    /* Replaces the attribute table by `count` read entries (taken over, handles too). */
    int ReplaceAttrTable(TextCharAttr *entries, int32_t count);
    /* After the last read cell: entries no cell names are freed. */
    void FinishReadCells();
    void SetCellAttr(int32_t cell, int32_t attr);
    void RemapCellAttrs(int32_t first, int32_t end, int32_t from, int32_t to, int onlyMarked, int skipMarked,
                        int onlyWork, int setRun);
    void ResetCellAttrs();
    int SetCellFormat(int32_t cell, int base, const TextFormatRecord *format, int clone);

    /* ---- Environment ---- */
    TextEnvironment *Environment() const;
    int ClientStyles() const;
    int JapaneseMode() const;
    const TextFormatRecord *ActiveOverride() const;
    /* Resolves a style without releasing it (callers pair it with ReleaseStyleFormat). */
    const TextFormatRecord *GetStyleFormat(int32_t number) const;
    void ReleaseStyleFormat(int32_t number) const;
    /* The style with the record's groups laid over it: the new number (its use taken, the
     * old one given up), or -1 when the client or the table refuses. */
    int32_t DeriveStyle(const TextFormatRecord *record);

    /* ---- Measuring ---- */
    int Measure(int32_t first, int32_t last);
    int MeasureCells(const TextFormatRecord *style, int32_t first, int32_t last);
    int MeasureAttr(TextCharAttr *entry, const TextFormatRecord *style, int keep = 0);
    int MeasureBulletMetrics(const TextFormatRecord *style);
    int Tidy(int cut);
    int NormaliseStyle();
    int ApplyFormatToCell(int32_t index, const TextFormatRecord *format, const TextFormatRecord *style, int force);
    int ApplyFormatToMarked(const TextFormatRecord *format, const TextFormatRecord *style);
    int GetCellFormat(int32_t index, const TextFormatRecord *style, TextFormatRecord *format) const;
    int SyncBullet(int keepFormat, int bulletFlag, int32_t bulletValue);
    int FindAttrMetrics(int32_t face, uint32_t styleWord, int32_t size, int32_t *ascent, int32_t *descent) const;
    void MarkRangeAttrs(int32_t first, int32_t last, int32_t *ascent, int32_t *descent);
    int FoldPlacements(int keep, const TextFormatRecord *style);
    int GetPlacements(int32_t first, int32_t count, const TextFormatRecord *style, TextCharPlacement *out) const;
    int SetPlacements(int32_t first, int32_t count, const TextFormatRecord *style, const TextCharPlacement *in);
    /* Loader hook: the callbacks may replace the style number, each entry's fill and
     * outline, and the faces and style words; 1 when every callback succeeded. */
    int RemapFonts(void *context, TextFontRemapProc font, TextFillRemapProc fill, TextOutlineRemapProc outline,
                   TextStyleNumberProc styleNumberProc);
    /* Saver hook: reports the style's font, then each entry's face and style word. */
    int EnumFonts(void *user, TextFontEnumProc proc, TextStyleFontsProc styleProc, void *context);
    int SetVerticalFaces(int vertical);
    /* The frame's override laid over a cell's font values. */
    void ApplyOverrideFont(int32_t *face, uint32_t *styleWord, int32_t *size, int keepFace) const;

    /* Effective values of a cell. */
    int32_t EffFace(int32_t i, const TextFormatRecord *style) const;
    uint32_t EffStyleWord(int32_t i, const TextFormatRecord *style) const;
    int32_t EffSize(int32_t i, const TextFormatRecord *style) const;

    /* ---- Advances ---- */
    int IsWideChar(int32_t index) const;
    int32_t SpaceWidthAt(int32_t index) const;
    int32_t GetCharAdvance(int32_t index, const TextJustify &justify, const TextFormatRecord *format) const;
    void GetCharPosition(int32_t end, int32_t start, int32_t rangeEnd, int32_t x0, int32_t y0,
                         const TextJustify &justify, POINT *out, int withShift, int centreVertical);
    /* Moves (x, y) by the shifts of character `index` under the paragraph style `format`,
     * as GetCharPosition's withShift does; for a caller that holds the style already. */
    void ShiftCharPosition(int32_t index, const TextFormatRecord *format, int32_t *x, int32_t *y) const;
    void SetTabWidths(int32_t start, int32_t end, int32_t lineX, int tabsAsSpaces);
    int32_t FindTabStop(int32_t x, int32_t *kind, int32_t *leader, int32_t *stopIndex) const;
    void JustifyLine(int32_t start, int32_t inkLast, int32_t slack, TextJustify *out, const TextFormatRecord *format) const;
    int32_t GetMaxFontSize(int32_t start, int32_t end) const;
    void GetRangeMetrics(int32_t start, int32_t end, int32_t metrics[2]);
    int GetFontMetrics(int32_t face, uint32_t styleWord, int32_t size, int32_t metrics[2]) const;

    /* ---- Formats ---- */
    void GetFormatAt(TextFormatRecord *out, int32_t index, int withParagraph) const;
    void GetCommonFormat(TextFormatRecord *out);
    int ApplyCharFormat(const TextFormatRecord *record, int marked, int32_t index, int measure);
    int ApplyBulletFormat(const TextFormatRecord *record, int setSecond, int32_t value);
    int ApplyParagraphFormat(const TextFormatRecord *record);
    int ApplyParagraphGroups(const TextFormatRecord *record);
    void ConvertSpacingUnits(TextFormatRecord *record) const;
    int Refresh();
    int32_t GetCharFace(int32_t index, const TextFormatRecord *format) const;
    WOutlineHandle *GetCharOutline(int32_t index, const TextFormatRecord *format) const;
    int32_t GetCharAngle(int32_t index, const TextFormatRecord *format, int withShaping) const;
    int32_t GetCharVerticalShift(int32_t index, const TextFormatRecord *format, int withShaping) const;
    void GetCharStyleWord(uint32_t *out, int32_t index, const TextFormatRecord *format, int face, int underline,
                          int overline, int strike, int script, int capitals, int bit31) const;

    /* ---- Line breaking ---- */
    int BreakLine(int32_t start, int32_t width, TextLineBreak *out, int applyLeftIndent, int applyRightIndent,
                  int onPath);
    int BreakLineAt(int32_t start, int32_t width, int32_t offset, TextLineBreak *out, int applyLeftIndent,
                    int applyRightIndent, int onPath);
    int FinishLine(int32_t start, int32_t last, int applyLeftIndent, int applyRightIndent, int hyphenated,
                   int32_t available, int32_t width, TextLineBreak *out, int onPath);
    /* Index of the first character that does not fit (charCount when all do). */
    int32_t MeasureFit(int32_t start, int32_t available, int32_t *width, int *hasTab, int resetTabs, int onPath,
                       const TextFormatRecord *format);
    int32_t ApplyFarEastBreakRules(int32_t start, int32_t index) const;

    /* ---- Positions ---- */
    /* Start of the word at the index and the last index of the blanks after it; -1
     * both for an empty paragraph. */
    void GetWordBounds(int32_t index, int32_t *start, int32_t *end) const;
    /* Start of the sentence and the index after it and its trailing blanks. */
    void GetSentenceBounds(int32_t index, int32_t *start, int32_t *end) const;
    /* Units: 1 next character, 2 previous, 3 next word, 4 previous word, 11 sentence
     * start, 12 sentence end. 1 when moved. */
    int MoveIndex(int32_t *index, int unit) const;
    /* The character at a horizontal offset from the line's origin; `remainder` gets
     * the offset less the character's left edge. */
    int32_t FindCharAtOffset(int32_t first, int32_t last, const TextLineRecord *line, int32_t x, int32_t *remainder,
                             int pair) const;
    /* The word after the one ending at *end (found from *start when end is null or
     * negative), or before the one starting at *start; 0 at the paragraph's edge. */
    int StepWord(int32_t *start, int32_t *end, int forward) const;
    /* The character whose origin (or, without `origin`, right edge: then the next
     * index) lies nearest the point; -1 for an empty range. `distance` gets the squared
     * distance, +infinity when nothing was found. */
    int32_t FindCharNearPoint(int32_t first, int32_t last, const TextLineRecord *line, int32_t x, int32_t y,
                              int32_t lineY, double *distance, int origin) const;
    /* The first run of run-marked cells in first..last (end inclusive), split where a
     * range-marked cell moves the characters differently; 0 when there is none. */
    int FindMarkedRun(int32_t first, int32_t last, int skipBlanks, int32_t *start, int32_t *end) const;

    /* The union of the boxes of characters from..to on a line whose origin is (x0, y0):
     * left, top, right, bottom with y upwards. `widen` moves each box out by half the
     * given width on both sides. */
    void GetCharBoxes(int32_t from, int32_t to, int32_t x0, int32_t y0, const TextJustify &justify, int32_t widen,
                      RECT *box);

    /* ---- Decorations ---- */
    /* The decoration bars of characters from..to of a line (rectangles in the frame's
     * space: left, top, right, bottom with y upwards), `x` holding each character's pen
     * position and `y` its baseline. `halveScript` takes script positions as half the
     * size raised or lowered (screen drawing). At most `room` bars are written; the
     * number the characters make is returned. */
    int DecorationBars(int32_t from, int32_t to, int32_t lineLast, int hyphenated, const POINT *positions,
                       int32_t positionsStart, const TextJustify &justify, int halveScript, RECT *bars,
                       int room, POINT *pivots = nullptr) const;

    /* ---- Editing ---- */
    /* Cuts the paragraph before `index`; the tail comes back as a new paragraph (the
     * caller places it after this one), null on failure with this one unchanged. */
    TextParagraph *SplitAt(int32_t index);
    /* Appends the characters of `next` (which the caller then removes); 0 on failure. */
    int Join(TextParagraph *next);
    /* Deletes characters from .. to - 1 (clamped) and re-measures; 1. */
    int DeleteRange(int32_t from, int32_t to);
    int DeleteMarked(int measure);
    /* Inserts one typed character: the index behind it as typing assistance leaves it,
     * or -1 when nothing was inserted. A bullet cell goes only into an empty paragraph;
     * code 0 is stored as a space. */
    int InsertTypedChar(int32_t index, uint16_t code, int kind, const TextFormatRecord *attributes, int measureNow);
    /* Appends one pasted code; 1 when appended or ignored, 0 when no entry could be made. */
    int AppendCode(uint16_t code, int baseAttributes, const TextFormatRecord *format, int bullet, int option);
    void AssistLastWord(int32_t index);
    /* Faces to their vertical (or horizontal) twins; 0 when the style cannot change. */
    int SetVerticalWriting(int vertical);

    /* ---- Drawing-interface output: 1, or 0 when a call failed ---- */
    int RenderToUdx(UdxFront *ctx, int32_t first, int32_t last);
    int RenderCharsToUdx(UdxFront *ctx, int32_t first, int32_t last);

private:
    void Construct(TextLayoutContext *context, TextFrameRecord *frame, int32_t style);
    void TakeStyleUse(int32_t number);
    void GiveUpStyle(int32_t *number);
    int InsertPlacementAt(int32_t index);
    void CollectCommonAttrs(TextFormatRecord *common) const;
    void DropAttrsEqualToStyle(const TextFormatRecord *style);
    int ShapingOffset(int32_t index, int which) const;
    /* Last character of the line when the overflowing word is hyphenated, else -1. */
    int32_t HyphenationPoint(int32_t start, int32_t w, int32_t last, int32_t available, int32_t width,
                             const TextHyphenationRecord &h, const TextFormatRecord *f);
};

/* For failure tests: the store's allocation after `allocations` more fails, and every
 * one after it, until called with -1. */
void TextStoreFailAfter(int allocations);

/* Entry from a record's character groups; handles cloned with `clone`. */
void MakeCharAttrFromFormat(TextCharAttr *entry, const TextFormatRecord *format, int clone);
void SetStyleWordMaskBits(TextFormatRecord *format, int on);
/* The style-word bits that the style-word groups (0x8 .. 0x200) of `groups` cover. */
uint32_t StyleWordBitsOfGroups(uint32_t groups);
void MarkSpacingGroups(TextFormatRecord *format, int on);
void MarkParagraphGroups(TextFormatRecord *format, int on, int keepFirstSet);
int DefinesFontGroups(const TextFormatRecord *format);
/* Manual kerning of the cells last (clamped) down to first (one more with
 * includePrevious): absolute sets percent of a space, else one step up or down;
 * clamped to -20..2047 steps. */
int SetCellKerning(TextParagraph *paragraph, int32_t first, int32_t last, int absolute, int increase,
                   int32_t percent, int includePrevious);

/* The four corners of a decoration bar (left top, right top, right bottom, left
 * bottom), turned by the run's angle (millionths of a degree) about the point where its
 * segment starts on the baseline. */
void TextBarCorners(const RECT &bar, POINT pivot, int32_t angle, POINT corners[4]);

/* Rounding half away from zero. */
inline int32_t TextRound(double v) { return static_cast<int32_t>(v > 0 ? v + 0.5 : v - 0.5); }

/* ---- Selections ---- */

struct TextSelection {
    int32_t anchorParagraph;
    int32_t anchorChar;
    int32_t caretParagraph;
    int32_t caretChar;
};
static_assert(sizeof(TextSelection) == 16, "a selection is four int32");

TextSelection *ClearTextSelection(TextSelection *selection);
TextSelection *CopyTextSelection(TextSelection *selection, const TextSelection *source);
void GetTextSelectionStart(const TextSelection *selection, int32_t *paragraph, int32_t *character);
void GetTextSelectionEnd(const TextSelection *selection, int32_t *paragraph, int32_t *character);
void SetTextSelectionStart(TextSelection *selection, int32_t paragraph, int32_t character);
void SetTextSelectionEnd(TextSelection *selection, int32_t paragraph, int32_t character);
void CollapseTextSelection(TextSelection *selection, int toStart);

/* ---- Frames and crossings ---- */

struct TextCrossingTable {
    int32_t subpathCount;
    POINT **starts;
    int32_t *counts;
};

enum : uint32_t {
    FLOW_RECTANGULAR = 0x1,
    FLOW_NO_SHEAR = 0x2,
};

constexpr int TEXT_MAX_COLUMNS = 8;
constexpr int TEXT_MAX_CROSSINGS = 20;

struct TextFlowFrame {
    uint32_t flowFlags;
    int32_t frameId;
    AffineMatrix placement;
    int32_t columnCount;
    int32_t equalColumns;
    int32_t columns[TEXT_MAX_COLUMNS][2];
    int32_t bottom;      /* rectangular: bottom edge; shaped: node count */
    intptr_t bottomShift;  /* rectangular: shift at the bottom edge; shaped: POINT array */
    uint8_t *nodeTypes;
    TextCrossingTable *crossingTable;

    POINT *ShapePoints() const { return reinterpret_cast<POINT *>(bottomShift); }
};

TextCrossingTable *BuildCrossingTable(const POINT *points, const uint8_t *types, int count);
TextCrossingTable *FlattenCrossingTable(const POINT *points, const uint8_t *types, int count, int segments);
void SimplifyCrossingTable(TextCrossingTable *table);
int32_t CrossingTableTop(const TextCrossingTable *table);
int32_t CrossingTableBottom(const TextCrossingTable *table);
int ScanlineCrossings(const TextCrossingTable *table, int32_t y, int32_t *out, int maximum);
int ColumnCrossings(TextFlowFrame *frame, int32_t *out, int32_t y, int column);
/* `out` holds 2 x TEXT_MAX_CROSSINGS values. */
int BandIntervals(TextFlowFrame *frame, int32_t *out, int32_t upperY, int32_t lowerY, int column);
void DestroyCrossingTable(TextCrossingTable *table);

/* ---- Text objects ---- */

enum : uint32_t {
    FRAME_FREE_TEXT = 0x1,
    FRAME_IN_PLACE = 0x2,
    FRAME_INSERTING = 0x4,
    // Markers that make invisible characters visible.
    FRAME_SHOW_SPACES = 0x10,
    FRAME_SHOW_TABS = 0x20,
    FRAME_SHOW_FREE_BREAKS = 0x40,  // and paragraph ends
    FRAME_SHOW_FRAME_BREAKS = 0x80,
    FRAME_MARKERS_IN_OUTPUT = 0x100,  // markers in drawing-interface output too
    FRAME_STORED_OVERRIDE = 0x200,
    FRAME_ACTIVE_OVERRIDE = 0x400,
};

struct TextFrameRecord {
    uint32_t frameFlags;
    TextFormatRecord *activeOverride;
    TextFormatRecord *storedOverride;
    uint32_t editMode;
    int32_t modeValue;
    uint32_t japaneseFlags;
    int32_t japaneseFaces[3];
    int32_t codeSet1Length;
    int16_t codeSet1[152];
    int32_t codeSet2Length;
    int16_t codeSet2[52];
    int32_t codeSet3Length;
    int16_t codeSet3[52];
};

struct TextSavedRange {
    TextSelection range;
    int32_t values[2];
};

struct TextEditState {
    uint32_t editFlags;
    TextSelection selection;
    TextSelection previousSelection;
    TextSavedRange savedRanges[2];
    int32_t modeScratch;
    TextFormatRecord typingFormat;
    int32_t undoLimit;
    int32_t undoSuspendCount;
    int32_t modeFrameIndex;
    int32_t lastValidLine;
    int32_t bounds[4];
    uint32_t persistentValues;
    int32_t pathBounds[4];
    void *pathRecord;
    void *shapingRecord;
};

struct TextLineRecord {
    uint32_t lineFlags;
    int16_t frameIndex;
    int16_t paragraphIndex;
    int16_t columnIndex;
    int16_t lastChar;
    int32_t justification[3];
    int32_t x;
    int32_t baseline;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t leftOffset;
};

template <typename T>
struct TextPtrArray {
    T **items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    int Append(T *item);
    int InsertAt(int32_t index, T *item);
    void RemoveAt(int32_t index);
    void Free();
};

struct TextObject {
    TextEnvironment *environment;
    TextEditState *editState;
    TextFrameRecord *frameRecord;
    TextPtrArray<TextFlowFrame> frames;
    TextPtrArray<TextParagraph> paragraphs;
    TextPtrArray<TextLineRecord> lines;
    void *undoManager;
    int32_t valid;
};

TextObject *CreateTextObject(TextEnvironment *environment, const TextFlowFrame *description, int32_t style,
                             int freeText);
TextObject *CopyTextObject(const TextObject *source, int copyPath);
void DestroyTextObject(TextObject *object);
int HasTextPath(const TextObject *object);
int IsFreeText(const TextObject *object);
int IsVerticalText(const TextObject *object);
int IsModifiedInEditMode(const TextObject *object);
int SelectionMoved(const TextObject *object);
int32_t GetTextCharCount(const TextObject *object, int32_t paragraph);
int GetTextFrameById(const TextObject *object, int32_t frameId, TextFlowFrame *out);
int SetTextFrameById(TextObject *object, int32_t frameId, const TextFlowFrame *description, int takeOutline);
void InvalidateTextMeasures(TextObject *object);
int ReduceToFirstParagraph(TextObject *object, int *dropped);
void RebindParagraphsToFrameRecord(TextObject *object);

/* Lowers the last valid line below `first` and gives lines a layout state (lineFlags
 * bits 2-4): 3 sends every line from first on to state 2. */
void MarkTextLines(TextObject *object, int32_t first, int state);
int GetTextLineState(const TextLineRecord *line);
void SetTextLineState(TextLineRecord *line, int state);
/* The cursor of one layout pass. */
struct TextLineIterator {
    TextLineRecord working;
    TextLineRecord *previousLine;
    TextLineRecord blankLine;
    int32_t columnLeft;
    int32_t bandTop;
    int32_t charPos;
    uint32_t iteratorFlags;
};
enum : uint32_t {
    LINE_ITER_END = 0x1,
    LINE_ITER_REREAD = 0x2,
};
enum : uint32_t {
    LINE_HYPHENATED = 0x1,
    LINE_FURTHER_SEGMENT = 0x2,
};

TextLineIterator *StartLayoutAtLine(TextObject *object, int32_t line);
TextLineIterator *CreateLineIterator(TextObject *object);
void DestroyLineIterator(TextLineIterator *iterator);
int InitLineIterator(TextObject *object, TextLineIterator *iterator);
/* One step of layout: normally one line, or one band of segments in a shaped frame;
 * 0 on failure. */
int LayoutTextLines(TextObject *object, TextLineIterator *iterator, int stopAfterFrame);
/* Lays out lines up to the end of the frame; 0 when a step fails. */
int EnsureTextLayout(TextObject *object, int32_t frameIndex);

/* Typing assistance at the character just typed (with `force`, at the last character
 * of a word): the index corrected for any change in length. */
int ApplyTypingAssist(TextParagraph *paragraph, int32_t index, int force);

/* Deep copies of a text object's arrays (the destination is emptied first); 0 when an
 * allocation failed (the destination then holds what was copied). */
int CopyLineArray(TextPtrArray<TextLineRecord> *destination, const TextPtrArray<TextLineRecord> &source);
int CopyParagraphArray(TextPtrArray<TextParagraph> *destination, const TextPtrArray<TextParagraph> &source,
                       int copyPlacements);
/* Shaped frames get their own copy of the outline. */
int CopyFrameArray(TextPtrArray<TextFlowFrame> *destination, const TextPtrArray<TextFlowFrame> &source);

/* Makes the active override agree with an edit mode; 0 when a record could not be made. */
int SetOverrideForMode(TextObject *object, int mode);
/* Copies the path record of `source` into `target`; 1 on success. */
int CopyTextPath(TextObject *target, const TextObject *source);
void DestroyTextPathRecord(void *record);
/* A path record made from the 32-byte settings block of a stored text; null when
 * memory runs out. */
void *NewTextPathRecord(const void *block);


#endif
