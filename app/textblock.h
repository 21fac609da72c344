/* The text of the layout areas: free lines, each with its own font, colour, place and
 * alignment, and the labels of the legend or of the grid with one shared font. The
 * document owns one block per area: title (0), legend (1) and map (2). Their drawing
 * is still to come; a block draws nothing yet. */
#ifndef NORVA_APP_TEXTBLOCK_H
#define NORVA_APP_TEXTBLOCK_H

#include <windows.h>

#include "classlib.h"

class COrsyleDoc;

/* Line alignments. */
enum {
    TEXT_ALIGN_RIGHT = 0,   // flush right at the area's right edge
    TEXT_ALIGN_LEFT = 2,    // flush left at the area's left edge
    TEXT_ALIGN_CENTRE = 6,  // centred on the line's x fraction (any other value too)
};

class CTextBlock {
public:
    CTextBlock();
    // Virtual so that the document's list deletes every block whole.
    virtual ~CTextBlock();
    CTextBlock(const CTextBlock &) = delete;
    CTextBlock &operator=(const CTextBlock &) = delete;

    virtual void Draw(CDC *pDC, COrsyleDoc *pDoc);
    /* Works out the heights the next drawing uses. */
    virtual void UpdateFontHeights(COrsyleDoc *pDoc);
    /* Line count, the lines (text, font, colour, x and y fraction, height, scale,
     * alignment), the label count and labels, label font, colour, height and scale.
     * Loading replaces the lines and appends the labels. */
    virtual void Serialize(CArchive &ar);

    /* A font record: five 32-bit fields, the eight byte fields widened to 32 bits, the
     * face name as a string (cut to the 31 characters the font can hold). */
    static void SerializeFont(CArchive &ar, LOGFONT &font);
    /* Arial, true-type output precision, proof quality, variable pitch Swiss family;
     * every other field 0. */
    static LOGFONT DefaultFont();

    /* Appends one line to the eight per-line lists (no height: the view gives the
     * first heights). */
    void AddLine(LPCSTR text, COLORREF color, double xFraction, double yFraction, double scale,
                 int alignment);
    int GetLineCount() const { return m_lines.GetSize(); }

    CStringArray m_lines;
    CArray<LOGFONT, const LOGFONT &> m_fonts;
    CArray<COLORREF, COLORREF> m_colors;
    CArray<double, double> m_xFractions;
    CArray<double, double> m_yFractions;
    CArray<double, double> m_heights;  // points
    CArray<double, double> m_scales;   // legend: line height per legend box size
    CArray<int32_t, int32_t> m_alignments;
    CStringArray m_labels;
    LOGFONT m_labelFont;
    COLORREF m_labelColor;
    double m_labelHeight;  // points
    double m_labelScale;   // legend: label height per legend box size
};

/* Two title lines (strings 61467 and 61468). */
class CTitleTextBlock : public CTextBlock {
public:
    CTitleTextBlock();
};

/* The legend heading (string 61469) and one label per legend entry. */
class CLegendTextBlock : public CTextBlock {
public:
    CLegendTextBlock();
};

/* No lines; the grid's latitude and longitude labels. */
class CGridTextBlock : public CTextBlock {
public:
    CGridTextBlock();
};

#endif
