/* Display-list data bases: creating, opening and checking files and libraries,
 * library members, the structure cache and appending to a file being written. */
#include "engine/dlist/dldb.h"

#include "engine/dlist/dlbytes.h"

#include <cstdint>
#include <cstring>

namespace {

// Keeps a data base as a record with a directory of slots, whose structures are read on first use
// and then cached in memory. Opening checks header and directory and turns file offsets into
// absolute ones; loading reads or expands a block, converts it and closes it with a RET longword.
// Releasing a structure keeps its buffer for the next load. Appending writes at base plus
// endOfData and patches the directory in place, and closing completes the open tail slot and the
// used count. These paths share one file position, so the order of seeks matters.
const char kCheck[] = "dldb_check";
const char kOpenFile[] = "dldb_open_file";
const char kCreateFile[] = "dldb_create_file";

/* Record, slots and names in one block; null when the size does not fit. */
DldbRecord *AllocRecord(int32_t slots, bool library) {
    if (slots < 0) return nullptr;
    const uint64_t per = sizeof(DldbSlot) + (library ? DLDB_NAME_SIZE : 0);
    // The sum is taken in 64 bits, so a huge slot count cannot wrap round to a small allocation.
    const uint64_t bytes = sizeof(DldbRecord) + per * static_cast<uint64_t>(slots);
    if (bytes > 0x7FFFFFFFu) return nullptr;
    DldbRecord *db = static_cast<DldbRecord *>(_ZrAllocate(static_cast<size_t>(bytes)));
    if (!db) return nullptr;
    // The remaining fields are not set here. Callers rely on usedCount, base and the slots'
    // pointers starting as zero, so the block has to come zeroed from _ZrAllocate.
    db->slotCount = slots;
    // Slots follow the record and names follow the slots, so freeing the record frees them too.
    db->slots = reinterpret_cast<DldbSlot *>(db + 1);
    // For a plain data base names stays null, which is how dldb_open_member tells that it was not
    // given a library.
    if (library) db->names = reinterpret_cast<char(*)[DLDB_NAME_SIZE]>(db->slots + slots);
    return db;
}

int32_t RecordOpenError(const char *function, const char *name) {
    // The text is stored first because its length goes into the error record.
    int32_t length = _ZrSetErrorText(name);
    _ZrRecordError(function, DLDB_ERR_OPEN, length);
    return 0;
}

int32_t SlotCountFor(const char *name, int32_t requested) {
    // A record without a name lives in memory and keeps the exact count, as do requests of 1024
    // and more. Others double up from 64: 65 gives 128, 1000 gives 1024.
    if (!name || requested >= 1024) return requested;
    int32_t count = 64;
    while (count < requested) count *= 2;
    return count;
}

/* Header bytes 0..15 of a data base with S slots and U used. */
void PutFileHeader(uint8_t *h, uint32_t magic, int32_t slots, int32_t used) {
    dl_put_be32(h, magic);
    dl_put_be16(h + 4, DLDB_VERSION);
    // dldb_check accepts 0 or 1 in this field.
    dl_put_be16(h + 6, 0);
    dl_put_be32(h + 8, static_cast<uint32_t>(slots));
    dl_put_be32(h + 12, static_cast<uint32_t>(used));
}

bool WriteZeros(ZrFile file, uint64_t bytes) {
    uint8_t zeros[512] = {};
    while (bytes > 0) {
        // 600 bytes go out as a block of 512 and one of 88.
        int32_t n = bytes > sizeof zeros ? static_cast<int32_t>(sizeof zeros) : static_cast<int32_t>(bytes);
        if (_ZrWriteBlock(zeros, 1, n, file) != n) return false;
        bytes -= static_cast<uint64_t>(n);
    }
    return true;
}

// The offset given here is relative to the start of the data base, while slots in memory hold
// absolute ones. The file position ends up inside the directory, so a caller that goes on
// appending must seek back to the data.
bool WriteEntry(DldbRecord *db, int32_t slot, uint32_t length, uint32_t offset) {
    uint8_t entry[DLDB_ENTRY_SIZE];
    dl_put_be32(entry, length);
    dl_put_be32(entry + 4, offset);
    int64_t at = static_cast<int64_t>(db->base) + DLDB_HEADER_SIZE + int64_t{DLDB_ENTRY_SIZE} * slot;
    if (at > 0x7FFFFFFF || _ZrSeek(db->file, static_cast<int32_t>(at), 0) < 0) return false;
    return _ZrWriteBlock(entry, 1, DLDB_ENTRY_SIZE, db->file) == DLDB_ENTRY_SIZE;
}

bool SlotValid(const DldbRecord *db, int32_t slot) { return db && slot >= 0 && slot < db->slotCount; }

/* Pointer into a loaded structure, or null when offset is past its closing guard. */
uint8_t *Within(const DldbSlot *s, uint32_t offset) {
    // An offset equal to the length is allowed and points at the closing RET: with 10 longs, 40
    // passes and 41 does not.
    if (offset > static_cast<uint32_t>(s->longs) * 4u) return nullptr;
    return reinterpret_cast<uint8_t *>(s->inUse) + offset;
}

int32_t FileEnd(ZrFile file) {
    int32_t here = _ZrTell(file);
    int32_t end = _ZrSeek(file, 0, 2);
    // The old position is put back, because dldb_check asks for the end in the middle of its
    // sequential reading.
    if (here >= 0) _ZrSeek(file, here, 0);
    return end;
}

/* Whether the compressed block at offset can give expanded bytes: its header must
 * be in the file, its stored bytes too, and its method able to expand them that far. */
bool ExpansionPlausible(ZrFile file, uint32_t offset, uint32_t fileEnd, uint32_t expanded) {
    uint8_t head[12];
    // The unsigned difference cannot wrap: dldb_load_structure has already refused an offset
    // beyond the end of the file.
    if (fileEnd - offset < 8 || _ZrSeek(file, static_cast<int32_t>(offset), 0) < 0 ||
        _ZrReadBlock(head, 1, 8, file) != 8)
        return false;
    const uint32_t algorithm = dl_get_be32(head), stored = dl_get_be32(head + 4);
    uint32_t intermediate = 0, headSize = 8;
    // LZW followed by run-length coding has one more header longword, the size between the two
    // stages.
    if (algorithm == 3) {
        if (fileEnd - offset < 12 || _ZrReadBlock(head + 8, 1, 4, file) != 4) return false;
        intermediate = dl_get_be32(head + 8);
        headSize = 12;
    }
    if (stored > fileEnd - offset - headSize) return false;
    // Ten stored run-length bytes have a bound of 640, so a claim of 641 is refused. An unknown
    // algorithm has bound 0.
    return expanded <= dldb_expansion_bound(algorithm, stored, intermediate);
}

/* Names are compared within their 32 bytes: a full-length name without its NUL
 * matches a wanted name of exactly those 32 characters. */
bool NameMatches(const char *stored, const char *wanted) {
    for (int i = 0; i < DLDB_NAME_SIZE; ++i) {
        unsigned char a = static_cast<unsigned char>(stored[i]);
        unsigned char b = static_cast<unsigned char>(wanted[i]);
        // The wanted name ends here, so the stored one must end here too; stopping also keeps the
        // loop from reading past the wanted name's NUL.
        if (b == 0) return a == 0;
        // Only the letters a to z are folded, so the comparison ignores case without depending on
        // a locale.
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        if (a != b) return false;
    }
    // No NUL was met in the first 32 characters, so this byte still belongs to the wanted string.
    return wanted[DLDB_NAME_SIZE] == 0;
}

// Length and offset of the slot are kept, so the next load can read the structure from the file
// again.
void FreeSlotBuffer(DldbSlot *s) {
    _ZrFree(s->buffer);
    s->buffer = nullptr;
    s->inUse = nullptr;
    s->longs = 0;
}

/* The used count and the open tail slot of a file this record wrote. */
void FinishFile(DldbRecord *db) {
    int32_t end = FileEnd(db->file);
    const uint32_t tail = static_cast<uint32_t>(db->base) + db->endOfData;
    if (end > 0 && static_cast<uint32_t>(end) > tail) {
        for (int32_t i = 0; i < db->usedCount && i < db->slotCount; ++i) {
            DldbSlot *s = &db->slots[i];
            // The open tail has no length yet and starts exactly where the finished data end, the
            // state dldb_chain_structure leaves. With the tail at 1000 and the file ending at 1040
            // its length becomes 40.
            if (s->length != 0 || s->offset == 0 || s->offset != tail) continue;
            uint32_t length = static_cast<uint32_t>(end) - tail;
            // The entry needs endOfData as the start of the slot, so it is written before
            // endOfData moves on.
            if (WriteEntry(db, i, length, db->endOfData)) {
                s->length = length;
                db->endOfData += length;
            }
            break;
        }
    }
    uint8_t used[4];
    dl_put_be32(used, static_cast<uint32_t>(db->usedCount));
    if (_ZrSeek(db->file, db->base + 12, 0) < 0 || _ZrWriteBlock(used, 1, 4, db->file) != 4)
        ZrDebug("*dldb_close: cannot write the used count");
}

}  // namespace

/* ---- Creating ------------------------------------------------------------------ */

DldbRecord *dldb_create_file(const char *name, uint32_t magic, int32_t requested) {
    ZrCallScope call(kCreateFile);
    const bool library = magic == DLDB_MAGIC_LIBRARY;
    int32_t slots = SlotCountFor(name, requested);
    DldbRecord *db = AllocRecord(slots, library);
    if (!db) {
        _ZrRecordError(kCreateFile, DLDB_ERR_ALLOC, 0);
        return nullptr;
    }
    // A record in memory has no file; its structures come in through dldb_set_structure.
    if (!name) return db;

    db->file = _ZrOpenFile(name, ZR_FILE_WRITE);
    if (!db->file) {
        _ZrFree(db);
        RecordOpenError(kCreateFile, name);
        return nullptr;
    }
    uint8_t header[DLDB_HEADER_SIZE];
    PutFileHeader(header, magic, slots, 0);
    // Room for the whole directory, and a library's names, is filled with zeros now, so that
    // WriteEntry can patch entries later without moving the data behind them.
    const uint64_t rest = static_cast<uint64_t>(slots) * (DLDB_ENTRY_SIZE + (library ? DLDB_NAME_SIZE : 0));
    if (_ZrWriteBlock(header, 1, DLDB_HEADER_SIZE, db->file) != DLDB_HEADER_SIZE ||
        !WriteZeros(db->file, rest)) {
        _ZrCloseFile(db->file);
        _ZrFree(db);
        RecordOpenError(kCreateFile, name);
        return nullptr;
    }
    /* An older, longer file of that name would otherwise leave its tail behind. */
    SetEndOfFile(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(db->file)));
    // A created file has base 0, so the absolute position serves as the relative end of data as
    // well.
    db->endOfData = static_cast<uint32_t>(_ZrTell(db->file));
    db->writable = 1;
    return db;
}

DldbRecord *dldb_create_db(const char *name, int32_t requested) {
    return dldb_create_file(name, DLDB_MAGIC_DB, requested);
}

/* ---- Checking and opening ------------------------------------------------------ */

DldbRecord *dldb_check(ZrFile file, uint32_t magic, int update, int closeOnError) {
    // The data base is taken to start at the current file position, so the same check serves a
    // whole file and a member inside a library.
    ZrCallScope call(kCheck);
    DldbRecord *db = nullptr;
    uint32_t code = 0;
    uint8_t h[DLDB_HEADER_SIZE];
    const bool library = magic == DLDB_MAGIC_LIBRARY;

    // The loop runs once; each failure sets a code and breaks out to the common cleanup below it.
    do {
        int32_t got = _ZrReadBlock(h, 1, DLDB_HEADER_SIZE, file);
        // The magic number is judged before the rest, so a foreign or nearly empty file is
        // reported as that and not as a wrong version.
        if (got < 4 || dl_get_be32(h) != magic) {
            code = DLDB_ERR_MAGIC;
            break;
        }
        /* A header cut short or with impossible counts is as unreadable as a wrong
         * version. */
        if (got < DLDB_HEADER_SIZE || dl_get_be16(h + 4) != DLDB_VERSION || dl_get_be16(h + 6) > 1) {
            code = DLDB_ERR_VERSION;
            break;
        }
        const int32_t slots = static_cast<int32_t>(dl_get_be32(h + 8));
        const int32_t used = static_cast<int32_t>(dl_get_be32(h + 12));
        // A count above 0x7FFFFFFF in the file has become negative by the cast and is refused
        // here.
        if (slots < 0 || used < 0 || used > slots) {
            code = DLDB_ERR_VERSION;
            break;
        }
        // An update needs room for slots still to be filled. A read-only record has just the used
        // ones, so it counts as full and dldb_next_slot gives it no new slot.
        const int32_t held = update ? slots : used;
        /* The directory (and a library's names) must be in the file before room is
         * made for them: a damaged count must not ask for memory the file cannot
         * fill. */
        const int64_t header = static_cast<int64_t>(_ZrTell(file)) - DLDB_HEADER_SIZE;
        // A library's names lie behind its complete directory. With 64 slots and 10 used, a
        // read-only library needs 64 entries and 10 names in the file, a plain data base just 10
        // entries.
        const int64_t listed = library || update ? slots : used;
        const int64_t needed =
            DLDB_HEADER_SIZE + DLDB_ENTRY_SIZE * listed + (library ? DLDB_NAME_SIZE * int64_t{held} : 0);
        const int32_t fileEnd = FileEnd(file);
        if (fileEnd < 0 || needed > int64_t{fileEnd} - header) {
            code = DLDB_ERR_VERSION;
            break;
        }
        db = AllocRecord(held, library);
        if (!db) {
            code = DLDB_ERR_ALLOC;
            break;
        }
        db->file = file;
        db->usedCount = used;
        // The position is still right behind the header, since FileEnd restored it.
        db->base = _ZrTell(file) - DLDB_HEADER_SIZE;
        db->writable = update ? 1 : 0;

        uint8_t entries[64 * DLDB_ENTRY_SIZE];
        uint64_t endOfData = 0;
        for (int32_t i = 0; i < used && !code;) {
            // 100 used slots are read as 64 and then 36; the inner loop advances i.
            int32_t n = used - i < 64 ? used - i : 64;
            // _ZrReadBlock reports bytes, not items, hence the multiplication.
            if (_ZrReadBlock(entries, DLDB_ENTRY_SIZE, n, file) != n * DLDB_ENTRY_SIZE) {
                code = DLDB_ERR_VERSION;
                break;
            }
            for (int32_t j = 0; j < n; ++j, ++i) {
                uint32_t length = dl_get_be32(entries + j * DLDB_ENTRY_SIZE);
                uint32_t offset = dl_get_be32(entries + j * DLDB_ENTRY_SIZE + 4);
                // The flag bit is no part of the size, and 64 bits keep the sum of two large
                // values from wrapping.
                uint64_t end = static_cast<uint64_t>(length & ~DLDB_COMPRESSED) + offset;
                DldbSlot *s = &db->slots[i];
                s->length = length;
                // An entry with neither size nor offset is empty. Its slot keeps offset 0, which
                // dldb_load_structure takes as nothing to load; adding the base would hide that
                // inside a library member.
                if (end != 0) {
                    uint64_t absolute = static_cast<uint64_t>(db->base) + offset;
                    /* Past any file this engine can read: the load will refuse it. */
                    s->offset = absolute > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(absolute);
                }
                if (end > endOfData) endOfData = end;
            }
        }
        if (code) break;
        db->endOfData = endOfData > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(endOfData);

        if (library) {
            // The names start after all slots of the directory, not after the used ones that were
            // just read.
            int64_t at = static_cast<int64_t>(db->base) + DLDB_HEADER_SIZE + int64_t{DLDB_ENTRY_SIZE} * slots;
            if (at > 0x7FFFFFFF || _ZrSeek(file, static_cast<int32_t>(at), 0) < 0) {
                code = DLDB_ERR_VERSION;
                break;
            }
            if (held > 0 && _ZrReadBlock(db->names, DLDB_NAME_SIZE, held, file) != held * DLDB_NAME_SIZE) {
                code = DLDB_ERR_VERSION;
                break;
            }
            for (int32_t i = 0; i < held; ++i)
                if (db->names[i][0]) _ZrDebugf("%4d: <%.32s>", static_cast<int>(i), db->names[i]);
        }
        if (db->endOfData == 0) {
            int32_t here = _ZrTell(file);
            db->endOfData = here > db->base ? static_cast<uint32_t>(here - db->base) : 0;
        }
        return db;
    } while (false);

    _ZrFree(db);
    _ZrRecordError(kCheck, code, 0);
    if (closeOnError) _ZrCloseFile(file);
    return nullptr;
}

DldbRecord *dldb_open_file(const char *name, uint32_t magic, int update) {
    ZrCallScope call(kOpenFile);
    // For an update the file is opened for reading first and then again for reading and writing;
    // failing at either step records the same error.
    ZrFile file = _ZrOpenFile(name, ZR_FILE_READ);
    if (!file) {
        RecordOpenError(kOpenFile, name);
        return nullptr;
    }
    // The file was opened here and the caller has no handle to it, so dldb_check is told to close
    // it on failure.
    if (!update) return dldb_check(file, magic, 0, 1);
    _ZrCloseFile(file);
    file = _ZrOpenFile(name, ZR_FILE_READWRITE);
    if (!file) {
        RecordOpenError(kOpenFile, name);
        return nullptr;
    }
    _ZrSeek(file, 0, 0);
    return dldb_check(file, magic, 1, 1);
}

DldbRecord *dldb_open_db(const char *name, int update) { return dldb_open_file(name, DLDB_MAGIC_DB, update); }

DldbRecord *dldb_open_library(const char *name, int update) {
    return dldb_open_file(name, DLDB_MAGIC_LIBRARY, update);
}

DldbRecord *dldb_open_member(DldbRecord *library, const char *name) {
    if (!library || !library->names || !name) return nullptr;
    // The search begins at slot 1; a name in slot 0 is not found.
    for (int32_t i = 1; i < library->usedCount && i < library->slotCount; ++i) {
        if (!NameMatches(library->names[i], name)) continue;
        // Slot offsets are absolute, and the position set here becomes the member's base.
        if (_ZrSeek(library->file, static_cast<int32_t>(library->slots[i].offset), 0) < 0) return nullptr;
        // The member shares the library's file, which therefore stays open if the check fails. The
        // library must stay open for as long as structures are loaded from the member.
        return dldb_check(library->file, DLDB_MAGIC_DB, 0, 0);
    }
    return nullptr;
}

/* ---- Structures ---------------------------------------------------------------- */

uint8_t *dldb_load_structure(DldbRecord *db, int32_t slot, uint32_t offset, int32_t *longs) {
    if (!db || slot < 0 || slot >= db->usedCount || slot >= db->slotCount) return nullptr;
    DldbSlot *s = &db->slots[slot];
    if (longs) *longs = s->longs;
    // inUse is a state and not a count: a second load returns the same buffer, and a single
    // release ends the use for both.
    if (s->inUse) return Within(s, offset);
    // A released structure is taken up again without touching the file. If the offset is out of
    // range it goes back to released but stays cached.
    if (s->buffer) {
        s->inUse = s->buffer;
        uint8_t *p = Within(s, offset);
        if (!p) s->inUse = nullptr;
        return p;
    }
    // refused holds the length that failed, so a damaged structure is not read and reported again
    // on each call. A new length, or dldb_write_structure, lifts this.
    if (!db->file || !s->length || !s->offset || s->refused == s->length) return nullptr;

    const bool compressed = (s->length & DLDB_COMPRESSED) != 0;
    const uint32_t expanded = s->length & ~DLDB_COMPRESSED;
    // 10 bytes round up to 12. A sum that wrapped would come out below expanded and is refused
    // with the range checks.
    const uint32_t rounded = (expanded + 3u) & ~3u;
    const int32_t end = FileEnd(db->file);
    // For a compressed structure the directory gives the expanded size, which says nothing about
    // its room in the file; ExpansionPlausible looks at the stored size instead.
    if (rounded < expanded || end < 0 || s->offset > static_cast<uint32_t>(end) ||
        (!compressed && expanded > static_cast<uint32_t>(end) - s->offset) || rounded > 0x7FFFFFF0u) {
        _ZrDebugf("*dldb_load_structure: structure %ld lies outside the file", static_cast<long>(slot));
        s->refused = s->length;
        return nullptr;
    }
    if (compressed && !ExpansionPlausible(db->file, s->offset, static_cast<uint32_t>(end), expanded)) {
        /* The directory's length is what gets allocated: it must be one the block
         * can expand to. */
        _ZrDebugf("*dldb_load_structure: structure %ld is damaged (%lu bytes claimed for its block)",
                  static_cast<long>(slot), static_cast<unsigned long>(expanded));
        s->refused = s->length;
        return nullptr;
    }
    /* One longword more than the structure: a RET that ends it whatever it holds. */
    uint32_t *buffer = static_cast<uint32_t *>(_ZrAllocate(rounded + 4u));
    if (!buffer) return nullptr;
    bool ok = false;
    // Checking a compressed block has read its header, so the position must go back to the start
    // of the block.
    if (_ZrSeek(db->file, static_cast<int32_t>(s->offset), 0) >= 0) {
        if (compressed) {
            ok = dldb_uncompress(db->file, reinterpret_cast<uint8_t *>(buffer),
                                 static_cast<int32_t>(expanded));
        } else {
            // Whole longwords are requested, but the file may end inside the last one: for 10
            // bytes at the end, 12 are asked for and 10 are enough.
            int32_t got = _ZrReadBlock(buffer, 4, static_cast<int32_t>(rounded / 4), db->file);
            ok = got >= 0 && static_cast<uint32_t>(got) >= expanded;
        }
    }
    if (!ok) {
        /* Nothing of a damaged or short structure is run: it stays unloaded. */
        _ZrFree(buffer);
        _ZrDebugf("*dldb_load_structure: cannot read structure %ld", static_cast<long>(slot));
        s->refused = s->length;
        return nullptr;
    }
    // Bytes beyond the last full longword are dropped: 10 bytes give 2 longs, and the RET
    // overwrites the third.
    const int32_t count = static_cast<int32_t>(expanded / 4);
    // The conversion runs once, on the fresh file image; later loads find the buffer already
    // converted.
    dldb_fixup_structure(db, buffer, count);
    buffer[count] = dl_ret_header();
    s->buffer = buffer;
    s->inUse = buffer;
    s->longs = count;
    if (longs) *longs = count;
    uint8_t *p = Within(s, offset);
    if (!p) s->inUse = nullptr;
    return p;
}

void dldb_release_structure(DldbRecord *db, int32_t slot) {
    if (!SlotValid(db, slot)) return;
    DldbSlot *s = &db->slots[slot];
    // The buffer stays cached, but dldb_set_structure and dldb_write_structure may replace it from
    // now on.
    if (s->buffer) s->inUse = nullptr;
}

int dldb_set_structure(DldbRecord *db, int32_t slot, const uint32_t *longs, int32_t count) {
    // The limit keeps the allocation below 2 GB: 0x1FFFFFFE longs and the RET take 0x7FFFFFFC
    // bytes.
    if (!SlotValid(db, slot) || count < 0 || (count > 0 && !longs) || count > 0x1FFFFFFE) return 0;
    DldbSlot *s = &db->slots[slot];
    // Someone may still hold a pointer into the old buffer, so a structure in use is not replaced.
    if (s->inUse) return 0;
    uint32_t *buffer = static_cast<uint32_t *>(_ZrAllocate((static_cast<size_t>(count) + 1) * 4));
    if (!buffer) return 0;
    if (count) std::memcpy(buffer, longs, static_cast<size_t>(count) * 4);
    buffer[count] = dl_ret_header();
    // The old buffer goes after the new one is filled, so a failed allocation changes nothing and
    // longs may point into the old contents.
    FreeSlotBuffer(s);
    s->buffer = buffer;
    s->longs = count;
    // dldb_load_structure refuses slots at or above usedCount, so the count must cover this one.
    if (db->usedCount < slot + 1) db->usedCount = slot + 1;
    return 1;
}

uint32_t dldb_peek(DldbRecord *db, int32_t slot, uint32_t offset) {
    if (!SlotValid(db, slot)) return 0;
    DldbSlot *s = &db->slots[slot];
    // A structure that was in use before stays so; one loaded just for this look is released
    // again.
    const bool wasInUse = s->inUse != nullptr;
    uint8_t *base = wasInUse ? reinterpret_cast<uint8_t *>(s->inUse) : dldb_load_structure(db, slot, 0);
    if (!base) return 0;
    uint32_t value = 0;
    // At an offset equal to the length this reads the closing RET. A result of 0 can be a stored
    // value or a failure.
    if (offset <= static_cast<uint32_t>(s->longs) * 4u) value = dl_load32(base + offset);
    if (!wasInUse) dldb_release_structure(db, slot);
    return value;
}

int32_t dldb_read_data(DldbRecord *db, int32_t slot, uint32_t offset, int32_t first, int32_t most,
                       uint32_t *out) {
    if (!SlotValid(db, slot) || !out || first < 0 || most <= 0) return 0;
    DldbSlot *s = &db->slots[slot];
    const bool wasInUse = s->inUse != nullptr;
    uint8_t *base = wasInUse ? reinterpret_cast<uint8_t *>(s->inUse) : dldb_load_structure(db, slot, 0);
    if (!base) return 0;
    int32_t copied = 0;
    const uint32_t size = static_cast<uint32_t>(s->longs) * 4u;
    // The header is read through a longword pointer, so an unaligned offset copies nothing.
    if (offset % 4 == 0 && offset < size) {
        const uint32_t *header = reinterpret_cast<const uint32_t *>(base + offset);
        int32_t n = dl_count_of(header) - first;
        // Longs left in the structure after the header and the skipped ones. With 40 bytes, offset
        // 8 and first 2 this is 8 - 1 - 2 = 5, so a header that counts more cannot lead past the
        // end.
        int32_t room = static_cast<int32_t>((size - offset) / 4) - 1 - first;
        if (n > room) n = room;
        if (n > most) n = most;
        for (int32_t i = 0; i < n; ++i) out[i] = header[1 + first + i];
        copied = n > 0 ? n : 0;
    }
    if (!wasInUse) dldb_release_structure(db, slot);
    return copied;
}

/* ---- Closing ------------------------------------------------------------------- */

void dldb_free(DldbRecord *db) {
    if (!db) return;
    for (int32_t i = 0; i < db->slotCount; ++i) {
        _ZrFree(db->slots[i].buffer);
        dl_free_edit(db->slots[i].edit);
    }
    _ZrFree(db);
}

void dldb_close(DldbRecord *db) {
    if (!db) return;
    // A base other than 0 marks a library member, whose file belongs to the library and stays
    // open.
    if (db->file && db->base == 0) {
        /* Without this a written file would read back with no structures: the
         * header was created with a used count of 0. */
        if (db->writable) FinishFile(db);
        _ZrCloseFile(db->file);
    }
    dldb_free(db);
}

// Slots with an edit record lose their cached buffer, even while in use, so pointers from earlier
// loads are dead afterwards. The edit records themselves remain.
void dldb_drop_edited(DldbRecord *db) {
    if (!db) return;
    for (int32_t i = 0; i < db->slotCount; ++i)
        if (db->slots[i].edit) FreeSlotBuffer(&db->slots[i]);
}

ZrFile dldb_file_handle(const DldbRecord *db) { return db ? db->file : 0; }

/* ---- Appending ----------------------------------------------------------------- */

int32_t dldb_next_slot(DldbRecord *db, int32_t slot) {
    // dldb_chain_structure takes the 0 of a full directory as failure.
    if (!db || db->usedCount >= db->slotCount) return 0;
    int32_t next = db->usedCount++;
    if (SlotValid(db, slot)) {
        DlEditRecord *edit = db->slots[slot].edit;
        // The edit record moves to the new slot. Clearing the old pointer keeps dldb_free from
        // freeing it twice.
        db->slots[slot].edit = nullptr;
        db->slots[next].edit = edit;
        if (edit) edit->slot = next;
    }
    return next;
}

int32_t dldb_tail_length(const DlEditRecord *edit) {
    if (!edit || !edit->db || !edit->db->file || !SlotValid(edit->db, edit->slot)) return 0;
    const DldbRecord *db = edit->db;
    const DldbSlot *s = &db->slots[edit->slot];
    const uint32_t tail = static_cast<uint32_t>(db->base) + db->endOfData;
    // Only a slot still open at the end of the data has a tail to measure.
    if (s->length != 0 || s->offset != tail) return 0;
    int32_t here = _ZrTell(db->file);
    if (here < 0 || static_cast<uint32_t>(here) < tail) return 0;
    // This counts what lies between the end of finished data and the current position: 1040 - 1000
    // gives 10 longs. It holds as long as the position is where writing stopped.
    return static_cast<int32_t>((static_cast<uint32_t>(here) - tail) / 4);
}

int32_t dldb_chain_structure(DldbRecord *db, int32_t slot) {
    if (!db || !db->file || !SlotValid(db, slot)) return 0;
    // The edit record of the old slot moves along, so editing goes on in the new one.
    int32_t next = dldb_next_slot(db, slot);
    if (!next) return 0;

    uint8_t jump[8] = {0x00, 0x08, 0x00, 0x01};
    // The second longword of the jump is the number of the next slot, in file order.
    dl_put_be32(jump + 4, static_cast<uint32_t>(next));
    _ZrWriteBlock(jump, 1, sizeof jump, db->file);
    db->endOfData = static_cast<uint32_t>(_ZrTell(db->file) - db->base);

    DldbSlot *old = &db->slots[slot];
    const uint32_t relative = old->offset - static_cast<uint32_t>(db->base);
    // The length runs from the start of the old structure to behind the jump: from 1000 to 1048 it
    // is 48 bytes, or 12 longwords.
    const uint32_t length = db->endOfData - relative;
    WriteEntry(db, slot, length, relative);
    _ZrDebugf("Structure %3ld really uses %ld longwords", static_cast<long>(slot),
              static_cast<long>(length / 4));
    old->length = length;
    // Length 0 and an offset at the end of data mark the new slot as the open tail that
    // dldb_tail_length and FinishFile look for.
    db->slots[next].offset = static_cast<uint32_t>(db->base) + db->endOfData;
    db->slots[next].length = 0;
    // WriteEntry left the position in the directory; further output must continue at the tail.
    _ZrSeek(db->file, static_cast<int32_t>(db->base + db->endOfData), 0);
    return next;
}

int dldb_write_structure(DldbRecord *db, int32_t slot, const uint32_t *longs, int32_t count) {
    if (!SlotValid(db, slot) || !db->file || !db->writable || count <= 0 || !longs || count > 0x1FFFFFFE)
        return 0;
    DldbSlot *s = &db->slots[slot];
    if (s->inUse) return 0;
    uint32_t *copy = static_cast<uint32_t *>(_ZrAllocate(static_cast<size_t>(count) * 4));
    if (!copy) return 0;
    // The conversion to file order works in place, so it is done on a copy and the caller's longs
    // stay as they are.
    std::memcpy(copy, longs, static_cast<size_t>(count) * 4);
    dl_structure_to_file(copy, count);

    // The structure goes behind the existing data even if the slot had one before; the old bytes
    // stay in the file without an entry.
    const uint32_t at = static_cast<uint32_t>(db->base) + db->endOfData;
    const uint32_t bytes = static_cast<uint32_t>(count) * 4u;
    bool ok = at <= 0x7FFFFFFFu && _ZrSeek(db->file, static_cast<int32_t>(at), 0) >= 0 &&
              _ZrWriteBlock(copy, 4, count, db->file) == static_cast<int32_t>(bytes);
    _ZrFree(copy);
    // The entry follows the data, so if writing the data fails the directory still describes the
    // old structure. The slot in memory changes after both have succeeded.
    if (!ok || !WriteEntry(db, slot, bytes, db->endOfData)) return 0;
    // Without this the next load would return the cached old contents.
    FreeSlotBuffer(s);
    s->length = bytes;
    s->offset = at;
    // A replacement of the same length as a refused structure would otherwise stay refused.
    s->refused = 0;
    db->endOfData += bytes;
    if (db->usedCount < slot + 1) db->usedCount = slot + 1;
    _ZrSeek(db->file, static_cast<int32_t>(at + bytes), 0);
    return 1;
}
