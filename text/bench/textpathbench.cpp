// Speed of path text: fitting 500 characters onto an ellipse with collision avoidance,
// and typing characters into that text through its outline cache (each typed character
// builds its own pieces and places the text again). Prints characters per second; not
// a test. Run it as: wine $BUILD_DIR/text/textpathbench.exe
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/fonts/fonts.h"
#include "text/text.h"
#include "text/textoutline.h"
#include "text/textpath.h"
#include "base/base.h"

namespace {

// Builds one 500-character paragraph, fits it to a closed curve several times for an average, then
// inserts letters into its middle one at a time. The font manager, style table and layout context
// are set up before the text object that depends on them, and the outline cache is made before the
// typing clock starts. Each setup or measuring step that is checked ends the program with its own
// exit code, 1 to 6, when it fails.
double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * double(count.QuadPart) / double(frequency.QuadPart);
}

// Answers a message with OK at once, so an unattended run does not wait on a box; main installs it
// before the font manager starts, to cover start-up too.
int Quiet(HWND, const char *, const char *, UINT) { return IDOK; }

}  // namespace

int main() {
    UiSetMessageBoxHook(Quiet);
    if (!FMStartup()) return 1;
    FaceInfo info;
    int notFound = 1;
    FMFindFaceByName("DejaVu Sans", &info, &notFound);
    if (notFound) return 2;
    TextStyleTable table;
    ResetTextStyleTable(&table);
    CreateDefaultTextStyle(&table);
    TextEnvironment env;
    std::memset(&env, 0, sizeof env);
    env.styleTable = &table;
    env.envFlags = TEXT_ENV_OWNS_STYLES;
    env.layoutContext = CreateTextLayoutContext(&env);

    TextFlowFrame d;
    std::memset(&d, 0, sizeof d);
    d.flowFlags = FLOW_RECTANGULAR;
    MtxIdentity(&d.placement);
    d.columnCount = 1;
    // Wide enough for a single line: even at a full em of 42333 units each, 500 characters take
    // about 21 million.
    d.columns[0][0] = 100000000;
    d.bottom = -100000000;
    TextObject *o = CreateTextObject(&env, &d, GetFrameTextStyle(&table), 1);
    if (!o || !o->paragraphs.count) return 3;
    TextParagraph *p = o->paragraphs.items[0];
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    r.groupMask = TF_FACE | TF_SIZE;
    r.font.face = info.faceIndex;
    r.font.size = 42333;  // 12 points
    p->DeriveStyle(&r);
    const std::string words = "round the ellipse the words go and go again ";
    // The 44-character phrase ends in a space so that its repeats stay separate words; 500
    // characters are 11 repeats and the first 16 characters of another.
    for (int i = 0; i < 500; ++i) p->InsertCell(p->charCount, static_cast<uint8_t>(words[i % words.size()]), 0);
    p->Measure(0, p->charCount - 1);
    MarkTextLines(o, 0, 3);

    // An ellipse 8 inches by 6 as four Bezier arcs; the text stands outside it, upright
    // off: collision avoidance applies.
    const int32_t cx = 1016000, cy = 762000, rx = 1016000, ry = 762000;
    // 0.5522847498 of the radius is the usual control distance for a quarter ellipse drawn as one
    // cubic arc; here it gives 561121 and 420840.
    const int32_t kx = static_cast<int32_t>(rx * 0.5522847498), ky = static_cast<int32_t>(ry * 0.5522847498);
    const POINT points[13] = {{cx + rx, cy},      {cx + rx, cy + ky}, {cx + kx, cy + ry}, {cx, cy + ry},
                              {cx - kx, cy + ry}, {cx - rx, cy + ky}, {cx - rx, cy},      {cx - rx, cy - ky},
                              {cx - kx, cy - ry}, {cx, cy - ry},      {cx + kx, cy - ry}, {cx + rx, cy - ky},
                              {cx + rx, cy}};
    // Runs in step with points: 0xC0 marks the two control points of each arc and 0x80 its end.
    // The first and last entries are the same point, which closes the curve, and both carry 0x08.
    const uint8_t types[13] = {0x08, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x88};
    TextPathHeader h;
    std::memset(&h, 0, sizeof h);
    h.side = 1;
    h.baselineMode = 1;
    h.alignment = 1;

    const int rounds = 5;
    double start = Now();
    for (int k = 0; k < rounds; ++k)
        if (!FitTextToPath(o, points, types, 13, TEXT_PATH_ELLIPSE, &h, 0)) return 4;
    double fit = (Now() - start) / rounds;
    std::printf("fit 500 characters onto an ellipse with collision avoidance: %.1f ms, %.0f characters/s\n", fit,
                500 * 1000.0 / fit);

    if (!UpdatePathTextOutlines(o, nullptr, 0, true)) return 5;  // makes the cache
    const int typed = 50;
    start = Now();
    for (int k = 0; k < typed; ++k) {
        // Positions 250 to 299, each just after the letter typed before, so only the new cell
        // needs measuring before the outlines are updated.
        const int32_t at = 250 + k;
        p->InsertCell(at, static_cast<uint16_t>('a' + k % 26), 0);
        p->Measure(at, at);
        if (!UpdatePathTextOutlines(o, nullptr, at, true)) return 6;
    }
    double typing = Now() - start;
    std::printf("typing into 500 characters of path text through the outline cache: %.1f ms for %d, %.1f "
                "characters/s\n",
                typing, typed, typed * 1000.0 / typing);
    DestroyTextObject(o);
    DestroyTextLayoutContext(env.layoutContext);
    FMShutdown();
    return 0;
}
