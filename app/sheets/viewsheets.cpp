/*
 * Sets the starting values of the zoom, number and sheet dialogs, whose DoModal returns OK without
 * touching them. A value the view does not fill therefore comes back as constructed, such as
 * "150%" or "75%".
 */
#include "viewsheets.h"

#include <cstring>

#include "orsyleview.h"

CZoomInFactorDialog::CZoomInFactorDialog(CWnd *pParent)
    : WProdDialog(IDD_ZOOM_IN_FACTOR, 0, nullptr, FALSE, pParent), m_percentText("150%") {}

int CZoomInFactorDialog::DoModal() { return IDOK; }

CZoomOutFactorDialog::CZoomOutFactorDialog(CWnd *pParent)
    : WProdDialog(IDD_ZOOM_OUT_FACTOR, 0, nullptr, FALSE, pParent), m_percentText("75%") {}

int CZoomOutFactorDialog::DoModal() { return IDOK; }

// The text starts empty, so GetPercent gives 0 until SetPercent has run.
CZoomPercentDialog::CZoomPercentDialog(CWnd *pParent) : WProdDialog(IDD_ZOOM_PERCENT, 0, nullptr, FALSE, pParent) {}

int CZoomPercentDialog::DoModal() { return IDOK; }

CNumberComboDialog::CNumberComboDialog(CWnd *pParent) : WProdDialog(IDD_NUMBER_COMBO, 0, nullptr, FALSE, pParent) {}

int CNumberComboDialog::DoModal() { return IDOK; }

CPropSheet::CPropSheet(UINT nIDCaption, CWnd *pParent, UINT iSelectPage)
    : WProdSheet(nIDCaption, 0, nullptr, FALSE, 0, pParent, iSelectPage) {}

int CPropSheet::DoModal() { return IDOK; }

CGridSheet::CGridSheet(UINT nIDCaption, CWnd *pParent, UINT iSelectPage)
    : WProdSheet(nIDCaption, 0, nullptr, FALSE, 0, pParent, iSelectPage) {
    // LOGFONT has no initialisers of its own; without this its fields would be indeterminate until
    // the view fills them.
    std::memset(&m_labelFont, 0, sizeof m_labelFont);
}

int CGridSheet::DoModal() { return IDOK; }
