/* The character format sheet: a font page and an optional alignment page over a working
   copy of a text format record, and the decoration placement dialog of the font page.
   The caller's record changes only on OK; its mask then names exactly the attributes the
   user changed. */
#ifndef NORVA_TEXT_DIALOGS_CHARSHEET_H
#define NORVA_TEXT_DIALOGS_CHARSHEET_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"
#include "text/dialogs/prevfnt.h"
#include "text/textengine.h"
#include "ui/framework/framework.h"

class CPSheetChar;
struct TextEnvironment;

/* ---- Helpers the pages share (plain values, no windows) ---- */

/* Rounded half away from zero. */
int32_t RoundHalfAway(double value);
/* The spacing adjustment as a multiple of 5: 7 -> 5, 8 -> 10, -7 -> -5, -8 -> -10. */
double RoundAdjustment(double value);
/* Tab and carriage return become spaces, other codes below 32 are removed. */
void SanitizeSampleCodes(uint16_t *codes);
/* Which attributes had one common value: the sheet's own bit layout. */
uint32_t CharEntryMask(uint32_t groupMask, uint32_t recordFlags);
/* Converts the line-spacing box value and the paragraph spacings between unit modes
   (0 % of the character height, 1 absolute, 2 % of the size). A divisor of 0 leaves the
   values as they were; false then. */
bool ConvertSpacingMode(int from, int to, double charHeight, double size, double *box, int32_t *before,
                        int32_t *after);
/* A placement value switched to absolute (percent -> internal units) or back; a size of 0
   leaves it as it was. */
double ConvertPlacementValue(double value, int toAbsolute, double size);

/* Entry-mask bits of the sheet. */
enum : uint32_t {
    CHAR_ENTRY_FACE = 1u << 0,
    CHAR_ENTRY_SIZE = 1u << 1,
    CHAR_ENTRY_STYLE = 1u << 2,
    CHAR_ENTRY_UNDERLINE = 1u << 3,
    CHAR_ENTRY_OVERLINE = 1u << 4,
    CHAR_ENTRY_STRIKE = 1u << 5,
    CHAR_ENTRY_POSITION = 1u << 6,
    CHAR_ENTRY_CAPITALS = 1u << 7,
    CHAR_ENTRY_ADJUSTMENT = 1u << 9,
};

/* ---- The pages ---- */

class CDlgFontTab : public WPropertyPage {
    DECLARE_DYNAMIC(CDlgFontTab)
public:
    explicit CDlgFontTab(CPSheetChar *sheet);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    /* Keeps the page once when the size box has just brought a typed size into range. */
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange *pDX) override { WPropertyPage::DoDataExchange(pDX); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    void FillStyleList();
    void DisableUndefined();
    void DrawPreview();
    static uint32_t StyleFromIndex(int index, int face);
    void LoadPlacement(int decoration);
    void StorePlacement(int decoration);
    /* The preview through the sheet's sample text object; false when there is none or the
       text engine could not draw it (the font manager's preview is drawn then). */
    bool DrawSampleObject(HDC dc, RECT rect);

    HWND m_page = nullptr;
    CPSheetChar *m_sheet;
    int32_t m_placement[12] = {};

private:
    void OnFaceChange();
    void OnPlacementButton(int decoration);
};

class CDlgAlgTab : public WPropertyPage {
    DECLARE_DYNAMIC(CDlgAlgTab)
public:
    explicit CDlgAlgTab(CPSheetChar *sheet);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override { WPropertyPage::DoDataExchange(pDX); }

    void DisableUndefined();
    void OnSpacingUnitChange();

    HWND m_page = nullptr;
    CPSheetChar *m_sheet;
    /* Line spacing as shown (points or per cent) at full precision; the box shows it rounded. */
    double m_lineValue = 0;

private:
    void SetLineSpacingMode(int mode);
    void StoreLineSpacing();
};

/* The height mode 0 of line spacing counts in: the space character's box for a face the
   font manager draws, else the size. */
int32_t GetCharHeight(const TextFontRecord &font);

class CDlgCharValues : public CDialog {
public:
    CDlgCharValues(int32_t *entries, int32_t size, const char *title, CWnd *parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnModeChange();

    char m_title[32] = {};
    int32_t *m_entries;
    int32_t m_size;
    int32_t m_changed = 0;
    char m_helpFile[261] = {};
    /* The eight values in the current mode at full precision (the boxes show 2 decimals). */
    double m_values[8] = {};

private:
    void SetRanges(int absolute);
};

class CPSheetChar : public WPropertySheet {
    DECLARE_DYNAMIC(CPSheetChar)
public:
    CPSheetChar(LPCSTR caption, CWnd *parent, int noAlignmentPage, UINT firstPage = 0);
    ~CPSheetChar() override;
    void CopyIn(const TextFormatRecord *record, const uint8_t *sizeUnit, int noShift, int noAdjustment,
                const uint16_t *sample, void *environment, int restrict);
    void CopyOut(TextFormatRecord *record, uint8_t *sizeUnit);
    /* The help context of the active page: its template id. */
    UINT HelpContext() const;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    /* A free text object on the environment holding the codes; null when it could not be
       made. */
    static void *MakeSampleObject(TextEnvironment *environment, const uint16_t *codes);

    CDlgFontTab *m_fontPage = nullptr;
    CDlgAlgTab *m_alignPage = nullptr;
    int m_restrict = 0;
    const uint16_t *m_sample = nullptr;
    void *m_sampleObject = nullptr;
    uint8_t m_shownSizeUnit = 0;
    uint8_t m_sizeUnit = 4;
    TextFormatRecord m_work = {};
    uint32_t m_entryMask = 0;
    int m_noShift = 0;
    int m_noAdjustment = 0;
    char m_helpFile[261] = {};
    /* The sanitized sample the previews show. */
    uint16_t m_sampleCodes[SAMPLE_CODES_MAX + 1] = {};
};

/* Runs the sheet on the record; nonzero on OK (record and *sizeUnit changed in place). */
int RunCharFormatSheet(TextFormatRecord *record, uint8_t *sizeUnit, int noShift, const uint16_t *sample,
                       HWND parent, void *environment, int noAlignmentPage, int restrict, int noAdjustment);

/* The road by which the sheet and the placement dialog are run, so that a test can answer
   in the user's place; the default runs them modally. Null restores the default. */
typedef int (*CharSheetRunner)(CPropertySheet &sheet);
typedef int (*CharDialogRunner)(CDialog &dialog);
CharSheetRunner CharSetSheetRunner(CharSheetRunner runner);
CharDialogRunner CharSetDialogRunner(CharDialogRunner runner);

#endif
