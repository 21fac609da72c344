/* The dash-style library: up to 40 dash patterns read from a text file of the custom
 * directory, each an element count and ten elements (dash and gap lengths in pen
 * widths), laid out as an outline record's dash count and elements. */
#ifndef NORVA_FILLS_DASHLIB_H
#define NORVA_FILLS_DASHLIB_H

#include <cstddef>
#include <cstdint>

#include "base/base.h"

constexpr int DASH_STYLE_MAX = 40;
constexpr int DASH_ELEMENTS = 10;

struct DashStyle {
    uint16_t count;
    uint16_t elements[DASH_ELEMENTS];
};
static_assert(sizeof(DashStyle) == 22, "a dash style is 22 bytes");

/* Styles of the file's text: one a line (80 characters of it used), the first number
 * the element count (a line without one, or with 0, is skipped; above 9 it is 10), then
 * the elements, missing ones 0. A line with a number outside 0-65535 or a token that is
 * not a number is skipped. Returns the number of styles written (at most max). */
int DashLibParse(const char *text, size_t length, DashStyle *styles, int max);

/* Reads the library file; 1 when a style was read. Without one the library holds a
 * single empty style. */
int DashLibLoad();
void DashLibFree();
/* The block of DASH_STYLE_MAX styles, 0 before loading. */
MemHandle DashLibGetBlock();
int DashLibGetCount();
/* Index of the first style equal byte for byte, -1 when none or without a library. */
int DashLibFind(const DashStyle *style);
/* Full path of the library file. */
void DashLibPath(char *buffer, int size);

#endif
