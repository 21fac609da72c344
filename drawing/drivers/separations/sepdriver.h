/* The print preview's plate driver (device type 20) and the no-clip display driver
 * (device type 21). The preview driver is the GDI printer driver's design applied to a
 * plate the user chose: every colour, fill, outline and image shows what that plate
 * prints, in colour or in grey. The no-clip driver is the display driver without
 * visibility tests, copying the visible part of an image straight onto the device. */
#ifndef NORVA_DRAWING_DRIVERS_SEPARATIONS_SEPDRIVER_H
#define NORVA_DRAWING_DRIVERS_SEPARATIONS_SEPDRIVER_H

#include "drawing/drivers/display/display.h"
#include "drawing/drivers/printer/printer.h"

class UdxPrintPreviewDriver : public UdxPrinterDriver {
public:
    /* The job's printerDeviceState is the options record the display base draws on. */
    UdxPrintPreviewDriver(UdxFront *owner, PrintJobRecord *job);

    int IsRectVisible(const WorldRect *rect) override { return UdxDisplayDriver::IsRectVisible(rect); }
    UDX_OVERRIDES(SetTextStyle, SetDeviceMapping);
    int DrawPatternTile(UdxImage *image, int count, const POINT *points, const uint8_t *nodes,
                        const ClrColor *color1, const ClrColor *color2, const WorldRect *tile) override;
    int GetDeviceType() override { return UDX_DEV_PREVIEW; }
    UdxPlateRule PlateRule() const override;

    /* 1: plates shown in grey; 0: in their ink's colour. Fixed at construction. */
    int GreyFlag() const { return grey_; }

protected:
    int Separating() const override { return 1; }
    int PlateCode() const override;
    int ColouredPlates() const override { return grey_ ? 0 : 1; }
    int MaskSize(const WorldRect *band, int32_t *width, int32_t *height) override;
    UdxFront *MakeHostContext(PrintJobRecord *jobCopy, UdxDeviceOptions *optionsCopy,
                              UdxPrinterDeviceData *data) override;
    /* Tiled pictures are process colour: a spot plate shows none of them. */
    int TiledFillsShown() const override;
    int MarksTiledFills() const override { return 0; }
    int PatternFillsBackground() const override { return 0; }
    int DrawsImagesOnSpotPlate() const override { return 1; }
    int PlateImageResult(int drawn) const override { return drawn; }
    int FilledTextAnswer() const override { return 1; }

private:
    int grey_;
};

/* The grey flag of a job's preview: 0 (colour) for a negative with no plate previewed,
 * or with printOptions bit 24 and not negative; 1 otherwise. */
int UdxPreviewGreyFlag(const PrintJobRecord *job);

class UdxNoClipDisplayDriver : public UdxDisplayDriver {
public:
    UdxNoClipDisplayDriver(UdxFront *owner, UdxDeviceOptions *options) : UdxDisplayDriver(owner, options) {}

    int IsRectVisible(const WorldRect *) override { return 1; }
    UDX_OVERRIDES(DrawImage);
    int GetDeviceType() override { return UDX_DEV_DISPLAY_NOCLIP; }
};

/* The makers of types 20 (device data: the print job record, whose printerDeviceState
 * must be set) and 21 (a UdxDeviceOptions record with an output context). */
UdxDevice *UdxMakePrintPreviewDriver(UdxFront *owner, void *deviceData);
UdxDevice *UdxMakeNoClipDisplayDriver(UdxFront *owner, void *deviceData);

#endif
