/* Where drivers and filters come from: one maker per device type and one per filter
 * kind. A driver's module registers its maker; until a filter's module registers its
 * own, its kind is made as a pass-through filter marked with the kind. */
#ifndef NORVA_DRAWING_UDXFACTORY_H
#define NORVA_DRAWING_UDXFACTORY_H

#include "drawing/udxdevice.h"

/* (owner, device data) -> the driver, or null when it cannot be made. */
typedef UdxDevice *(*UdxDriverMaker)(UdxFront *owner, void *deviceData);

enum UdxFilterKind : int {
    UDX_FILTER_CLIP = 1,
    UDX_FILTER_COMPLEX_OBJECT = 2,
    UDX_FILTER_COMPLEX_FILL = 3,
    UDX_FILTER_TINT = 4,
    UDX_FILTER_TRANSFORM = 5,
    UDX_FILTER_MAPPING = 6,
    UDX_FILTER_RECORDING = 7,
    UDX_FILTER_REPLAY = 8,
    UDX_FILTER_KIND_COUNT = 9,
};

/* What a filter is made with; the members its kind does not use are 0. */
struct UdxFilterArgs {
    int32_t miterLimit;          /* clip and complex-object filters */
    int32_t tint;                /* tint filter */
    const AffineMatrix *matrix;  /* transform filter */
    uint32_t lensKey;            /* transform filter: 0 for none */
    const WorldRect *logical;    /* mapping filter */
    const WorldRect *target;
    void *regions;               /* recording and replay filters: a region list or null */
};

/* (kind, owner, next device, arguments) -> the filter, or null when it cannot be made. */
typedef UdxDevice *(*UdxFilterMaker)(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

/* Registers the maker of a device type (null takes it away); the previous maker. */
UdxDriverMaker UdxRegisterDriver(int type, UdxDriverMaker maker);
/* Registers the maker of a filter kind (null puts the marked pass-through back). */
UdxFilterMaker UdxRegisterFilter(int kind, UdxFilterMaker maker);

/* Where a device type whose device data is not a UdxDeviceOptions record finds its
 * mitre-limit angle (types 15, 16 and 20 reach it through the print job record); the
 * module that knows the record registers the reader. Null takes it away; the previous
 * reader. */
typedef int32_t (*UdxMiterSource)(const void *deviceData);
UdxMiterSource UdxRegisterMiterSource(int type, UdxMiterSource source);
UdxMiterSource UdxGetMiterSource(int type);

/* Start-up tables of makers: a row is registered only where no maker (a test's) is in
 * place, and only the rows a start placed are taken back, and only while still in place. */
struct UdxDriverRow {
    int type;
    UdxDriverMaker maker;
    bool registered;
};
struct UdxFilterRow {
    int kind;
    UdxFilterMaker maker;
    bool registered;
};
void UdxStartDriverRows(UdxDriverRow *rows, int count);
void UdxStopDriverRows(UdxDriverRow *rows, int count);
void UdxStartFilterRows(UdxFilterRow *rows, int count);
void UdxStopFilterRows(UdxFilterRow *rows, int count);

/* Plays a binary metafile held by a stream into a context: 0, nonzero when it failed.
 * The metafile library's start registers it; without one, the drivers' embedded
 * metafiles fail to play. Registering returns the previous player. */
typedef int (*UdxMetafilePlayer)(MetaStream *stream, UdxFront *context);
UdxMetafilePlayer UdxRegisterMetafilePlayer(UdxMetafilePlayer player);
UdxMetafilePlayer UdxGetMetafilePlayer(void);

/* Null for a type without a driver or a driver that cannot be made. */
UdxDevice *UdxMakeDriver(int type, UdxFront *owner, void *deviceData);
UdxDevice *UdxMakeFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

/* The kind a marked pass-through filter was made for; 0 for any other device. */
int UdxMarkedFilterKind(const UdxDevice *device);

/* The recording filter's region list, now the caller's (null when nothing was
 * recorded); the copy of a region list for a replay filter. */
typedef void *(*UdxRegionListProc)(void *list);
void *UdxTakeRecordedRegions(UdxDevice *recordingFilter);
void *UdxCopyRegionList(void *list);
void UdxFreeRegionList(void *list);
/* Set by the lens recording module: take, copy and free. */
void UdxRegisterRegionLists(void *(*take)(UdxDevice *), UdxRegionListProc copy, void (*release)(void *));

#endif
