/* The three layout areas of a map page (title, legend, map, in that order in the
 * document's area list) and the legend entry boxes that the legend area draws. An
 * area's rectangle is in the view's client pixels, or in the logical units of the
 * extent the document maps to when it draws for a container. */
#ifndef NORVA_APP_LAYOUT_H
#define NORVA_APP_LAYOUT_H

#include "app/apparray.h"
#include "classlib/classlib.h"
#include "app/rendition.h"

class COrsyleDoc;

class CLayoutArea {
public:
    CLayoutArea() = default;
    explicit CLayoutArea(const RECT &rect) : m_rect(rect) {}
    virtual ~CLayoutArea() = default;

    /* The area's own contents; background, frame and text are the document's. */
    virtual void Draw(CDC *pDC, COrsyleDoc *pDoc);
    /* Writes left, right, top, bottom (in that order) when storing; nothing when
     * loading (the document reads the rectangles itself). */
    virtual void Store(CArchive &ar);

    CRect m_rect;
};

/* The title is a text block that the document draws. */
class CLayoutTitleArea : public CLayoutArea {
public:
    using CLayoutArea::CLayoutArea;
};

/* The legend's colour and style boxes, when a thematic map is shown. */
class CLayoutLegendArea : public CLayoutArea {
public:
    using CLayoutArea::CLayoutArea;
    void Draw(CDC *pDC, COrsyleDoc *pDoc) override;
    /* The colour and style entries a drawing of the legend shows; answers how many
     * of them have a box laid out, or -1 (both counts 0) when it draws nothing. */
    static int CountEntries(const COrsyleDoc *pDoc, int *ranges, int *styles);
};

/* The selected domains of the document, drawn with logical 0,0 on the area's
 * top-left corner; the window origin is 0,0 afterwards. */
class CLayoutMapArea : public CLayoutArea {
public:
    using CLayoutArea::CLayoutArea;
    void Draw(CDC *pDC, COrsyleDoc *pDoc) override;
};

/* A legend box is this many times as wide as it is high. */
const double LEGEND_BOX_ASPECT = 1.6181229773462784;
/* The most entries a legend lays out (the document keeps this many box corners). */
const int LEGEND_MAX_ENTRIES = 22;

/* One legend box: its rectangle (given when the list is drawn) and its fill. */
class CLegendEntry {
public:
    explicit CLegendEntry(const AreaRend &rend) : m_rend(rend) {}
    /* Outlined with the black pen; a hatch of the second colour for styles 0 to 5,
     * else solid in the first colour. */
    void Draw(CDC *pDC);

    CRect m_rect;
    AreaRend m_rend;
};

/* The boxes of one legend drawing: made, drawn and thrown away each time. */
class CLegendEntryList {
public:
    /* boxes: the top-left corner of each laid-out entry (boxCount of them). */
    CLegendEntryList(const RECT &area, const POINT *boxes, int boxCount, int boxSize);
    ~CLegendEntryList() = default;
    CLegendEntryList(const CLegendEntryList &) = delete;
    CLegendEntryList &operator=(const CLegendEntryList &) = delete;

    void Add(const AreaRend &rend);
    int GetCount() const { return m_entries.GetCount(); }
    CLegendEntry *GetAt(int i) const { return m_entries.GetAt(i); }
    /* Opaque on white, each entry that has a laid-out corner; transparent after. */
    void Draw(CDC *pDC);

    CRect m_area;
    const POINT *m_boxes;
    int m_boxCount;
    int m_boxSize;
    CAppPtrArray<CLegendEntry> m_entries;  // owning
};

#endif
