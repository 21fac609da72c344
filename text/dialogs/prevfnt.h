/* The small borderless pop-up that shows a sample text in a face while a font-name combo's
   list is open. It never takes the focus or activation. */
#ifndef NORVA_TEXT_DIALOGS_PREVFNT_H
#define NORVA_TEXT_DIALOGS_PREVFNT_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "text/textengine.h"

constexpr int SAMPLE_CODES_MAX = 41;

/* Resource string `id` as 16-bit codes (a double-byte character is lead x 256 + trail);
   at most `room` - 1 codes and the terminator. The number of codes. */
int SampleCodesFromString(UINT id, uint16_t *codes, int room);

/* Paints a centred sample of the face into `rect` of the context: white background, the
   codes cut at the last whole character that fits. FALSE when the face or font is missing. */
BOOL DrawFaceSample(HDC dc, RECT rect, int face, uint32_t style, const uint16_t *codes);

/* Readies a preview box for a sample: the context saved and clipped to `rect`, the box
   blank white, the black brush chosen. The saved state, for RestoreDC once drawn. */
int BeginSampleBox(HDC dc, const RECT &rect);

/* Where the preview of a combo box with the given screen rectangle goes: below right, or
   left / above when it would pass the screen's right / bottom edge. */
RECT PreviewPlacement(const RECT &owner, int width, int height, int screenWidth, int screenHeight,
                      int borderWidth, int borderHeight);

class WPrevFnt : public CWnd {
    DECLARE_DYNAMIC(WPrevFnt)
public:
    WPrevFnt();
    ~WPrevFnt() override;
    /* Non-zero when the window was made; 0 when the owner has no window. */
    BOOL Open(CWnd *owner, int left, int top, int right, int bottom);
    /* Paints the sample in the face (-1: the font record's face). */
    void DrawPreview(int face);
    virtual void GetSampleText(uint16_t *codes);

    int32_t m_shown = 0;
    TextFontRecord m_font = {};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

#endif
