/* The number box: an edit with two arrow buttons for one measurement, kept as
 * doubles in internal units (0.1 micrometre) and shown in a chosen unit. Optional
 * companions in the same dialog (label, unit label, units combo) are subclassed by
 * id. Dialog templates place it as a window of class "VKX60_Numbox" (numboxc.h).
 *
 * Every value argument comes with a unit: -1 internal units, otherwise a UnitKind
 * converted with the box's reference (pixel resolution). */
#ifndef NORVA_NUMBOX_H
#define NORVA_NUMBOX_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "ui/framework/numboxedit.h"

class WNumbox;
class WNumboxCombo;

/* Judges (and may change) a value in internal units; nonzero when acceptable. The
 * last argument is the scale factor with NBX_SCALE, else the reference with
 * NBX_REFERENCE, else 0, truncated. */
typedef int(CALLBACK *NumboxValidateProc)(WNumbox *pBox, double *pValue, int32_t unit, int32_t conversion);

/* Styles given to WNumbox::Initialize. */
enum : DWORD {
    NBX_NOWIDEEDIT = 0x1,         // the context menu has no wide editor
    NBX_THIRDNAME = 0x2,          // the unit label shows the unit's third name
    NBX_NOKEYSTEP = 0x4,          // Up and Down do not step
    NBX_NOAUTOHSCROLL = 0x8,      // the edit does not scroll horizontally
    NBX_NOUNITMENU = 0x10,        // the context menu has no units submenu
    NBX_REFERENCE = 0x20,         // Setup's conversion value is the reference
    NBX_SCALE = 0x40,             // Setup's conversion value is a display factor
    NBX_INCCOLUMN1 = 0x100,       // default increment from column 1
    NBX_INCCOLUMN2 = 0x200,       // default increment from column 2 (before column 1)
    NBX_SILENT = 0x400,           // added when neither NBX_RANGEBOX nor NBX_KEEPVALUE
    NBX_RANGEBOX = 0x800,         // an out-of-range value raises the range message
    NBX_KEEPVALUE = 0x1000,       // the stored value is kept and not validated
    NBX_DEFAULTUNITITEM = 0x2000  // the units submenu starts with a default-unit entry
};

/* Notification codes in WM_COMMAND to the box's parent. */
enum : int {
    NBXN_COMMIT = 15,    // the value was committed
    NBXN_STEP = 16,      // one arrow or key step changed the value
    NBXN_PRESSEND = 17,  // an arrow, strip or key press ended (15 follows)
    NBXN_UNIT = 18,      // a unit was chosen in the units submenu
    NBXN_TYPED = 19      // typing changed the edit's text
};

/* Window timers of the auto-repeat, child id of the edit and context-menu commands. */
enum : UINT {
    NBX_TIMER_DELAY = 1013,   // first delay, 500 ms
    NBX_TIMER_REPEAT = 1014,  // repeat, 100 ms
    NBX_EDIT_ID = 1138,
    NBX_CMD_DEFAULTUNIT = 50,
    NBX_CMD_WIDEEDIT = 0xD000,
    NBX_CMD_HELP = 0xD003,
    NBX_CMD_VALUEDIALOG = 0xD004
};

/* Conversion kinds of SetConversion and GetConversion. */
enum : int { NBX_CONV_SCALE = 30, NBX_CONV_REFERENCE = 31 };

/* Width of the arrow column at the box's right. */
constexpr int NBX_SPIN_WIDTH = 14;

/* The units combo of a box: a selection in its list applies the unit. */
class WNumboxCombo : public CComboBox {
    DECLARE_DYNAMIC(WNumboxCombo)
public:
    WNumbox *m_pNumbox = nullptr;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class WNumbox : public CWnd {
    DECLARE_DYNAMIC(WNumbox)
public:
    WNumbox();
    ~WNumbox() override;

    /* Stores the style and the callback, lays out and creates the edit, subclasses the
     * companions whose ids are above 0. 0 when the edit cannot be made. */
    BOOL Initialize(void *pIgnored, DWORD dwStyle, int nLabelId, int nUnitLabelId, int nComboId,
                    NumboxValidateProc pfnValidate);
    /* Limits, value and units; 1 when the unit (1 to 22) was applied. */
    BOOL Setup(double dMin, double dMax, double dValue, const int32_t *pUnits, int32_t nUnit,
               double dConversion, double dIncrement, int32_t nSourceUnit);

    BOOL SetValue(double dValue, int32_t nUnit);
    double GetValue(int32_t nUnit);
    void SetMinimum(double dValue, int32_t nUnit);
    void SetMaximum(double dValue, int32_t nUnit);
    double GetMinimum(int32_t nUnit) const;
    double GetMaximum(int32_t nUnit) const;
    void SetIncrement(double dValue, int32_t nUnit);
    double GetIncrement(int32_t nUnit) const;
    void SetDecimals(int nDecimals);
    BOOL SetConversion(int nKind, double dValue);
    double GetConversion(int nKind) const;
    BOOL SetUnit(int32_t nUnit);
    BOOL SetUnitFromCombo(int nComboId);
    BOOL SelectUnit(int32_t nUnit);
    BOOL SetDefaultUnit(int32_t nUnit);
    void Enable(BOOL bEnable);
    void Show(int nCmdShow);
    void SetHasValue(BOOL bHasValue);
    void SetTextLimit(int nLimit);
    /* The label's text without its first "&" and first ":" (blanks appended to keep
     * the length); 0 without a label. */
    BOOL GetLabelText(CString &strText) const;
    /* Stores, validates (unless NBX_KEEPVALUE) and shows an internal value. */
    BOOL ShowValueText(double dValue);

    /* Sends WM_COMMAND with the code to the parent. */
    void Notify(int nCode);
    /* One spin step: a strip drag moves by nCount increments, otherwise by the
     * direction (ten times after 3 s of repeat). */
    void Step(int nCount);
    /* The edit's text as an internal value (scale factor undone); FALSE when it does
     * not parse. */
    BOOL ReadEdit(double *pValue) const;
    /* Enter or focus loss with a changed text: read, set, code 15. */
    void CommitEdit();
    /* Typing not yet committed (Enter or focus loss commits it) committed as they would. */
    void CommitPendingEdit();
    /* Before the dialog or page of the box closes, after its boxes' pending typing is
     * committed: when a typed value has been brought into range (the range message told
     * the user), the box takes the focus with its text selected and the answer is TRUE,
     * so that the caller stays open once and the user sees what the field now holds. */
    BOOL HoldIfBroughtIntoRange();
    /* Up and Down from the edit. */
    void OnSpinKey(BOOL bDown, UINT nChar, LPARAM lKeyData);
    /* Prepares the context menu's first submenu (units submenu, wide editor entry). */
    void PrepareContextMenu(HMENU hPopup);
    /* The wide editor below or above the edit, as command 0xD000 opens it. */
    void OpenWideEditor();
    /* The wide editor's commit: its value into the box, no notification. */
    void CommitWideEditor(double dValue);
    /* The increment of the current unit when none is set, in the current unit. */
    double GetDefaultIncrement() const;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    // State, public for the C interface, the editors and tests.
    CStatic *m_pLabel = nullptr;
    CStatic *m_pUnitLabel = nullptr;
    WNumboxCombo *m_pCombo = nullptr;
    WNumboxEdit m_edit;
    WFullEdit *m_pWideEdit = nullptr;
    LONG m_bMouseTracking = 0;
    LONG m_bKeyTracking = 0;
    LONG m_bStripDrag = 0;
    LONG m_bPointerOutside = 0;
    LONG m_bAutoUnit = 1;
    LONG m_bMessageShowing = 0;
    LONG m_nDirection = 0;
    DWORD m_dwStyle = 0;
    LONG m_nTextLimit = 0;
    LONG m_bHasValue = 1;
    LONG m_bOutOfRange = 0;
    LONG m_bBroughtIntoRange = 0;  // a typed value was brought into range with the message
    double m_dValue = 0.0;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    double m_dReference = 0.0;
    double m_dScale = 1.0;
    double m_dIncrement = 0.0;
    int32_t m_nUnit = 1;
    const int32_t *m_pUnits = nullptr;
    int32_t m_nDecimals = 0;
    int32_t m_nDefaultUnit = 1;
    POINT m_ptAnchor = {0, 0};
    DWORD m_dwRepeatTime = 0;
    RECT m_rcEdit = {0, 0, 0, 0};
    RECT m_rcSpin = {0, 0, 0, 0};
    NumboxValidateProc m_pfnValidate = nullptr;

    /* Parts of the spin column, from m_rcSpin. */
    void GetArrowRects(RECT *pUp, RECT *pDown, RECT *pStrip) const;

protected:
    double ToInternal(double dValue, int32_t nUnit) const;
    double FromInternal(double dValue, int32_t nUnit) const;
    /* Judges or clamps m_dValue-to-be; 1 when it was in range. */
    int Validate(double *pValue);
    void Redisplay();
    void LayOut();
    void EndPress();
    static void DrawSpinArrow(HDC hdc, const RECT &rc, bool up, bool pressed, bool enabled);
    void OnPaintBox();
    void OnButtonDown(POINT pt);
    void OnPointerMove(POINT pt);
    void OnRepeatTimer(UINT nId);
    void OnBoxContextMenu(POINT ptScreen);
    BOOL OnMenuCommand(UINT nId);
    void RunValueDialog();
    int GetComboId() const;
};

/* The value dialog that command 0xD004 opens for a box; 1 when it was accepted.
 * The default is the framework's value dialog (WNumboxRunValueDialog); a caller may
 * install its own (null restores the default). */
typedef int (*NumboxValueDialogProc)(WNumbox *pBox);
NumboxValueDialogProc WNumboxSetValueDialogProc(NumboxValueDialogProc pfn);

#endif
