/*
 * Copies the offered indices and picks position 0; a null array or non-positive count leaves the
 * list empty.
 */
#include "themefields.h"

CThemeFieldsDialog::CThemeFieldsDialog(const int *indices, int count, CWnd *pParent)
    : WDialog(IDD_THEME_FIELDS, pParent), m_position(0) {
    if (indices != nullptr && count > 0) m_indices.assign(indices, indices + count);
}

int CThemeFieldsDialog::DoModal() {
    m_position = 0;
    return m_indices.empty() ? IDCANCEL : IDOK;
}
