/*
 * Chooses how map objects are drawn, reads and writes those choices as text, and packs a fill into
 * a number for the engine's colour table. GetRendition runs down a tree: a CombiningRendition asks
 * its children, giving each a view of the values shifted to its own column, a ClassList picks one
 * child by the value in column 1, and a LeafRendition ends the path with the description it owns.
 * Combining and class nodes point to their children without freeing them, so the children's owner
 * must keep them alive as long as the tree is used.
 */
#include "app/rendition.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <istream>
#include <limits>
#include <ostream>

#include "app/zrmapwrap.h"

/* Text form. Numbers are decimal; doubles carry 17 significant digits so they read
 * back exactly, infinities as "inf" and "-inf". A colour is its four bytes as raw
 * characters, read back as exactly the four bytes after the separator, so blanks and
 * line ends among them survive; the italic and underline bytes likewise. Every Read
 * consumes what the matching Write wrote, through its last line end. */

namespace {

// The leading blank belongs to the tag: readers compare the whole line with it, so a line without
// the blank does not match.
const char kAreaTag[] = " AreaRend";
const char kTextTag[] = " TextRend";
const char kSymbolTag[] = " SymbolRend";

// A colour byte may have the value of a line end, so the stream must be binary; a Windows
// text-mode file would turn a byte 10 into two.
void WriteColor(std::ostream &out, const RendColor &c) {
    out.put(static_cast<char>(c.r));
    out.put(static_cast<char>(c.g));
    out.put(static_cast<char>(c.b));
    out.put(static_cast<char>(c.flag));
}

// Uses get() because >> would skip a byte that happens to be a blank or line end. On failure some
// bytes may already be stored, so callers read into locals.
bool ReadRaw(std::istream &in, uint8_t *bytes, int count) {
    for (int i = 0; i < count; ++i) {
        const int c = in.get();
        if (c == std::char_traits<char>::eof()) return false;
        bytes[i] = static_cast<uint8_t>(c);
    }
    return true;
}

bool ReadColor(std::istream &in, RendColor *c) {
    uint8_t b[4];
    if (!ReadRaw(in, b, 4)) return false;
    *c = RendColor{b[0], b[1], b[2], b[3]};
    return true;
}

// The one blank between two fields.
bool ReadSeparator(std::istream &in) { return in.get() == ' '; }

void WriteDouble(std::ostream &out, double v) {
    if (v == std::numeric_limits<double>::infinity())
        out << "inf";
    else if (v == -std::numeric_limits<double>::infinity())
        out << "-inf";
    else {
        // 17 digits are enough to tell any two doubles apart: 0.1 is written as
        // 0.10000000000000001 and reads back as the same value. The caller's precision is put back
        // afterwards.
        const std::streamsize old = out.precision(17);
        out << v;
        out.precision(old);
    }
}

// Takes a whole word and converts it with strtod, which knows "inf" and "-inf" while >> into a
// double does not. A word with leftovers, such as "1.5x", is refused.
bool ReadDouble(std::istream &in, double *v) {
    std::string word;
    if (!(in >> word)) return false;
    const char *s = word.c_str();
    char *end = nullptr;
    const double d = std::strtod(s, &end);
    if (end == s || *end != '\0') return false;
    *v = d;
    return true;
}

template <class T>
bool ReadInt(std::istream &in, T *v) {
    // Reads wide and then checks the range, so 40000 for a 16-bit field is refused instead of
    // becoming -25536. >> skips blanks and line ends before the number, which is why no separator
    // is read ahead of one.
    long long n;
    if (!(in >> n)) return false;
    if (n < std::numeric_limits<T>::min() || n > std::numeric_limits<T>::max()) return false;
    *v = static_cast<T>(n);
    return true;
}

// The rest of the current line, without its line end (and a carriage return before it).
bool ReadRestOfLine(std::istream &in, std::string *line) {
    if (!std::getline(in, *line)) return false;
    if (!line->empty() && line->back() == '\r') line->pop_back();
    return true;
}

// What is left of a line is ignored; its line end must be there.
bool SkipLine(std::istream &in) {
    std::string rest;
    return ReadRestOfLine(in, &rest);
}

}  // namespace

/* ---- Descriptions ---------------------------------------------------------------- */

void RenditionDesc::Write(std::ostream &) const {}

bool RenditionDesc::Read(std::istream &) { return true; }

AreaRend::AreaRend() : AreaRend(RendColorUnset(), RendColorUnset(), REND_STYLE_SOLID) {}

AreaRend::AreaRend(RendColor color1, RendColor color2, int32_t style)
    : RenditionDesc(REND_DESC_AREA), m_color1(color1), m_color2(color2), m_style(style) {}

void AreaRend::Write(std::ostream &out) const {
    out << kAreaTag << '\n' << m_style << ' ';
    WriteColor(out, m_color1);
    out << ' ';
    WriteColor(out, m_color2);
    out << '\n';
}

// Starts after the tag line, which LeafRendition::Read has already consumed to choose the type.
// Each separator is read as exactly one character, since the colour byte after it may itself be a
// blank. The members change once everything has been read.
bool AreaRend::Read(std::istream &in) {
    int32_t style;
    RendColor c1, c2;
    if (!ReadInt(in, &style) || !ReadSeparator(in) || !ReadColor(in, &c1) || !ReadSeparator(in) ||
        !ReadColor(in, &c2) || !SkipLine(in))
        return false;
    m_style = style;
    m_color1 = c1;
    m_color2 = c2;
    return true;
}

TextRend::TextRend() : TextRend(REND_DESC_TEXT) {}

TextRend::TextRend(int32_t kind) : RenditionDesc(kind), m_color{0, 0, 0, 0}, m_size(8) {
    // The text form carries five of the font's fields; the others keep this zero unless someone
    // else sets them.
    std::memset(&m_font, 0, sizeof m_font);
}

// The face name ends its line because it may contain blanks. strnlen stops at the array's end, so
// a name that fills it without a terminator is still written correctly.
void TextRend::WriteBody(std::ostream &out) const {
    WriteColor(out, m_color);
    out << ' ' << std::string(m_font.lfFaceName, strnlen(m_font.lfFaceName, LF_FACESIZE)) << '\n';
    out << m_font.lfHeight << ' ' << m_font.lfWeight << ' ';
    out.put(static_cast<char>(m_font.lfItalic));
    out << ' ';
    out.put(static_cast<char>(m_font.lfUnderline));
    out << ' ' << m_size << '\n';
}

bool TextRend::ReadBody(std::istream &in) {
    RendColor color;
    std::string face;
    LONG height, weight;
    uint8_t italic, underline;
    int16_t size;
    if (!ReadColor(in, &color) || !ReadSeparator(in) || !ReadRestOfLine(in, &face)) return false;
    if (!ReadInt(in, &height) || !ReadInt(in, &weight) || !ReadSeparator(in) || !ReadRaw(in, &italic, 1) ||
        !ReadSeparator(in) || !ReadRaw(in, &underline, 1) || !ReadInt(in, &size) || !SkipLine(in))
        return false;
    m_color = color;
    // The face name keeps its terminator.
    std::memset(m_font.lfFaceName, 0, sizeof m_font.lfFaceName);
    // Names longer than 31 characters are cut, leaving the last of the 32 places as the zero set
    // above.
    std::memcpy(m_font.lfFaceName, face.data(), std::min<size_t>(face.size(), LF_FACESIZE - 1));
    m_font.lfHeight = height;
    m_font.lfWeight = weight;
    m_font.lfItalic = italic;
    m_font.lfUnderline = underline;
    m_size = size;
    return true;
}

void TextRend::Write(std::ostream &out) const {
    out << kTextTag << '\n';
    WriteBody(out);
}

bool TextRend::Read(std::istream &in) { return ReadBody(in); }

SymbolRend::SymbolRend() : TextRend(REND_DESC_SYMBOL) {}

// Writes the symbol tag and name, then a complete text description with its own tag, which Read
// uses to tell whether a body follows.
void SymbolRend::Write(std::ostream &out) const {
    out << kSymbolTag << '\n' << m_symbolName << '\n';
    TextRend::Write(out);
}

// Without the text tag on the second line just the name is taken, and colour, font and size stay
// as they are. With it the whole font is replaced, so fields the text does not carry become 0,
// whereas TextRend::Read keeps them.
bool SymbolRend::Read(std::istream &in) {
    std::string name, tag;
    if (!ReadRestOfLine(in, &name) || !ReadRestOfLine(in, &tag)) return false;
    if (tag == kTextTag) {
        // Only a whole reading changes the object.
        SymbolRend read;
        if (!read.ReadBody(in)) return false;
        m_color = read.m_color;
        m_font = read.m_font;
        m_size = read.m_size;
    }
    m_symbolName = name;
    return true;
}

/* ---- Value sources ---------------------------------------------------------------- */

const RenditionValue *ColumnValueSource::GetValue(int col) {
    // Children ask for column 1 whatever their slot; the offset turns that into the slot's own
    // column. With offset 2, column 1 becomes column 3.
    return m_source ? m_source->GetValue(col + m_offset) : nullptr;
}

int ColumnValueSource::GetValueKind(int col) {
    return m_source ? m_source->GetValueKind(col + m_offset) : -1;
}

// The ends are reversed so that the first extension replaces both: extending by 3 to 7 gives
// exactly 3 to 7. Extending another range by an empty one changes nothing.
ValueRange ValueRangeEmpty() {
    return ValueRange{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
}

void ValueRangeExtend(ValueRange *range, const ValueRange &by) {
    if (by.min < range->min) range->min = by.min;
    if (by.max > range->max) range->max = by.max;
}

/* ---- Legend renditions ------------------------------------------------------------ */

void RenditionBase::SetDescription(RenditionDesc *) {}

int RenditionBase::Select(RenditionBase *) { return 0; }

int RenditionBase::IsClear() { return 1; }

RenditionBase *RenditionBase::MarkRange(int) { return nullptr; }

void RenditionBase::SetRanges(const ValueRange *) {}

void RenditionBase::GetRanges(ValueRange *) {}

void RenditionBase::Write(std::ostream &out) const { out << ' ' << m_number << ' ' << m_label << '\n'; }

// Hands the fields back instead of storing them, so a derived Read can still fail without changing
// the object. From " 3 Main roads" it takes 3, then drops the one blank that separates the label,
// giving "Main roads".
bool RenditionBase::ReadHeader(std::istream &in, int32_t *number, std::string *label) {
    std::string rest;
    if (!ReadInt(in, number) || !ReadRestOfLine(in, &rest)) return false;
    *label = rest.empty() ? rest : rest.substr(1);
    return true;
}

bool RenditionBase::Read(std::istream &in) {
    int32_t number;
    std::string label;
    if (!ReadHeader(in, &number, &label)) return false;
    m_number = number;
    m_label = label;
    return true;
}

LeafRendition::~LeafRendition() { delete m_desc; }

void LeafRendition::SetClass(int, RenditionBase *) {}

// The leaf stays the owner; the pointer is good until the description is replaced or the leaf is
// destroyed.
RenditionDesc *LeafRendition::GetRendition(CValueSource *, int, int, int) { return m_desc; }

// Takes ownership of desc and frees the old one. The test for the same pointer keeps the leaf from
// deleting the description it is about to hold.
void LeafRendition::SetDescription(RenditionDesc *desc) {
    if (desc == m_desc) return;
    delete m_desc;
    m_desc = desc;
}

void LeafRendition::Write(std::ostream &out) const {
    RenditionBase::Write(out);
    if (m_desc)
        m_desc->Write(out);
    else
        out << "Null\n";
}

bool LeafRendition::Read(std::istream &in) {
    int32_t number;
    std::string label, tag;
    if (!ReadHeader(in, &number, &label) || !ReadRestOfLine(in, &tag)) return false;
    RenditionDesc *desc = nullptr;
    if (tag == kAreaTag)
        desc = new AreaRend();
    else if (tag == kTextTag)
        desc = new TextRend();
    else if (tag == kSymbolTag)
        desc = new SymbolRend();
    // The new description is read completely before the leaf is touched, so a failure frees it and
    // leaves number, label and old description in place.
    if (desc && !desc->Read(in)) {
        delete desc;
        return false;
    }
    m_number = number;
    m_label = label;
    // A line naming no description leaves the one the leaf has.
    if (desc) SetDescription(desc);
    return true;
}

CombiningRendition::CombiningRendition(RenditionDesc *desc) : RenditionBase(REND_COMBINING), m_desc(desc) {
    for (Slot &s : m_slots) s = Slot{0, nullptr};
}

CombiningRendition::~CombiningRendition() { delete m_desc; }

// The slot's mask stays as it was, and a child that is replaced is not freed. Numbers outside the
// slots are ignored.
void CombiningRendition::SetClass(int n, RenditionBase *child) {
    if (n >= 1 && n <= SLOTS) m_slots[n - 1].m_child = child;
}

// Moves attribute a to slot n: bit a - 1 is cleared in the slots that have a child, then set in
// slot n, so a = 3 means mask 4. The clearing comes first because it covers slot n too. An n
// outside the slots, such as 0, just takes the attribute away. The limit of 31 keeps the sign bit
// out of the mask.
void CombiningRendition::SetAttribute(int n, int a) {
    if (a < 1 || a > 31) return;
    const int32_t bit = static_cast<int32_t>(1u << (a - 1));
    for (Slot &s : m_slots)
        if (s.m_child) s.m_mask &= ~bit;
    if (n >= 1 && n <= SLOTS) m_slots[n - 1].m_mask |= bit;
}

RenditionDesc *CombiningRendition::GetRendition(CValueSource *source, int mode, int x, int mask) {
    if (!source) return nullptr;
    RenditionDesc *results[SLOTS] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < SLOTS; ++i) {
        const Slot &s = m_slots[i];
        // A child is asked just for the attributes that both the caller wants and its slot
        // supplies; with none in common it is not called. Caller mask 3 and slot mask 6 leave 2.
        const int masked = mask & s.m_mask;
        if (!s.m_child || !masked) continue;
        ColumnValueSource column(source, i);
        results[i] = s.m_child->GetRendition(&column, mode, x, masked);
    }
    // The children have been called by now in other modes as well; those modes give no description
    // back.
    if (mode != 1) return nullptr;
    // One fill for the whole program, valid until the next call.
    static AreaRend combined;
    // Starts from unset colours and the solid style, so nothing of the previous call shows through
    // where no slot supplies an attribute.
    combined = AreaRend();
    for (int i = 0; i < SLOTS; ++i) {
        const RenditionDesc *d = results[i];
        if (!d || d->m_kind != REND_DESC_AREA) continue;
        const AreaRend *fill = static_cast<const AreaRend *>(d);
        const int32_t slotMask = m_slots[i].m_mask;
        if (slotMask & REND_ATTR_COLOR1) combined.m_color1 = fill->m_color1;
        if (slotMask & REND_ATTR_STYLE) combined.m_style = fill->m_style;
        if (slotMask & REND_ATTR_COLOR2) combined.m_color2 = fill->m_color2;
    }
    return &combined;
}

// Compares pointers of direct children. A match sets the flag on this node, not on the child,
// while IsClear looks at the children's own flags.
int CombiningRendition::Select(RenditionBase *r) {
    for (const Slot &s : m_slots) {
        if (s.m_child && s.m_child == r) {
            m_selected = 1;
            return 1;
        }
    }
    return 0;
}

int CombiningRendition::IsClear() {
    for (const Slot &s : m_slots)
        if (s.m_child && s.m_child->m_selected) return 0;
    return 1;
}

RenditionBase *CombiningRendition::MarkRange(int n) {
    if (n < 1 || n > SLOTS) return nullptr;
    RenditionBase *child = m_slots[n - 1].m_child;
    // Passes 1 instead of n, since a class list answers to 1 and sees itself as the first column.
    return child ? child->MarkRange(1) : nullptr;
}

// The array counts from 1 as the slots do: slot n uses ranges[n], and ranges[0] is not used. It
// therefore needs one entry more than there are slots. Null is passed on and resets the children.
void CombiningRendition::SetRanges(const ValueRange *ranges) {
    for (int i = 0; i < SLOTS; ++i)
        if (m_slots[i].m_child) m_slots[i].m_child->SetRanges(ranges ? &ranges[i + 1] : nullptr);
}

void CombiningRendition::GetRanges(ValueRange *ranges) {
    if (!ranges) return;
    for (int i = 0; i < SLOTS; ++i)
        if (m_slots[i].m_child) m_slots[i].m_child->GetRanges(&ranges[i + 1]);
}

ClassList::ClassList(int classCount, int listNumber, int numeric, int mode)
    : RenditionBase(REND_CLASS_LIST),
      m_classCount(0),
      m_listNumber(listNumber),
      m_numeric(numeric),
      m_mode(mode),
      m_classesSet(0),
      m_classesAllocated(0),
      m_classes(nullptr),
      m_range(ValueRangeEmpty()) {
    Allocate(classCount);
}

ClassList::~ClassList() { delete[] m_classes; }

// Throws away bounds, names and child pointers and starts bare; a negative count becomes 0.
// m_classes must be null or a valid array on entry, which is why the constructor sets it to null
// first.
void ClassList::Allocate(int count) {
    if (count < 0) count = 0;
    delete[] m_classes;
    m_classes = count ? new ClassRecord[count] : nullptr;
    for (int i = 0; i < count; ++i) {
        m_classes[i].m_upper = 0.0;
        m_classes[i].m_child = nullptr;
    }
    m_classCount = m_classesAllocated = count;
    m_classesSet = 0;
}

// Clamps n, unlike SetBound and SetName, which ignore a number out of range: with 5 classes, n = 9
// sets class 5. m_classesSet keeps the highest class given so far.
void ClassList::SetClass(int n, RenditionBase *child) {
    if (m_classCount <= 0) return;
    if (n < 1) n = 1;
    if (n > m_classCount) n = m_classCount;
    m_classes[n - 1].m_child = child;
    if (n > m_classesSet) m_classesSet = n;
}

void ClassList::SetBound(int n, double upper) {
    if (n >= 1 && n <= m_classCount) m_classes[n - 1].m_upper = upper;
}

void ClassList::SetName(int n, const char *name) {
    if (n >= 1 && n <= m_classCount) m_classes[n - 1].m_name = name ? name : "";
}

RenditionDesc *ClassList::GetRendition(CValueSource *source, int mode, int x, int mask) {
    if (!source || source->GetValueKind(1) != m_mode) return nullptr;
    const RenditionValue *value = source->GetValue(1);
    if (!value) return nullptr;
    const ClassRecord *chosen = nullptr;
    if (m_mode != 0) {
        if (!value->text) return nullptr;
        for (int i = 0; i < m_classCount && !chosen; ++i)
            if (!m_classes[i].m_name.empty() && m_classes[i].m_name == value->text) chosen = &m_classes[i];
    } else {
        const double v = value->number;
        // The first class has no lower bound of its own, so the range's minimum serves as one.
        // While the range is empty its minimum is infinity, and no finite value finds a class.
        if (v < m_range.min) return nullptr;
        // The first bound not below v wins, so bounds must ascend. With a minimum of 0 and bounds
        // 10, 20 and 50, 20 falls into class 2, 20.5 into class 3 and 60 into none.
        for (int i = 0; i < m_classCount && !chosen; ++i)
            if (m_classes[i].m_upper >= v) chosen = &m_classes[i];
    }
    if (!chosen || !chosen->m_child) return nullptr;
    return chosen->m_child->GetRendition(source, mode, x, mask);
}

int ClassList::Select(RenditionBase *r) {
    for (int i = 0; i < m_classCount; ++i) {
        if (m_classes[i].m_child && m_classes[i].m_child == r) {
            m_selected = 1;
            return 1;
        }
    }
    return 0;
}

int ClassList::IsClear() {
    for (int i = 0; i < m_classCount; ++i)
        if (m_classes[i].m_child && m_classes[i].m_child->m_selected) return 0;
    return 1;
}

RenditionBase *ClassList::MarkRange(int value) {
    if (!m_numeric || value != 1) return nullptr;
    m_selected = 1;
    return this;
}

// Ranges add up over calls, so a null call must come before a new set of data, or the old extent
// still counts. A list that is not numeric ignores both.
void ClassList::SetRanges(const ValueRange *ranges) {
    if (!m_numeric) return;
    if (!ranges)
        m_range = ValueRangeEmpty();
    else
        ValueRangeExtend(&m_range, *ranges);
}

void ClassList::GetRanges(ValueRange *ranges) {
    if (ranges) *ranges = m_range;
}

// Puts the settings on one line after the header; bounds, class names and children are not written
// and must be set again by the caller.
void ClassList::Write(std::ostream &out) const {
    RenditionBase::Write(out);
    out << ' ' << m_classCount << ' ' << m_listNumber << ' ' << m_numeric << ' ' << m_mode << ' ';
    WriteDouble(out, m_range.min);
    out << ' ';
    WriteDouble(out, m_range.max);
    out << '\n';
}

bool ClassList::Read(std::istream &in) {
    int32_t number, count, listNumber, numeric, mode;
    std::string label;
    ValueRange range;
    // Nothing is taken from a list that does not read whole.
    if (!ReadHeader(in, &number, &label) || !ReadInt(in, &count) || count < 0 || !ReadInt(in, &listNumber) ||
        !ReadInt(in, &numeric) || !ReadInt(in, &mode) || !ReadDouble(in, &range.min) ||
        !ReadDouble(in, &range.max) || !SkipLine(in))
        return false;
    m_number = number;
    m_label = label;
    // The classes' children are not in the text: a list of another size starts bare.
    if (count != m_classCount) Allocate(count);
    m_listNumber = listNumber;
    m_numeric = numeric;
    m_mode = mode;
    m_range = range;
    return true;
}

/* ---- Engine colour table ---------------------------------------------------------- */

uint32_t RenditionToCTableValue(const RenditionDesc *desc) {
    if (!desc || desc->m_kind != REND_DESC_AREA) return 0xFFFF;
    const AreaRend *fill = static_cast<const AreaRend *>(desc);
    static const uint32_t kPatterns[6] = {0xFD, 0xFC, 0xFF, 0xFB, 0xFA, 0xFE};
    const int display = ZrEngineDisplayDevice();
    auto index = [display](const RendColor &c) -> uint32_t {
        if (!RendColorIsSet(c)) return 255;
        // The mask keeps the index within eight bits, so it cannot spill into the neighbouring
        // part of the packed value.
        return static_cast<uint32_t>(ZrAllocColor(display, c.r, c.g, c.b, 0)) & 0xFF;
    };
    const bool set1 = RendColorIsSet(fill->m_color1), set2 = RendColorIsSet(fill->m_color2);
    const uint32_t first = index(fill->m_color1), second = index(fill->m_color2);
    // Styles 0 to 5 pack pattern, first colour and second colour from high to low. Style 2 with
    // first index 0x12 and no second colour gives 0xFF1200: an unset colour counts as 0 in the
    // lowest byte but as 255 in the middle one.
    if (fill->m_style >= 0 && fill->m_style <= 5)
        return kPatterns[fill->m_style] << 16 | first << 8 | (set2 ? second : 0);
    // Other styles have no pattern and swap the colours: a second index of 0x34 without a first
    // colour gives 0x3400.
    return second << 8 | (set1 ? first : 0);
}
