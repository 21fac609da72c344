#include "textblock.h"

#include <cstring>

#include "resource.h"
#include "utillib.h"

namespace {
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
}  // namespace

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
        ar << CString(font.lfFaceName);
    } else {
        CString face;
        ar >> face;
        lstrcpynA(font.lfFaceName, face, LF_FACESIZE);
    }
}

void CTextBlock::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        // The per-line lists are kept the same length; a block given heights for only
        // some lines writes 0 for the rest rather than reading past the list.
        LONG count = m_lines.GetSize();
        ar << count;
        for (int i = 0; i < count; ++i) {
            ar << m_lines[i];
            LOGFONT font = m_fonts[i];
            SerializeFont(ar, font);
            ar << static_cast<DWORD>(m_colors[i]) << m_xFractions[i] << m_yFractions[i]
               << (i < m_heights.GetSize() ? m_heights[i] : 0.0) << m_scales[i]
               << static_cast<LONG>(m_alignments[i]);
        }
        LONG labels = m_labels.GetSize();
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
    // Each line takes at least 62 bytes in the archive: a damaged count ends the read
    // instead of looping on.
    if (count < 0) AfxThrowArchiveException(CArchiveException::genericException);
    ar.EnsureReadable(static_cast<ULONGLONG>(count) * 62);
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

CTitleTextBlock::CTitleTextBlock() {
    AddLine(LoadStr(IDS_TEXT_TITLE_LINE1), RGB(255, 255, 255), 0.5, 0.1, 1.0, TEXT_ALIGN_CENTRE);
    AddLine(LoadStr(IDS_TEXT_TITLE_LINE2), RGB(255, 0, 0), 0.5, 0.6, 1.0, TEXT_ALIGN_CENTRE);
}

CLegendTextBlock::CLegendTextBlock() {
    AddLine(LoadStr(IDS_TEXT_LEGEND_HEADING), RGB(255, 0, 0), 0.5, 0.015, 1.2, TEXT_ALIGN_CENTRE);
    m_labelColor = RGB(9, 0, 0);
    m_labelScale = 0.8;
}

CGridTextBlock::CGridTextBlock() { m_labelColor = RGB(9, 0, 0); }
