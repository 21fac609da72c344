#include "graticule.h"

#include <cmath>

namespace {
const int32_t kIntervals[CGraticule::INTERVAL_CHOICES] = {2700, 1800, 1200, 900, 600, 300, 180, 120,
                                                          60,   30,   15,   10,  5,   3,   2,   1};
const int32_t kSubdivisions[CGraticule::INTERVAL_CHOICES] = {3, 3, 2, 3, 2, 2, 3, 2, 2, 3, 3, 2, 2, 3, 2, 1};

WORD LowWord(BOOL value) { return static_cast<WORD>(value & 0xFFFF); }
}  // namespace

// Intervals, tick length, counts and first values are worked out by every drawing; they
// start at values that draw nothing rather than at whatever the memory held.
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
      m_allMeridianCount(0) {
    for (int i = 0; i < INTERVAL_CHOICES; ++i) {
        m_intervals[i] = kIntervals[i];
        m_subdivisions[i] = kSubdivisions[i];
    }
}

CGraticule::~CGraticule() = default;

int CGraticule::Draw(CDC *, COrsyleDoc *) { return 0; }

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

void CDistanceMeasure::Clear() {
    m_state = 0;
    m_rectValue = 0;
    m_points.RemoveAll();
}

void CDistanceMeasure::DrawSegments(CDC *pDC) {
    for (int i = 0; i + 1 < m_points.GetSize(); i += 2)
        DrawXorLine(pDC, m_points[i].x, m_points[i].y, m_points[i + 1].x, m_points[i + 1].y);
}

void CDistanceMeasure::DrawXorLine(CDC *pDC, int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    pDC->SetROP2(R2_NOTXORPEN);
    pDC->MoveTo(x1, y1);
    pDC->LineTo(x2, y2);
    pDC->SetROP2(R2_COPYPEN);
}

double CDistanceMeasure::Distance(double lat1, double lon1, double lat2, double lon2) const {
    const double radius = 6400.0;
    const double toRadians = 3.14159265358979323846 / 180.0;
    double p1 = lat1 * toRadians, l1 = lon1 * toRadians;
    double p2 = lat2 * toRadians, l2 = lon2 * toRadians;
    double dx = radius * (std::sin(p1) - std::sin(p2));
    double dy = radius * (std::cos(p1) * std::sin(l1) - std::cos(p2) * std::sin(l2));
    double dz = radius * (std::cos(p1) * std::cos(l1) - std::cos(p2) * std::cos(l2));
    double chord = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Rounding can carry antipodal points a hair past 1, where arcsin has no value.
    double half = std::fmin(chord * 0.5 * 0.00015625, 1.0);
    return 12800.0 * std::asin(half) / m_unitDivisor;
}
