/* The text property page: face, style, size and alignment of a text shape, and the way to
   the full character and paragraph sheets. It edits a copy of a text format record whose
   group mask records only what the user changed on the page, so that applying the page
   changes only those groups. */
#ifndef NORVA_TEXT_TXTPAGE_TXTPAGE_H
#define NORVA_TEXT_TXTPAGE_TXTPAGE_H

#include <cstdint>

#include "base/base.h"
#include "text/textengine.h"
#include "text/dialogs/textdialogs.h"
#include "ui/framework/framework.h"

/* Settings of the extra-settings sub-dialog; the page copies it whole. */
struct TextExtraRecord {
    uint8_t bytes[TEXT_EXTRA_RECORD_SIZE];
};

/* What the owner and the page exchange. */
struct TextPageData {
    TextFormatRecord format;
    TextExtraRecord extra;
    int32_t sizeUnit;
    int32_t lineMode;
    int32_t appliedMode;
    int32_t fontComboOption;
};

/* Optional controls of buttonMask. */
enum : uint32_t {
    TEXTPAGE_PARA_BUTTON = 0x1,
    TEXTPAGE_CHAR_BUTTON = 0x2,
    TEXTPAGE_EXTRA_BUTTON = 0x4,
    TEXTPAGE_APPLY_BUTTON = 0x8,
};

/* Refresh of the page's controls from its records. */
constexpr UINT WM_TEXTPAGE_REFRESH = 0x5094;

/* The font-name combo of the page (control 326). */
class WTextFontCombo : public WFontCombo {
public:
    WTextFontCombo() = default;
};

class WTextPage : public WPropertyPage {
    DECLARE_DYNAMIC(WTextPage)
public:
    WTextPage();
    ~WTextPage() override;

    virtual void SetOptions(int lineMode, int sizeUnit, int fontComboOption);
    virtual void SetData(const TextPageData *data);
    /* Applies, then hands back the state last applied; returns appliedMode. */
    virtual int GetData(TextPageData *data);
    /* For derived pages. */
    virtual void OnPageHook() {}

    void SetFormatRecord(const TextFormatRecord *record, int mode, const TextExtraRecord *extra);
    void ApplyChanges();

    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override;

    /* Copies each group the source marks into the destination and marks it there; fill and
       outline are copied with their marks cleared. */
    static void MergeFormat(TextFormatRecord *destination, const TextFormatRecord *source);
    /* The unit the size box shows for a stored unit kind. */
    static int ShownUnit(int sizeUnit) { return (sizeUnit <= 0 || sizeUnit > 13) ? 4 : sizeUnit; }

    uint32_t buttonMask = 31;
    TextExtraRecord extraRecord = {};
    TextFormatRecord workingFormat = {};
    TextFormatRecord baseFormat = {};
    TextExtraRecord baseExtraRecord = {};
    int32_t paragraphsDisabled = 1;
    MemHandle imageList = 0;
    int32_t alwaysApply = 0;
    TextFormatRecord savedFormat = {};
    TextExtraRecord savedExtraRecord = {};
    uint8_t sizeUnit = 0;
    int32_t lineMode = 1;
    int32_t appliedMode = 1;
    int32_t fontComboOption = 1;
    WTextFontCombo *fontCombo = nullptr;

protected:
    bool sizeBoxBound = false;
    /* Fills every control from the records. FALSE when the font combo cannot be made. */
    BOOL Refresh();
    void FillStyleList();
    void SetUpSizeBox();
    void ReadSize();
    void EnableApply();
    void DrawAlignmentButton(const DRAWITEMSTRUCT *item);
    void RunCharacterSheet();
    void RunParagraphSheet();
    void RunExtraSettings();
    /* The start record of the sheets: the base record with the page's changes in it. */
    TextFormatRecord SheetStart() const;
};

#endif
