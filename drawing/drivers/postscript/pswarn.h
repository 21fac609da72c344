/* The PostScript warning filter: put in front of the PostScript driver when the job asks
 * for warnings, it writes nothing; it checks each object against the limits of PostScript
 * printers (long paths and clips, complex fills, fountain banding) and lets the user print,
 * skip or cancel. */
#ifndef NORVA_DRAWING_DRIVERS_POSTSCRIPT_PSWARN_H
#define NORVA_DRAWING_DRIVERS_POSTSCRIPT_PSWARN_H

#include "graphics/records/records.h"
#include "print/job/job.h"
#include "drawing/drawing.h"

struct PalContext;

enum {
    PS_WARN_PATH_POINTS = 1,
    PS_WARN_COMPLEX_PATH_POINTS = 2,
    PS_WARN_CLIP_POINTS = 3,
    PS_WARN_BITMAP_FIGURES = 4,
    PS_WARN_IMAGE_CLIP = 5,
    PS_WARN_BITMAP_TEXT = 6,
    PS_WARN_BANDING = 7,
};

/* The job's output option (outputOptions) that keeps the warnings off for the rest of the
 * run; the filter clears it as it starts. */
constexpr uint32_t PS_OUTPUT_DONT_WARN_AGAIN = 1u << 14;

struct PsWarningSettings {
    int32_t resolution;
    int32_t screenFrequency;  /* lines per inch, 0 none */
    int32_t level1Checks;
    int32_t fountainChecks;
    PalContext *palette;
    PrintJobRecord *job;
};

/* Linear, direct blend, exactly two stops. */
int PsIsPlainLinearFountain(const FountainFill *fountain);
/* The contrast of a fountain's end colours in per cent. */
int PsFountainContrast(PalContext *palette, const FountainFill *fountain);

class PsWarningFilter : public UdxPassThroughFilter {
public:
    PsWarningFilter(UdxFront *owner, UdxDevice *next, const PsWarningSettings &settings);

    UDX_OVERRIDES(BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, PolyCurve, DrawImage,
                  SetClippingRegion, ClearClipping);

    /* 1 when the object is to be drawn. */
    int CheckPath(const FillRecord *fill, int count, const uint8_t *nodes, const WorldRect *bounds);
    int CheckTextFill(const FillRecord *fill, const WorldRect *rect);
    /* True when the fountain shows visible bands over the rectangle. */
    bool CheckFountainBanding(const FillRecord *fill, const WorldRect *rect);
    /* Shows the warning; 1 to draw the object, 0 to skip it (skip or cancel). */
    int Warn(int kind, int allowSkip);

    int32_t m_resolution;
    int32_t m_frequency;
    int32_t m_level1;
    int32_t m_fountainChecks;
    PalContext *m_palette;
    int32_t m_clipSet = 0;
    int32_t m_clipSeveral = 0;
    int32_t m_textPass = 0;
    PrintJobRecord *m_job;
};

#endif
