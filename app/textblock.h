/* The text of the layout areas: free lines, each with its own font, colour, place and
 * alignment, and the labels of the legend or of the grid with one shared font. The
 * document owns one block per area: title (0), legend (1) and map (2). The title
 * block draws the map's title lines, the legend block its heading and the labels
 * beside the legend boxes, the map block the graticule's degree labels.
 *
 * Heights are points; drawing turns them into device units by the device's vertical
 * resolution. A block gets its heights from the view's first activation: until then
 * (or for any line without one) a line is not drawn. */
#ifndef NORVA_APP_TEXTBLOCK_H
#define NORVA_APP_TEXTBLOCK_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classlib/classlib.h"

class COrsyleDoc;
class CGraticule;

/* Line alignments. */
enum {
    TEXT_ALIGN_RIGHT = 0,   // flush right at the area's right edge
    TEXT_ALIGN_LEFT = 2,    // flush left at the area's left edge
    TEXT_ALIGN_CENTRE = 6,  // centred on the line's x fraction (any other value too)
};

/* A text colour of this value stands for the system window colour. */
const COLORREF TEXT_COLOR_WINDOW = 6;

class CTextBlock {
public:
    CTextBlock();
    // Virtual so that the document's list deletes every block whole.
    virtual ~CTextBlock();
    CTextBlock(const CTextBlock &) = delete;
    CTextBlock &operator=(const CTextBlock &) = delete;

    /* Draws the block into the document's area of the same index; nothing here. */
    virtual void Draw(CDC *pDC, COrsyleDoc *pDoc);
    /* Works out the heights the next drawing uses; nothing here. */
    virtual void UpdateFontHeights(COrsyleDoc *pDoc);
    /* Line count, the lines (text, font, colour, x and y fraction, height, scale,
     * alignment), the label count and labels, label font, colour, height and scale.
     * Loading replaces the lines and the labels. */
    virtual void Serialize(CArchive &ar);

    /* The lines, each in its own font and colour, at its place in layout area
     * `area`, clipped to it. Stops at the first font that cannot be made. */
    void DrawLines(CDC *pDC, COrsyleDoc *pDoc, int area);

    /* A font record: five 32-bit fields, the eight byte fields widened to 32 bits, the
     * face name as a string (cut to the 31 characters the font can hold). */
    static void SerializeFont(CArchive &ar, LOGFONT &font);
    /* Arial, true-type output precision, proof quality, variable pitch Swiss family;
     * every other field 0. */
    static LOGFONT DefaultFont();

    /* Appends one line to the per-line lists, without a height (the view gives the
     * first heights). */
    void AddLine(LPCSTR text, COLORREF color, double xFraction, double yFraction, double scale,
                 int alignment);
    int GetLineCount() const { return m_lines.GetSize(); }
    /* Appends `height` to m_heights until it holds `count` entries, never more than
     * one per line. */
    void AppendHeights(int count, double height);
    /* The label font as the font dialogs and pages take it: its height minus the label
     * height in points, whatever height the last drawing left in it. */
    LOGFONT LabelFontForDialog() const;
    /* The label font a dialog or page gives back: its height is minus the size in
     * points (a positive height is taken as the size too); one of 0, or the size
     * LabelFontForDialog gave, keeps the label height. */
    void TakeLabelFont(const LOGFONT &font);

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

protected:
    /* Lines that have every per-line value, a height included. */
    int GetDrawableLineCount() const;
};

/* Two title lines (strings 61467 and 61468). */
class CTitleTextBlock : public CTextBlock {
public:
    CTitleTextBlock();
    void Draw(CDC *pDC, COrsyleDoc *pDoc) override;
    /* Every height at least the document's minimum. */
    void UpdateFontHeights(COrsyleDoc *pDoc) override;
    void Serialize(CArchive &ar) override;
};

/* The legend heading (string 61469) and one label per legend entry, all sized from
 * the legend box size. */
class CLegendTextBlock : public CTextBlock {
public:
    CLegendTextBlock();
    /* The heading; once the legend is laid out and a thematic map applied, the labels:
     * in a row under the boxes of a wide legend, in a column beside those of a tall
     * one. */
    void Draw(CDC *pDC, COrsyleDoc *pDoc) override;
    /* Line heights from their scales and label height from the label scale, each times
     * the legend box size and at least the document's minimum. */
    void UpdateFontHeights(COrsyleDoc *pDoc) override;
    void Serialize(CArchive &ar) override;
};

/* A graticule label as the map block draws it, in the context's logical units: the
 * text at (x, y) in alignment `align`, and the box it covers with the gap kept
 * around every label (neither another label nor a grid line enters it). */
struct GridLabel {
    CString text;
    int x = 0, y = 0;
    UINT align = 0;
    CRect box;
    int line = 0;  // the line's place among the parallels or meridians, from the first
};

/* No lines; the grid's latitude and longitude labels along the map area's edges. */
class CGridTextBlock : public CTextBlock {
public:
    CGridTextBlock();
    /* The graticule's labels, when the graticule has them switched on and the map
     * shows a domain: each parallel at the left and right edges, each meridian at the
     * top and bottom edges, inside the margin of the graticule's ticks; only those
     * LayOutLabels keeps. */
    void Draw(CDC *pDC, COrsyleDoc *pDoc) override;
    /* The labels of the graticule's last drawing that Draw puts into this context, in
     * the label font: first the parallels' (left, right), then the meridians' (top,
     * bottom), of those LineLabels gives. Of each direction's lines every k-th is
     * labelled on both its edges, k the smallest whole step for which no two labels
     * on one edge overlap: those whose value is a multiple of k intervals when the
     * lines lie at multiples of the interval (so 0 is labelled when it is a line),
     * else the first line and every k-th after it. A meridian's label that would
     * overlap a parallel's is left out. Empty when Draw would draw no labels. */
    void LayOutLabels(CDC *pDC, COrsyleDoc *pDoc, std::vector<GridLabel> *labels);
    /* Every line's labels at its two edges, none left out yet, in the order
     * LayOutLabels gives them: only lines whose label fits in the map area. Labels are
     * measured in the proportions of their font's outlines, in this context's logical
     * units, so that every device (the screen, the preview at any size, the printed
     * page, the container's picture) gets the same boxes and the same choice. */
    void LineLabels(CDC *pDC, COrsyleDoc *pDoc, std::vector<GridLabel> *labels);
    /* Every height, and the label height, at least the document's minimum; a label
     * height below one point (or none) becomes FirstHeight's of the map area. */
    void UpdateFontHeights(COrsyleDoc *pDoc) override;
    void Serialize(CArchive &ar) override;
    /* The height, in points, that the line and the labels of a new map's block get
     * for its map area. */
    static double FirstHeight(const CRect &mapArea);

    /* The label of a graticule value in minutes of arc: the degrees, then "." and two
     * digits of minutes when there are any, then the hemisphere (none on the equator,
     * the prime meridian and the 180th meridian). */
    static CString FormatCoordinate(int32_t minutes, BOOL longitude);
    /* The parallels and meridians of the graticule's last drawing that have labels:
     * its counts, cut to the positions it holds. */
    static void LabelCounts(const CGraticule &grid, int *parallels, int *meridians);
    /* The label of major position k of that drawing (the parallels', then the
     * meridians', which past the 180th meridian go on from the other side). */
    static CString LabelText(const CGraticule &grid, int k, int parallels);
};

#endif
