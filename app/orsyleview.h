/* The map view, kept to what a container's drawing of a map needs until the view
 * lands: it makes the document's layout areas the first time it is updated, draws
 * the document, and puts the domains that the document adds on its map (and takes
 * those it removes off). */
#ifndef NORVA_APP_ORSYLEVIEW_H
#define NORVA_APP_ORSYLEVIEW_H

#include "classlib.h"

class COrsyleDoc;

class COrsyleView : public CView {
    DECLARE_DYNCREATE(COrsyleView)
public:
    /* Loads the overlay catalogue when the program has not read it yet. */
    COrsyleView();

    COrsyleDoc *GetDocument() const;

    void OnDraw(CDC *pDC) override;
    void OnInitialUpdate() override;
    void OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) override;
    void OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) override;

    /* The page the layout is made in when the view is not shown and the document has
     * no item extent to go by. */
    static const int kDefaultPageWidth = 640;
    static const int kDefaultPageHeight = 480;

    /* Makes the title, legend and map areas when the document has none: the loaded
     * rectangles of a document laid out by hand (preset 0), else layout preset 1
     * (title the top eighth, legend the right quarter below it, map the rest) in the
     * client area of a view on screen, or, for the hidden view of an embedding, in a
     * page of the embedded item's extent counted in 0.1 mm. Records the size the
     * layout was made for and gives the text blocks their first heights. */
    void BuildLayout();

    /* The one-step undo of view changes. Begin replaces the document's record with
     * one of the kind (PENDING_*) taken from the current state and sets the undo label
     * to the kind's undo text; an unknown kind leaves the document without a record.
     * Cancel drops the record, empties the label and empties the annotation layer's
     * undo history. */
    void BeginPendingEdit(COrsyleDoc *pDoc, int kind);
    void CancelPendingEdit(COrsyleDoc *pDoc);
    /* Applies the document's record with a client DC (undo, then redo, and so on);
     * FALSE when there is none. */
    BOOL ApplyPendingEdit();
};

#endif
