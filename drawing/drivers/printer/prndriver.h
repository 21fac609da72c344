/* The GDI printer driver (device type 16): the display driver on a print job's printer
 * context, with colour separations (every colour becomes what the plate being printed
 * shows), patterned and tiled fills inside a clip of the path, images by plate, and host
 * drawing into further type-16 drawing contexts. The print preview's driver (type 20)
 * is this design for a plate the user picks; it overrides the hooks below. */
#ifndef NORVA_DRAWING_DRIVERS_PRINTER_PRNDRIVER_H
#define NORVA_DRAWING_DRIVERS_PRINTER_PRNDRIVER_H

#include "drawing/drivers/display/display.h"
#include "drawing/drivers/printer/prnplate.h"

struct BmpImage;
struct PrintJobRecord;
struct PsJobState;

/* The device data of type 16: the job and its GDI printer device options (the record
 * inside the engine state that `printerDeviceState` points to). Both stay the caller's. */
struct UdxPrinterDeviceData {
    PrintJobRecord *job;
    UdxDeviceOptions *options;
};
static_assert(sizeof(void *) != 4 || sizeof(UdxPrinterDeviceData) == 8, "two words");

class UdxPrinterDriver : public UdxDisplayDriver {
public:
    UdxPrinterDriver(UdxFront *owner, PrintJobRecord *job, UdxDeviceOptions *options);

    int IsRectVisible(const WorldRect *) override { return 1; }
    UDX_OVERRIDES(BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, PolyCurve, DrawImage,
                  QueryCapability, FillPolygon, DrawPolyline, FillPath, StrokePath, FillPathWithPattern,
                  FillPathWithDib, FillPathWithTile, DrawThroughHost, SetDeviceMapping);
    int GetDeviceType() override { return UDX_DEV_PRINTER; }

    /* Slot 99: one tile of a pattern (the image handle) on the tile rectangle, inside the
     * path when one is given. */
    virtual int DrawPatternTile(UdxImage *image, int count, const POINT *points, const uint8_t *nodes,
                                const ClrColor *color1, const ClrColor *color2, const WorldRect *tile);

    PrintJobRecord *Job() const { return job_; }
    /* The plate this driver draws and how its colours are converted. */
    virtual UdxPlateRule PlateRule() const;

protected:
    /* Whether colours are converted at all (the printer: the job separates). */
    virtual int Separating() const;
    /* 0-3 process plates, 4 a spot ink, 5 not separating. */
    virtual int PlateCode() const;
    /* Plates shown in their ink's colour rather than grey. */
    virtual int ColouredPlates() const;
    /* The pixel size of a path mask over the band rectangle; 0 when it has none. */
    virtual int MaskSize(const WorldRect *band, int32_t *width, int32_t *height);
    /* A drawing context of this driver's type for host drawing on the copies. */
    virtual UdxFront *MakeHostContext(PrintJobRecord *jobCopy, UdxDeviceOptions *optionsCopy,
                                      UdxPrinterDeviceData *data);
    /* Fills of types 9-11 inside a clip of the path: whether they are drawn at all, and
     * whether options word 24 marks them while they are (the printer's). */
    virtual int TiledFillsShown() const { return 1; }
    virtual int MarksTiledFills() const { return 1; }
    int DrawTiledFill(int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                      const WorldRect *bounds);
    /* Pushes the path on the chain's clip filter: the filter when it took the region, else null. */
    UdxDevice *PushPathClip(int count, const POINT *points, const uint8_t *nodes);
    /* The printer fills the path with a pattern's second colour before its tiles. */
    virtual int PatternFillsBackground() const { return 1; }
    /* Images on a spot plate: the printer leaves them out. */
    virtual int DrawsImagesOnSpotPlate() const { return 0; }
    /* The result of FillPathWithDib without colours under separations. */
    virtual int PlateImageResult(int drawn) const { (void)drawn; return UDX_OK; }
    /* Capability 9 (text filled by the device): the printer's outputOptions bit 22. */
    virtual int FilledTextAnswer() const;

    ClrColor Convert(const ClrColor *color) const;
    /* The plate image of the handle drawn with the display's DrawImage as kind 5. */
    int DrawPlateImage(UdxImage *image, const WorldRect *imageRect, const AffineMatrix *placement,
                       const WorldRect *bounds, int plate);
    /* Places the image on the band, inside the path's mask when a path is given, the
     * colours (converted when asked) painting a one-bit image. 201 without a mask. */
    int PlaceOnBand(UdxImage *image, int count, const POINT *points, const uint8_t *nodes, const ClrColor *color1,
                    const ClrColor *color2, const WorldRect *band, int convert);

    template <typename Call>
    int InPlateColour(const ClrColor *color, Call call);
    /* The outline alone along the path. */
    int StrokeOutline(const OutlineRecord *outline, int count, const POINT *points, const uint8_t *nodes,
                      const WorldRect *bounds, WorldRect *drawn);

    PrintJobRecord *job_;
    UdxStyle styleCopy_ = {};
    PsJobState *engine_;
    /* Above 0 while drawing in colours that are already the plate's. */
    int converting_ = 0;
    int textConverted_ = 0;
    FillRecord groupFill_;
    OutlineRecord groupOutline_;
};

/* The plate image of a bitmap: the plate's channel of its CMYK picture as grey (or, in
 * colour, as the only channel of a CMYK picture converted to RGB); for plates 4 and 5 an
 * all-black RGB image. Grey and one-bit bitmaps are not converted: *asIs is set (the
 * caller draws the bitmap unchanged on the black plate only). Null with *asIs 0 when the
 * picture cannot be read. */
BmpImage *UdxMakePlateImage(BmpImage *bitmap, int plate, int coloured, int *asIs);

/* The maker of type 16 (device data: UdxPrinterDeviceData); null without a job, an
 * options record or its output context. */
UdxDevice *UdxMakePrinterDriver(UdxFront *owner, void *deviceData);

#endif
