// The PostScript warning filter in front of a recording device: which objects warn, with
// which kind, and what reaches the device after each answer.
#include "drawing/drivers/postscript/pswarn.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/gdi/gdi.h"
#include "ui/print/printowned.h"
#include "ui/print/dialogs/printwarn.h"

namespace {

// Stands in for the printer device and counts the calls that get past the filter. The drawing
// calls return 1, so a test can tell a call that was passed on (1) from one the filter held back
// (0). SetClippingRegion returns 0 either way, so there the counter is the proof.
class Recorder : public UdxDevice {
public:
    Recorder() : UdxDevice(nullptr) {}
    int PolyCurve(const UdxStyle *, int, const POINT *, const uint8_t *, const WorldRect *, WorldRect *) override {
        ++paths;
        return 1;
    }
    int SetClippingRegion(const GduShape *) override {
        ++clips;
        return 0;
    }
    int BeginTextGroup(const UdxStyle *, const AffineMatrix *, const WorldRect *) override {
        ++groups;
        return 1;
    }
    int EndTextGroup() override {
        ++groupEnds;
        return 1;
    }
    int DrawChars(int, const uint16_t *, const POINT *) override {
        ++chars;
        return 1;
    }
    int paths = 0, clips = 0, groups = 0, groupEnds = 0, chars = 0;
};

// These are globals because the runner is a plain function with no user data. Scope puts them back
// to their defaults before each case.
std::vector<int> g_kinds;
int g_answer = PRINT_WARN_CONTINUE;
int g_dontWarn = 0;
// Plays the user in front of the warning dialog: it notes which kind was asked and gives the
// prepared answer. A test that expects no warning therefore sees g_kinds stay empty.
int Answer(PrintWarningRequest *request) {
    g_kinds.push_back(request->warningKind);
    request->dontWarnAgain = g_dontWarn;
    return g_answer;
}

// Installs Answer for one test case and puts the earlier runner back at the end. The member
// initializer makes the switch before the constructor body resets the globals. Tests declare it
// ahead of the Filter, so it is destroyed after it.
struct Scope {
    PrintWarningRunner previous = PrintSetWarningRunner(Answer);
    Scope() {
        g_kinds.clear();
        g_answer = PRINT_WARN_CONTINUE;
        g_dontWarn = 0;
    }
    ~Scope() { PrintSetWarningRunner(previous); }
};

// The whole record is zeroed first, so every field except the type has a known value whichever
// kind of fill is read.
FillRecord Fill(int type) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = static_cast<uint16_t>(type);
    return f;
}

// Makes a two-stop fountain at positions 0 and 100. The first stop keeps its zeroed components and
// the second gets only comp[3], so blackEnd is the whole contrast in percent: 10 gives a fountain
// from 0 to 10.
FillRecord Linear(int steps, int blackEnd) {
    FillRecord f = Fill(FILL_FOUNTAIN);
    f.fountain.kind = FOUNTAIN_LINEAR;
    f.fountain.steps = static_cast<uint16_t>(steps);
    f.fountain.stopCount = 2;
    for (int i = 0; i < 2; ++i) {
        f.fountain.stops[i].color.model = CLR_CMYK_PERCENT;
        f.fountain.stops[i].position = static_cast<uint16_t>(100 * i);
    }
    f.fountain.stops[1].color.comp[3] = static_cast<uint8_t>(blackEnd);
    return f;
}

// Builds node flags for several closed figures of equal length. With 100 nodes and 2 figures, the
// starts are at 0 and 50 and the ends at 49 and 99. The division is whole, so left-over nodes keep
// 0x40: with 901 and 2, node 900 does. Each figure needs at least two nodes, or its end would
// overwrite its start.
std::vector<uint8_t> Figures(int count, int figures) {
    std::vector<uint8_t> nodes(count, 0x40);
    for (int f = 0; f < figures; ++f) {
        nodes[f * (count / figures)] = 0x00;
        nodes[(f + 1) * (count / figures) - 1] = 0x48;
    }
    return nodes;
}

// One job, one recording device and the filter between them. The filter is given pointers to the
// other two, so it has to be declared after them.
struct Filter {
    PrintJobRecord job = {};
    Recorder device;
    PsWarningFilter filter;
    explicit Filter(int frequency = 60, int maxPoints = 1500)
        : filter(nullptr, &device, PsWarningSettings{300, frequency, 1, 1, nullptr, &job}) {
        PrintRunAttach(&job);  // as the job start does: the filter asks through the print run
        // Set after the filter is built, so the limits these tests rely on are the ones it finds
        // in the job when an object is drawn.
        job.maxPathPoints = maxPoints;
        job.fountainSteps = 128;
    }
    // The device is a member and not a heap object, so the filter is parted from it before the
    // members are destroyed.
    ~Filter() { filter.RemoveNext(); }
    // Sends a path through the filter and returns what PolyCurve returned: 1 from the recorder, or
    // 0 when the object was held back. The points are all zero, so only the count, the node flags,
    // the fill and the bounds can cause a warning.
    int Path(const FillRecord *fill, int count, int figures = 1, const WorldRect *bounds = nullptr) {
        std::vector<uint8_t> nodes = Figures(count, figures);
        std::vector<POINT> points(count);
        UdxStyle style = {fill, nullptr, nullptr, nullptr, nullptr};
        const WorldRect none = {0, 0, 0, 0};
        return filter.PolyCurve(&style, count, points.data(), nodes.data(), bounds ? bounds : &none, nullptr);
    }
};

}  // namespace

// Pins the thresholds from both sides. A uniform or missing fill warns with kind 1 from 1500
// points on, a PostScript fill with kind 2 above 900, and a texture with kind 4 once the path has
// a second figure. A path longer than the job's own limit stays silent: 1500 points warn at a
// limit of 1500 but not at 1499. With the answer to continue, the path reaches the device once in
// every case.
TEST(WarningFilter, PathLengths) {
    const FillRecord uniform = Fill(FILL_UNIFORM), postscript = Fill(FILL_POSTSCRIPT), texture = Fill(FILL_TEXTURE);
    struct Case {
        const FillRecord *fill;
        int count, figures, maxPoints;
        std::vector<int> kinds;
    } cases[] = {
        {&uniform, 1499, 1, 1500, {}},
        {&uniform, 1500, 1, 1500, {1}},
        {&uniform, 1500, 1, 1499, {}},
        {nullptr, 2000, 1, 4000, {1}},
        {&postscript, 900, 1, 1500, {}},
        {&postscript, 901, 1, 1500, {2}},
        {&postscript, 1600, 1, 1500, {}},
        {&postscript, 1600, 1, 2000, {2}},
        {&texture, 100, 1, 1500, {}},
        {&texture, 100, 2, 1500, {4}},
    };
    for (const Case &c : cases) {
        Scope scope;
        Filter f(60, c.maxPoints);
        EXPECT_EQ(f.Path(c.fill, c.count, c.figures), 1);
        EXPECT_EQ(g_kinds, c.kinds) << c.count << " points, limit " << c.maxPoints;
        EXPECT_EQ(f.device.paths, 1);
    }
}

// Continue draws the object. Skip and cancel both return 0 and draw nothing, but only cancel marks
// the job as failed. The request not to be warned again is kept in bit 14 of the job's output
// options.
TEST(WarningFilter, AnswersDecideWhatIsDrawn) {
    const FillRecord uniform = Fill(FILL_UNIFORM);
    struct Case {
        int answer, dontWarn;
        int drawn, failed;
        bool quiet;
    } cases[] = {{PRINT_WARN_CONTINUE, 0, 1, 0, false},
                 {PRINT_WARN_SKIP, 0, 0, 0, false},
                 {PRINT_WARN_CANCEL, 0, 0, 1, false},
                 {PRINT_WARN_CONTINUE, 1, 1, 0, true}};
    for (const Case &c : cases) {
        Scope scope;
        Filter f;
        f.job.outputOptions |= 1u << 14;  // cleared by the next filter made
        // A second filter on the same job shows that the quiet bit is cleared when a filter is
        // made, so an earlier request for silence does not carry over. The case itself then runs
        // through the first filter.
        PsWarningFilter fresh(nullptr, &f.device, PsWarningSettings{300, 60, 1, 1, nullptr, &f.job});
        EXPECT_EQ(f.job.outputOptions & (1u << 14), 0u);
        fresh.RemoveNext();
        g_answer = c.answer;
        g_dontWarn = c.dontWarn;
        // 1500 points at the default limit of 1500 is the shortest uniform path that warns, so the
        // prepared answer is sure to be asked for.
        EXPECT_EQ(f.Path(&uniform, 1500), c.drawn);
        EXPECT_EQ(f.device.paths, c.drawn);
        EXPECT_EQ(f.job.failed, c.failed);
        EXPECT_EQ((f.job.outputOptions & (1u << 14)) != 0, c.quiet);
    }
}

// Checks both sides of the 900-point limit for clip paths. Kind 3 is raised only at 901, and
// m_clipSeveral is expected only for the 900-point clip, although both are built with two figures.
TEST(WarningFilter, ClipPaths) {
    for (int count : {900, 901}) {
        Scope scope;
        Filter f;
        std::vector<uint8_t> nodes = Figures(count, 2);
        std::vector<POINT> points(count);
        GduShape clip = {};
        clip.kind = GDU_SHAPE_PATH;
        clip.count = count;
        clip.points = points.data();
        clip.nodes = nodes.data();
        g_answer = PRINT_WARN_SKIP;  // the clip is set all the same
        EXPECT_EQ(f.filter.SetClippingRegion(&clip), 0);
        EXPECT_EQ(f.device.clips, 1);
        EXPECT_EQ(g_kinds, count > 900 ? std::vector<int>{3} : std::vector<int>{});
        EXPECT_EQ(f.filter.m_clipSet, 1);
        EXPECT_EQ(f.filter.m_clipSeveral, count > 900 ? 0 : 1);
        f.filter.ClearClipping();
        EXPECT_EQ(f.filter.m_clipSet, 0);
    }
}

// Banding is expected when the fountain has fewer levels than the bands its length calls for. One
// inch, 254000 units, needs 33 bands and three inches about 100, so 64 steps are enough for the
// first and too few for the second, while 128 cover both. Contrast scales the levels: 25 levels at
// 10 percent leave 2.
TEST(WarningFilter, FountainBanding) {
    const WorldRect threeInches = {0, 254000, 3 * 254000, 0}, oneInch = {0, 254000, 254000, 0};
    struct Case {
        int frequency, steps, contrast;
        uint32_t outputOptions;
        const WorldRect *rect;
        bool bands;
    } cases[] = {
        {60, 0, 100, 0, &threeInches, true},         // 300 / 60 = 5: 25 levels for 3 inches of bands
        {0, 0, 100, 0, &threeInches, false},         // the job's 128 steps cover the bands
        {0, 64, 100, 0, &threeInches, true},         // its own 64 steps
        {0, 64, 100, 1u << 12, &threeInches, false}, // the engine chooses: 256
        {0, 64, 100, 0, &oneInch, false},            // 33 bands
        {60, 0, 10, 0, &oneInch, true},              // 10 % contrast: 2 levels
    };
    for (const Case &c : cases) {
        Scope scope;
        Filter f(c.frequency);
        f.job.outputOptions = c.outputOptions;
        const FillRecord fountain = Linear(c.steps, c.contrast);
        EXPECT_EQ(f.filter.CheckFountainBanding(&fountain, c.rect), c.bands)
            << c.frequency << " lpi, " << c.steps << " steps";
        // Drawing the same fountain has to agree with the direct check. Ten points are far below
        // the path limits, so kind 7 is the only warning that can appear.
        f.Path(&fountain, 10, 1, c.rect);
        EXPECT_EQ(g_kinds, c.bands ? std::vector<int>{7} : std::vector<int>{});
    }
    // Only plain linear fountains are checked.
    FillRecord radial = Linear(0, 100);
    // Apart from its kind this fountain equals the first case above, which does band, so the false
    // result comes from the kind alone.
    radial.fountain.kind = FOUNTAIN_RADIAL;
    Filter f;
    EXPECT_FALSE(f.filter.CheckFountainBanding(&radial, &threeInches));
}

// A skip given at the start of a group covers the whole group: its characters and its end return 0
// without a further question, so kind 6 is noted once.
TEST(WarningFilter, TextWithABitmapFillIsLeftOut) {
    Scope scope;
    g_answer = PRINT_WARN_SKIP;
    Filter f;
    const FillRecord bitmap = Fill(FILL_COLORBITMAP);
    UdxStyle style = {&bitmap, nullptr, nullptr, nullptr, nullptr};
    const uint16_t codes[2] = {'A', 'B'};
    const POINT at[2] = {};
    EXPECT_EQ(f.filter.BeginTextGroup(&style, nullptr, nullptr), 0);
    EXPECT_EQ(f.filter.DrawChars(2, codes, at), 0);
    EXPECT_EQ(f.filter.EndTextGroup(), 0);
    EXPECT_EQ(g_kinds, std::vector<int>{6});
    EXPECT_EQ(f.device.groups + f.device.chars + f.device.groupEnds, 0);
    // The next group draws again.
    const FillRecord uniform = Fill(FILL_UNIFORM);
    style.fill = &uniform;
    // The prepared answer is still to skip, so reaching the device shows both that the earlier
    // skip ended with its group and that uniform text is not held back.
    EXPECT_EQ(f.filter.BeginTextGroup(&style, nullptr, nullptr), 1);
    EXPECT_EQ(f.filter.DrawChars(2, codes, at), 1);
    EXPECT_EQ(f.filter.EndTextGroup(), 1);
    EXPECT_EQ(f.device.groups + f.device.chars + f.device.groupEnds, 3);
}
