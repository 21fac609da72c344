// The fill interpreter against a recording sink: operator results, path geometry,
// errors with the operator they name, the limits, and clips left balanced.
#include "dlls/psimport/psinterp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Call {
    char kind;  // 'f' fill, 'e' even-odd fill, 's' stroke, 'c' clip, 'p' pop
    PsPath path;
    PsColour colour;
    PsPen pen;
};

struct Recorder : PsSink {
    std::vector<Call> calls;
    int depth = 0, deepest = 0, failAt = -1;
    int Answer() { return static_cast<int>(calls.size()) - 1 == failAt ? 1 : 0; }
    int Fill(const PsPath &path, const PsColour &colour, bool evenOdd) override {
        calls.push_back({evenOdd ? 'e' : 'f', path, colour, {}});
        return Answer();
    }
    int Stroke(const PsPath &path, const PsPen &pen) override {
        calls.push_back({'s', path, pen.colour, pen});
        return Answer();
    }
    int Clip(const PsPath &path, bool evenOdd) override {
        calls.push_back({evenOdd ? 'C' : 'c', path, {}, {}});
        deepest = std::max(deepest, ++depth);
        return Answer();
    }
    int PopClip() override {
        calls.push_back({'p', {}, {}, {}});
        --depth;
        return 0;
    }
    std::string Kinds() const {
        std::string k;
        for (const Call &c : calls) k += c.kind;
        return k;
    }
};

PsOutcome Interpret(const std::string &text, Recorder *sink, PsLimits limits = PsLimits()) {
    return PsRun(text.data(), text.size(), sink, limits);
}

// Each expression runs without error and leaves true: a stroke drawn only then tells.
template <size_t N>
void ExpectEachLeavesTrue(const char *const (&cases)[N]) {
    for (const char *expression : cases) {
        Recorder sink;
        std::string text = std::string(expression) + " {0 0 moveto 1 0 lineto stroke} if";
        PsOutcome outcome = Interpret(text, &sink);
        EXPECT_EQ(outcome.failed, 0) << expression << ": " << outcome.LogLine();
        EXPECT_EQ(sink.Kinds(), "s") << expression;
    }
}

// Each expression leaves one boolean; true draws a stroke.
TEST(PsInterp, OperatorResults) {
    const char *cases[] = {
        "1 2 add 3 eq", "7 2 idiv 3 eq", "-7 2 mod -1 eq", "2147483647 1 add 2147483648.0 eq",
        "2147483647 1 add type /realtype eq", "16#FF 255 eq", "8#17 15 eq", "2#1010 10 eq", "36#Z 35 eq",
        "1.5e1 15 eq", ".5 0.5 eq", "-3. -3 eq", "(a\\)b) length 3 eq", "(a(b)c) length 5 eq", "(\\101\\n) 0 get 65 eq",
        "<41 42 4> (AB@) eq", "1 2 3 3 1 roll 2 eq 3 1 roll 1 eq 3 1 roll 3 eq and and",
        "1 2 3 2 copy add add add add 11 eq", "5 6 7 2 index 5 eq 4 1 roll pop pop pop", "mark 1 2 counttomark 2 eq 4 1 roll cleartomark",
        "3.7 cvi 3 eq", "-3.7 cvi -3 eq", "3 cvr type /realtype eq", "-2.5 round -2 eq", "2.5 round 3 eq",
        "-2.5 ceiling -2 eq", "-2.5 floor -3 eq", "-2.5 truncate -2 eq", "16 sqrt 4 eq", "0 1 atan 0 eq",
        "1 0 atan 90 eq", "-1 -1 atan 225 eq", "90 sin 1 eq", "180 cos -1 eq", "2 10 exp 1024 eq",
        "100 log 2 eq", "1 ln 0 eq", "5 neg -5 eq", "-5 abs 5 eq", "true false or", "true false xor",
        "false not", "12 10 and 8 eq", "1 4 bitshift 16 eq", "16 -2 bitshift 4 eq", "(abc) (abd) lt",
        "2 3 le", "3 3 ge", "/a (a) eq", "1 1.0 eq", "[1 2] [1 2] ne",
        "0 1 1 10 {add} for 55 eq", "0 0 0.25 1 {add} for 2.5 eq", "0 10 -2 0 {add} for 30 eq",
        "0 5 {1 add} repeat 5 eq", "0 {1 add dup 7 eq {exit} if} loop 7 eq",
        "0 [1 2 3] {add} forall 6 eq", "0 (ab) {add} forall 195 eq", "1 dict dup /k 3 put {exch pop} forall 3 eq",
        "/x 5 def /x load 5 eq", "/y 1 def 4 dict begin /y 2 def end y 1 eq", "/z 1 def 4 dict begin 9 /z exch store end z 9 eq",
        "/undefined-here where not", "/add where {pop true} {false} ifelse", "userdict /w 1 put userdict /w known",
        "currentdict userdict eq", "countdictstack 2 eq", "3 array length 3 eq", "1 2 3 3 array astore 1 get 2 eq",
        "[1 2 3] aload pop add add 6 eq", "[1 2 3 4] 1 2 getinterval 1 get 3 eq",
        "[1 2 3 4] dup 1 2 getinterval 0 9 put 1 get 9 eq", "(hello) 1 3 getinterval (ell) eq",
        "[1 [2 3]] 1 get length 2 eq", "{1 0 div} stopped", "{1 2 add} stopped not exch 3 eq and",
        "{1 2} exec add 3 eq", "(1 2 add) cvx exec 3 eq", "/n 1 def {n} exec 1 eq", "{add} bind 0 get type /operatortype eq",
        "5 type /integertype eq", "null type /nulltype eq", "<< /a 1 /b 2 >> /b get 2 eq",
        "matrix 0 get 1 eq", "3 4 matrix translate 4 get 3 eq", "2 3 matrix scale 3 get 3 eq",
        "90 matrix rotate 1 get 1 eq", "2 2 scale 1 1 transform add 4 eq", "2 2 scale 4 4 itransform add 4 eq",
        "2 2 scale 1 1 dtransform pop 2 eq", "1 1 4 4 matrix scale itransform add 0.5 eq",
        "1 1 2 2 matrix scale transform add 4 eq", "10 20 translate 0 0 moveto currentpoint add 0 eq",
        "0 0 moveto 10 20 rlineto 5 -5 rmoveto currentpoint 15 eq exch 15 eq and",
        "0 0 moveto 50 50 lineto 20 80 lineto pathbbox 80 eq exch 50 eq and exch 0 eq and exch 0 eq and",
        "newpath 0 0 10 0 90 arc currentpoint 10 eq exch abs 1e-4 lt and",
        "save /q 1 def restore /q where {pop false} {true} ifelse", "[0 1] dup save exch 0 5 put restore 0 get 0 eq",
        "gsave 3 setlinewidth grestore currentlinewidth 1 eq", "0.5 setgray currentgray 0.5 sub abs 1e-6 lt",
        "1 0 0 setrgbcolor currentrgbcolor pop pop 1 eq", "0 1 1 sethsbcolor currentrgbcolor pop 0 eq exch 1 eq and",
        "(x) dup 0 65 put (A) eq", "5 (    ) cvs (5) eq", "(ab) cvn /ab eq", "1 1 1 {pop} for true",
        "clear count 0 eq", "save 5 setlinewidth grestore currentlinewidth 1 eq exch restore", "1 2 3 clear count 0 eq",
    };
    ExpectEachLeavesTrue(cases);
}

// A name stands for what the dictionary stack holds when it runs: each expression uses a
// name, changes what it finds (a definition, a shadowing dictionary begun and ended, an
// undef, a put, a store, a restore, a stop inside stopped) and uses it again, and leaves
// one boolean.
TEST(PsInterp, NamesFollowTheDictionaries) {
    const char *cases[] = {
        "/x 1 def x /x 2 def x add 3 eq",
        "0 1 1 3 {pop /y 1 def y add /y 2 def y add} for 9 eq",
        "/x 1 def x 4 dict begin x /x 10 def x end x add add add 13 eq",
        "/x 1 def x 4 dict dup /x 5 put begin x end x add add 7 eq",
        "/x 1 def 4 dict begin /x 3 def x currentdict /x undef x end add 4 eq",
        "/x 1 def x save /x 2 def x exch restore x add add 4 eq",
        "/x 1 def x {4 dict begin /x 8 def x stop} stopped pop x add add 10 eq",
        "/x 1 def x /x 5 store x add 6 eq",
        "/x 1 def x userdict /x 6 put x add 7 eq",
        "3 2 add /add {sub} def 3 2 add exch 5 eq exch 1 eq and",
        "/x where not /x 1 def /x where {userdict eq} {false} ifelse and",
    };
    ExpectEachLeavesTrue(cases);
}

TEST(PsInterp, PathGeometry) {
    Recorder sink;
    // The fill file's own scaling: thousandths of an inch through itransform with a matrix.
    PsOutcome outcome = Interpret(
        "/M 72 1000 div dup matrix scale def M concat "
        "7200 3600 M itransform /y exch def /x exch def "
        "x y moveto 1000 0 rlineto 0 1000 rlineto closepath 0 0 1 0 setcmykcolor fill "
        "2 setlinewidth 1 setlinecap 2 setlinejoin [100 50] 0 setdash 0 0 moveto 1000 0 rlineto stroke "
        "0 0 moveto 1000 0 1000 1000 0 1000 curveto 1 0 0 setrgbcolor eofill",
        &sink);
    ASSERT_EQ(outcome.failed, 0) << outcome.LogLine();
    ASSERT_EQ(sink.Kinds(), "fse");
    const PsPath &square = sink.calls[0].path;
    ASSERT_EQ(square.size(), 4u);
    EXPECT_NEAR(square[0].x[0], 7200, 1e-2);  // back and forth through the matrix
    EXPECT_NEAR(square[0].y[0], 3600, 1e-2);
    EXPECT_NEAR(square[2].y[0], 3600 + 72, 1e-2);
    EXPECT_EQ(square[3].kind, PsSegment::CLOSE);
    EXPECT_EQ(sink.calls[0].colour.model, PsColour::CMYK);
    EXPECT_EQ(sink.calls[0].colour.v[2], 1);
    // Dashes of 100 on, 50 off in user space along 1000 units: 7 dashes, the last 100.
    const Call &dashes = sink.calls[1];
    int spans = 0;
    for (const PsSegment &s : dashes.path) spans += s.kind == PsSegment::MOVE;
    EXPECT_EQ(spans, 7);
    EXPECT_NEAR(dashes.path[1].x[0], 7.2, 1e-6);
    EXPECT_NEAR(dashes.path.back().x[0] - dashes.path[dashes.path.size() - 2].x[0], 7.2, 1e-6);
    EXPECT_NEAR(dashes.pen.width * dashes.pen.ctm[0], 0.144, 1e-6);
    EXPECT_EQ(dashes.pen.cap, 1);
    EXPECT_EQ(dashes.pen.join, 2);
    const PsPath &curve = sink.calls[2].path;
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[1].kind, PsSegment::CURVE);
    EXPECT_NEAR(curve[1].x[2], 0, 1e-9);
    EXPECT_NEAR(curve[1].y[2], 72, 1e-4);
    // A full circle is four Bezier segments; arcn runs the other way.
    Recorder arcs;
    ASSERT_EQ(Interpret("100 100 50 0 360 arc fill 100 100 50 90 0 arcn fill", &arcs).failed, 0);
    ASSERT_EQ(arcs.calls.size(), 2u);
    EXPECT_EQ(arcs.calls[0].path.size(), 5u);
    EXPECT_NEAR(arcs.calls[0].path[1].x[2], 100, 1e-9);
    EXPECT_NEAR(arcs.calls[0].path[1].y[2], 150, 1e-9);
    EXPECT_EQ(arcs.calls[1].path.size(), 2u);
    EXPECT_NEAR(arcs.calls[1].path[1].x[2], 150, 1e-9);
    EXPECT_NEAR(arcs.calls[1].path[1].y[2], 100, 1e-9);
    // rectfill leaves the current path alone.
    Recorder rect;
    ASSERT_EQ(Interpret("5 5 moveto 10 10 20 30 rectfill 6 6 lineto stroke", &rect).failed, 0);
    ASSERT_EQ(rect.Kinds(), "fs");
    EXPECT_EQ(rect.calls[1].path.size(), 2u);
}

TEST(PsInterp, ErrorsStopTheRun) {
    struct Case {
        const char *text, *error, *command, *drawn;
    };
    const Case cases[] = {
        {"0 0 moveto 9 9 lineto stroke 1 add 0 0 moveto 9 9 lineto stroke", "stackunderflow", "add", "s"},
        {"(a) 1 add", "typecheck", "add", ""},
        {"nosuchname", "undefined", "nosuchname", ""},
        {"1 0 div", "undefinedresult", "div", ""},
        {"[1 2] 5 get", "rangecheck", "get", ""},
        {"{ 1 2", "syntaxerror", "--nostringval--", ""},
        {"(abc", "syntaxerror", "--nostringval--", ""},
        {"<4G>", "syntaxerror", "--nostringval--", ""},
        {"} 1", "syntaxerror", "--nostringval--", ""},
        {"0 0 lineto", "nocurrentpoint", "lineto", ""},
        {"save restore restore", "stackunderflow", "restore", ""},
        {"1 restore", "typecheck", "restore", ""},
        {"0 1 600 {} for", "stackoverflow", "for", ""},
        {"0 1 30 {pop 1 dict begin} for", "dictstackoverflow", "begin", ""},
        {"/r {r} def r", "execstackoverflow", "", ""},
        {"/r {0 r} def r", "execstackoverflow", "", ""},
        {"0 1 20 {pop save} for", "limitcheck", "save", ""},
        {"0 0 moveto 0 1 200000 {0 lineto} for", "limitcheck", "lineto", ""},
        {"{} loop", "limitcheck", "", ""},
        {"70000 array", "limitcheck", "array", ""},
        {"0 0 10 1e30 -1e30 arc", "limitcheck", "arc", ""},
        {"0 0 moveto 1e30 1e30 scale 1e30 1e30 rlineto", "limitcheck", "rlineto", ""},
        {"[1] 1 setdash [0 0] 0 setdash", "rangecheck", "setdash", ""},
        {"1 2 3 exit", "invalidexit", "exit", ""},
        {"0 0 moveto 9 9 lineto stroke 0 0 moveto 9 0 lineto 9 9 lineto fill", "ioerror", "fill", "sf"},
        {"0 0 0 0 0 0 matrix scale setmatrix 0 0 moveto currentpoint", "undefinedresult", "currentpoint", ""},
    };
    for (const Case &c : cases) {
        Recorder sink;
        sink.failAt = 1;  // the second drawing call fails
        PsLimits limits;
        limits.operations = 200000;
        PsOutcome outcome = Interpret(c.text, &sink, limits);
        EXPECT_EQ(outcome.failed, 1) << c.text;
        EXPECT_EQ(outcome.error, c.error) << c.text;
        if (c.command[0]) {
            EXPECT_EQ(outcome.command, c.command) << c.text;
        }
        EXPECT_EQ(outcome.LogLine(), "%%[ Error: " + outcome.error + "; OffendingCommand: " + outcome.command + " ]%%");
        EXPECT_EQ(sink.Kinds(), c.drawn) << c.text;
    }
    // Endless loops end at the budget: the count of objects run.
    Recorder sink;
    PsLimits limits;
    limits.operations = 5000;
    PsOutcome outcome = Interpret("{1 pop} loop", &sink, limits);
    EXPECT_EQ(outcome.error, "limitcheck");
    EXPECT_EQ(outcome.operations, 5001);
    // An error inside stopped is caught, the budget is not.
    EXPECT_EQ(Interpret("{1 0 div} stopped pop {{} loop} stopped", &sink, limits).error, "limitcheck");
    // Memory: many large arrays.
    EXPECT_EQ(Interpret("0 1 1000 {pop 60000 array pop} for", &sink).error, "VMerror");
}

TEST(PsInterp, ClipsStayBalanced) {
    struct Case {
        const char *text;
        const char *kinds;
        int deepest;
    };
    const Case cases[] = {
        {"gsave 0 0 moveto 9 0 lineto 9 9 lineto clip grestore", "cp", 1},
        {"save 0 0 moveto 9 0 lineto 9 9 lineto clip newpath save 0 0 moveto 5 5 lineto 0 5 lineto eoclip restore "
         "restore",
         "cCpp", 2},
        {"0 0 moveto 9 0 lineto 9 9 lineto clip gsave clip", "ccpp", 2},  // left over at the end
        {"0 0 moveto 9 0 lineto 9 9 lineto clip gsave clip grestore 1 add", "ccpp", 2},
        {"gsave 0 0 moveto 9 0 lineto 9 9 lineto clip grestore grestore grestore", "cp", 1},
        {"save gsave 0 0 moveto 9 0 lineto 9 9 lineto clip gsave clip restore", "ccpp", 2},
        {"save 0 0 moveto 9 0 lineto 9 9 lineto clip grestore grestore restore", "cp", 1},
    };
    for (const Case &c : cases) {
        Recorder sink;
        Interpret(c.text, &sink);
        EXPECT_EQ(sink.Kinds(), c.kinds) << c.text;
        EXPECT_EQ(sink.depth, 0) << c.text;
        EXPECT_EQ(sink.deepest, c.deepest) << c.text;
    }
}

/* Copying and walking a long path is charged to the operation budget, one operation per
 * element: a save over a path of 2000 elements, then grestore in a loop (each copies the
 * saved path back), ends at the budget (uncharged, a loop of 120 grestores over a bricks
 * path ran for minutes). The default budget is the run's whole time limit: a fraction of
 * a second, and the count stops one past it: a copy the budget cannot pay for is not made.
 * gsave loops may end at the memory budget first. */
TEST(PsInterp, PathCopiesCountAgainstTheBudget) {
    const std::string path = "0 0 moveto 0 1 1998 {pop 1 1 rlineto} for ";
    const char *const loops[] = {"save {grestore} loop", "save {gsave grestore grestore} loop",
                                 "{gsave 1 1 rlineto pathbbox pop pop pop pop grestore} loop",
                                 "{10 10 5 5 rectfill} loop", "{gsave clip grestore} loop"};
    for (const char *loop : loops) {
        SCOPED_TRACE(loop);
        Recorder sink;
        PsOutcome outcome = Interpret(path + loop, &sink);
        EXPECT_TRUE(outcome.error == "limitcheck" || outcome.error == "VMerror") << outcome.error;
        EXPECT_LE(outcome.operations, PsLimits().operations + 1);
        EXPECT_EQ(sink.depth, 0);
        // A drawing pass is charged for the path it hands over.
        long long drawn = 0;
        for (const Call &c : sink.calls) drawn += c.kind == 'f' || c.kind == 'c';
        EXPECT_LE(drawn, PsLimits().operations / 2000 + 1);
    }
}

/* A clip meets every clip in force, so clips nested without gsave are charged the elements
 * of them all: a loop of them ends at the budget some fifty deep (uncharged, a loop of
 * eoclip ran a hundred thousand deep, and a real context met each with every earlier one
 * for minutes). Clips inside gsave and grestore cost only their own path. */
TEST(PsInterp, NestedClipsCountAgainstTheBudget) {
    const char *const triangle = "0 0 moveto 9 0 lineto 9 9 lineto ";
    Recorder nested;
    PsOutcome outcome = Interpret(std::string("{") + triangle + "eoclip} loop", &nested);
    EXPECT_EQ(outcome.error, "limitcheck");
    EXPECT_EQ(nested.depth, 0);
    EXPECT_GT(nested.deepest, 20);
    EXPECT_LT(nested.deepest, 100);
    Recorder saved;
    outcome = Interpret(std::string("0 1 2000 {pop gsave ") + triangle + "eoclip grestore} for", &saved);
    EXPECT_EQ(outcome.failed, 0) << outcome.error;
    EXPECT_EQ(saved.deepest, 1);
}

// Decimals read to the same value as the C library's conversion (then to single
// precision, as every real is kept): short ones take a quicker road than long ones. They
// come back as coordinates, which may not pass 1e9.
TEST(PsInterp, DecimalsReadAsTheLibraryReadsThem) {
    std::vector<std::string> numbers = {"0.1", ".5", "-3.", "+2.25", "-0.0", "0.30000000000000004",
                                        "123456.789012345", "999999999.999999", "999999999.9999999",
                                        "-0.000000000000001", "12345678.9012345", "3.4e8", "1e-40",
                                        "0.000000000000000000001", "-987654321.5"};
    for (int i = 0; i < 10000; i += 7) {
        char text[16];
        std::snprintf(text, sizeof text, "%d.%02d", i / 100, i % 100);
        numbers.push_back(text);
    }
    uint32_t state = 12345;
    const auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int i = 0; i < 2000; ++i) {  // up to sixteen digits, at most nine before the point
        std::string digits;
        const size_t n = 1 + next() % 16;
        for (size_t d = 0; d < n; ++d) digits += static_cast<char>('0' + next() % 10);
        const size_t dot = next() % (std::min<size_t>(n, 9) + 1);
        numbers.push_back((i % 2 ? "-" : "") + digits.substr(0, dot) + "." + digits.substr(dot));
    }
    std::string program;
    for (const std::string &number : numbers) program += number + " 0 moveto 0 0 lineto stroke\n";
    Recorder sink;
    const PsOutcome outcome = Interpret(program, &sink);
    ASSERT_EQ(outcome.failed, 0) << outcome.LogLine();
    ASSERT_EQ(sink.calls.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const double want = static_cast<float>(std::strtod(numbers[i].c_str(), nullptr));
        EXPECT_EQ(sink.calls[i].path[0].x[0], want) << numbers[i];
    }
}

TEST(PsInterp, OperatorListNamesTheGroups) {
    std::vector<std::string> names = PsOperatorNames();
    for (const char *n : {"bind", "stopped", "itransform", "setcmykcolor", "arcn", "eoclip", "rectstroke", "flattenpath",
                          "showpage", "getinterval", "astore", "setdash", "sethsbcolor", "currentmatrix"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

}  // namespace
