/* A horizontal ruler on a paragraph sheet page, between the page's two owner-drawn
   scroll buttons: it owns one rulers engine and its "VKX60_Ruler" window, shows the
   page's indent block or tab table and reports marker drags to the page with
   RULER_NOTIFY_MESSAGE, id PARA_RULER_ID. */
#ifndef NORVA_TEXT_DIALOGS_RULERSTRIP_H
#define NORVA_TEXT_DIALOGS_RULERSTRIP_H

#include <windows.h>

#include <cstdint>

#include "ui/controls/controls.h"
#include "text/textengine.h"

constexpr int PARA_RULER_ID = 1124;
constexpr int PARA_RULER_LEFT_BUTTON = 281;
constexpr int PARA_RULER_RIGHT_BUTTON = 282;

class RulerStrip {
public:
    RulerStrip() = default;
    ~RulerStrip() { Destroy(); }
    RulerStrip(const RulerStrip &) = delete;
    RulerStrip &operator=(const RulerStrip &) = delete;

    /* Indents mode: the sixteen values of the page's block (the last four are the
       indents). Tabs mode: the page's copy of the tab table. Both make the ruler. */
    BOOL AttachIndents(HWND page, int unit, int32_t *block);
    BOOL AttachTabs(HWND page, int unit, TextTabTable *table);
    void Destroy();
    /* One click on button 281 or 282. */
    void Scroll(int button);
    void SetUnit(int unit, int initialising = 0);
    void TrackIndent();
    void TrackTab();
    void Refresh();
    void GetIndents(int32_t values[16]) const;
    void SetIndents(const int32_t values[16]);
    /* The engine's table; the count it gives is at most 64. */
    void GetTabs(TextTabTable *table) const;
    void SetTabs(const TextTabTable &table);

    HRULER Engine() const { return m_engine; }
    double Origin() const;
    int ScrollStep() const { return m_step; }
    int ScrollLimit() const { return m_limit; }
    int LeftEdge() const { return m_left; }

private:
    BOOL CreateRulerWindow(int unit);

    HWND m_page = nullptr;
    HRULER m_engine = nullptr;
    RulerCreateParam m_create = {};
    int m_left = 0;
    int m_step = 0;
    int m_width = 0;
    int m_limit = 0;
    double m_scale = 0.25;
    int m_indentsMode = 0;
    int32_t *m_indents = nullptr;
    TextTabTable *m_tabs = nullptr;
    RulerStopList m_stops = {};
};

/* WM_DRAWITEM of the ruler's scroll buttons. */
void DrawRulerScrollButton(HDC dc, const RECT &rect, int left, int pressed);

#endif
