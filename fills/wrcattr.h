/* Shared fill and outline attributes: one object per distinct value, counted by the
 * handles bound to it and never changed while it is listed; every change is made on a
 * copy that is interned in place of the old one. */
#ifndef NORVA_FILLS_WRCATTR_H
#define NORVA_FILLS_WRCATTR_H

#include <windows.h>

#include <cstdint>

#include "classlib/core/clscore.h"
#include "fills/fillrec.h"

class UdxFront;

/* The archive of shared attributes moves bulky data in pieces of at most this size. */
constexpr uint32_t FILL_ARCHIVE_PIECE = 0x4FFF;

class WRefCountOutline : public CObject {
    DECLARE_SERIAL(WRefCountOutline)
public:
    /* Kind 2 (drawn) when the flag is set, else 1 (none); width 50, RGB green 128. */
    explicit WRefCountOutline(int32_t drawn = 0);
    WRefCountOutline(int32_t width, const ClrColor *color, int32_t dashIndex, int32_t startArrow,
                     int32_t endArrow);
    WRefCountOutline(const OutlineRecord *record, int32_t duplicate);
    WRefCountOutline(const WRefCountOutline &other);
    WRefCountOutline &operator=(const WRefCountOutline &) = delete;
    ~WRefCountOutline() override;

    int32_t CopyFromRecord(const OutlineRecord *record, int32_t copyColor, int32_t copyRest, int32_t duplicate);
    void SetRecordParts(const WRefCountOutline *other, int32_t copyColor, int32_t copyRest);
    int32_t Equal(const WRefCountOutline *other) const;
    /* The pen and colour dialogs, as the fill dialogs installed them (FillDialogHooks,
     * wrclist.h): 0 (cancelled, nothing changed) without them. */
    int32_t EditWithDialog(HWND parent);
    int32_t EditColor(HWND parent);
    int32_t SetScreenSwitch(int32_t mode);
    int32_t GetScreenMode() const;
    int32_t SetDashFromLibrary(int32_t index);
    int32_t SetArrowheadFromLibrary(uint32_t *field, int32_t index);
    void Serialize(CArchive &ar) override;

    int32_t m_refCount;
    OutlineRecord m_record;
};

class WRefCountFill : public CObject {
    DECLARE_SERIAL(WRefCountFill)
public:
    /* With the flag a uniform RGB fill (green 64), else type 0. */
    explicit WRefCountFill(int32_t uniform = 0);
    WRefCountFill(const FillRecord *record, int32_t duplicate);
    /* The copy's value is 0 whatever the other's. */
    WRefCountFill(const WRefCountFill &other);
    WRefCountFill &operator=(const WRefCountFill &) = delete;
    ~WRefCountFill() override;

    int32_t CopyFrom(const FillRecord *record, int32_t duplicate);
    int32_t SetUniform(const ClrColor *color);
    int32_t Equal(const WRefCountFill *other) const;
    uint32_t GetRecordUsedSize() const;
    /* The dialogs of each type, as installed: 0 (cancelled, nothing changed) without them. */
    int32_t EditByType(HWND parent);
    int32_t EditUniform(HWND parent);
    int32_t EditFountain(HWND parent, int32_t steps);
    int32_t EditPostScript(HWND parent);
    int32_t EditTwoColorPattern(HWND parent);
    int32_t EditFullColorPattern(HWND parent);
    int32_t EditVectorPattern(HWND parent);
    int32_t EditTexture(HWND parent, int32_t width, int32_t height);
    int32_t SetScreenSwitch(int32_t mode);
    int32_t GetScreenMode() const;
    /* Draws the tile picture into the picture rectangle; 1 when drawn. */
    int32_t DrawTile(UdxFront *target);
    void Serialize(CArchive &ar) override;

    /* Replaces the record by a zero-filled one of the type's allocated size with the
     * type set; false (and no record) when memory is short. */
    bool MakeRecord(uint16_t type);
    void FreeRecord();

    int32_t m_refCount;
    uint32_t m_value;
    FillRecord *m_record;  // allocated with FillRecordAllocSize of its type, or null
};

/* The tile callback of the drawing interface: draws the picture of the fill that owns
 * the tile data; 0 for no handle, no owner or nothing drawn. */
int DrawFillTile(UdxFront *target, uint32_t tileData);
/* The same as a host draw procedure (the user value is not read), for drawing options
 * whose drivers draw fill tiles through the host. */
int DrawFillTileHost(UdxFront *target, uint32_t tileData, uintptr_t user);

/* A new zero-filled record of the type's allocated size, freed with FreeFillRecordMemory. */
FillRecord *AllocFillRecordMemory(uint16_t type);
void FreeFillRecordMemory(FillRecord *record);

/* Opens (open 1) or closes the fill (outlines 0) or outline (outlines 1) loading bracket
 * for the stored-procedure checks: while either is open, the first check starts the
 * procedure library once and the start is held until both are closed. */
void HoldProcedureChecks(int outlines, int open);

#endif
