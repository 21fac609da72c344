/* The fill library's pages and panels come from templates of the resource library and
 * move their values by hand, not through data exchange. */
#ifndef NORVA_FILLS_UI_RESDIALOG_H
#define NORVA_FILLS_UI_RESDIALOG_H

#include <windows.h>

#include "base/base.h"

class CDataExchange;

template <class Base>
class WResourceTemplateDialog : public Base {
public:
    using Base::Base;

    void DoDataExchange(CDataExchange *) override {}
    HINSTANCE GetTemplateInstance() override { return UtilGetResourceModule(); }
};

#endif
