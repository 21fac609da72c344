/* Intern lists of shared fills and outlines, the data caches of arrowheads and
 * two-colour patterns, the rebinding of handles read from an archive, and the start and
 * stop of the fill and outline library with the context its dialogs receive. */
#ifndef NORVA_FILLS_WRCLIST_H
#define NORVA_FILLS_WRCLIST_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "fills/wrcattr.h"

struct ClrUIContext;

/* The items of an intern list: the shared objects in the order they were listed. */
template <class Item>
class WRCListOf : public CObject {
public:
    /* The listed object equal to this one (which takes over its count; the given one
     * is destroyed), or the object itself, now listed. Null gives null. */
    Item *Intern(Item *object);
    /* The object, unlinked (destroyed with the flag, then null); null when absent. */
    Item *Remove(Item *object, int32_t destroy);
    int32_t RemoveAll(int32_t destroy);
    int32_t GetCount() const { return m_count; }
    bool Contains(const Item *object) const;
    void Serialize(CArchive &ar) override;

    CObList m_items;
    int32_t m_ownsItems;
    int32_t m_count;

protected:
    WRCListOf();
    ~WRCListOf() override;
};

class WRCOutlineList : public WRCListOf<WRefCountOutline> {
    DECLARE_SERIAL(WRCOutlineList)
};

class WRCFillList : public WRCListOf<WRefCountFill> {
    DECLARE_SERIAL(WRCFillList)
};

/* The global lists, used by handles whose list is null. */
WRCOutlineList *GlobalOutlineList();
WRCFillList *GlobalFillList();

/* Data caches: one block per distinct content. The given handle, or the cached one
 * with equal bytes (the given block is then freed). 0 stays 0. */
uint32_t InternOutlineData(uint32_t handle);
uint32_t InternFillData(uint32_t handle);
int OutlineDataCacheCount();
int FillDataCacheCount();

/* Handle loading around one archive operation of graphic objects:
 * BeginFill, BeginOutline, the archive, FinishFill, FinishOutline. The brackets also
 * hold the procedure library's start for the stored-procedure checks. */
int32_t BeginOutlineHandleLoading();
int32_t BeginFillHandleLoading();
int32_t FinishOutlineHandleLoading();
int32_t FinishFillHandleLoading();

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

/* Use-counted; only the first start and the last stop do the work. */
int InitFillOutlineLibrary(ClrUIContext *colorContext, FillUIContext *fillContext);
int InitFillOutlineDefaults();
void ExitFillOutlineLibrary();
int FillOutlineUseCount();
/* Handles destroyed while the library was stopped (an owner must release its handles
 * before the last stop). */
int FillOutlineLateReleases();
void CountLateRelease();
/* The library's contexts while it runs. */
ClrUIContext *FillLibraryColorContext();
FillUIContext *FillLibraryDialogContext();

int32_t EnsureOutlineLibraries();
void UnloadOutlineLibraries();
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
