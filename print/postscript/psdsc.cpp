/*
 * Turns a printed PostScript file, in which the printer driver's document wraps the engine's own,
 * into one document with a single header, setup, page section and trailer. PsRewriteDsc opens the
 * printed file and a temporary one, runs the four passes and swaps the result in. The header and
 * body passes start at the first byte; the page and trailer passes start where the pass before
 * left the file position, so the order is fixed. The passes also share the job's font list: the
 * body pass marks the supplied fonts there and the trailer pass lists them.
 */
#include "print/postscript/psdsc.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/base.h"
#include "print/postscript/pslists.h"
#include "print/postscript/psstate.h"
#include "resources/resource.h"

namespace {

// Limits a line's text but not its CR/LF run, so a returned length can exceed 255.
constexpr int kPieceMax = 255;
// The header size is a real limit, because that pass reads a single block. The others are only
// read sizes, but they must stay above kPieceMax so that a line reread from its start fits.
constexpr LONG kHeaderBlock = 1024, kBodyBlock = 4096, kPagesBlock = 8192, kTrailerBlock = 9216;
const char kAllocName[] = "psengine\\dsc";

// The text points into the reader's block without a terminating zero and is valid only until the
// next call of Next.
struct Line {
    const char *text;
    int length;
    LONG offset;  /* in the file */
    bool cut;     /* the block ended inside it (pass 1 only: later passes read on) */
    bool ended;   /* it has its CR/LF run */
};

// Finds the needle anywhere in the line, not just at its start. An empty needle matches no line;
// otherwise an empty marker would match every one.
bool Contains(const Line &line, const char *needle) {
    const size_t n = std::strlen(needle);
    if (n == 0 || static_cast<size_t>(line.length) < n) return false;
    const char *end = line.text + line.length - n;
    for (const char *p = line.text; p <= end; ++p)
        if (*p == *needle && std::memcmp(p, needle, n) == 0) return true;
    return false;
}

bool Contains(const Line &line, UINT stringId) { return Contains(line, LoadStr(stringId)); }

/* The line's text after the first occurrence of `after` (its line end included). */
std::string RestAfter(const Line &line, const char *after) {
    const std::string text(line.text, static_cast<size_t>(line.length));
    const size_t at = text.find(after);
    // The line "%%BeginResource: font Abc" with "font " gives "Abc" and the line end; without a
    // match the result is empty.
    return at == std::string::npos ? std::string() : text.substr(at + std::strlen(after));
}

/* Reads a file as lines through one memory block. A line cut by the block's end is read
   again from its start with the next block, so every line comes whole; with `oneBlock`
   the end of the first block is the end of the data and a cut line is reported cut. */
class LineReader {
public:
    LineReader(HMMIO file, LONG blockSize, bool oneBlock) : file_(file), size_(blockSize), oneBlock_(oneBlock) {
        // Reading starts at the file's current position, which is how the page and trailer passes
        // pick up where the pass before them ended.
        base_ = BlkSeek(file_, 0, SEEK_CUR);
        if (base_ < 0 || !MemAllocLockChecked(&handle_, &data_, static_cast<uint32_t>(size_), kAllocName, __LINE__))
            failed_ = true;
    }
    ~LineReader() {
        if (handle_) MemUnlockFree(&handle_);
    }
    // A copy would free the same memory block a second time.
    LineReader(const LineReader &) = delete;
    LineReader &operator=(const LineReader &) = delete;

    /* false at the end of the data or on a failure (failed() tells which). */
    bool Next(Line *line) {
        if (failed_) return false;
        if (!loaded_ || at_ >= filled_) {
            // The single block is used up, which ends the data without setting the failed flag.
            if (loaded_ && oneBlock_) return false;
            if (!Load(base_ + at_)) return false;
        }
        for (;;) {
            int n = 0;
            while (at_ + n < filled_ && n < kPieceMax && data_[at_ + n] != '\r' && data_[at_ + n] != '\n') ++n;
            const bool atBlockEnd = at_ + n == filled_;
            // With a block of 4096 bytes, a line starting at 4000 shows only 96 bytes, so the
            // block is loaded again from the line's start. After that at_ is 0, so the loop cannot
            // reload a second time. A full piece of 255 characters is handed out without a reload.
            if (atBlockEnd && n < kPieceMax && !last_ && !oneBlock_ && at_ > 0) {
                if (!Load(base_ + at_)) return false;
                continue;
            }
            // Tested before the run is skipped. It is false for a piece out of the middle of a
            // long line, whose next piece continues the text.
            const bool ended = !atBlockEnd && (data_[at_ + n] == '\r' || data_[at_ + n] == '\n');
            while (at_ + n < filled_ && (data_[at_ + n] == '\r' || data_[at_ + n] == '\n')) ++n;
            line->text = data_ + at_;
            line->length = n;
            line->offset = base_ + at_;
            // When the file ends within the block, last_ is set and a final line without a line
            // end counts as whole.
            line->cut = atBlockEnd && n < kPieceMax && !last_;
            line->ended = ended;
            at_ += n;
            return true;
        }
    }
    bool failed() const { return failed_; }

private:
    bool Load(LONG offset) {
        if (BlkSeek(file_, offset, SEEK_SET) != offset) {
            failed_ = true;
            return false;
        }
        const LONG got = BlkRead(file_, data_, size_);
        if (got < 0) failed_ = true;
        // Zero bytes mean the end of the file and leave the failed flag alone; only a negative
        // count is a failure.
        if (got <= 0) return false;
        base_ = offset;
        at_ = 0;
        filled_ = got;
        // A short read is taken as the end of the file. A file that fills the block exactly is
        // noticed by the next load, which gets nothing.
        last_ = got < size_;
        loaded_ = true;
        return true;
    }

    // Borrowed: the reader moves its position but does not close it.
    HMMIO file_;
    LONG size_;
    bool oneBlock_;
    MemHandle handle_ = 0;
    char *data_ = nullptr;
    // base_ is the file offset of the block's first byte, at_ the next unread byte in the block
    // and filled_ the count of bytes read, so base_ + at_ is the file offset of the next line.
    LONG base_ = 0, at_ = 0, filled_ = 0;
    bool last_ = false, loaded_ = false, failed_ = false;
};

bool Write(HMMIO target, const char *text, LONG length) {
    // A short write counts as a failure, and an empty text succeeds without a call.
    return length == 0 || BlkWrite(target, text, length) == length;
}
bool Write(HMMIO target, const char *text) { return Write(target, text, static_cast<LONG>(std::strlen(text))); }
bool Write(HMMIO target, const Line &line) { return Write(target, line.text, line.length); }
bool Write(HMMIO target, const std::string &text) {
    return Write(target, text.data(), static_cast<LONG>(text.size()));
}

bool Printf(HMMIO target, const char *format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return false;
    // vsnprintf returns the length it wanted, so a text over 511 bytes is written cut to what the
    // buffer holds.
    return Write(target, text, n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text) - 1);
}

bool SeekTo(HMMIO file, LONG offset) { return BlkSeek(file, offset, SEEK_SET) == offset; }

PsFontList *DocumentFonts(PrintJobRecord *job) {
    PsJobState *state = job ? job->engineState : nullptr;
    if (!state) return nullptr;
    // A pointer already held in the state is used first; the handle is locked only when there is
    // none.
    if (state->fonts) return state->fonts;
    return state->fontList ? static_cast<PsFontList *>(MemLock(state->fontList, 0)) : nullptr;
}

/* Skips lines through the first one containing the engine's marker; false when the
   data end first. */
bool SkipThrough(LineReader &reader, UINT marker) {
    Line line;
    while (reader.Next(&line))
        if (Contains(line, marker)) return true;
    return false;
}

}  // namespace

void PsDscMarkFontSupplied(PrintJobRecord *job, const char *name) {
    PsFontList *list = DocumentFonts(job);
    if (!list || !name) return;
    while (*name == ' ' || *name == '\t') ++name;
    // PostScript font names hold no blanks: what follows one is a version or a comment.
    const size_t n = std::strcspn(name, " \t\r\n");
    for (int32_t i = 0; i < list->count; ++i) {
        PsFontEntry &entry = list->entries[i];
        // Comparing the length as well keeps "Abc" from matching "Abc-Bold". For "Abc 2.0" n is 3,
        // so the version plays no part.
        if (std::strlen(entry.faceName) == n && std::strncmp(entry.faceName, name, n) == 0) {
            // The trailer lists status 2 as supplied and status 1 as needed, so this takes the
            // font out of the needed list.
            entry.dscStatus = 2;
            return;
        }
    }
}

int PsDscRewriteHeader(PrintJobRecord *job, HMMIO source, HMMIO target) {
    if (!SeekTo(source, 0)) return 0;
    const bool level2 = (job->outputOptions & (1u << 11)) != 0;
    int ok = 0;
    {
        LineReader reader(source, kHeaderBlock, true);
        Line line;
        while (reader.Next(&line)) {
            // The header did not end within the first block, so the pass fails with ok still 0.
            if (line.cut) break;
            if (Contains(line, "%%Requirements: None")) continue;
            bool written;
            // The page count is known only at the end, so PsDscWriteTrailerComments writes it
            // there.
            if (Contains(line, "%%Pages: "))
                written = Write(target, "%%Pages: (atend)\r\n");
            else if (Contains(line, "%%LanguageLevel: 1") && level2)
                written = Write(target, "%%LanguageLevel: 2\r\n");
            else if (Contains(line, "%%BeginProlog")) {
                // A header may lack its end line. The prolog line is not written here, because the
                // body pass copies it.
                ok = 1;
                break;
            } else
                written = Write(target, line);
            if (!written) break;
            if (Contains(line, "%%EndComments")) {
                ok = 1;
                break;
            }
        }
    }
    // The body pass reads the header again.
    if (!SeekTo(source, 0)) return 0;
    return ok;
}

int PsDscRewriteBody(PrintJobRecord *job, HMMIO source, HMMIO target) {
    if (!SeekTo(source, 0)) return 0;
    LineReader reader(source, kBodyBlock, false);
    Line line;
    // Past the header: the line after "%%EndComments", or "%%BeginProlog" itself.
    bool have = false;
    // Stops at the same lines as the header pass, so no line is written twice or lost between the
    // two.
    while (reader.Next(&line)) {
        if (Contains(line, "%%EndComments")) break;
        if (Contains(line, "%%BeginProlog")) {
            have = true;
            break;
        }
    }
    // A "%%BeginProlog" line found above is already read, so `have` sends it through the rules
    // below before the next one is fetched.
    while (have || reader.Next(&line)) {
        have = false;
        bool written = true;
        if (Contains(line, "%EndDocument")) {
            if (!Contains(line, IDS_PS_PRINTER_END_SETUP)) continue;
            // The engine's setup ends the document's setup. The driver's and the
            // engine's own begin and end lines of both are gone, so exactly one
            // "%%EndSetup" closes the "%%BeginSetup" of the driver's header.
            if (!Write(target, "%%EndSetup\r\n")) return 0;
            // The reader has read ahead by a whole block, so the position is set back. The page
            // pass searches for this same marker line and must still find it.
            return SeekTo(source, line.offset) ? 1 : 0;
        }
        // Only these marker lines go; the code between them is copied.
        if (Contains(line, "%%EndSetup") || Contains(line, "%%Page:") || Contains(line, "%%BeginPageSetup") ||
            Contains(line, "%%BeginDocument:") || Contains(line, "%%EndPageSetup"))
            continue;
        // "%%BeginFont: Abc" becomes "%%BeginResource: font Abc". The name keeps its line end, so
        // none is added. Without a blank the text after the colon is taken.
        if (Contains(line, "%%BeginFont:")) {
            const std::string text(line.text, static_cast<size_t>(line.length));
            size_t rest = text.find(' ');
            rest = rest == std::string::npos ? text.find(':') + 1 : rest + 1;
            const std::string name = text.substr(rest);
            written = Write(target, "%%BeginResource: font " + name);
            PsDscMarkFontSupplied(job, name.c_str());
        } else if (Contains(line, "%%BeginResource: font")) {
            written = Write(target, line);
            PsDscMarkFontSupplied(job, RestAfter(line, "font ").c_str());
        } else if (Contains(line, "%%BeginResource: file ")) {
            written = Write(target, "%%BeginResource: procset " + RestAfter(line, " file "));
        } else if (Contains(line, "%%EndFont")) {
            // Matches the begin line, which was changed from a font to a resource above.
            written = Write(target, "%%EndResource\r\n");
        } else {
            written = Write(target, line);
        }
        if (!written) return 0;
    }
    // The data ended before the engine's end-of-setup line, so there is no place for the pages to
    // start.
    return 0;
}

int PsDscCopyPages(PrintJobRecord *, HMMIO source, HMMIO target) {
    LineReader reader(source, kPagesBlock, false);
    if (!SkipThrough(reader, IDS_PS_PRINTER_END_SETUP)) return 0;
    Line line;
    while (reader.Next(&line)) {
        // The end line is not copied, and the trailer pass finds it again from this position.
        if (Contains(line, IDS_PS_END_PAGES)) return SeekTo(source, line.offset) ? 1 : 0;
        if (!Write(target, line)) return 0;
    }
    return 0;
}

int PsDscRewriteTrailer(PrintJobRecord *job, HMMIO source, HMMIO target) {
    int ok = 0;
    {
        LineReader reader(source, kTrailerBlock, false);
        if (!SkipThrough(reader, IDS_PS_END_PAGES)) return 0;
        Line line;
        // `continuation` is set while the lines of a dropped resource comment follow. After
        // "%%DocumentNeededResources: font A" a line "%%+ font B" goes too, but a "%%+" after a
        // copied line stays.
        bool continuation = false, trailer = false, lastEnded = true, fine = true;
        std::string eof;
        while (fine && reader.Next(&line)) {
            const bool isContinuation = Contains(line, "%%+");
            if (continuation && isContinuation) continue;
            continuation = false;
            if (Contains(line, "%%EndDocument") || Contains(line, "%%PageTrailer") || Contains(line, "%%Pages:"))
                continue;
            if (Contains(line, "%%PageResources:") || Contains(line, "%%DocumentSuppliedResources:") ||
                Contains(line, "%%DocumentNeededResources:")) {
                continuation = true;
                continue;
            }
            if (Contains(line, "%%Trailer")) {
                // The first trailer line is kept and later ones go, since the merged document has
                // just one trailer.
                if (trailer) continue;
                trailer = true;
            }
            // The end-of-file line goes last, after the comments, as it was read.
            if (Contains(line, "%%EOF")) {
                eof.assign(line.text, static_cast<size_t>(line.length));
                continue;
            }
            fine = Write(target, line);
            lastEnded = line.ended;
        }
        // Next returns false at the end and on a read error alike, so the flag decides whether the
        // text is complete.
        if (fine && !reader.failed()) {
            // The comments must start on a new line, so a line end is added if the last copied
            // line had none. A trailer line is added if none was copied.
            fine = (lastEnded || Write(target, "\r\n")) && (trailer || Write(target, "%%Trailer\r\n")) &&
                   PsDscWriteTrailerComments(job, target) && Write(target, eof.empty() ? "%%EOF\r\n" : eof);
            ok = fine ? 1 : 0;
        }
    }
    if (!SeekTo(source, 0)) return 0;
    return ok;
}

int PsDscWriteTrailerComments(PrintJobRecord *job, HMMIO target) {
    if (!Printf(target, "%%%%Pages: %d\r\n", job->pageCounter)) return 0;
    // This line is written for every document, so the supplied fonts need only "%%+" lines after
    // it.
    if (!Printf(target, "%%%%DocumentSuppliedResources: procset %s 6.0 0\r\n", LoadStr(IDS_PS_DICTIONARY_NAME)))
        return 0;
    const PsFontList *list = DocumentFonts(job);
    if (!list) return 1;
    for (int32_t i = 0; i < list->count; ++i)
        if (list->entries[i].dscStatus == 2 && PsResListFirstFace(list, i) &&
            !Printf(target, "%%%%+ font %s\r\n", list->entries[i].faceName))
            return 0;
    // Needed fonts A and B give "%%DocumentNeededResources: font A" and "%%+ font B"; with no
    // needed font the keyword is left out altogether.
    bool first = true;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->entries[i].dscStatus != 1) continue;
        if (first) {
            if (!Write(target, "%%DocumentNeededResources: ") ||
                !Printf(target, "font %s\r\n", list->entries[i].faceName))
                return 0;
            first = false;
        } else if (PsResListFirstFace(list, i) && !Printf(target, "%%%%+ font %s\r\n", list->entries[i].faceName)) {
            return 0;
        }
    }
    return 1;
}

int PsDscRewritePasses(PrintJobRecord *job, HMMIO source, HMMIO target) {
    // The first pass that fails stops the rest, which depend on the position it would have set.
    return PsDscRewriteHeader(job, source, target) && PsDscRewriteBody(job, source, target) &&
           PsDscCopyPages(job, source, target) && PsDscRewriteTrailer(job, source, target);
}

int PsRewriteDsc(PrintJobRecord *job) {
    if (!job || !job->outputFile[0]) return 0;
    char path[MAX_PATH];
    PathCombine(path, job->outputDirectory, job->outputFile);
    if (!BlkStoreInit()) return 0;
    MemInit();
    int ok = 0;
    BlockId printed = BlkAddFileName(path), temp = 0;
    HMMIO source = printed ? BlkOpen(printed, 0) : nullptr;
    const LONG size = printed ? BlkGetSize(printed) : -1;
    // A file that cannot be opened or is empty gets no target, so ok stays 0 and the replacement
    // below is skipped.
    HMMIO target = source && size > 0 ? BlkCreateTempFile(&temp, static_cast<DWORD>(size)) : nullptr;
    if (target) ok = PsDscRewritePasses(job, source, target);
    if (source) BlkClose(source);
    // A failed close counts as a failed rewrite, because the text must be complete before it is
    // copied.
    if (target && !BlkClose(target)) ok = 0;

    // The new text goes beside the printed file first, so that the replacement is one
    // rename on the same volume and a failure anywhere leaves the printed file whole.
    char tempPath[MAX_PATH] = "", directory[MAX_PATH] = "", sibling[MAX_PATH] = "";
    if (ok) ok = BlkGetFileName(temp, tempPath, sizeof tempPath);
    if (ok) {
        PathSplit(path, directory, nullptr);
        // With 0 as its number GetTempFileNameA also creates the file, so the copy must be allowed
        // to overwrite it and a failure must delete it.
        ok = ::GetTempFileNameA(directory[0] ? directory : ".", "dsc", 0, sibling) != 0;
    }
    if (ok) {
        ok = ::CopyFileA(tempPath, sibling, FALSE) && ::MoveFileExA(sibling, path, MOVEFILE_REPLACE_EXISTING);
        if (!ok) ::DeleteFileA(sibling);
    }
    // Entries are released while the store is still up, and the two services then end in the
    // reverse of their starting order.
    if (temp) BlkRelease(temp);
    if (printed) BlkRelease(printed);
    MemTerm();
    BlkStoreTerm();
    return ok ? 1 : 0;
}
