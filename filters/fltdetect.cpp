/* File-type detection. Each detector looks at a file's first bytes (or all of them)
 * and answers whether they are of its format. The bytes are untrusted: every read goes
 * through Byte/Has/Same, which check the position against the size in a form that
 * cannot overflow, and every structure walk advances in 64 bits so a stored length can
 * never wrap the position back into the data. */
#include "filters/fltdetect.h"

#include <cstring>
#include <initializer_list>

#include "base/base.h"

namespace {

/* ---- bounded reads ------------------------------------------------------------ */

struct Bytes {
    // Borrowed, not owned: a Bytes is a view over the caller's buffer, which has to outlive it.
    const uint8_t *data;
    uint32_t size;

    /* n bytes from pos lie inside the data */
    bool Has(uint64_t pos, uint64_t n) const { return pos <= size && size - pos >= n; }
    /* the byte at pos, or `missing` past the end */
    int At(uint64_t pos, int missing = -1) const { return pos < size ? data[pos] : missing; }
    // Past the end the result is 0xFFFFFFFF, which no 16-bit value equals, so an equality test
    // simply fails. Tests of the form "greater than" or "not equal" would pass on it and need
    // their own range check.
    uint32_t U16(uint64_t pos) const { return Has(pos, 2) ? data[pos] | data[pos + 1] << 8 : 0xFFFFFFFFu; }
    uint32_t U16BE(uint64_t pos) const { return Has(pos, 2) ? data[pos] << 8 | data[pos + 1] : 0xFFFFFFFFu; }
    // The top byte is cast before its shift: as an int, 0x80 or more would move into the sign bit,
    // and widening to 64 bits could then fill the upper half with ones. The 64-bit result leaves
    // room for a missing value outside the 32-bit range.
    uint64_t U32(uint64_t pos) const {
        return Has(pos, 4) ? static_cast<uint64_t>(data[pos] | data[pos + 1] << 8 | data[pos + 2] << 16 |
                                                   static_cast<uint32_t>(data[pos + 3]) << 24)
                           : 0x100000000ull; /* no 32-bit value equals it */
    }
    // Big-endian twin of U32, with the same past-the-end value. An offset read from missing bytes
    // is thus larger than any possible size and fails the next bounds check.
    uint64_t U32BE(uint64_t pos) const {
        return Has(pos, 4) ? static_cast<uint64_t>(static_cast<uint32_t>(data[pos]) << 24 | data[pos + 1] << 16 |
                                                   data[pos + 2] << 8 | data[pos + 3])
                           : 0x100000000ull;
    }
    /* the n bytes at pos equal text */
    bool Same(uint64_t pos, const void *text, uint32_t n) const {
        // Has must come first; it keeps memcmp from reading past the end.
        return Has(pos, n) && std::memcmp(data + pos, text, n) == 0;
    }
    // The length comes from strlen, so this form stops at a zero byte. Marks that contain zeros
    // need the form with an explicit count, as "PE\0\0" with 4 does.
    bool Same(uint64_t pos, const char *text) const { return Same(pos, text, static_cast<uint32_t>(std::strlen(text))); }
};

// Changes ASCII letters alone and ignores the locale; the -1 that At gives past the end comes back
// unchanged.
int Upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

/* the n characters at pos, in upper case, equal text (upper case) */
bool SameUpper(const Bytes &b, uint64_t pos, const char *text) {
    // Just the data is folded to upper case. A lower-case letter in text could therefore match
    // nothing.
    const uint32_t n = static_cast<uint32_t>(std::strlen(text));
    if (!b.Has(pos, n)) return false;
    for (uint32_t i = 0; i < n; ++i)
        if (Upper(b.data[pos + i]) != static_cast<uint8_t>(text[i])) return false;
    return true;
}

// Takes an int so that a result of At can be passed directly: its -1 for a missing byte equals
// none of the byte values listed by the callers.
bool OneOf(int value, std::initializer_list<int> list) {
    for (int v : list)
        if (v == value) return true;
    return false;
}

/* ---- shared tests ------------------------------------------------------------- */

bool TiffHeader(const Bytes &b) {
    // The number 42 follows the byte-order letters in that same order, so II goes with 42 0 and MM
    // with 0 42; mixed forms are refused.
    static const uint8_t kIntel[4] = {'I', 'I', 42, 0}, kMotorola[4] = {'M', 'M', 0, 42};
    return b.Same(0, kIntel, 4) || b.Same(0, kMotorola, 4);
}

// Both names stand at offset 8, behind eight bytes that are not looked at here. Byte 11 is the one
// right after "3DF" (8 + 3).
bool TallyAt8(const Bytes &b) { return b.Same(8, "NorvaTALLY") || (b.Same(8, "3DF") && b.At(11) == '.'); }

/* "MZ", the new header's offset (at 60) inside the data, and there "PE" 0 0 or a 16-bit
 * new header of the right kind. */
bool WindowsExecutable(const Bytes &b) {
    if (!b.Same(0, "MZ")) return false;
    // In a file under 64 bytes this read yields 0x100000000, which the comparison below rejects
    // like any other offset outside the data.
    const uint64_t at = b.U32(60);
    if (at >= b.size) return false;
    if (b.Same(at, "PE\0\0", 4)) return true;
    // In the 16-bit header, byte 54 is the target system (2 is Windows) and the word at 62 the
    // expected Windows version: 767 is 0x2FF, so 3.0 (0x300) and later pass. Has is needed here
    // because the past-the-end value of U16 would also be greater than 767.
    return b.Same(at, "NE") && b.At(at + 54) == 2 && b.Has(at + 62, 2) && b.U16(at + 62) > 767;
}

// The form type stands at 8, after "RIFF" and a 4-byte size that is not checked. Four bytes are
// compared, so each form must be given with four characters, padding blank included ("AVI ").
bool RiffForm(const Bytes &b, std::initializer_list<const char *> forms) {
    if (!b.Same(0, "RIFF")) return false;
    for (const char *form : forms)
        if (b.Same(8, form, 4)) return true;
    return false;
}

/* ---- detectors of the table ----------------------------------------------------- */

uint32_t DetectNever(const uint8_t *, uint32_t) { return 0; }

uint32_t DetectTally(const uint8_t *d, uint32_t n) { return TallyAt8({d, n}); }

/* A TIFF whose first directory entry is the software tag naming the maker's own scanner
 * program. */
uint32_t DetectOwnTiff(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (!TiffHeader(b)) return 0;
    const bool big = d[0] == 'M';
    const uint64_t dir = big ? b.U32BE(4) : b.U32(4);
    // A directory starts with a 2-byte entry count; the first 12-byte entry follows it. If the
    // offset itself was missing, entry lies beyond 32 bits and the Has below fails.
    const uint64_t entry = dir + 2;
    if (!b.Has(entry, 12)) return 0;
    const uint32_t tag = big ? b.U16BE(entry) : b.U16(entry);
    if (tag != 305) return 0;
    const uint64_t count = big ? b.U32BE(entry + 4) : b.U32(entry + 4);
    // A TIFF value of up to four bytes is stored in the entry itself, at entry + 8; a longer one
    // is stored elsewhere and the entry holds its offset. That offset comes from the file and is
    // checked by Same.
    const uint64_t text = count <= 4 ? entry + 8 : (big ? b.U32BE(entry + 8) : b.U32(entry + 8));
    return b.Same(text, "Norva GLIMMERCAST");
}

uint32_t DetectBmp(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // The size of the information header, after the 14-byte file header. It needs 18 bytes: a file
    // of 16 or 17 passes the n > 15 test, but header is then the past-the-end value and matches
    // none of the three sizes.
    const uint64_t header = b.U32(14);
    return n > 15 && b.Same(0, "BM") && (header == 12 || header == 40 || header == 64);
}

/* The 18-byte Targa header: colour-map kind 0 or 1 and a known image kind; a colour-mapped
 * image (kinds 1 and 9) has a map of known entry size; the pixel depth is one Targa knows.
 * Icon and cursor directories (0 0 1 0, 0 0 2 0) and Windows metafile headers (1 0 9 0)
 * share the first three bytes' shape but fail these. */
uint32_t DetectTarga(const uint8_t *d, uint32_t n) {
    // The length test comes first because bytes up to d[16] are read below without further checks.
    if (n < 18 || d[1] > 1 || !OneOf(d[2], {1, 2, 3, 9, 10, 11})) return 0;
    // An icon directory (0 0 1 0) and a metafile header (1 0 9 0) stop here: they read as kind 1
    // or 9 with colour-map kind 0.
    if ((d[2] == 1 || d[2] == 9) && d[1] != 1) return 0;
    if (d[1] == 1 && !OneOf(d[7], {15, 16, 24, 32})) return 0;
    return OneOf(d[16], {8, 15, 16, 24, 32});
}

uint32_t DetectPcx(const uint8_t *d, uint32_t n) { return n > 2 && d[0] == 10 && OneOf(d[1], {0, 2, 3, 5}) && d[2] == 1; }

uint32_t DetectGif(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    return n > 7 && (b.Same(0, "GIF87a") || b.Same(0, "GIF89a"));
}

uint32_t DetectCt(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // n > 1080 makes d[1080], the highest index used, the last byte that has to exist; the other
    // tests rely on it too.
    return n > 1080 && b.Same(80, "CT") && d[1024] <= 1 && d[1027] <= 15 && d[1080] <= 7;
}

uint32_t DetectTiff(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // A TIFF header with a tally name at offset 8 is left to slot 0x605. That slot stands later in
    // the table, so without the exclusion the TIFF slot would claim such a file first.
    return TiffHeader(b) && !TallyAt8(b);
}

uint32_t DetectTiffVariant(const uint8_t *d, uint32_t n) {
    static const uint8_t kMotorola[4] = {'M', 'M', 1, 2}, kIntel[4] = {'I', 'I', 2, 1};
    const Bytes b{d, n};
    return n > 4 && (b.Same(0, kMotorola, 4) || b.Same(0, kIntel, 4));
}

/* A TIFF header as slot 7 takes it, or a marker walk over the start of a JPEG stream up
 * to its baseline frame header. */
uint32_t DetectJpeg(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // An unhinted scan meets slot 0x304 before 0x306, so this answer matters when the caller
    // already names 0x306: a TIFF then keeps that format id.
    if (DetectTiff(d, n)) return 1;
    bool started = false;
    uint64_t pos = 0;
    for (;;) {
        // The walk must stand on a marker at every step. Each branch that goes on moves at least
        // two bytes, so it ends at the frame header, at a byte that is no marker, or at the end of
        // the data.
        if (b.At(pos) != 0xFF) return 0; /* also the end of the data */
        const int code = b.At(pos + 1);
        if (code < 0) return 0;
        // These markers (TEM and the restart markers) stand alone, with no length field after
        // them.
        if (code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            pos += 2;
        } else if (code == 0xD8 || code == 0xD9) {
            // Start of image sets the flag and end of image clears it, so a frame header counts
            // only while an image is open.
            started = code == 0xD8;
            pos += 2;
        } else if (code == 0xDC) {
            pos += 4;
        } else if (code == 0xDD) {
            pos += 6;
        } else if (code == 0xDF) {
            pos += 3;
        } else if (code == 0xC0) {
            // In the baseline frame header the component count follows marker (2), length (2),
            // precision (1), height (2) and width (2), hence offset 9. Grey (1) and
            // three-component images pass; four components are refused.
            const int components = b.At(pos + 9);
            return started && (components == 1 || components == 3);
        } else if ((code >= 0xC1 && code <= 0xCF) || code == 0xDA || code == 0xDB || code == 0xDE ||
                   (code >= 0xE0 && code <= 0xFE)) {
            // Segments with a length field are stepped over unread. The other frame types are
            // among them, so a progressive header (0xC2) does not itself confirm the stream.
            const uint32_t length = b.U16BE(pos + 2);
            if (length > 0xFFFF) return 0;
            // The stored length counts its own two bytes but not the marker: a length of 16 moves
            // 18 bytes.
            pos += length + 2;
        } else {
            // Codes 0x00, 0x02 to 0xBF and 0xFF end up here and refuse the file.
            return 0;
        }
    }
}

uint32_t DetectCursor(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // Windows executables pass too. An unhinted scan that reaches this slot reports them as 0x311,
    // ahead of 0x310 and 0x312, which accept the same files. In a file too short for the words,
    // U16 gives a value that is neither 0 nor 2.
    return (b.U16(0) == 0 && b.U16(2) == 2) || WindowsExecutable(b);
}

uint32_t DetectIcon(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    return (b.U16(0) == 0 && b.U16(2) == 1) || WindowsExecutable(b);
}

uint32_t DetectExecutable(const uint8_t *d, uint32_t n) { return WindowsExecutable({d, n}); }

uint32_t DetectFilled05(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // Both words are compared for equality, which their past-the-end value 0x100000000 cannot
    // satisfy.
    return n > 52 && b.U32(0) == 0xFFFFFFFFu && b.U32(48) == 0x05050505u;
}

uint32_t Detect313(const uint8_t *d, uint32_t n) {
    // d[17] is the highest index read, so 18 bytes are enough for all the tests below.
    if (n < 18) return 0;
    return (d[0] == 0 || d[1] == 1) && d[2] == 0 &&
           (d[3] == 8 || (d[3] == 9 && (d[16] == 0 || d[16] >= 128) && d[17] <= 3));
}

uint32_t DetectPhotoshop(const uint8_t *d, uint32_t n) { return n > 4 && Bytes{d, n}.Same(0, "8BPS"); }

/* The first row of the picture PackBits-decodes to exactly 72 bytes. */
uint32_t DetectMacPaint(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (n < 70 || d[0] != 0) return 0;
    // "PNTG" at 65 is the file type in a 128-byte MacBinary header. The picture data then starts
    // at 128 + 512 = 640 instead of 512.
    uint64_t pos = b.Same(65, "PNTG") ? 640 : 512;
    uint32_t decoded = 0;
    // Ends as soon as 72 bytes or more are decoded. A run that crosses the row's end leaves more
    // than 72 and fails the final comparison.
    while (decoded <= 71) {
        const int control = b.At(pos);
        if (control < 0) return 0;
        if (control < 128) {
            // A literal run: control + 1 bytes follow the control byte. Control 3 gives 4 bytes
            // and moves 5.
            decoded += control + 1;
            pos += 1 + control + 1;
        } else {
            // A repeat run: one byte stands for 257 - control copies. A uniform row can be the
            // single run 185, since 257 - 185 = 72.
            decoded += 257 - control;
            pos += 2;
        }
        if (pos > n) return 0; /* the run's bytes are not all there */
    }
    return decoded == 72;
}

uint32_t DetectSourceDoc(const uint8_t *d, uint32_t n) { return n > 8 && Bytes{d, n}.Same(0, "srcdocid"); }

bool Contains(const Bytes &b, const char *text) {
    const uint32_t len = static_cast<uint32_t>(std::strlen(text));
    // The condition also covers data shorter than the text: Has fails at position 0 and nothing is
    // compared.
    for (uint64_t pos = 0; b.Has(pos, len); ++pos)
        if (std::memcmp(b.data + pos, text, len) == 0) return true;
    return false;
}

uint32_t DetectEpsBounded(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (n <= 3) return 0;
    // The constant is the bytes C5 D0 D3 C6 read little-endian, the mark of an EPS file with a
    // binary header. A plain "%!" file must also have a bounding-box comment somewhere, which
    // costs a search of the whole data; without one it is left to slot 0x50A, next but several in
    // the table.
    return b.U32(0) == 0xC6D3D0C5u || (b.Same(0, "%!") && Contains(b, "%%BoundingBox:"));
}

// Seven bytes are compared although the name has six letters: the literal's terminating zero is
// part of the mark.
uint32_t DetectOwnWave(const uint8_t *d, uint32_t n) { return n >= 7 && std::memcmp(d, "NRVWAV", 7) == 0; }

uint32_t DetectAvi(const uint8_t *d, uint32_t n) { return RiffForm({d, n}, {"AVI "}); }

uint32_t DetectMdat(const uint8_t *d, uint32_t n) { return Bytes{d, n}.Same(4, "mdat"); }

uint32_t DetectAf1x(const uint8_t *d, uint32_t n) {
    // A missing word comes back as 0xFFFFFFFF and equals neither value, so no length test is
    // needed.
    const uint32_t v = Bytes{d, n}.U16(4);
    return v == 0xAF11 || v == 0xAF12;
}

uint32_t DetectMpeg(const uint8_t *d, uint32_t n) {
    static const uint8_t kStart[4] = {0, 0, 1, 0xB3};
    // After the sequence start code, bytes 8 and 9 hold the upper 16 bits of the 18-bit bit rate;
    // only streams with all of them set are accepted.
    return n >= 12 && std::memcmp(d, kStart, 4) == 0 && d[8] == 0xFF && d[9] == 0xFF;
}

uint32_t DetectPostScriptAny(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // Looser than the bounded EPS test before it in the table: "%!" alone is enough, and so is a
    // leading byte 4 (Ctrl-D), whatever follows.
    return n >= 4 && (b.U32(0) == 0xC6D3D0C5u || d[0] == 4 || b.Same(0, "%!"));
}

uint32_t Detect504(const uint8_t *d, uint32_t n) { return n > 7 && d[0] == 0xFF && d[1] == 0xFF && (d[6] == 0 || d[6] == 2); }

/* The drawing files (0x703): every form type the format has had, templates included, and
 * the oldest files, which start "WL". A form the drawing filter cannot read is still this
 * format: the filter refuses it with its own error rather than the file passing for no
 * format at all. */
uint32_t DetectOwnRiff(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    return n > 11 &&
           (RiffForm(b, {"VKX ", "VKX4", "VKST", "VKX5", "VKT5", "vkx6", "vkt6", "VKX6"}) || b.Same(0, "WL"));
}

// Serves both 0x702 and 0x701. An unhinted scan reports 0x702, which stands first; 0x701 is kept
// when the caller passes it in.
uint32_t DetectBinaryMetafile(const uint8_t *d, uint32_t n) { return n > 11 && RiffForm({d, n}, {"NMX1"}); }

/* One command header of the binary encoding. */
struct CgmCommand {
    // Class and element id, unpacked from the top 4 and the next 7 bits of the command word.
    int cls, id;
    uint64_t length; /* header and parameters, rounded up to an even count */
};

bool CgmRead(const Bytes &b, uint64_t pos, CgmCommand *cmd) {
    // The word holds 4 bits of class, 7 of id and 5 of parameter length. 0x0021 is class 0, id 1,
    // one parameter byte.
    const uint32_t word = b.U16BE(pos);
    if (word > 0xFFFF) return false;
    cmd->cls = word >> 12;
    cmd->id = (word >> 5) & 0x7F;
    uint32_t params = word & 0x1F, head = 2;
    // A length of 31 marks the long form: the real count is in the next word and the header takes
    // four bytes.
    if (params == 0x1F) {
        params = b.U16BE(pos + 2);
        if (params > 0xFFFF) return false;
        head = 4;
    }
    // An odd parameter count is followed by a pad byte. Five parameter bytes give 2 + 5 + 1 = 8; a
    // long form with 40 gives 4 + 40 = 44. The result is at least 2, so a walk using it moves
    // forward.
    cmd->length = head + params + (params & 1);
    return true;
}

uint32_t DetectCgm(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (n <= 3) return 0;
    CgmCommand cmd;
    // Class 0, id 1 is the command that begins a metafile. Once it is seen, the loop below decides
    // alone and the text forms further down are not tried.
    if (CgmRead(b, 0, &cmd) && cmd.cls == 0 && cmd.id == 1) {
        uint64_t pos = cmd.length;
        for (;;) {
            // Running out of data without a contradiction is accepted, so a very short metafile
            // passes on its first command.
            if (pos + 4 >= n) return 1; /* reached the last four bytes */
            if (!CgmRead(b, pos, &cmd)) return 0;
            // Beginning a picture (0, 3) or giving the metafile version (1, 1) settles it.
            if ((cmd.cls == 0 && cmd.id == 3) || (cmd.cls == 1 && cmd.id == 1)) return 1;
            // Before that point, only delimiter, descriptor, escape and external commands (classes
            // 0, 1, 6 and 7) may occur.
            if (cmd.cls != 0 && cmd.cls != 1 && cmd.cls != 6 && cmd.cls != 7) return 0;
            pos += cmd.length;
        }
    }
    // The clear-text encoding: BEGMF in either case, after any number of blanks.
    uint64_t pos = 0;
    while (b.At(pos) == ' ') ++pos;
    if (SameUpper(b, pos, "BEGMF")) return 1;
    // The character encoding, whose begin command is the two bytes "0 ". n > 3 was checked at the
    // top, so d[2] exists.
    return d[0] == '0' && d[1] == ' ' && OneOf(d[2], {27, 126, 156});
}

uint32_t Detect502(const uint8_t *d, uint32_t n) {
    return n > 7 && d[0] == 1 && d[1] == 0xFF && d[3] == 4 && d[4] == 3 && (d[7] == 1 || d[7] == 2);
}

// Set by FilterSetDetectModule; while it is null, Sentinel takes the module from
// UtilGetResourceModule.
HINSTANCE g_detectModule;
// Says that a load was tried, not that it succeeded.
bool g_sentinelLoaded;
char g_sentinel[64];

const char *Sentinel() {
    if (!g_sentinelLoaded) {
        // Set before the attempt, so a failed load is remembered as an empty string and not
        // repeated until FilterSetDetectModule clears the flag.
        g_sentinelLoaded = true;
        HINSTANCE module = g_detectModule ? g_detectModule : UtilGetResourceModule();
        if (!module || LoadStringA(module, IDS_FLT_DETECT_SENTINEL, g_sentinel, sizeof g_sentinel) <= 0)
            g_sentinel[0] = 0;
    }
    return g_sentinel;
}

/* One line of at most 134 characters ended by LF, CR or CR LF; false for a longer line
 * or a line without its end. */
bool ReadLine(const Bytes &b, uint64_t *pos, uint64_t *start, uint64_t *length) {
    *start = *pos;
    // The limit is inclusive so that the end character of a full line is still seen: after 134
    // characters it stands at offset 134. When no end is found, *pos stays where it was.
    for (uint64_t i = *pos; i < b.size && i - *start <= 134; ++i) {
        if (b.data[i] == '\n' || b.data[i] == '\r') {
            *length = i - *start;
            if (*length > 134) return false;
            *pos = i + 1 + (b.data[i] == '\r' && b.At(i + 1) == '\n');
            return true;
        }
    }
    return false;
}

// Accepts the binary form by its 18-character opening from the resources, and the text form by its
// first one or two lines. With "  0", CR LF, "SECTION", CR LF the first line has length 3 and the
// second starts at 5 with length 7, which passes.
uint32_t DetectDxf(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    const char *sentinel = Sentinel();
    // Requires 18 loaded characters before comparing 18. A failed load leaves the string empty and
    // thereby switches this test off.
    if (n >= 18 && std::strlen(sentinel) >= 18 && b.Same(0, sentinel, 18)) return 1;
    uint64_t pos = 0, start, length;
    if (!ReadLine(b, &pos, &start, &length)) return 0;
    uint64_t i = start;
    while (i < start + length && (d[i] == ' ' || d[i] == '\t')) ++i;
    bool nonzero = false; /* the leading digits' number is nonzero */
    // Only whether a digit differs from 0 is recorded, not the number, so a long run of digits
    // cannot overflow.
    for (; i < start + length && d[i] >= '0' && d[i] <= '9'; ++i) nonzero = nonzero || d[i] != '0';
    // A nonzero number is accepted without reading on: a first line "999" is enough. Zero, or no
    // digits at all, makes the second line decide.
    if (nonzero) return 1;
    if (!ReadLine(b, &pos, &start, &length)) return 0;
    // The length test keeps the comparison inside the line; more characters after SECTION do no
    // harm.
    return length >= 7 && std::memcmp(d + start, "SECTION", 7) == 0;
}

uint32_t DetectPostScript(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // A leading zero byte in a file of at least 129 bytes is taken as a 128-byte prefix, with the
    // PostScript text behind it. Slot 0x50A, earlier in the table, already takes files that open
    // with either mark directly, so in an unhinted scan this prefix is what the slot adds.
    const uint64_t at = n >= 129 && d[0] == 0 ? 128 : 0;
    if (b.At(at) == '%') return SameUpper(b, at, "%!PS-ADOBE");
    // The letters EPSF with the top bit of each set.
    static const uint8_t kBinary[4] = {0xC5, 0xD0, 0xD3, 0xC6};
    return b.At(at) == 0xC5 && b.Same(at, kBinary, 4);
}

/* ---- plotter language ---- */

const char kHpglMnemonics[] =
    "PAPUPDPMPRPTPBAAARBLBPCACCCICMIRRPATPERTACLARFWUADCFSDTDMCMGMTQLSTCRNPPCSVTRFIFNSBPWCPCSCTCVDCDFDIDLDPDRDSDTDVEA"
    "ECEPERESEWFPFTGCGPINIPIVIWKYLBLOLTRAROROSASCSGSISLSMSPSRSSUCUFWDWGAFAHAPASFRFSGMIMNROAOCODOEOFOGOHOIOKOLOOOPOSOT"
    "OWPGPSTLVSXTYTUL";

bool HpglKnown(int a, int c) {
    // The list is read in steps of two and only m[0] is tested for the end, so it must keep an
    // even number of characters; an odd one would step over the terminator.
    for (const char *m = kHpglMnemonics; m[0]; m += 2)
        if (m[0] == a && m[1] == c) return true;
    return false;
}

bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/* Index of the first byte from pos equal to `c`, or the size. */
uint64_t FindByte(const Bytes &b, uint64_t pos, int c) {
    while (pos < b.size && b.data[pos] != c) ++pos;
    return pos;
}

/* The length of the escape sequence at pos (at least 2). */
uint64_t HpglEscapeLength(const Bytes &b, uint64_t pos) {
    // The byte after the escape selects the form. The length returned can lead past the end of the
    // data when a closing byte is missing; DetectHpgl checks its position before it reads again.
    const int kind = b.At(pos + 1);
    if (kind == '.') {
        const int c = b.At(pos + 2);
        if (OneOf(c, {'(', 'A', 'B', 'E', 'J', 'K', 'L', 'O', 'R', 'U', 'Y', 'Z'})) return b.At(pos + 4) == ';' ? 4 : 3;
        // This form has no end character of its own: it runs up to the next escape, or to the end
        // of the data.
        if (c == ')') return FindByte(b, pos + 3, 27) - pos;
        // Runs through the colon. Without one, FindByte gives the size, and the sequence ends one
        // past it.
        if (OneOf(c, {'@', 'N', 'H', 'I', 'M', 'T'})) return FindByte(b, pos + 3, ':') + 1 - pos;
        if (OneOf(c, {'P', 'Q', 'S'})) {
            // A decimal number and then an optional semicolon: escape . P 1 ; is five bytes long.
            uint64_t end = pos + 3;
            while (b.At(end) >= '0' && b.At(end) <= '9') ++end;
            if (b.At(end) == ';') ++end;
            return end - pos;
        }
        return 3;
    }
    // The letter ends the sequence. With a one-digit number it stands at offset 3, as in escape %
    // 0 B (4 bytes); otherwise a two-character number is assumed, as in escape % -1 B (5 bytes).
    if (kind == '%' || kind == '&') return IsLetter(b.At(pos + 3)) ? 4 : 5;
    if (kind == '*') {
        // Runs through the first T or Y, in upper case only.
        uint64_t end = pos + 2;
        while (end < b.size && b.data[end] != 'T' && b.data[end] != 'Y') ++end;
        return end + 1 - pos;
    }
    return 2;
}

bool HpglSeparator(int c) { return OneOf(c, {3, 10, 13, 26, 32, 44, 59}); }

// Walks the file as plotter instructions and refuses it at the first unknown mnemonic; reaching
// the end means acceptance. "IN;SP1;PA0,0;" goes through IN, SP and PA, each with its parameters
// up to the semicolon, and passes when the data runs out.
uint32_t DetectHpgl(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // Signed, so that size - 2 and size - 3 become negative for tiny files instead of wrapping to
    // huge positions.
    const int64_t size = n;
    int64_t pos = b.At(0) == 17 ? 2 : 0;
    // The byte that ends label text. It is 3 (ETX) until a DT instruction changes it.
    int terminator = 3;
    for (;;) {
        while (pos < size - 2 && HpglSeparator(d[pos])) ++pos;
        // Fewer than three bytes left cannot refuse the file. Data of one or two bytes therefore
        // passes at once, whatever it holds.
        if (pos > size - 3) return 1;
        if (d[pos] == 27) {
            pos += HpglEscapeLength(b, pos);
            continue;
        }
        const int a = Upper(d[pos]), c = Upper(d[pos + 1]);
        if (a == '@' && c == '@') return 1;
        if (!HpglKnown(a, c)) return 0;
        pos += 2;
        if (a == 'L' && c == 'B') {
            // Label text may contain anything, mnemonics included, so it is skipped to the
            // terminator in force. If that is missing, pos ends up one past the size and the loop
            // accepts.
            pos = FindByte(b, pos, terminator) + 1;
            continue;
        }
        if (a == 'S' && c == 'M') {
            // The symbol character may be a letter; left in place it would be read as the start of
            // a mnemonic.
            pos += 1;
            continue;
        }
        if (a == 'P' && c == 'E') {
            // The encoded coordinates can contain letters, so the usual parameter skip would stop
            // inside them. pos stays on the semicolon, which the separator loop passes over.
            pos = FindByte(b, pos, ';');
            continue;
        }
        // "DT;" names no new terminator and leaves the current one unchanged.
        if (a == 'D' && c == 'T' && pos < size && d[pos] != ';') {
            const int t = d[pos++];
            // These control codes are not taken as terminators; the default 3 is used instead.
            terminator = OneOf(t, {0, 5, 10, 13, 16, 27}) ? 3 : t;
        } else if ((a == 'I' && c == 'N') || (a == 'D' && c == 'F')) {
            // Initialising (IN) and setting defaults (DF) bring back the default terminator.
            terminator = 3;
        }
        for (;;) {
            if (pos >= size) return 1;
            const int p = d[pos];
            // A letter or an escape starts the next instruction, so the semicolon between two
            // instructions may be left out, as in "PU0,0PD".
            if (IsLetter(p) || p == 27) break;
            ++pos;
            if (p == ';') break;
        }
    }
}

uint32_t Detect50B(const uint8_t *d, uint32_t n) {
    static const uint8_t kMark[3] = {0xD3, 0xA8, 0xA8};
    return n >= 2000 && std::memcmp(d + 2, kMark, 3) == 0;
}

uint32_t DetectMacPicture(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (n <= 3) return 0;
    // The picture follows a 512-byte header, a 2-byte size and an 8-byte frame: 512 + 10 = 522. A
    // zero byte followed by a nonzero one, the start of a MacBinary header with its name length,
    // adds 128 and gives 650.
    const uint64_t at = d[0] == 0 && d[1] != 0 ? 650 : 522;
    // The version opcode, 0x11, in its two forms: a word with 02 FF in version 2 pictures, a
    // single byte with 01 in version 1.
    static const uint8_t kVersion2[4] = {0, 0x11, 2, 0xFF}, kVersion1[2] = {0x11, 1};
    return b.Same(at, kVersion2, 4) || b.Same(at, kVersion1, 2);
}

bool WpcHeader(const Bytes &b) {
    static const uint8_t kMark[4] = {0xFF, 'W', 'P', 'C'};
    // Demanding 16 bytes lets the two callers read d[9] and d[11] without a check of their own,
    // provided they call this first.
    return b.size > 15 && b.Same(0, kMark, 4) && b.data[8] == 1;
}

uint32_t DetectWpcGraphic(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    return WpcHeader(b) && d[9] == 22;
}

uint32_t DetectWpcDocument(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    return WpcHeader(b) && d[9] == 10 && d[11] <= 1;
}

uint32_t DetectWindowsMetafile(const uint8_t *d, uint32_t n) {
    static const uint8_t kPlaceable[4] = {0xD7, 0xCD, 0xC6, 0x9A};
    if (n <= 43) return 0;
    // Either the placeable header's key, or a bare metafile header: type 1 or 2 and a header size
    // of 9 words, both stored little-endian.
    return std::memcmp(d, kPlaceable, 4) == 0 || ((d[0] == 1 || d[0] == 2) && d[1] == 0 && d[2] == 9 && d[3] == 0);
}

uint32_t DetectEnhancedMetafile(const uint8_t *d, uint32_t n) { return n > 43 && std::memcmp(d + 40, " EMF", 4) == 0; }

uint32_t DetectTokenMetafile(const uint8_t *d, uint32_t n) { return Bytes{d, n}.Same(0, "@NorvaMF"); }

/* ---- record chain ---- */

/* Steps over records 1, n; false when the walk reaches the last three bytes. */
bool ChainSkip(const Bytes &b, uint64_t *pos) {
    for (;;) {
        // False means that the walk met no contradiction before the end; DetectRecordChain turns
        // it into acceptance.
        if (*pos + 3 >= b.size) return false;
        if (b.data[*pos] != 1) return true;
        *pos += b.data[*pos + 1] + 2;
    }
}

/* Record 2, n, kind, code at pos: its n (the step is n + 2) when its form matches. */
bool ChainRecord(const Bytes &b, uint64_t pos, int kind, int code) {
    // A negative code accepts any code. Missing bytes read as -1 and match neither the 2 nor the
    // kind.
    return b.At(pos) == 2 && b.At(pos + 2) == kind && (code < 0 || b.At(pos + 3) == code);
}

uint32_t DetectRecordChain(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (!ChainRecord(b, 0, 0, -1) || n < 3) return 0;
    // Each record is its n plus two bytes long, so a first record with n = 4 puts the next one at
    // 6.
    uint64_t pos = d[1] + 2;
    if (!ChainSkip(b, &pos)) return 1;
    // An optional group of kind 1 records, opened by code 0x7E and closed by 0x7F, with any number
    // of others between them.
    if (ChainRecord(b, pos, 1, 0x7E)) {
        for (;;) {
            pos += b.At(pos + 1) + 2;
            // Checked before d[pos + 3] is read below.
            if (pos + 3 >= n) return 1; /* ran past the end inside the group */
            if (!ChainRecord(b, pos, 1, -1)) return 0;
            if (d[pos + 3] == 0x7F) break;
        }
        pos += d[pos + 1] + 2;
        if (!ChainSkip(b, &pos)) return 1;
    }
    // An optional group of kind 4: exactly three records, with code 0x7E first, any code second
    // and 0x7F third.
    if (ChainRecord(b, pos, 4, 0x7E)) {
        pos += d[pos + 1] + 2;
        if (!ChainRecord(b, pos, 4, -1)) return 0;
        pos += d[pos + 1] + 2;
        if (!ChainRecord(b, pos, 4, 0x7F)) return 0;
        pos += d[pos + 1] + 2;
        if (!ChainSkip(b, &pos)) return 1;
    }
    static const uint8_t kEnd[4] = {2, 2, 2, 0x7E};
    // After the optional groups the chain has to continue with this record: n = 2, kind 2, code
    // 0x7E.
    return b.Same(pos, kEnd, 4);
}

// WAVE is in the list as well, and this slot precedes 0x601. An unhinted scan thus reports a wave
// file as 0x603; 0x601 is kept when the caller passes it in.
uint32_t DetectRiffMovie(const uint8_t *d, uint32_t n) { return RiffForm({d, n}, {"nmov", "RDIB", "WAVE", "actr"}); }

uint32_t DetectHgb3(const uint8_t *d, uint32_t n) { return n >= 4 && std::memcmp(d, "HGB3", 4) == 0; }

uint32_t Detect506(const uint8_t *d, uint32_t n) {
    static const uint8_t kHead[17] = {1, 0, 0, 0, 1, 0, 8, 0, 0x44, 0, 0, 0, 0, 0x0C, 0x7F, 9, 6};
    return n > 16 && std::memcmp(d, kHead, 17) == 0;
}

uint32_t DetectWave(const uint8_t *d, uint32_t n) { return RiffForm({d, n}, {"WAVE"}); }

uint32_t DetectVoice(const uint8_t *d, uint32_t n) { return Bytes{d, n}.Same(0, "Creative Voice File"); }

uint32_t DetectSoundResource(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    return b.Same(65, "sfil") || b.Same(69, "snd ");
}

uint32_t DetectAiff(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // The type follows "FORM" and a 4-byte size, which is not compared with the data.
    return b.Same(0, "FORM") && (b.Same(8, "AIFF") || b.Same(8, "AIFC"));
}

uint32_t Detect8svx(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    return b.Same(0, "FORM") && b.Same(8, "8SVX");
}

uint32_t DetectMidi(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    // The file header chunk has an 8-byte head and 6 bytes of data, so the first track chunk is
    // expected at 14.
    return RiffForm(b, {"RMID"}) || (b.Same(0, "MThd") && b.Same(14, "MTrk"));
}

/* ---- plain text ---- */

uint32_t DetectPlainText(const uint8_t *d, uint32_t n) {
    if (!n) return 0;
    uint32_t crlf = 0, cr = 0, lf = 0, at = 0, spaces = 0, low = 0, high = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = d[i];
        if (c == '\r') {
            if (i + 1 < n && d[i + 1] == '\n') {
                ++crlf;
                // A CR LF pair counts as one line end but as two low bytes; the extra step keeps
                // its LF out of the lf count.
                low += 2;
                ++i;
                continue;
            }
            ++cr;
        } else if (c == '\n') {
            ++lf;
        } else if (c == '@') {
            ++at;
        } else if (c == ' ') {
            ++spaces;
        }
        if (c < 128) ++low;
        else ++high;
    }
    // k is the number of line ends required, one per 302 bytes up to 10, and m the number
    // tolerated of each other style. 3020 bytes give k = 10 and m = 2. Under 302 bytes both are 0:
    // no line ends are needed, but two styles may not be mixed.
    const uint32_t k = n / 302 > 10 ? 10 : n / 302, m = k / 4;
    const bool breaks = (crlf >= k && lf <= m && cr <= m) || (crlf <= m && ((lf >= k && cr <= m) || (lf <= m && cr >= k)));
    if (!breaks) return 0;
    // 0x40, the at sign here, is the blank in EBCDIC. When it outnumbers the ASCII blanks, six low
    // bytes per high byte are demanded instead of four. The 64-bit factor keeps the product from
    // wrapping.
    const uint64_t factor = at > spaces ? 6 : 4;
    return low >= factor * high;
}

uint32_t DetectWordDocument(const uint8_t *d, uint32_t n) {
    static const char kName[] = "WordDocument";
    // Compound-file directory entries are 128 bytes long and aligned to that size, so only
    // multiples of 128 are tried, from the start of the data on.
    for (uint64_t at = 0; at + 128 <= n; at += 128) {
        bool same = true;
        // Names are stored as 16-bit characters, low byte first. Twelve letters are compared and
        // the name's end is not, so a longer name that starts this way matches too.
        for (int i = 0; i < 12 && same; ++i) same = d[at + 2 * i] == kName[i] && d[at + 2 * i + 1] == 0;
        // Bytes 68 to 71 are the entry's left sibling; all ones means that it has none.
        if (same && d[at + 68] == 0xFF && d[at + 69] == 0xFF && d[at + 70] == 0xFF && d[at + 71] == 0xFF) return 1;
    }
    return 0;
}

uint32_t Detect802(const uint8_t *d, uint32_t n) {
    // d[27] is within the 30 bytes required, so no further bounds check is needed. 0x802 and 0x803
    // share this test, and an unhinted scan reports the first.
    return n >= 30 && (d[0] == 0x9B || d[0] == 0xDB) && d[1] == 0xA5 && d[24] == 0x80 && d[25] == 1 && d[26] == 0 &&
           d[27] == 0;
}

uint32_t Detect804(const uint8_t *d, uint32_t n) {
    return n >= 128 && (d[0] == '1' || d[0] == '2') && d[1] == 0xBE && !d[2] && !d[3] && !d[4] && d[5] == 0xAB;
}

uint32_t Detect807(const uint8_t *d, uint32_t n) {
    if (n < 40 || d[0] != 0xFE) return 0;
    return (d[1] == 0x34 && d[9] == 0 && d[10] <= 1) ||
           (d[1] == 0x37 && d[20] == 0 && d[21] == 0 && (d[22] == 1 || d[22] == 2) && d[23] == 0);
}

uint32_t DetectRichText(const uint8_t *d, uint32_t n) { return n > 9 && SameUpper({d, n}, 0, "{\\RTF"); }

/* ---- function codes ---- */

struct CodeEntry {
    // One pattern: where code stands, closing is expected offset bytes further on. Of the kinds,
    // just 9 is treated specially, as a sign of another format.
    uint8_t code, closing, offset, kind;
};

const CodeEntry kCodeEntries[23] = {
    {0xD1, 0xFF, 4, 0},   {0xC0, 0xC0, 5, 0},  {0xC9, 0xC9, 41, 0}, {0xF1, 0xF1, 105, 1}, {0xDD, 0xDD, 23, 0},
    {0xF3, 0xF3, 99, 1},  {0xE5, 0xE5, 22, 0}, {0xEE, 0xEE, 43, 1}, {0xE6, 0xE6, 10, 0},  {0xEF, 0xEF, 17, 1},
    {0xF2, 0x00, 4, 1},   {0xE3, 0xE3, 148, 0}, {0xC1, 0xC1, 3, 0}, {0xC7, 0xC7, 5, 0},   {0xC3, 0xC3, 4, 0},
    {0xCB, 0xCB, 5, 0},   {0xCC, 0xCC, 3, 0},  {0xD0, 0xD0, 5, 0},  {0xCE, 0xCE, 3, 0},   {0xD2, 0xFF, 3, 9},
    {0xD3, 0xD3, 3, 9},   {0xCD, 0xCD, 2, 9},  {0xCE, 0xCE, 3, 9},
};

uint32_t DetectFunctionCodes(const uint8_t *d, uint32_t n) {
    if (n <= 148) return 0;
    // The 148 is the largest offset in kCodeEntries. An entry with a larger one needs this number
    // and the length test above raised with it.
    const uint64_t end = n - 148; /* every position + offset (at most 148) stays inside */
    int count = 0;
    bool refused = false, confirmed = false;
    uint64_t pos = 0;
    while (pos < end) {
        bool moved = false;
        for (const CodeEntry &e : kCodeEntries) {
            if (d[pos] != e.code) continue;
            if (d[pos + e.offset] == e.closing) {
                // A doubled code byte is not counted as an occurrence.
                if (d[pos + 1] == d[pos]) continue;
                ++count;
                if (e.kind == 9) {
                    // Only noted here; the refusal is given after the loop.
                    refused = true;
                    break;
                }
                // The second occurrence confirms the format, but the scan goes on: a later kind 9
                // entry or an unclosed code can still refuse the file.
                if (!confirmed && count >= 2) {
                    confirmed = true;
                    break;
                }
                if (!confirmed) {
                    pos += e.offset;
                    moved = true;
                }
                break;
            }
            // Codes that close with themselves must be closed: a missing partner refuses the file
            // at once. Entries with a different closing byte are merely passed over.
            if (e.closing == e.code) return 0;
        }
        if (!moved) ++pos;
    }
    if (refused || !confirmed) return 0;
    // A file that begins like a PCX header is refused even when the codes fit, and so is an icon
    // directory (0 0 1 0) below.
    if (d[0] == 10 && d[1] <= 10 && d[2] < 2 && d[3] <= 64) return 0;
    return !(d[0] == 0 && d[1] == 0 && d[2] == 1 && d[3] == 0);
}

uint32_t DetectVersionTen(const uint8_t *d, uint32_t n) {
    static const uint8_t kBinary[10] = {0x55, 0xCE, 0x49, 0xD0, 0x4C, 0xC5, 0x58, 0x06, 0x63, 0x23};
    if (n <= 10) return 0;
    return std::memcmp(d, "# VE # 4.0", 10) == 0 || std::memcmp(d, "# VV # 5.0", 10) == 0 ||
           std::memcmp(d, kBinary, 10) == 0;
}

uint32_t Detect811(const uint8_t *d, uint32_t n) {
    return n >= 128 && d[0] == 0x1D && d[1] == 0x7D && d[2] == 0 && d[3] == 0 && OneOf(d[4], {'P', 'U', '`', 'p'}) &&
           d[125] == 0x7D && d[126] == 0 && d[127] == 0x1D;
}

// The signature of a compound file. DetectDotCommands refuses such files, while DetectMarker
// searches inside them.
const uint8_t kCompoundFile[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

/* ---- dot commands ---- */

uint32_t DetectDotCommands(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (n <= 12 || b.Same(0, kCompoundFile, 8) || b.Same(0, ".****") || b.Same(0, ".se ttname '")) return 0;
    static const char kCommands[] = "PAHEH1FOF1OPHMMTRRRMLMMTPFCWTB";
    int hits = 0, records = 0;
    uint32_t spaces = 0;
    for (uint64_t i = 0; i < n; ++i) {
        const uint8_t c = d[i];
        // A dot counts at the start of the data or of a line; 138 is a line feed with its top bit
        // set. The command letters are compared in upper case only.
        if (c == '.' && (i == 0 || d[i - 1] == '\n' || d[i - 1] == 138) && i + 2 < n) {
            for (const char *m = kCommands; *m; m += 2)
                if (d[i + 1] == m[0] && d[i + 2] == m[1]) ++hits;
            // The count is kept over the whole file, so the commands need not stand together.
            if (hits > 3) return 1;
        }
        // A record framed by 0x1D: the length byte follows the first mark and is repeated near the
        // end. With length 10, the repeat is at i + 10 and the closing mark at i + 12. The fourth
        // complete record settles it.
        if (c == 0x1D && n - i > 20 && d[i + 2] == 0) {
            const uint64_t len = d[i + 1];
            if (i + len + 2 < n && n - (i + len + 2) > 5 && d[i + len] == len && d[i + len + 2] == 0x1D &&
                ++records == 4)
                return 1;
        }
        // Counts blanks after a byte with its top bit set that itself follows a printable ASCII
        // character, as when the last letter of a word is flagged: e (0x65) stored as 0xE5. Bytes
        // 176 to 223, the box and block characters of the PC code page, do not count.
        if (c == ' ' && i >= 2 && d[i - 1] >= 128 && (d[i - 1] < 176 || d[i - 1] > 223) && d[i - 2] >= 32 &&
            d[i - 2] < 127)
            ++spaces;
    }
    return spaces > 99;
}

uint32_t Detect817(const uint8_t *d, uint32_t n) { return n > 9 && std::memcmp(d + 2, "WS2000", 6) == 0; }

/* ---- bracketed commands ---- */

uint32_t DetectBracketed(const uint8_t *d, uint32_t n) {
    // Keeps n - 10 below from wrapping, and that bound in turn keeps the look-ahead of up to 8
    // bytes inside the data.
    if (n <= 10) return 0;
    int commands = 0, lineEnds = 0, zeros = 0;
    for (uint64_t i = 0; i < n - 10; ++i) {
        const uint8_t c = d[i];
        if (c == 0xAE) {
            // A command starts with plain ASCII; a high byte in either of the next two places
            // refuses the whole file.
            if (d[i + 1] >= 128 || d[i + 2] >= 128) return 0;
            if (d[i + 1] == 'M' && d[i + 2] == 'D' && d[i + 3] == '+') return 1;
            // The closing byte 0xAF must come within eight bytes of the opening 0xAE for the
            // command to count.
            for (int k = 0; k < 9; ++k)
                if (d[i + k] == 0xAF) {
                    ++commands;
                    break;
                }
            // Eight commands are enough alone; four need five CR LF line ends with them. The same
            // pair of limits is tested again when a line end is counted, as either count may be
            // the last to arrive.
            if (commands > 7 || (commands >= 4 && lineEnds >= 5)) return 1;
        } else if (c == '\r' && d[i + 1] == '\n') {
            ++lineEnds;
            if (commands >= 4 && lineEnds >= 5) return 1;
        } else if (c == 0 && ++zeros > 10) {
            return 0;
        }
    }
    return 0;
}

uint32_t DetectVersionLines(const uint8_t *d, uint32_t n) {
    const Bytes b{d, n};
    if (n <= 14) return 0;
    return b.Same(0, "[ver]\r\n\t4\r\n") || b.Same(0, "[ver]\r\r\n\t4\r\r\n") || b.Same(0, "[ver]\n\t4\n") ||
           b.Same(4, "[ver]\r\n\t4\r\n");
}

/* ---- marker ---- */

uint32_t VersionOf(int v) { return v >= 2 && v <= 4 ? static_cast<uint32_t>(v) : 0; }

uint32_t DetectMarker(const uint8_t *d, uint32_t n) {
    static const uint8_t kMark[4] = {0xED, 0xDE, 0xAD, 0x0B}, kSwapped[4] = {0x0B, 0xAD, 0xDE, 0xED};
    const Bytes b{d, n};
    if (b.Same(0, kMark, 4)) return VersionOf(b.At(4));
    // In the swapped form the 4-byte version field after the mark is big-endian, which puts its
    // low byte at 7 instead of 4.
    if (b.Same(0, kSwapped, 4)) return VersionOf(b.At(7));
    if (!b.Same(0, kCompoundFile, 8)) return 0;
    // Inside a compound file the mark is looked for at multiples of 512, after the 512-byte
    // header. The first one found decides, even when its version is refused.
    for (uint64_t at = 512; b.Has(at, 4); at += 512)
        if (b.Same(at, kMark, 4)) return VersionOf(b.At(at + 4));
    return 0;
}

uint32_t Detect60D(const uint8_t *d, uint32_t n) {
    // The mark contains zero bytes, hence the explicit count instead of the string form of Same.
    static const uint8_t kMark[8] = {'D', 'E', 'B', 'R', '@', 0, 4, 0};
    return Bytes{d, n}.Same(4, kMark, 8);
}

uint32_t Detect612(const uint8_t *d, uint32_t n) {
    static const uint8_t kA[4] = {0xDC, 0xFE, 0xD2, 0x01}, kB[4] = {0xDC, 0xFE, 0x18, 0x02},
                         kC[4] = {0xDC, 0xFE, 0x11, 0x02};
    const Bytes b{d, n};
    return b.Same(0, kA, 4) || b.Same(0, kB, 4) || b.Same(0, kC, 4);
}

uint32_t DetectHgb1(const uint8_t *d, uint32_t n) { return n >= 4 && std::memcmp(d, "HGB1", 4) == 0; }

/* ---- the table ---- */

const FilterSniffSlot kSlots[FILTER_SNIFF_FILLED] = {
    {0x700, DetectOwnTiff},        {0x301, DetectBmp},           {0x318, DetectBmp},
    {0x303, DetectTarga},          {0x302, DetectPcx},           {0x305, DetectGif},
    {0x308, DetectCt},             {0x304, DetectTiff},          {0x315, DetectTiffVariant},
    {0x306, DetectJpeg},           {0x311, DetectCursor},        {0x310, DetectIcon},
    {0x307, DetectFilled05},       {0x312, DetectExecutable},    {0x313, Detect313},
    {0x314, DetectPhotoshop},      {0x317, DetectMacPaint},      {0x320, DetectSourceDoc},
    {0x509, DetectEpsBounded},     {0x319, DetectOwnWave},       {0x600, DetectAvi},
    {0x606, DetectMdat},           {0x607, DetectAf1x},          {0x60F, DetectMpeg},
    {0x610, DetectNever},          {0x50A, DetectPostScriptAny}, {0x504, Detect504},
    {0x703, DetectOwnRiff},        {0x702, DetectBinaryMetafile}, {0x701, DetectBinaryMetafile},
    {0x500, DetectCgm},            {0x502, Detect502},           {0x510, DetectDxf},
    {0x605, DetectTally},          {0x503, DetectPostScript},    {0x515, DetectPostScriptAny},
    {0x501, DetectHpgl},           {0x50B, Detect50B},           {0x50D, DetectMacPicture},
    {0x507, DetectWpcGraphic},     {0x50E, DetectWindowsMetafile}, {0x514, DetectEnhancedMetafile},
    {0x50F, DetectTokenMetafile},  {0x505, DetectRecordChain},   {0x60E, DetectNever},
    {0x605, DetectTally},          {0x603, DetectRiffMovie},     {0x513, DetectHgb3},
    {0x516, DetectNever},          {0x512, DetectNever},         {0x506, Detect506},
    {0x517, DetectNever},          {0x601, DetectWave},          {0x602, DetectVoice},
    {0x608, DetectSoundResource},  {0x609, DetectAiff},          {0x60A, Detect8svx},
    {0x611, DetectMidi},           {0x800, DetectPlainText},     {0x801, DetectWordDocument},
    {0x802, Detect802},            {0x803, Detect802},           {0x804, Detect804},
    {0x805, Detect804},            {0x806, Detect804},           {0x807, Detect807},
    {0x808, Detect807},            {0x809, Detect807},           {0x80A, DetectRichText},
    {0x80B, DetectWpcDocument},    {0x80C, DetectWpcDocument},   {0x80D, DetectWpcDocument},
    {0x80E, DetectFunctionCodes},  {0x80F, DetectVersionTen},    {0x810, DetectVersionTen},
    {0x811, Detect811},            {0x812, DetectDotCommands},   {0x813, DetectDotCommands},
    {0x814, DetectDotCommands},    {0x815, DetectDotCommands},   {0x816, DetectDotCommands},
    {0x817, Detect817},            {0x818, DetectBracketed},     {0x819, DetectBracketed},
    {0x81A, DetectBracketed},      {0x81B, DetectBracketed},     {0x81C, DetectVersionLines},
    {0x81D, DetectVersionLines},   {0x81E, DetectVersionTen},    {0x604, DetectNever},
    {0x60C, DetectMarker},         {0x60D, Detect60D},           {0x612, Detect612},
    {0x60B, DetectHgb1},
};

}  // namespace

// The static table in its search order. It has FILTER_SNIFF_FILLED entries and no end mark, so the
// caller must use that count.
const FilterSniffSlot *FilterSniffSlots() { return kSlots; }

void FilterSetDetectModule(HINSTANCE module) {
    g_detectModule = module;
    // Makes the next DetectDxf load the opening text again, from the new module.
    g_sentinelLoaded = false;
}

int FilterBuildSniffTable(FilterSniffTable *table) {
    if (!table) return 0;
    // Clears the table first, so that after a failed allocation FilterFreeSniffTable finds null in
    // the places not yet filled. A table that is already built must be freed before it is passed
    // in again, or its copies are lost.
    std::memset(table, 0, sizeof *table);
    for (int i = 0; i < FILTER_SNIFF_FILLED; ++i) {
        table->slots[i] = kSlots[i];
        // GPTR gives fixed, zeroed memory, so the returned handle can be used directly as the
        // pointer.
        table->copies[i] = static_cast<FilterSniffSlot *>(GlobalAlloc(GPTR, sizeof(FilterSniffSlot)));
        if (!table->copies[i]) {
            FilterFreeSniffTable(table);
            return 0;
        }
        *table->copies[i] = kSlots[i];
    }
    // Set last: a table whose build failed has count 0.
    table->count = FILTER_SNIFF_FILLED;
    return 1;
}

void FilterFreeSniffTable(FilterSniffTable *table) {
    // Expects a table that was built or zeroed, since every non-null pointer in it is freed. A
    // second call does nothing more, because the pointers and the count are cleared.
    if (!table) return;
    for (FilterSniffSlot *&copy : table->copies)
        if (copy) {
            GlobalFree(copy);
            copy = nullptr;
        }
    std::memset(table, 0, sizeof *table);
}

int FilterDetectFormat(const FilterSniffTable *table, uint32_t *formatId, const void *data, uint32_t size) {
    if (!table || !formatId) return 0;
    // Accepted without looking at the data, even when there is none.
    if (*formatId == FILTER_FORMAT_ANY_DRAWING) return 1;
    // No bytes are no format: some tests (the plotter language's) pass on running out.
    const uint8_t *bytes = static_cast<const uint8_t *>(data);
    if (!bytes || size == 0) return 0;
    // The count comes from the caller's table; the limit keeps the loops inside the copies array.
    const uint32_t count = table->count < FILTER_SNIFF_ROOM ? table->count : FILTER_SNIFF_ROOM;
    // A format id passed in is a hint: its own detector is asked first, and on success the id
    // stays as it is. Otherwise all slots are tried, and *formatId changes only if one of them
    // matches.
    if (*formatId) {
        for (uint32_t i = 0; i < count; ++i) {
            const FilterSniffSlot *slot = table->copies[i];
            if (slot && slot->formatId == *formatId) {
                if (slot->detect(bytes, size)) return 1;
                break;
            }
        }
    }
    // The first match in table order wins. Of several ids that share a detector, the scan reports
    // the earliest: a bitmap is 0x301, and 0x318 results only from a hint.
    for (uint32_t i = 0; i < count; ++i) {
        const FilterSniffSlot *slot = table->copies[i];
        if (slot && slot->detect(bytes, size)) {
            *formatId = slot->formatId;
            return 1;
        }
    }
    return 0;
}

int FilterHasDetector(const FilterSniffTable *table, uint32_t formatId) {
    if (!table) return 0;
    // Tells whether a slot exists, not whether it can match: 0x610, for example, is found here
    // although its detector is DetectNever.
    for (uint32_t i = 0; i < table->count && i < FILTER_SNIFF_ROOM; ++i)
        if (table->copies[i] && table->copies[i]->formatId == formatId) return 1;
    return 0;
}

FilterDetector FilterDetectorFor(uint32_t formatId) {
    // Searches the static table, so no built FilterSniffTable is needed. The first slot with the
    // id is taken, and an unknown id gives null.
    for (const FilterSniffSlot &slot : kSlots)
        if (slot.formatId == formatId) return slot.detect;
    return nullptr;
}
