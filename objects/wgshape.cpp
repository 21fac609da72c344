// Shapes: geometry, fill and outline, drawn through the drawing interface.
#include "objects/wgshape.h"

#include <unordered_set>

#include "classlib/core/clscore.h"
#include "fills/fills.h"
#include "drawing/drawing.h"
#include "objects/wgeopoly.h"
#include "objects/wpagekit.h"

namespace {

// Objects a loaded shape took over: an archive that hands one of them to a second
// shape (a back reference) is damaged, since each shape deletes what it owns.
std::unordered_set<const void *> g_adopted;

// The object read for a member, once it is known to be this shape's alone: refused
// before the member holds it, so that a refused shape never deletes what another owns.
template <typename T>
T *Adopt(T *object) {
    // A null object passes through unrecorded, so a shape saved without a fill or outline loads
    // normally. The insert result is false when the address is already in the set, and the throw
    // then ends the load.
    if (object != nullptr && !g_adopted.insert(object).second) AfxThrowArchiveException(CArchiveException::badIndex);
    return object;
}

// Deletes an object the shape owns and empties the slot. The address leaves the registry first:
// the heap may hand it out again, and a stale entry would make Adopt refuse an unrelated object
// loaded later at the same place.
template <typename T>
void Discard(T *&object) {
    if (object == nullptr) return;
    g_adopted.erase(object);
    delete object;
    object = nullptr;
}

// Plain drawing: one black record of each kind, rewritten on every call.
FillRecord g_plainFill;
OutlineRecord g_plainOutline;

ClrColor Black() {
    ClrColor c{};
    c.model = 5;
    c.paletteType = 5;
    return c;
}

WorldRect ToWorld(const RECT &r) { return WorldRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

// Shares the registry with Adopt, so a claim made here and a shape's own adoption exclude each
// other. Null counts as claimed and leaves no entry behind.
BOOL ClaimLoadedObject(const void *object) { return object == nullptr || g_adopted.insert(object).second; }

// An address that was not claimed, or null, is simply not found, so the call has no effect then.
void UnclaimLoadedObject(const void *object) { g_adopted.erase(object); }

// Archives identify the class by its name and schema number 1, so renaming the class would make
// stored objects unreadable.
IMPLEMENT_SERIAL(WGraphicShape, WGraphicObject, VERSIONABLE_SCHEMA | 1)

WGraphicShape::WGraphicShape()
    : m_geometry(nullptr), m_savedGeometry(nullptr), m_editFlag(0), m_path(nullptr), m_fill(nullptr),
      m_outline(nullptr), m_refPoint{0, 0} {}

// The copy starts outside an edit session, with the edit flag cleared and no geometry put aside.
// It gets its own geometry, path and handles, because both shapes delete theirs.
WGraphicShape::WGraphicShape(const WGraphicShape &other)
    : WGraphicObject(other), m_geometry(nullptr), m_savedGeometry(nullptr), m_editFlag(0), m_path(nullptr),
      m_fill(nullptr), m_outline(nullptr), m_refPoint(other.m_refPoint) {
    // During an edit m_geometry belongs to the caller, and the shape's own geometry waits in
    // m_savedGeometry, so that one is cloned.
    WGeoShape *own = other.m_savedGeometry != nullptr ? other.m_savedGeometry : other.m_geometry;
    if (own != nullptr) m_geometry = own->Clone();
    if (other.m_path != nullptr) m_path = new WGeoPath(*other.m_path);
    if (other.m_fill != nullptr) m_fill = WFillHandle::ConstructCopy(nullptr, other.m_fill);
    if (other.m_outline != nullptr) m_outline = WOutlineHandle::ConstructCopy(nullptr, other.m_outline);
}

// The geometry to delete depends on the edit state. Geometry and handles go through Discard
// because they may have been loaded from an archive and still be registered.
WGraphicShape::~WGraphicShape() {
    if (m_savedGeometry != nullptr)
        Discard(m_savedGeometry);  // the edit geometry is the caller's
    else
        Discard(m_geometry);
    // The path is built or copied by the shape itself and does not enter the registry, so a plain
    // delete is enough.
    delete m_path;
    Discard(m_fill);
    Discard(m_outline);
}

// Meant for a freshly made shape, since the members are assigned without freeing what they held.
// The reference point starts at the centre of the bounds.
void WGraphicShape::ConstructWithGeometry(WGeoShape *geometry, int32_t defaults, WFillHandle *fill,
                                          WOutlineHandle *outline) {
    m_geometry = geometry;
    // The given handles were handed over in either case, so with the flag set they are deleted
    // here and replaced by defaults.
    if (defaults) {
        delete fill;
        delete outline;
        m_fill = WFillHandle::ConstructDefault(1, nullptr);
        m_outline = WOutlineHandle::ConstructDefault(1, nullptr);
    } else {
        m_fill = fill;
        m_outline = outline;
    }
    // Must come before the reference point is computed, because it derives the bounds from the new
    // geometry.
    RecalcBounds();
    const RECT b = m_bounds;
    // The sum is formed in 64 bits: edges at 2000000000 and 2100000000 add up to 4100000000, too
    // large for 32 bits, while their middle, 2050000000, fits again.
    m_refPoint = POINT{static_cast<LONG>((static_cast<int64_t>(b.left) + b.right) / 2),
                       static_cast<LONG>((static_cast<int64_t>(b.top) + b.bottom) / 2)};
}

WGraphicObject *WGraphicShape::Clone() const { return new WGraphicShape(*this); }

int32_t WGraphicShape::PenWidth() const { return m_outline != nullptr ? m_outline->GetWidth() : 0; }

// Rebuilds what is derived from the geometry: path, bounds and visible bounds. Methods that change
// the geometry call this afterwards. The old path is deleted, so a pointer obtained earlier from
// GetPath must not be used after it.
void WGraphicShape::RecalcBounds() {
    if (m_geometry == nullptr) return;
    delete m_path;
    m_path = m_geometry->BuildPath();
    // A geometry may yield no path. The member is then null, which drawing, hit testing and
    // splitting test for.
    if (m_path == nullptr) return;
    SetBounds(m_path->GetBounds());
    if (m_outline == nullptr) return;
    // Half of the pen lies on either side of the path. The y axis points up, so the top grows and
    // the bottom shrinks: a width of 5 gives 2, and bounds of left 0, top 100, right 200, bottom 0
    // become -2, 102, 202, -2.
    const int32_t h = PenWidth() / 2;
    const RECT b = m_path->GetBounds();
    SetVisibleBounds(RECT{b.left - h, b.top + h, b.right + h, b.bottom - h});
    if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
}

// While an edit geometry is in place, m_geometry is the caller's and must not enter the undo
// record. Changes to the shape's own geometry are recorded under the saved-geometry id instead.
void WGraphicShape::SaveMember(int32_t memberId) {
    if (memberId == WSHAPE_MEMBER_GEOMETRY && m_savedGeometry != nullptr) return;
    WGraphicObject::SaveMember(memberId);
}

// Packs a deep copy of the member into one word for the undo step. The step owns the copy and
// gives it back through FreeMember under the same id; a missing object is stored as 0.
intptr_t WGraphicShape::CopyMember(int32_t memberId) {
    switch (memberId) {
        case WSHAPE_MEMBER_GEOMETRY:
            return reinterpret_cast<intptr_t>(m_geometry != nullptr ? m_geometry->Clone() : nullptr);
        case WSHAPE_MEMBER_SAVED_GEOMETRY:
            return reinterpret_cast<intptr_t>(m_savedGeometry != nullptr ? m_savedGeometry->Clone() : nullptr);
        case WSHAPE_MEMBER_FILL:
            return reinterpret_cast<intptr_t>(m_fill != nullptr ? WFillHandle::ConstructCopy(nullptr, m_fill) : nullptr);
        case WSHAPE_MEMBER_OUTLINE:
            return reinterpret_cast<intptr_t>(m_outline != nullptr ? WOutlineHandle::ConstructCopy(nullptr, m_outline)
                                                                   : nullptr);
        case WSHAPE_MEMBER_REFPOINT:
            return reinterpret_cast<intptr_t>(new POINT(m_refPoint));
        default:
            return WGraphicObject::CopyMember(memberId);
    }
}

// The object leaving the slot goes into the undo record, where FreeMember deletes it without
// touching the registry, so its address is removed now. The path depends on the geometry and is
// rebuilt after the exchange.
void WGraphicShape::SwapGeometry(WGeoShape **slot, intptr_t *saved) {
    g_adopted.erase(*slot);
    SwapWithWord(*slot, saved, WHINT_GENERAL);
    RecalcBounds();
}

void WGraphicShape::SwapMember(int32_t memberId, intptr_t *saved) {
    switch (memberId) {
        case WSHAPE_MEMBER_GEOMETRY:
            SwapGeometry(&m_geometry, saved);
            break;
        case WSHAPE_MEMBER_SAVED_GEOMETRY:
            // The record may have been made during an edit and be undone after it ended. The
            // shape's own geometry is then back in m_geometry, so the slot is chosen by the
            // present state, not by the id.
            SwapGeometry(m_savedGeometry != nullptr ? &m_savedGeometry : &m_geometry, saved);
            break;
        case WSHAPE_MEMBER_FILL:
            // As with the geometry, the handle passes to the undo record, which later frees it
            // with a plain delete.
            g_adopted.erase(m_fill);
            SwapWithWord(m_fill, saved, WHINT_GENERAL);
            break;
        case WSHAPE_MEMBER_OUTLINE:
            g_adopted.erase(m_outline);
            SwapWithWord(m_outline, saved, WHINT_GENERAL);
            break;
        case WSHAPE_MEMBER_REFPOINT:
            SwapWithCopy(m_refPoint, *saved, WHINT_GENERAL);
            break;
        default:
            WGraphicObject::SwapMember(memberId, saved);
    }
}

// Frees a word made by CopyMember or left by SwapMember. Plain deletes suffice, since copies are
// not registered and SwapMember unregisters what it hands over. The id decides the type, so it
// must be the one the word was saved under.
void WGraphicShape::FreeMember(int32_t memberId, intptr_t saved) {
    switch (memberId) {
        case WSHAPE_MEMBER_GEOMETRY:
        case WSHAPE_MEMBER_SAVED_GEOMETRY:
            delete reinterpret_cast<WGeoShape *>(saved);
            break;
        case WSHAPE_MEMBER_FILL:
            delete reinterpret_cast<WFillHandle *>(saved);
            break;
        case WSHAPE_MEMBER_OUTLINE:
            delete reinterpret_cast<WOutlineHandle *>(saved);
            break;
        case WSHAPE_MEMBER_REFPOINT:
            delete reinterpret_cast<POINT *>(saved);
            break;
        default:
            WGraphicObject::FreeMember(memberId, saved);
    }
}

WFillHandle *WGraphicShape::GetFill() { return m_fill; }
WOutlineHandle *WGraphicShape::GetOutline() { return m_outline; }

// Takes the handle over; null removes the fill. The old handle is deleted after BeginChange, while
// CopyMember could still read it until then. The handle already held must not be passed in,
// because it is deleted before being stored.
void WGraphicShape::SetFill(WFillHandle *fill) {
    BeginChange(WSHAPE_MEMBER_FILL, WHINT_GENERAL);
    Discard(m_fill);
    m_fill = fill;
    EndChange(WHINT_GENERAL);
}

// Takes the outline over under the same rules as SetFill. The path does not depend on the pen, so
// just the margin of the visible bounds is computed again.
void WGraphicShape::SetOutline(WOutlineHandle *outline) {
    BeginChange(WSHAPE_MEMBER_OUTLINE, WHINT_GENERAL);
    Discard(m_outline);
    m_outline = outline;
    if (m_outline != nullptr && m_path != nullptr) {
        // PenWidth reads m_outline, so this has to follow the assignment of the new handle.
        const int32_t h = PenWidth() / 2;
        const RECT b = m_path->GetBounds();
        SetVisibleBounds(RECT{b.left - h, b.top + h, b.right + h, b.bottom - h});
    }
    EndChange(WHINT_GENERAL);
}

POINT WGraphicShape::GetReferencePoint() { return m_refPoint; }

void WGraphicShape::SetReferencePoint(int32_t x, int32_t y) {
    BeginChange(WSHAPE_MEMBER_REFPOINT, WHINT_GENERAL);
    m_refPoint = POINT{x, y};
    EndChange(WHINT_GENERAL);
}

// Moves the shape so that the left and top edges of its bounds land on the point. With left 4 and
// top 80, moving to (10, 50) gives an offset of (6, -30). The differences are formed in double,
// where they cannot overflow.
void WGraphicShape::MoveTo(POINT point) {
    const RECT b = GetBounds();
    OffsetBy(WRoundToInt32(static_cast<double>(point.x) - b.left), WRoundToInt32(static_cast<double>(point.y) - b.top));
}

// The geometry is changed in place, so both members are saved before the first change; a later
// copy would already hold the moved values. The reference point travels with the shape.
void WGraphicShape::OffsetBy(int32_t dx, int32_t dy) {
    SaveMember(WSHAPE_MEMBER_GEOMETRY);
    SaveMember(WSHAPE_MEMBER_REFPOINT);
    if (m_geometry != nullptr) m_geometry->Offset(dx, dy);
    m_refPoint = POINT{WRoundToInt32(static_cast<double>(m_refPoint.x) + dx), WRoundToInt32(static_cast<double>(m_refPoint.y) + dy)};
    RecalcBounds();
}

BOOL WGraphicShape::Transform(const WTransform2D &t) {
    SaveMember(WSHAPE_MEMBER_GEOMETRY);
    // Recorded with the geometry: undoing a scale or mirror brings the rotation centre
    // back with the shape.
    SaveMember(WSHAPE_MEMBER_REFPOINT);
    if (m_geometry != nullptr) m_geometry->Transform(t);
    // The reference point goes through the same transform as the geometry, so it keeps its place
    // relative to the shape.
    t.TransformPoints(&m_refPoint, 1);
    RecalcBounds();
    return TRUE;
}

BOOL WGraphicShape::IsTransformed() { return m_geometry != nullptr && m_geometry->IsTransformed(); }

BOOL WGraphicShape::ClearTransform() {
    SaveMember(WSHAPE_MEMBER_GEOMETRY);
    if (m_geometry != nullptr) m_geometry->ClearTransform();
    RecalcBounds();
    return TRUE;
}

BOOL WGraphicShape::GetTransform(WTransform2D *out) { return m_geometry != nullptr && m_geometry->GetTransform(out); }

BOOL WGraphicShape::IsGeometryKindOf(const CRuntimeClass *cls) { return m_geometry != nullptr && m_geometry->IsKindOf(cls); }

WGeoShape *WGraphicShape::CloneGeometry() { return m_geometry != nullptr ? m_geometry->Clone() : nullptr; }

// Stores a clone, and the caller keeps its argument. During an edit the shape's own geometry is
// replaced and the edit geometry stays in place. The argument must not be the geometry being
// replaced, which is deleted before the clone is made.
void WGraphicShape::SetGeometry(const WGeoShape *geometry) {
    WGeoShape **target = m_savedGeometry != nullptr ? &m_savedGeometry : &m_geometry;
    // The id has to name the slot chosen above: during an edit SaveMember ignores the plain
    // geometry id.
    BeginChange(m_savedGeometry != nullptr ? WSHAPE_MEMBER_SAVED_GEOMETRY : WSHAPE_MEMBER_GEOMETRY, WHINT_GENERAL);
    Discard(*target);
    *target = geometry != nullptr ? geometry->Clone() : nullptr;
    RecalcBounds();
    EndChange(WHINT_GENERAL);
}

// Puts a geometry of the caller in place of the shape's own, or brings the own one back. The path
// is not rebuilt here; RecalcBounds does that.
void WGraphicShape::SetEditGeometry(int32_t flag, WGeoShape *geometry) {
    if (m_notify) NotifyDependents(WNOTIFY_CHANGING, WHINT_GENERAL, 0);
    m_editFlag = flag;
    if (flag && geometry != nullptr) {
        // Just the first call of an edit puts the shape's own geometry aside. Later calls exchange
        // one edit geometry for another, and saving again would lose the own one.
        if (m_savedGeometry == nullptr) m_savedGeometry = m_geometry;
        m_geometry = geometry;
    } else if (m_savedGeometry != nullptr) {
        // The edit geometry is let go without a delete, since it stays the caller's.
        m_geometry = m_savedGeometry;
        m_savedGeometry = nullptr;
    }
    if (m_notify) NotifyDependents(WNOTIFY_CHANGED, WHINT_GENERAL, 0);
}

BOOL WGraphicShape::CanConvertToCurves() {
    return m_geometry == nullptr || !m_geometry->IsKindOf(RUNTIME_CLASS(WGeoCurve));
}

// Converts in place and returns the same object. Without a path there is nothing to convert, and
// the shape is returned unchanged.
WGraphicObject *WGraphicShape::ConvertToCurves() {
    if (m_path == nullptr) return this;
    BeginChange(WSHAPE_MEMBER_GEOMETRY, WHINT_GENERAL);
    // The curve needs a path of its own, because RecalcBounds deletes m_path before it builds the
    // next one.
    auto *copy = new WGeoPath(*m_path);
    if (m_savedGeometry == nullptr) Discard(m_geometry);
    m_geometry = new WGeoCurve(copy);
    RecalcBounds();
    EndChange(WHINT_GENERAL);
    return this;
}

BOOL WGraphicShape::HasPath() { return m_path != nullptr; }
WGeoPath *WGraphicShape::CopyPath() { return m_path != nullptr ? new WGeoPath(*m_path) : nullptr; }
BOOL WGraphicShape::CanBreakApart() { return m_path != nullptr && m_path->CountFigures() > 1; }

// Makes one new shape per figure of the path. The caller receives the list and the fragments in
// it; the result is null without a path.
CObList *WGraphicShape::BreakApart() {
    if (m_path == nullptr) return nullptr;
    // The 10 is the block size in which the list allocates its nodes, not a limit on fragments.
    auto *list = new CObList(10);
    int index = 0;
    while (WGeoPath *figure = m_path->ExtractFigure(&index)) {
        auto *fragment = new WGraphicShape;
        // The fragment starts with default handles, which the source's fill and outline replace
        // where it has them. They are copied for each fragment, since every shape deletes the
        // handles it holds.
        fragment->ConstructWithGeometry(new WGeoCurve(figure), 1, nullptr, nullptr);
        if (m_fill != nullptr) fragment->SetFill(WFillHandle::ConstructCopy(nullptr, m_fill));
        if (m_outline != nullptr) fragment->SetOutline(WOutlineHandle::ConstructCopy(nullptr, m_outline));
        list->AddTail(fragment);
    }
    return list;
}

BOOL WGraphicShape::AppendAnchorPoint(WPointArray &points) {
    if (m_path == nullptr || m_path->GetCount() < 1) return FALSE;
    points.Add(m_path->GetPoints()[0]);
    return TRUE;
}

BOOL WGraphicShape::HitTest(POINT point, int32_t boundsOnly) {
    if (boundsOnly) return WGraphicObject::HitTest(point, 1);
    return HitTestNear(point, 0, 0);
}

// The inside counts as a hit when there is a fill of a type other than 0. Otherwise the path must
// cross a box around the point, and an outline of kind 1 is treated like no outline.
BOOL WGraphicShape::HitTestNear(POINT p, int32_t tx, int32_t ty) {
    if (m_path == nullptr) return FALSE;
    if (m_fill != nullptr && m_fill->GetType() != 0 && m_path->IsPointInside(p.x, p.y)) return TRUE;
    if (m_outline == nullptr || m_outline->GetKind() == 1) return FALSE;
    const int64_t h = PenWidth() / 2;
    // The box reaches the tolerance plus half the pen width to each side, with top above bottom.
    // For the point (100, 100), tolerances of 3 and a pen of 8, it spans 93 to 107 on both axes.
    // The sums are formed in double to avoid 32-bit overflow.
    const RECT r = {WRoundToInt32(static_cast<double>(p.x) - tx - h), WRoundToInt32(static_cast<double>(p.y) + ty + h),
                    WRoundToInt32(static_cast<double>(p.x) + tx + h), WRoundToInt32(static_cast<double>(p.y) - ty - h)};
    return m_path->IntersectsRect(r, nullptr);
}

BOOL WGraphicShape::HitTestStroke(const RECT &rect) {
    if (m_path == nullptr) return FALSE;
    const bool none = m_outline == nullptr || m_outline->GetKind() == 1;
    const int32_t w = none ? 1 : PenWidth();
    if (m_path->IntersectsRect(rect, nullptr)) return TRUE;
    if (none) return FALSE;
    // To allow for the pen's width, the box is moved by half of it in four directions and tested
    // against the bare path. With a pen of 10, a box from 104 to 110 beside a vertical line at 100
    // moves to 99 to 105 and meets it.
    const int32_t half = w / 2;
    const POINT shifts[4] = {{-half, 0}, {half, 0}, {0, -half}, {0, half}};
    for (const POINT &s : shifts) {
        const RECT moved = {rect.left + s.x, rect.top + s.y, rect.right + s.x, rect.bottom + s.y};
        if (m_path->IntersectsRect(moved, nullptr)) return TRUE;
    }
    return FALSE;
}

void WGraphicShape::Render(UdxFront *target, const WTransform2D *t, const FillRecord *fill,
                           const OutlineRecord *outline) {
    // An edit flag set without an edit geometry hides the shape: SetEditGeometry then leaves no
    // saved geometry.
    if (m_editFlag && m_savedGeometry == nullptr) return;
    if (m_path == nullptr) return;
    UdxStyle style = {};
    // A record passed in wins over the shape's own. Null means "use the own one", not "draw none".
    style.fill = fill != nullptr ? fill : (m_fill != nullptr ? m_fill->GetRecord() : nullptr);
    style.outline = outline != nullptr ? outline : (m_outline != nullptr ? m_outline->GetRecord() : nullptr);
    // The transform is applied to a temporary copy, so the kept path stays in the shape's own
    // coordinates for hit testing.
    WGeoPath *drawn = t != nullptr ? new WGeoPath(*m_path) : m_path;
    if (t != nullptr) drawn->Transform(*t);
    const WorldRect bounds = ToWorld(drawn->GetBounds());
    // The extent starts inside out, so an untouched one can be told from a drawn one. Its width is
    // then INT32_MIN - INT32_MAX = -4294967295, which is why the test below subtracts in 64 bits;
    // the visible bounds are kept in that case.
    WorldRect extent = {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX};
    UdxPolyCurve(target, &style, drawn->GetCount(), drawn->GetPoints(), drawn->GetNodes(), &bounds, &extent);
    if (static_cast<int64_t>(extent.right) - extent.left > 0)
        SetVisibleBounds(RECT{extent.left, extent.top, extent.right, extent.bottom});
    if (drawn != m_path) delete drawn;
}

// Draws through Render with black records. With a fill of type 0 no override is passed, and Render
// falls back to the shape's own record of that type.
void WGraphicShape::RenderPlain(UdxFront *target, const WTransform2D *t) {
    const FillRecord *fill = nullptr;
    const OutlineRecord *outline = nullptr;
    if (m_fill != nullptr && m_fill->GetType() != 0) {
        // Reset in full, so that nothing from an earlier call remains in the shared record.
        g_plainFill = FillRecord{};
        g_plainFill.type = FILL_UNIFORM;
        g_plainFill.uniform.color = Black();
        fill = &g_plainFill;
    }
    if (m_outline != nullptr && (m_outline->GetKind() & 1) == 0 && m_outline->GetRecord() != nullptr) {
        // The whole outline record is copied, so the plain drawing keeps the pen's other settings
        // and just the colour changes.
        g_plainOutline = *m_outline->GetRecord();
        g_plainOutline.color = Black();
        outline = &g_plainOutline;
    }
    Render(target, t, fill, outline);
}

void WGraphicShape::CreatePages(HWND owner, PageCollection *pages, FillUIContext *context) {
    if (WPageKit *kit = WGetPageKit()) kit->AddPages(*this, owner, pages, context);
    if (m_geometry != nullptr) m_geometry->AddPages(owner, pages, context);
}

void WGraphicShape::TransferToPages(CPropertySheet *sheet, int ordinal) {
    if (WPageKit *kit = WGetPageKit()) kit->TransferToPages(*this, sheet, ordinal);
    if (m_geometry != nullptr) m_geometry->TransferToPage(sheet, ordinal);
}

// The geometry pages are applied to a clone. The live geometry thus stays untouched until
// SetGeometry replaces it as one recorded change, and stays as it is when the pages report no
// change.
BOOL WGraphicShape::ApplyPages(CPropertySheet *sheet) {
    WPageKit *kit = WGetPageKit();
    BOOL result = kit != nullptr ? kit->ApplyPages(*this, sheet) : FALSE;
    if (m_geometry != nullptr) {
        WGeoShape *copy = m_geometry->Clone();
        if (copy->ApplyPages(sheet)) {
            SetGeometry(copy);
            result = TRUE;
        }
        // SetGeometry made its own clone, so this one is deleted in either case.
        delete copy;
    }
    return result;
}

BOOL WGraphicShape::ApplyPage(CPropertyPage *page) {
    if (WPageKit *kit = WGetPageKit()) {
        const int applied = kit->ApplyShapePage(*this, page);
        // A negative answer passes the page on to the geometry; 0 or more is the final result.
        if (applied >= 0) return applied;
    }
    if (m_geometry == nullptr) return FALSE;
    WGeoShape *copy = m_geometry->Clone();
    const BOOL result = copy->ApplyPage(page);
    if (result) SetGeometry(copy);
    delete copy;
    return result;
}

// The fields are read in the order they are written, the base class first, so a change on one side
// needs the same change on the other.
void WGraphicShape::Serialize(CArchive &ar) {
    WGraphicObject::Serialize(ar);
    if (ar.IsStoring()) {
        // A shape stored in the middle of an edit writes its own geometry, not the caller's
        // temporary one.
        WGeoShape *own = m_savedGeometry != nullptr ? m_savedGeometry : m_geometry;
        ar.WriteObject(own);
        ar.WriteObject(m_fill);
        ar.WriteObject(m_outline);
        ar << m_refPoint;
        return;
    }
    if (m_savedGeometry != nullptr) Discard(m_savedGeometry);
    else Discard(m_geometry);
    // The pointer is emptied at once, since the reads below can throw and the destructor would
    // otherwise delete the same path again.
    delete m_path;
    m_path = nullptr;
    Discard(m_fill);
    Discard(m_outline);
    m_geometry = Adopt(static_cast<WGeoShape *>(ar.ReadObject(RUNTIME_CLASS(WGeoShape))));
    WFillHandle *fill = nullptr;
    ar >> fill;
    m_fill = Adopt(fill);
    WOutlineHandle *outline = nullptr;
    ar >> outline;
    m_outline = Adopt(outline);
    ar >> m_refPoint;
    RecalcBounds();
}
