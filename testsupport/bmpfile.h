/* A 24-bit BMP as the test container writes it, read from the file format alone
 * (not through GDI), so a picture's pixels can be checked independently. */
#ifndef NORVA_TESTSUPPORT_BMPFILE_H
#define NORVA_TESTSUPPORT_BMPFILE_H

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

struct BmpFile {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;  // top row first

    /* An empty picture (width 0) when the file is missing or not a 24-bit BMP. */
    static BmpFile Read(const std::string &path);
    bool ok() const { return width > 0; }
    COLORREF At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    /* Pixels of colour c in [x0, x1) x [y0, y1). */
    int Count(COLORREF c, int x0, int y0, int x1, int y1) const;
};

}  // namespace testsupport

#endif
