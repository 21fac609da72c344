/* How regions are painted. A rendition description is the paint itself (a fill of two
 * colours and a hatch style, or a text or symbol style); a legend rendition is the
 * legend's view of paint: a leaf holding one description, a class list choosing one
 * of its classes for a value, or a combining rendition building one fill from up to
 * three class lists. Both layers have a text form on character streams. */
#ifndef NORVA_APP_RENDITION_H
#define NORVA_APP_RENDITION_H

#include <windows.h>

#include <cstdint>
#include <iosfwd>
#include <string>

/* Red, green, blue and a flag that is 0 when the colour is set, 255 when not. */
struct RendColor {
    uint8_t r, g, b, flag;
};
static_assert(sizeof(RendColor) == 4, "a rendition colour is four bytes");

enum { REND_COLOR_SET = 0, REND_COLOR_UNSET = 255 };

inline RendColor RendColorSet(uint8_t r, uint8_t g, uint8_t b) { return RendColor{r, g, b, REND_COLOR_SET}; }
inline RendColor RendColorUnset() { return RendColor{0, 0, 0, REND_COLOR_UNSET}; }
inline RendColor RendColorOf(COLORREF c) { return RendColorSet(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline bool RendColorIsSet(const RendColor &c) { return c.flag == REND_COLOR_SET; }

/* Description kinds. */
enum { REND_DESC_AREA = 1, REND_DESC_TEXT = 3, REND_DESC_SYMBOL = 4 };

/* Fill styles: the platform's hatch styles 0 to 5 in its order, or solid. */
enum { REND_STYLE_SOLID = -1 };

class RenditionDesc {
public:
    explicit RenditionDesc(int32_t kind) : m_kind(kind) {}
    virtual ~RenditionDesc() = default;
    /* Text form. Read answers false (and keeps the object as it was) when the input
     * is not what Write writes. */
    virtual void Write(std::ostream &out) const;
    virtual bool Read(std::istream &in);

    int32_t m_kind;
};

/* A fill; a fresh one has both colours black and not set and the solid style. */
class AreaRend : public RenditionDesc {
public:
    AreaRend();
    AreaRend(RendColor color1, RendColor color2, int32_t style);
    void Write(std::ostream &out) const override;
    bool Read(std::istream &in) override;

    RendColor m_color1;
    RendColor m_color2;
    int32_t m_style;
};

class TextRend : public RenditionDesc {
public:
    TextRend();
    void Write(std::ostream &out) const override;
    bool Read(std::istream &in) override;

    RendColor m_color;
    LOGFONTA m_font;  // all zero at construction
    int16_t m_size;   // 8 at construction

protected:
    explicit TextRend(int32_t kind);
    /* The lines after the " TextRend" tag line. */
    void WriteBody(std::ostream &out) const;
    bool ReadBody(std::istream &in);
};

class SymbolRend : public TextRend {
public:
    SymbolRend();
    void Write(std::ostream &out) const override;
    bool Read(std::istream &in) override;

    std::string m_symbolName;  // empty: no symbol
};

/* The value of one data column: a text pointer or a number, by the column's kind. */
union RenditionValue {
    const char *text;
    double number;
};
static_assert(sizeof(RenditionValue) == 8, "a column value is eight bytes");

/* Column kinds. */
enum { REND_VALUE_NUMBER = 0, REND_VALUE_TEXT = 1 };

/* What a legend rendition asks for the values of a data row, by column from 1. */
class CValueSource {
public:
    virtual ~CValueSource() = default;
    /* Null when the column has no value. */
    virtual const RenditionValue *GetValue(int col) = 0;
    virtual int GetValueKind(int col) = 0;
};

/* A source seen from one column on: column c is column c + offset of the source. */
class ColumnValueSource : public CValueSource {
public:
    ColumnValueSource(CValueSource *source, int offset) : m_source(source), m_one(1), m_offset(offset) {}
    const RenditionValue *GetValue(int col) override;
    int GetValueKind(int col) override;

    CValueSource *m_source;
    int32_t m_one;
    int32_t m_offset;
};

struct ValueRange {
    double min, max;
};

/* The empty range (+infinity, -infinity). */
ValueRange ValueRangeEmpty();
/* Smaller minimum, larger maximum. */
void ValueRangeExtend(ValueRange *range, const ValueRange &by);

/* Legend rendition kinds. */
enum { REND_CLASS_LIST = 0, REND_COMBINING = 1, REND_LEAF = 2 };

class RenditionBase {
public:
    explicit RenditionBase(int32_t kind) : m_kind(kind), m_selected(0), m_number(0) {}
    virtual ~RenditionBase() = default;
    RenditionBase(const RenditionBase &) = delete;
    RenditionBase &operator=(const RenditionBase &) = delete;

    /* Child for class n (from 1). */
    virtual void SetClass(int n, RenditionBase *child) = 0;
    /* The description for the values of source; x is passed on to children. */
    virtual RenditionDesc *GetRendition(CValueSource *source, int mode, int x, int mask) = 0;
    virtual void SetDescription(RenditionDesc *desc);
    virtual int Select(RenditionBase *r);
    virtual int IsClear();
    virtual RenditionBase *MarkRange(int value);
    virtual void SetRanges(const ValueRange *ranges);
    virtual void GetRanges(ValueRange *ranges);
    /* Text form: a header line with the number and the label, then the subclass's. */
    virtual void Write(std::ostream &out) const;
    virtual bool Read(std::istream &in);

    const char *GetLabel() const { return m_label.c_str(); }
    void SetLabel(const char *label) { m_label = label ? label : ""; }

    int32_t m_kind;
    int32_t m_selected;
    int32_t m_number;
    std::string m_label;

protected:
    /* The header line: number and label. */
    static bool ReadHeader(std::istream &in, int32_t *number, std::string *label);
};

/* Holds one description (owned) and answers it whatever it is asked. */
class LeafRendition : public RenditionBase {
public:
    explicit LeafRendition(RenditionDesc *desc = nullptr) : RenditionBase(REND_LEAF), m_desc(desc) {}
    ~LeafRendition() override;

    void SetClass(int n, RenditionBase *child) override;
    RenditionDesc *GetRendition(CValueSource *source, int mode, int x, int mask) override;
    /* Deletes the old description and keeps desc. */
    void SetDescription(RenditionDesc *desc) override;
    void Write(std::ostream &out) const override;
    /* A description line matching no tag leaves the leaf as it was. */
    bool Read(std::istream &in) override;

    RenditionDesc *m_desc;
};

/* Attribute bits of a combining rendition's slots. */
enum { REND_ATTR_COLOR1 = 1, REND_ATTR_STYLE = 2, REND_ATTR_COLOR2 = 4 };

/* One fill from up to three children (normally class lists); slot i reads data
 * column 1 + i and supplies the attributes of its mask. Children are not owned. */
class CombiningRendition : public RenditionBase {
public:
    enum { SLOTS = 3 };
    struct Slot {
        int32_t m_mask;
        RenditionBase *m_child;
    };

    explicit CombiningRendition(RenditionDesc *desc = nullptr);
    ~CombiningRendition() override;

    /* Child of slot n, 1 to 3; other n change nothing. */
    void SetClass(int n, RenditionBase *child) override;
    /* Gives attribute a (bit 1 << (a - 1)) to slot n alone. */
    void SetAttribute(int n, int a);
    /* Mode 1: a fill shared by the whole program, valid until the next call; other
     * modes answer null. */
    RenditionDesc *GetRendition(CValueSource *source, int mode, int x, int mask) override;
    int Select(RenditionBase *r) override;
    int IsClear() override;
    RenditionBase *MarkRange(int n) override;
    /* ranges is an array of four; entries 1 to 3 belong to the slots. */
    void SetRanges(const ValueRange *ranges) override;
    void GetRanges(ValueRange *ranges) override;

    RenditionDesc *m_desc;
    Slot m_slots[SLOTS];
};

/* Chooses one of its classes for the value of column 1: by numeric range (mode 0,
 * closed above, from the range minimum) or by exact category name. Children are not
 * owned. */
class ClassList : public RenditionBase {
public:
    struct ClassRecord {
        double m_upper;
        std::string m_name;
        RenditionBase *m_child;
    };

    ClassList(int classCount, int listNumber, int numeric, int mode);
    ~ClassList() override;

    /* n is clamped to 1 .. number of classes. */
    void SetClass(int n, RenditionBase *child) override;
    void SetBound(int n, double upper);
    void SetName(int n, const char *name);
    RenditionDesc *GetRendition(CValueSource *source, int mode, int x, int mask) override;
    int Select(RenditionBase *r) override;
    int IsClear() override;
    RenditionBase *MarkRange(int value) override;
    void SetRanges(const ValueRange *ranges) override;
    void GetRanges(ValueRange *ranges) override;
    /* Header, then one line: number of classes, list number, numeric flag, mode,
     * range minimum and maximum. */
    void Write(std::ostream &out) const override;
    bool Read(std::istream &in) override;

    int32_t m_classCount;
    int32_t m_listNumber;  // 1 the document's range list, 2 its style list
    int32_t m_numeric;
    int32_t m_mode;        // 0 numeric ranges, otherwise category names
    int32_t m_classesSet;  // highest class given a child so far
    int32_t m_classesAllocated;
    ClassRecord *m_classes;
    ValueRange m_range;  // empty at construction

private:
    void Allocate(int count);
};

/* The engine colour-table value of a fill; 0xFFFF for anything that is not a fill. */
uint32_t RenditionToCTableValue(const RenditionDesc *desc);

#endif
