#include "app/graticule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "app/orsyledoc.h"
#include "app/textblock.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

const int32_t kIntervals[CGraticule::INTERVAL_CHOICES] = {2700, 1800, 1200, 900, 600, 300, 180, 120,
                                                          60,   30,   15,   10,  5,   3,   2,   1};
const int32_t kSubdivisions[CGraticule::INTERVAL_CHOICES] = {3, 3, 2, 3, 2, 2, 3, 2, 2, 3, 3, 2, 2, 3, 2, 1};

// An automatic interval is one the view's span holds this many times.
const int64_t kLinesWanted = 4;
// Manual intervals are split in two.
const int32_t kManualSubdivision = 2;
// Corners farther out than this are no view of the earth (a broken conversion).
const double kMaxDegrees = 100000.0;
// A corner converted to the map and back lands within this many device units of
// itself (rounding).
const int kCornerSlack = 2;

const double kRadius = 6400.0;
const double kInverseRadius = 0.00015625;  // 1 / 6400
const double kPi = 3.14159265358979323846;

WORD LowWord(BOOL value) { return static_cast<WORD>(value & 0xFFFF); }

int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

int32_t ToInt32(int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
}

// Degrees as whole minutes, cut toward zero; false for what no view can hold.
bool ToMinutes(double degrees, int64_t *minutes) {
    if (!std::isfinite(degrees) || std::fabs(degrees) > kMaxDegrees) return false;
    *minutes = static_cast<int64_t>(degrees * 60.0);
    return true;
}

// The world's own domain is among the selected ones.
bool ShowsBaseDomain(COrsyleDoc *pDoc) {
    CStringArray names;
    COrsyleDoc::CollectDomainNames(pDoc->m_selection, names);
    const CString base = LoadStr(IDS_CAT_BASE_DOMAIN);
    for (int i = 0; i < names.GetSize(); ++i)
        if (names[i] == base) return true;
    return false;
}

void FillBand(CDC *pDC, int x0, int y0, int x1, int y1, CBrush *pBrush) {
    const CRect r(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1));
    if (pBrush->GetSafeHandle() != nullptr && !r.IsRectEmpty()) pDC->FillRect(&r, pBrush);
}

}  // namespace

// Tick length, counts and first values are worked out by every drawing; they start at
// values that draw nothing rather than at whatever the memory held, and the intervals
// at 0, which a manual grid refuses until the grid page or an archive sets them.
CGraticule::CGraticule()
    : m_frame(0),
      m_labels(0),
      m_spareFlag(0),
      m_parallels(0),
      m_meridians(0),
      m_automatic(1),
      m_frameColor(0xC0C0C0),
      m_parallelColor(255),
      m_meridianColor(255),
      m_spareColor(255),
      m_parallelInterval(0),
      m_meridianInterval(0),
      m_spareValue1(1),
      m_spareValue2(1),
      m_tickLength(0),
      m_parallelCount(0),
      m_meridianCount(0),
      m_firstParallel(0),
      m_firstMeridian(0),
      m_allParallelCount(0),
      m_allMeridianCount(0),
      m_northPoleY(INT32_MIN),
      m_southPoleY(INT32_MAX) {
    for (int i = 0; i < INTERVAL_CHOICES; ++i) {
        m_intervals[i] = kIntervals[i];
        m_subdivisions[i] = kSubdivisions[i];
    }
}

CGraticule::~CGraticule() = default;

int32_t CGraticule::TickLengthFor(const RECT &area) {
    const int side = std::min(area.right - area.left, area.bottom - area.top);
    const int32_t tick = static_cast<int32_t>(side * 0.02);
    if (tick <= 3) return 3;
    if (tick > 5) return 5;
    return tick;
}

void CGraticule::ResetPositions() {
    m_majorPositions.RemoveAll();
    m_allPositions.RemoveAll();
    m_parallelCount = 0;
    m_meridianCount = 0;
    m_allParallelCount = 0;
    m_allMeridianCount = 0;
    m_northPoleY = INT32_MIN;
    m_southPoleY = INT32_MAX;
}

void CGraticule::ChooseInterval(int64_t span, int32_t *interval, int32_t *subdivision) const {
    for (int i = 0; i < INTERVAL_CHOICES; ++i) {
        const int32_t candidate = m_intervals[i];
        if (candidate >= 1 && span / candidate >= kLinesWanted) {
            *interval = candidate;
            *subdivision = std::max<int32_t>(m_subdivisions[i], 1);
            return;
        }
    }
    *interval = 1;
    *subdivision = 2;
}

// Values are counted in 1/subdivision minutes, so that every tick lies exactly between
// its lines and every line exactly on a multiple of the interval, also when the
// interval does not divide by the subdivision (5 by 2, 1 by 2).
BOOL CGraticule::WalkPositions(int64_t low, int64_t high, int32_t interval, int32_t subdivision,
                               const std::function<bool(double, int *)> &toView, int32_t *first,
                               int32_t *majors, int32_t *all) {
    if (interval < 1) return FALSE;
    subdivision = std::max<int32_t>(subdivision, 1);
    // Across the equator (or the prime meridian) the first line lies above the low
    // edge, elsewhere it may lie on it.
    const bool spanning = low <= 0 && high >= 0;
    const int64_t p0 =
        spanning ? (FloorDiv(low, interval) + 1) * interval : CeilDiv(low, interval) * interval;
    *first = ToInt32(p0);

    const int64_t p0s = p0 * subdivision, lows = low * subdivision, highs = high * subdivision;
    const int64_t below = p0s - lows >= 1 ? (p0s - lows - 1) / interval : 0;
    const int64_t start = p0s - below * interval;
    const int64_t count = highs > start ? CeilDiv(highs - start, interval) : 0;
    if (count > MAX_POSITIONS) return FALSE;

    for (int64_t j = -below; j < count - below; ++j) {
        const double degrees = static_cast<double>(p0s + j * interval) / subdivision / 60.0;
        int position = 0;
        if (!toView(degrees, &position)) return FALSE;
        m_allPositions.Add(position);
        ++*all;
        if (j % subdivision == 0) {
            m_majorPositions.Add(position);
            ++*majors;
        }
    }
    return TRUE;
}

BOOL CGraticule::ComputePositions(double latTop, double lonLeft, double latBottom, double lonRight,
                                  BOOL wholeWorld, const PointToView &toView) {
    ResetPositions();
    if (lonRight < lonLeft) lonLeft -= 360.0;  // across the date line
    if (wholeWorld) {
        lonLeft = -181.0;
        lonRight = 181.0;
    }
    int64_t latT, latB, lonL, lonR;
    if (!ToMinutes(latTop, &latT) || !ToMinutes(latBottom, &latB) || !ToMinutes(lonLeft, &lonL) ||
        !ToMinutes(lonRight, &lonR))
        return FALSE;

    int32_t parallelInterval, parallelSub, meridianInterval, meridianSub;
    if (m_automatic) {
        ChooseInterval(latT - latB, &parallelInterval, &parallelSub);
        ChooseInterval(lonR - lonL, &meridianInterval, &meridianSub);
        m_parallelInterval = parallelInterval;
        m_meridianInterval = meridianInterval;
    } else {
        parallelInterval = m_parallelInterval;
        meridianInterval = m_meridianInterval;
        parallelSub = meridianSub = kManualSubdivision;
        if (parallelInterval < 1 || meridianInterval < 1) return FALSE;
    }

    const double west = lonL / 60.0, north = latT / 60.0;
    const BOOL ok = WalkPositions(
                        latB, latT, parallelInterval, parallelSub,
                        [&](double lat, int *y) {
                            int x;
                            return toView(lat, west, &x, y);
                        },
                        &m_firstParallel, &m_parallelCount, &m_allParallelCount) &&
                    WalkPositions(
                        lonL, lonR, meridianInterval, meridianSub,
                        [&](double lon, int *x) {
                            int y;
                            return toView(north, lon, x, &y);
                        },
                        &m_firstMeridian, &m_meridianCount, &m_allMeridianCount);
    if (!ok) ResetPositions();
    return ok;
}

BOOL CGraticule::WorkOut(CDC *pDC, COrsyleDoc *pDoc) {
    ResetPositions();
    if (pDC == nullptr || pDoc == nullptr || pDoc->m_domainCount <= 0) return FALSE;
    const CLayoutArea *pArea = pDoc->m_areas.GetAt(DOC_AREA_MAP);
    if (pArea == nullptr) return FALSE;
    const CRect area = pArea->m_rect;
    m_tickLength = TickLengthFor(area);
    const CRect inside = InsideOf(area);
    if (inside.Width() <= 0 || inside.Height() <= 0) return FALSE;

    CZrMap &map = pDoc->m_engineMap;
    CDC *pOldDC = map.m_pDC;
    map.m_pDC = pDC;
    map.m_areaRect = area;
    double latTop = 0, lonLeft = 0, latBottom = 0, lonRight = 0;
    int32_t northPole = INT32_MIN, southPole = INT32_MAX;
    // A corner the engine cannot convert comes back as the view centre: no extent.
    BOOL ok = map.ViewToMap(inside.left, inside.top, &latTop, &lonLeft) &&
              map.ViewToMap(inside.right, inside.bottom, &latBottom, &lonRight);
    if (ok) {
        // Past a pole the engine folds latitudes back (100 reads 80), which would
        // leave the parallels of a map shorter than its area to a band around the
        // equator. A corner whose latitude does not lead back to its own edge lies
        // beyond the pole.
        // No meridian runs on past a pole: they end where the map puts it.
        int x, y, pole;
        if (map.MapToView(latTop, lonLeft, &x, &y) && std::abs(y - inside.top) > kCornerSlack) {
            latTop = 90.0;
            if (map.MapToView(90.0, lonLeft, &x, &pole) && pole > inside.top) northPole = pole;
        }
        if (map.MapToView(latBottom, lonRight, &x, &y) && std::abs(y - inside.bottom) > kCornerSlack) {
            latBottom = -90.0;
            if (map.MapToView(-90.0, lonRight, &x, &pole) && pole < inside.bottom) southPole = pole;
        }
        const BOOL wholeWorld = ShowsBaseDomain(pDoc) && pDoc->m_toolMode != 1;
        ok = ComputePositions(
            latTop, lonLeft, latBottom, lonRight, wholeWorld,
            [&map](double lat, double lon, int *x, int *y) { return map.MapToView(lat, lon, x, y) != 0; });
    }
    map.m_pDC = pOldDC;
    if (!ok) {
        ResetPositions();
    } else {
        m_northPoleY = northPole;
        m_southPoleY = southPole;
    }
    return ok;
}

CRect CGraticule::InsideOf(const CRect &area) const {
    CRect inside = area;
    if (m_frame) inside.DeflateRect(m_tickLength, m_tickLength);
    return inside;
}

int CGraticule::Draw(CDC *pDC, COrsyleDoc *pDoc) {
    if (pDC == nullptr || pDoc == nullptr || pDoc->m_domainCount <= 0) return 0;
    if (!m_frame && !m_labels && !m_parallels && !m_meridians) return 0;
    if (pDoc->m_areas.GetAt(DOC_AREA_MAP) == nullptr || !WorkOut(pDC, pDoc)) return 0;
    const CRect area = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;

    // The lines stop at the labels the map block puts over them; it draws them later
    // in the same context, from these positions.
    std::vector<CRect> labelBoxes;
    auto *pLabels = dynamic_cast<CGridTextBlock *>(pDoc->m_textBlocks.GetAt(DOC_AREA_MAP));
    if (pLabels != nullptr && (m_parallels || m_meridians)) {
        pLabels->UpdateFontHeights(pDoc);
        std::vector<GridLabel> labels;
        pLabels->LayOutLabels(pDC, pDoc, &labels);
        for (const GridLabel &label : labels) labelBoxes.push_back(label.box);
    }

    // Lines of the whole world lie partly outside a zoomed-in area; nothing of the
    // grid may reach the areas around the map.
    // Restored relative to this save: a metafile records the level as given, and a
    // container playing the picture inside its own saved state would lose that state.
    pDC->SaveDC();
    pDC->IntersectClipRect(&area);
    if (m_frame) DrawFrame(pDC, area, pDoc->m_bgMode[DOC_AREA_MAP] != 0);
    if (m_parallels || m_meridians) DrawLines(pDC, InsideOf(area), labelBoxes);
    pDC->RestoreDC(-1);
    return 1;
}

void CGraticule::DrawFrame(CDC *pDC, const CRect &area, BOOL filled) {
    const int tick = m_tickLength;
    CBrush frameBrush, windowBrush;
    frameBrush.CreateSolidBrush(m_frameColor);
    windowBrush.CreateSolidBrush(::GetSysColor(COLOR_WINDOW));

    // Left and right bands: from the bottom up, between the parallels and ticks,
    // beginning with the frame colour.
    const int leftBand = area.left + 1, rightBand = area.right - tick;
    int from = area.bottom - 2;
    for (int i = 0; i <= m_allParallelCount; ++i) {
        const int to = i < m_allParallelCount ? m_allPositions[i] : area.top + 2;
        const bool dark = i % 2 == 0;
        if (dark || filled) {
            CBrush *pBrush = dark ? &frameBrush : &windowBrush;
            FillBand(pDC, leftBand, from, leftBand + tick, to, pBrush);
            FillBand(pDC, rightBand, from, rightBand + tick, to, pBrush);
        }
        from = to;
    }
    // Top and bottom bands: from the left, between the meridians and ticks, beginning
    // with the window colour.
    const int topBand = area.top + 1, bottomBand = area.bottom - tick;
    from = area.left + 2;
    for (int i = 0; i <= m_allMeridianCount; ++i) {
        const int to = i < m_allMeridianCount ? m_allPositions[m_allParallelCount + i] : area.right - 2;
        const bool dark = i % 2 != 0;
        if (dark || filled) {
            CBrush *pBrush = dark ? &frameBrush : &windowBrush;
            FillBand(pDC, from, topBand, to, topBand + tick, pBrush);
            FillBand(pDC, from, bottomBand, to, bottomBand + tick, pBrush);
        }
        from = to;
    }

    // The inner edge of the bands, in the current pen.
    const int inset = 2 * (tick / 2);
    pDC->MoveTo(area.left + inset, area.top + inset);
    pDC->LineTo(area.left + inset, area.bottom - inset);
    pDC->LineTo(area.right - inset, area.bottom - inset);
    pDC->LineTo(area.right - inset, area.top + inset);
    pDC->LineTo(area.left + inset, area.top + inset);
    if (!filled) {
        // Without a background nothing else marks the outer edge; it is drawn on the
        // area's last row and column, inside the clip.
        pDC->MoveTo(area.left, area.top);
        pDC->LineTo(area.left, area.bottom - 1);
        pDC->LineTo(area.right - 1, area.bottom - 1);
        pDC->LineTo(area.right - 1, area.top);
        pDC->LineTo(area.left, area.top);
    }
}

namespace {

// The pieces of a line from `from` to `to` at `level` that no label box covers; a box
// covers [low, high) along the line where the line's level lies within the box.
std::vector<std::pair<int, int>> UncoveredPieces(int level, int from, int to, const std::vector<CRect> &boxes,
                                                 bool vertical) {
    std::vector<std::pair<int, int>> covered;
    for (const CRect &b : boxes) {
        const int low = vertical ? b.top : b.left, high = vertical ? b.bottom : b.right;
        const int lowLevel = vertical ? b.left : b.top, highLevel = vertical ? b.right : b.bottom;
        if (level >= lowLevel && level < highLevel && high > from && low < to)
            covered.emplace_back(low, high);
    }
    std::sort(covered.begin(), covered.end());
    std::vector<std::pair<int, int>> pieces;
    int at = from;
    for (const auto &c : covered) {
        if (c.first > at) pieces.emplace_back(at, c.first);
        at = std::max(at, c.second);
    }
    if (at < to) pieces.emplace_back(at, to);
    return pieces;
}

}  // namespace

void CGraticule::DrawLines(CDC *pDC, const CRect &inside, const std::vector<CRect> &labelBoxes) {
    if (m_parallels) {
        CPen pen;
        if (pen.CreatePen(PS_SOLID, 1, m_parallelColor)) {
            CPen *pOld = pDC->SelectObject(&pen);
            for (int k = 0; k < m_parallelCount; ++k) {
                const int y = m_majorPositions[k];
                for (const auto &piece : UncoveredPieces(y, inside.left, inside.right, labelBoxes, false)) {
                    pDC->MoveTo(piece.first, y);
                    pDC->LineTo(piece.second, y);
                }
            }
            pDC->SelectObject(pOld);
        }
    }
    if (m_meridians) {
        CPen pen;
        if (pen.CreatePen(PS_SOLID, 1, m_meridianColor)) {
            CPen *pOld = pDC->SelectObject(&pen);
            for (int k = 0; k < m_meridianCount; ++k) {
                const int x = m_majorPositions[m_parallelCount + k];
                const int top = std::max<int>(inside.top, m_northPoleY);
                const int bottom =
                    static_cast<int>(std::min<int64_t>(inside.bottom, static_cast<int64_t>(m_southPoleY) + 1));
                for (const auto &piece : UncoveredPieces(x, top, bottom, labelBoxes, true)) {
                    pDC->MoveTo(x, piece.first);
                    pDC->LineTo(x, piece.second);
                }
            }
            pDC->SelectObject(pOld);
        }
    }
}

void CGraticule::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        ar << LowWord(m_parallels) << LowWord(m_meridians) << LowWord(m_frame) << LowWord(m_labels)
           << LowWord(m_automatic);
        ar << static_cast<DWORD>(m_parallelColor) << static_cast<DWORD>(m_meridianColor)
           << static_cast<DWORD>(m_frameColor);
        ar << static_cast<LONG>(m_parallelInterval) << static_cast<LONG>(m_meridianInterval)
           << static_cast<LONG>(m_spareValue1) << static_cast<LONG>(m_spareValue2);
    } else {
        WORD parallels, meridians, frame, labels, automatic;
        ar >> parallels >> meridians >> frame >> labels >> automatic;
        DWORD parallelColor, meridianColor, frameColor;
        ar >> parallelColor >> meridianColor >> frameColor;
        LONG parallelInterval, meridianInterval, spare1, spare2;
        ar >> parallelInterval >> meridianInterval >> spare1 >> spare2;
        // Taken over only once the whole record has been read.
        m_parallels = parallels;
        m_meridians = meridians;
        m_frame = frame;
        m_labels = labels;
        m_automatic = automatic;
        m_parallelColor = parallelColor;
        m_meridianColor = meridianColor;
        m_frameColor = frameColor;
        m_parallelInterval = parallelInterval;
        m_meridianInterval = meridianInterval;
        m_spareValue1 = spare1;
        m_spareValue2 = spare2;
    }
}

// The value that construction leaves unset starts at 0 here too.
CDistanceMeasure::CDistanceMeasure()
    : m_state(0),
      m_active(0),
      m_rectValue(0),
      m_hintShown(0),
      m_lastPoint{0, 0},
      m_currentPoint{0, 0},
      m_legLength(0.0),
      m_totalLength(0.0),
      m_unitDivisor(1.0),
      m_kmPerMile(1.609) {}

CDistanceMeasure::~CDistanceMeasure() = default;

// The lengths go with the points: a new measure must not start from the old total.
void CDistanceMeasure::Clear() {
    m_state = 0;
    m_active = 0;
    m_rectValue = 0;
    m_points.RemoveAll();
    m_legLength = 0.0;
    m_totalLength = 0.0;
}

void CDistanceMeasure::DrawSegments(CDC *pDC) {
    if (pDC == nullptr) return;
    for (int i = 0; i + 1 < m_points.GetSize(); i += 2)
        DrawXorLine(pDC, m_points[i].x, m_points[i].y, m_points[i + 1].x, m_points[i + 1].y);
}

void CDistanceMeasure::DrawLines(CDC *pDC) {
    DrawSegments(pDC);
    if (m_active) DrawXorLine(pDC, m_lastPoint.x, m_lastPoint.y, m_currentPoint.x, m_currentPoint.y);
}

void CDistanceMeasure::DrawXorLine(CDC *pDC, int x1, int y1, int x2, int y2) {
    if (pDC == nullptr || (x1 == x2 && y1 == y2)) return;
    pDC->SetROP2(R2_NOTXORPEN);
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
    pDC->SetROP2(R2_COPYPEN);
}

double CDistanceMeasure::Distance(double lat1, double lon1, double lat2, double lon2) const {
    if (!std::isfinite(lat1) || !std::isfinite(lon1) || !std::isfinite(lat2) || !std::isfinite(lon2))
        return 0.0;
    // A unit the record cannot divide by reads as kilometres.
    const double divisor = std::isfinite(m_unitDivisor) && m_unitDivisor > 0.0 ? m_unitDivisor : 1.0;
    const double toRadians = kPi / 180.0;
    const double p1 = lat1 * toRadians, l1 = lon1 * toRadians;
    const double p2 = lat2 * toRadians, l2 = lon2 * toRadians;
    const double dx = kRadius * (std::sin(p1) - std::sin(p2));
    const double dy = kRadius * (std::cos(p1) * std::sin(l1) - std::cos(p2) * std::sin(l2));
    const double dz = kRadius * (std::cos(p1) * std::cos(l1) - std::cos(p2) * std::cos(l2));
    const double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Rounding carries antipodal points a hair past the diameter, where arcsin has no
    // value.
    const double half = std::min(chord * 0.5 * kInverseRadius, 1.0);
    return 2.0 * kRadius * std::asin(half) / divisor;
}
