// The rich text reader: tokens, properties, tables, paragraphs and characters.
#include "metafile/players/rtfplyr/rtfplyr.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/records/records.h"
#include "drawing/drawing.h"

namespace {

// Reads RTF bytes and replays them as calls on a text receiver: stream begin, paragraphs,
// character records, characters, stream end. The entry points at the end wrap memory, a file or a
// clipboard block in one source and run a single Reader over it. Bytes become tokens; each token
// changes the property set on top of a stack that mirrors the open groups, loads a table, or
// yields text. Text opens a paragraph on demand, and a character record goes out before the
// characters that refer to it. Fonts, colours and styles found in the header tables are looked up
// by number when output is made.
RtfFormatDefaultsProc g_formatDefaults = nullptr;

// Each property set holds this many stops, and each paragraph record is sent with all of them
// filled, so no count travels with it.
constexpr int kMaxTabs = 32;
// Longer plain text is handed out in several tokens, and so reaches the receiver in several calls.
constexpr int kRunBytes = 256;
constexpr int32_t kDefaultSize = 42333;
// Caps what the font, colour and style tables may hold, so that a damaged or endless table cannot
// grow memory without bound; entries past it are read and dropped.
constexpr int kMaxTableEntries = 4096;

// Each letter adds half its place in the alphabet, in base 14, so neighbouring letters can
// collide: \b and \c are both 1. Worked through, \caps is ((1*14+0)*14+8)*14+9 = 2865.
constexpr int32_t Hash(const char *w) {
    // Mirrors RtfHashWord for control words written as literals (backslash first).
    int32_t h = 0;
    int n = 0;
    // Seven lower-case letters of at most 13 each stay below 14^7 = 105413504, so the sum cannot
    // overflow. Longer words are told apart by their first seven letters alone.
    for (const char *p = w + 1; *p && n < 7; ++p, ++n) h = h * 14 + (*p - 96) / 2;
    return h;
}

// Braces and the semicolon keep their character codes. Control symbols are 92 plus the character,
// so \* is 92 + 42 = 134. The computed hash of both \pc and \qc is 8*14+1 = 113; RtfHashWord moves
// \qc to 114 to separate them.
enum : int32_t {
    H_TEXT = 0,
    H_OPEN = 123,
    H_CLOSE = 125,
    H_SEMI = 59,
    H_STAR = 134,
    H_QC = 114,
    H_PC = 113,
};

// The factor turns twips into thousandths of an inch (1440 gives 1000) and each thousandth is 254
// units, so an inch is about 254000 units. Positions, indents and spacing are all kept in this
// unit.
int32_t Twips(int32_t twips) { return static_cast<int32_t>((twips * 0.6944444444444444 + 0.5) * 254); }
// Same unit as Twips: 24 half points, a 12 point font, give 24 * 6.944 * 254 = 42333, which is
// kDefaultSize.
int32_t HalfPoints(int32_t half) { return static_cast<int32_t>(half * 6.944444444444444 * 254); }

struct Tab {
    int32_t kind, position, spare;
};

// The full state of one group level, also used for a style sheet entry. It must stay copyable by
// value, because opening a group copies the level below it.
struct Props {
    int32_t style = -1, basedOn = -1, next = -1;
    char name[30] = {};
    int32_t lineSpacing = 0, spaceBefore = 0, spaceAfter = 0, alignment = 0;
    int32_t leftIndent = 0, rightIndent = 0, firstIndent = 0;
    int16_t tabCount = 0;
    Tab tabs[kMaxTabs] = {};
    int32_t nextTabKind = 0;
    // Marks the character properties that were set explicitly. ApplyStyle copies a style's
    // character value when its mark is set and leaves the others as they were.
    uint32_t mask = 0;
    // Number of the character record that text of this level refers to within the current
    // paragraph; -1 means none has been sent yet, which forces a new one.
    int32_t record = -1;
    int32_t font = 0, size = kDefaultSize;
    // Bits 0 to 4 are the B_ flags, bits 5 to 7 the underline kind and bits 8 and 9 the position
    // kind.
    uint32_t bits = 0;
    // The sent values remember the last record that went out, so that InsertText can see whether
    // the level has changed since then.
    int32_t sentFace = -1;
    uint32_t sentStyle = 0;
    int32_t sentSize = -1, sentColour = -1;
    int32_t colour = 0;
};

enum : uint32_t {
    M_FONT = 1, M_SIZE = 2, M_BOLD = 4, M_ITALIC = 8, M_SCAPS = 16, M_CAPS = 32, M_STRIKE = 64,
    M_UNDERLINE = 128, M_POSITION = 512, M_COLOUR = 1024,
};
enum : uint32_t {
    B_BOLD = 1, B_ITALIC = 2, B_SCAPS = 4, B_CAPS = 8, B_STRIKE = 16,
};

uint32_t Underline(uint32_t bits) { return (bits >> 5) & 7; }
uint32_t Position(uint32_t bits) { return (bits >> 8) & 3; }
// The field is cleared before the new kind is put in; a plain OR would mix the old kind with the
// new, 1 and 2 becoming 3.
void SetUnderline(Props &p, uint32_t kind) { p.bits = (p.bits & ~(7u << 5)) | (kind & 7) << 5; }
void SetPosition(Props &p, uint32_t kind) { p.bits = (p.bits & ~(3u << 8)) | (kind & 3) << 8; }

struct Font {
    // The number that \f refers to. It need not equal the index in the table, so look-ups compare
    // it; when entries share a number, MatchFont takes the last.
    int32_t number;
    int32_t family;
    char name[32];
    // A font match takes milliseconds: each entry keeps the face matched for each of the
    // four style words (plain, italic, bold, bold italic), bit n of `matched` set for slot n.
    uint32_t matched;
    // Slot is 2 for bold plus 1 for italic, so plain is 0 and bold italic is 3. A value here
    // counts once its bit in matched is set.
    int32_t faces[4];
};

// The hash picks the branch, the word settles collisions between hashes, and text holds what would
// be inserted into the paragraph. A parameter of -1 means that none was written, which cannot be
// told from a written -1.
struct Token {
    int32_t hash = -1;
    int32_t parameter = -1;
    std::string word;
    std::string text;
};

// Holds the whole state of one reading. depth_ counts the open groups and stack_ holds one
// property set for each, the document's own group at the bottom; the two must move together, so
// code that drops a group undoes both.
class Reader {
public:
    Reader(RtfSource *source, UdxFront *ctx, ProgressCallback progress, int32_t progressUser)
        : source_(source), ctx_(ctx), progress_(progress), progressUser_(progressUser) {}
    int Run();

private:
    // Bytes and tokens.
    int ReadByte(uint8_t *b);
    // Holds one byte, so a second call before the next ReadByte would overwrite the first.
    void Unread(uint8_t b) {
        pending_ = b;
        hasPending_ = true;
    }
    bool NextToken(Token *t);
    // Groups.
    int SkipGroup();
    bool Push();
    void Pop();
    int ReadColourTable();
    int ReadFontTable();
    int ReadStyleSheet();
    // Properties.
    bool ApplyProperty(Props &p, const Token &t);
    void PardValues(Props &p);
    void PlainValues(Props &p);
    void AddTab(Props &p, int32_t twips);
    void ApplyStyle(Props &p, int32_t number);
    // Output.
    int BeginParagraph();
    int EndParagraph();
    int SendCharInfo(size_t level);
    bool InsertText(const std::string &text);
    void MatchFont(const Props &p, int32_t *face, uint32_t *style);
    int32_t LineHeight(int32_t face, uint32_t style, int32_t size);
    FillRecord ColourFill(int32_t index) const;

    Props &Top() { return stack_.back(); }

    RtfSource *source_;
    UdxFront *ctx_;
    ProgressCallback progress_;
    int32_t progressUser_;
    uint8_t pending_ = 0;
    bool hasPending_ = false;
    bool oem_ = false;
    std::vector<uint8_t> colours_;  // blue, green, red per entry
    std::vector<Font> fonts_;
    std::vector<Props> styles_;
    std::vector<Props> stack_;
    int32_t defaultFont_ = 0;
    int32_t leftEdge_ = 0, rightBase_ = 0;
    int depth_ = 0;
    bool paragraphOpen_ = false, inTable_ = false, emptyParagraph_ = true;
    int32_t counter_ = 0;
    int32_t defaultTab_ = 127000;
    // A member because the records sent to the receiver carry its address. It is overwritten for
    // each paragraph start and character record, so the pointer describes the current call alone.
    FillRecord colourFill_ = {};
};


/* ---- Bytes and tokens ----------------------------------------------------------------- */

int Reader::ReadByte(uint8_t *b) {
    // A byte put back has already been converted from the OEM set, so it is returned before that
    // step and not converted twice.
    if (hasPending_) {
        hasPending_ = false;
        *b = pending_;
        return 1;
    }
    if (source_->data) {
        if (source_->position >= source_->size) return 0;
        *b = source_->data[source_->position++];
    } else {
        DWORD got = 0;
        if (!source_->file || !ReadFile(source_->file, b, 1, &got, nullptr) || got != 1) return 0;
    }
    // A zero or 0xFF byte ends the input just as running out of bytes does. The test comes before
    // the conversion and so looks at the raw byte.
    if (*b == 0 || *b == 0xFF) return 0;
    if (oem_ && *b >= 0x80) {
        char in[2] = {static_cast<char>(*b), 0}, out[2] = {};
        OemToCharBuffA(in, out, 1);
        *b = static_cast<uint8_t>(out[0]);
    }
    return 1;
}

bool IsLetter(uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

/* False at the end of the bytes (a token already collected is handed out first). */
bool Reader::NextToken(Token *t) {
    t->hash = -1;
    t->parameter = -1;
    t->word.clear();
    t->text.clear();
    uint8_t c;
    for (;;) {
        if (!ReadByte(&c)) {
            if (t->text.empty()) return false;
            t->hash = H_TEXT;
            return true;
        }
        // These four characters end a run of text. If text is waiting, the character is put back
        // and the run goes out first; the next call then starts with the character itself.
        if (c == '{' || c == '}' || c == '\\' || c == ';') {
            if (!t->text.empty()) {
                Unread(c);
                t->hash = H_TEXT;
                return true;
            }
            break;
        }
        // Line breaks in the source are layout of the file and not text, so a run continues across
        // them.
        if (c == '\r' || c == '\n') continue;
        t->text.push_back(static_cast<char>(c));
        if (t->text.size() >= kRunBytes) {
            t->hash = H_TEXT;
            return true;
        }
    }
    if (c == '{' || c == '}') {
        t->hash = c;
        t->word.assign(1, static_cast<char>(c));
        return true;
    }
    // The semicolon is a token of its own because it ends entries in the font, colour and style
    // tables. It also carries itself as text, so that in the body it is inserted like any other
    // character.
    if (c == ';') {
        t->hash = H_SEMI;
        t->word = ";";
        t->text = ";";
        return true;
    }
    // A backslash: a control word or a control symbol.
    uint8_t d;
    if (!ReadByte(&d)) return false;
    if (IsLetter(d)) {
        t->word = "\\";
        // The limit counts the backslash, so up to 63 letters are kept.
        while (IsLetter(d) && t->word.size() < 64) {
            t->word.push_back(static_cast<char>(d));
            if (!ReadByte(&d)) {
                t->hash = RtfHashWord(t->word.c_str());
                return true;
            }
        }
        while (IsLetter(d)) {  // an overlong word: the rest is dropped
            if (!ReadByte(&d)) break;
        }
        bool negative = false, digits = false;
        int64_t value = 0;
        if (d == '-') {
            negative = true;
            if (!ReadByte(&d)) d = 0;
        }
        while (d >= '0' && d <= '9') {
            digits = true;
            // Digits stop counting once the value reaches 100000000. The largest result is
            // 99999999 * 10 + 9 = 999999999, which fits in 32 bits with either sign.
            if (value < 100000000) value = value * 10 + (d - '0');
            if (!ReadByte(&d)) {
                d = 0;
                break;
            }
        }
        if (digits) t->parameter = static_cast<int32_t>(negative ? -value : value);
        // One space after a control word belongs to the word and is swallowed. Any other byte is
        // the start of the next token and has to go back.
        if (d != ' ' && d != 0) Unread(d);
        t->hash = RtfHashWord(t->word.c_str());
        return true;
    }
    t->word = std::string("\\") + static_cast<char>(d);
    if (d == '\'') {
        uint8_t h1 = 0, h2 = 0;
        // A bad or cut-off hex pair counts as the end of the bytes, so the reading finishes there.
        // A good one, such as \'e9, gives 14 * 16 + 9 = 233.
        if (!ReadByte(&h1) || !ReadByte(&h2) || HexValue(h1) < 0 || HexValue(h2) < 0) return false;
        char value = static_cast<char>(HexValue(h1) * 16 + HexValue(h2));
        // ReadByte saw just the two ASCII hex digits and converted nothing, so the byte they spell
        // needs the conversion here.
        if (oem_ && static_cast<uint8_t>(value) >= 0x80) {
            // A byte of the OEM character set, like the bytes read as they are.
            char in[2] = {value, 0}, out[2] = {};
            OemToCharBuffA(in, out, 1);
            value = out[0];
        }
        t->text.push_back(value);
        uint8_t after;
        if (ReadByte(&after)) {
            if (after == ' ')
                t->text.push_back(' ');
            else
                Unread(after);
        }
        t->hash = H_TEXT;
        return true;
    }
    // Symbols with no case here leave the text empty, and inserting them does nothing.
    switch (d) {
        case '\\':
        case '{':
        case '}':
            t->text.push_back(static_cast<char>(d));
            break;
        case '-':
            t->text.push_back(27);
            break;
        case '_':
            t->text.push_back(26);
            break;
        case '~':
            t->text.push_back(static_cast<char>(202));
            break;
        default:
            break;
    }
    // The offset keeps escaped braces apart from real ones: \{ hashes to 92 + 123 = 215 and not to
    // H_OPEN, so it does not disturb the counting of groups.
    t->hash = 92 + d;
    return true;
}

/* ---- Groups and tables ---------------------------------------------------------------- */

bool Reader::Push() {
    if (stack_.size() >= RTF_MAX_DEPTH) return true;  // deeper groups are skipped, not pushed
    try {
        Props copy = Top();
        // The new level inherits the values but not the record, so its first text sends a record
        // of its own.
        copy.record = -1;
        stack_.push_back(copy);
    } catch (const std::bad_alloc &) {
        return false;
    }
    return true;
}

// The bottom level is never removed, since Top and BeginParagraph rely on its being there.
void Reader::Pop() {
    if (stack_.size() > 1) stack_.pop_back();
}

/* Reads to the end of the group whose "{" was read last; 0, or 1 at the end of the bytes. */
int Reader::SkipGroup() {
    // The opening brace has already been read, so counting starts at 1 and the matching closing
    // brace is consumed here. The caller will not see it and must have undone its own level
    // beforehand.
    int level = 1;
    Token t;
    while (NextToken(&t)) {
        if (t.hash == H_OPEN) ++level;
        if (t.hash == H_CLOSE && --level == 0) return 0;
    }
    return 1;
}

int Reader::ReadColourTable() {
    int level = 1;
    uint8_t red = 0, green = 0, blue = 0;
    Token t;
    while (NextToken(&t)) {
        if (t.hash == H_OPEN) ++level;
        if (t.hash == H_CLOSE && --level == 0) return 0;
        if (t.hash == Hash("\\red")) red = static_cast<uint8_t>(t.parameter);
        if (t.hash == Hash("\\green")) green = static_cast<uint8_t>(t.parameter);
        if (t.hash == Hash("\\blue")) blue = static_cast<uint8_t>(t.parameter);
        // Each semicolon closes an entry, even an empty one. In {\colortbl;\red255\green0\blue0;}
        // the first semicolon stores black as entry 0 and the second stores red as entry 1, so
        // \cf1 finds bytes 3 to 5 holding 0, 0, 255.
        if (t.hash == H_SEMI) {
            if (colours_.size() < 3 * kMaxTableEntries) colours_.insert(colours_.end(), {blue, green, red});
            red = green = blue = 0;
        }
    }
    return 1;
}

// Accepts both layouts of the table: a group for each font, stored when that group closes, and a
// flat list, where an entry is stored when the next \f or the end of the table arrives.
int Reader::ReadFontTable() {
    int level = 1;
    Font entry = {};
    bool named = false, any = false;
    auto append = [&] {
        // Without this test the closing brace of the table would add an empty entry after a
        // grouped list, since append runs there once more.
        if (any && fonts_.size() < kMaxTableEntries) {
            if (std::strcmp(entry.name, "Times Roman") == 0) std::strcpy(entry.name, "Times New Roman");
            fonts_.push_back(entry);
        }
        entry = Font{};
        named = any = false;
    };
    static const int32_t families[] = {Hash("\\fnil"),    Hash("\\froman"), Hash("\\fswiss"), Hash("\\fmodern"),
                                       Hash("\\fscript"), Hash("\\fdecor"), Hash("\\ftech")};
    Token t;
    int result = 1;
    while (NextToken(&t)) {
        if (t.hash == H_OPEN) {
            if (++level == 2) entry = Font{}, named = any = false;
            continue;
        }
        if (t.hash == H_CLOSE) {
            if (level == 2) append();
            if (--level == 0) {
                append();
                result = 0;
                break;
            }
            continue;
        }
        // The word is compared too, because \g has the same hash as \f.
        if (t.hash == Hash("\\f") && t.word == "\\f") {
            if (level == 1 && any) append();  // entries without groups of their own
            entry.number = t.parameter;
            any = true;
        } else if (t.word.size() > 2 && t.word[1] == 'f') {
            for (int32_t f : families)
                if (t.hash == f) entry.family = f;
        } else if (t.hash == H_TEXT && !named) {
            std::string name = t.text;
            while (!name.empty() && name[0] == ' ') name.erase(0, 1);
            std::strncpy(entry.name, name.c_str(), 29);
            entry.name[29] = 0;
            any = true;
        } else if (t.hash == H_SEMI) {
            named = true;
        }
    }
    // \deff usually comes before the table, so the level that encloses the table is put back on
    // the default font. Run has already popped the table's own level by now.
    Top().font = defaultFont_;
    return result;
}

// Collects properties in a scratch set until a semicolon stores it as one style. Braces are
// counted just to find the end of the sheet, so entries work with or without groups of their own.
int Reader::ReadStyleSheet() {
    int level = 1;
    Props scratch;
    PardValues(scratch);
    PlainValues(scratch);
    Token t;
    while (NextToken(&t)) {
        if (t.hash == H_OPEN) {
            ++level;
            continue;
        }
        if (t.hash == H_CLOSE) {
            if (--level == 0) return 0;
            continue;
        }
        // Formatting words go through the same routine as the body. Just the words that name or
        // number a style are left for the tests below.
        if (ApplyProperty(scratch, t)) continue;
        if (t.word == "\\s" || t.word == "\\cs" || t.word == "\\ds") {
            scratch.style = t.parameter;
        } else if (t.word == "\\sbasedon") {
            scratch.basedOn = t.parameter;
        } else if (t.word == "\\snext") {
            scratch.next = t.parameter;
        } else if (t.hash == H_TEXT) {
            std::string name = t.text;
            while (!name.empty() && name[0] == ' ') name.erase(0, 1);
            std::strncpy(scratch.name, name.c_str(), 29);
            scratch.name[29] = 0;
        } else if (t.hash == H_SEMI) {
            if (styles_.size() < kMaxTableEntries) styles_.push_back(scratch);
            // A fresh set for each entry, or the marks and values of one style would leak into the
            // next. The defaults are filled in again because they depend on the default font and
            // tab distance read so far.
            scratch = Props();
            PardValues(scratch);
            PlainValues(scratch);
        }
    }
    return 1;
}

/* ---- Properties ----------------------------------------------------------------------- */

void Reader::PardValues(Props &p) {
    p.lineSpacing = p.spaceBefore = p.spaceAfter = p.alignment = 0;
    p.leftIndent = p.rightIndent = p.firstIndent = 0;
    p.tabCount = 0;
    p.nextTabKind = 0;
    // All the slots get evenly spaced default stops. With the starting distance of 127000, half an
    // inch, the third lies at 3 * 127000 = 381000 from the left edge.
    for (int i = 0; i < kMaxTabs; ++i) p.tabs[i] = Tab{0, (i + 1) * defaultTab_ + leftEdge_, 0};
}

void Reader::PlainValues(Props &p) {
    p.font = defaultFont_;
    p.size = kDefaultSize;
    p.bits = 0;
    p.colour = 0;
    p.mask = 0;
}

// Puts the stop after those set so far and lays the default stops out again from there, so unused
// slots lie to its right. If a stop is added at 300000, the next slots become 427000, 554000 and
// so on. Once all slots are taken, further stops are dropped.
void Reader::AddTab(Props &p, int32_t twips) {
    if (p.tabCount >= kMaxTabs) return;
    const int n = p.tabCount;
    const int32_t at = Twips(twips) + leftEdge_;
    p.tabs[n] = Tab{p.nextTabKind, at, 0};
    for (int i = 1; n + i < kMaxTabs; ++i) p.tabs[n + i] = Tab{0, at + i * defaultTab_, 0};
    ++p.tabCount;
    // A kind set by \tqr, \tqc or \tqdec holds for one stop; the next starts plain again.
    p.nextTabKind = 0;
}

// Changes p and returns true when the token was a formatting word; false leaves it to the caller.
// It works on the set passed in, because the body and the style sheet share it.
bool Reader::ApplyProperty(Props &p, const Token &t) {
    if (t.word.size() < 2 || t.word[0] != '\\' || !IsLetter(static_cast<uint8_t>(t.word[1]))) return false;
    const bool on = t.parameter != 0;  // no parameter (-1) counts as on
    auto flag = [&](uint32_t bit, uint32_t mask) {
        p.bits = on ? p.bits | bit : p.bits & ~bit;
        p.mask |= mask;
        return true;
    };
    const int32_t h = t.hash;
    // \c hashes to 1 like \b, so the words are compared. \ab shares the hash as well, since the
    // letter a adds nothing, and is accepted as bold.
    if (h == Hash("\\b") && (t.word == "\\b" || t.word == "\\ab")) return flag(B_BOLD, M_BOLD);
    if (h == Hash("\\i") && (t.word == "\\i" || t.word == "\\ai")) return flag(B_ITALIC, M_ITALIC);
    if (h == Hash("\\caps")) return flag(B_CAPS, M_CAPS);
    if (h == Hash("\\scaps")) return flag(B_SCAPS, M_SCAPS);
    if (h == Hash("\\strike")) return flag(B_STRIKE, M_STRIKE);
    if (h == Hash("\\ul") || h == Hash("\\uld")) {
        SetUnderline(p, on ? 1 : 0);
        p.mask |= M_UNDERLINE;
        return true;
    }
    if (h == Hash("\\ulw") || h == Hash("\\uldb")) {
        SetUnderline(p, !on ? 0 : h == Hash("\\ulw") ? 2 : 5);
        p.mask |= M_UNDERLINE;
        return true;
    }
    if (h == Hash("\\ulnone")) {
        SetUnderline(p, 0);
        p.mask |= M_UNDERLINE;
        return true;
    }
    if (h == Hash("\\up") || h == Hash("\\super")) {
        SetPosition(p, 1);
        p.mask |= M_POSITION;
        return true;
    }
    if (h == Hash("\\dn") || h == Hash("\\sub")) {
        SetPosition(p, 2);
        p.mask |= M_POSITION;
        return true;
    }
    if (h == Hash("\\nosupersub")) {
        SetPosition(p, 0);
        p.mask |= M_POSITION;
        return true;
    }
    if (h == Hash("\\f") && (t.word == "\\f" || t.word == "\\af")) {
        p.font = t.parameter;
        p.mask |= M_FONT;
        return true;
    }
    if (h == Hash("\\fs")) {
        // A size out of range leaves the old one in place. The upper bound also protects the small
        // capitals sum: 9999 half points give 17637125 units, and 80 times that still fits in 32
        // bits.
        if (t.parameter > 0 && t.parameter < 10000) p.size = HalfPoints(t.parameter);
        p.mask |= M_SIZE;
        return true;
    }
    if (h == Hash("\\plain")) {
        PlainValues(p);
        return true;
    }
    if (h == Hash("\\pard")) {
        // Inside a table the stops come from \cellx, and a reset here would wipe them out.
        if (!inTable_) PardValues(p);
        return true;
    }
    if (h == Hash("\\intbl")) {
        inTable_ = true;
        return true;
    }
    if (h == Hash("\\ql") || h == H_QC || h == Hash("\\qr") || h == Hash("\\qj")) {
        // \qc shares its hash with \pc: only the exact word centres.
        if (h == H_QC && t.word != "\\qc") return false;
        if (h == H_PC) return false;
        if (!inTable_) p.alignment = h == Hash("\\ql") ? 1 : h == H_QC ? 2 : h == Hash("\\qr") ? 3 : 4;
        return true;
    }
    // For measures a missing number means zero, unlike the switches above, where it means on.
    const int32_t v = t.parameter == -1 ? 0 : t.parameter;
    if (h == Hash("\\li")) return p.leftIndent = Twips(v), true;
    if (h == Hash("\\ri")) return p.rightIndent = Twips(v), true;
    if (h == Hash("\\fi")) return p.firstIndent = Twips(v), true;
    if (h == Hash("\\sb")) return p.spaceBefore = Twips(v), true;
    if (h == Hash("\\sa")) return p.spaceAfter = Twips(v), true;
    if (h == Hash("\\sl")) return p.lineSpacing = Twips(v), true;
    if (h == Hash("\\tx")) return AddTab(p, v), true;
    if (h == Hash("\\tqr")) return p.nextTabKind = 1, true;
    if (h == Hash("\\tqc")) return p.nextTabKind = 2, true;
    if (h == Hash("\\tqdec")) return p.nextTabKind = 3, true;
    if (h == 494 || h == 495 || h == 498) return true;
    return false;
}

// Copies the first style with this number over p. Paragraph values are replaced outright,
// character values just where the style marked them. An unknown number leaves p untouched.
void Reader::ApplyStyle(Props &p, int32_t number) {
    for (const Props &s : styles_) {
        if (s.style != number) continue;
        p.style = s.style;
        p.basedOn = s.basedOn;
        p.next = s.next;
        std::memcpy(p.name, s.name, sizeof p.name);
        p.lineSpacing = s.lineSpacing;
        p.spaceBefore = s.spaceBefore;
        p.spaceAfter = s.spaceAfter;
        p.alignment = s.alignment;
        p.leftIndent = s.leftIndent;
        p.rightIndent = s.rightIndent;
        p.firstIndent = s.firstIndent;
        p.tabCount = s.tabCount;
        std::memcpy(p.tabs, s.tabs, sizeof p.tabs);
        if (s.mask & M_FONT) p.font = s.font;
        if (s.mask & M_SIZE) p.size = s.size;
        const std::pair<uint32_t, uint32_t> bits[] = {{M_BOLD, B_BOLD},     {M_ITALIC, B_ITALIC},
                                                      {M_SCAPS, B_SCAPS},   {M_CAPS, B_CAPS},
                                                      {M_STRIKE, B_STRIKE}, {M_UNDERLINE, 7u << 5},
                                                      {M_POSITION, 3u << 8}};
        // The whole field is replaced and not merged, so a style that sets underline kind 2 over
        // kind 1 gives 2, and one that sets bold off really clears it.
        for (const auto &b : bits)
            if (s.mask & b.first) p.bits = (p.bits & ~b.second) | (s.bits & b.second);
        if (s.mask & M_COLOUR) p.colour = s.colour;
        p.mask |= s.mask;
        if (s.record != -1) p.record = s.record;
        return;
    }
}

/* ---- Output --------------------------------------------------------------------------- */

FillRecord Reader::ColourFill(int32_t index) const {
    FillRecord f = {};
    f.type = FILL_UNIFORM;
    f.uniform.color.model = 5;
    f.uniform.color.paletteType = 5;
    // An index with no complete entry behind it keeps the zeroed components. With two entries, six
    // bytes, index 1 needs byte 5 and passes, while index 2 would need byte 8 and fails.
    if (index >= 0 && static_cast<size_t>(index) * 3 + 2 < colours_.size()) {
        f.uniform.color.comp[0] = colours_[3 * index];
        f.uniform.color.comp[1] = colours_[3 * index + 1];
        f.uniform.color.comp[2] = colours_[3 * index + 2];
    }
    return f;
}

// Builds the style word from the flags and finds a face for the font number. The face comes from
// this entry's cache, then from an entry of the same name, and last from the font manager, whose
// answer is cached, a default face included.
void Reader::MatchFont(const Props &p, int32_t *face, uint32_t *style) {
    uint32_t bits = (p.bits & B_BOLD) ? ((p.bits & B_ITALIC) ? 8192 : 4096) : ((p.bits & B_ITALIC) ? 128 : 64);
    bits |= Underline(p.bits) << 18;
    if (p.bits & B_STRIKE) bits |= 1u << 24;
    // The position goes in when it was set explicitly, so \nosupersub and no word at all both
    // leave these bits zero.
    if (p.mask & M_POSITION) bits |= Position(p.bits) << 27;
    Font *entry = nullptr;
    for (Font &f : fonts_)
        if (f.number == p.font) entry = &f;
    const int slot = ((p.bits & B_BOLD) ? 2 : 0) + ((p.bits & B_ITALIC) ? 1 : 0);
    *style = bits;
    if (entry && (entry->matched >> slot & 1)) {
        *face = entry->faces[slot];
        return;
    }
    // Entries of the same name (a table read again, repeated entries) share their match.
    for (const Font &f : fonts_)
        if (entry && &f != entry && (f.matched >> slot & 1) && std::strcmp(f.name, entry->name) == 0) {
            entry->faces[slot] = *face = f.faces[slot];
            entry->matched |= 1u << slot;
            return;
        }
    const char *name = entry ? entry->name : nullptr;
    int found = -1;
    uint32_t matched = bits;
    int exact = 0;
    // Just the low 16 bits, weight and slant, take part in the match. A missing entry, an empty
    // name or a failed match falls back to the default face.
    if (!name || !name[0] || !FMMatchFaceNameStyle(name, bits & 0xFFFF, &found, &matched, &exact) || found < 0) {
        uint32_t unused = 0;
        FMGetDefaultFace(&found, &unused);
    }
    if (entry) {
        entry->faces[slot] = found;
        entry->matched |= 1u << slot;
    }
    *face = found;
}

// Measures ascent plus descent of a blank in the given face. When no font can be made or the box
// is empty, the size itself is returned, so for a positive size the result is positive too.
int32_t Reader::LineHeight(int32_t face, uint32_t style, int32_t size) {
    AffineMatrix identity;
    MtxIdentity(&identity);
    const FontHandle font = FMCreateFont(nullptr, face, style & 0xFFFF, size, &identity, 0, 0);
    if (!font) return size;
    uint16_t blank = 32;
    CharBox box = {};
    const int ok = FMGetCharBoxes(font, &blank, 1, &box);
    FMReleaseFont(font);
    return ok && box.ascent + box.descent > 0 ? box.ascent + box.descent : size;
}

// Takes the paragraph's format from the bottom of the stack, the document group; the levels above
// it add character records but no indents, tabs or spacing. A paragraph that is already open makes
// the call succeed at once.
int Reader::BeginParagraph() {
    if (paragraphOpen_) return 0;
    const Props &d = stack_.front();
    TextFormatRecord defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.groupMask = TF_SPACING_BLOCK | TF_HYPHENATION;
    defaults.recordFlags = TF_REC_DECORATIONS;
    // The hook may overwrite the defaults set above, so it has to run before they are copied into
    // the record.
    if (g_formatDefaults != nullptr) g_formatDefaults(&defaults, 0);
    TextParagraphRecord r;
    std::memset(&r, 0, sizeof r);
    const int32_t spacing[10] = {defaults.charSpacing, defaults.boundarySpacing, defaults.wordSpacing,
                                 static_cast<int32_t>(defaults.lineSpacing), static_cast<int32_t>(defaults.spaceBefore),
                                 static_cast<int32_t>(defaults.spaceAfter), defaults.maxCharSpacing,
                                 defaults.minWordSpacing, defaults.maxWordSpacing, 0};
    std::memcpy(r.spacing, spacing, sizeof spacing);
    std::memcpy(r.decorations, defaults.decorations, sizeof r.decorations);
    r.hyphenation = defaults.hyphenation;
    colourFill_ = ColourFill(d.colour);
    r.fill = &colourFill_;
    int32_t face = 0;
    uint32_t style = 0;
    MatchFont(d, &face, &style);
    r.font.face = face;
    r.font.styleWord = style;
    // Small capitals are drawn as capitals at 80 percent, rounded: 42333 becomes (3386640 + 50) /
    // 100 = 33866.
    r.font.size = (d.bits & B_SCAPS) ? (d.size * 80 + 50) / 100 : d.size;
    r.alignment = static_cast<uint32_t>(d.alignment);
    r.tabs.stopCount = kMaxTabs;
    for (int i = 0; i < kMaxTabs; ++i) r.tabs.stops[i] = TextTabStop{0, d.tabs[i].kind, d.tabs[i].position};
    // Indents: the frame edge lies left of the first line when it hangs out.
    const int32_t first = d.leftIndent + d.firstIndent;
    const int32_t frame = leftEdge_ + (first < 0 ? first : 0);
    // Both line starts are measured from the frame. With a left indent of 0, a first indent of
    // -127000 and the edge at 0, the frame lies at -127000, the first line starts at 0 and the
    // others at 127000.
    r.indents[0] = frame;
    r.indents[1] = rightBase_ + d.rightIndent;
    r.indents[2] = leftEdge_ + first - frame;
    r.indents[3] = leftEdge_ + d.leftIndent - frame;
    if (d.lineSpacing == 0) {
        const double height = LineHeight(face, style, r.font.size);
        r.spacing[3] = 1000000;
        r.spacing[4] = 1000000 + static_cast<int32_t>(std::lround(d.spaceBefore / height * 1000000.0));
        r.spacing[5] = static_cast<int32_t>(std::lround(d.spaceAfter / height * 1000000.0));
        r.spacing[9] = 0;
    } else {
        int32_t line = d.lineSpacing < 0 ? -d.lineSpacing : d.lineSpacing;
        // A positive spacing is a minimum and grows to the natural height of the font. A negative
        // one is taken as exact, so its sign is simply dropped.
        if (d.lineSpacing > 0) {
            const int32_t natural = LineHeight(face, style, r.font.size);
            if (natural > line) line = natural;
        }
        r.spacing[3] = line + d.spaceBefore;
        r.spacing[4] = 0;
        r.spacing[5] = d.spaceAfter;
        r.spacing[9] = 1;
    }
    if (ctx_->BeginParagraph(static_cast<int32_t>(reinterpret_cast<intptr_t>(&r))) != 0) return 1;
    paragraphOpen_ = true;
    // Records are numbered afresh for each paragraph, so the groups still open need new ones. The
    // bottom level is not sent here; its record of -1 makes InsertText send one when it has text.
    for (size_t level = 1; level < stack_.size(); ++level) SendCharInfo(level);
    return 0;
}

int Reader::SendCharInfo(size_t level) {
    Props &p = stack_[level];
    int32_t face = 0;
    uint32_t style = 0;
    MatchFont(p, &face, &style);
    const int32_t size = (p.bits & B_SCAPS) ? (p.size * 80 + 50) / 100 : p.size;
    colourFill_ = ColourFill(p.colour);
    TextCharInfoRecord info = {};
    // The first two flags tell whether face and style differ from the last record this level sent
    // or inherited.
    info.attrFlags = (face != p.sentFace ? 1 : 0) | (style != p.sentStyle ? 2 : 0) | 4 | 0x10;
    info.face = face;
    info.styleWord = style;
    info.size = size;
    info.fill = &colourFill_;
    if (ctx_->CharInfo(static_cast<int32_t>(reinterpret_cast<intptr_t>(&info))) != 0) return 1;
    p.sentFace = face;
    p.sentStyle = style;
    p.sentSize = size;
    p.sentColour = p.colour;
    // The number is the place of this record among those sent in the paragraph. It must advance
    // just after a successful call, or the characters would point at the wrong record.
    p.record = counter_++;
    return 0;
}

// Sends text with the top level's properties, opening a paragraph first if needed. Empty text
// returns before that, so it never starts one. False means that the receiver refused something and
// the run did not go through.
bool Reader::InsertText(const std::string &text) {
    if (text.empty()) return true;
    if (!paragraphOpen_ && BeginParagraph() != 0) return false;
    const size_t level = stack_.size() - 1;
    Props &p = stack_[level];
    // A record is sent when the level has none or its values changed since.
    int32_t face = 0;
    uint32_t style = 0;
    MatchFont(p, &face, &style);
    const int32_t size = (p.bits & B_SCAPS) ? (p.size * 80 + 50) / 100 : p.size;
    if ((p.record == -1 || face != p.sentFace || style != p.sentStyle || size != p.sentSize ||
         p.colour != p.sentColour) &&
        SendCharInfo(level) != 0)
        return false;
    std::string run = text;
    // The change is made on a copy, after the record is settled. Small capitals need it as well,
    // since the record lowers just their size.
    if (p.bits & (B_CAPS | B_SCAPS)) CharUpperBuffA(&run[0], static_cast<DWORD>(run.size()));
    std::vector<int16_t> codes(run.size());
    std::vector<int32_t> records(run.size(), p.record);
    // Going through an unsigned byte keeps codes from 0x80 up positive: 0xE9 becomes 233 and not
    // -23.
    for (size_t i = 0; i < run.size(); ++i) codes[i] = static_cast<int16_t>(static_cast<uint8_t>(run[i]));
    if (ctx_->Characters(static_cast<int>(codes.size()), codes.data(), records.data()) != 0) return false;
    emptyParagraph_ = false;
    return true;
}

int Reader::EndParagraph() {
    if (!paragraphOpen_ && BeginParagraph() != 0) return 1;
    // A paragraph without text gets a single return character, so that it still holds a character
    // with a font and a size.
    if (emptyParagraph_) InsertText(std::string(1, '\r'));
    const int r = ctx_->EndParagraph();
    // The receiver's records end with the paragraph, so no level may refer to one any longer. The
    // next paragraph counts from 0 again.
    for (size_t level = 1; level < stack_.size(); ++level) stack_[level].record = -1;
    stack_.front().record = -1;
    paragraphOpen_ = false;
    emptyParagraph_ = true;
    counter_ = 0;
    return r != 0 ? 1 : 0;
}

/* ---- The main loop -------------------------------------------------------------------- */

int Reader::Run() {
    try {
        stack_.emplace_back();
    } catch (const std::bad_alloc &) {
        return RTF_NO_MEMORY;
    }
    PardValues(Top());
    PlainValues(Top());
    Token t;
    if (!NextToken(&t) || t.hash != H_OPEN) return RTF_NOT_RTF;
    // The version number after \rtf is not looked at.
    if (!NextToken(&t) || t.word != "\\rtf") return RTF_NOT_RTF;
    depth_ = 1;
    if (ctx_->BeginTextStream(0) != 0) return RTF_REFUSED;
    int result = RTF_OK;
    int skipped = 0;  // groups beyond the depth limit, being skipped
    static const int32_t consumed[] = {
        Hash("\\rtf"),   Hash("\\page"),   Hash("\\sect"),   Hash("\\chftn"),  Hash("\\margl"),
        Hash("\\margr"), Hash("\\column"), Hash("\\pagebb"), Hash("\\margt"),  Hash("\\margb"),
        Hash("\\paperw"), Hash("\\paperh")};
    // Running out of bytes leaves the result at RTF_OK, so a text without its last brace still
    // counts as read.
    while (result == RTF_OK && NextToken(&t)) {
        (void)skipped;
        if (t.hash == H_OPEN) {
            // Nothing has been pushed or counted for this group yet, so skipping it is enough and
            // no level has to be undone.
            if (depth_ >= RTF_MAX_DEPTH) {
                // Too deep: the whole group goes unread.
                if (SkipGroup() != 0) result = RTF_STOPPED;
                continue;
            }
            ++depth_;
            if (!Push()) result = RTF_STOPPED;
            continue;
        }
        if (t.hash == H_CLOSE) {
            // The brace of the document group ends the reading; what follows it is ignored.
            if (--depth_ == 0) break;
            Pop();
            continue;
        }
        if (ApplyProperty(Top(), t)) continue;
        const int32_t h = t.hash;
        const bool word = t.word.size() > 1 && t.word[0] == '\\';
        if (h == H_STAR || (word && (h == Hash("\\info") || h == Hash("\\footnote") || h == Hash("\\pict") ||
                                     h == Hash("\\object")))) {
            // The group is dropped with the properties its "{" pushed.
            if (depth_ > 1) {
                // SkipGroup will consume the closing brace, so the level has to be taken off here.
                // Otherwise depth_ and stack_ would stay one too high for the rest of the text.
                Pop();
                --depth_;
                if (SkipGroup() != 0) result = RTF_STOPPED;
            }
            continue;
        }
        if (word && (h == Hash("\\fonttbl") || h == Hash("\\colortbl") || h == Hash("\\stylesheet"))) {
            // The table readers consume the closing brace as well. The level goes first, so that
            // the default font set by ReadFontTable lands in the enclosing group and outlasts the
            // table.
            if (depth_ > 1) {
                Pop();
                --depth_;
            }
            const int r = h == Hash("\\fonttbl") ? ReadFontTable() : h == Hash("\\colortbl") ? ReadColourTable()
                                                                                            : ReadStyleSheet();
            if (r != 0) result = RTF_STOPPED;
            continue;
        }
        if (word && (h == Hash("\\ansi") || h == H_PC || h == Hash("\\pca") || h == Hash("\\mac"))) {
            // From here on bytes of 0x80 and above are converted from the OEM set, unless the text
            // declares itself \ansi.
            oem_ = h != Hash("\\ansi");
            continue;
        }
        if (word && h == Hash("\\deff")) {
            defaultFont_ = t.parameter;
            // The current level is updated too, because it received its font before the default
            // was known.
            Top().font = defaultFont_;
            continue;
        }
        if (word && h == Hash("\\deftab")) {
            // Stops already laid out keep their places; the new distance is used from the next
            // \pard or added stop on.
            if (t.parameter > 0) defaultTab_ = Twips(t.parameter);
            continue;
        }
        // Tested here and not in ApplyProperty, because in the style sheet the same word gives a
        // style its number. The whole word is compared, as \r has the same hash.
        if (word && t.word == "\\s") {
            ApplyStyle(Top(), t.parameter);
            continue;
        }
        if (word && h == Hash("\\cf")) {
            Top().colour = t.parameter;
            Top().mask |= M_COLOUR;
            continue;
        }
        if (word && h == Hash("\\par")) {
            if (EndParagraph() != 0) result = RTF_STOPPED;
            continue;
        }
        if (word && h == Hash("\\row")) {
            // A row end closes the open paragraph and starts the next at once, so the format in
            // force now is the one that is sent.
            if ((paragraphOpen_ && EndParagraph() != 0) || BeginParagraph() != 0) result = RTF_STOPPED;
            continue;
        }
        if (word && h == Hash("\\trowd")) {
            inTable_ = true;
            continue;
        }
        if (word && h == Hash("\\cellx")) {
            // Cell edges become tab stops, and \cell below inserts a tab character, so a row is
            // laid out as one tabbed line.
            AddTab(Top(), t.parameter == -1 ? 0 : t.parameter);
            continue;
        }
        if (word && (h == Hash("\\tab") || h == Hash("\\cell"))) {
            InsertText("\t");
            continue;
        }
        if (word && h == Hash("\\line")) {
            InsertText("\r");
            continue;
        }
        if (word && (h == Hash("\\lquote") || h == Hash("\\rquote"))) {
            InsertText("'");
            continue;
        }
        if (word && (h == Hash("\\ldblquote") || h == Hash("\\rdblquote"))) {
            InsertText("\"");
            continue;
        }
        bool done = false;
        for (int32_t c : consumed)
            if (word && h == c) done = true;
        if (done) continue;
        // Plain runs, semicolons and symbols that carry text arrive here. Unknown control words do
        // too, but with empty text, so they change nothing.
        InsertText(t.text);  // a refused run is lost; the reading goes on
    }
    // Text after the last \par has left a paragraph open, and it must be closed before the stream
    // is.
    if (paragraphOpen_) EndParagraph();
    ctx_->EndTextStream();
    // The end of the stream is the first tenth of the reading's nine tenths (RtfParse).
    if (progress_) progress_(9, progressUser_);
    return result;
}

/* The one paste in progress. */
Reader *g_reader = nullptr;

}  // namespace

void RtfSetFormatDefaultsProc(RtfFormatDefaultsProc proc) { g_formatDefaults = proc; }

// Must agree with Hash for control words and with the codes NextToken gives to symbols. Other
// strings are the sum of their bytes, so "\*" gives 92 + 42 = 134 here as well.
int32_t RtfHashWord(const char *word) {
    if (!word) return 0;
    int32_t h = 0;
    if (word[0] == '\\' && IsLetter(static_cast<uint8_t>(word[1]))) {
        int n = 0;
        for (const char *p = word + 1; *p && n < 7; ++p, ++n) h = h * 14 + (static_cast<uint8_t>(*p) - 96) / 2;
        // Hash does not make this change, so code looking for \qc has to compare with H_QC and not
        // with Hash("\\qc").
        if (h == H_PC && std::strcmp(word, "\\qc") == 0) h = H_QC;
        return h;
    }
    for (const char *p = word; *p; ++p) h += static_cast<uint8_t>(*p);
    return h;
}

int RtfParse(RtfSource *source, UdxFront *ctx, ProgressCallback progress, int32_t userValue) {
    if (!source || !ctx) return RTF_NOT_RTF;
    // Also turns away a call made from inside the receiver or the progress callback while a
    // reading is running.
    if (g_reader) return RTF_NO_MEMORY;  // one paste at a time
    // The reading counts as nine tenths of the paste, whatever became of it; the answers
    // are not read (a paste is not stopped half-way).
    int result;
    {
        Reader *reader = new (std::nothrow) Reader(source, ctx, progress, userValue);
        if (!reader) {
            if (progress) progress(90, userValue);
            return RTF_NO_MEMORY;
        }
        g_reader = reader;
        result = reader->Run();
        g_reader = nullptr;
        delete reader;
    }
    if (progress) progress(90, userValue);
    return result;
}

// The bytes are read in place and must stay valid until the call returns. A size of zero gives
// RTF_NOT_RTF, as no first token can be read.
int RtfParseBytes(const uint8_t *bytes, size_t size, UdxFront *ctx) {
    if (!bytes) return RTF_NOT_RTF;
    RtfSource source = {bytes, size, 0, nullptr};
    return RtfParse(&source, ctx, nullptr);
}

int PasteRtfFile(UdxFront *ctx, HANDLE file, ProgressCallback progress, int32_t userValue) {
    // The null data pointer is what makes ReadByte turn to the file. Reading starts at the
    // handle's current position, and the handle is not closed here.
    RtfSource source = {nullptr, 0, 0, file};
    return RtfParse(&source, ctx, progress, userValue);
}

// Returns 0 whatever happens, even when the block is empty or is not RTF, so the caller cannot
// learn the outcome from it.
int PasteRtfText(UdxFront *ctx, HGLOBAL text, ProgressCallback progress, int32_t userValue) {
    // Read straight from the block: no copy of the text goes to a file.
    const SIZE_T size = text ? GlobalSize(text) : 0;
    if (!size) return 0;
    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(text));
    if (!bytes) return 0;
    // GlobalSize may report more than was asked for at allocation, so the text is taken to end at
    // its first zero byte, or at the block's end if there is none.
    size_t length = 0;
    while (length < size && bytes[length]) ++length;
    RtfSource source = {bytes, length, 0, nullptr};
    RtfParse(&source, ctx, progress, userValue);
    // The source points into the locked block, so the unlock has to wait until the parse has
    // returned.
    GlobalUnlock(text);
    return 0;
}
