// The map property sheet, its display, layout and grid pages (the legend page is in
// legendpage.cpp).
#include "app/dialogs/mappages.h"

#include <cstring>

#include "classlib/classlib.h"
#include "app/dlgseam.h"
#include "app/dialogs/dlgshared.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "app/textblock.h"

// This grid serves the display and grid pages, the plain one below the legend and the ramp dialog;
// the two differ only in their fourth value.
const DropDnGridSpec kMapColorGrid = {nullptr, 0, 20, 0x408, 16, 4, 4, 0, nullptr};
const DropDnGridSpec kMapPlainColorGrid = {nullptr, 0, 20, 0x208, 16, 4, 4, 0, nullptr};
const DropDnGridSpec kMapHatchGrid = {nullptr, 0, 30, 0x208, 7, 1, 7, 0, nullptr};

// The pages keep font heights as negative points and the font dialog works in pixels. At 96 pixels
// per inch -10 becomes -13 (13.33 rounded).
LONG MapPageHeightToPixels(LONG lfHeight, int pixelsPerInch) { return -::MulDiv(-lfHeight, pixelsPerInch, 72); }
// The way back rounds as well: -13 pixels at 96 per inch are 9.75 points, stored as -10, so this
// size survives the round trip.
LONG MapPageHeightToPoints(LONG lfHeight, int pixelsPerInch) { return -::MulDiv(-lfHeight, 72, pixelsPerInch); }

namespace {

// Falls back to 96 when there is no device context or it reports nothing usable, so the
// conversions never divide by zero. Without a page window the screen's context is used.
int PagePixelsPerInch(CWnd *pPage) {
    HWND hWnd = pPage != nullptr ? pPage->GetSafeHwnd() : nullptr;
    HDC dc = ::GetDC(hWnd);
    const int dpi = dc != nullptr ? ::GetDeviceCaps(dc, LOGPIXELSY) : 96;
    if (dc != nullptr) ::ReleaseDC(hWnd, dc);
    return dpi > 0 ? dpi : 96;
}

// Goes through BM_SETCHECK rather than a button class, so it reaches the latch of a CBMPFitButton
// as well as a normal check box.
void SetCheck(CWnd *pParent, int id, BOOL checked) {
    if (CWnd *pButton = pParent->GetDlgItem(id)) pButton->SendMessage(BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// Display page: backgrounds in page order with their controls.
const int kModeCombo[CDisplayPage::BACKGROUNDS] = {IDC_DISP_TITLE_MODE, IDC_DISP_LEGEND_MODE, IDC_DISP_MAP_MODE,
                                                   IDC_DISP_OBJECT_MODE, IDC_DISP_HIGHLIGHT_MODE};
// Must stay in the same order as the mode combos above: the background number indexes both tables
// as well as m_modes and m_loaded's counterparts on the page.
const int kModeGrid[CDisplayPage::BACKGROUNDS] = {IDC_DISP_TITLE_COLOR, IDC_DISP_LEGEND_COLOR, IDC_DISP_MAP_COLOR,
                                                  IDC_DISP_OBJECT_COLOR, IDC_DISP_HIGHLIGHT_COLOR};

// Carries the result out of the font enumeration callbacks, which get its address as their LPARAM.
struct FaceSearch {
    bool found = false;
    char first[LF_FACESIZE] = "";
};

// Being called at all proves that the face is installed; returning 0 ends the enumeration at once.
int CALLBACK NoteFace(const LOGFONTA *, const TEXTMETRICA *, DWORD, LPARAM data) {
    reinterpret_cast<FaceSearch *>(data)->found = true;
    return 0;
}

// Returning 1 goes on to the next font. Faces that are not TrueType and those starting with '@'
// are passed over until the first suitable one ends the search.
int CALLBACK NoteFirstHorizontalFace(const LOGFONTA *lf, const TEXTMETRICA *, DWORD type, LPARAM data) {
    if (!(type & TRUETYPE_FONTTYPE) || lf->lfFaceName[0] == '@') return 1;
    lstrcpynA(reinterpret_cast<FaceSearch *>(data)->first, lf->lfFaceName, LF_FACESIZE);
    return 0;
}

// The font dialog starts on its first entry when the font's face is not installed,
// and that entry may be a vertical "@" face: the first horizontal TrueType face stands
// in. A font without a height starts at 10 points.
void StartingFont(LOGFONT &font, int dpi) {
    HDC dc = ::GetDC(nullptr);
    if (dc == nullptr) return;
    LOGFONTA want;
    std::memset(&want, 0, sizeof want);
    // DEFAULT_CHARSET makes the enumeration look at fonts of every character set, so a face is not
    // missed because of its script.
    want.lfCharSet = DEFAULT_CHARSET;
    FaceSearch search;
    // A font without a face name skips this search and counts as not installed.
    if (font.lfFaceName[0] != '\0') {
        lstrcpynA(want.lfFaceName, font.lfFaceName, LF_FACESIZE);
        ::EnumFontFamiliesExA(dc, &want, NoteFace, reinterpret_cast<LPARAM>(&search), 0);
    }
    if (!search.found) {
        want.lfFaceName[0] = '\0';
        ::EnumFontFamiliesExA(dc, &want, NoteFirstHorizontalFace, reinterpret_cast<LPARAM>(&search), 0);
        // If no horizontal TrueType face turns up, the font keeps the name it came with.
        if (search.first[0] != '\0') lstrcpynA(font.lfFaceName, search.first, LF_FACESIZE);
    }
    ::ReleaseDC(nullptr, dc);
    // Done in pixels, because the caller has already converted the height: at 96 pixels per inch
    // the font starts at -13.
    if (font.lfHeight == 0) font.lfHeight = MapPageHeightToPixels(-10, dpi);
}

// Checks one interval box when the page is being read and does nothing while it is being filled. A
// text that cannot be parsed is refused in the same way as one out of range.
void CheckInterval(CDataExchange *pDX, int id, const CString &text, int maxDegrees) {
    if (!pDX->m_bSaveAndValidate) return;
    int32_t minutes = 0;
    // The limit comes in degrees but the parsed interval is in minutes: a limit of 10 would accept
    // 1 to 600 minutes.
    if (COrsyleView::ParseGridInterval(text, &minutes) && minutes >= 1 && minutes <= maxDegrees * 60) return;
    const CString name = DlgFieldName(pDX->PrepareCtrl(id));
    CString message;
    message.Format(LoadStr(IDS_GRID_INTERVAL_RANGE), static_cast<LPCSTR>(name), static_cast<LPCSTR>(text),
                   maxDegrees);
    // The user is told first and the exchange fails afterwards, so the message is out before the
    // reading of the page is given up.
    DlgRefuseField(*pDX->m_pDlgWnd, id, message);
    pDX->Fail();
}

}  // namespace

// Picks the listed colour with the smallest squared distance over the three channels. For RGB(9,
// 0, 0) black is 81 away and RGB(128, 0, 0) is 14161, so black is chosen.
COLORREF MapPageFontDialogColour(COLORREF color) {
    // The sixteen colours of the font dialog's colour box.
    static const COLORREF kListed[] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0), RGB(0, 0, 128),   RGB(128, 0, 128),
        RGB(0, 128, 128),   RGB(128, 128, 128), RGB(192, 192, 192), RGB(255, 0, 0), RGB(0, 255, 0), RGB(255, 255, 0),
        RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255)};
    COLORREF nearest = kListed[0];
    long best = -1;
    for (COLORREF listed : kListed) {
        const long r = GetRValue(listed) - GetRValue(color), g = GetGValue(listed) - GetGValue(color),
                   b = GetBValue(listed) - GetBValue(color);
        const long distance = r * r + g * g + b * b;
        // The starting value of -1 marks that nothing has been compared yet. Because the test is
        // strict, the earlier entry wins a tie.
        if (best < 0 || distance < best) {
            best = distance;
            nearest = listed;
        }
    }
    return nearest;
}

void MapPageCheckIntervals(CDataExchange *pDX, BOOL automatic, int parallelId, const CString &parallels,
                           int meridianId, const CString &meridians) {
    // With automatic intervals the two texts are not used, so whatever they hold must not stop the
    // page from closing.
    if (automatic) return;
    CheckInterval(pDX, parallelId, parallels, MAP_PARALLEL_MAX_DEGREES);
    CheckInterval(pDX, meridianId, meridians, MAP_MERIDIAN_MAX_DEGREES);
}

// Lets the user choose a font and colour, and changes both arguments only after OK. The height
// goes in as points, is shown in pixels and comes back as points: -12 is -16 at 96 pixels per inch
// and returns as -12.
BOOL MapPageChooseFont(CWnd *pPage, LOGFONT &font, COLORREF &color) {
    const int dpi = PagePixelsPerInch(pPage);
    LOGFONT shown = font;
    shown.lfHeight = MapPageHeightToPixels(shown.lfHeight, dpi);
    StartingFont(shown, dpi);
    CFontDialog dialog(&shown, CF_SCREENFONTS | CF_EFFECTS, nullptr, pPage);
    // The colour box shows nothing for a colour it does not list (the legend's labels
    // are RGB(9, 0, 0)): it starts on the nearest, and left there the text keeps its own.
    const COLORREF listed = MapPageFontDialogColour(color);
    // Has to be set before the dialog runs, since this is where it takes its starting colour from.
    dialog.m_cf.rgbColors = listed;
    if (AppRunDialog(dialog) != IDOK) return FALSE;
    font = dialog.m_lf;
    font.lfHeight = MapPageHeightToPoints(font.lfHeight, dpi);
    if (dialog.GetColor() != listed) color = dialog.GetColor();
    return TRUE;
}

/* ---- Display page ---------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CDisplayPage, WProdPage)
ON_CBN_SELENDOK(IDC_DISP_ELEMENT, OnElementChosen)
ON_EN_CHANGE(IDC_DISP_TEXT, OnTextChanged)
ON_BN_CLICKED(IDC_DISP_FONT, OnChooseFont)
ON_BN_CLICKED(IDC_DISP_ALIGN_RIGHT, OnAlignRight)
ON_BN_CLICKED(IDC_DISP_ALIGN_CENTRE, OnAlignCentre)
ON_BN_CLICKED(IDC_DISP_ALIGN_LEFT, OnAlignLeft)
ON_CBN_SELENDOK(IDC_DISP_TITLE_MODE, OnTitleModeChosen)
ON_CBN_SELENDOK(IDC_DISP_LEGEND_MODE, OnLegendModeChosen)
ON_CBN_SELENDOK(IDC_DISP_MAP_MODE, OnMapModeChosen)
ON_CBN_SELENDOK(IDC_DISP_OBJECT_MODE, OnObjectModeChosen)
ON_CBN_SELENDOK(IDC_DISP_HIGHLIGHT_MODE, OnHighlightModeChosen)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_DISP_TITLE_COLOR, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_DISP_LEGEND_COLOR, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_DISP_MAP_COLOR, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_DISP_OBJECT_COLOR, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_DISP_HIGHLIGHT_COLOR, OnColorChanged)
END_MESSAGE_MAP()

CDisplayPage::CDisplayPage() : WProdPage(IDD_MAP_DISPLAY_PAGE, 0, nullptr, FALSE, 0) {
    // Every element has a usable font before the caller sets one.
    for (LOGFONT &font : m_fonts) font = CTextBlock::DefaultFont();
}

CDisplayPage::~CDisplayPage() = default;

// The text of the element being edited lives in m_strEdit and may be newer than its entry in
// m_texts, so it is copied there before the entry is returned.
CString CDisplayPage::GetText(int element) {
    element = Clamp(element);
    if (element == m_nElement) m_texts[element] = m_strEdit;
    return m_texts[element];
}

// Changes the edit's copy too when the element is the current one; otherwise the next GetText
// would write the old text back over the new.
void CDisplayPage::SetText(int element, const CString &text) {
    element = Clamp(element);
    m_texts[element] = text;
    if (element == m_nElement) m_strEdit = text;
}

void CDisplayPage::SetSize(int element, double points) {
    // Truncation towards zero; a size beyond what a font height holds keeps the font.
    if (!(points > -1e9 && points < 1e9)) return;
    m_fonts[Clamp(element)].lfHeight = static_cast<LONG>(points);
}

// The title, legend and map combos have own colour at index 2, the map object and highlight combos
// at index 1. The number is used as an index as it comes, so it must be a valid background.
BOOL CDisplayPage::IsOwnColor(int background) const {
    return background <= BG_MAP ? m_nModes[background] == 2 : m_nModes[background] == 1;
}

// The two shorter combos store one less than the mode, so index 0 is reported as mode 1 and index
// 1 as mode 2.
int CDisplayPage::GetMode(int background) const {
    background = ClampBg(background);
    return background <= BG_MAP ? m_nModes[background] : m_nModes[background] + 1;
}

void CDisplayPage::SetMode(int background, int mode) {
    background = ClampBg(background);
    // Only modes 1 and 2 are offered for the map object and the highlight: they are
    // indexes 0 and 1; another mode is taken over unchanged.
    m_nModes[background] = background <= BG_MAP ? mode : (mode == 1 || mode == 2 ? mode - 1 : mode);
}

// The grid is the source of the answer; its selection is copied to m_loaded on the way so that
// both agree.
COLORREF CDisplayPage::GetBackColor(int background) {
    background = ClampBg(background);
    m_loaded[background] = m_grids[background].GetSelectedColor();
    return m_loaded[background];
}

// Both copies are set: OnInitDialog and ShowBackground display m_loaded, while GetBackColor asks
// the grid.
void CDisplayPage::SetBackColor(int background, COLORREF color) {
    background = ClampBg(background);
    m_loaded[background] = color;
    m_grids[background].SelectColor(color);
}

// The single text box exchanges only m_strEdit; the texts of the elements not shown wait in
// m_texts.
void CDisplayPage::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    DDX_CBIndex(pDX, IDC_DISP_ELEMENT, m_nElement);
    DDX_Text(pDX, IDC_DISP_TEXT, m_strEdit);
    for (int b = 0; b < BACKGROUNDS; ++b) DDX_CBIndex(pDX, kModeCombo[b], m_nModes[b]);
}

// Brings a grid into line with its mode: its loaded colour and enabled for own colour, otherwise
// the button face and disabled.
void CDisplayPage::ShowBackground(int background) {
    CColorDropDnGrid &grid = m_grids[background];
    const BOOL own = IsOwnColor(background);
    if (own)
        grid.SelectColor(m_loaded[background]);
    else
        grid.SelectColor(::GetSysColor(COLOR_BTNFACE));
    if (grid.GetSafeHwnd() != nullptr) {
        grid.EnableWindow(own);
        grid.Invalidate(FALSE);
    }
}

// Any value other than right or left counts as centred, so exactly one of the three buttons is
// latched.
void CDisplayPage::CheckAlignment(int alignment) {
    SetCheck(this, IDC_DISP_ALIGN_RIGHT, alignment == TEXT_ALIGN_RIGHT);
    SetCheck(this, IDC_DISP_ALIGN_LEFT, alignment == TEXT_ALIGN_LEFT);
    SetCheck(this, IDC_DISP_ALIGN_CENTRE, alignment != TEXT_ALIGN_RIGHT && alignment != TEXT_ALIGN_LEFT);
}

BOOL CDisplayPage::OnInitDialog() {
    // Keeps OnTextChanged quiet while the edit is filled, as the page would otherwise be marked
    // modified on opening.
    m_bFilling = TRUE;
    WProdPage::OnInitDialog();
    if (m_elementCombo.m_hWnd == nullptr) m_elementCombo.SubclassDlgItem(IDC_DISP_ELEMENT, this);
    // Brought into range first, since the element indexes the texts and alignments below.
    // m_nLastElement starts equal to it, so the first choice in the combo knows whose text the
    // edit holds.
    m_nElement = Clamp(m_nElement);
    m_nLastElement = m_nElement;
    // The base call above has already filled the edit once; the UpdateData(FALSE) near the end
    // shows the text set here.
    m_strEdit = m_texts[m_nElement];
    for (int b = 0; b < BACKGROUNDS; ++b) {
        CColorDropDnGrid &grid = m_grids[b];
        if (grid.m_hWnd == nullptr) grid.SubclassDlgItem(static_cast<UINT>(kModeGrid[b]), this);
        // The grid needs its specification before a colour is selected in it.
        grid.Initialize(kMapColorGrid);
        // Own colour shows the loaded colour, no background (mode 0, or index 0 of the
        // two-mode backgrounds) the button face; the window colour leaves the grid.
        const BOOL own = IsOwnColor(b);
        if (own)
            grid.SelectColor(m_loaded[b]);
        else if (m_nModes[b] == 0)
            grid.SelectColor(::GetSysColor(COLOR_BTNFACE));
        else
            grid.SelectColor(grid.GetSelectedColor());
        if (grid.m_hWnd != nullptr) grid.EnableWindow(own);
    }
    HINSTANCE resources = AfxGetResourceHandle();
    const struct {
        CBMPFitButton *button;
        int id;
        int x, y;
    } buttons[] = {{&m_alignRight, IDC_DISP_ALIGN_RIGHT, 128, 240},  // the text page's cells: right, centre,
                   {&m_alignCentre, IDC_DISP_ALIGN_CENTRE, 112, 240},  // and plain left (not the overhanging one)
                   {&m_alignLeft, IDC_DISP_ALIGN_LEFT, 16, 256}};
    for (const auto &b : buttons) {
        // The source rectangle comes before AutoLoad because it creates the drawing list that
        // AutoLoad puts the bitmap into.
        b.button->SetSourceRect(resources, b.x, b.y, 16, 16);
        if (b.button->m_hWnd == nullptr) b.button->AutoLoad(static_cast<UINT>(b.id), this, IDB_FRAMEWORK_BUTTONS_SMALL);
    }
    // Comes after the buttons are attached: AutoLoad clears the latch, and BM_SETCHECK must reach
    // the subclassed button.
    CheckAlignment(m_aligns[m_nElement]);
    UpdateData(FALSE);
    m_bFilling = FALSE;
    return TRUE;
}

// When the user picks another element, stores the text of the old one and shows the text and
// alignment of the new one.
void CDisplayPage::OnElementChosen() {
    UpdateData(TRUE);
    m_nElement = Clamp(m_nElement);
    if (m_nElement != m_nLastElement) {
        // UpdateData has just read the new element number together with the old element's text, so
        // the text goes to m_nLastElement. Going from element 0 to 2, m_strEdit still belongs to
        // 0.
        m_texts[m_nLastElement] = m_strEdit;
        m_strEdit = m_texts[m_nElement];
        CheckAlignment(m_aligns[m_nElement]);
        m_nLastElement = m_nElement;
        // Refilling the edit sends EN_CHANGE; without the flag merely looking at another element
        // would mark the page modified.
        m_bFilling = TRUE;
        UpdateData(FALSE);
        m_bFilling = FALSE;
    }
    if (CWnd *pEdit = GetDlgItem(IDC_DISP_TEXT)) {
        pEdit->SetFocus();
        // From 0 to -1 selects the whole text, so typing replaces it.
        pEdit->SendMessage(EM_SETSEL, 0, -1);
        pEdit->SendMessage(EM_SCROLLCARET, 0, 0);
    }
}

void CDisplayPage::OnTextChanged() {
    if (m_bFilling) return;
    SetModified(TRUE);
    // Keeps m_strEdit in step with each change, so GetText returns what is in the box.
    UpdateData(TRUE);
}

// Font and colour belong to the current element only; a cancelled dialog leaves the page
// unmodified.
void CDisplayPage::OnChooseFont() {
    const int e = Clamp(m_nElement);
    if (MapPageChooseFont(this, m_fonts[e], m_colors[e])) SetModified(TRUE);
}

// The three alignment handlers store the value for the current element and then set all three
// latches, as the buttons do not release each other.
void CDisplayPage::OnAlignRight() {
    m_aligns[Clamp(m_nElement)] = TEXT_ALIGN_RIGHT;
    CheckAlignment(TEXT_ALIGN_RIGHT);
    SetModified(TRUE);
}

void CDisplayPage::OnAlignCentre() {
    m_aligns[Clamp(m_nElement)] = TEXT_ALIGN_CENTRE;
    CheckAlignment(TEXT_ALIGN_CENTRE);
    SetModified(TRUE);
}

void CDisplayPage::OnAlignLeft() {
    m_aligns[Clamp(m_nElement)] = TEXT_ALIGN_LEFT;
    CheckAlignment(TEXT_ALIGN_LEFT);
    SetModified(TRUE);
}

// The combos are read first, because ShowBackground and IsOwnColor go by the stored mode index and
// would otherwise use the previous choice.
void CDisplayPage::OnModeChosen(int background) {
    UpdateData(TRUE);
    ShowBackground(background);
    if (!IsOwnColor(background)) Invalidate(TRUE);
    SetModified(TRUE);
}

/* ---- Layout page ------------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CLayoutPage, WProdPage)
ON_WM_PAINT()
ON_MESSAGE(WM_PICTURE_KEY, OnPictureKey)
ON_COMMAND_RANGE(1225, 1233, OnPresetClicked)
END_MESSAGE_MAP()

CLayoutPage::CLayoutPage() : WProdPage(IDD_MAP_LAYOUT_PAGE, 0, nullptr, FALSE, 0) {
    // The buttons are kept in reverse: preset 1 is the last element, and PRESETS - p finds the
    // button of preset p everywhere on this page. The constructor throws when a picture does not
    // load.
    for (int p = 1; p <= PRESETS; ++p) {
        // Preset p has control 1224 + p.
        LayoutPresetLoadBitmaps(m_buttons[PRESETS - p], p);
    }
}

CLayoutPage::~CLayoutPage() = default;

// Returns 0, which is no preset's control, for a number outside the grid. Preset 3 has control
// 1227.
int CLayoutPage::ButtonId(int preset) { return preset >= 1 && preset <= PRESETS ? 1224 + preset : 0; }

void CLayoutPage::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    for (int p = PRESETS; p >= 1; --p) DDX_Control(pDX, ButtonId(p), m_buttons[PRESETS - p]);
}

BOOL CLayoutPage::OnInitDialog() {
    WProdPage::OnInitDialog();
    for (CKeyForwardButton &button : m_buttons)
        if (button.m_hWnd != nullptr) button.SizeToContent();
    return TRUE;
}

// After the normal painting the focus is moved to the chosen preset's button, so the arrow keys
// start from it. The focus test avoids setting it again on each repaint.
void CLayoutPage::OnPaint() {
    Default();
    if (m_nPreset >= 1 && m_nPreset <= PRESETS) {
        CKeyForwardButton &button = m_buttons[PRESETS - m_nPreset];
        if (button.m_hWnd != nullptr && ::GetFocus() != button.m_hWnd) button.SetFocus();
    }
}

// Clicks and arrow keys both end here. m_bChanged records that a preset was really chosen, and
// numbers outside the grid change nothing.
void CLayoutPage::ChoosePreset(int preset) {
    if (preset < 1 || preset > PRESETS) return;
    m_nPreset = preset;
    m_bChanged = TRUE;
    SetModified(TRUE);
}

// The inverse of ButtonId: control 1227 gives preset 3.
void CLayoutPage::OnPresetClicked(UINT nID) { ChoosePreset(static_cast<int>(nID) - 1224); }

// The move starts from the chosen preset, not from the button that sent the key. At an edge, or
// with no preset chosen, the answer is 0 and nothing changes.
LRESULT CLayoutPage::OnPictureKey(WPARAM wParam, LPARAM) {
    const int next = LayoutPresetAfterKey(m_nPreset, wParam);
    if (next != 0) {
        ChoosePreset(next);
        CKeyForwardButton &button = m_buttons[PRESETS - next];
        if (button.m_hWnd != nullptr) button.SetFocus();
    }
    return 1;
}

/* ---- Grid page ---------------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CGrdPage, WProdPage)
ON_BN_CLICKED(IDC_GRD_AUTOMATIC, OnAutomaticClicked)
ON_BN_CLICKED(IDC_GRD_FONT, OnChooseFont)
ON_CBN_EDITCHANGE(IDC_GRD_LATITUDE, OnLatitudeEdited)
ON_CBN_CLOSEUP(IDC_GRD_LATITUDE, OnLatitudeClosed)
ON_CBN_EDITCHANGE(IDC_GRD_LONGITUDE, OnLongitudeEdited)
ON_CBN_CLOSEUP(IDC_GRD_LONGITUDE, OnLongitudeClosed)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_GRD_FRAME_COLOR, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_GRD_PARALLEL_COLOR, OnColorChanged)
ON_CONTROL(COLOR_GRID_CHANGED, IDC_GRD_MERIDIAN_COLOR, OnColorChanged)
END_MESSAGE_MAP()

CGrdPage::CGrdPage() : WProdPage(IDD_MAP_GRID_PAGE, 0, nullptr, FALSE, 0) { m_labelFont = CTextBlock::DefaultFont(); }

CGrdPage::~CGrdPage() = default;

void CGrdPage::SetLabelSize(double points) {
    // Same test as for the display page's sizes: a value that is not a number or does not fit
    // leaves the font alone.
    if (!(points > -1e9 && points < 1e9)) return;
    m_labelFont.lfHeight = static_cast<LONG>(points);
}

// The getters of the three line colours refresh the member from its grid; the setters write both,
// and OnInitDialog selects the member again once the grid has its window.
COLORREF CGrdPage::GetFrameColor() { return m_frameColor = m_frameGrid.GetSelectedColor(); }
void CGrdPage::SetFrameColor(COLORREF color) { m_frameGrid.SelectColor(m_frameColor = color); }
COLORREF CGrdPage::GetParallelColor() { return m_parallelColor = m_parallelGrid.GetSelectedColor(); }
void CGrdPage::SetParallelColor(COLORREF color) { m_parallelGrid.SelectColor(m_parallelColor = color); }
COLORREF CGrdPage::GetMeridianColor() { return m_meridianColor = m_meridianGrid.GetSelectedColor(); }
void CGrdPage::SetMeridianColor(COLORREF color) { m_meridianGrid.SelectColor(m_meridianColor = color); }

void CGrdPage::DoDataExchange(CDataExchange *pDX) {
    WProdPage::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_GRD_AUTOMATIC, m_bAutomatic);
    DDX_CBString(pDX, IDC_GRD_LATITUDE, m_strLatitude);
    DDX_CBString(pDX, IDC_GRD_LONGITUDE, m_strLongitude);
    // Must come last, since it judges the check box and the two texts that the lines above have
    // just read.
    MapPageCheckIntervals(pDX, m_bAutomatic, IDC_GRD_LATITUDE, m_strLatitude, IDC_GRD_LONGITUDE, m_strLongitude);
}

// The interval boxes can be used only while the automatic choice is off.
void CGrdPage::EnableIntervals() {
    for (int id : {IDC_GRD_LATITUDE, IDC_GRD_LONGITUDE})
        if (CWnd *pBox = GetDlgItem(id)) pBox->EnableWindow(!m_bAutomatic);
}

BOOL CGrdPage::OnInitDialog() {
    WProdPage::OnInitDialog();
    EnableIntervals();
    const struct {
        CColorDropDnGrid *grid;
        int id;
        COLORREF color;
    } grids[] = {{&m_meridianGrid, IDC_GRD_MERIDIAN_COLOR, m_meridianColor},
                 {&m_parallelGrid, IDC_GRD_PARALLEL_COLOR, m_parallelColor},
                 {&m_frameGrid, IDC_GRD_FRAME_COLOR, m_frameColor}};
    for (const auto &g : grids) {
        if (g.grid->m_hWnd == nullptr) g.grid->SubclassDlgItem(static_cast<UINT>(g.id), this);
        g.grid->Initialize(kMapColorGrid);
        // Selecting comes after Initialize, so the colours set before the page was opened show in
        // the finished grid.
        g.grid->SelectColor(g.color);
    }
    return TRUE;
}

void CGrdPage::OnAutomaticClicked() {
    // The member holds the state and the box is set from it, so the two stay equal and
    // EnableIntervals sees the new value.
    m_bAutomatic = !m_bAutomatic;
    SetCheck(this, IDC_GRD_AUTOMATIC, m_bAutomatic);
    EnableIntervals();
    SetModified(TRUE);
}

void CGrdPage::OnChooseFont() {
    if (!MapPageChooseFont(this, m_labelFont, m_labelColor)) return;
    // Writes the members back into the controls after the dialog; a cancelled choice returns
    // before this and changes nothing.
    UpdateData(FALSE);
    SetModified(TRUE);
}

void CGrdPage::OnLatitudeEdited() {
    SetModified(TRUE);
    UpdateData(TRUE);
}

// One exchange reads both boxes, so either edit can use the same handler.
void CGrdPage::OnLongitudeEdited() { OnLatitudeEdited(); }

// Copies the entry chosen in the dropped list into the text. It asks the list itself, since the
// edit part need not show the new choice yet when the list closes.
void CGrdPage::TakeListEntry(int id, CString &text) {
    SetModified(TRUE);
    CWnd *pBox = GetDlgItem(id);
    if (pBox == nullptr) return;
    const int entry = static_cast<int>(pBox->SendMessage(CB_GETCURSEL, 0, 0));
    // CB_ERR is negative: with nothing selected the text stays as typed.
    if (entry < 0) return;
    const int length = static_cast<int>(pBox->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(entry), 0));
    if (length < 0) return;
    CString chosen;
    pBox->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(entry),
                      reinterpret_cast<LPARAM>(chosen.GetBuffer(length + 1)));
    chosen.ReleaseBuffer();
    text = chosen;
}

void CGrdPage::OnLatitudeClosed() { TakeListEntry(IDC_GRD_LATITUDE, m_strLatitude); }
void CGrdPage::OnLongitudeClosed() { TakeListEntry(IDC_GRD_LONGITUDE, m_strLongitude); }

/* ---- The sheet ------------------------------------------------------------------------------ */

CMapPropSheet::CMapPropSheet(UINT nIDCaption, COrsyleView *pView, UINT iSelectPage)
    : WProdSheet(nIDCaption, 0, nullptr, FALSE, 0, pView, iSelectPage),
      m_pView(pView),
      m_startPage(iSelectPage) {
    // The order of these calls is the order of the tabs, and the starting page index counts in it.
    AddPage(&m_layoutPage);
    AddPage(&m_displayPage);
    AddPage(&m_legendPage);
    AddPage(&m_gridPage);
}

CMapPropSheet::~CMapPropSheet() = default;

// Goes by the address of the active page, so it does not depend on the tab order; -1 means that
// none of the four is active.
int CMapPropSheet::GetActivePageIndex() const {
    const CPropertyPage *page = GetActivePage();
    if (page == &m_layoutPage) return PAGE_LAYOUT;
    if (page == &m_displayPage) return PAGE_DISPLAY;
    if (page == &m_legendPage) return PAGE_LEGEND;
    if (page == &m_gridPage) return PAGE_GRID;
    return -1;
}

void CMapPropSheet::OnApplyNow() {
    HWND view = m_pView != nullptr ? m_pView->GetSafeHwnd() : nullptr;
    // SendMessage returns only after the view has dealt with the request, so the pages' modified
    // marks are cleared afterwards and not while it is under way.
    if (view != nullptr) ::SendMessageA(view, WM_APPLY_MAP_PROPERTIES, 0, 0);
    m_layoutPage.SetModified(FALSE);
    m_displayPage.SetModified(FALSE);
    m_legendPage.SetModified(FALSE);
    m_gridPage.SetModified(FALSE);
}
