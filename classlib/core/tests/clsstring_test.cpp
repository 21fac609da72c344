// CString: building, slicing, searching, trimming, case, formatting, resource
// strings and direct buffer access.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classlib/core/clscore.h"
#include "base/base.h"

namespace {

// Copies by length and not up to the first zero, so that comparisons also see zero bytes inside
// the string and anything behind them.
std::string S(const CString &s) {
    return std::string(static_cast<LPCSTR>(s), static_cast<size_t>(s.GetLength()));
}

TEST(String, ConstructionAndAssignment) {
    EXPECT_TRUE(CString().IsEmpty());
    EXPECT_TRUE(CString(static_cast<LPCSTR>(nullptr)).IsEmpty());
    EXPECT_EQ(S(CString("abc")), "abc");
    EXPECT_EQ(S(CString("abcdef", 3)), "abc");
    EXPECT_EQ(S(CString("ab\0cd", 5)), std::string("ab\0cd", 5)) << "zero bytes inside are kept";
    EXPECT_EQ(CString("ab\0cd", 5).GetLength(), 5);
    EXPECT_EQ(S(CString('x', 3)), "xxx");
    EXPECT_TRUE(CString('x', 0).IsEmpty());
    EXPECT_TRUE(CString('x', -4).IsEmpty());
    // MAKEINTRESOURCEA packs a number into a pointer whose high part is zero; the constructor
    // treats that as a string resource id, not as an address.
    EXPECT_EQ(S(CString(MAKEINTRESOURCEA(100))), "Hello") << "a resource id loads the string";

    CString a("one");
    // The copy has to behave as a separate value: appending to b must not show through in a.
    CString b = a;
    b += "two";
    EXPECT_EQ(S(a), "one");
    EXPECT_EQ(S(b), "onetwo");
    b = 'z';
    EXPECT_EQ(S(b), "z");
    b = static_cast<LPCSTR>(nullptr);
    EXPECT_TRUE(b.IsEmpty());
    CString moved = std::move(a);
    EXPECT_EQ(S(moved), "one");
    a = "again";  // a moved-from string is usable
    EXPECT_EQ(S(a), "again");
    // The chain starts with a CString because two literals cannot be added; the lines below cover
    // a literal and a character on the left.
    EXPECT_EQ(S(CString("a") + CString("b") + "c" + 'd'), "abcd");
    EXPECT_EQ(S("x" + CString("y")), "xy");
    EXPECT_EQ(S('x' + CString("y")), "xy");
    // The pointer is good only within this expression, as the temporary string is destroyed at its
    // end.
    EXPECT_STREQ(static_cast<LPCSTR>(CString()), "") << "never a null pointer";
}

// Reading outside the string yields a zero character and writing outside it does nothing; neither
// changes the length.
TEST(String, ElementAccessIsClampedToTheString) {
    CString s("abc");
    EXPECT_EQ(s[0], 'a');
    EXPECT_EQ(s.GetAt(2), 'c');
    EXPECT_EQ(s.GetAt(3), '\0');
    EXPECT_EQ(s.GetAt(-1), '\0');
    s.SetAt(1, 'X');
    s.SetAt(7, 'Y');
    s.SetAt(-1, 'Y');
    EXPECT_EQ(S(s), "aXc");
}

// A negative start counts as 0 and a count is cut to what remains. Mid(-3, 2) therefore gives the
// full two characters "He", not a count reduced by the start. The source string stays unchanged.
TEST(String, SlicesAreClamped) {
    CString s("Hello, map");
    struct Case {
        const char *label;
        CString got;
        const char *want;
    };
    const Case cases[] = {
        {"Mid(7)", s.Mid(7), "map"},
        {"Mid(7, 2)", s.Mid(7, 2), "ma"},
        {"Mid(7, 100)", s.Mid(7, 100), "map"},
        {"Mid(-3, 2)", s.Mid(-3, 2), "He"},
        {"Mid(100)", s.Mid(100), ""},
        {"Mid(2, -1)", s.Mid(2, -1), ""},
        {"Left(5)", s.Left(5), "Hello"},
        {"Left(50)", s.Left(50), "Hello, map"},
        {"Left(-1)", s.Left(-1), ""},
        {"Right(3)", s.Right(3), "map"},
        {"Right(50)", s.Right(50), "Hello, map"},
        {"Right(0)", s.Right(0), ""},
        {"SpanIncluding", CString("aabbcx").SpanIncluding("ab"), "aabb"},
        {"SpanIncluding none", CString("xab").SpanIncluding("ab"), ""},
        {"SpanExcluding", CString("key=value").SpanExcluding("=;"), "key"},
        {"SpanExcluding all", CString("key").SpanExcluding("=;"), "key"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(S(c.got), c.want);
    }
}

// The dots sit at 1 and 3. A search includes its start index: from 2 it finds 3, from 4 nothing. A
// negative start searches from 0, one past the end answers -1.
TEST(String, SearchFindsOrAnswersMinusOne) {
    CString s("a.b.c");
    EXPECT_EQ(s.Find('.'), 1);
    EXPECT_EQ(s.Find('.', 2), 3);
    EXPECT_EQ(s.Find('.', 4), -1);
    EXPECT_EQ(s.Find('.', 50), -1);
    EXPECT_EQ(s.Find('.', -5), 1);
    EXPECT_EQ(s.Find('x'), -1);
    EXPECT_EQ(s.Find("b.c"), 2);
    EXPECT_EQ(s.Find("b.c", 3), -1);
    EXPECT_EQ(s.Find(""), 0);
    EXPECT_EQ(s.ReverseFind('.'), 3);
    EXPECT_EQ(s.ReverseFind('x'), -1);
    // The position in the string decides, not the order of the set: "b" at 2 comes before "c" at
    // 4.
    EXPECT_EQ(s.FindOneOf("cb"), 2);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
    EXPECT_EQ(CString().Find('a'), -1);
}

// One string is edited step by step, so each check depends on those before it. Replace and Remove
// answer how many places changed, Insert and Delete the new length.
TEST(String, EditingOperations) {
    CString s("a-b-c");
    EXPECT_EQ(s.Replace('-', '+'), 2);
    EXPECT_EQ(S(s), "a+b+c");
    EXPECT_EQ(s.Replace("+", "::"), 2);
    EXPECT_EQ(S(s), "a::b::c");
    EXPECT_EQ(s.Replace("::", ""), 2);
    EXPECT_EQ(S(s), "abc");
    // An empty search text matches nothing here; taken literally it would match at every position.
    EXPECT_EQ(s.Replace("", "x"), 0);
    EXPECT_EQ(s.Replace("zz", "x"), 0);
    EXPECT_EQ(s.Insert(1, '-'), 4);
    EXPECT_EQ(S(s), "a-bc");
    // An index past the end appends, and a negative one inserts at the front.
    EXPECT_EQ(s.Insert(99, "!!"), 6);
    EXPECT_EQ(S(s), "a-bc!!");
    EXPECT_EQ(s.Insert(-3, '>'), 7);
    EXPECT_EQ(S(s), ">a-bc!!");
    EXPECT_EQ(s.Remove('!'), 2);
    EXPECT_EQ(S(s), ">a-bc");
    EXPECT_EQ(s.Delete(0), 4);
    // The count is cut to the three characters left after index 1, which leaves "a".
    EXPECT_EQ(s.Delete(1, 100), 1);
    EXPECT_EQ(S(s), "a");
    // A start past the end deletes nothing and answers the unchanged length.
    EXPECT_EQ(s.Delete(5, 1), 1);
    CString r("abc");
    r.MakeReverse();
    EXPECT_EQ(S(r), "cba");
}

// Function pointers let one table cover the overloads for white space, a single character and a
// set. Only the named end is trimmed, and characters inside the string stay, as the blank in "x y"
// shows.
TEST(String, TrimmingRemovesWhiteSpaceOrTheGivenCharacters) {
    struct Case {
        const char *label;
        void (*trim)(CString &);
        const char *in, *want;
    };
    const Case cases[] = {
        {"TrimLeft", [](CString &s) { s.TrimLeft(); }, " \t\r\n x y ", "x y "},
        {"TrimRight", [](CString &s) { s.TrimRight(); }, " x y \t\r\n\v\f", " x y"},
        {"Trim", [](CString &s) { s.Trim(); }, "  x  ", "x"},
        {"TrimLeft all", [](CString &s) { s.TrimLeft(); }, "   ", ""},
        {"TrimRight char", [](CString &s) { s.TrimRight('\\'); }, "C:\\maps\\\\", "C:\\maps"},
        {"TrimLeft char", [](CString &s) { s.TrimLeft('0'); }, "000120", "120"},
        {"TrimLeft set", [](CString &s) { s.TrimLeft("&:"); }, ":&&Label", "Label"},
        {"TrimRight set", [](CString &s) { s.TrimRight(".;"); }, "end.;.", "end"},
        {"TrimRight set all", [](CString &s) { s.TrimRight("ab"); }, "abba", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CString s(c.in);
        c.trim(s);
        EXPECT_EQ(S(s), c.want);
    }
}

// The expected bytes hold where the ANSI code page pairs \xE9 with \xC9, as Windows-1252 does;
// plain ASCII case rules would leave them alone.
TEST(String, CaseFollowsTheAnsiCodePage) {
    CString s("Map \xE9t\xE9 Zr");  // é of the ANSI code page
    s.MakeUpper();
    EXPECT_EQ(S(s), "MAP \xC9T\xC9 ZR");
    s.MakeLower();
    EXPECT_EQ(S(s), "map \xE9t\xE9 zr");
    EXPECT_EQ(CString("Abc").CompareNoCase("aBC"), 0);
    EXPECT_EQ(CString("\xC9t\xE9").CompareNoCase("\xE9T\xC9"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("abcd").CompareNoCase("ABC"), 0);
}

// Only the sign of Compare matters. A null pointer compares like an empty string, and bytes behind
// an embedded zero still count.
TEST(String, ComparisonsAreByteWise) {
    EXPECT_EQ(CString("abc").Compare("abc"), 0);
    EXPECT_LT(CString("abc").Compare("abd"), 0);
    EXPECT_GT(CString("b").Compare("abc"), 0);
    EXPECT_LT(CString("B").Compare("a"), 0) << "upper case sorts first byte-wise";
    EXPECT_LT(CString("ab").Compare("abc"), 0);
    EXPECT_EQ(CString().Compare(static_cast<LPCSTR>(nullptr)), 0);
    EXPECT_NE(CString("ab\0x", 4), CString("ab")) << "the whole length counts";
    EXPECT_TRUE(CString("a") == "a");
    EXPECT_TRUE("a" == CString("a"));
    EXPECT_TRUE(CString("a") != CString("b"));
    EXPECT_TRUE(CString("a") < CString("b"));
    EXPECT_TRUE("a" < CString("b"));
    EXPECT_TRUE(CString("b") > "a");
    EXPECT_TRUE(CString("b") >= CString("b"));
    EXPECT_TRUE(CString("a") <= "b");
    // Byte-wise the result would be the opposite, since "a" is 97 and "B" is 66.
    EXPECT_EQ(CString("a").Collate("B"), -1) << "the locale's order ignores case first";
    EXPECT_EQ(CString("abc").CollateNoCase("ABC"), 0);
}

TEST(String, FormatUsesTheRuntimePrintf) {
    CString s;
    // %5.2f pads 3.14 to five places, %ls converts wide text, and %I64d is the Microsoft prefix
    // for 64-bit numbers.
    s.Format("%d|%5.2f|%s|%ls|%I64d|%c|%x|%%", -12, 3.14159, "text", L"wide", 1234567890123ll, 'q', 255u);
    EXPECT_EQ(S(s), "-12| 3.14|text|wide|1234567890123|q|ff|%");
    CString big(' ', 3000);
    // The cast passes a plain pointer through the variable arguments, where %s expects one. 3000
    // blanks and two brackets make 3002.
    s.Format("[%s]", static_cast<LPCSTR>(big));
    EXPECT_EQ(s.GetLength(), 3002) << "no fixed buffer limit";
    // A number in first place selects the overload that takes its format from the string resource
    // of that id.
    s.Format(103, 42, "zone");
    EXPECT_EQ(S(s), "Value 42, name zone");
    s.AppendFormat(" +%d", 1);
    EXPECT_EQ(S(s), "Value 42, name zone +1");
    s.Format("%s", "");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(String, LoadStringReadsTheResourceModuleWhole) {
    CString s;
    EXPECT_TRUE(s.LoadString(100));
    EXPECT_EQ(S(s), "Hello");
    EXPECT_TRUE(s.LoadString(102));
    EXPECT_EQ(s.GetLength(), 456) << "longer than any fixed buffer";
    // The tail is checked as well, because the right length alone would not show that the end was
    // really loaded.
    EXPECT_EQ(S(s.Right(10)), "e string. ");
    // A failed load also clears what the string held before.
    EXPECT_FALSE(s.LoadString(9999));
    EXPECT_TRUE(s.IsEmpty());

    // The class library's own resource module comes first, then the shared services'
    // one, then the program.
    HINSTANCE program = GetModuleHandleA(nullptr), other = GetModuleHandleA("kernel32.dll");
    EXPECT_EQ(AfxGetResourceHandle(), program);
    // With no handle set in the class library, this module decides. String 100 is not found there,
    // so the failed load shows which module was searched.
    UtilSetResourceModule(other);
    EXPECT_EQ(AfxGetResourceHandle(), other);
    EXPECT_FALSE(s.LoadString(100));
    // Outranks the shared setting, which still points at the other module.
    AfxSetResourceHandle(program);
    EXPECT_TRUE(s.LoadString(100));
    UtilSetResourceModule(nullptr);
    AfxSetResourceHandle(other);
    EXPECT_FALSE(s.LoadString(100));
    EXPECT_TRUE(s.LoadString(program, 100)) << "an explicit module still works";
    // Both process-wide settings are back to null now; otherwise later tests would look for their
    // strings in the wrong module.
    AfxSetResourceHandle(nullptr);
    EXPECT_EQ(AfxGetResourceHandle(), program);
    EXPECT_TRUE(s.LoadString(100));
}

TEST(String, FormatStringReplacesNumberedArguments) {
    CString s;
    AfxFormatString2(s, 101, "North", "3");
    EXPECT_EQ(S(s), "Map North of 3");
    AfxFormatString1(s, 105, "one");
    EXPECT_EQ(S(s), "Only one");
    // A null argument is inserted as empty text, hence the two blanks in a row, while %3 has no
    // argument at all and stays as written.
    AfxFormatString2(s, 104, "A", nullptr);
    EXPECT_EQ(S(s), "A and  and %3, %x and 100%") << "missing numbers and other % stay";
    AfxFormatString1(s, 9999, "x");
    EXPECT_TRUE(s.IsEmpty());
    LPCSTR args[] = {"a", "b", "c"};
    // The pattern can be passed as text, and its numbers may come in any order. The count of 3
    // leaves %4 untouched.
    AfxFormatStrings(s, "%3%2%1%4", args, 3);
    EXPECT_EQ(S(s), "cba%4");
}

// Writing through the GetBuffer pointer does not update the string's length; ReleaseBuffer does,
// by counting up to the first zero or by taking the length it is given.
TEST(String, BufferAccess) {
    CString s("abc");
    LPSTR p = s.GetBuffer(11);
    std::strcpy(p, "longer text");  // eleven characters and the terminator
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), "longer text");
    // Asking for 0 keeps the present text accessible; the zero written at index 3 then cuts it to
    // "lon".
    p = s.GetBuffer(0);
    p[3] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(S(s), "lon");
    p = s.GetBuffer(5);
    std::memcpy(p, "12345", 5);
    // The copied bytes have no terminator of their own, so the length is given: 4 of the 5 are
    // kept.
    s.ReleaseBuffer(4);
    EXPECT_EQ(S(s), "1234");
    // Sets the length at once, so the string can be read without a ReleaseBuffer.
    p = s.GetBufferSetLength(2);
    EXPECT_EQ(S(s), "12");
    s.ReleaseBuffer(99);
    EXPECT_EQ(S(s), "12") << "a length past the buffer is clamped";
    // Giving up spare room must not change the text.
    s.FreeExtra();
    EXPECT_EQ(S(s), "12");
}

}  // namespace
