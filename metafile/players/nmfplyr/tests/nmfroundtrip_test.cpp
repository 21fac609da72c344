// Streams played into the text writer: the text it writes reads back as the same records,
// and writing that text again gives the same bytes.
#include "metafile/players/nmfplyr/nmfinterp.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "metafile/players/nmfplyr/tests/nmfrecorder.h"
#include "metafile/writers/nmftext.h"

namespace {

// The interpreter hands on records only; the group braces are the producer's.
NmfCallbackTable *g_writer = nullptr;

// Stands in for the writer's own header slot. It calls through g_writer, whose table still holds
// the original entry, so it does not call itself. The brace is written only after a header that
// succeeded, and the first failure is handed back to the interpreter.
uint16_t WINAPI HeaderAndBrace(int32_t version, const int32_t *box, void *user) {
    uint16_t status = g_writer->header(version, box, user);
    return status ? status : g_writer->openBrace(user);
}

// Plays text into the writer and returns what it wrote.
std::string Rewrite(const std::string &text, int *result) {
    // The file is created in the working directory and overwritten by each call, so the written
    // text must be read back before the next one.
    const char *name = "roundtrip.nmf";
    HMMIO out = mmioOpenA(const_cast<char *>(name), nullptr, MMIO_CREATE | MMIO_WRITE);
    EXPECT_NE(out, nullptr);
    // result is left untouched here, so the caller's starting value of -1 makes its own check fail
    // as well.
    if (!out) return "";
    g_writer = NmfTextWriterInit(out);
    // A copy, so that replacing the header slot leaves the writer's table unchanged for
    // HeaderAndBrace and the closing brace.
    NmfCallbackTable table = *g_writer;
    table.header = HeaderAndBrace;
    MemoryStream in(text);
    *result = NmfPlayWithTable(in.get(), &table, nullptr, nullptr);
    // Balances the brace opened after the header. It comes after the play and before the close,
    // while the output is still open.
    g_writer->closeBrace(nullptr);
    // Closed before the file is read, so that buffered bytes are on disk.
    mmioClose(out, 0);
    std::ifstream file(name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The calls a text causes, as lines. Two texts that differ in spacing or comments compare equal
// when they give the same calls. No failure is set in the Recording, so the callbacks answer
// success throughout.
std::vector<std::string> Records(const std::string &text) {
    Recording r;
    NmfCallbackTable table = RecordingTable(false);
    MemoryStream stream(text);
    NmfPlayWithTable(stream.get(), &table, nullptr, &r);
    return r.calls;
}

// For each case the first rewrite must keep the calls, and a second rewrite must reproduce the
// first byte for byte. The input itself is not compared with the output, since the writer may lay
// the text out differently.
TEST(NmfRoundTrip, WriterOutputReadsBackAsTheSameRecords) {
    std::string placed = "@tx 2540 \"abc\" 0 450 900 10 20 30 40 50 60";
    std::string palette = " <";
    // Builds 768 bytes, 256 entries of three, each entry being 7f 00 00.
    for (int i = 0; i < 768; ++i) palette += i % 3 ? "00" : "7f";
    palette += ">";
    const std::string cases[] = {
        "% by hand\r\n@NorvaMF 401 0 0 1000 1000 { @FO 1 @mp 1000 @xF @uF 0 128 255 12 @uO 10 20 30 40 \"Spot \\\"Red\\\"\" 40 "
        "@dt 4 100 50 20 50 @ml 5 @lj 1 @lc 2 @wd 0 @clp 0 1000 1000 0 @r 500 500 300 200 25 450 "
        "@e 500 500 300 200 0 3600 2 -150 @m 0 0 @c 10 20 30 40 50 60 @C 70 80 90 100 110 120 @l -5 6 @L 7 -8 "
        "@cl @eoc @m 1 1 @l 2 2 @p @u @f \"Face\" 0 700 1 @t 10 20 12 0 1 0 100 100 \"two\r\nlines\" "
        "@tb 0 0 10 0 0 5 10 5 \"box\" @ch 5 6 12 0 -23 @U @ps 100 450 " + placed +
            " @Ts 0 10 10 0 @Te }",
        "@NorvaMF 401 0 0 0 0 { @vF 1 2 3 4 5 6 7 8 9 10 { @r 1 1 1 1 0 0 } "
        "@fF 450 10 20 5 1 7 8 2 0 0 0 255 0 255 0 0 0 100 \"Gold\" 50 \"\" 0 "
        "@mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 40 3 <01020304 05060708 090a0b0c> "
        "@b8 0 0 100 100 2 2 0" + palette + " <01020000 03040000>"
        " @b1 0 0 10 10 32 2 0 [0 8 }}}}]]]] ] @b24 0 0 10 10 1 1 0 <aabbcc00> "
        "@b8 0 0 10 10 5 2 1" + palette + " <04 0102030405 fe00 fc 09 fe00> @b24 0 0 10 10 2 1 1 <01 aabbcc ddeeff 00000000> "
        "@t 0 0 10 0 1 0 100 100 \"" + std::string(200, 'w') + "\" }",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        // Both start at -1, a value the check for zero rejects if a play never sets them.
        int first = -1, second = -1;
        std::string written = Rewrite(text, &first);
        EXPECT_EQ(first, 0);
        EXPECT_EQ(Records(written), Records(text)) << written;
        std::string again = Rewrite(written, &second);
        EXPECT_EQ(second, 0);
        EXPECT_EQ(again, written);
    }
}

}  // namespace
