#include "print/postscript/pswriter.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "print/postscript/psstate.h"

namespace {

/* One chunk: at most PS_PRINTF_MAX bytes behind its 16-bit count. */
int WriteChunk(PrintJobRecord *job, const char *text, int count) {
    int written;
    if ((job->flags & PRINT_OUTPUT_MASK) == PRINT_OUTPUT_PS_STREAM) {
        written = job->output ? static_cast<int>(::mmioWrite(static_cast<HMMIO>(job->output), text, count)) : -1;
    } else {
        char buffer[2 + PS_PRINTF_MAX + 1];
        const uint16_t n = static_cast<uint16_t>(count);
        std::memcpy(buffer, &n, 2);
        std::memcpy(buffer + 2, text, static_cast<size_t>(count));
        // The output is the printer's drawing context, whose first member is its DC.
        HDC dc = job->output ? *static_cast<HDC *>(job->output) : nullptr;
        written = ::Escape(dc, PASSTHROUGH, count + 2, buffer, nullptr);
    }
    if (written != count) {
        job->failed = 1;
        return 0;
    }
    return 1;
}

}  // namespace

int PsWriteBytes(PrintJobRecord *job, const void *bytes, int count) {
    if (!job || job->failed) return 0;
    const char *text = static_cast<const char *>(bytes);
    if (job->engineState && job->engineState->capture) {
        job->engineState->capture->append(text, static_cast<size_t>(count > 0 ? count : 0));
        return 1;
    }
    for (int at = 0; at < count; at += PS_PRINTF_MAX) {
        const int chunk = count - at < PS_PRINTF_MAX ? count - at : PS_PRINTF_MAX;
        if (!WriteChunk(job, text + at, chunk)) return 0;
    }
    return 1;
}

PsJobState *PsCaptureScope::State() const { return job_ ? job_->engineState : nullptr; }

void PsCaptureScope::Send(const std::string &text) const {
    if (!text.empty()) PsWriteBytes(job_, text.data(), static_cast<int>(text.size()));
}

PsObjectText::PsObjectText(PrintJobRecord *job) : PsCaptureScope(job) {
    PsJobState *state = State();
    if (!state || state->capture) return;
    text_.reserve(1024);
    state->capture = &text_;
    collecting_ = true;
}

PsObjectText::~PsObjectText() {
    if (!collecting_) return;
    job_->engineState->capture = nullptr;
    Send(text_);
}

PsObjectTextPause::PsObjectTextPause(PrintJobRecord *job) : PsCaptureScope(job) {
    PsJobState *state = State();
    if (!state || !state->capture) return;
    held_ = state->capture;
    state->capture = nullptr;
    Send(*held_);
    held_->clear();
}

PsObjectTextPause::~PsObjectTextPause() {
    if (held_) job_->engineState->capture = held_;
}

int PsPrintf(PrintJobRecord *job, const char *format, ...) {
    if (!job || job->failed) return 0;
    char buffer[PS_PRINTF_MAX + 3];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer, PS_PRINTF_MAX + 1, format, args);
    va_end(args);
    if (length < 0) return 0;
    if (length <= PS_PRINTF_MAX) return PsWriteBytes(job, buffer, length);
    // Longer than one chunk: format in full once, then send it in chunks.
    char *whole = static_cast<char *>(std::malloc(static_cast<size_t>(length) + 1));
    if (!whole) {
        job->failed = 1;
        return 0;
    }
    va_start(args, format);
    std::vsnprintf(whole, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    const int result = PsWriteBytes(job, whole, length);
    std::free(whole);
    return result;
}

double PsToPointsX(double x, double scale, const PrintJobRecord *job) {
    return (x * scale + job->pageRect.right) * PS_POINTS_PER_UNIT;
}

double PsToPointsY(double y, double scale, const PrintJobRecord *job) {
    return (y * scale + job->pageRect.top) * PS_POINTS_PER_UNIT;
}

int PsFormatCoordinate(char *out, double value, int decimals) {
    // An interpreter reads a real into single precision: the shortest text that reads
    // back as the same single-precision value as the full one puts every edge where the
    // full text would, so the rendered page is the same to the pixel.
    if (decimals < 0) decimals = 0;
    if (decimals > 9) decimals = 9;
    long long scale = 1;
    for (int d = 0; d < decimals; ++d) scale *= 10;
    // The full text as an integer count of its last decimal. Rounding the scaled value
    // gives what "%.*f" writes unless it lies within its own error of a half; only then
    // (and for huge values) is the text formatted.
    bool negative = std::signbit(value);
    long long units = 0;
    const double scaled = std::fabs(value) * static_cast<double>(scale);
    const double whole = std::floor(scaled), part = scaled - whole;
    if (scaled < 1e10 && std::fabs(part - 0.5) > 1e-4) {
        units = static_cast<long long>(whole) + (part > 0.5 ? 1 : 0);
    } else {
        char full[48];
        const int n = std::snprintf(full, sizeof full, "%.*f", decimals, value);
        if (n <= 0 || n >= static_cast<int>(sizeof full) || n > 18) {
            std::snprintf(out, 32, "%.*f", decimals, value);
            return static_cast<int>(std::strlen(out));
        }
        negative = full[0] == '-';
        for (const char *c = full + (negative ? 1 : 0); *c; ++c) {
            if (*c >= '0' && *c <= '9') units = units * 10 + (*c - '0');
        }
    }
    const float target = static_cast<float>(static_cast<double>(units) / static_cast<double>(scale));
    // Fewest decimals first; the full text always reads as itself.
    long long kept = units;
    int keptDecimals = decimals;
    long long step = scale;
    for (int d = 0; d < decimals; ++d, step /= 10) {
        const long long rounded = (units + step / 2) / step;
        long long p = 1;
        for (int k = 0; k < d; ++k) p *= 10;
        if (static_cast<float>(static_cast<double>(rounded) / static_cast<double>(p)) == target) {
            kept = rounded;
            keptDecimals = d;
            break;
        }
    }
    // Trailing zeros say nothing: 144.50000 is written 144.5 and 72.00000 as 72.
    while (keptDecimals > 0 && kept % 10 == 0) {
        kept /= 10;
        --keptDecimals;
    }
    // Digits from the last: the decimals, the point, the whole part, the sign.
    char digits[32];
    int at = 0;
    for (int k = 0; k < keptDecimals; ++k, kept /= 10) digits[at++] = static_cast<char>('0' + kept % 10);
    if (keptDecimals > 0) digits[at++] = '.';
    do {
        digits[at++] = static_cast<char>('0' + kept % 10);
        kept /= 10;
    } while (kept > 0);
    const bool zero = at == 1 && digits[0] == '0';
    if (negative && !zero) digits[at++] = '-';
    const int length = at;
    for (int k = 0; k < length; ++k) out[k] = digits[length - 1 - k];
    out[length] = '\0';
    return length;
}

void PsWritePoint(PrintJobRecord *job, POINT point, double scale) {
    char x[32], y[32];
    PsFormatCoordinate(x, PsToPointsX(point.x, scale, job), 5);
    PsFormatCoordinate(y, PsToPointsY(point.y, scale, job), 5);
    PsPrintf(job, "%s %s ", x, y);
}

void PsPerpendicular256(POINT *v) {
    const double x = v->x, y = v->y;
    const int32_t length = static_cast<int32_t>(std::sqrt(x * x + y * y));
    if (length == 0) return;
    const int64_t d = 16 * static_cast<int64_t>(length);
    v->x = static_cast<LONG>(4096 * static_cast<int64_t>(v->y) / d);
    v->y = static_cast<LONG>(-4096 * static_cast<int64_t>(x) / d);
}

void PsMakeRectPath(POINT *points, uint8_t *nodes, const WorldRect *r) {
    points[0] = {r->left, r->bottom};
    points[1] = {r->left, r->top};
    points[2] = {r->right, r->top};
    points[3] = {r->right, r->bottom};
    points[4] = {r->left, r->bottom};
    const uint8_t kinds[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    std::memcpy(nodes, kinds, sizeof kinds);
}

int PsHasSeveralFigures(const uint8_t *nodes, int count) {
    int closed = 0;
    for (int i = 1; i < count; ++i)
        if (nodes[i] & 0x08) ++closed;
    return closed > 1;
}
