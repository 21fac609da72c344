/* Copy-on-write handles of shared fills and outlines. A handle holds one count of a
 * shared object kept in an intern list; reading goes to the shared record, and every
 * setter binds the handle to a changed copy, interned first so that it merges with an
 * equal attribute. Setters answer 0 when nothing changed, so owners record undo steps
 * and notify only for real changes. */
#ifndef NORVA_FILLS_FILLHANDLE_H
#define NORVA_FILLS_FILLHANDLE_H

#include <windows.h>

#include <cstdint>

#include "classlib/core/clscore.h"
#include "fills/fillrec.h"
#include "fills/wrclist.h"

struct ClrXform;

class WOutlineHandle : public CObject {
    DECLARE_SERIAL(WOutlineHandle)
public:
    /* The archive's creation: a default of kind none in the global list. */
    WOutlineHandle();
    /* A new default shared object, interned: drawn when the flag is set, else none.
     * A null list is the global one. */
    WOutlineHandle(int32_t drawn, WRCOutlineList *list);
    /* A copy of the record, interned; the flag duplicates and interns its arrowheads. */
    WOutlineHandle(const OutlineRecord *record, int32_t duplicate, WRCOutlineList *list);
    /* Shares the other's object and list. */
    WOutlineHandle(const WOutlineHandle &other);
    WOutlineHandle &operator=(const WOutlineHandle &) = delete;
    ~WOutlineHandle() override;

    /* Releases the bound object (destroying it with its last count), then binds the
     * given one, interned first with the flag. */
    void Bind(WRefCountOutline *object, int32_t intern);

    void Serialize(CArchive &ar) override;
    virtual int32_t EditWithDialog(HWND parent);
    virtual int32_t EditColor(HWND parent);
    virtual int32_t SetScreenMode(int32_t mode);
    virtual int32_t SetNone();
    virtual int32_t Attach(WRefCountOutline *object);
    virtual const OutlineRecord *GetRecord() const;
    virtual WRefCountOutline *GetShared() const;
    virtual int32_t GetScreenMode() const;
    virtual int32_t IsSameAs(const WOutlineHandle *other) const;
    virtual uint32_t GetKind() const;
    virtual int32_t SetKind(uint32_t kind);
    virtual int32_t GetWidth() const;
    virtual int32_t SetWidth(int32_t width);
    virtual int32_t GetNibTransform(double *matrix) const;
    virtual const ClrColor *GetColor() const;
    virtual int32_t SetColor(const ClrColor *color);
    virtual int32_t ConvertColors(const ClrXform *transform);
    virtual int32_t SetRecord(const WOutlineHandle *other, int32_t copyColor, int32_t copyRest);

    /* Rebinds after an archive was read; `map` pairs loaded and interned objects. */
    void RemapShared(CMapPtrToPtr &map);

    /* Forms the text engine takes: heap handles (storage is not used). */
    static WOutlineHandle *ConstructDefault(int32_t drawn, WRCOutlineList *list);
    static WOutlineHandle *ConstructCopy(void *storage, const WOutlineHandle *other);
    static WOutlineHandle *ConstructFromRecord(void *storage, const OutlineRecord *record, int32_t duplicate = 0,
                                               WRCOutlineList *list = nullptr);
    static int IsSameAs(const WOutlineHandle *handle, const WOutlineHandle *other);
    static const OutlineRecord *GetRecord(const WOutlineHandle *handle);
    /* Handles alive and objects in the global list, for leak checks. */
    static int LiveHandles();
    static int InternedCount();

private:
    WRCOutlineList *List() const;
    WRefCountOutline *MakeCopy(int32_t drawnWhenUnbound) const;

    WRefCountOutline *m_shared;
    WRCOutlineList *m_list;
};

class WFillHandle : public CObject {
    DECLARE_SERIAL(WFillHandle)
public:
    WFillHandle();
    /* The default uniform fill when the flag is set, else type 0. */
    WFillHandle(int32_t uniform, WRCFillList *list);
    WFillHandle(const FillRecord *record, int32_t duplicate, WRCFillList *list);
    WFillHandle(const WFillHandle &other);
    WFillHandle &operator=(const WFillHandle &) = delete;
    ~WFillHandle() override;

    void Bind(WRefCountFill *object, int32_t intern);

    void Serialize(CArchive &ar) override;
    virtual int32_t EditWithDialog(HWND parent);
    virtual int32_t EditUniform(HWND parent);
    virtual int32_t EditFountain(HWND parent, int32_t steps);
    virtual int32_t EditPostScript(HWND parent);
    virtual int32_t EditTwoColorPattern(HWND parent);
    virtual int32_t EditTexture(HWND parent, int32_t width, int32_t height);
    virtual int32_t EditFullColorPattern(HWND parent);
    virtual int32_t EditVectorPattern(HWND parent);
    virtual int32_t AssignFrom(const WFillHandle *other);
    virtual const FillRecord *GetRecord() const;
    virtual int32_t IsSameAs(const WFillHandle *other) const;
    virtual WRefCountFill *GetShared() const;
    virtual int32_t Attach(WRefCountFill *object);
    virtual uint32_t GetValue() const;
    virtual int32_t SetValue(uint32_t value);
    virtual uint32_t GetType() const;
    virtual int32_t SetNone();
    virtual int32_t ConvertColors(const ClrXform *transform);
    virtual int32_t SetScreenMode(int32_t mode);
    virtual int32_t GetScreenMode() const;
    virtual const uint8_t *GetTiling() const;
    virtual int32_t SetTiling(const uint8_t *tiling);
    virtual uint32_t GetDataHandle() const;
    virtual int32_t SetDataHandle(uint32_t handle);
    virtual const ClrColor *GetUniformColor() const;
    virtual int32_t SetUniformColor(const ClrColor *color);
    virtual uint32_t GetTileBlock() const;
    virtual int32_t SetTileBlock(uint32_t entry);
    virtual void GetTileRect(int32_t *rect) const;
    virtual int32_t SetTileRect(const int32_t *rect);

    void RemapShared(CMapPtrToPtr &map);

    static WFillHandle *ConstructDefault(int32_t uniform, WRCFillList *list);
    static WFillHandle *ConstructCopy(void *storage, const WFillHandle *other);
    static WFillHandle *ConstructFromRecord(void *storage, const FillRecord *record, int32_t duplicate = 0,
                                            WRCFillList *list = nullptr);
    static int IsSameAs(const WFillHandle *handle, const WFillHandle *other);
    static const FillRecord *GetRecord(const WFillHandle *handle);
    static int LiveHandles();
    static int InternedCount();

private:
    WRCFillList *List() const;
    WRefCountFill *MakeCopy() const;
    /* Binds the copy (interned) when ok, else destroys it; returns ok. */
    int32_t Keep(WRefCountFill *copy, int32_t ok);

    WRefCountFill *m_shared;
    WRCFillList *m_list;
};

/* The size of the tiling values that GetTiling and SetTiling move. */
enum { FILL_TILING_BYTES = 16 };

#endif
