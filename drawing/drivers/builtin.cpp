// The table of built-in drivers and filters, registered in the drawing interface's table.
#include "drawing/drivers/builtin.h"

#include <iterator>

#include "drawing/drivers/display/display.h"
#include "drawing/drivers/printer/printer.h"
#include "drawing/drivers/postscript/psdriver.h"
#include "drawing/drivers/prepass/resdriver.h"
#include "drawing/drivers/separations/sepdriver.h"
#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"
#include "print/job/job.h"

namespace {
int g_uses = 0;

UdxFilterRow g_builtInFilters[] = {
    {UDX_FILTER_COMPLEX_OBJECT, UdxMakeComplexObjectFilter, false},
    {UDX_FILTER_COMPLEX_FILL, UdxMakeComplexFillFilter, false},
    {UDX_FILTER_TINT, UdxMakeTintFilter, false},
    {UDX_FILTER_TRANSFORM, UdxMakeTransformFilter, false},
    {UDX_FILTER_MAPPING, UdxMakeMappingFilter, false},
    {UDX_FILTER_RECORDING, UdxMakeRecordingFilter, false},
    {UDX_FILTER_REPLAY, UdxMakeReplayFilter, false},
};
// The metafile drivers (types 9 and 10) sit above this table: the metafile library's
// start registers them.
UdxDriverRow g_builtIn[] = {
    {UDX_DEV_RASTER, UdxMakeRasterDriver, false},
    {UDX_DEV_CALLBACK, UdxMakeCallbackDriver, false},
    {UDX_DEV_POSTSCRIPT, UdxMakePostScriptDriver, false},
    {UDX_DEV_RESOURCE, UdxMakeResourceDriver, false},
    {UDX_DEV_RESOURCE2, UdxMakeResourceDriver2, false},
    {UDX_DEV_SIMPLE_GDI, UdxMakeSimpleGdiDriver, false},
    {UDX_DEV_PRINTER, UdxMakePrinterDriver, false},
    {UDX_DEV_SIMPLE_GDI_GREEK, UdxMakeSimpleGdiGreekDriver, false},
    {UDX_DEV_PREVIEW, UdxMakePrintPreviewDriver, false},
    {UDX_DEV_DISPLAY_NOCLIP, UdxMakeNoClipDisplayDriver, false},
};

// The mitre-limit angle of the print drivers: word 13 of the device options record that
// the job record's printerDeviceState points to.
int32_t JobMiterLimit(const PrintJobRecord *job) {
    const UdxDeviceOptions *options = job ? static_cast<const UdxDeviceOptions *>(job->printerDeviceState) : nullptr;
    return options ? options->miterLimit : UDX_DEFAULT_MITER;
}
// Types 15 and 20: the device data is the job record.
int32_t MiterOfJob(const void *data) { return JobMiterLimit(static_cast<const PrintJobRecord *>(data)); }
// Type 16: the device data's first word is the job record.
int32_t MiterOfPrinter(const void *data) { return JobMiterLimit(*static_cast<PrintJobRecord *const *>(data)); }

const struct {
    int type;
    UdxMiterSource source;
} kMiterSources[] = {{UDX_DEV_POSTSCRIPT, MiterOfJob}, {UDX_DEV_PREVIEW, MiterOfJob}, {UDX_DEV_PRINTER, MiterOfPrinter}};

void StartMiterSources() {
    for (const auto &row : kMiterSources) UdxRegisterMiterSource(row.type, row.source);
}
void StopMiterSources() {
    for (const auto &row : kMiterSources)
        if (UdxGetMiterSource(row.type) == row.source) UdxRegisterMiterSource(row.type, nullptr);
}

void StartBuiltInFilters() { UdxStartFilterRows(g_builtInFilters, static_cast<int>(std::size(g_builtInFilters))); }
void StopBuiltInFilters() { UdxStopFilterRows(g_builtInFilters, static_cast<int>(std::size(g_builtInFilters))); }
void StartBuiltInDrivers() { UdxStartDriverRows(g_builtIn, static_cast<int>(std::size(g_builtIn))); }
void StopBuiltInDrivers() { UdxStopDriverRows(g_builtIn, static_cast<int>(std::size(g_builtIn))); }
}  // namespace

int UdxStartDrivers(void) {
    UdxInit();
    if (g_uses++ == 0) {
        UdxStartDisplayDrivers();
        StartBuiltInFilters();
        StartBuiltInDrivers();
        StartMiterSources();
    }
    return 1;
}

int UdxStopDrivers(void) {
    if (g_uses == 0) return 1;  // one stop too many changes nothing
    if (--g_uses == 0) {
        StopMiterSources();
        StopBuiltInDrivers();
        StopBuiltInFilters();
        UdxStopDisplayDrivers();
    }
    UdxTerm();
    return 1;
}
