/* The fill and outline dialogs' context and start: the context every dialog receives,
 * the resources the dialogs share, and FillDialogsInstall, which puts the dialogs into
 * the fill model (the edit members of the shared fills and outlines, the vector pattern
 * browser). A program that opens the dialogs through those members installs them at
 * start, before it starts the fill and outline library. */
#ifndef NORVA_FILLS_UI_FILLDIALOGS_H
#define NORVA_FILLS_UI_FILLDIALOGS_H

#include <windows.h>

#include <cstdint>

#include "fills/fills.h"

struct ClrUIContext;

/* The context every fill and outline dialog receives. */
struct FillUIContext {
    ClrUIContext *colorContext;
    void *dialogState;
    void *pageState;
    uint32_t workBlock;
    int32_t constrainAngle;   /* millionths of a degree */
    int32_t defaultSteps;
    int32_t maxSteps;
    uint8_t widthUnit;        /* UnitKind of the pen width box; 255 hides it */
    uint8_t widthUnitPad[3];
    int32_t outlineOption;
    int32_t tileGeometry;
    int32_t tileFileMode;
    int32_t textureImage;
    char applicationName[12];
    uint32_t bitmapSet;       /* the shared 3-D bitmap set */
    HCURSOR cursor;
    char tileFileName[260];
};

FillUIContext *CreateFillUIContext(ClrUIContext *colorContext);
void DestroyFillUIContext(FillUIContext *context);
int FillUIContextCount();

/* Installs the dialogs into the fill model; idempotent. */
void FillDialogsInstall();

/* The outline libraries with the pen dialog's glyphs; 1 when every glyph is loaded. */
int32_t EnsurePenDialogLibraries();
void UnloadPenDialogLibraries();
void EnsureFillDialogResources();
void UnloadFillDialogResources();
/* Use-counted start of what the fill dialogs share; 1, or 0 with nothing started. */
int32_t StartFillDialogResources();
void StopFillDialogResources();
int FillDialogResourceCount();
/* Registration of the fountain dialog's custom-markers window class; replaceable so
 * that a failure can be shown. Answers 1 on success. */
typedef int (*FillMarkersRegisterProc)(bool registering);
FillMarkersRegisterProc SetFillMarkersRegisterProc(FillMarkersRegisterProc proc);
/* The once-only start made by the first pattern, full-colour, vector or texture edit;
 * matched by the last ExitFillOutlineLibrary. */
void StartFillDialogResourcesOnce();

#endif
