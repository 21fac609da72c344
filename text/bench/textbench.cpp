// Speed of paragraph measuring against the system's own measuring of the same text and
// font, and of character positions along one long line (each position sums the advances
// before it, so a whole line costs quadratic time). Prints times and ratios; not a test.
// Also a full reflow of one 32000-character paragraph against the system's own word
// wrapping (DrawTextA with DT_CALCRECT | DT_WORDBREAK) of the same text, font and width,
// both measuring the characters inside their time, and drawing 100 laid-out lines against
// ExtTextOutA of the same lines at the same character positions, both transparent.
// Run it as: wine $BUILD_DIR/text/textbench.exe
// With TEXTBENCH_PROFILE=<file> the drawing of the lines is sampled into that file
// (testsupport/sampler.h, engine/bench/profile.py).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "text/text.h"
#include "text/textdraw.h"
#include "base/base.h"
#include "text/bench/benchenv.h"
#include "testsupport/benchorder.h"
#include "testsupport/sampler.h"

using benchenv::Now;
using benchenv::Words;

int main() {
    static benchenv::Engine engineEnv;
    if (const int failed = engineEnv.Start("DejaVu Sans")) return failed;
    const FaceInfo &info = engineEnv.info;
    TextStyleTable &table = engineEnv.table;
    TextEnvironment &env = engineEnv.env;
    TextFrameRecord frame;
    std::memset(&frame, 0, sizeof frame);
    const int32_t size = 84666;  // 24 points

    auto make = [&](const std::string &text) {
        TextParagraph *p = new TextParagraph(env.layoutContext, &frame, nullptr, GetFrameTextStyle(&table));
        TextFormatRecord r;
        std::memset(&r, 0, sizeof r);
        r.groupMask = TF_FACE | TF_SIZE;
        r.font.face = info.faceIndex;
        r.font.size = size;
        p->DeriveStyle(&r);
        for (char c : text) p->InsertCell(p->charCount, static_cast<uint8_t>(c), 0);
        return p;
    };

    const std::string text = Words(32000);
    TextParagraph *p = make(text);
    const int rounds = 5;
    double engine = 0, system = 0;
    testsupport::BenchSides(
        [&] {
            for (int r = 0; r < rounds; ++r) {
                TextStyleAccess s(p, p->styleNumber);
                const double t = Now();
                p->MeasureCells(s.Get(), 0, -1);
                engine += Now() - t;
            }
        },
        [&] {
            HDC dc = GetDC(nullptr);
            LOGFONTA lf{};
            lf.lfHeight = -32;
            std::strcpy(lf.lfFaceName, "DejaVu Sans");
            HFONT font = CreateFontIndirectA(&lf);
            HGDIOBJ old = SelectObject(dc, font);
            std::vector<INT> fit(text.size());
            for (int r = 0; r < rounds; ++r) {
                SIZE extent;
                INT count = 0;
                const double t = Now();
                GetTextExtentExPointA(dc, text.data(), static_cast<int>(text.size()), 1 << 30, &count,
                                      fit.data(), &extent);
                system += Now() - t;
            }
            SelectObject(dc, old);
            DeleteObject(font);
            ReleaseDC(nullptr, dc);
        });
    std::printf("MeasureCells of %zu characters: %.2f ms; GetTextExtentExPointA: %.2f ms; ratio %.2f\n", text.size(),
                engine / rounds, system / rounds, system > 0 ? engine / system : 0.0);
    delete p;

    TextParagraph *line = make(Words(2000));
    line->Measure(0, line->charCount - 1);
    const TextJustify none = {TEXT_NO_JUSTIFY, 0, 0};
    const double t = Now();
    long long sum = 0;
    for (int32_t end = 0; end <= line->charCount; ++end) {
        POINT at;
        line->GetCharPosition(end, 0, line->charCount, 0, 0, none, &at, 1, 0);
        sum += at.x;
    }
    const double all = Now() - t;
    std::printf("GetCharPosition at all %d positions of one line: %.1f ms (%.3f us per advance summed; check %lld)\n",
                line->charCount + 1, all, 1000.0 * all / (0.5 * line->charCount * line->charCount), sum);
    delete line;
    // 96 pixels per inch: a column of 600 pixels, 24-point type (32 pixels).
    const int32_t width = 600 * 254000 / 96;
    TextFlowFrame d;
    std::memset(&d, 0, sizeof d);
    d.flowFlags = FLOW_RECTANGULAR;
    MtxIdentity(&d.placement);
    MtxSetLinear(&d.placement, 96.0 / 254000, 0, 0, -96.0 / 254000);
    d.columnCount = 1;
    d.columns[0][0] = width;
    d.bottom = -2000000000;
    TextObject *object = CreateTextObject(&env, &d, GetFrameTextStyle(&table), 0);
    if (!object) return 3;
    TextParagraph *flow = object->paragraphs.items[0];
    TextFormatRecord r;
    std::memset(&r, 0, sizeof r);
    r.groupMask = TF_FACE | TF_SIZE;
    r.font.face = info.faceIndex;
    r.font.size = size;
    flow->DeriveStyle(&r);
    for (char c : text) flow->InsertCell(flow->charCount, static_cast<uint8_t>(c), 0);

    HDC screenDc = GetDC(nullptr);
    HDC memoryDc = CreateCompatibleDC(screenDc);
    HBITMAP bitmap = CreateCompatibleBitmap(screenDc, 640, 3600);
    HGDIOBJ oldBitmap = SelectObject(memoryDc, bitmap);
    LOGFONTA wrapLf{};
    wrapLf.lfHeight = -32;
    std::strcpy(wrapLf.lfFaceName, "DejaVu Sans");
    HFONT wrapFont = CreateFontIndirectA(&wrapLf);
    HGDIOBJ oldWrapFont = SelectObject(memoryDc, wrapFont);
    // DrawTextA measures the text inside its time, so the reflow measures its cells in its own.
    const int flowRounds = 3;
    double flowEngine = 0, wrap = 0;
    int wrapLines = 0;
    testsupport::BenchSides(
        [&] {
            for (int k = 0; k < flowRounds; ++k) {
                MarkTextLines(object, 0, 3);
                const double started = Now();
                flow->Measure(0, flow->charCount - 1);
                EnsureTextLayout(object, 0);
                flowEngine += Now() - started;
            }
        },
        [&] {
            for (int k = 0; k < flowRounds; ++k) {
                RECT rc = {0, 0, 600, 0};
                const double started = Now();
                const int height = DrawTextA(memoryDc, text.data(), static_cast<int>(text.size()), &rc,
                                             DT_CALCRECT | DT_WORDBREAK);
                wrap += Now() - started;
                TEXTMETRICA tm;
                GetTextMetricsA(memoryDc, &tm);
                wrapLines = tm.tmHeight > 0 ? height / tm.tmHeight : 0;
            }
        });
    std::printf("Reflow of %zu characters into %d lines: %.1f ms; DrawTextA word wrap: %.1f ms (%d lines); ratio %.2f\n",
                text.size(), object->lines.count, flowEngine / flowRounds, wrap / flowRounds, wrapLines,
                wrap > 0 ? flowEngine / wrap : 0.0);

    // Drawing 100 lines.
    const int32_t last = object->lines.count < 100 ? object->lines.count - 1 : 99;
    // The system draws the same characters at the engine's positions, as ours does: each
    // line's pen positions in the frame mapped to pixels, given to ExtTextOutA as advances
    // on the baseline, with a transparent background as ours draws.
    std::vector<POINT> origins(static_cast<size_t>(last + 1));
    std::vector<std::vector<INT>> advances(static_cast<size_t>(last + 1));
    for (int32_t line = 0; line <= last; ++line) {
        const TextLineRecord *l = object->lines.items[line];
        const int32_t start = line ? object->lines.items[line - 1]->lastChar + 1 : 0;
        const TextJustify justify = {l->justification[0], l->justification[1], l->justification[2]};
        std::vector<POINT> pen(static_cast<size_t>(l->lastChar - start + 2));
        for (int32_t k = start; k <= l->lastChar + 1; ++k)
            flow->GetCharPosition(k, start, l->lastChar + 1, l->x, l->baseline, justify, &pen[k - start], 0, 0);
        MtxTransformPoints(pen.data(), &d.placement, static_cast<int>(pen.size()));
        origins[line] = pen[0];
        for (size_t i = 0; i + 1 < pen.size(); ++i) advances[line].push_back(pen[i + 1].x - pen[i].x);
    }
    double drawn = 0, plain = 0;
    testsupport::Sampler sampler;
    const char *profile = std::getenv("TEXTBENCH_PROFILE");
    if (profile && *profile) sampler.Start();
    testsupport::BenchSides(
        [&] {
            CGIContext *ctx = CGIAttachDC(memoryDc);
            for (int k = 0; k < flowRounds; ++k) {
                const double started = Now();
                sampler.active = 1;
                DrawTextLines(object, ctx, 0, last, 0, 0);
                GdiFlush();
                sampler.active = 0;
                drawn += Now() - started;
            }
            CGIDetachDC(ctx);
        },
        [&] {
            const int savedDc = SaveDC(memoryDc);
            SetTextAlign(memoryDc, TA_BASELINE);
            SetBkMode(memoryDc, TRANSPARENT);
            for (int k = 0; k < flowRounds; ++k) {
                const double started = Now();
                for (int32_t line = 0; line <= last; ++line) {
                    const int32_t start = line ? object->lines.items[line - 1]->lastChar + 1 : 0;
                    ExtTextOutA(memoryDc, origins[line].x, origins[line].y, 0, nullptr, text.data() + start,
                                static_cast<int>(advances[line].size()), advances[line].data());
                }
                GdiFlush();
                plain += Now() - started;
            }
            RestoreDC(memoryDc, savedDc);
        });
    std::printf("Drawing %d lines: %.1f ms; ExtTextOutA of the same lines: %.1f ms; ratio %.2f\n", last + 1,
                drawn / flowRounds, plain / flowRounds, plain > 0 ? drawn / plain : 0.0);
    if (profile && *profile) sampler.Stop(profile);
    SelectObject(memoryDc, oldWrapFont);
    DeleteObject(wrapFont);
    SelectObject(memoryDc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memoryDc);
    ReleaseDC(nullptr, screenDc);
    DestroyTextObject(object);
    FMShutdown();
    return 0;
}
