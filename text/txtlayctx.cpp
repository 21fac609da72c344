/* The layout context: the scratch buffers that layout, hyphenation, drawing and paste
 * share one paragraph at a time, and the regional decimal separator. */
#include <windows.h>

#include <cstring>
#include <new>

#include "text/txtenv.h"

uint16_t TextDecimalSeparator() {
    char value[4] = {0};
    GetProfileStringA("intl", "sDecimal", ".", value, sizeof value);
    const unsigned char *b = reinterpret_cast<const unsigned char *>(value);
    if (!b[0]) return 46;
    if (!b[1]) return b[0];
    return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

TextLayoutContext *CreateTextLayoutContext(TextEnvironment *environment) {
    TextLayoutContext *context = new (std::nothrow) TextLayoutContext;
    if (!context) return nullptr;
    std::memset(context, 0, sizeof *context);
    context->environment = environment;
    context->batchCount = 0;
    context->decimalSeparator = TextDecimalSeparator();
    return context;
}

void DestroyTextLayoutContext(TextLayoutContext *context) { delete context; }
