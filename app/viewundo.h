/* The view's one-step undo record: the state a layout, zoom, pan or domain change is
 * about to replace. Applying it exchanges that state with the document's, so the same
 * record undoes and, applied again, redoes; the document's undo label tells which
 * comes next. */
#ifndef NORVA_APP_VIEWUNDO_H
#define NORVA_APP_VIEWUNDO_H

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "classlib/classlib.h"

class CDC;
class COrsyleDoc;
class COrsyleView;
class CRegistryDomain;

/* Whether the document's undo label is a redo text: its record, applied next, redoes
 * the change (Redo's), not undoes it (Undo's). */
bool PendingEditRedoes(const COrsyleDoc *pDoc);

/* Record kinds of COrsyleView::BeginPendingEdit. */
enum {
    PENDING_AREA = 0,
    PENDING_ZOOM = 1,
    PENDING_PAN = 2,
    PENDING_DOMAINS_ADDED = 3,
    PENDING_DOMAINS_REMOVED = 4,
    PENDING_ZOOM_FULL = 5,
};

class CExtentSnapshot {
public:
    CExtentSnapshot() = default;
    virtual ~CExtentSnapshot() = default;
    CExtentSnapshot(const CExtentSnapshot &) = delete;
    CExtentSnapshot &operator=(const CExtentSnapshot &) = delete;

    /* Exchanges the recorded state with the document's. */
    virtual void Apply(COrsyleDoc *, COrsyleView *, CDC *) {}

    /* A new record of that kind taken from the document; null for an unknown kind. */
    static CExtentSnapshot *Create(int kind, COrsyleDoc *pDoc, COrsyleView *pView);
    /* The string id of the kind's undo text (kind 0 by the area index); 0 when unknown. */
    static UINT UndoTextId(int kind, int area);
};

/* Move or resize of a layout area: its rectangle and index. */
class CAreaSnapshot : public CExtentSnapshot {
public:
    CAreaSnapshot(COrsyleDoc *pDoc, COrsyleView *pView);
    void Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *pDC) override;

    int32_t m_left = 0;
    int32_t m_top = 0;
    int32_t m_right = 0;
    int32_t m_bottom = 0;
    int32_t m_area = -1;
};

/* Zoom (kind 1) and zoom to full extent (kind 5): the map's zoom factor and centre. */
class CZoomSnapshot : public CExtentSnapshot {
public:
    CZoomSnapshot(COrsyleDoc *pDoc, COrsyleView *pView);
    void Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *pDC) override;

    double m_zoom = 1.0;
    double m_centreX = 0.0;
    double m_centreY = 0.0;
};

/* Pan: the map's centre. */
class CPanSnapshot : public CExtentSnapshot {
public:
    CPanSnapshot(COrsyleDoc *pDoc, COrsyleView *pView);
    void Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *pDC) override;

    double m_centreX = 0.0;
    double m_centreY = 0.0;
};

/* A document's thematic map: the data table's rows and domain, the theme's domain,
 * whether it is shown, and the legend built from it (ranges, numbers or categories,
 * labels and label styles). */
class CThemeState {
public:
    /* Copies the document's. */
    void Take(const COrsyleDoc &doc);
    /* Makes this the document's thematic map: table, legend and region colours. */
    void Install(COrsyleDoc *pDoc) const;

    CStringArray m_names, m_values, m_labels;
    int32_t m_domainIndex = -1;
    CRegistryDomain *m_state = nullptr;
    BOOL m_shown = FALSE;
    int32_t m_categorical = 0;
    int32_t m_legendRanges = 0;
    CStringArray m_legendLabels;
    CArray<int32_t, int32_t> m_labelStyles;
};

/* What the domain records share: the theme the other side of the change shows, when
 * the change replaced it. */
class CDomainsSnapshot : public CExtentSnapshot {
public:
    /* The theme the change replaced, for the other side. */
    void KeepTheme(std::unique_ptr<CThemeState> theme) { m_theme = std::move(theme); }

protected:
    /* Runs the domain change with the themes exchanged around it: the outgoing theme's
     * regions lose their colours while its domain is still shown, the kept theme goes
     * in once its domain is back. */
    void ExchangeTheme(COrsyleDoc *pDoc, COrsyleView *pView, const std::function<void()> &change);

    std::unique_ptr<CThemeState> m_theme;  // none: the change left the theme alone
};

/* Domains added: the names are the document's m_regionNames, kept by the domain
 * commands; m_displaced names the domains that gave way to them (another projection),
 * which undo puts back. */
class CAddedDomainsSnapshot : public CDomainsSnapshot {
public:
    CAddedDomainsSnapshot(COrsyleDoc *, COrsyleView *) {}
    void Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *pDC) override;

    CStringArray m_displaced;
};

/* Domains removed: the mirror image of CAddedDomainsSnapshot. */
class CRemovedDomainsSnapshot : public CDomainsSnapshot {
public:
    CRemovedDomainsSnapshot(COrsyleDoc *, COrsyleView *) {}
    void Apply(COrsyleDoc *pDoc, COrsyleView *pView, CDC *pDC) override;
};

#endif
