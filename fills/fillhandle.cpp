// Copy-on-write fill and outline handles and the rebinding of handles read from an
// archive.
#include "fills/fillhandle.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/base.h"
#include "classlib/core/clscore.h"
#include "graphics/colour/colour.h"
#include "fills/fillimage.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/wrcattr.h"
#include "fills/fillspriv.h"

// Lets many handles share one reference-counted outline or fill object and merges equal objects by
// interning them in a list. To change its object, a handle makes a private copy, alters that and
// binds it, so other handles that share the old object are not affected. Binding moves the counts
// and destroys an object that loses its last one. Reading from an archive binds objects without
// interning; handles that read between the begin and finish calls are collected, and the finish
// call moves them to the interned objects.
IMPLEMENT_SERIAL(WOutlineHandle, CObject, 1)
IMPLEMENT_SERIAL(WFillHandle, CObject, 1)

namespace {

// Raised by the constructors and lowered by the destructor, so it counts handles, not the objects
// they share.
int g_liveOutlines = 0;
int g_liveFills = 0;

/* Open handle-loading brackets: the handles that read a shared object meanwhile. */
struct Collection {
    // Handles are gathered only while this is set. An object read outside a bracket stays bound as
    // it was read, without interning.
    bool open = false;
    // Plain pointers that own nothing; a handle that dies early has to be taken out by Forget.
    std::vector<CObject *> handles;
};
Collection g_outlineLoading;
Collection g_fillLoading;

// A handle destroyed while its bracket is open must leave the collection, or finishing would remap
// through a dead pointer.
void Forget(Collection &c, CObject *handle) {
    if (!c.open) return;
    auto it = std::find(c.handles.begin(), c.handles.end(), handle);
    if (it != c.handles.end()) c.handles.erase(it);
}

/* A copy of a handle that read its shared object in the open bracket binds that loaded
 * object too: it moves with it to the interned one, which may free the loaded one. */
void FollowCopy(Collection &c, const CObject *source, CObject *copy) {
    if (c.open && std::find(c.handles.begin(), c.handles.end(), source) != c.handles.end()) c.handles.push_back(copy);
}

/* A colour chain holding a copy of the description; null when none can be made. */
ClrChain *MakeChain(const ClrXform *transform) {
    ClrChain *chain = ClrChainCreate();
    if (chain == nullptr) return nullptr;
    ClrXform *copy = transform != nullptr ? ClrXformCopy(transform) : nullptr;
    // A copy the chain refuses is destroyed here; one it accepts is left to the chain. With no
    // description, or when copying fails, the chain is returned empty. The caller destroys the
    // chain.
    if (copy != nullptr && !ClrChainAdd(chain, copy)) ClrXformDestroy(copy);
    return chain;
}

// A range test, so it depends on the order of the type values: all types from the first bitmap
// type to the texture type pass.
bool HasTiling(uint32_t type) { return type >= FILL_MONOBITMAP1 && type <= FILL_TEXTURE; }

/* Bind of both handle kinds: the old object loses the handle's count (and is unlisted
 * and destroyed with its last one), then the new one, interned with the flag, gains it. */
template <class Shared, class List>
void BindSlot(Shared *&slot, List *list, Shared *object, int32_t intern) {
    if (object != nullptr && object == slot) return;  // rebinding the bound object changes nothing
    if (slot != nullptr) {
        Shared *old = slot;
        // The slot is emptied before the delete, so that it does not keep pointing at a destroyed
        // object when there is no new one to bind.
        slot = nullptr;
        // The test sees the count before it drops: 1 means this was the last handle and the object
        // goes, while 2 becomes 1 and the object stays in the list. It is unlisted before it is
        // deleted, so the list holds no dead pointer.
        if (old->m_refCount-- == 1) {
            list->Remove(old, 0);
            delete old;
        }
    }
    if (object == nullptr) return;
    // Interning may answer with an equal object from the list and free the one passed in. The
    // count therefore goes to the returned object, and a caller must not touch its own pointer
    // after binding with the flag.
    if (intern) object = list->Intern(object);
    slot = object;
    ++object->m_refCount;
}

/* After an archive: the slot moves to the interned object of what it loaded. The
 * counts the archive gave the loaded object move with the merge. */
template <class Shared, class List>
void RemapSlot(Shared *&slot, List *list, CMapPtrToPtr &map) {
    if (slot == nullptr) return;
    void *mapped = nullptr;
    // The lookup must come before interning. When two handles loaded object A and the first one
    // moved to B, the map holds A to B; the second handle then goes straight to B, and A, which
    // may be freed by now, serves only as a key.
    if (map.Lookup(slot, mapped)) {
        slot = static_cast<Shared *>(mapped);
        return;
    }
    Shared *loaded = slot;
    Shared *interned = list->Intern(loaded);
    map.SetAt(loaded, interned);
    slot = interned;
}

template <class Handle>
int32_t FinishLoading(Collection &c) {
    CMapPtrToPtr map(10);
    std::vector<CObject *> handles;
    // The handles are taken out and the bracket is closed before any slot moves, which leaves the
    // collection empty for the next loading.
    handles.swap(c.handles);
    c.open = false;
    // The cast holds because each collection receives handles of one kind only. One map serves the
    // whole bracket, so handles that loaded the same object end up sharing one again.
    for (CObject *handle : handles) static_cast<Handle *>(handle)->RemapShared(map);
    return 1;
}

int32_t BeginLoading(Collection &c) {
    // Brackets of one kind do not nest: beginning again drops the handles gathered so far, and
    // they would keep their loaded objects.
    c.handles.clear();
    c.open = true;
    return 1;
}

}  // namespace

/* ---- WOutlineHandle ----------------------------------------------------------------- */

WOutlineHandle::WOutlineHandle() : WOutlineHandle(0, nullptr) {}

// The list is set before Bind runs, since Bind asks List() where to intern. When the allocation
// fails the handle stays unbound, which is why the methods test the shared pointer for null.
WOutlineHandle::WOutlineHandle(int32_t drawn, WRCOutlineList *list) : m_shared(nullptr), m_list(list) {
    ++g_liveOutlines;
    Bind(new (std::nothrow) WRefCountOutline(drawn), 1);
}

WOutlineHandle::WOutlineHandle(const OutlineRecord *record, int32_t duplicate, WRCOutlineList *list)
    : m_shared(nullptr), m_list(list) {
    ++g_liveOutlines;
    Bind(new (std::nothrow) WRefCountOutline(record, duplicate), 1);
}

// Copying shares the object and raises its count; no record is duplicated. The copy also takes
// over the list, so that both handles intern in the same place.
WOutlineHandle::WOutlineHandle(const WOutlineHandle &other) : CObject(), m_shared(nullptr), m_list(other.m_list) {
    ++g_liveOutlines;
    Bind(other.m_shared, 0);
    FollowCopy(g_outlineLoading, &other, this);
}

// Leaving the loading collection and giving up the count both happen here, so destroying the last
// handle of an object destroys the object too.
WOutlineHandle::~WOutlineHandle() {
    CountLateRelease();
    Forget(g_outlineLoading, this);
    Bind(nullptr, 0);
    --g_liveOutlines;
}

// A handle made without a list of its own works on the global one.
WRCOutlineList *WOutlineHandle::List() const { return m_list != nullptr ? m_list : GlobalOutlineList(); }

void WOutlineHandle::Bind(WRefCountOutline *object, int32_t intern) { BindSlot(m_shared, List(), object, intern); }

// The copy belongs to the caller, which must either bind it or delete it. The argument matters
// only for an unbound handle, where a new outline is made in place of a copy.
WRefCountOutline *WOutlineHandle::MakeCopy(int32_t drawnWhenUnbound) const {
    return m_shared != nullptr ? new (std::nothrow) WRefCountOutline(*m_shared)
                               : new (std::nothrow) WRefCountOutline(drawnWhenUnbound);
}

void WOutlineHandle::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar.WriteObject(m_shared);
        return;
    }
    auto *object = static_cast<WRefCountOutline *>(ar.ReadObject(RUNTIME_CLASS(WRefCountOutline)));
    if (object == nullptr) {
        // An empty reference in the archive unbinds the outline handle.
        Bind(nullptr, 0);
        return;
    }
    // The object is not interned yet: that could free it while the archive may still hand the same
    // object to a later handle. FinishOutlineHandleLoading does it once reading is over.
    Bind(object, 0);
    if (g_outlineLoading.open) g_outlineLoading.handles.push_back(this);
}

// The dialog works on a private copy. A zero result deletes it and leaves the handle as it was;
// any other result binds it, and equal outlines merge again.
int32_t WOutlineHandle::EditWithDialog(HWND parent) {
    WRefCountOutline *copy = MakeCopy(0);
    if (copy == nullptr) return 0;
    const int32_t result = copy->EditWithDialog(parent);
    if (result)
        Bind(copy, 1);
    else
        delete copy;
    return result;
}

int32_t WOutlineHandle::EditColor(HWND parent) {
    WRefCountOutline *copy = MakeCopy(0);
    if (copy == nullptr) return 0;
    const int32_t result = copy->EditColor(parent);
    if (result)
        Bind(copy, 1);
    else
        delete copy;
    return result;
}

// The answer is 1 on all paths, so it does not tell whether the mode changed. An outline whose
// current mode is 0 is left alone, as is any outline when the requested mode is 0.
int32_t WOutlineHandle::SetScreenMode(int32_t mode) {
    const int32_t current = GetScreenMode();
    if (m_shared == nullptr || current == 0 || mode == 0 || mode == current) return 1;
    WRefCountOutline *copy = MakeCopy(0);
    if (copy == nullptr) return 1;
    if (copy->SetScreenSwitch(mode))
        Bind(copy, 1);
    else
        delete copy;
    return 1;
}

int32_t WOutlineHandle::SetNone() {
    WRefCountOutline *none = new (std::nothrow) WRefCountOutline(0);
    if (none != nullptr) Bind(none, 1);
    return 1;
}

// Binds the object as it is, without interning, so an equal object in the list stays separate. The
// handle takes a count on it, and null unbinds the handle.
int32_t WOutlineHandle::Attach(WRefCountOutline *object) {
    Bind(object, 0);
    return 1;
}

// The pointer leads into the shared object. It must not be kept across a change of this handle,
// which may destroy that object.
const OutlineRecord *WOutlineHandle::GetRecord() const { return m_shared != nullptr ? &m_shared->m_record : nullptr; }

WRefCountOutline *WOutlineHandle::GetShared() const { return m_shared; }

int32_t WOutlineHandle::GetScreenMode() const { return m_shared != nullptr ? m_shared->GetScreenMode() : 0; }

// Comparing pointers is enough for interned objects of one list, where equal records share one
// object. Objects bound without interning may differ here although their contents match. Two
// unbound handles count as the same.
int32_t WOutlineHandle::IsSameAs(const WOutlineHandle *other) const {
    return other != nullptr && other->m_shared == m_shared ? 1 : 0;
}

uint32_t WOutlineHandle::GetKind() const { return m_shared != nullptr ? m_shared->m_record.flags : 1; }

int32_t WOutlineHandle::SetKind(uint32_t kind) {
    // An unbound handle reports kind 1, yet asking it for kind 1 still binds a new outline; the
    // null test keeps that case from being taken as unchanged. The answer 0 means that nothing was
    // changed.
    if (m_shared != nullptr && kind == GetKind()) return 0;
    WRefCountOutline *copy = MakeCopy(1);
    if (copy == nullptr) return 0;
    copy->m_record.flags = static_cast<uint16_t>(kind);
    Bind(copy, 1);
    return 1;
}

int32_t WOutlineHandle::GetWidth() const {
    // Kind 1 reports no width, whatever the record holds.
    if (m_shared == nullptr || m_shared->m_record.flags == 1) return 0;
    return m_shared->m_record.width;
}

int32_t WOutlineHandle::SetWidth(int32_t width) {
    if (m_shared != nullptr && width == GetWidth()) return 0;
    WRefCountOutline *copy = MakeCopy(1);
    if (copy == nullptr) return 0;
    // An outline of kind 1 becomes kind 2, or GetWidth would go on answering 0. Setting width 0 on
    // kind 1 does not get this far: it equals the reported width, so the kind stays 1.
    if (copy->m_record.flags == 1) copy->m_record.flags = 2;
    copy->m_record.width = width;
    Bind(copy, 1);
    return 1;
}

int32_t WOutlineHandle::GetNibTransform(double *matrix) const {
    if (m_shared == nullptr || matrix == nullptr) return 0;
    const uint16_t kind = m_shared->m_record.flags;
    // Both conditions must hold: the lowest bit clear and the transform bit set. Otherwise the
    // caller's matrix is left untouched.
    if ((kind & 0x01) || !(kind & OUTLINE_NIB_TRANSFORMED)) return 0;
    std::memcpy(matrix, &m_shared->m_record.transform, sizeof(AffineMatrix));
    return 1;
}

const ClrColor *WOutlineHandle::GetColor() const {
    if (m_shared == nullptr || m_shared->m_record.flags == 1) return nullptr;
    return &m_shared->m_record.color;
}

int32_t WOutlineHandle::SetColor(const ClrColor *color) {
    if (color == nullptr) return 0;
    WRefCountOutline *copy;
    if (m_shared != nullptr) {
        const ClrColor *current = GetColor();
        // For kind 1 there is no current colour to compare with, so even the colour already in the
        // record goes through and turns the outline to kind 2.
        if (current != nullptr && ClrEqual(current, color)) return 0;
        copy = MakeCopy(0);
        if (copy == nullptr) return 0;
        if (copy->m_record.flags == 1) copy->m_record.flags = 2;
        // The colour is copied before Bind runs, so the argument may point into this handle's own
        // record, which binding may destroy.
        copy->m_record.color = *color;
    } else {
        copy = new (std::nothrow) WRefCountOutline(1, color, 0, 0, 0);
        if (copy == nullptr) return 0;
    }
    Bind(copy, 1);
    return 1;
}

int32_t WOutlineHandle::ConvertColors(const ClrXform *transform) {
    if (m_shared == nullptr) return 0;
    ClrChain *chain = MakeChain(transform);
    if (chain == nullptr) return 0;
    WRefCountOutline *copy = MakeCopy(0);
    // Colours are read from the bound record and written to the copy, so the original stays whole
    // for the other handles.
    if (copy != nullptr) UdxConvertOutlineColors(&m_shared->m_record, &copy->m_record, chain);
    // The chain is destroyed before the copy is tested, so it is released on both paths.
    ClrChainDestroy(chain);
    if (copy == nullptr) return 0;
    Bind(copy, 1);
    return 1;
}

int32_t WOutlineHandle::SetRecord(const WOutlineHandle *other, int32_t copyColor, int32_t copyRest) {
    if (other == nullptr || other->m_shared == nullptr) return 1;
    WRefCountOutline *copy = MakeCopy(0);
    if (copy == nullptr) return 1;
    // The two flags choose which parts come from the other outline; the rest stays as this handle
    // had it.
    copy->SetRecordParts(other->m_shared, copyColor, copyRest);
    Bind(copy, 1);
    return 1;
}

// Called for the gathered handles when loading finishes. It moves the slot directly and not
// through Bind, because the counts have already moved with the merge.
void WOutlineHandle::RemapShared(CMapPtrToPtr &map) { RemapSlot(m_shared, List(), map); }

WOutlineHandle *WOutlineHandle::ConstructDefault(int32_t drawn, WRCOutlineList *list) {
    return new (std::nothrow) WOutlineHandle(drawn, list);
}

WOutlineHandle *WOutlineHandle::ConstructCopy(void *, const WOutlineHandle *other) {
    return other != nullptr ? new (std::nothrow) WOutlineHandle(*other) : nullptr;
}

WOutlineHandle *WOutlineHandle::ConstructFromRecord(void *, const OutlineRecord *record, int32_t duplicate,
                                                    WRCOutlineList *list) {
    if (record == nullptr) return nullptr;
    return new (std::nothrow) WOutlineHandle(record, duplicate, list);
}

int WOutlineHandle::IsSameAs(const WOutlineHandle *handle, const WOutlineHandle *other) {
    // Two null handles are equal; one null handle differs from any real one, even from an unbound
    // one.
    if (handle == nullptr || other == nullptr) return handle == other;
    return handle->IsSameAs(other);
}

const OutlineRecord *WOutlineHandle::GetRecord(const WOutlineHandle *handle) {
    return handle != nullptr ? handle->GetRecord() : nullptr;
}

int WOutlineHandle::LiveHandles() { return g_liveOutlines; }
int WOutlineHandle::InternedCount() { return GlobalOutlineList()->GetCount(); }

/* ---- WFillHandle -------------------------------------------------------------------- */

WFillHandle::WFillHandle() : WFillHandle(0, nullptr) {}

WFillHandle::WFillHandle(int32_t uniform, WRCFillList *list) : m_shared(nullptr), m_list(list) {
    ++g_liveFills;
    Bind(new (std::nothrow) WRefCountFill(uniform), 1);
}

WFillHandle::WFillHandle(const FillRecord *record, int32_t duplicate, WRCFillList *list)
    : m_shared(nullptr), m_list(list) {
    ++g_liveFills;
    Bind(new (std::nothrow) WRefCountFill(record, duplicate), 1);
}

WFillHandle::WFillHandle(const WFillHandle &other) : CObject(), m_shared(nullptr), m_list(other.m_list) {
    ++g_liveFills;
    Bind(other.m_shared, 0);
    FollowCopy(g_fillLoading, &other, this);
}

WFillHandle::~WFillHandle() {
    CountLateRelease();
    Forget(g_fillLoading, this);
    Bind(nullptr, 0);
    --g_liveFills;
}

WRCFillList *WFillHandle::List() const { return m_list != nullptr ? m_list : GlobalFillList(); }

// Follows the same rules as the outline handle's Bind, since both go through BindSlot.
void WFillHandle::Bind(WRefCountFill *object, int32_t intern) { BindSlot(m_shared, List(), object, intern); }

WRefCountFill *WFillHandle::MakeCopy() const {
    return m_shared != nullptr ? new (std::nothrow) WRefCountFill(*m_shared) : new (std::nothrow) WRefCountFill(0);
}

// Takes over the copy in both cases: bound on success, deleted on failure. The caller must not use
// it afterwards. The result is passed on, so a dialog that answers 0 leaves the fill as it was and
// the method answers 0 as well.
int32_t WFillHandle::Keep(WRefCountFill *copy, int32_t ok) {
    if (copy == nullptr) return 0;
    if (ok)
        Bind(copy, 1);
    else
        delete copy;
    return ok;
}

void WFillHandle::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar.WriteObject(m_shared);
        return;
    }
    auto *object = static_cast<WRefCountFill *>(ar.ReadObject(RUNTIME_CLASS(WRefCountFill)));
    if (object == nullptr) return;  // a fill handle keeps what it had
    // Bound without interning for the same reason as an outline: the archive may still refer to
    // this object until FinishFillHandleLoading.
    Bind(object, 0);
    if (g_fillLoading.open) g_fillLoading.handles.push_back(this);
}

int32_t WFillHandle::EditWithDialog(HWND parent) {
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->EditByType(parent)) : 0;
}

int32_t WFillHandle::EditUniform(HWND parent) {
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->EditUniform(parent)) : 0;
}

int32_t WFillHandle::EditFountain(HWND parent, int32_t steps) {
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->EditFountain(parent, steps)) : 0;
}

int32_t WFillHandle::EditPostScript(HWND parent) {
    WRefCountFill *copy = MakeCopy();
    if (copy != nullptr) copy->EditPostScript(parent);
    delete copy;
    return 0;
}

int32_t WFillHandle::EditTwoColorPattern(HWND parent) {
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->EditTwoColorPattern(parent)) : 0;
}

int32_t WFillHandle::EditTexture(HWND parent, int32_t width, int32_t height) {
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->EditTexture(parent, width, height)) : 0;
}

int32_t WFillHandle::EditFullColorPattern(HWND parent) {
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->EditFullColorPattern(parent)) : 0;
}

int32_t WFillHandle::EditVectorPattern(HWND parent) {
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->EditVectorPattern(parent)) : 0;
}

// Shares the other handle's object, interned or not. A null handle, or an unbound one, unbinds
// this one.
int32_t WFillHandle::AssignFrom(const WFillHandle *other) {
    Bind(other != nullptr ? other->m_shared : nullptr, 0);
    return 1;
}

// A fill keeps its record behind a pointer, unlike an outline, so the answer can be null even for
// a bound handle.
const FillRecord *WFillHandle::GetRecord() const { return m_shared != nullptr ? m_shared->m_record : nullptr; }

int32_t WFillHandle::IsSameAs(const WFillHandle *other) const {
    return other != nullptr && other->m_shared == m_shared ? 1 : 0;
}

WRefCountFill *WFillHandle::GetShared() const { return m_shared; }

int32_t WFillHandle::Attach(WRefCountFill *object) {
    Bind(object, 0);
    return 1;
}

uint32_t WFillHandle::GetValue() const { return m_shared != nullptr ? m_shared->m_value : 0; }

int32_t WFillHandle::SetValue(uint32_t value) {
    if (m_shared == nullptr) return 0;
    WRefCountFill *copy = MakeCopy();
    if (copy == nullptr) return 0;
    copy->m_value = value;
    Bind(copy, 1);
    return 0;  // as ever: the answer does not tell whether the value changed
}

uint32_t WFillHandle::GetType() const {
    const FillRecord *record = GetRecord();
    return record != nullptr ? record->type : 0;
}

int32_t WFillHandle::SetNone() {
    WRefCountFill *none = new (std::nothrow) WRefCountFill(0);
    if (none != nullptr) Bind(none, 1);
    return 1;
}

int32_t WFillHandle::ConvertColors(const ClrXform *transform) {
    // An unbound handle has no colours to convert and answers 0 before a chain is made.
    if (m_shared == nullptr) return 0;
    ClrChain *chain = MakeChain(transform);
    if (chain == nullptr) return 0;
    WRefCountFill *copy = MakeCopy();
    if (copy != nullptr && copy->m_record != nullptr && m_shared->m_record != nullptr)
        UdxConvertFillColors(m_shared->m_record, copy->m_record, chain);
    ClrChainDestroy(chain);
    return copy != nullptr ? Keep(copy, 1) : 0;
}

int32_t WFillHandle::SetScreenMode(int32_t mode) {
    const int32_t current = GetScreenMode();
    // Here 0 means that nothing was done, while the outline's method answers 1 in the same cases.
    if (m_shared == nullptr || current == 0 || mode == 0 || mode == current) return 0;
    WRefCountFill *copy = MakeCopy();
    return copy != nullptr ? Keep(copy, copy->SetScreenSwitch(mode)) : 0;
}

int32_t WFillHandle::GetScreenMode() const { return m_shared != nullptr ? m_shared->GetScreenMode() : 0; }

const uint8_t *WFillHandle::GetTiling() const {
    const FillRecord *record = GetRecord();
    if (record == nullptr || !HasTiling(record->type)) return nullptr;
    // The tiling values start 8 bytes into the record. The pointer leads into the shared object,
    // so it must not be kept across a change of this handle.
    return reinterpret_cast<const uint8_t *>(record) + 8;
}

int32_t WFillHandle::SetTiling(const uint8_t *tiling) {
    const uint8_t *current = GetTiling();
    if (current == nullptr || tiling == nullptr) return 0;
    // Equal values answer 1 without making a copy, so 0 is left for fills without tiling, a null
    // argument and failed copies.
    if (std::memcmp(current, tiling, FILL_TILING_BYTES) == 0) return 1;
    WRefCountFill *copy = MakeCopy();
    if (copy == nullptr || copy->m_record == nullptr) {
        delete copy;
        return 0;
    }
    std::memcpy(reinterpret_cast<uint8_t *>(copy->m_record) + 8, tiling, FILL_TILING_BYTES);
    return Keep(copy, 1);
}

uint32_t WFillHandle::GetDataHandle() const {
    const FillRecord *record = GetRecord();
    return record != nullptr && FillTypeIsTiled(record->type) ? record->tiled.tileData : 0;
}

int32_t WFillHandle::SetDataHandle(uint32_t handle) {
    if (m_shared == nullptr || handle == GetDataHandle()) return 0;
    WRefCountFill *copy = MakeCopy();
    if (copy == nullptr) return 0;
    // A fill that is not tiled has no place for the handle: the copy is deleted and the answer is
    // 0.
    if (copy->m_record == nullptr || !FillTypeIsTiled(copy->m_record->type)) return Keep(copy, 0);
    TiledFill &tiled = copy->m_record->tiled;
    // The data freed here belongs to the private copy, and this comes before the field is filled
    // again. The caller keeps its own handle, since the fill gets a copy of the block.
    FreeFillTileData(&tiled.tileData);
    // Copied with its own references on the image entry, so that both blocks can be
    // freed in any order.
    if (handle != 0) {
        CopyFillTileData(&tiled.tileData, handle);
        SetFillTileDataOwner(&tiled, copy);
    }
    return Keep(copy, 1);
}

const ClrColor *WFillHandle::GetUniformColor() const {
    const FillRecord *record = GetRecord();
    return record != nullptr && record->type == FILL_UNIFORM ? &record->uniform.color : nullptr;
}

int32_t WFillHandle::SetUniformColor(const ClrColor *color) {
    // Types above uniform are refused, so a pattern or fountain is not replaced by accident;
    // SetNone has to come first. An unbound handle is accepted.
    if (m_shared != nullptr && GetType() > FILL_UNIFORM) return 0;
    // Starts from a new fill and not from a copy, so nothing of the old object, its value
    // included, is carried over.
    WRefCountFill *copy = new (std::nothrow) WRefCountFill(0);
    if (copy == nullptr) return 0;
    return Keep(copy, copy->SetUniform(color));
}

uint32_t WFillHandle::GetTileBlock() const {
    const FillRecord *record = GetRecord();
    return record != nullptr && FillTypeIsTiled(record->type) ? record->tiled.picture : 0;
}

int32_t WFillHandle::SetTileBlock(uint32_t entry) {
    // The same entry is turned away here, so the release below is not applied to the entry that is
    // about to be stored.
    if (m_shared == nullptr || entry == GetTileBlock()) return 0;
    WRefCountFill *copy = MakeCopy();
    if (copy == nullptr) return 0;
    if (copy->m_record == nullptr || !FillTypeIsTiled(copy->m_record->type)) return Keep(copy, 0);
    TiledFill &tiled = copy->m_record->tiled;
    // Pictures of types 9 and 11 hold their image as well as the entry.
    const bool image = copy->m_record->type != FILL_VECTOR;
    if (image)
        FillReleaseImageEntry(tiled.picture);
    else if (tiled.picture != 0)
        BlkRelease(tiled.picture);
    tiled.picture = entry;
    // The fill takes its own reference on the new entry; the caller keeps the one it has.
    if (image)
        FillAddRefImageEntry(entry);
    else if (entry != 0)
        BlkAddRef(entry);
    return Keep(copy, 1);
}

void WFillHandle::GetTileRect(int32_t *rect) const {
    if (rect == nullptr) return;
    // A fill that is not tiled yields four zeros, so the caller's rectangle is filled in all cases
    // but a null pointer.
    std::memset(rect, 0, 4 * sizeof(int32_t));
    const FillRecord *record = GetRecord();
    if (record != nullptr && FillTypeIsTiled(record->type)) std::memcpy(rect, record->tiled.pictureRect, 4 * sizeof(int32_t));
}

int32_t WFillHandle::SetTileRect(const int32_t *rect) {
    if (m_shared == nullptr || rect == nullptr) return 0;
    int32_t current[4];
    GetTileRect(current);
    // On a fill that is not tiled the current rectangle reads as zeros, so a zero rectangle ends
    // here and any other ends at the type test below. Both answer 0.
    if (std::memcmp(current, rect, sizeof current) == 0) return 0;
    WRefCountFill *copy = MakeCopy();
    if (copy == nullptr) return 0;
    if (copy->m_record == nullptr || !FillTypeIsTiled(copy->m_record->type)) return Keep(copy, 0);
    std::memcpy(copy->m_record->tiled.pictureRect, rect, sizeof current);
    return Keep(copy, 1);
}

void WFillHandle::RemapShared(CMapPtrToPtr &map) { RemapSlot(m_shared, List(), map); }

WFillHandle *WFillHandle::ConstructDefault(int32_t uniform, WRCFillList *list) {
    return new (std::nothrow) WFillHandle(uniform, list);
}

WFillHandle *WFillHandle::ConstructCopy(void *, const WFillHandle *other) {
    return other != nullptr ? new (std::nothrow) WFillHandle(*other) : nullptr;
}

WFillHandle *WFillHandle::ConstructFromRecord(void *, const FillRecord *record, int32_t duplicate, WRCFillList *list) {
    if (record == nullptr) return nullptr;
    return new (std::nothrow) WFillHandle(record, duplicate, list);
}

int WFillHandle::IsSameAs(const WFillHandle *handle, const WFillHandle *other) {
    if (handle == nullptr || other == nullptr) return handle == other;
    return handle->IsSameAs(other);
}

const FillRecord *WFillHandle::GetRecord(const WFillHandle *handle) {
    return handle != nullptr ? handle->GetRecord() : nullptr;
}

int WFillHandle::LiveHandles() { return g_liveFills; }
int WFillHandle::InternedCount() { return GlobalFillList()->GetCount(); }

/* ---- Handle loading ----------------------------------------------------------------- */

int32_t BeginOutlineHandleLoading() {
    // The first argument tells outlines (1) from fills (0), the second begins (1) or ends (0) the
    // hold. Each begin call needs its finish call, or the gathered handles stay on objects that
    // were not interned.
    HoldProcedureChecks(1, 1);
    return BeginLoading(g_outlineLoading);
}
int32_t BeginFillHandleLoading() {
    HoldProcedureChecks(0, 1);
    return BeginLoading(g_fillLoading);
}
int32_t FinishOutlineHandleLoading() {
    // The hold ends before the handles are remapped, in the same order for outlines and fills.
    HoldProcedureChecks(1, 0);
    return FinishLoading<WOutlineHandle>(g_outlineLoading);
}
int32_t FinishFillHandleLoading() {
    HoldProcedureChecks(0, 0);
    return FinishLoading<WFillHandle>(g_fillLoading);
}
