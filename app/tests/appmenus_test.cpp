// The map server's menu bars, keys and item texts against the map view's command table,
// read from the resource library and from the view's message map as the program has
// them: every command the view routes is reachable from a menu bar, a toolbar or a
// context menu (the few that are not say why, and the reason is checked); every item
// of the three bars has a prompt and a tooltip, and a mnemonic of its own in its
// pop-up; the keys a user expects issue their commands, and each key's command is on
// its bar; the in-place bar is made of the object's three groups. Then through the real
// server and the raw-OLE test container (tools/testcontainer, menuwalk=1): in the window
// the open verb shows, real keys open each menu of the embedding's bar and choose items
// whose effects the container sees (the picture, the server's windows, its own calls).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/dlgseam.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/tests/servertestenv.h"
#include "app/tests/viewcmdtest.h"
#include "base/base.h"
#include "testsupport/bmpfile.h"
#include "testsupport/msgboxes.h"
#include "resources/resource.h"
#include "ui/framework/framework.h"

namespace {

using viewcmdtest::ViewFixture;

// The three bars: the embedding opened in its own window, active in place, and the
// stand-alone document.
const UINT kBars[] = {IDR_APP_SRVR_EMBEDDED, IDR_APP_SRVR_INPLACE, IDR_APP_MAPTYPE};
// The view's and the annotation layer's context menus.
const UINT kContextMenus[] = {IDR_VIEW_MENU_MAP,   IDR_VIEW_MENU_FEATURE, IDR_VIEW_MENU_LEGEND, IDR_VIEW_MENU_LEGEND_ENTRY,
                              IDR_VIEW_MENU_TITLE, IDM_VIEW_GRAPHICS_SELECT, IDM_VIEW_GRAPHICS_TOOL};

// A menu's items, depth first; a pop-up's own entry has id -1.
struct Item {
    HMENU popup;  // the menu the item is in
    int index;
    UINT id;
    std::string text;
};

void CollectItems(HMENU menu, std::vector<Item> &items) {
    const int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[160] = "";
        ::GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        HMENU sub = ::GetSubMenu(menu, i);
        items.push_back(Item{menu, i, sub != nullptr ? static_cast<UINT>(-1) : ::GetMenuItemID(menu, i), text});
        if (sub != nullptr) CollectItems(sub, items);
    }
}

class LoadedMenu {
public:
    explicit LoadedMenu(UINT id) : menu_(::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id))) {}
    ~LoadedMenu() {
        if (menu_ != nullptr) ::DestroyMenu(menu_);
    }
    LoadedMenu(const LoadedMenu &) = delete;
    LoadedMenu &operator=(const LoadedMenu &) = delete;
    HMENU get() const { return menu_; }
    std::vector<Item> Items() const {
        std::vector<Item> items;
        if (menu_ != nullptr) CollectItems(menu_, items);
        return items;
    }

private:
    HMENU menu_;
};

// The commands of one class's own message map (not its bases'), each with its handler.
std::map<UINT, ClsPMsg> CommandTable(const CCmdTarget &target) {
    std::map<UINT, ClsPMsg> table;
    for (const CMessageMapEntry *e = target.GetMessageMap()->lpEntries; e->nSig != ClsSig_end; ++e) {
        if (e->nMessage != WM_COMMAND || e->nCode != CN_COMMAND) continue;
        for (UINT id = e->nID; id <= e->nLastID; ++id) table.emplace(id, e->pfn);
    }
    return table;
}

// The memory blocks are held as the program holds them from its start to its exit: a
// dialog's or the print path's own start and stop of the memory blocks would otherwise
// be the last, and free every block still in use, the toolbar images' among them.
class AppMenus : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        if (HasFatalFailure()) return;
        memoryHeld_ = MemInit() != 0;
        ASSERT_TRUE(memoryHeld_);
        ASSERT_TRUE(app_.CreateToolbars());
    }
    void TearDown() override {
        ShutdownToolBarSystem();
        if (memoryHeld_) MemTerm();
        memoryHeld_ = false;
        ViewFixture::TearDown();
    }
    bool memoryHeld_ = false;
};

// Why a command of the table is on no menu, toolbar or context menu. An alias must share
// its handler with a reachable command; the do-nothing commands share one handler.
struct Unreached {
    UINT id;
    UINT sameHandlerAs;  // 0: none to compare with
    const char *why;
};
const Unreached kUnreached[] = {
    {ID_MAP_PAGE1_A, ID_MAP_PAGE1, "alias of Display..."},
    {ID_MAP_PAGE1_B, ID_MAP_PAGE1, "alias of Display..."},
    {ID_MAP_PAGE0_B, ID_MAP_PAGE0, "alias of Layout..."},
    {ID_MAP_DATA_TABLE_B, ID_MAP_DATA_TABLE_A, "alias of Data Table..."},
    {ID_MAP_MEASURE_TOOL_2, ID_MAP_MEASURE_TOOL, "alias of Measure Distance"},
    {ID_MAP_MEASURE_TOOL_3, ID_MAP_MEASURE_TOOL, "alias of Measure Distance"},
    {ID_MAP_ONE_SHOT_TOOL, ID_TOOL_ONE_SHOT, "chooses the label tool (33110)"},
    {ID_MAP_UNUSED_2, ID_MAP_UNUSED_1, "does nothing"},
    {ID_MAP_UNUSED_3, ID_MAP_UNUSED_1, "does nothing"},
    {ID_MAP_UNUSED_4, ID_MAP_UNUSED_1, "does nothing"},
    {ID_MAP_UNUSED_5, ID_MAP_UNUSED_1, "does nothing"},
    {ID_MAP_UNUSED_6, ID_MAP_UNUSED_1, "does nothing"},
    {ID_MAP_DOMAIN_IGNORED, ID_MAP_UNUSED_1, "does nothing"},
    {ID_TOOL_DISABLED_1, ID_MAP_UNUSED_1, "does nothing and is always disabled: the font box stands in its place"},
    {ID_TOOL_DISABLED_2, ID_MAP_UNUSED_1, "does nothing and is always disabled: the size box stands in its place"},
    {ID_MAP_UNUSED_1, 0, "does nothing"},
    {53420, 0, "sent by the object sheet's pages when one is applied"},
    {IDC_TEXT_APPLY, 0, "sent by the text page's Apply button"},
    {ID_MAP_LIST_INFO, 0, "a dead end: its list is empty and its answer is used by nothing"},
    {ID_MAP_CHECK_BOXES, 0, "a dead end: its three boxes change nothing"},
    {ID_MAP_WALK_INDEXES, 0, "shows nothing: it only reads the index files into their cache"},
};

TEST_F(AppMenus, EveryCommandOfTheViewsTableIsReachable) {
    ASSERT_TRUE(MakeView());
    const std::map<UINT, ClsPMsg> table = CommandTable(*view_);
    ASSERT_GT(table.size(), 100u) << "the view's command table was read";

    std::map<UINT, std::string> where;
    for (UINT bar : kBars) {
        LoadedMenu menu(bar);
        ASSERT_NE(menu.get(), nullptr) << bar;
        for (const Item &item : menu.Items()) where.emplace(item.id, "menu " + std::to_string(bar));
    }
    for (UINT context : kContextMenus) {
        LoadedMenu menu(context);
        ASSERT_NE(menu.get(), nullptr) << context;
        for (const Item &item : menu.Items()) where.emplace(item.id, "context menu " + std::to_string(context));
    }
    ASSERT_EQ(GetToolBarDefinitionCount(), 9);
    for (int i = 0; i < GetToolBarDefinitionCount(); ++i) {
        const ToolBarDefinition *bar = GetToolBarDefinitionAt(i);
        for (INT_PTR b = 0; b < bar->m_buttons.GetSize(); ++b)
            where.emplace(bar->m_buttons[b], "toolbar " + std::to_string(bar->m_nToolBarId));
    }

    std::map<UINT, const Unreached *> excused;
    for (const Unreached &u : kUnreached) excused[u.id] = &u;
    for (const auto &entry : table) {
        const UINT id = entry.first;
        SCOPED_TRACE(id);
        auto reason = excused.find(id);
        if (reason == excused.end()) {
            EXPECT_TRUE(where.count(id)) << "no menu, toolbar or context menu issues this command";
            continue;
        }
        const Unreached &u = *reason->second;
        EXPECT_FALSE(where.count(id)) << "reachable after all (" << where[id] << "): drop \"" << u.why << "\"";
        if (u.sameHandlerAs == 0) continue;
        ASSERT_TRUE(table.count(u.sameHandlerAs));
        EXPECT_TRUE(table.at(u.sameHandlerAs) == entry.second) << u.why << ": not the handler of " << u.sameHandlerAs;
        if (u.sameHandlerAs != ID_MAP_UNUSED_1) {
            EXPECT_TRUE(where.count(u.sameHandlerAs)) << u.why;
        }
    }
    for (const Unreached &u : kUnreached) EXPECT_TRUE(table.count(u.id)) << u.id << " is no command of the view";
}

// The status bar's prompt and the tooltip of an id: both parts of its string.
TEST_F(AppMenus, EveryItemOfTheBarsHasAPromptATipAndAMnemonicOfItsOwn) {
    for (UINT bar : kBars) {
        SCOPED_TRACE(bar);
        LoadedMenu menu(bar);
        ASSERT_NE(menu.get(), nullptr);
        std::map<HMENU, std::set<char>> mnemonics;
        for (const Item &item : menu.Items()) {
            SCOPED_TRACE(item.text);
            if (item.id == 0) continue;  // a separator
            const size_t amp = item.text.find('&');
            ASSERT_NE(amp, std::string::npos) << "no mnemonic";
            ASSERT_LT(amp + 1, item.text.size());
            const char key = static_cast<char>(::toupper(static_cast<unsigned char>(item.text[amp + 1])));
            EXPECT_TRUE(mnemonics[item.popup].insert(key).second) << "mnemonic " << key << " twice in one pop-up";
            if (item.id == static_cast<UINT>(-1)) continue;
            char text[512] = "";
            ASSERT_GT(::LoadStringA(AfxGetResourceHandle(), item.id, text, sizeof text), 0) << "no string for " << item.id;
            const std::string s = text;
            const size_t nl = s.find('\n');
            ASSERT_NE(nl, std::string::npos) << s;
            EXPECT_GT(nl, 0u) << "no prompt: " << s;
            EXPECT_LT(nl + 1, s.size()) << "no tooltip: " << s;
        }
    }
}

// The keys of each bar. A key's command is also an item of the bar, and its text names
// the key.
TEST_F(AppMenus, TheKeysIssueTheirCommandsAndTheirItemsNameThem) {
    struct Key {
        WORD key;
        BYTE mods;  // FCONTROL, FSHIFT, FALT
        UINT command;
        const char *shown;  // the key as the item's text names it, or null
    };
    const Key edit[] = {{'Z', FCONTROL, ID_EDIT_UNDO, "Ctrl+Z"},   {'Y', FCONTROL, ID_EDIT_REDO, "Ctrl+Y"},
                        {'X', FCONTROL, ID_EDIT_CUT, "Ctrl+X"},    {'C', FCONTROL, ID_EDIT_COPY, "Ctrl+C"},
                        {'V', FCONTROL, ID_EDIT_PASTE, "Ctrl+V"},  {VK_DELETE, 0, ID_EDIT_CLEAR, "Del"},
                        {'A', FCONTROL, ID_EDIT_SELECT_ALL, "Ctrl+A"}, {VK_F5, 0, ID_MAP_REDRAW, "F5"},
                        {VK_BACK, FALT, ID_EDIT_UNDO, nullptr},    {VK_INSERT, FCONTROL, ID_EDIT_COPY, nullptr},
                        {VK_INSERT, FSHIFT, ID_EDIT_PASTE, nullptr}, {VK_DELETE, FSHIFT, ID_EDIT_CUT, nullptr},
                        {VK_ADD, FCONTROL, ID_MAP_ZOOM_IN_STEP, "Ctrl++"},
                        {VK_SUBTRACT, FCONTROL, ID_MAP_ZOOM_OUT_STEP, "Ctrl+-"}};
    struct BarKeys {
        UINT bar;
        std::vector<Key> more;
        std::vector<UINT> absent;  // commands no key of this bar may issue
    } bars[] = {
        {IDR_APP_SRVR_EMBEDDED, {{'P', FCONTROL, ID_FILE_PRINT, "Ctrl+P"}, {'S', FCONTROL, ID_FILE_UPDATE, "Ctrl+S"}}, {}},
        {IDR_APP_SRVR_INPLACE, {}, {ID_FILE_PRINT, ID_FILE_UPDATE}},
        {IDR_APP_MAPTYPE, {{'P', FCONTROL, ID_FILE_PRINT, "Ctrl+P"}}, {ID_FILE_UPDATE}},
    };
    for (const BarKeys &b : bars) {
        SCOPED_TRACE(b.bar);
        HACCEL table = ::LoadAcceleratorsA(AfxGetResourceHandle(), MAKEINTRESOURCEA(b.bar));
        ASSERT_NE(table, nullptr);
        std::vector<ACCEL> accels(static_cast<size_t>(::CopyAcceleratorTableA(table, nullptr, 0)));
        ::CopyAcceleratorTableA(table, accels.data(), static_cast<int>(accels.size()));
        ::DestroyAcceleratorTable(table);
        LoadedMenu menu(b.bar);
        const std::vector<Item> items = menu.Items();
        std::vector<Key> keys(std::begin(edit), std::end(edit));
        keys.insert(keys.end(), b.more.begin(), b.more.end());
        for (const Key &k : keys) {
            SCOPED_TRACE(k.command);
            bool found = false;
            for (const ACCEL &a : accels)
                found = found || (a.key == k.key && (a.fVirt & (FCONTROL | FSHIFT | FALT)) == k.mods &&
                                  (a.fVirt & FVIRTKEY) && a.cmd == k.command);
            EXPECT_TRUE(found) << "key " << k.key;
            if (k.shown == nullptr) continue;
            bool named = false;
            for (const Item &item : items)
                named = named || (item.id == k.command && item.text.find(std::string("\t") + k.shown) != std::string::npos);
            EXPECT_TRUE(named) << "the item does not name " << k.shown;
        }
        for (const ACCEL &a : accels) {
            bool onBar = false;
            for (const Item &item : items) onBar = onBar || item.id == a.cmd;
            EXPECT_TRUE(onBar) << "key " << a.key << " issues " << a.cmd << ", which the bar does not show";
            for (UINT absent : b.absent) EXPECT_NE(a.cmd, absent);
        }
    }
}

// In place the container keeps File and Window: the object's bar is its three groups,
// Edit | View, Map, Draw | Help, divided by separators at the top level.
TEST_F(AppMenus, TheInPlaceBarIsTheObjectsThreeGroups) {
    LoadedMenu menu(IDR_APP_SRVR_INPLACE);
    ASSERT_NE(menu.get(), nullptr);
    std::vector<std::string> top;
    for (int i = 0; i < ::GetMenuItemCount(menu.get()); ++i) {
        char text[64] = "";
        ::GetMenuStringA(menu.get(), static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        top.push_back(::GetSubMenu(menu.get(), i) != nullptr ? text : "|");
    }
    EXPECT_EQ(top, (std::vector<std::string>{"&Edit", "|", "&View", "&Map", "&Draw", "|", "&Help"}));
    LoadedMenu open(IDR_APP_SRVR_EMBEDDED);
    char text[64] = "";
    ::GetMenuStringA(::GetSubMenu(open.get(), 0), 0, text, sizeof text, MF_BYPOSITION);
    EXPECT_STREQ(text, "&Update\tCtrl+S") << "the open window's File menu updates the container first";
}

// ==== The embedding's bar live on a frame, walked item by item =====================================

// Modal windows this thread opens while a command runs (their owner is disabled; the
// measure's modeless hint is left alone): each is noted by its caption and cancelled at
// once, so no test waits on a modal box.
std::vector<std::string> g_dialogs;
HHOOK g_hook = nullptr;

LRESULT CALLBACK CancelDialogs(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_ACTIVATE) {
        HWND h = reinterpret_cast<HWND>(wp);
        HWND owner = ::GetWindow(h, GW_OWNER);
        if (owner != nullptr && !::IsWindowEnabled(owner)) {
            char caption[128] = "";
            ::GetWindowTextA(h, caption, sizeof caption);
            g_dialogs.push_back(caption);
            ::PostMessageA(h, WM_COMMAND, IDCANCEL, 0);
            ::PostMessageA(h, WM_CLOSE, 0, 0);
        }
    }
    return ::CallNextHookEx(g_hook, code, wp, lp);
}

class LiveBar : public AppMenus {
protected:
    void SetUp() override {
        AppMenus::SetUp();
        if (HasFatalFailure()) return;
        AppSetDialogRunner(nullptr);  // the dialogs run for real; the hook cancels them
        ASSERT_TRUE(MakeView());
        frame_->SetActiveView(view_);
        view_->RegisterDrawingTools();
        bar_ = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDR_APP_SRVR_EMBEDDED));
        ASSERT_NE(bar_, nullptr);
        ASSERT_TRUE(::SetMenu(frame_->GetSafeHwnd(), bar_));
        g_hook = ::SetWindowsHookExA(WH_CBT, &CancelDialogs, nullptr, ::GetCurrentThreadId());
        ASSERT_NE(g_hook, nullptr);
    }
    void TearDown() override {
        if (g_hook != nullptr) ::UnhookWindowsHookEx(g_hook);
        g_hook = nullptr;
        if (frame_ != nullptr) ::SetMenu(frame_->GetSafeHwnd(), nullptr);
        if (bar_ != nullptr) ::DestroyMenu(bar_);
        DropView();
        AppMenus::TearDown();
    }
    // The item of the live bar, with the state its pop-up was given when it opened.
    struct LiveItem {
        bool found = false;
        bool enabled = false, checked = false;
        std::string text;
    };
    LiveItem Opened(UINT id) {
        const size_t boxes = boxes_.boxes().size();
        LiveItem item = OpenedItem(id);
        if (boxes_.boxes().size() > boxes) ADD_FAILURE() << "updating " << id << " showed: " << boxes_.boxes().back().text;
        return item;
    }
    LiveItem OpenedItem(UINT id) {
        LiveItem item;
        for (const Item &i : LiveItems()) {
            if (i.id != id) continue;
            frame_->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(i.popup), 0);
            const UINT state = ::GetMenuState(i.popup, static_cast<UINT>(i.index), MF_BYPOSITION);
            char text[160] = "";
            ::GetMenuStringA(i.popup, static_cast<UINT>(i.index), text, sizeof text, MF_BYPOSITION);
            item.found = true;
            item.enabled = !(state & (MF_GRAYED | MF_DISABLED));
            item.checked = (state & MF_CHECKED) != 0;
            item.text = text;
            break;
        }
        return item;
    }
    std::vector<Item> LiveItems() const {
        std::vector<Item> items;
        CollectItems(::GetMenu(frame_->GetSafeHwnd()), items);
        return items;
    }
    // The item chosen as the menu does: its command posted to the frame.
    void Choose(UINT id) {
        const size_t boxes = boxes_.boxes().size();
        frame_->PostMessage(WM_COMMAND, id, 0);
        testsupport::PumpMessages();
        if (boxes_.boxes().size() > boxes) ADD_FAILURE() << "command " << id << " showed: " << boxes_.boxes().back().text;
    }
    HMENU bar_ = nullptr;
};

// Every item of the bar in this state as the view's update rule for it says.
TEST_F(LiveBar, EachItemShowsTheStateItsUpdateRuleGives) {
    int compared = 0;
    for (const Item &item : LiveItems()) {
        if (item.id == 0 || item.id == static_cast<UINT>(-1)) continue;
        SCOPED_TRACE(item.text);
        const viewcmdtest::Recorded rule = Update(item.id);
        // The frame's and the program's commands (status bar, About) have no rule of the view.
        if (!rule.handled) continue;
        const LiveItem live = Opened(item.id);
        if (rule.enable >= 0) {
            EXPECT_EQ(live.enabled, rule.enable == 1);
        }
        if (rule.check >= 0) {
            EXPECT_EQ(live.checked, rule.check == 1);
        }
        ++compared;
    }
    EXPECT_GT(compared, 80);
}

// Choosing each item that opens a dialog opens one (cancelled by the hook). The map has
// no domain here (one drawn without its overlay files leaves a box at the end), so the
// data table and Remove Domain are off.
TEST_F(LiveBar, DialogItemsOpenTheirDialogs) {
    const UINT items[] = {ID_MAP_PAGE0,          ID_MAP_PAGE1,          ID_MAP_PAGE2,        ID_MAP_PAGE3,
                          ID_MAP_ZOOM_PERCENT,   ID_MAP_ZOOM_IN_FACTOR, ID_MAP_ZOOM_OUT_FACTOR,
                          ID_MAP_ADD_DOMAIN,     ID_MAP_SELECTED_DOMAINS, ID_MAP_INSTALL_DOMAINS,
                          ID_MAP_LEGEND_FONT,    ID_MAP_LAYOUT_PRESET,  ID_MAP_BACKGROUNDS,  ID_MAP_HIGHLIGHT_COLOUR,
                          ID_FILE_PRINT_SETUP,   ID_APP_ABOUT,          ID_MAP_WIZARD};
    for (UINT id : items) {
        SCOPED_TRACE(id);
        const LiveItem live = Opened(id);
        ASSERT_TRUE(live.found) << "not on the bar";
        EXPECT_TRUE(live.enabled);
        g_dialogs.clear();
        Choose(id);
        ASSERT_FALSE(g_dialogs.empty()) << "no dialog opened";
        EXPECT_FALSE(g_dialogs.front().empty()) << "a dialog without a caption";
    }
    // Print opens the print dialog; with no printer installed in the prefix it says so
    // instead, and prints nothing.
    SCOPED_TRACE("Print");
    ASSERT_TRUE(Opened(ID_FILE_PRINT).found) << "not on the bar";
    DWORD needed = 0, count = 0;
    EnumPrintersA(PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS, nullptr, 2, nullptr, 0, &needed, &count);
    g_dialogs.clear();
    const size_t boxes = boxes_.boxes().size();
    frame_->PostMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    testsupport::PumpMessages();
    if (needed == 0) {
        ASSERT_EQ(boxes_.boxes().size(), boxes + 1) << "no message without a printer";
        EXPECT_NE(boxes_.boxes().back().text.find("No printer is installed"), std::string::npos)
            << boxes_.boxes().back().text;
        EXPECT_TRUE(g_dialogs.empty());
        boxes_.clear();
    } else {
        EXPECT_EQ(boxes_.boxes().size(), boxes);
        EXPECT_FALSE(g_dialogs.empty()) << "no print dialog opened";
    }
}

// Items that change the map or the view: the document or the view shows the change, and
// the item's check follows it when the pop-up opens again.
TEST_F(LiveBar, MapAndToolItemsChangeTheMapAndTheirChecks) {
    COrsyleDoc &doc = *doc_;
    const double zoom = doc.m_zoomState->m_zoom;
    Choose(ID_MAP_ZOOM_IN_STEP);
    EXPECT_GT(doc.m_zoomState->m_zoom, zoom * 1.01);
    // Undo names the change, with its key; choosing it takes the change back.
    LiveItem undo = Opened(ID_EDIT_UNDO);
    EXPECT_TRUE(undo.enabled);
    EXPECT_EQ(undo.text, std::string(LoadStr(IDS_UNDO_ZOOM)) + "\tCtrl+Z");
    EXPECT_FALSE(Opened(ID_EDIT_REDO).enabled) << "the view's change is undone first";
    Choose(ID_EDIT_UNDO);
    EXPECT_DOUBLE_EQ(doc.m_zoomState->m_zoom, zoom);
    // The view's one-step record then offers to redo itself through Redo, with its own
    // key; Undo has nothing left and names nothing.
    undo = Opened(ID_EDIT_UNDO);
    EXPECT_FALSE(undo.enabled);
    EXPECT_EQ(undo.text, std::string(LoadStr(IDS_VIEW_UNDO_PREFIX)) + "\tCtrl+Z") << "no stale name";
    LiveItem redo = Opened(ID_EDIT_REDO);
    EXPECT_TRUE(redo.enabled);
    EXPECT_EQ(redo.text, std::string(LoadStr(IDS_REDO_ZOOM)) + "\tCtrl+Y");
    Choose(ID_EDIT_REDO);
    EXPECT_GT(doc.m_zoomState->m_zoom, zoom * 1.01);
    // Redone, the change can be undone again and not redone.
    redo = Opened(ID_EDIT_REDO);
    EXPECT_FALSE(redo.enabled);
    EXPECT_EQ(redo.text, std::string(LoadStr(IDS_VIEW_REDO_PREFIX)) + "\tCtrl+Y") << "no stale name";
    EXPECT_EQ(Opened(ID_EDIT_UNDO).text, std::string(LoadStr(IDS_UNDO_ZOOM)) + "\tCtrl+Z");
    const double redone = doc.m_zoomState->m_zoom;
    Choose(ID_MAP_ZOOM_OUT_STEP);
    EXPECT_LT(doc.m_zoomState->m_zoom, redone * 0.99);
    Choose(ID_MAP_ZOOM_FULL);
    EXPECT_DOUBLE_EQ(doc.m_zoomState->m_zoom, 1.0);

    // Toggles flip their flag and their check; a graticule item names the part it shows.
    struct Toggle {
        UINT id;
        std::function<bool()> on;
        const char *text;
    } toggles[] = {
        {ID_MAP_TITLE_SHOWN, [&] { return doc.m_areaShown[DOC_AREA_TITLE] != FALSE; }, nullptr},
        {ID_MAP_LEGEND_SHOWN, [&] { return doc.m_areaShown[DOC_AREA_LEGEND] != FALSE; }, nullptr},
        {ID_MAP_GRID_LABELS, [&] { return doc.m_graticule.m_labels != FALSE; }, "&Labels"},
        {ID_MAP_GRID_FRAME, [&] { return doc.m_graticule.m_frame != FALSE; }, "&Frame"},
        {ID_MAP_GRID_PARALLELS, [&] { return doc.m_graticule.m_parallels != FALSE; }, "&Parallels"},
        {ID_MAP_GRID_MERIDIANS, [&] { return doc.m_graticule.m_meridians != FALSE; }, "&Meridians"},
    };
    for (const Toggle &t : toggles) {
        SCOPED_TRACE(t.id);
        if (t.text != nullptr) {
            EXPECT_EQ(Opened(t.id).text, t.text);
        }
        const bool before = t.on();
        EXPECT_EQ(Opened(t.id).checked, before);
        Choose(t.id);
        EXPECT_NE(t.on(), before);
        EXPECT_EQ(Opened(t.id).checked, !before);
    }
    Choose(ID_MAP_GRID_ALL_ON);
    for (const Toggle &t : toggles)
        if (t.id >= ID_MAP_GRID_MERIDIANS && t.id <= ID_MAP_GRID_FRAME) {
            EXPECT_TRUE(t.on()) << t.id;
        }
    EXPECT_FALSE(Opened(ID_MAP_GRID_ALL_ON).enabled);
    Choose(ID_MAP_GRID_ALL_OFF);
    for (const Toggle &t : toggles)
        if (t.id >= ID_MAP_GRID_MERIDIANS && t.id <= ID_MAP_GRID_FRAME) {
            EXPECT_FALSE(t.on()) << t.id;
        }

    // Tools: the chosen one is the view's and shows checked.
    for (UINT tool : {ID_TOOL_SHAPE_2, ID_TOOL_SHAPE_3, ID_TOOL_SHAPE_1, ID_TOOL_CURVE, ID_TOOL_CURVE_NODES,
                      ID_TOOL_TEXT, ID_TOOL_ONE_SHOT, ID_TOOL_SHAPE_EDIT, ID_TOOL_SELECT, ID_TOOL_ZOOM_IN,
                      ID_TOOL_ZOOM_OUT, ID_MAP_PAN_TOGGLE}) {
        SCOPED_TRACE(tool);
        Choose(tool);
        const UINT expected = tool == ID_MAP_PAN_TOGGLE ? ID_MAP_PAN_TOOL : tool;
        EXPECT_EQ(static_cast<UINT>(view_->m_activeCommand), expected);
        if (tool != ID_TOOL_ZOOM_IN && tool != ID_TOOL_ZOOM_OUT) {
            EXPECT_TRUE(Opened(tool).checked);
        }
    }
    // The measure: its end and clear items only while it runs; End stops it.
    EXPECT_FALSE(Opened(ID_MAP_MEASURE_END).enabled);
    Choose(ID_MAP_MEASURE_TOOL);
    EXPECT_TRUE(Opened(ID_MAP_MEASURE_TOOL).checked);
    EXPECT_TRUE(Opened(ID_MAP_MEASURE_END).enabled);
    EXPECT_TRUE(Opened(ID_MAP_MEASURE_CLEAR).enabled);
    Choose(ID_MAP_MEASURE_END);
    EXPECT_FALSE(doc.m_measure->m_hintShown);
    EXPECT_FALSE(Opened(ID_MAP_MEASURE_CLEAR).enabled);
    // Redraw: the whole view waits to be painted.
    view_->UpdateWindow();
    frame_->PostMessage(WM_COMMAND, ID_MAP_REDRAW, 0);
    MSG msg;
    while (::PeekMessageA(&msg, frame_->GetSafeHwnd(), WM_COMMAND, WM_COMMAND, PM_REMOVE)) ::DispatchMessageA(&msg);
    CRect dirty, client;
    EXPECT_TRUE(view_->GetUpdateRect(&dirty, FALSE));
    view_->GetClientRect(&client);
    EXPECT_TRUE(dirty == client);
}

// ==== The open window of the real server ==============================================================

using servertest::RunContainer;
using servertest::ServerEnvironment;
using servertest::ServerSetup;

const char kMachineKey[] = "Software\\NorvaTests\\appmenus";
// The top-level mnemonics of the embedding's bar, in order.
const char kTopKeys[] = "FEVMDH";

struct MenuWalk {
    ServerSetup setup;
    testsupport::RunResult run;
    testsupport::KeyLog log;
};

// A string of the resource library the server loads.
std::string ResourceString(UINT id) {
    char text[256] = "";
    HMODULE resources = ::LoadLibraryExA((apptest::BinaryDir() + "\\bin\\davevev.dll").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE);
    if (resources == nullptr) return "";
    ::LoadStringA(resources, id, text, sizeof text);
    ::FreeLibrary(resources);
    return text;
}

// The first four legend colours the dead ends' map is given, as the container looks
// for them on the screen.
const char kRangeColours[] = "FF0000,00FF00,0000FF,FFFF00";

// US States in the catalogue after the world, a data file with four of its states (a
// legend range each) and the legend's first colours.
void AddUsStates(const std::string &configDir, const std::string &dataFile) {
    const std::string settings = configDir + "\\NORVAAPP.INI";
    const char *colours[] = {"255 000 000", "000 255 000", "000 000 255", "255 255 000"};
    for (int i = 0; i < 4; ++i)
        WritePrivateProfileStringA("Default Legend Colors", ("Color0" + std::to_string(i + 1)).c_str(), colours[i],
                                   settings.c_str());
    servertest::WriteCatalogueDomain(configDir + "\\NORVAMAP.INI", 2, "US States",
                                     servertest::EnvDir("NORVA_SOURCE_DIR") + "\\data\\USStates");
    apptest::WriteText(dataFile, "[US States]\r\nNumberOfItems=4\r\nDATA1=Texas   10\r\nDATA2=California   40\r\n"
                                 "DATA3=Montana   70\r\nDATA4=Alaska   95\r\n");
}

// One run of the container that opens the object and walks one part of its bar
// (tcmenus.cpp): the bar itself, the items that open a dialog, the Draw and File items.
// The parts are runs of their own so that each ctest entry stays short.
const MenuWalk &WalkOnce(const std::string &part) {
    static std::map<std::string, MenuWalk> walks;
    auto found = walks.find(part);
    if (found != walks.end()) return found->second;
    MenuWalk &walk = walks[part];
    walk.setup = servertest::SetUpServer(kMachineKey);
    if (!walk.setup.Ready()) return walk;
    // The dead ends' map can add the US states with thematic data of their own.
    const std::string dataFile = walk.setup.configDir + "\\" + ResourceString(IDS_DATA_FILE);
    DeleteFileA(dataFile.c_str());
    if (part == "deadends" || part == "newmap") AddUsStates(walk.setup.configDir, dataFile);
    const std::string log = "menus_" + part + ".log";
    {
        ServerEnvironment env(testsupport::FullPath(".") + "\\server_" + part + ".log", kMachineKey);
        walk.run = RunContainer("open", "menuwalk=" + part + " menukeys=" + kTopKeys + " rangecolours=" + kRangeColours,
                                log, 300000);
    }
    walk.log = testsupport::KeyLog::Read(log);
    return walk;
}

// The walk ran to its end; the open verb returned before the new map's wizard was
// answered (it once returned only after, and the container could not even repaint),
// and File > Close and Return closed the window.
#define REQUIRE_WALK(w)                                                                           \
    do {                                                                                          \
        if (!(w).setup.skipReason.empty()) FAIL() << (w).setup.skipReason;                        \
        ASSERT_TRUE((w).setup.Ready()) << "the server was not registered";                        \
        ASSERT_TRUE((w).run.finished) << "the test container did not finish; its log ends:\n"    \
                                      << (w).log.Tail();                                          \
        ASSERT_EQ((w).log.Get("end"), "ok");                                                      \
        EXPECT_EQ((w).log.Get("verb.open.hr"), "0x00000000");                                     \
        EXPECT_EQ((w).log.Get("verb.open.wizard_inside"), "0") << "the verb waited on the wizard"; \
        EXPECT_EQ((w).log.Get("verb.open.wizard_done"), "1")                                      \
            << "the wizard came up after the verb and was answered";                             \
        EXPECT_EQ((w).log.Get("menu.foreground"), "1");                                           \
        EXPECT_EQ((w).log.Get("menu.close.visible"), "0") << "File > Close and Return";           \
    } while (0)

// Numbers of a logged line, in order.
std::vector<long> Numbers(const std::string &text) {
    std::vector<long> out;
    const char *p = text.c_str();
    char *end = nullptr;
    for (long v = std::strtol(p, &end, 10); end != p; v = std::strtol(p, &end, 10)) {
        out.push_back(v);
        p = end;
    }
    return out;
}

// Where a dialog of the given size goes when centred over its owner along one axis
// (owner's edges lo..hi): the system keeps a window inside the work area, so one that
// would cross its edge stands against that edge instead.
long CentredAlong(long lo, long hi, long size, long workLo, long workHi) {
    long at = (lo + hi) / 2 - size / 2;
    if (at + size > workHi) at = workHi - size;
    if (at < workLo) at = workLo;
    return at;
}

// Each dialog the walk opened came up centred over the window that owns it, within 2
// pixels, or as near as the work area allows (not at the screen's corner) and closed
// again (menu_dialog_<name>.bmp are left for a person to look at).
void ExpectDialogsOpenedAndClosed(const MenuWalk &w, std::initializer_list<const char *> names) {
    for (const char *name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(w.log.Get(std::string("menu.dialog.") + name), "(none)");
        EXPECT_EQ(w.log.Get(std::string("menu.dialog.") + name + ".closed"), "1");
        const std::string line = w.log.Get(std::string("menu.dialog.") + name + ".placed");
        const std::vector<long> p = Numbers(line);
        if (p.size() != 13u || p[6] <= p[4]) {
            ADD_FAILURE() << "not placed over an owner: " << line;
            continue;
        }
        // A template that asks the system to centre the dialog gets the work area's
        // middle from the system, not its owner's.
        const bool bySystem = p[12] != 0;
        EXPECT_LE(std::abs(p[0] - CentredAlong(p[bySystem ? 8 : 4], p[bySystem ? 10 : 6], p[2] - p[0], p[8], p[10])), 2)
            << "not centred across its owner: " << line;
        EXPECT_LE(std::abs(p[1] - CentredAlong(p[bySystem ? 9 : 5], p[bySystem ? 11 : 7], p[3] - p[1], p[9], p[11])), 2)
            << "not centred down its owner: " << line;
    }
}

// Each pop-up of the bar opens on Alt and its letter; the taller ones are those the
// resource library gives more items.
TEST(OpenWindowMenus, RealKeysOpenEveryMenuOfTheEmbeddingsBar) {
    const MenuWalk &w = WalkOnce("bar");
    REQUIRE_WALK(w);
    HMODULE resources = ::LoadLibraryExA((apptest::BinaryDir() + "\\bin\\davevev.dll").c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(resources, nullptr);
    HMENU bar = ::LoadMenuA(resources, MAKEINTRESOURCEA(IDR_APP_SRVR_EMBEDDED));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(::GetMenuItemCount(bar), static_cast<int>(sizeof kTopKeys - 1));
    struct Shown {
        char key;
        int weight;  // two for an item, one for a separator
        long height;
    };
    std::vector<Shown> shown;
    for (int i = 0; kTopKeys[i] != 0; ++i) {
        const char key = kTopKeys[i];
        SCOPED_TRACE(key);
        char text[64] = "";
        ::GetMenuStringA(bar, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        EXPECT_NE(std::string(text).find(std::string("&") + key), std::string::npos) << text;
        HMENU popup = ::GetSubMenu(bar, i);
        int weight = 0;
        for (int n = 0; n < ::GetMenuItemCount(popup); ++n)
            weight += (::GetMenuState(popup, static_cast<UINT>(n), MF_BYPOSITION) & MF_SEPARATOR) ? 1 : 2;
        int opened = 0;
        long width = 0, height = 0;
        ASSERT_EQ(std::sscanf(w.log.Get(std::string("menu.") + key).c_str(), "%d %ldx%ld", &opened, &width, &height), 3);
        EXPECT_EQ(opened, 1) << "no pop-up of the server showed";
        EXPECT_GT(width, 40);
        shown.push_back(Shown{key, weight, height});
    }
    ::DestroyMenu(bar);
    ::FreeLibrary(resources);
    for (const Shown &a : shown)
        for (const Shown &b : shown)
            if (a.weight >= b.weight + 3) {
                EXPECT_GT(a.height, b.height) << a.key << " against " << b.key;
            }
}

// What used to be dead ends of the open window besides the wizard (REQUIRE_WALK): hidden
// title and legend areas had no way back; the Measure window came up behind the frame.
TEST(OpenWindowMenus, ItemsChosenByKeysTakeEffect) {
    const MenuWalk &w = WalkOnce("bar");
    REQUIRE_WALK(w);
    // View > Zoom In redraws the map larger; Ctrl+Z undoes the zoom.
    EXPECT_GT(std::atol(w.log.Get("menu.zoomin.changed").c_str()), 1000);
    EXPECT_GT(std::atol(w.log.Get("menu.undo.changed").c_str()), 1000);
    EXPECT_LT(std::atol(w.log.Get("menu.undo.same").c_str()), 200) << "the picture before the zoom";
    for (const char *area : {"title", "legend"}) {
        SCOPED_TRACE(area);
        EXPECT_GT(std::atol(w.log.Get(std::string("menu.") + area + ".hidden.changed").c_str()), 500);
        EXPECT_LT(std::atol(w.log.Get(std::string("menu.") + area + ".shown.same").c_str()), 200)
            << "shown again as it was";
    }
    EXPECT_EQ(w.log.Get("menu.measure.window"), "1");
    EXPECT_EQ(w.log.Get("menu.measure.front"), "1 1") << "in front of the frame after a click on the map";
    EXPECT_EQ(w.log.Get("menu.measure.closed"), "1");
    // View > Status Bar hides the bar.
    EXPECT_EQ(w.log.Get("menu.statusbar"), "1 0");
}

// Every dialog of the View, Map and Help menus opens and closes again. Map > Properties >
// Layout... is the view's sheet; Map > Options needs the program's colour context, so
// only here.
TEST(OpenWindowMenus, EveryDialogOfTheBarsOpensAndClosesAgain) {
    const MenuWalk &w = WalkOnce("dialogs");
    REQUIRE_WALK(w);
    EXPECT_EQ(w.log.Get("menu.dialog.layout"), ResourceString(IDS_VIEW_SHEET_CAPTION));
    ExpectDialogsOpenedAndClosed(w, {"layout", "zoom", "options", "about", "toolbars", "display", "legend", "grid",
                                     "domains", "legendfont", "layoutpreset", "backgrounds", "highlight",
                                     "selecteddomains", "zoominfactor"});
}

// The dialogs are titled after the items that open them and say what their numbers
// mean (Area Backgrounds was titled "Map Properties"; Zoom In Step read "Each zoom in
// enlarges by: 125%"; Layout Preset was a bare box of numbers).
TEST(OpenWindowMenus, TheDialogsSayWhatTheyAre) {
    const MenuWalk &w = WalkOnce("dialogs");
    REQUIRE_WALK(w);
    EXPECT_EQ(w.log.Get("menu.dialog.backgrounds"), "Area Backgrounds");
    EXPECT_EQ(w.log.Get("menu.dialog.layoutpreset"), "Layout Preset");
    EXPECT_EQ(w.log.Get("menu.dialog.zoominfactor"), "Zoom In Step");
    EXPECT_EQ(w.log.Get("menu.dialog.zoominfactor.texts"), "&Each zoom in enlarges to:|125%");
    // Each preset by its number and what it arranges; the map's preset chosen.
    const std::string entries = w.log.Get("menu.dialog.layoutpreset.entries");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '|'), 8) << entries;
    EXPECT_EQ(entries.rfind("1  Title across the top, legend at the right of the map.", 0), 0u) << entries;
    EXPECT_NE(entries.find("|9  The map alone."), std::string::npos) << entries;
    const std::string texts = w.log.Get("menu.dialog.layoutpreset.texts");
    EXPECT_NE(texts.find("|1  Title across the top"), std::string::npos) << texts;
}

// Draw > Rectangle dragged with the real pointer draws the rectangle whose outline and
// fills the Draw menu's dialogs then edit; File > Update and Print Preview.
TEST(OpenWindowMenus, DrawAndFileItemsTakeEffect) {
    const MenuWalk &w = WalkOnce("draw");
    REQUIRE_WALK(w);
    EXPECT_GT(std::atol(w.log.Get("menu.rectangle.changed").c_str()), 200);
    ExpectDialogsOpenedAndClosed(
        w, {"outlinepen", "fill_uniform", "fill_fountain", "fill_pattern", "fill_vector", "fill_texture"});
    // File > Update asks the container to save the object: the open window has the
    // embedding's menu, not the stand-alone document's.
    bool inUpdate = false, saved = false;
    for (const auto &entry : w.log.entries) {
        if (entry.first == "menu.update") inUpdate = entry.second == "begin";
        if (inUpdate && entry.first == "call" && entry.second == "site.SaveObject") saved = true;
    }
    EXPECT_TRUE(saved);
    // File > Print Preview shows the page in the frame.
    EXPECT_GT(std::atol(w.log.Get("menu.preview.changed").c_str()), 1000);
}

// Draw > Outline > Outline Colour... opens the colour dialog titled after the item (it
// was titled "Outline Pen").
TEST(OpenWindowMenus, TheOutlineColourDialogIsTitledAfterItsItem) {
    const MenuWalk &w = WalkOnce("draw");
    REQUIRE_WALK(w);
    EXPECT_EQ(w.log.Get("menu.dialog.outlinecolour"), "Outline Colour");
    EXPECT_EQ(w.log.Get("menu.dialog.outlinecolour.closed"), "1");
}

// The Outline Pen opened on the new rectangle shows its whole width, the hairline,
// unscrolled, and its unit's name once (it showed "00005" and "inche"). menu_dialog_outlinepen.bmp shows it.
TEST(OpenWindowMenus, TheOutlinePenShowsItsWidthAndUnitWhole) {
    const MenuWalk &w = WalkOnce("draw");
    REQUIRE_WALK(w);
    const std::string width = w.log.Get("menu.dialog.outlinepen.width");
    const size_t bar = width.find('|');
    ASSERT_NE(bar, std::string::npos) << width;
    long first = 0, last = 0, room = 0;
    ASSERT_EQ(std::sscanf(width.c_str() + bar + 1, "%ld %ld %ld", &first, &last, &room), 3) << width;
    EXPECT_GT(bar, 0u) << "no width shown";
    // The new rectangle's pen, drawn as thin as the screen draws, reads as the hairline
    // (it read 0.00005, the box's least value).
    EXPECT_EQ(width.substr(0, bar), "0.00300");
    EXPECT_GE(first, 0) << "the box scrolled its text: " << width;
    EXPECT_LT(last, room) << width;
    // The unit is named once, by the units list beside the width (it was named by the
    // list and by a label, "inches inches").
    EXPECT_EQ(w.log.Get("menu.dialog.outlinepen.unit"), "-");
    EXPECT_EQ(w.log.Get("menu.dialog.outlinepen.unitlist"), "inches");
}

// The Legend Font dialog's colour box shows a colour (it was blank: the labels'
// RGB(9, 0, 0) is not one it lists, and black is the nearest).
// menu_dialog_legendfont.bmp shows it.
TEST(OpenWindowMenus, TheLegendFontShowsItsColour) {
    const MenuWalk &w = WalkOnce("dialogs");
    REQUIRE_WALK(w);
    int chosen = -1;
    unsigned rgb = 1;
    ASSERT_EQ(std::sscanf(w.log.Get("menu.dialog.legendfont.colour").c_str(), "%d %x", &chosen, &rgb), 2);
    EXPECT_GE(chosen, 0) << "the colour box is blank";
    EXPECT_EQ(rgb, 0u) << "black, the nearest listed to the labels' colour";
}

// The system's colour dialog as Map > Highlight Colour opens it in the open window,
// looked at in its picture (menu_dialog_highlight.bmp): it comes up over its owner, not
// at the screen's corner; every control it shows lies whole inside its client area (those
// of the part its small form leaves out lie beyond the edge and show nothing there), and
// each control with a text, and each button and box, has ink in its box (it drew itself).
TEST(OpenWindowMenus, TheSystemColourDialogShowsEveryControlWhole) {
    const MenuWalk &w = WalkOnce("dialogs");
    REQUIRE_WALK(w);
    const std::vector<long> placed = Numbers(w.log.Get("menu.dialog.highlight.placed"));
    ASSERT_EQ(placed.size(), 13u) << w.log.Get("menu.dialog.highlight.placed");
    const long cx = (placed[0] + placed[2]) / 2, cy = (placed[1] + placed[3]) / 2;
    EXPECT_TRUE(cx > placed[4] && cx < placed[6] && cy > placed[5] && cy < placed[7])
        << "the dialog's middle " << cx << "," << cy << " is off its owner";
    const std::vector<long> client = Numbers(w.log.Get("menu.dialog.highlight.client"));
    ASSERT_EQ(client.size(), 4u);
    const testsupport::BmpFile shot = testsupport::BmpFile::Read("menu_dialog_highlight.bmp");
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.width, placed[2] - placed[0]);
    ASSERT_EQ(shot.height, placed[3] - placed[1]);

    const std::string controls = w.log.Get("menu.dialog.highlight.controls");
    int seen = 0, texts = 0;
    for (size_t at = 0; at < controls.size();) {
        size_t end = controls.find(';', at);
        if (end == std::string::npos) end = controls.size();
        const std::string entry = controls.substr(at, end - at);
        at = end + 1;
        long id = 0, l = 0, t = 0, r = 0, b = 0;
        int length = 0;
        char cls[64] = "";
        ASSERT_EQ(
            std::sscanf(entry.c_str(), "%ld %63s %ld %ld %ld %ld %d", &id, cls, &l, &t, &r, &b, &length), 7)
            << entry;
        SCOPED_TRACE(entry);
        // The ink of a box's part that lies inside the client area, as colours.
        const auto coloursIn = [&](long x0, long y0, long x1, long y1) {
            std::set<COLORREF> colours;
            for (long y = std::max({0L, y0, client[1]}); y < std::min<long>({shot.height, y1, client[3]}); ++y)
                for (long x = std::max({0L, x0, client[0]}); x < std::min<long>({shot.width, x1, client[2]}); ++x)
                    colours.insert(shot.At(x, y));
            return colours.size();
        };
        // The small form of the dialog shows its left part: the controls of the custom
        // colours' part lie beyond the client area's right edge, and must show nothing
        // at that edge.
        if (2 * (std::min(r, client[2]) - l) < r - l) {
            EXPECT_LE(coloursIn(l, t, r, b), 1u) << "half drawn at the dialog's edge";
            continue;
        }
        ++seen;
        EXPECT_TRUE(l >= client[0] && t >= client[1] && r <= client[2] && b <= client[3])
            << "cut by the dialog's edge";
        const bool box = lstrcmpiA(cls, "Button") == 0 || lstrcmpiA(cls, "Edit") == 0;
        if (length == 0 && !box) continue;
        texts += length > 0;
        EXPECT_GE(coloursIn(l, t, r, b), 2u) << "nothing drawn in the control's box";
    }
    EXPECT_GE(seen, 6) << controls;
    EXPECT_GE(texts, 4) << "labels and buttons with their texts";
}

// ==== The dead ends, driven with real keys and the real pointer in the open window ======================

// The message boxes the server's seam recorded in a part of the walk, in order.
std::vector<std::string> ServerBoxes(const std::string &part) {
    std::vector<std::string> boxes;
    for (const std::string &line : testsupport::ReadLines(testsupport::FullPath(".") + "\\server_" + part + ".log"))
        if (line.rfind("box|", 0) == 0) boxes.push_back(line);
    return boxes;
}

// Map > Add Domain... with US States and its thematic data (the wizard made a world
// map): the engine draws one projection on a map and the states' is not the world's, so
// the user is asked whether the states take the world's place (once the world went
// without a word; the server's seam records the question and answers OK). The states
// are drawn in the four legend colours of their data, not just the legend switched to
// them; Ctrl+Z brings the world map back as it was and Ctrl+Z again the states.
// deadend_domain_before.bmp, deadend_domain_added.bmp and deadend_domain_undone.bmp
// show the map, title and legend hidden.
TEST(OpenWindowDeadEnds, AnAddedDomainWithDataDrawsItsRegions) {
    const MenuWalk &w = WalkOnce("deadends");
    REQUIRE_WALK(w);
    EXPECT_EQ(w.log.Get("wizard.domain"), "World");
    EXPECT_EQ(w.log.Get("menu.domain.dialog"), "1");
    EXPECT_EQ(w.log.Get("menu.domain.chosen").substr(w.log.Get("menu.domain.chosen").size() - 2), " 1")
        << "with its thematic data: " << w.log.Get("menu.domain.chosen");
    EXPECT_EQ(w.log.Get("menu.domain.matches"), "0") << "the data file names states the domain knows";
    const std::vector<std::string> questions = ServerBoxes("deadends");
    ASSERT_FALSE(questions.empty());
    EXPECT_NE(questions[0].find("|US States cannot be drawn on one map with World"), std::string::npos)
        << questions[0];
    EXPECT_EQ(w.log.Get("menu.domain.others"), "0");
    EXPECT_LT(std::atol(w.log.Get("menu.domain.undo.from_before").c_str()), 50) << "Undo: the world as before";
    EXPECT_LT(std::atol(w.log.Get("menu.domain.redo.from_added").c_str()), 50) << "Redo: the states";
    EXPECT_GT(Numbers(w.log.Get("menu.domain.changes")).at(0), 1000) << "the map drawn anew";
    const std::vector<long> before = Numbers(w.log.Get("menu.domain.colours.before"));
    const std::vector<long> after = Numbers(w.log.Get("menu.domain.colours"));
    ASSERT_EQ(before.size(), 4u);
    ASSERT_EQ(after.size(), 4u);
    for (size_t range = 0; range < 4; ++range) {
        SCOPED_TRACE(range);
        EXPECT_EQ(before[range], 0) << "no theme on the wizard's map";
        EXPECT_GT(after[range], 20) << "the state of this range drawn in its colour";
    }
}

// Legend ranges set to 0 on the Legend page: refused, the legend keeps its ranges, and
// the page, opened again, is usable (its ranges box and rows enabled); a count of 2
// typed there then fills the legend with two ranges. deadend_legend_*.bmp show it.
TEST(OpenWindowDeadEnds, LegendRangesOfZeroLeaveThePageUsable) {
    const MenuWalk &w = WalkOnce("deadends");
    REQUIRE_WALK(w);
    EXPECT_EQ(w.log.Get("menu.legend.first"), "4 1 1 1") << "the four states' ranges";
    EXPECT_LT(std::atol(w.log.Get("menu.legend.zero.same").c_str()), 50) << "the legend and map as they were";
    EXPECT_EQ(w.log.Get("menu.legend.after_zero"), "4 1 1 1") << "the page after 0";
    EXPECT_GT(std::atol(w.log.Get("menu.legend.two.changed").c_str()), 200);
    EXPECT_EQ(w.log.Get("menu.legend.after_two"), "2 1 1 1");
}

// Pasted data whose second row names no region ("Narnia"): Match Region asks once. A
// region picked there (with a double click) is written as its name, not its key, and
// the import finishes; OK with nothing picked leaves the item out and imports the rest.
// The data table shows what was imported (deadend_paste_pick.bmp, menu.paste.*_match1.bmp).
TEST(OpenWindowDeadEnds, PastedDataWithAnUnknownNameIsImported) {
    const MenuWalk &w = WalkOnce("deadends");
    REQUIRE_WALK(w);
    // The picked entry: the region's key, blanks, its name.
    const std::string entry = w.log.Get("menu.paste.pick.entry");
    const size_t blank = entry.find("   ");
    ASSERT_NE(blank, std::string::npos) << entry;
    const std::string region = entry.substr(entry.find_first_not_of(' ', blank));
    EXPECT_EQ(w.log.Get("menu.paste.pick.match1.item"), "Narnia");
    EXPECT_EQ(w.log.Get("menu.paste.pick.matches"), "1") << "asked again about " << w.log.Get("menu.paste.pick.match2.item");
    EXPECT_EQ(w.log.Get("menu.paste.pick.others"), "0");
    // The world's data on the states' map: asked first, once.
    const std::vector<std::string> questions = ServerBoxes("deadends");
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_NE(questions[1].find("|World cannot be drawn on one map with US States"), std::string::npos)
        << questions[1];
    EXPECT_GT(std::atol(w.log.Get("menu.paste.pick.changed").c_str()), 200) << "the pasted theme drawn";
    EXPECT_EQ(w.log.Get("menu.dialog.datatable_pick.rows"), "France 12|" + region + " 5|Spain 7");

    EXPECT_EQ(w.log.Get("menu.paste.skip.match1.item"), "Narnia");
    EXPECT_EQ(w.log.Get("menu.paste.skip.matches"), "1") << "asked again about " << w.log.Get("menu.paste.skip.match2.item");
    EXPECT_EQ(w.log.Get("menu.dialog.datatable_skip.rows"), "Germany 3|Italy 8");
    ExpectDialogsOpenedAndClosed(w, {"datatable_pick", "datatable_skip"});
}

// View > Toolbars... with Outline and Shapes checked: each floats in a frame of its own
// that the server's frame owns, in front of that frame (it once opened behind it, where
// the user never saw it), with its title as caption (once none), and the two at places
// of their own (once both at one). menu_toolbars_float*.bmp show them.
TEST(OpenWindowToolbars, FloatingToolbarsOpenInFrontEachAtItsOwnPlaceWithItsCaption) {
    const MenuWalk &w = WalkOnce("toolbars");
    REQUIRE_WALK(w);
    EXPECT_EQ(w.log.Get("menu.toolbars.dialog"), "1");
    const std::vector<std::string> floats = w.log.All("menu.toolbars.float");
    ASSERT_EQ(floats.size(), 2u) << w.log.Get("menu.toolbars.floats");
    std::set<std::string> titles;
    std::set<std::pair<long, long>> corners;
    for (const std::string &line : floats) {
        SCOPED_TRACE(line);
        std::vector<std::string> f;
        for (size_t at = 0, bar; at <= line.size(); at = bar + 1) {
            bar = line.find('|', at);
            if (bar == std::string::npos) bar = line.size();
            f.push_back(line.substr(at, bar - at));
        }
        ASSERT_EQ(f.size(), 5u);
        titles.insert(f[0]);
        EXPECT_EQ(f[1], f[0]) << "the frame's caption is the toolbar's title";
        EXPECT_EQ(f[2], "1") << "owned by the server's frame";
        EXPECT_EQ(f[3], "1 1") << "in front of the server's frame, and on top at its centre";
        const std::vector<long> r = Numbers(f[4]);
        ASSERT_EQ(r.size(), 4u);
        corners.insert({r[0], r[1]});
    }
    EXPECT_EQ(titles, (std::set<std::string>{"Outline", "Shapes"}));
    EXPECT_EQ(corners.size(), 2u) << "each at a place of its own";
}

// Map > Wizard on the new map brings the map-creation wizard up again (answered by the
// container); the map, untouched since, closes by the frame's close box (Alt+F4)
// without a question: the server's seam records every message box it would show.
TEST(OpenWindowDeadEnds, ANewMapStartsTheWizardAndClosesWithoutAQuestion) {
    const MenuWalk &w = WalkOnce("newmap");
    REQUIRE_WALK(w);
    EXPECT_EQ(w.log.Get("menu.wizard.answered"), "1");
    EXPECT_EQ(w.log.Get("menu.wizard.frame"), "1");
    const std::vector<std::string> boxes = ServerBoxes("newmap");
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

}  // namespace
