/* The map view's site for the annotation tools: how a tool reaches the view. */
#ifndef NORVA_APP_VIEWGRAPHICS_H
#define NORVA_APP_VIEWGRAPHICS_H

#include "wtool.h"

class COrsyleView;

class CLayerViewSite : public WGraphicViewSite {
public:
    CLayerViewSite(COrsyleView *view, WGraphicAttributeSite *attributes, WGraphicSelectionSite *selection);
    void DeviceToGraphicsRect(RECT &rect) override;

    COrsyleView *m_view;
    WGraphicAttributeSite *m_attributes;
    WGraphicSelectionSite *m_selection;
};

#endif
