/* The view's one-step undo record: the state a layout, zoom, pan or domain change is
 * about to replace. Applying it exchanges that state with the document's. The kinds
 * of record come with the view's undo command; until then only the base exists. */
#ifndef NORVA_APP_VIEWUNDO_H
#define NORVA_APP_VIEWUNDO_H

class CDC;
class COrsyleDoc;
class COrsyleView;

class CExtentSnapshot {
public:
    CExtentSnapshot() = default;
    virtual ~CExtentSnapshot() = default;
    CExtentSnapshot(const CExtentSnapshot &) = delete;
    CExtentSnapshot &operator=(const CExtentSnapshot &) = delete;

    /* Exchanges the recorded state with the document's. */
    virtual void Apply(COrsyleDoc *, COrsyleView *, CDC *) {}
};

#endif
