/* Intern lists of shared fills and outlines, the data caches of arrowheads and
 * two-colour patterns, the rebinding of handles read from an archive, and the start and
 * stop of the fill and outline library with the entries its dialogs install. */
#ifndef NORVA_FILLS_WRCLIST_H
#define NORVA_FILLS_WRCLIST_H

#include <windows.h>

#include <cstdint>

#include "classlib/core/clscore.h"
#include "fills/wrcattr.h"

struct ClrUIContext;
struct FillUIContext;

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

/* The fill and outline dialogs live in their own library (fills/ui), which installs these
 * entries at start (FillDialogsInstall, fills/ui/filldialogs.h). The edit members of the
 * shared fills and outlines call them; a missing entry makes the edit answer 0
 * (cancelled) and change nothing. Every dialog edits in place and answers 1 when
 * confirmed. */
struct FillDialogHooks {
    /* At the library's first start: may put contexts of its own in place of null ones. */
    void (*start)(ClrUIContext **colours, FillUIContext **dialogs);
    /* At its last stop, once the data caches are emptied. */
    void (*stop)();
    /* Before a pattern, full-colour, vector or texture edit makes its record. */
    void (*prepareEdit)();
    int32_t (*editOutline)(HWND parent, OutlineRecord *record);
    /* The colour dialog of an outline's pen (outline 1) or of a uniform fill. */
    int32_t (*editColour)(HWND parent, int outline, ClrColor *colour, HalftoneScreen *screen);
    int32_t (*editFountain)(HWND parent, FountainFill *part);
    /* The two-colour and vector pattern dialog. */
    int32_t (*editPattern)(HWND parent, FillRecord *record);
    int32_t (*editFullColour)(HWND parent, TiledFill *part);
    int32_t (*editTexture)(HWND parent, FillRecord *record);
};
/* Installs the entries (null: none); answers the previous ones. */
const FillDialogHooks *FillSetDialogHooks(const FillDialogHooks *hooks);
const FillDialogHooks *FillGetDialogHooks();

/* Use-counted; only the first start and the last stop do the work. Null contexts are
 * made by the dialogs' start entry when one is installed, else stay null. */
int InitFillOutlineLibrary(ClrUIContext *colorContext, FillUIContext *fillContext);
int InitFillOutlineDefaults();
void ExitFillOutlineLibrary();
int FillOutlineUseCount();
/* Handles destroyed while the library was stopped (an owner must release its handles
 * before the last stop). */
int FillOutlineLateReleases();
void CountLateRelease();
/* The library's contexts while it runs (the dialogs' own: fills/ui/filldialogs.h). */
ClrUIContext *FillLibraryColorContext();
FillUIContext *FillLibraryDialogContext();

/* The arrowhead and dash-style libraries, loaded once until unloaded; 1 when this call
 * loaded them. */
int32_t EnsureOutlineLibraries();
void UnloadOutlineLibraries();

#endif
