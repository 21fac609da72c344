/*
 * Builds list entries whose values line up, by adding blanks to the name and measuring the whole
 * text again after each one.
 */
#include "app/dialogs/regionpad.h"

namespace {

int DcTextWidth(const char *text, int length, void *context) {
    SIZE size = {0, 0};
    // A failed measurement counts as width 0, so the padding loop sees no growth and stops.
    if (!::GetTextExtentPoint32A(static_cast<HDC>(context), text, length, &size)) return 0;
    return size.cx;
}

}  // namespace

void RegionPadToWidth(CString &text, int width, RegionTextWidth measure, void *context) {
    if (measure == nullptr) return;
    int current = measure(text, text.GetLength(), context);
    // With 5-pixel blanks, a 42-pixel name padded to 60 gets four blanks and ends at 62.
    for (int added = 0; current < width && added < width; ++added) {
        text += ' ';
        const int next = measure(text, text.GetLength(), context);
        if (next <= current) break;
        current = next;
    }
}

void RegionPadToWidth(CString &text, int width, HDC dc) {
    if (dc != nullptr) RegionPadToWidth(text, width, &DcTextWidth, dc);
}

CString RegionListEntry(HWND window, const char *name, const char *value, int width) {
    CString entry(name != nullptr ? name : "");
    HDC dc = ::GetDC(window);
    RegionPadToWidth(entry, width, dc);
    if (dc != nullptr) ::ReleaseDC(window, dc);
    entry += "   ";
    entry += value != nullptr ? value : "";
    return entry;
}
