/* Copy and paste of a text object's selection. The private format is a binary
 * metafile holding one text stream; plain text is rendered from it only when a
 * receiver asks. Pasting plays a stream (or rich text) into a callback device whose
 * paragraph operations rebuild paragraphs and character attributes at the caret. */
#include "app/textclip.h"

#include <cstring>
#include <new>
#include <string>

#include "graphics/fonts/fonts.h"
#include "fills/fills.h"
#include "filters/filters.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/mfwriters.h"
#include "metafile/players/players.h"
#include "text/textengine.h"
#include "drawing/drawing.h"
#include "base/base.h"
#include "ui/ui.h"

namespace {

/* Callback results. */
constexpr int32_t kCallbackDone = 0;
// Returned when a callback gets no record or no data, finds no paragraph at the caret, or has its
// change refused by the text engine. PasteStream counts a playback as good only when it ends with
// zero.
constexpr int32_t kPasteFailed = 100;
constexpr int32_t kCollectNoMemory = 201;

/* The undo action a paste records (its name is the string of that type). */
constexpr int kUndoPaste = 6;

// Registering a name again yields the same number, so the value needs no cache. A missing or empty
// string resource falls back to the built-in name, which must then match in both copying and
// pasting.
UINT RegisteredFormat(unsigned id, const char *fallback) {
    const char *name = LoadStr(id);
    return RegisterClipboardFormatA(name && *name ? name : fallback);
}

// The callback table stores one pointer type although its entries differ in signature. The
// compiler no longer checks the parameters after this cast, so each function must match the slot
// it is put in.
template <typename F>
UdxCallbackProc Entry(F f) {
    return reinterpret_cast<UdxCallbackProc>(f);
}

// The table carries its context as a 32-bit word, and FromUser turns it back. The round trip keeps
// the whole pointer only where pointers are 32 bits wide.
uint32_t UserWord(void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
template <typename T>
T *FromUser(uint32_t user) {
    return reinterpret_cast<T *>(static_cast<uintptr_t>(user));
}

// Put in the capability slot of both the collecting and the pasting table, so whatever the player
// asks about is reported as supported.
int32_t AnswerEverything(uint32_t, int, const void *) { return 1; }

/* The clipboard data object's record. */
struct ClipRecord {
    // Owned by the record: receivers of the private format only borrow it, and the release call of
    // RenderTextClipboardFormat frees it.
    HGLOBAL stream;
};

/* ---- Writing the text stream ---- */

int WriteSelectionStream(TextObject *o, UdxFront *ctx) {
    if (UdxBeginTextStream(ctx, IsFreeText(o)) != 0) return 0;
    int ok = 1;
    int32_t sp, sc, ep, ec;
    const TextSelection &s = o->editState->selection;
    GetTextSelectionStart(&s, &sp, &sc);
    GetTextSelectionEnd(&s, &ep, &ec);
    // A bare caret has anchor and caret equal. Nothing is rendered then, but the stream is still
    // begun and ended, and the result is success.
    const bool selected = s.anchorParagraph != s.caretParagraph || s.anchorChar != s.caretChar;
    if (selected && sp >= 0 && ep < o->paragraphs.count) {
        for (int32_t p = sp; ok && p <= ep; ++p) {
            TextParagraph *para = o->paragraphs.items[p];
            // Both bounds are inclusive. A selection from paragraph 1, character 3 to paragraph 2,
            // character 5 renders paragraph 1 from 3 to its last character, then paragraph 2 from
            // 0 to 4.
            const int32_t first = p == sp ? sc : 0;
            const int32_t last = p == ep ? ec - 1 : para->charCount - 1;
            ok = para->RenderToUdx(ctx, first, last);
        }
    }
    // Runs even after a paragraph failed, so that a begun stream is ended; the earlier failure
    // stays in ok.
    if (UdxEndTextStream(ctx) != 0) ok = 0;
    return ok;
}

/* ---- Plain text ---- */

struct TextCollectContext {
    HGLOBAL block;
    // Bytes of text so far, without the terminator. Between calls length + 1 stays within
    // capacity, so the terminator has room.
    uint32_t length;
    uint32_t capacity;
    UdxCallbackTable *table;
    // Points at a local variable of BuildTextClipboardPlainText, so the device has to be closed
    // before that function returns.
    HGLOBAL *result;
    // Once set, CollectClose drops the text gathered so far instead of handing over a part of it.
    bool failed;
};

/* Room for `more` bytes and the terminator; the block grows geometrically. */
bool Reserve(TextCollectContext *c, uint32_t more) {
    const uint32_t need = c->length + more + 1;
    if (need <= c->capacity) return true;
    // With length 10, capacity 16 and 6 more bytes, need is 17 and the block grows to 32. From
    // capacity 1 with 20 more bytes, doubling gives only 2, so need itself, 21, is used.
    uint32_t size = c->capacity * 2;
    if (size < need) size = need;
    HGLOBAL grown = GlobalReAlloc(c->block, size, GMEM_MOVEABLE);
    if (!grown) {
        // A failed GlobalReAlloc leaves the old block as it was, so the text can still be moved by
        // hand into a new one. The copy takes length + 1 bytes to bring the terminator along.
        grown = GlobalAlloc(GMEM_MOVEABLE, size);
        if (!grown) return false;
        void *to = GlobalLock(grown);
        const void *from = GlobalLock(c->block);
        if (to && from) std::memcpy(to, from, c->length + 1);
        GlobalUnlock(c->block);
        GlobalUnlock(grown);
        // The context keeps the old block here, so CollectClose still has one valid block to free.
        if (!to || !from) {
            GlobalFree(grown);
            return false;
        }
        GlobalFree(c->block);
    }
    c->block = grown;
    c->capacity = size;
    return true;
}

int32_t CollectCodes(TextCollectContext *c, int count, const uint16_t *codes) {
    if (count <= 0 || !codes) return kCallbackDone;
    // Two bytes a code is the upper bound, a lead and a trail byte. Reserving comes before locking
    // because growing may move the block and needs it unlocked.
    if (!Reserve(c, static_cast<uint32_t>(count) * 2)) {
        c->failed = true;
        return kCollectNoMemory;
    }
    char *text = static_cast<char *>(GlobalLock(c->block));
    if (!text) {
        c->failed = true;
        return kCollectNoMemory;
    }
    // Codes above 255 become their lead and trail bytes, as the font mapper writes them.
    for (int i = 0; i < count; ++i) {
        char bytes[3];
        // Codes are converted one at a time, as a string of one code and a zero. A zero code or
        // one the mapper can't convert is thus left out alone, without cutting off the rest of the
        // run.
        const uint16_t one[2] = {codes[i], 0};
        if (!codes[i] || !FMCodesToMultiByte(one, bytes, 1)) continue;
        for (const char *b = bytes; *b; ++b) text[c->length++] = *b;
    }
    // Terminated after each run, so the block is a complete string whenever the device is closed.
    text[c->length] = 0;
    GlobalUnlock(c->block);
    return kCallbackDone;
}

// Runs when the callback device is destroyed. It hands over the block, or null after a failure,
// and frees the context and its table, so neither may be touched afterwards.
int32_t CollectClose(uint32_t user) {
    TextCollectContext *c = FromUser<TextCollectContext>(user);
    if (c->failed) {
        GlobalFree(c->block);
        *c->result = nullptr;
    } else {
        // CollectParagraphEnd adds CR LF after the last paragraph too. Two paragraphs "ab" and
        // "cd" arrive as 8 bytes, and dropping the final pair leaves 6: "ab", CR LF, "cd".
        if (char *text = static_cast<char *>(GlobalLock(c->block))) {
            // The CR LF that ended the last paragraph.
            if (c->length > 1 && text[c->length - 2] == '\r' && text[c->length - 1] == '\n') c->length -= 2;
            text[c->length] = 0;
            GlobalUnlock(c->block);
        }
        *c->result = c->block;
    }
    delete c->table;
    delete c;
    return kCallbackDone;
}

// Takes only the codes of a positioned text run; place, font and matrix mean nothing in plain
// text. No line break is added for it.
int32_t CollectWideText(uint32_t user, const UdxStyle *, int32_t, int32_t, int32_t, int32_t, const AffineMatrix *,
                        const POINT *, const uint16_t *codes, int count, const WorldRect *) {
    return CollectCodes(FromUser<TextCollectContext>(user), count, codes);
}

int32_t CollectParagraphEnd(uint32_t user) {
    static const uint16_t crlf[2] = {13, 10};
    return CollectCodes(FromUser<TextCollectContext>(user), 2, crlf);
}

int32_t CollectCharacters(uint32_t user, int count, const void *data, const int32_t *) {
    return CollectCodes(FromUser<TextCollectContext>(user), count, static_cast<const uint16_t *>(data));
}

/* ---- Pasting ---- */

struct TextPasteContext {
    TextObject *object;
    // Read once before the paste starts. It decides in PasteBeginParagraph whether later
    // paragraphs become real paragraphs or carriage returns.
    bool freeText;
    UdxCallbackTable *table;
    // PasteStream reads this after playback: above zero means that a pasted paragraph was split
    // off and has to be joined to the text before it.
    int32_t paragraphs;  // begun so far
    // Set from the last code of a character run, so that the next piece of free text doesn't get a
    // second carriage return.
    bool endedWithReturn;
};

// Looked up afresh in each callback, because breaks and typing move the caret to other paragraphs.
// Null when the caret's index lies outside the list.
TextParagraph *CaretParagraph(TextObject *o) {
    const int32_t p = o->editState->selection.caretParagraph;
    return p >= 0 && p < o->paragraphs.count ? o->paragraphs.items[p] : nullptr;
}

WFillHandle *FillFrom(TextObject *o, const FillRecord *record) { return record ? CreateTextFill(o, record, 0) : nullptr; }
WOutlineHandle *OutlineFrom(const OutlineRecord *record) {
    return record ? WOutlineHandle::ConstructFromRecord(nullptr, record) : nullptr;
}

/* A paragraph record of the stream as a format record naming every group it carries;
 * the handles it holds are new. */
void FormatFromParagraphRecord(TextObject *o, const TextParagraphRecord &r, TextFormatRecord *f) {
    // Zeroing comes first so that absent handles are null, which ReleaseFormatHandles may delete
    // without harm.
    std::memset(f, 0, sizeof *f);
    f->fill = FillFrom(o, r.fill);
    f->outline = OutlineFrom(r.outline);
    f->font = r.font;
    f->verticalShift = r.verticalShift;
    f->horizontalShift = r.horizontalShift;
    f->charAngle = r.charAngle;
    f->alignment = r.alignment;
    // The spacing values are known by position alone; this list is the mapping, and its order must
    // agree with whatever fills the record.
    f->charSpacing = r.spacing[0];
    f->boundarySpacing = r.spacing[1];
    f->wordSpacing = r.spacing[2];
    f->lineSpacing = static_cast<uint32_t>(r.spacing[3]);
    f->spaceBefore = static_cast<uint32_t>(r.spacing[4]);
    f->spaceAfter = static_cast<uint32_t>(r.spacing[5]);
    f->maxCharSpacing = r.spacing[6];
    f->minWordSpacing = r.spacing[7];
    f->maxWordSpacing = r.spacing[8];
    f->spacingUnit = static_cast<uint32_t>(r.spacing[9]);
    std::memcpy(f->decorations, r.decorations, sizeof f->decorations);
    f->tabs = r.tabs;
    if (r.hasBullet) {
        f->bullet.present = 1;
        f->bullet.font = r.bulletFont;
        f->bullet.code = static_cast<uint16_t>(r.bulletCode);
        f->bullet.verticalShift = r.bulletVerticalShift;
        f->bullet.attr2 = r.bulletHorizontalShift;
        f->bullet.charAngle = r.bulletAngle;
        f->bullet.fill = FillFrom(o, r.bulletFill);
        f->bullet.outline = OutlineFrom(r.bulletOutline);
    }
    std::memcpy(f->indents, r.indents, sizeof f->indents);
    f->hyphenation = r.hyphenation;
    std::memcpy(f->trailer, r.trailer, sizeof f->trailer);
    // Fill and outline are named only when their handles were really made, so the mask never
    // announces a handle that is null.
    f->groupMask = TF_ANY_FONT | TF_PLACEMENT | (f->fill ? TF_FILL : 0u) | (f->outline ? TF_OUTLINE : 0u);
    MarkParagraphGroups(f, 1, 0);
}

/* The stream's metafile keeps no tab leader, no fallback faces of a font named alone and
 * no bullet block of a paragraph without a bullet: those come from the paragraph's own
 * style, so that a pasted paragraph keeps the style it had where it was copied. */
void KeepWhatTheStreamDropped(const TextParagraph *p, TextFormatRecord *f) {
    TextStyleAccess style(p, p->styleNumber);
    const TextFormatRecord *s = style.Get();
    f->tabs.leaderSpacing = s->tabs.leaderSpacing;
    f->tabs.leaderChar = s->tabs.leaderChar;
    // A font with this word set brings its own fallback faces, so only the others take them from
    // the style.
    if (!f->font.reserved) {
        f->font.face2 = s->font.face2, f->font.face3 = s->font.face3;
        f->font.style2 = s->font.style2, f->font.style3 = s->font.style3;
    }
    // The style's bullet is copied whole for its settings, then marked absent. Its handles must be
    // cleared because they belong to the style: ReleaseFormatHandles would otherwise delete them
    // on a failed paste.
    if (!f->bullet.present) {
        f->bullet = s->bullet;
        f->bullet.present = 0;
        f->bullet.fill = nullptr;
        f->bullet.outline = nullptr;
    }
}

// For the failure path only. Once BeginPastedParagraph accepts the record, nothing here frees the
// handles any more.
void ReleaseFormatHandles(TextFormatRecord *f) {
    delete f->fill;
    delete f->outline;
    delete f->bullet.fill;
    delete f->bullet.outline;
}

void PlaceCaretAtEnd(TextObject *o) {
    TextSelection &s = o->editState->selection;
    const int32_t p = s.caretParagraph;
    if (p < 0 || p >= o->paragraphs.count) return;
    // Anchor and caret end up at the same place, so no selection is left and the next insertion
    // follows the pasted text.
    s.anchorParagraph = p;
    s.anchorChar = s.caretChar = o->paragraphs.items[p]->charCount;
}

// Runs when PasteStream destroys the device. It ends the paragraph at the caret, then frees the
// context and the table, so anything needed from the context must be read before.
int32_t PasteClose(uint32_t user) {
    TextPasteContext *c = FromUser<TextPasteContext>(user);
    if (TextParagraph *p = CaretParagraph(c->object)) EndPastedParagraph(p);
    delete c->table;
    delete c;
    return kCallbackDone;
}

int32_t PasteBeginParagraph(uint32_t user, int32_t word) {
    TextPasteContext *c = FromUser<TextPasteContext>(user);
    TextObject *o = c->object;
    const TextParagraphRecord *r = reinterpret_cast<const TextParagraphRecord *>(static_cast<intptr_t>(word));
    if (!r) return kPasteFailed;
    c->paragraphs++;
    TextFormatRecord format;
    // Ordinary text gets a new paragraph for each one in the stream. Free text does so only for
    // the first, which PasteStream later joins to the text before it.
    if (!c->freeText || c->paragraphs == 1) {
        FormatFromParagraphRecord(o, *r, &format);
        const int broken = InsertParagraphBreak(o, nullptr);
        TextParagraph *p = CaretParagraph(o);
        // Has to follow the break, since the style consulted is that of the paragraph the break
        // has just made the caret's.
        if (p) KeepWhatTheStreamDropped(p, &format);
        // Results 1 and 4 of the insert calls count as failure throughout the paste. The handles
        // were made before the break, so each of these failures has to release them.
        if (broken == 1 || broken == 4 || !p || !BeginPastedParagraph(p, &format)) {
            ReleaseFormatHandles(&format);
            return kPasteFailed;
        }
        return kCallbackDone;
    }
    // Free text stays one paragraph: later pieces follow a carriage return.
    if (!c->endedWithReturn) {
        // Pieces "ab" and "cd" become "ab", code 13, "cd". If the first piece already ended in 13,
        // none is typed and the line break isn't doubled.
        const int typed = InsertTextChar(o, 13, nullptr, nullptr);
        if (typed == 1 || typed == 4) return kPasteFailed;
    }
    c->endedWithReturn = false;
    // A record with an empty group mask: later pieces bring no paragraph format of their own, only
    // characters and their attributes.
    std::memset(&format, 0, sizeof format);
    TextParagraph *p = CaretParagraph(o);
    return p && BeginPastedParagraph(p, &format) ? kCallbackDone : kPasteFailed;
}

int32_t PasteEndParagraph(uint32_t user) {
    TextPasteContext *c = FromUser<TextPasteContext>(user);
    TextParagraph *p = CaretParagraph(c->object);
    return p && EndPastedParagraph(p) ? kCallbackDone : kPasteFailed;
}

int32_t PasteCharInfo(uint32_t user, int32_t word) {
    TextPasteContext *c = FromUser<TextPasteContext>(user);
    const TextCharInfoRecord *r = reinterpret_cast<const TextCharInfoRecord *>(static_cast<intptr_t>(word));
    TextParagraph *p = CaretParagraph(c->object);
    if (!r || !p) return kPasteFailed;
    TextCharAttr e;
    std::memset(&e, 0, sizeof e);
    // Only the override flags are taken from the stream; other bits in the word are dropped.
    e.attrFlags = static_cast<uint32_t>(r->attrFlags) & CA_OVERRIDES;
    e.face = r->face;
    e.styleWord = r->styleWord;
    e.size = r->size;
    e.charAngle = r->charAngle;
    e.horizontalShift = r->horizontalShift;
    e.verticalShift = r->verticalShift;
    e.fill = (e.attrFlags & CA_FILL) ? FillFrom(c->object, r->fill) : nullptr;
    e.outline = (e.attrFlags & CA_OUTLINE) ? OutlineFrom(r->outline) : nullptr;
    // Flag and handle must agree: where no handle could be made, the override is withdrawn and the
    // attribute goes in without it.
    if (!e.fill) e.attrFlags &= ~static_cast<uint32_t>(CA_FILL);
    if (!e.outline) e.attrFlags &= ~static_cast<uint32_t>(CA_OUTLINE);
    // An accepted attribute keeps the new handles; a refused one leaves them to be deleted here.
    if (AddPastedAttribute(p, &e)) return kCallbackDone;
    delete e.fill;
    delete e.outline;
    return kPasteFailed;
}

int32_t PasteCharacters(uint32_t user, int count, const void *data, const int32_t *words) {
    TextPasteContext *c = FromUser<TextPasteContext>(user);
    TextParagraph *p = CaretParagraph(c->object);
    const uint16_t *codes = static_cast<const uint16_t *>(data);
    // An empty run may come without data and counts as success; a run with a count but no codes is
    // a failure.
    if (!p || (count > 0 && !codes)) return kPasteFailed;
    if (count <= 0) return kCallbackDone;
    const int ok = AppendPastedCodes(p, count, codes, words);
    // Appending works on the paragraph, not the caret, so the caret is moved behind the new codes
    // here. The next paragraph break or carriage return is inserted at that place.
    PlaceCaretAtEnd(c->object);
    c->endedWithReturn = codes[count - 1] == 13;
    c->object->editState->editFlags |= TEXT_EDIT_MODIFIED | TEXT_EDIT_SELECTION_MOVED;
    return ok ? kCallbackDone : kPasteFailed;
}

int32_t PasteWideText(uint32_t user, const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                      int32_t rotation, const AffineMatrix *, const POINT *, const uint16_t *codes, int count,
                      const WorldRect *) {
    TextPasteContext *c = FromUser<TextPasteContext>(user);
    TextFormatRecord f;
    std::memset(&f, 0, sizeof f);
    // Text that arrives without a paragraph record is typed at the caret instead, with only face,
    // style, size and angle, plus the colours when given.
    f.groupMask = TF_FACE | TF_STYLE_PARTS | TF_STYLE_BIT31 | TF_SIZE | TF_ANGLE;
    f.font.face = face;
    f.font.styleWord = static_cast<uint32_t>(styleBits);
    f.font.size = size;
    f.charAngle = rotation;
    // Both or neither: a style with only a fill or only an outline changes no colours.
    if (style && style->fill && style->outline) {
        f.fill = FillFrom(c->object, style->fill);
        f.outline = OutlineFrom(style->outline);
        f.groupMask |= TF_FILL | TF_OUTLINE;
    }
    int32_t result = kCallbackDone;
    for (int i = 0; i < count && codes; ++i) {
        // The format goes with the first character alone; the rest are typed with none. Its
        // handles remain this function's own and are deleted straight after that call.
        const int typed = InsertTextChar(c->object, codes[i], nullptr, i == 0 ? &f : nullptr);
        if (i == 0) {
            delete f.fill;
            delete f.outline;
        }
        if (typed == 1 || typed == 4) {
            result = kPasteFailed;
            break;
        }
    }
    // The loop never ran in this case, so the handles were not deleted there. The condition is the
    // exact opposite of the loop's entry, which keeps them from being deleted twice.
    if (count <= 0 || !codes) {
        delete f.fill;
        delete f.outline;
    }
    return result;
}

/* The paste as one undo action: copies of the paragraphs it may change are taken
 * before anything changes; the number of paragraphs it added is set when it ends. */
class PasteUndo {
public:
    // The order matters: the paste's own record is pushed first, then recording is suspended so
    // that the many small edits of the paste add none. The record is remembered as the top of the
    // undo stack for the destructor to complete.
    PasteUndo(TextObject *o, int32_t first, int32_t last) : object_(o), before_(o->paragraphs.count) {
        removed_ = last - first + 1;
        if (TextUndoRecording(o) && PushTextUndo(o, kUndoPaste, TEXT_UNDO_INSERTING, first, last)) {
            TextUndoManager *m = static_cast<TextUndoManager *>(o->undoManager);
            record_ = m->undoStack.items[m->undoStack.count - 1];
        }
        SuspendTextUndo(o);
    }
    ~PasteUndo() {
        ResumeTextUndo(object_);
        if (!record_) return;
        // Going from 5 paragraphs to 7 stores 2. If 3 of 5 were replaced and 3 remain, added is -2
        // and 3 - (5 - 3) is 1, so the record becomes a removal of 2. If 4 remain, the test gives
        // 2 and the history is cleared.
        const int32_t added = object_->paragraphs.count - before_;
        if (added >= 0) {
            record_->paragraphCount = added;
        } else if (object_->paragraphs.count - (before_ - removed_) == 1) {
            // Several paragraphs became one: restored as a join is.
            record_->kind = TEXT_UNDO_REMOVING;
            record_->paragraphCount = -added;
        } else {
            // No record restores this change exactly; none is better than a wrong one.
            ClearTextUndoHistory(object_);
        }
    }
    PasteUndo(const PasteUndo &) = delete;
    PasteUndo &operator=(const PasteUndo &) = delete;

private:
    TextObject *object_;
    int32_t before_;
    int32_t removed_ = 1;
    TextUndoRecord *record_ = nullptr;
};

/* Steps 1 to 8 of a stream paste; rich text keeps the selection's text. 1 when the
 * pasted text was joined into place. */
int PasteStream(TextObject *o, HGLOBAL data, bool richText) {
    // Until the device exists, the context and the table are freed here on failure; afterwards
    // PasteClose frees both.
    TextPasteContext *c = new (std::nothrow) TextPasteContext{o, IsFreeText(o) != 0, nullptr, 0, false};
    UdxCallbackTable *table = new (std::nothrow) UdxCallbackTable;
    if (!c || !table) {
        delete c;
        delete table;
        return 0;
    }
    // Slots not filled in below stay null.
    std::memset(table, 0, sizeof *table);
    table->entries[UDX_CB_CLOSE] = Entry(PasteClose);
    table->entries[UDX_CB_QUERY_CAPABILITY] = Entry(AnswerEverything);
    table->entries[UDX_CB_SIMPLE_WIDE_TEXT] = Entry(PasteWideText);
    table->entries[UDX_CB_BEGIN_PARAGRAPH] = Entry(PasteBeginParagraph);
    table->entries[UDX_CB_END_PARAGRAPH] = Entry(PasteEndParagraph);
    table->entries[UDX_CB_CHAR_INFO] = Entry(PasteCharInfo);
    table->entries[UDX_CB_CHARACTERS] = Entry(PasteCharacters);
    table->userData = UserWord(c);
    c->table = table;
    UdxFront *device = UdxCreate(UDX_DEV_CALLBACK, table);
    if (!device) {
        delete c;
        delete table;
        return 0;
    }
    WaitCursorBegin();
    MetaStream stream;
    std::memset(&stream, 0, sizeof stream);
    const bool streamOpen = !richText && OpenMetaStream(data, META_MEMORY_STREAM, 1, &stream);

    TextSelection &s = o->editState->selection;
    if (!richText && HasTextSelection(o)) {
        DeleteTextRange(o, nullptr, 1);
    } else {
        // The selected text stays (rich text, or no selection in force): the paste goes
        // in at the caret.
        s.anchorParagraph = s.caretParagraph;
        s.anchorChar = s.caretChar;
    }
    // Taken after the selection is deleted: this is where the first half of the split paragraph
    // ends and the pasted text begins.
    const int32_t P = s.caretParagraph, C = s.caretChar;
    const int broken = InsertParagraphBreak(o, nullptr);
    // The break leaves the caret in the second half, so it goes back to the end of the first.
    // Pasted paragraphs then land between the halves: "abc|def" with "X" and "YZ" gives "abc",
    // "X", "YZ", "def".
    const bool placed = broken != 1 && broken != 4 && SetTextCaretPosition(o, nullptr, P, C) == 1;
    bool played = false;
    if (placed) {
        // A progress window the paste runs under shows the reading.
        if (richText) played = PasteRtfText(device, data, ProgressWindowCallback) == 0;
        else played = streamOpen && UdxPlayEmbeddedMetafile(device, &stream) == 0;
    }
    int joined = 0;
    if (placed && played) {
        // The last pasted paragraph takes the second half of the split one.
        DeleteTextRange(o, nullptr, 2);
        // The end of the pasted text, noted before the caret goes back for the second join. In the
        // example it is paragraph 2, character 2, in "YZdef".
        int32_t P2 = s.caretParagraph, C2 = s.caretChar;
        joined = 1;
        // With no paragraph begun, the text was typed straight into the first half and the join
        // above already completed it.
        if (c->paragraphs > 0) {
            SetTextCaretPosition(o, nullptr, P, C);
            const int32_t count = o->paragraphs.count;
            DeleteTextRange(o, nullptr, 2);
            // Joining "abc" and "X" moves later paragraphs up by one, so the caret's 2 becomes 1.
            // Had only "X" been pasted, the caret at paragraph 1, character 1 would itself be in
            // the joined paragraph: it becomes paragraph 0, character 1 + 3 = 4.
            if (o->paragraphs.count < count) {
                if (P2 == P + 1) C2 += C;
                P2--;
            }
            joined = SetTextCaretPosition(o, nullptr, P2, C2) == 1;
        }
    }
    if (streamOpen) CloseMetaStream(&stream);
    // Runs PasteClose, which deletes the context, so it must stay below the last use of c.
    UdxDestroy(device);
    WaitCursorEnd();
    return joined;
}

/* A zero-terminated copy of plain text that may lack its terminator. */
std::string PlainText(HGLOBAL data) {
    const char *p = static_cast<const char *>(GlobalLock(data));
    if (!p) return std::string();
    const SIZE_T size = GlobalSize(data);
    // Reading stops at the first zero or at the end of the block, whichever comes first. A block
    // that can't be locked gives an empty string.
    const std::string text(p, strnlen(p, size));
    GlobalUnlock(data);
    return text;
}

}  // namespace

UINT TextClipStreamFormat(void) { return RegisteredFormat(TEXT_CLIP_STREAM_NAME, "Norva Text Stream"); }
UINT TextClipRtfFormat(void) { return RegisteredFormat(TEXT_CLIP_RTF_NAME, "Rich Text Format"); }

HGLOBAL WriteTextClipboardData(TextObject *o) {
    if (!o || !o->editState) return nullptr;
    MetaStream stream;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream)) return nullptr;
    UdxBinaryMetafileDeviceData options;
    std::memset(&options, 0, sizeof options);
    options.stream = &stream;
    SendTextClientBlock(o, &options.hostCallbacks);
    options.wide = 1;
    UdxFront *ctx = UdxCreate(UDX_DEV_BINARY_META, &options);
    int ok = ctx != nullptr;
    if (ctx) {
        // The metafile is finished and the device destroyed even when writing the selection
        // failed; any failure on the way makes the block be freed below.
        ok = WriteSelectionStream(o, ctx);
        if (UdxFinishBinaryMetafile(ctx) != 0) ok = 0;  // a stream that would not read again
        UdxDestroy(ctx);
    }
    CloseMetaStream(&stream);
    HGLOBAL block = static_cast<HGLOBAL>(stream.memory);
    // The block goes to callers as a plain handle, so it is unlocked before it is freed or handed
    // on.
    if (block) GlobalUnlock(block);
    if (!ok || !block) {
        if (block) GlobalFree(block);
        return nullptr;
    }
    return block;
}

HGLOBAL BuildTextClipboardPlainText(HGLOBAL streamData) {
    if (!streamData) return nullptr;
    // One zero byte is already a valid empty string, with length 0 and capacity 1. A stream
    // without text therefore gives an empty result rather than null.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 1);
    TextCollectContext *c = new (std::nothrow) TextCollectContext{block, 0, 1, nullptr, nullptr, false};
    UdxCallbackTable *table = new (std::nothrow) UdxCallbackTable;
    if (!block || !c || !table) {
        if (block) GlobalFree(block);
        delete c;
        delete table;
        return nullptr;
    }
    WaitCursorBegin();
    HGLOBAL result = nullptr;
    std::memset(table, 0, sizeof *table);
    table->entries[UDX_CB_CLOSE] = Entry(CollectClose);
    table->entries[UDX_CB_QUERY_CAPABILITY] = Entry(AnswerEverything);
    table->entries[UDX_CB_SIMPLE_WIDE_TEXT] = Entry(CollectWideText);
    table->entries[UDX_CB_END_PARAGRAPH] = Entry(CollectParagraphEnd);
    table->entries[UDX_CB_CHARACTERS] = Entry(CollectCharacters);
    table->userData = UserWord(c);
    c->table = table;
    c->result = &result;
    bool played = false;
    if (UdxFront *device = UdxCreate(UDX_DEV_CALLBACK, table)) {
        MetaStream stream;
        if (OpenMetaStream(streamData, META_MEMORY_STREAM, 1, &stream)) {
            played = UdxPlayEmbeddedMetafile(device, &stream) == 0;
            CloseMetaStream(&stream);
        }
        UdxDestroy(device);  // the close entry hands over the block
    } else {
        // Without a device the close entry never runs, so the block, the context and the table are
        // freed here.
        GlobalFree(block);
        delete c;
        delete table;
    }
    // Closing hands over whatever was collected, even when playback broke off. Such partial text
    // is thrown away.
    if (!played && result) {
        GlobalFree(result);
        result = nullptr;
    }
    WaitCursorEnd();
    return result;
}

HGLOBAL CALLBACK RenderTextClipboardFormat(int release, UINT format, void *data, int *receiverOwns) {
    ClipRecord *record = static_cast<ClipRecord *>(data);
    // The release call comes with the same record as the rendering calls and ends its life; it
    // must be the last use.
    if (release) {
        if (record) {
            if (record->stream) GlobalFree(record->stream);
            delete record;
        }
        return nullptr;
    }
    if (!record) return nullptr;
    if (format == CF_TEXT) {
        // Each request builds a new block from the stream, so the receiver is told to free it.
        if (receiverOwns) *receiverOwns = 1;
        return BuildTextClipboardPlainText(record->stream);
    }
    if (format == TextClipRtfFormat()) {
        if (receiverOwns) *receiverOwns = 1;
        return nullptr;
    }
    if (format == TextClipStreamFormat()) {
        // The record's own block is lent out and must survive for later requests, so the receiver
        // must not free it.
        if (receiverOwns) *receiverOwns = 0;
        return record->stream;
    }
    return nullptr;
}

int CopyTextToClipboard(TextObject *o) {
    // The stream is written at the moment of copying, so later edits of the text don't change what
    // is pasted.
    HGLOBAL data = WriteTextClipboardData(o);
    if (!data) return 0;
    ClipRecord *record = new (std::nothrow) ClipRecord{data};
    if (!record) {
        GlobalFree(data);
        return 0;
    }
    // The private format is listed first because GetTextClipboardData takes the first one it
    // knows; a paste here thus keeps the formatting instead of falling to plain text.
    const WORD formats[2] = {static_cast<WORD>(TextClipStreamFormat()), CF_TEXT};
    // A refused object is released at once, and the record with it.
    return SetClipboardDataObject(formats, 2, record, RenderTextClipboardFormat);
}

int GetTextClipboardData(HGLOBAL *handle, UINT *format, IDataObject *data) {
    if (handle) *handle = nullptr;
    IDataObject *source = data;
    // OleGetClipboard returns a reference that is released at the end; an object passed in by the
    // caller is not released.
    if (!source && (FAILED(OleGetClipboard(&source)) || !source)) return 0;
    const UINT stream = TextClipStreamFormat(), rtf = TextClipRtfFormat();
    FORMATETC found = {};
    bool have = false;
    IEnumFORMATETC *list = nullptr;
    if (SUCCEEDED(source->EnumFormatEtc(DATADIR_GET, &list)) && list) {
        FORMATETC fe;
        ULONG got = 0;
        // The offerer's order decides.
        while (!have && list->Next(1, &fe, &got) == S_OK && got == 1) {
            const UINT f = fe.cfFormat;
            if ((f == stream || f == rtf || f == CF_TEXT) && (fe.tymed & TYMED_HGLOBAL)) {
                found = fe;
                // The enumerator's device description is freed a few lines below, so the kept copy
                // must not point to it. The medium is narrowed to global memory, the one kind that
                // is read here.
                found.ptd = nullptr;
                found.tymed = TYMED_HGLOBAL;
                have = true;
            }
            CoTaskMemFree(fe.ptd);
        }
        list->Release();
    }
    if (have && handle) {
        STGMEDIUM medium = {};
        // Reached only when the caller wants the data; a call without handle stops at the format
        // test and fetches nothing.
        have = SUCCEEDED(source->GetData(&found, &medium)) && medium.tymed == TYMED_HGLOBAL && medium.hGlobal;
        if (have) {
            // A copy of the caller's own, whoever owns the medium.
            const SIZE_T size = GlobalSize(medium.hGlobal);
            // An empty source still gets one byte, because a movable block of size zero can't be
            // locked and would look like a failure.
            HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
            const void *from = GlobalLock(medium.hGlobal);
            void *to = copy ? GlobalLock(copy) : nullptr;
            if (from && to) std::memcpy(to, from, size);
            if (to) GlobalUnlock(copy);
            if (from) GlobalUnlock(medium.hGlobal);
            if (!from || !to) {
                if (copy) GlobalFree(copy);
                have = false;
            } else {
                *handle = copy;
            }
        }
        // Safe after a failed GetData too, as the medium was zeroed and then names nothing to
        // release.
        ReleaseStgMedium(&medium);
    }
    if (have && format) *format = found.cfFormat;
    if (!data) source->Release();
    return have ? 1 : 0;
}

int PasteTextFromClipboard(TextObject *o, IDataObject *data) {
    if (!o || !o->editState || o->paragraphs.count <= 0) return 0;
    HGLOBAL handle = nullptr;
    UINT format = 0;
    if (!GetTextClipboardData(&handle, &format, data)) return 0;
    int32_t first, last;
    // The paragraph range is measured before anything changes, since PasteUndo copies exactly
    // these paragraphs.
    GetTextSelectionStart(&o->editState->selection, &first, nullptr);
    GetTextSelectionEnd(&o->editState->selection, &last, nullptr);
    const bool richText = format == TextClipRtfFormat();
    // A stream paste replaces only a selection in force; rich text replaces none.
    if (format != CF_TEXT && (richText || !HasTextSelection(o)))
        first = last = o->editState->selection.caretParagraph;
    {
        // The inner block sets when the undo step ends: its destructor counts paragraphs, so it
        // has to run after the reduction to one paragraph for free text.
        PasteUndo undo(o, first, last);
        int inserted = 0;
        if (format == CF_TEXT) {
            const std::string text = PlainText(handle);
            WaitCursorBegin();
            inserted = InsertTextString(o, text.c_str()) == 0;
            WaitCursorEnd();
        } else {
            inserted = PasteStream(o, handle, richText);
        }
        if (inserted && IsFreeText(o)) ReduceToFirstParagraph(o, nullptr);
        MarkTextLines(o, 0, 3);
    }
    GlobalFree(handle);
    return 1;
}

void TextClipboardInstall(void) {
    // Static because the text engine is given its address, which must outlive this call.
    static const TextClipboardCalls calls = {CopyTextToClipboard, PasteTextFromClipboard, GetTextClipboardData};
    TextSetClipboardCalls(&calls);
    // Pasted rich text takes the text engine's paragraph defaults.
    RtfSetFormatDefaultsProc(SetTextFormatDefaults);
}
