#include "app/textblock.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/orsyledoc.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// Bytes a line record takes at least in an archive: a one-byte text, the font (13
// 32-bit fields and a one-byte face name), the colour, four doubles, the alignment.
const ULONGLONG kMinLineRecord = 1 + (13 * 4 + 1) + 4 + 4 * 8 + 4;

// A legend box is this much wider than high; labels of a wide legend are centred
// under the middle of their box.
const double kHalfBoxWidth = 0.8090614886731392;

void SerializeLong(CArchive &ar, LONG &value) {
    if (ar.IsStoring())
        ar << value;
    else
        ar >> value;
}

void SerializeByte(CArchive &ar, BYTE &value) {
    if (ar.IsStoring()) {
        ar << static_cast<DWORD>(value);
    } else {
        DWORD wide;
        ar >> wide;
        value = static_cast<BYTE>(wide & 0xFF);
    }
}

// Truncation toward zero that stays defined for any double an archive may hold.
int ToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

const CRect *AreaRect(COrsyleDoc *pDoc, int area) {
    const CLayoutArea *pArea = pDoc->m_areas.GetAt(area);
    return pArea != nullptr ? &pArea->m_rect : nullptr;
}

void DrawText(CDC *pDC, int x, int y, UINT align, const CRect &clip, const CString &text) {
    pDC->SetTextAlign(align);
    pDC->ExtTextOut(x, y, ETO_CLIPPED, &clip, text, nullptr);
}

// A legend is wide (one row) when it is at least twice as wide as high.
bool IsWide(const CRect &r) { return r.Height() > 0 && r.Width() / r.Height() >= 2; }

// As IntersectRect, without a call into the system for every pair compared.
bool Overlap(const CRect &a, const CRect &b) {
    return std::max(a.left, b.left) < std::min(a.right, b.right) &&
           std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

int ScreenDpi() {
    HDC hScreen = ::GetDC(nullptr);
    const int dpi = hScreen != nullptr ? ::GetDeviceCaps(hScreen, LOGPIXELSY) : 0;
    if (hScreen != nullptr) ::ReleaseDC(nullptr, hScreen);
    return dpi > 0 ? dpi : 96;
}

// Logical units measured along y to find how many device rows one of them takes.
const int kRowProbe = 10000;

// The cell height, in the context's logical units, of a font `points` high. A mapped
// context (the container's picture, the printed page and its preview) counts in the
// layout's pixels, which are the screen's; so does one that cannot tell its resolution.
// Never less than one device row: a height that comes to none is a height of 0, which
// the font mapper fills with a size of its own and a PostScript printer's driver
// takes as a font of no size at all.
LONG CellHeight(CDC *pDC, LONG points) {
    int dpi = pDC->GetMapMode() == MM_TEXT ? pDC->GetDeviceCaps(LOGPIXELSY) : 0;
    if (dpi <= 0) dpi = ScreenDpi();
    // A positive height asks for the cell height.
    long long units = std::llabs(static_cast<long long>(::MulDiv(points, dpi, 72)));
    units = std::max<long long>(1, std::min<long long>(units, INT_MAX));
    POINT probe[2] = {{0, 0}, {0, kRowProbe}};
    if (::LPtoDP(pDC->GetSafeHdc(), probe, 2)) {
        const double rows = std::hypot(probe[1].x - probe[0].x, probe[1].y - probe[0].y) / kRowProbe;
        if (rows > 0.0 && units * rows < 1.0) units = std::min<long long>(INT_MAX, std::llround(std::ceil(1.0 / rows)));
    }
    return static_cast<LONG>(units);
}

// The labels' font measured in the proportions of its outlines, in the logical units of
// the context they are laid out for: a cell height there, made a whole multiple larger
// on the screen so that no rounding to the device's pixels enters. The screen, the
// preview at any size, the container's picture and the printed page, whose printer
// scales the outlines, so measure one label alike and choose the same labels.
class LabelRuler {
public:
    LabelRuler(const LOGFONT &logFont, LONG cell) : m_screen(::GetDC(nullptr)) {
        m_factor = std::max<LONG>(1, kReferenceHeight / std::max<LONG>(1, cell));
        LOGFONT large = logFont;
        large.lfHeight = static_cast<LONG>(std::min<long long>(INT_MAX, static_cast<long long>(cell) * m_factor));
        large.lfWidth = static_cast<LONG>(
            std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, static_cast<long long>(logFont.lfWidth) * m_factor)));
        m_font = ::CreateFontIndirectA(&large);
        if (m_screen == nullptr || m_font == nullptr) return;
        m_old = ::SelectObject(m_screen, m_font);
        TEXTMETRICA tm;
        SIZE space;
        if (m_old == nullptr || !::GetTextMetricsA(m_screen, &tm) || !::GetTextExtentPoint32A(m_screen, " ", 1, &space))
            return;
        ascent = Scaled(tm.tmAscent);
        height = std::max(1, Scaled(tm.tmHeight));
        spaceWidth = Scaled(space.cx);
        m_ok = true;
    }
    ~LabelRuler() {
        if (m_old != nullptr) ::SelectObject(m_screen, m_old);
        if (m_font != nullptr) ::DeleteObject(m_font);
        if (m_screen != nullptr) ::ReleaseDC(nullptr, m_screen);
    }
    LabelRuler(const LabelRuler &) = delete;
    LabelRuler &operator=(const LabelRuler &) = delete;

    bool ok() const { return m_ok; }
    int Width(const CString &text) const {
        SIZE size = {0, 0};
        ::GetTextExtentPoint32A(m_screen, text, text.GetLength(), &size);
        return Scaled(size.cx);
    }

    int ascent = 0, height = 0, spaceWidth = 0;

private:
    // Rounded up: a label is never measured narrower than it prints.
    int Scaled(LONG v) const { return static_cast<int>((static_cast<long long>(v) + m_factor - 1) / m_factor); }

    static const LONG kReferenceHeight = 1000;
    HDC m_screen;
    HFONT m_font = nullptr;
    HGDIOBJ m_old = nullptr;
    LONG m_factor = 1;
    bool m_ok = false;
};

// The box of text `width` units wide drawn at (x, y) in `align`.
CRect TextBox(int x, int y, UINT align, int width, int ascent, int height) {
    CRect box;
    if ((align & TA_CENTER) == TA_CENTER)
        box.left = x - width / 2;
    else if ((align & TA_RIGHT) != 0)
        box.left = x - width;
    else
        box.left = x;
    box.right = box.left + width;
    if ((align & TA_BASELINE) == TA_BASELINE)
        box.top = y - ascent;
    else if ((align & TA_BOTTOM) != 0)
        box.top = y - height;
    else
        box.top = y;
    box.bottom = box.top + height;
    return box;
}

bool Within(const CRect &inner, const CRect &outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

}  // namespace

// ==== The document's text font ==========================================================

CFont *COrsyleDoc::SelectTextFont(CDC *pDC, CFont &font, const LOGFONT &logFont, COLORREF color) {
    if (pDC == nullptr) return nullptr;
    pDC->SetTextColor(color == TEXT_COLOR_WINDOW ? ::GetSysColor(COLOR_WINDOW) : color);
    LOGFONT cell = logFont;
    cell.lfHeight = CellHeight(pDC, logFont.lfHeight);
    if (font.GetSafeHandle() != nullptr) font.DeleteObject();
    if (!font.CreateFontIndirect(&cell)) return nullptr;
    HGDIOBJ hOld = pDC->SelectObject(font.GetSafeHandle());
    if (hOld == nullptr || hOld == HGDI_ERROR) {
        font.DeleteObject();
        return nullptr;
    }
    // A metafile answers TRUE instead of the old font: the stock font takes ours out
    // again before it is deleted.
    if (::GetObjectType(hOld) != OBJ_FONT) hOld = ::GetStockObject(SYSTEM_FONT);
    return CFont::FromHandle(static_cast<HFONT>(hOld));
}

// ==== CTextBlock =======================================================================

// The label fields that no block gives a meaning start at values that draw nothing
// odd: black, no height, scale 1.
CTextBlock::CTextBlock()
    : m_labelFont(DefaultFont()), m_labelColor(0), m_labelHeight(0.0), m_labelScale(1.0) {}

CTextBlock::~CTextBlock() = default;

void CTextBlock::Draw(CDC *, COrsyleDoc *) {}

void CTextBlock::UpdateFontHeights(COrsyleDoc *) {}

LOGFONT CTextBlock::DefaultFont() {
    LOGFONT font;
    std::memset(&font, 0, sizeof font);
    font.lfOutPrecision = OUT_TT_PRECIS;
    font.lfClipPrecision = 0;
    font.lfQuality = PROOF_QUALITY;
    font.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    lstrcpynA(font.lfFaceName, "Arial", LF_FACESIZE);
    return font;
}

void CTextBlock::AddLine(LPCSTR text, COLORREF color, double xFraction, double yFraction, double scale,
                         int alignment) {
    m_lines.Add(CString(text));
    m_fonts.Add(DefaultFont());
    m_colors.Add(color);
    m_xFractions.Add(xFraction);
    m_yFractions.Add(yFraction);
    m_scales.Add(scale);
    m_alignments.Add(alignment);
}

// The drawing leaves the height it drew last in the font, as a cell height; the dialogs
// take and give the size in points, negated.
LOGFONT CTextBlock::LabelFontForDialog() const {
    LOGFONT font = m_labelFont;
    if (m_labelHeight > -1e9 && m_labelHeight < 1e9) font.lfHeight = static_cast<LONG>(-m_labelHeight);
    return font;
}

// A font given back at the whole points it was handed keeps the label's exact size.
void CTextBlock::TakeLabelFont(const LOGFONT &font) {
    m_labelFont = font;
    const double size = std::fabs(static_cast<double>(font.lfHeight));
    if (size != 0.0 && size != std::trunc(std::fabs(m_labelHeight))) m_labelHeight = size;
}

void CTextBlock::AppendHeights(int count, double height) {
    count = std::min(count, GetLineCount());
    while (m_heights.GetSize() < count) m_heights.Add(height);
}

int CTextBlock::GetDrawableLineCount() const {
    int n = m_lines.GetSize();
    n = std::min(n, static_cast<int>(m_fonts.GetSize()));
    n = std::min(n, static_cast<int>(m_colors.GetSize()));
    n = std::min(n, static_cast<int>(m_xFractions.GetSize()));
    n = std::min(n, static_cast<int>(m_yFractions.GetSize()));
    n = std::min(n, static_cast<int>(m_heights.GetSize()));
    n = std::min(n, static_cast<int>(m_scales.GetSize()));
    n = std::min(n, static_cast<int>(m_alignments.GetSize()));
    return n;
}

void CTextBlock::DrawLines(CDC *pDC, COrsyleDoc *pDoc, int area) {
    if (pDC == nullptr || pDoc == nullptr || GetLineCount() == 0) return;
    const CRect *pRect = AreaRect(pDoc, area);
    if (pRect == nullptr) return;
    const CRect rect = *pRect;
    const int count = GetDrawableLineCount();
    pDC->SetBkMode(TRANSPARENT);
    const UINT oldAlign = pDC->GetTextAlign();
    const double width = rect.Width(), height = rect.Height();
    for (int i = 0; i < count; ++i) {
        LOGFONT logFont = m_fonts[i];
        logFont.lfHeight = ToInt(m_heights[i]);
        CFont font;
        CFont *pOld = pDoc->SelectTextFont(pDC, font, logFont, m_colors[i]);
        if (pOld == nullptr) break;
        const int y = ToInt(m_yFractions[i] * height + rect.top);
        int x;
        UINT align;
        switch (m_alignments[i]) {
            case TEXT_ALIGN_RIGHT:
                x = rect.right;
                align = TA_RIGHT;
                break;
            case TEXT_ALIGN_LEFT:
                x = rect.left;
                align = TA_LEFT;
                break;
            default:
                x = ToInt(m_xFractions[i] * width + rect.left);
                align = TA_CENTER;
                break;
        }
        DrawText(pDC, x, y, align | TA_TOP, rect, m_lines[i]);
        pDC->SelectObject(pOld);
    }
    pDC->SetTextAlign(oldAlign);
    pDC->SetBkMode(OPAQUE);
}

void CTextBlock::SerializeFont(CArchive &ar, LOGFONT &font) {
    SerializeLong(ar, font.lfHeight);
    SerializeLong(ar, font.lfWidth);
    SerializeLong(ar, font.lfEscapement);
    SerializeLong(ar, font.lfOrientation);
    SerializeLong(ar, font.lfWeight);
    SerializeByte(ar, font.lfItalic);
    SerializeByte(ar, font.lfUnderline);
    SerializeByte(ar, font.lfStrikeOut);
    SerializeByte(ar, font.lfCharSet);
    SerializeByte(ar, font.lfOutPrecision);
    SerializeByte(ar, font.lfClipPrecision);
    SerializeByte(ar, font.lfQuality);
    SerializeByte(ar, font.lfPitchAndFamily);
    if (ar.IsStoring()) {
        // The field may come without a terminator from elsewhere: no more than it holds.
        char face[LF_FACESIZE + 1];
        std::memcpy(face, font.lfFaceName, LF_FACESIZE);
        face[LF_FACESIZE] = '\0';
        ar << CString(face);
    } else {
        CString face;
        ar >> face;
        // A longer name is cut to what the field holds, terminator included.
        lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    }
}

void CTextBlock::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        // Only lines with every per-line value are written, so the record read back
        // has them all; a line still without a height writes 0.
        const int lines =
            std::min({static_cast<int>(m_lines.GetSize()), static_cast<int>(m_fonts.GetSize()),
                      static_cast<int>(m_colors.GetSize()), static_cast<int>(m_xFractions.GetSize()),
                      static_cast<int>(m_yFractions.GetSize()), static_cast<int>(m_scales.GetSize()),
                      static_cast<int>(m_alignments.GetSize())});
        ar << static_cast<LONG>(lines);
        for (int i = 0; i < lines; ++i) {
            ar << m_lines[i];
            LOGFONT font = m_fonts[i];
            SerializeFont(ar, font);
            ar << static_cast<DWORD>(m_colors[i]) << m_xFractions[i] << m_yFractions[i]
               << (i < m_heights.GetSize() ? m_heights[i] : 0.0) << m_scales[i]
               << static_cast<LONG>(m_alignments[i]);
        }
        const LONG labels = m_labels.GetSize();
        ar << labels;
        for (int i = 0; i < labels; ++i) ar << m_labels[i];
        SerializeFont(ar, m_labelFont);
        ar << static_cast<DWORD>(m_labelColor) << m_labelHeight << m_labelScale;
        return;
    }
    m_lines.RemoveAll();
    m_fonts.RemoveAll();
    m_colors.RemoveAll();
    m_xFractions.RemoveAll();
    m_yFractions.RemoveAll();
    m_heights.RemoveAll();
    m_scales.RemoveAll();
    m_alignments.RemoveAll();
    LONG count;
    ar >> count;
    // A damaged count ends the read at once instead of looping on or allocating for
    // lines the archive cannot hold.
    if (count < 0) AfxThrowArchiveException(CArchiveException::genericException);
    ar.EnsureReadable(static_cast<ULONGLONG>(count) * kMinLineRecord);
    for (LONG i = 0; i < count; ++i) {
        CString text;
        LOGFONT font = DefaultFont();
        DWORD color;
        double x, y, height, scale;
        LONG alignment;
        ar >> text;
        SerializeFont(ar, font);
        ar >> color >> x >> y >> height >> scale >> alignment;
        m_lines.Add(text);
        m_fonts.Add(font);
        m_colors.Add(color);
        m_xFractions.Add(x);
        m_yFractions.Add(y);
        m_heights.Add(height);
        m_scales.Add(scale);
        m_alignments.Add(alignment);
    }
    LONG labels;
    ar >> labels;
    if (labels < 0) AfxThrowArchiveException(CArchiveException::genericException);
    ar.EnsureReadable(static_cast<ULONGLONG>(labels));
    // The labels read replace any: a second load into the same block must not pair
    // labels with the wrong legend entries.
    m_labels.RemoveAll();
    for (LONG i = 0; i < labels; ++i) {
        CString label;
        ar >> label;
        m_labels.Add(label);
    }
    SerializeFont(ar, m_labelFont);
    DWORD labelColor;
    ar >> labelColor >> m_labelHeight >> m_labelScale;
    m_labelColor = labelColor;
}

// ==== Title ==============================================================================

CTitleTextBlock::CTitleTextBlock() {
    AddLine(LoadStr(IDS_TEXT_TITLE_LINE1), RGB(255, 255, 255), 0.5, 0.1, 1.0, TEXT_ALIGN_CENTRE);
    AddLine(LoadStr(IDS_TEXT_TITLE_LINE2), RGB(255, 0, 0), 0.5, 0.6, 1.0, TEXT_ALIGN_CENTRE);
}

void CTitleTextBlock::Draw(CDC *pDC, COrsyleDoc *pDoc) { DrawLines(pDC, pDoc, DOC_AREA_TITLE); }

void CTitleTextBlock::UpdateFontHeights(COrsyleDoc *pDoc) {
    if (pDoc == nullptr) return;
    const double least = pDoc->m_minFontHeight;
    for (int i = 0; i < m_heights.GetSize(); ++i) m_heights[i] = std::max(m_heights[i], least);
}

void CTitleTextBlock::Serialize(CArchive &ar) { CTextBlock::Serialize(ar); }

// ==== Legend =============================================================================

CLegendTextBlock::CLegendTextBlock() {
    AddLine(LoadStr(IDS_TEXT_LEGEND_HEADING), RGB(255, 0, 0), 0.5, 0.015, 1.2, TEXT_ALIGN_CENTRE);
    m_labelColor = RGB(9, 0, 0);
    m_labelScale = 0.8;
}

void CLegendTextBlock::UpdateFontHeights(COrsyleDoc *pDoc) {
    if (pDoc == nullptr) return;
    const double least = pDoc->m_minFontHeight;
    const double box = pDoc->m_legendBoxSize;
    const int lines = std::min(static_cast<int>(m_heights.GetSize()), static_cast<int>(m_scales.GetSize()));
    for (int i = 0; i < lines; ++i) m_heights[i] = std::max(least, m_scales[i] * box);
    m_labelHeight = std::max(least, box * m_labelScale);
    m_labelFont.lfHeight = ToInt(m_labelHeight);
}

void CLegendTextBlock::Draw(CDC *pDC, COrsyleDoc *pDoc) {
    DrawLines(pDC, pDoc, DOC_AREA_LEGEND);
    if (pDC == nullptr || pDoc == nullptr || !pDoc->m_legendLaidOut || !pDoc->m_thematicShown) return;
    const CRect *pRect = AreaRect(pDoc, DOC_AREA_LEGEND);
    if (pRect == nullptr || pDoc->m_legendBoxes == nullptr) return;
    const CRect rect = *pRect;

    // Only entries the legend laid out have a box: its colour ranges (as far as there
    // are colours) and its styles, never more than the document keeps corners for.
    const int colours = std::min<int>(DOC_LEGEND_COLORS, pDoc->m_legendColorCount);
    const int ranges = std::max(0, std::min<int>(pDoc->m_legendRanges, colours));
    const int entries = std::min<int>(ranges + pDoc->m_values.GetSize(), DOC_LEGEND_BOXES);
    const int labels = std::min<int>(m_labels.GetSize(), entries);

    CFont font;
    CFont *pOld = pDoc->SelectTextFont(pDC, font, m_labelFont, m_labelColor);
    if (pOld == nullptr) return;
    pDC->SetBkMode(TRANSPARENT);
    const UINT oldAlign = pDC->GetTextAlign();
    const POINT *boxes = pDoc->m_legendBoxes;
    const int box = pDoc->m_legendBoxSize;
    if (IsWide(rect)) {
        // A row half a box below the boxes, each label under the middle of its box.
        const int y = ToInt(box * 1.5 + boxes[0].y);
        for (int j = 0; j < labels; ++j)
            DrawText(pDC, boxes[j].x + ToInt(box * kHalfBoxWidth), y, TA_CENTER | TA_TOP, rect, m_labels[j]);
    } else {
        // A column right of the boxes.
        const int x = 2 * box + boxes[0].x;
        for (int j = 0; j < labels; ++j) DrawText(pDC, x, boxes[j].y, TA_LEFT | TA_TOP, rect, m_labels[j]);
    }
    pDC->SetTextAlign(oldAlign);
    pDC->SelectObject(pOld);
    pDC->SetBkMode(OPAQUE);
}

void CLegendTextBlock::Serialize(CArchive &ar) { CTextBlock::Serialize(ar); }

// ==== Map (graticule labels) ============================================================

CGridTextBlock::CGridTextBlock() { m_labelColor = RGB(9, 0, 0); }

double CGridTextBlock::FirstHeight(const CRect &mapArea) { return 0.025 * mapArea.Height(); }

void CGridTextBlock::UpdateFontHeights(COrsyleDoc *pDoc) {
    if (pDoc == nullptr) return;
    const double least = pDoc->m_minFontHeight;
    for (int i = 0; i < m_heights.GetSize(); ++i) m_heights[i] = std::max(m_heights[i], least);
    // No font dialog gives less than a point: a smaller size, or none, is a damaged one
    // (the graticule sheet once stored its font's drawn height negated, kept as the
    // minimum), which would print no labels. Such labels take a new map's size.
    if (!(m_labelHeight >= 1.0))
        if (const CRect *pRect = AreaRect(pDoc, DOC_AREA_MAP)) m_labelHeight = FirstHeight(*pRect);
    m_labelHeight = std::max(m_labelHeight, least);
    m_labelFont.lfHeight = ToInt(m_labelHeight);
}

void CGridTextBlock::Draw(CDC *pDC, COrsyleDoc *pDoc) {
    DrawLines(pDC, pDoc, DOC_AREA_MAP);
    std::vector<GridLabel> labels;
    LayOutLabels(pDC, pDoc, &labels);
    if (labels.empty()) return;
    const CRect rect = *AreaRect(pDoc, DOC_AREA_MAP);

    CFont font;
    CFont *pOld = pDoc->SelectTextFont(pDC, font, m_labelFont, m_labelColor);
    if (pOld == nullptr) return;
    pDC->SetBkMode(TRANSPARENT);
    const UINT oldAlign = pDC->GetTextAlign();
    for (const GridLabel &label : labels) DrawText(pDC, label.x, label.y, label.align, rect, label.text);
    pDC->SetTextAlign(oldAlign);
    pDC->SelectObject(pOld);
    pDC->SetBkMode(OPAQUE);
}

void CGridTextBlock::LayOutLabels(CDC *pDC, COrsyleDoc *pDoc, std::vector<GridLabel> *labels) {
    labels->clear();
    std::vector<GridLabel> all;
    LineLabels(pDC, pDoc, &all);
    if (all.empty()) return;
    const CGraticule &grid = pDoc->m_graticule;
    auto keep = [&](bool meridian, int32_t first, int32_t interval) {
        std::vector<const GridLabel *> mine;
        for (const GridLabel &l : all)
            if (((l.align & TA_CENTER) == TA_CENTER) == meridian) mine.push_back(&l);
        if (mine.empty()) return;
        // Lines at multiples of the interval are counted from 0, so that every k-th
        // value from 0 on is labelled; others from the first line. The values are
        // those before the labels wrap at the 180th meridian, whose steps are even.
        const long long origin = interval > 0 && first % interval == 0 ? first / interval : 0;
        long long most = 0;
        for (const GridLabel *l : mine) most = std::max(most, std::llabs(origin + l->line));
        for (long long k = 1; k <= most + 1; ++k) {
            std::vector<const GridLabel *> kept;
            for (const GridLabel *l : mine)
                if ((origin + l->line) % k == 0) kept.push_back(l);
            bool clear = !kept.empty();
            for (size_t i = 0; clear && i < kept.size(); ++i)
                for (size_t j = i + 1; clear && j < kept.size(); ++j)
                    clear = kept[i]->align != kept[j]->align || !Overlap(kept[i]->box, kept[j]->box);
            if (!clear) continue;
            // In a corner, or across an area too small for both, the label placed
            // first stays.
            for (const GridLabel *l : kept)
                if (std::none_of(labels->begin(), labels->end(),
                                 [l](const GridLabel &other) { return Overlap(l->box, other.box); }))
                    labels->push_back(*l);
            return;
        }
    };
    keep(false, grid.m_firstParallel, grid.m_parallelInterval);
    keep(true, grid.m_firstMeridian, grid.m_meridianInterval);
}

void CGridTextBlock::LineLabels(CDC *pDC, COrsyleDoc *pDoc, std::vector<GridLabel> *labels) {
    labels->clear();
    if (pDC == nullptr || pDoc == nullptr) return;
    const CGraticule &grid = pDoc->m_graticule;
    if (pDoc->m_domainCount <= 0 || !grid.m_labels || grid.m_parallelCount < 1) return;
    const CRect *pRect = AreaRect(pDoc, DOC_AREA_MAP);
    if (pRect == nullptr) return;
    const CRect rect = *pRect;

    const LabelRuler ruler(m_labelFont, CellHeight(pDC, m_labelFont.lfHeight));
    if (!ruler.ok()) return;
    // Kept labels stand at least a space apart, and the lines stop half a space short.
    const int gap = std::max(1, ruler.spaceWidth / 2);

    int parallels = 0, meridians = 0;
    LabelCounts(grid, &parallels, &meridians);
    const int m = grid.m_tickLength;
    // A line's labels at its two edges have one size and lie on one level: the first
    // decides for both whether they fit.
    auto add = [&](int line, const CString &text, int firstX, int firstY, UINT firstAlign, int secondX, int secondY,
                   UINT secondAlign) {
        const int width = ruler.Width(text);
        GridLabel first{text, firstX, firstY, firstAlign,
                        TextBox(firstX, firstY, firstAlign, width, ruler.ascent, ruler.height), line};
        GridLabel second{text, secondX, secondY, secondAlign,
                         TextBox(secondX, secondY, secondAlign, width, ruler.ascent, ruler.height), line};
        if (!Within(first.box, rect)) return;
        first.box.InflateRect(gap, 1);
        second.box.InflateRect(gap, 1);
        labels->push_back(first);
        labels->push_back(second);
    };
    for (int k = 0; k < parallels; ++k) {
        const int y = grid.m_majorPositions[k];
        add(k, LabelText(grid, k, parallels), rect.left + 2 * m, y, TA_BASELINE | TA_LEFT, rect.right - 2 * m, y,
            TA_BASELINE | TA_RIGHT);
    }
    for (int k = 0; k < meridians; ++k) {
        const int x = grid.m_majorPositions[parallels + k];
        add(k, LabelText(grid, parallels + k, parallels), x, rect.top + m, TA_TOP | TA_CENTER, x, rect.bottom - m,
            TA_BOTTOM | TA_CENTER);
    }
}

void CGridTextBlock::Serialize(CArchive &ar) { CTextBlock::Serialize(ar); }

// The positions hold the parallels' y, then the meridians' x; counts that claim more
// than the list holds are cut to it.
void CGridTextBlock::LabelCounts(const CGraticule &grid, int *parallels, int *meridians) {
    const int positions = grid.m_majorPositions.GetSize();
    *parallels = std::max(0, std::min<int>(grid.m_parallelCount, positions));
    *meridians = std::max(0, std::min<int>(grid.m_meridianCount, positions - *parallels));
}

CString CGridTextBlock::LabelText(const CGraticule &grid, int k, int parallels) {
    if (k < parallels) {
        const long long value = static_cast<long long>(grid.m_firstParallel) +
                                static_cast<long long>(k) * grid.m_parallelInterval;
        return FormatCoordinate(
            static_cast<int32_t>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, value))), FALSE);
    }
    long long value = static_cast<long long>(grid.m_firstMeridian) +
                      static_cast<long long>(k - parallels) * grid.m_meridianInterval;
    // Past the 180th meridian the labels go on from the other side.
    value %= 21600;
    if (value < -10800) value += 21600;
    if (value > 10800) value -= 21600;
    return FormatCoordinate(static_cast<int32_t>(value), TRUE);
}

CString CGridTextBlock::FormatCoordinate(int32_t minutes, BOOL longitude) {
    const long long v = minutes;
    const long long degrees = std::llabs(v / 60);
    const long long rest = std::llabs(v % 60);
    CString text;
    text.Format("%d", static_cast<int>(degrees));
    if (rest != 0) text.AppendFormat(".%02d", static_cast<int>(rest));
    if (v == 0) return text;
    if (!longitude)
        text += LoadStr(v > 0 ? IDS_TEXT_NORTH : IDS_TEXT_SOUTH);
    else if (std::llabs(v) != 10800)
        text += LoadStr(v > 0 ? IDS_TEXT_EAST : IDS_TEXT_WEST);
    return text;
}
