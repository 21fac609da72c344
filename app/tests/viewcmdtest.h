// What the map view's command and readout tests share: a frame with a message bar as
// the program's main window, a document with a view in it laid out as title, legend
// and map areas, an update recorder, and scripted dialogs and menus.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/dlgseam.h"
#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/viewcmds.h"
#include "ui/framework/framework.h"

namespace viewcmdtest {

// What an update handler did to the item; -1: that call was not made.
struct Recorded {
    BOOL handled = FALSE;
    int enable = -1;
    int check = -1;
    std::string text;
};

class RecordingCmdUI : public CCmdUI {
public:
    void Enable(BOOL bOn = TRUE) override {
        CCmdUI::Enable(bOn);
        got.enable = bOn ? 1 : 0;
    }
    void SetCheck(int nCheck = 1) override { got.check = nCheck; }
    void SetRadio(BOOL bOn = TRUE) override { got.check = bOn ? 1 : 0; }
    void SetText(LPCSTR lpszText) override { got.text = lpszText != nullptr ? lpszText : ""; }
    Recorded got;
};

// Template ids of the dialogs run since ScriptDialogs, each answered with OK.
inline std::vector<UINT> *&DialogLog() {
    static std::vector<UINT> *log = nullptr;
    return log;
}
inline int ScriptedDialog(CDialog &dialog) {
    auto *w = dynamic_cast<WDialog *>(&dialog);
    if (DialogLog() != nullptr) DialogLog()->push_back(w != nullptr ? w->m_nIDTemplate : 0);
    return IDOK;
}

// Menus tracked since ScriptMenus (resource id and screen point); none is shown.
struct TrackedMenu {
    UINT id;
    POINT screen;
    HWND owner;
};
inline std::vector<TrackedMenu> &MenuLog() {
    static std::vector<TrackedMenu> log;
    return log;
}
inline BOOL ScriptedMenu(HMENU, UINT, POINT screen, HWND owner, UINT menuId) {
    MenuLog().push_back(TrackedMenu{menuId, screen, owner});
    return TRUE;
}

class ViewFixture : public doctest::DocEnvironment {
public:
    static const int kWidth = 400, kHeight = 300;

    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        for (const std::string &name : {base_, std::string("Alpha")}) {
            WriteDomainSection(name, "");
            AppGetOverlayRegistry().FindDomain(name.c_str());
        }
        previousMenus_ = ViewSetMenuTracker(&ScriptedMenu);
        MenuLog().clear();
    }
    void TearDown() override {
        DropView();
        AppSetDialogRunner(nullptr);
        DialogLog() = nullptr;
        ViewSetMenuTracker(previousMenus_);
        DocEnvironment::TearDown();
    }

    // A frame holding a message bar and the view of a new document, with the three
    // areas laid out and the view's initial update done.
    bool MakeView() {
        DropView();
        frame_ = new CFrameWnd;
        if (!frame_->Create(nullptr, "map", WS_OVERLAPPEDWINDOW, CRect(0, 0, kWidth + 40, kHeight + 80))) {
            frame_ = nullptr;
            return false;
        }
        bar_.Create("STATIC", "", WS_CHILD | WS_VISIBLE, CRect(0, kHeight, kWidth, kHeight + 20), frame_,
                    AFX_IDW_STATUS_BAR);
        // Shown, so that the map drawn into the view's DC is really drawn (picks find
        // only what was).
        frame_->ShowWindow(SW_SHOWNOACTIVATE);
        app_.m_pMainWnd = frame_;
        doc_ = new COrsyleDoc;
        doc_->m_bAutoDelete = FALSE;
        view_ = new COrsyleView;
        doc_->AddView(view_);
        if (!view_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, kWidth, kHeight), frame_,
                           AFX_IDW_PANE_FIRST, nullptr))
            return false;
        doc_->m_areas.Add(new CLayoutTitleArea(CRect(0, 0, 400, 50)));
        doc_->m_areas.Add(new CLayoutLegendArea(CRect(300, 50, 400, 300)));
        doc_->m_areas.Add(new CLayoutMapArea(CRect(0, 50, 300, 300)));
        doc_->m_layoutWidth = doc_->m_pageWidth = kWidth;
        doc_->m_layoutHeight = doc_->m_pageHeight = kHeight;
        view_->OnInitialUpdate();
        return true;
    }
    // The frame goes with the view in it; then the document.
    void DropView() {
        app_.m_pMainWnd = nullptr;
        if (frame_ != nullptr) frame_->DestroyWindow();
        frame_ = nullptr;
        view_ = nullptr;
        delete doc_;
        doc_ = nullptr;
    }

    void SelectDomain(const std::string &name) { doc_->AddDomainByName(name.c_str()); }

    // The selected domains drawn into the view's map area at the full extent, and where
    // the point (latitude, longitude) lies in the view; false when nothing was drawn.
    bool DrawMapAndPlace(double lat, double lon, int *x, int *y) {
        CZrMap &map = doc_->m_engineMap;
        CClientDC dc(view_);
        map.m_areaRect = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
        map.m_pDC = &dc;
        doc_->m_selection.AttachAll(map);
        bool placed = map.m_overlayCount > 0;
        if (placed) {
            map.ResetView();
            doc_->m_selection.DrawAll(map);
            placed = map.MapToView(lat, lon, x, y) == 1;
        }
        map.m_pDC = nullptr;
        return placed;
    }

    // The update of one command through the class library's routing.
    Recorded Update(UINT id) {
        RecordingCmdUI ui;
        ui.m_nID = id;
        ui.got.handled = ui.DoUpdate(view_, TRUE);
        return ui.got;
    }
    // The command as the frame sends it to the view.
    void Command(UINT id) { view_->SendMessage(WM_COMMAND, id, 0); }

    void ScriptDialogs(std::vector<UINT> *log) {
        DialogLog() = log;
        AppSetDialogRunner(&ScriptedDialog);
    }

    void SetMap(double zoom, double x, double y) { doctest::SetMapView(*doc_, zoom, x, y); }
    void ExpectMap(double zoom, double x, double y) { doctest::ExpectMapView(*doc_, zoom, x, y); }

    using DocEnvironment::base_;
    CFrameWnd *frame_ = nullptr;
    CWnd bar_;
    COrsyleDoc *doc_ = nullptr;
    COrsyleView *view_ = nullptr;
    ViewMenuTracker previousMenus_ = nullptr;
};

}  // namespace viewcmdtest
