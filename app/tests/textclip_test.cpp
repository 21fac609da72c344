// The text clipboard: what another process reads after a copy (the private format and
// plain text), pasting the private format into another text, the offerer's order,
// rich text written by Python, free text, and one undo step per paste.
#include <windows.h>
#include <ole2.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/containerrun.h"
#include "filters/filters.h"
#include "testsupport/msgboxes.h"
#include "testsupport/olesvc.h"
#include "app/textclip.h"
#include "text/textengine.h"
#include "testsupport/textparaenv.h"
#include "testsupport/textstreamdouble.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"

namespace {

using testsupport::KeyLog;
using testsupport::RunProgram;
using testsupport::RunResult;

// The static initialiser calls OleInitialize once per process, and later calls return the stored
// result. SUCCEEDED also accepts S_FALSE, which means the thread was already initialised.
bool OleReady() {
    static const bool ok = SUCCEEDED(OleInitialize(nullptr));
    return ok;
}

// When the variable is unset, the path starts at the current directory. The result goes through
// FullPath, because it is used to launch another program.
std::string BinaryPath(const char *relative) {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return testsupport::FullPath(std::string(bin ? bin : ".") + "/" + relative);
}

// A zero size still allocates one byte, because a movable block of size zero is created discarded
// and has no memory to lock. The caller receives the handle and passes it on or frees it.
HGLOBAL Global(const void *bytes, size_t size) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
    if (size) std::memcpy(GlobalLock(h), bytes, size);
    GlobalUnlock(h);
    return h;
}

// Reads up to the first zero byte but never past the block. GlobalSize may report more than was
// asked for at allocation, so the terminator and not the size ends the text. A failed lock gives
// an empty string, and the handle stays with the caller.
std::string GlobalBytes(HGLOBAL h) {
    const char *p = static_cast<const char *>(GlobalLock(h));
    std::string s = p ? std::string(p, strnlen(p, GlobalSize(h))) : std::string();
    GlobalUnlock(h);
    return s;
}

/* An offerer of given formats and data, in its own order. */
struct Offer {
    // The position in this list is the order in which MakeOffer announces the formats, so a test
    // sets the offerer's preference simply by the order of its push_back calls.
    std::vector<std::pair<UINT, std::string>> items;
};

// The data object calls this back with the Offer that MakeOffer passed as context. Only mode 0 is
// answered; the first item with the requested format is rendered into a new block.
HGLOBAL CALLBACK RenderOffer(int mode, UINT format, void *context, int *keep) {
    if (mode != 0) return nullptr;
    for (const auto &item : static_cast<Offer *>(context)->items)
        if (item.first == format) {
            *keep = 1;
            // The extra byte is the string's own terminator, so CF_TEXT arrives as a
            // zero-terminated string: "plain" is rendered as six bytes. Binary data gets one
            // trailing zero in the same way.
            return Global(item.second.data(), item.second.size() + 1);
        }
    // A format that is not in the offer yields no data.
    return nullptr;
}

// The object keeps a pointer to the offer as its context, so the Offer must outlive it; the tests
// release the object before the Offer leaves scope. Clipboard format numbers fit in 16 bits, so
// the cast to WORD loses nothing.
IDataObject *MakeOffer(Offer *offer) {
    std::vector<WORD> formats;
    for (const auto &item : offer->items) formats.push_back(static_cast<WORD>(item.first));
    return CreateGenericDataObject(formats.data(), static_cast<int>(formats.size()), offer, RenderOffer);
}

// Fixture for the clipboard tests. Make registers each text object in the list, and TearDown
// destroys them while the environment they were created in still exists, since members are
// destroyed only after TearDown has run.
struct Clip : ::testing::Test {
    texttest::Env env;
    std::vector<TextObject *> objects;
    testsupport::MessageBoxRecorder boxes;

    // An environment of the engine's own starts the drawing interface; this one is bare.
    void SetUp() override {
        ASSERT_TRUE(env.fm.ok());
        ASSERT_TRUE(OleReady());
        UdxStartMetafiles();
    }
    void TearDown() override {
        // The clipboard is emptied and waiting messages are handled first, so that a data object
        // left there by a copy is let go before the text objects and the metafile support
        // disappear.
        OleSetClipboard(nullptr);
        testsupport::PumpAll();
        for (TextObject *o : objects) DestroyTextObject(o);
        UdxStopMetafiles();
    }
    // Builds a text object that TearDown will destroy. In ordinary text each carriage return in
    // the string starts a new paragraph. An empty string inserts nothing, and the selection is put
    // back to the very start so that every test begins from a known caret.
    TextObject *Make(const char *text, bool freeText = false) {
        TextFlowFrame d = texttest::ColumnFrame(4000000, -4000000);
        TextObject *o = CreateTextObject(&env.env, &d, env.FrameStyle(), freeText ? 1 : 0);
        EXPECT_NE(o, nullptr);
        objects.push_back(o);
        if (*text) {
            EXPECT_EQ(InsertTextString(o, text), 0);
        }
        Select(o, 0, 0, 0, 0);
        return o;
    }
    // Writes zero-based paragraph and character positions straight into the edit state, without
    // checking them against the text. The second pair is the caret end and may lie before the
    // first, which makes a backward selection.
    static void Select(TextObject *o, int32_t ap, int32_t ac, int32_t cp, int32_t cc) {
        o->editState->selection = {ap, ac, cp, cc};
    }
    // Returns one string per paragraph. Each code is narrowed to a char, so this suits single-byte
    // text only: 0x82A0 would come out as the single byte A0. In free text a carriage return is a
    // cell like any other and shows up inside the string.
    static std::vector<std::string> Paragraphs(const TextObject *o) {
        std::vector<std::string> out;
        for (int32_t i = 0; i < o->paragraphs.count; ++i) {
            const TextParagraph *p = o->paragraphs.items[i];
            std::string s;
            for (int32_t k = 0; k < p->charCount; ++k) s += static_cast<char>(p->Cell(k)->code);
            out.push_back(s);
        }
        return out;
    }
    static std::vector<uint8_t> Stored(TextParagraph *p) {
        texttest::MemStream s;
        int32_t count = 0;
        EXPECT_EQ(WriteTextParagraph(p, &s, texttest::StreamProc, &count, 0), 1);
        return s.bytes;
    }
    // Serialises the whole object into memory, so that its state before and after an operation can
    // be compared byte for byte and not just by its text.
    static std::vector<uint8_t> StoredObject(TextObject *o) {
        texttest::MemStream s;
        int32_t count = 0;
        EXPECT_EQ(SerializeTextObject(o, &s, texttest::StreamProc, &count, 0), 1);
        return s.bytes;
    }
    // Bold (weight 700 upright) on characters first..last of paragraph 0.
    static void Embolden(TextObject *o, int32_t paragraph, int32_t first, int32_t last) {
        // Both ends of the range are included: 10 to 13 in "plain and bold" covers the four
        // letters of "bold". The function returns void because the fatal assertion in the loop
        // needs that; a failure ends this helper, not the calling test.
        TextParagraph *p = o->paragraphs.items[paragraph];
        TextStyleAccess s(p, p->styleNumber);
        TextFormatRecord r = texttest::Record(TF_STYLE_FACE);
        r.font.styleWord = 0x1000;
        for (int32_t i = first; i <= last; ++i) ASSERT_TRUE(p->ApplyFormatToCell(i, &r, s.Get(), 0));
    }
    static bool Bold(TextParagraph *p, int32_t i) {
        TextStyleAccess s(p, p->styleNumber);
        // The mask keeps the low 18 bits and compares them exactly. Higher bits are ignored, so a
        // word of 0x1000 with bit 18 set as well still counts as bold. The word is the effective
        // one, worked out with the paragraph's style and not from the cell alone.
        return (p->EffStyleWord(i, s.Get()) & 0x3ffff) == 0x1000;
    }
    // The other process's view of the clipboard.
    KeyLog ReadElsewhere(const std::string &log) {
        // The clipboard must already be filled. A separate program reads it and writes its
        // findings to the named log, which is then parsed here, so the values checked have really
        // crossed a process boundary.
        std::string why;
        EXPECT_TRUE(testsupport::WaitForOleService(&why)) << why;
        // The quotes keep the format name, which contains spaces, together as one command-line
        // argument.
        const std::string name = "\"format=" + std::string("Norva Text Stream") + "\"";
        const RunResult run = RunProgram("\"" + BinaryPath("tools/testcontainer/testcontainer.exe") + "\" clipget " +
                                             name + " log=" + log,
                                         60000);
        EXPECT_TRUE(run.finished);
        return KeyLog::Read(log);
    }
};

TEST_F(Clip, AnotherProcessReadsTheStreamAndPlainText) {
    // Paragraph breaks are expected as CR LF, which the reader logs as escaped text, hence the
    // doubled backslashes. The reversed case runs from character 3 of "second" back to character 6
    // of "first para", which gives "para", a break and "sec".
    struct Case {
        const char *name;
        int32_t selection[4];
        const char *text;  // as the reader logs it
    } cases[] = {
        {"two", {0, 0, 1, 6}, "first para\\x0D\\x0Asecond"},
        {"inside", {0, 1, 0, 5}, "irst"},
        {"reversed", {1, 3, 0, 6}, "para\\x0D\\x0Asec"},
        {"empty", {1, 2, 1, 2}, ""},
    };
    TextObject *o = Make("first para\rsecond");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Select(o, c.selection[0], c.selection[1], c.selection[2], c.selection[3]);
        // A copy reports 1 for the empty selection too, and the reader then still finds both
        // formats, the plain text being an empty string.
        ASSERT_EQ(CopyTextToClipboard(o), 1);
        const KeyLog log = ReadElsewhere(std::string("clip_") + c.name + ".log");
        EXPECT_EQ(log.Get("end"), "ok");
        EXPECT_EQ(log.Get("clip.text.hr"), "0x00000000");
        EXPECT_EQ(log.Get("clip.text"), c.text);
        EXPECT_EQ(log.Get("clip.private.hr"), "0x00000000");
        // The log shows the bytes in hexadecimal, so eight digits are the first four bytes: 52 49
        // 46 46 is "RIFF" in ASCII.
        EXPECT_EQ(log.Get("clip.private").substr(0, 8), "52494646") << "a RIFF file";
        const std::vector<std::string> formats = log.All("clip.format");
        // Fatal, because the next check indexes the list.
        ASSERT_GE(formats.size(), 2u);
        EXPECT_EQ(formats[0], "Norva Text Stream|1") << "the private format first";
    }
}

TEST_F(Clip, PlainTextOfTheStream) {
    TextObject *o = Make("one\rtwo\rthree");
    Select(o, 0, 0, 2, 5);
    // The clipboard is not involved here: the plain text is derived directly from the private
    // stream's block. Both blocks belong to the test, which frees each of them.
    HGLOBAL data = WriteTextClipboardData(o);
    ASSERT_NE(data, nullptr);
    HGLOBAL text = BuildTextClipboardPlainText(data);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(GlobalBytes(text), "one\r\ntwo\r\nthree");
    GlobalFree(text);
    GlobalFree(data);
    // A long selection: the collector grows its block many times.
    std::string line(300, 'x');
    std::string many;
    // Forty lines of 300 characters with 39 separators make 12039 characters going in. Each
    // separator becomes CR LF, so 12078 are expected back.
    for (int i = 0; i < 40; ++i) many += (i ? "\r" : "") + line;
    TextObject *big = Make(many.c_str());
    Select(big, 0, 0, 39, 300);
    data = WriteTextClipboardData(big);
    ASSERT_NE(data, nullptr);
    text = BuildTextClipboardPlainText(data);
    ASSERT_NE(text, nullptr);
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += (i ? "\r\n" : "") + line;
    EXPECT_EQ(GlobalBytes(text), expected);
    GlobalFree(text);
    GlobalFree(data);
}

TEST_F(Clip, PastedStreamReproducesParagraphsAndAttributes) {
    TextObject *source = Make("plain and bold\rsecond line");
    // Bold covers "bold" in the first paragraph and "second" in the next, so one run lies at the
    // end of a paragraph and one at the start.
    Embolden(source, 0, 10, 13);
    Embolden(source, 1, 0, 5);
    Select(source, 0, 0, 1, 11);
    ASSERT_EQ(CopyTextToClipboard(source), 1);
    TextObject *target = Make("");
    // A null data object makes the paste read the system clipboard; other tests hand in an object
    // of their own instead.
    EXPECT_EQ(PasteTextFromClipboard(target, nullptr), 1);
    // Fatal, because the loops below use the target's counts to index the source as well.
    ASSERT_EQ(Paragraphs(target), Paragraphs(source));
    for (int32_t i = 0; i < 2; ++i) {
        // Every character keeps its face, size and style word.
        TextParagraph *a = target->paragraphs.items[i], *b = source->paragraphs.items[i];
        TextStyleAccess sa(a, a->styleNumber), sb(b, b->styleNumber);
        for (int32_t k = 0; k < a->charCount; ++k) {
            EXPECT_EQ(a->EffFace(k, sa.Get()), b->EffFace(k, sb.Get())) << i << " " << k;
            EXPECT_EQ(a->EffSize(k, sa.Get()), b->EffSize(k, sb.Get())) << i << " " << k;
            EXPECT_EQ(a->EffStyleWord(k, sa.Get()), b->EffStyleWord(k, sb.Get())) << i << " " << k;
        }
    }
    EXPECT_TRUE(Bold(target->paragraphs.items[0], 12));
    EXPECT_FALSE(Bold(target->paragraphs.items[0], 2));
    const TextSelection &s = target->editState->selection;
    // The caret ends up behind the last pasted character: "second line" has 11.
    EXPECT_EQ(s.caretParagraph, 1);
    EXPECT_EQ(s.caretChar, 11);

    // Into the middle of a paragraph, over a selection: the halves join the pasted ends.
    TextObject *middle = Make("left right");
    ASSERT_EQ(SetTextEditMode(middle, 1, 0, nullptr, 1, 0, 0), 1);
    // Selects just the space in "left right", which the paste replaces. The first pasted paragraph
    // joins "left" and the last one joins "right", and the caret stays between "second line" and
    // "right", again at 11.
    Select(middle, 0, 4, 0, 5);
    EXPECT_EQ(PasteTextFromClipboard(middle, nullptr), 1);
    EXPECT_EQ(Paragraphs(middle), (std::vector<std::string>{"leftplain and bold", "second lineright"}));
    EXPECT_EQ(middle->editState->selection.caretParagraph, 1);
    EXPECT_EQ(middle->editState->selection.caretChar, 11);
    ASSERT_TRUE(EnsureTextLayout(middle, 0));
    LeaveTextEditMode(middle, nullptr, nullptr);
}

// Pasted whole into an empty text, paragraphs come back as they were copied: the same style
// (the stream's metafile keeps no tab leader, no fallback faces and no absent bullet, which
// come from the paragraph's style), the same cells and attribute entries, measured alike.
// An entry's values that its flags do not override mean nothing and are not compared.
TEST_F(Clip, PastedParagraphsComeBackWithTheirStyle) {
    const struct {
        const char *text;
        int boldFrom, boldTo;  // on paragraph 0; -1 none
    } cases[] = {{"plain", -1, -1}, {"plain and bold\rsecond line", 10, 13}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        TextObject *source = Make(c.text);
        if (c.boldFrom >= 0) Embolden(source, 0, c.boldFrom, c.boldTo);
        const int32_t last = source->paragraphs.count - 1;
        Select(source, 0, 0, last, source->paragraphs.items[last]->charCount);
        ASSERT_EQ(CopyTextToClipboard(source), 1);
        TextObject *target = Make("");
        ASSERT_EQ(PasteTextFromClipboard(target, nullptr), 1);
        ASSERT_EQ(Paragraphs(target), Paragraphs(source));
        for (int32_t i = 0; i <= last; ++i) {
            SCOPED_TRACE(i);
            TextParagraph *a = target->paragraphs.items[i], *b = source->paragraphs.items[i];
            // Both sides are tidied in the same way first, because the attribute entries are then
            // compared index by index and must agree in number and order.
            a->Tidy(1);
            b->Tidy(1);
            EXPECT_EQ(a->styleNumber, b->styleNumber);
            ASSERT_EQ(a->attrCount, b->attrCount);
            for (int32_t k = 0; k < a->attrCount; ++k) {
                const TextCharAttr &x = a->attrs[k], &y = b->attrs[k];
                const uint32_t f = x.attrFlags;
                EXPECT_EQ(f, y.attrFlags) << k;
                EXPECT_EQ(x.useCount, y.useCount) << k;
                if (f & CA_FACE) {
                    EXPECT_EQ(x.face, y.face) << k;
                }
                if (f & CA_STYLE) {
                    EXPECT_EQ(x.styleWord, y.styleWord) << k;
                }
                if (f & CA_SIZE) {
                    EXPECT_EQ(x.size, y.size) << k;
                }
                // Unlike the values above, these measurements are compared whatever the entry's
                // flags say.
                const int32_t mx[] = {x.mAscent, x.mDescent, x.hyphenWidth, x.spaceWidth, x.leaderCharWidth};
                const int32_t my[] = {y.mAscent, y.mDescent, y.hyphenWidth, y.spaceWidth, y.leaderCharWidth};
                for (int m = 0; m < 5; ++m) EXPECT_EQ(mx[m], my[m]) << k << " metric " << m;
            }
            // Equal lengths are required first, so that the byte comparison of the cells stays in
            // range on both sides.
            ASSERT_EQ(a->charCount, b->charCount);
            for (int32_t k = 0; k < a->charCount; ++k)
                EXPECT_EQ(std::memcmp(a->Cell(k), b->Cell(k), sizeof(TextCell)), 0) << k;
        }
    }
}

TEST_F(Clip, FreeTextTakesReturnsBetweenPieces) {
    TextObject *source = Make("ab\rcd");
    Select(source, 0, 0, 1, 2);
    ASSERT_EQ(CopyTextToClipboard(source), 1);
    // Free text keeps everything in a single paragraph. Pasting "ab" and "cd" between "x" and "y"
    // therefore gives one string with the carriage return inside it, not two paragraphs.
    TextObject *target = Make("xy", true);
    Select(target, 0, 1, 0, 1);
    EXPECT_EQ(PasteTextFromClipboard(target, nullptr), 1);
    EXPECT_EQ(Paragraphs(target), (std::vector<std::string>{"xab\rcdy"}));
}

TEST_F(Clip, TheOfferersOrderDecides) {
    TextObject *source = Make("stream text");
    Select(source, 0, 0, 0, 11);
    HGLOBAL data = WriteTextClipboardData(source);
    ASSERT_NE(data, nullptr);
    const SIZE_T size = GlobalSize(data);
    // The stream is binary and may contain zero bytes, so the string is built with an explicit
    // size. The copy is made before the block is unlocked and freed, and the offers below reuse
    // it.
    std::string stream(static_cast<const char *>(GlobalLock(data)), size);
    GlobalUnlock(data);
    GlobalFree(data);
    const UINT private_ = TextClipStreamFormat();
    // The first format in the offer that the paste can use is taken. Text before the stream gives
    // "plain", the stream before text gives "stream text", and a bitmap in front is passed over.
    struct Case {
        std::vector<UINT> order;
        UINT taken;
        const char *pasted;
    } cases[] = {
        {{CF_TEXT, private_}, CF_TEXT, "plain"},
        {{private_, CF_TEXT}, private_, "stream text"},
        {{CF_BITMAP, CF_TEXT}, CF_TEXT, "plain"},
    };
    for (const Case &c : cases) {
        Offer offer;
        for (UINT f : c.order) offer.items.push_back({f, f == CF_TEXT ? std::string("plain") : stream});
        IDataObject *object = MakeOffer(&offer);
        ASSERT_NE(object, nullptr);
        UINT format = 0;
        EXPECT_EQ(GetTextClipboardData(nullptr, &format, object), 1);
        EXPECT_EQ(format, c.taken);
        TextObject *target = Make("");
        EXPECT_EQ(PasteTextFromClipboard(target, object), 1);
        EXPECT_EQ(Paragraphs(target), std::vector<std::string>{c.pasted});
        // Released here because the object still refers to the offer, which goes out of scope at
        // the end of this round.
        object->Release();
    }
    // With nothing but a bitmap on offer, both the query and the paste return 0. The query also
    // accepts null for its format output.
    Offer none;
    none.items.push_back({CF_BITMAP, "x"});
    IDataObject *object = MakeOffer(&none);
    EXPECT_EQ(GetTextClipboardData(nullptr, nullptr, object), 0);
    EXPECT_EQ(PasteTextFromClipboard(Make("keep"), object), 0);
    object->Release();
}

TEST_F(Clip, RichTextFromPython) {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    // Opened in binary mode so that line ends in the file reach the parser unchanged.
    std::ifstream in(std::string(bin ? bin : ".") + "/testwork/textclip_test/sample.rtf", std::ios::binary);
    ASSERT_TRUE(in.good()) << "sample.rtf is written by textclip_rtf_sample";
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Offer offer;
    // Rich text is offered ahead of plain text, and the plain text differs on purpose: "not this"
    // in the result would show that the wrong format was taken.
    offer.items.push_back({TextClipRtfFormat(), rtf});
    offer.items.push_back({CF_TEXT, "not this"});
    IDataObject *object = MakeOffer(&offer);
    ASSERT_NE(object, nullptr);
    TextObject *target = Make("[]");
    Select(target, 0, 0, 0, 1);  // rich text keeps the selected text
    EXPECT_EQ(PasteTextFromClipboard(target, object), 1);
    object->Release();
    ASSERT_EQ(Paragraphs(target), (std::vector<std::string>{"[plain bold end", "second]"}));
    TextParagraph *p = target->paragraphs.items[0];
    // In "[plain bold end" the letters of "bold" are characters 7 to 10, counting the bracket as
    // 0. The loop starts at 1 to leave out that bracket, which was there before the paste.
    for (int32_t i = 1; i < p->charCount; ++i) EXPECT_EQ(Bold(p, i), i >= 7 && i <= 10) << "character " << i;
}

TEST_F(Clip, OneUndoRemovesAPaste) {
    TextObject *source = Make("X1\rY2\rZ3");
    // Copies "X1", "Y2" and only the "Z" of the third paragraph. This stays on the clipboard for
    // every paste in the test.
    Select(source, 0, 0, 2, 1);
    ASSERT_EQ(CopyTextToClipboard(source), 1);
    struct Case {
        const char *text;
        int32_t selection[4];
    } cases[] = {
        {"hello world", {0, 5, 0, 5}},  // a caret
        {"ab\rcd\ref", {0, 1, 2, 1}},   // a selection over as many paragraphs as are pasted
        {"ab\rcd", {0, 1, 1, 1}},       // over fewer
        {"abc", {0, 1, 0, 2}},          // inside one paragraph
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TextObject *o = Make(c.text);
        // Recording is switched on and given room for ten records before edit mode starts, so the
        // paste is the change that gets recorded.
        o->editState->editFlags |= TEXT_EDIT_UNDO_ON;
        SetTextUndoLimit(o, 10);
        ASSERT_EQ(SetTextEditMode(o, 1, 0, nullptr, 1, 0, 0), 1);
        Select(o, c.selection[0], c.selection[1], c.selection[2], c.selection[3]);
        // Taken after the selection is set, directly before the paste, so that the undo is
        // measured against exactly this state.
        const std::vector<uint8_t> before = StoredObject(o);
        const std::vector<std::string> text = Paragraphs(o);
        // Without a buffer the call gives the number of records; with one it also fills in the
        // name of the action. Comparing with the earlier number shows that the whole paste made a
        // single record.
        const int records = GetUndoActionName(o, nullptr, 0);
        EXPECT_EQ(PasteTextFromClipboard(o, nullptr), 1);
        EXPECT_NE(Paragraphs(o), text);
        EXPECT_EQ(GetUndoActionName(o, nullptr, 0), records + 1) << "one record";
        char name[64];
        GetUndoActionName(o, name, sizeof name);
        EXPECT_STREQ(name, "Paste");
        EXPECT_TRUE(TextUndoRecording(o)) << "recording goes on";
        ASSERT_TRUE(UndoTextAction(o));
        EXPECT_EQ(Paragraphs(o), text);
        EXPECT_EQ(StoredObject(o), before);
        ASSERT_TRUE(EnsureTextLayout(o, 0));
        LeaveTextEditMode(o, nullptr, nullptr);
    }
    // Four paragraphs become three: no record restores that, so the history is emptied
    // rather than left to restore the wrong paragraphs.
    TextObject *o = Make("ab\rcd\ref\rgh");
    o->editState->editFlags |= TEXT_EDIT_UNDO_ON;
    SetTextUndoLimit(o, 10);
    ASSERT_EQ(SetTextEditMode(o, 1, 0, nullptr, 1, 0, 0), 1);
    // The selection runs from behind "a" to behind "g". The "a" joins "X1" and the "h" joins "Z",
    // so four paragraphs shrink to "aX1", "Y2" and "Zh".
    Select(o, 0, 1, 3, 1);
    EXPECT_EQ(PasteTextFromClipboard(o, nullptr), 1);
    EXPECT_EQ(Paragraphs(o), (std::vector<std::string>{"aX1", "Y2", "Zh"}));
    EXPECT_EQ(GetUndoActionName(o, nullptr, 0), 0);
    EXPECT_TRUE(TextUndoRecording(o));
    LeaveTextEditMode(o, nullptr, nullptr);
}

// Run in a Japanese locale (textclip_japanese): double-byte codes reach the other process
// as their lead and trail bytes.
TEST(ClipJapanese, DISABLED_PlainTextHasDoubleByteCodes) {
    // The DISABLED_ prefix already keeps the test out of ordinary runs. The variable is a second
    // condition: even when disabled tests are requested, it skips unless the value is exactly "1".
    const char *expect = std::getenv("NORVA_EXPECT_JAPANESE");
    if (!expect || std::string(expect) != "1") GTEST_SKIP() << "needs a Japanese locale";
    ASSERT_TRUE(OleReady());
    texttest::Env env;
    ASSERT_TRUE(env.fm.ok());
    UdxStartMetafiles();
    TextFlowFrame d = texttest::ColumnFrame(4000000, -4000000);
    TextObject *o = CreateTextObject(&env.env, &d, env.FrameStyle(), 0);
    ASSERT_NE(o, nullptr);
    // Each code is one character, with the lead byte in the high half, and the zero ends the list.
    // The selection below thus spans 4 characters, while the plain text has 7 bytes: 0x82A0
    // becomes 82 followed by A0.
    const uint16_t codes[] = {'A', 0x82A0, 0x82A2, 0x8EF7, 0};
    ASSERT_EQ(InsertTextCodes(o, codes), 0);
    o->editState->selection = {0, 0, 0, 4};
    ASSERT_EQ(CopyTextToClipboard(o), 1);
    std::string why;
    ASSERT_TRUE(testsupport::WaitForOleService(&why)) << why;
    const RunResult run = RunProgram("\"" + BinaryPath("tools/testcontainer/testcontainer.exe") +
                                         "\" clipget \"format=Norva Text Stream\" log=clip_ja.log",
                                     60000);
    EXPECT_TRUE(run.finished);
    const KeyLog log = KeyLog::Read("clip_ja.log");
    EXPECT_EQ(log.Get("clip.text"), "A\\x82\\xA0\\x82\\xA2\\x8E\\xF7");
    // The same order as the fixture's TearDown, done by hand because this test does not use the
    // fixture.
    OleSetClipboard(nullptr);
    testsupport::PumpAll();
    DestroyTextObject(o);
    UdxStopMetafiles();
}

}  // namespace

// A paragraph whose style derives from another comes back from the private format with the
// style it was copied with: in its own environment the same style (the same chain of
// parents), in another one a style that resolves to the same format.
namespace {

// Reduces a style and its parents to their numbers, up to 32 levels, so that two paragraphs of one
// environment can be compared. The numbers only have meaning within the table they came from.
std::vector<int32_t> StyleChain(const TextStyleTable *table, int32_t number) {
    TextStyleRecord *chain[32];
    const int n = table->Chain(number, chain, 32);
    std::vector<int32_t> numbers;
    for (int i = 0; i < n; ++i) numbers.push_back(chain[i]->number);
    return numbers;
}

using Derivation = void (*)(TextFormatRecord *);

// Applies one change on top of the paragraph's present style, so repeated calls build a deeper
// chain. The groups name the ordinary fields to change, while decorations and the trailer are
// announced through the record flags; the setter then fills in the values.
void Derive(TextParagraph *p, uint32_t groups, uint32_t flags, Derivation set) {
    TextFormatRecord r = texttest::Record(groups);
    r.recordFlags = flags;
    set(&r);
    ASSERT_TRUE(p->ApplyParagraphFormat(&r));
}

void Centred(TextFormatRecord *r) { r->alignment = 2; }
void Indented(TextFormatRecord *r) { r->indents[3] = 300000; }
void RightAligned(TextFormatRecord *r) { r->alignment = 3; }

}  // namespace

TEST_F(Clip, APastedParagraphKeepsTheDerivedStyleItWasCopiedWith) {
    struct Step {
        uint32_t groups, flags;
        // A plain function pointer, so a table entry can be a named function or a lambda without
        // captures.
        Derivation set;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;  // each derives the paragraph's style from the last
    } cases[] = {
        {"left with overhang", {{TF_ALIGNMENT, 0, [](TextFormatRecord *r) { r->alignment = 1; }}}},
        {"centred", {{TF_ALIGNMENT, 0, Centred}}},
        {"justified", {{TF_ALIGNMENT, 0, [](TextFormatRecord *r) { r->alignment = 4; }}}},
        {"every line justified", {{TF_ALIGNMENT, 0, [](TextFormatRecord *r) { r->alignment = 5; }}}},
        {"two levels", {{TF_ALIGNMENT, 0, Centred}, {TF_INDENT_LEFT, 0, Indented}}},
        {"three levels", {{TF_ALIGNMENT, 0, Centred}, {TF_INDENT_LEFT, 0, Indented}, {TF_ALIGNMENT, 0, RightAligned}}},
        {"spacing",
         {{TF_SPACING_BLOCK | TF_JUSTIFY_LIMITS, 0,
           [](TextFormatRecord *r) {
               // Every field gets a different value, so that two fields exchanged or one dropped
               // on the way through the stream would show up in the comparison.
               r->charSpacing = 11000;
               r->boundarySpacing = 22000;
               r->wordSpacing = 900000;
               r->lineSpacing = 1100000;
               r->spaceBefore = 1200000;
               r->spaceAfter = 33000;
               r->maxCharSpacing = 44000;
               r->minWordSpacing = 550000;
               r->maxWordSpacing = 660000;
               r->spacingUnit = 2;
           }}}},
        {"tabs",
         {{TF_TABS, 0,
           [](TextFormatRecord *r) {
               // The count must match the stops filled in below, which are listed by ascending
               // position.
               r->tabs.stopCount = 2;
               r->tabs.leaderSpacing = 1;
               r->tabs.leaderChar = 46;
               r->tabs.stops[0] = {0, 1, 500000};
               r->tabs.stops[1] = {0, 3, 900000};
           }}}},
        {"hyphenation", {{TF_HYPHENATION, 0, [](TextFormatRecord *r) { r->hyphenation = {1, 0, 5, 2, 2, 10000}; }}}},
        {"bullet",
         {{TF_BULLET | TF_INDENT_FIRST, 0,
           [](TextFormatRecord *r) {
               // The defaults are filled in first, so that they cannot overwrite the presence flag
               // set after them.
               SetDefaultBullet(&r->bullet);
               r->bullet.present = 1;
               r->indents[2] = 200000;
           }}}},
        {"decoration rows",
         {{0, TF_REC_DECORATIONS,
           [](TextFormatRecord *r) {
               for (TextDecorationLine &d : r->decorations) d = {1, -120000, 60000};
           }}}},
        {"trailer",
         {{0, TF_REC_TRAILER,
           [](TextFormatRecord *r) {
               TextFontRecord font;
               GetDefaultTextFont(&font);
               r->trailer[0] = 1;
               // The font record is embedded byte for byte from the second entry on; the remaining
               // entries are set after it.
               std::memcpy(&r->trailer[1], &font, sizeof font);
               r->trailer[9] = 254;
               r->trailer[10] = 508;
               r->trailer[12] = 762;
           }}}},
        {"underline and strike-through",
         {{TF_STYLE_UNDERLINE | TF_STYLE_STRIKE, 0,
           [](TextFormatRecord *r) { r->font.styleWord = (1u << 18) | (2u << 24); }}}},
    };
    // A second environment with its own style table, where a style number from the first one says
    // nothing. That is why the comparison there is by format and not by number.
    texttest::Env other;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TextObject *source = Make("alpha\rbeta");
        TextParagraph *p = source->paragraphs.items[0];
        for (const Step &step : c.steps) Derive(p, step.groups, step.flags, step.set);
        const std::vector<int32_t> chain = StyleChain(env.table.get(), p->styleNumber);
        ASSERT_GT(chain.size(), 1u) << "the copied style derives from another";
        // Ends at the start of "beta", so the copy takes "alpha" with its paragraph break but no
        // character of the next one. The paste accordingly gives "alpha" and an empty paragraph.
        Select(source, 0, 0, 1, 0);
        ASSERT_EQ(CopyTextToClipboard(source), 1);

        TextObject *target = Make("");
        ASSERT_EQ(PasteTextFromClipboard(target, nullptr), 1);
        ASSERT_EQ(Paragraphs(target), (std::vector<std::string>{"alpha", ""}));
        // Equal chains mean that the paste found the existing style again and did not add a
        // look-alike with a new number.
        EXPECT_EQ(StyleChain(env.table.get(), target->paragraphs.items[0]->styleNumber), chain);

        TextFlowFrame d = texttest::ColumnFrame(4000000, -4000000);
        TextObject *elsewhere = CreateTextObject(&other.env, &d, other.FrameStyle(), 0);
        ASSERT_NE(elsewhere, nullptr);
        // Reads the same clipboard contents a second time; the first paste did not use them up.
        EXPECT_EQ(PasteTextFromClipboard(elsewhere, nullptr), 1);
        TextParagraph *q = elsewhere->paragraphs.items[0];
        const TextFormatRecord copied = *FindTextStyle(env.table.get(), p->styleNumber);
        EXPECT_TRUE(TextFormatsEqual(&copied, FindTextStyle(other.table.get(), q->styleNumber)));
        EXPECT_EQ(copied.alignment, FindTextStyle(other.table.get(), q->styleNumber)->alignment);
        // Not created through Make, so TearDown does not know this object. It is destroyed here
        // while its own environment still exists.
        DestroyTextObject(elsewhere);
    }
}
