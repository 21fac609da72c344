/* The fill and outline dialogs' context, the resources they share, and their entries in
 * the fill model: the edit members of the shared fills and outlines open the dialogs
 * through them. */
#include "fills/ui/filldialogs.h"

#include <cstring>
#include <new>

#include "base/base.h"
#include "fills/fills.h"
#include "fills/ui/fcpattern.h"
#include "fills/ui/ffmarkers.h"
#include "fills/ui/fillpage.h"
#include "fills/ui/fountaindlg.h"
#include "fills/ui/outlinepen.h"
#include "fills/ui/patterndlg.h"
#include "fills/ui/txrdlg.h"
#include "resources/resource.h"
#include "ui/colour/colourui.h"
#include "ui/framework/framework.h"
#include "ui/look/look.h"
#include "ui/ui.h"

namespace {

// Connects the fill model to the dialogs and manages the lifetime of what they share.
// FillDialogsInstall hands over a table of hooks; the model's start hook then creates the contexts
// it lacks, and the edit hooks run each dialog with the library's contexts. Two counts live in
// this state: contexts, the first of which loads a bitmap set that the last one frees, and dialog
// resources, which are started once and stopped with their last user. Each successful start needs
// its own stop.
struct DialogsState {
    char applicationName[10] = "Tessivane";
    /* The contexts made at the library's start in place of null ones. */
    ClrUIContext *madeColorContext = nullptr;
    FillUIContext *madeDialogContext = nullptr;
    bool dialogResourcesStarted = false;
    bool startedOnce = false;
    int contextCount = 0;
    uint32_t bitmapSet = 0;
    int dialogResourceCount = 0;
    uint32_t dialogBitmapSet = 0;
};

// Built on the first call, so it is ready even for code that runs during static initialisation.
DialogsState &State() {
    static DialogsState state;
    return state;
}

/* The fountain dialog's custom-markers window class. */
int RegisterMarkers(bool registering) {
    if (registering) return MarkersRegisterClass();
    MarkersUnregisterClass();
    return 1;
}
FillMarkersRegisterProc g_markersProc = RegisterMarkers;

HINSTANCE ModuleInstance() {
    // Resources come from the resource module if there is one, else from the program itself.
    HINSTANCE module = UtilGetResourceModule();
    return module != nullptr ? module : GetModuleHandleA(nullptr);
}

/* ---- Entries in the fill model ---- */

// The help topics of the pen dialog's and the uniform panel's colour dialogs.
constexpr int kOutlineColourHelp = 8586;
constexpr int kUniformColourHelp = 8585;

// Makes only the contexts the caller passes as null and remembers those alone, so StopLibrary does
// not destroy a context that the caller supplied. The colour context must come first because the
// dialog context is built on it.
void StartLibrary(ClrUIContext **colours, FillUIContext **dialogs) {
    DialogsState &s = State();
    if (*colours == nullptr) {
        char ini[MAX_PATH] = "";
        CfgGetAppIniPath(ini, sizeof ini);
        *colours = s.madeColorContext = ClrUICreate(ini, 0, 5, 0);
    }
    if (*dialogs == nullptr) *dialogs = s.madeDialogContext = CreateFillUIContext(*colours);
}

void StopLibrary() {
    DialogsState &s = State();
    // Reverse order of creation: the dialog context holds a pointer to the colour context and so
    // goes first.
    if (s.madeDialogContext != nullptr) DestroyFillUIContext(s.madeDialogContext);
    if (s.madeColorContext != nullptr) ClrUIDestroy(s.madeColorContext);
    s.madeDialogContext = nullptr;
    s.madeColorContext = nullptr;
    // The once-only start made by the first pattern or texture edit ends here.
    if (s.startedOnce) {
        // Gives back the single count that StartFillDialogResourcesOnce took; other users keep the
        // resources alive with theirs.
        StopFillDialogResources();
        s.startedOnce = false;
    }
}

int32_t EditOutline(HWND parent, OutlineRecord *record) {
    return OutlinePenDialogRun(FillLibraryDialogContext(), parent, record);
}

int32_t EditColour(HWND parent, int outline, ClrColor *colour, HalftoneScreen *screen) {
    // The outline flag picks both the title and the help topic. Any answer other than IDOK is
    // reported as 0, meaning no change.
    const UINT title = outline ? IDS_PEN_COLOUR_TITLE : IDS_FILL_UNIFORM_TITLE;
    const int help = outline ? kOutlineColourHelp : kUniformColourHelp;
    return CDGEditColor(FillLibraryColorContext(), parent, LoadStr(title), colour, screen, help) == IDOK ? 1 : 0;
}

int32_t EditFountain(HWND parent, FountainFill *part) {
    return FountainDialogRun(parent, FillLibraryDialogContext(), part);
}

/* The pattern dialogs of the fill objects open with the tile geometry shown when the
 * library's context asks for it. */
int32_t EditPattern(HWND parent, FillRecord *record) {
    const FillUIContext *context = FillLibraryDialogContext();
    return PatternDialogRun(parent, FillLibraryDialogContext(), record, context != nullptr ? context->tileGeometry : 0);
}

int32_t EditFullColour(HWND parent, TiledFill *part) {
    return RunFullColorPatternDialog(parent, FillLibraryDialogContext(), part);
}

int32_t EditTexture(HWND parent, FillRecord *record) { return TxrEditDialog(parent, FillLibraryDialogContext(), record); }

void StartMediaManager(const char *folder) { OpenDlgStartMediaManager(folder, nullptr); }

// The entries are matched by place, so their order must follow the members of FillDialogHooks.
const FillDialogHooks kHooks = {StartLibrary, StopLibrary, StartFillDialogResourcesOnce, EditOutline, EditColour,
                                EditFountain,  EditPattern, EditFullColour,               EditTexture};

}  // namespace

void FillDialogsInstall() {
    // Passes the table's address; the table is static and lasts as long as the program.
    FillSetDialogHooks(&kHooks);
    VecPatSetOpenDialog(OpenFileDialogEx);
    VecPatSetMediaManager(StartMediaManager);
}

FillUIContext *CreateFillUIContext(ClrUIContext *colorContext) {
    auto *context = new (std::nothrow) FillUIContext;
    if (context == nullptr) return nullptr;
    // Every member not set below starts as zero. Clearing by bytes is right only while
    // FillUIContext stays plain data.
    std::memset(context, 0, sizeof *context);
    DialogsState &s = State();
    // Only the first context loads the bitmaps; later ones share the same set through the state.
    if (s.contextCount == 0) s.bitmapSet = Ui3DInit(ModuleInstance());
    ++s.contextCount;
    context->colorContext = colorContext;
    context->constrainAngle = 15000000;
    context->defaultSteps = 50;
    context->maxSteps = 256;
    context->widthUnit = 1;
    std::memcpy(context->applicationName, s.applicationName, sizeof s.applicationName);
    context->bitmapSet = s.bitmapSet;
    context->cursor = LoadCursorA(ModuleInstance(), MAKEINTRESOURCEA(22529));
    return context;
}

void DestroyFillUIContext(FillUIContext *context) {
    DialogsState &s = State();
    if (context != nullptr) {
        // Runs while the context is still whole, before its work block and the context itself are
        // freed.
        ReleaseFillDialogStates(context);
        if (context->workBlock != 0) MemFree(context->workBlock);
        delete context;
    }
    if (s.contextCount <= 0) return;
    // The shared resources go with the last context, while the count still reads 1.
    if (s.contextCount == 1) {
        UnloadPenDialogLibraries();
        UnloadFillDialogResources();
        VecPatSessionEnd();
        Ui3DTerm(s.bitmapSet);
        s.bitmapSet = 0;
    }
    --s.contextCount;
}

int FillUIContextCount() { return State().contextCount; }

int32_t EnsurePenDialogLibraries() {
    EnsureOutlineLibraries();
    // The result tells only whether the glyphs were loaded.
    return PenGlyphsLoad();
}

void UnloadPenDialogLibraries() {
    PenGlyphsFree();
    UnloadOutlineLibraries();
}

// However often it is called, the flag lets it take one count of the dialog resources, which
// UnloadFillDialogResources gives back.
void EnsureFillDialogResources() {
    DialogsState &s = State();
    if (s.dialogResourcesStarted) return;
    s.dialogResourcesStarted = true;
    PatLibOpen();
    StartFillDialogResources();
}

void UnloadFillDialogResources() {
    DialogsState &s = State();
    if (!s.dialogResourcesStarted) return;
    s.dialogResourcesStarted = false;
    PatLibClose();
    StopFillDialogResources();
}

// Null restores the built-in procedure, and the old one is returned so that a caller can put it
// back. Change it only while the resources are stopped, because stopping calls whichever procedure
// is set at that moment.
FillMarkersRegisterProc SetFillMarkersRegisterProc(FillMarkersRegisterProc proc) {
    FillMarkersRegisterProc old = g_markersProc;
    g_markersProc = proc != nullptr ? proc : RegisterMarkers;
    return old;
}

int32_t StartFillDialogResources() {
    DialogsState &s = State();
    // Later users only raise the count. After three starts, two stops lower it to 1 and the third
    // does the real work.
    if (s.dialogResourceCount > 0) {
        ++s.dialogResourceCount;
        return 1;
    }
    s.dialogResourceCount = 1;
    MemInit();
    UiKitInstall();
    if (UtilLibInit()) {
        NumboxRegisterClass();
        s.dialogBitmapSet = Ui3DInit(ModuleInstance());
        // Each failure undoes just the steps that succeeded before it, then falls through to the
        // common end below.
        if (s.dialogBitmapSet == 0) {
            UtilLibTerm();
            NumboxUnregisterClass();
        } else if (!g_markersProc(true)) {
            // Nothing stays started when the markers class cannot be had.
            Ui3DTerm(s.dialogBitmapSet);
            s.dialogBitmapSet = 0;
            UtilLibTerm();
            NumboxUnregisterClass();
        } else {
            // Quiet: a missing styles file is told when a texture is asked for, not at
            // every start of the dialogs.
            TxrLibInitQuiet();
            TileSetupPaths();
            return 1;
        }
    }
    // Reached only on failure. The count returns to 0, so the next call makes a full new attempt.
    MemTerm();
    s.dialogResourceCount = 0;
    return 0;
}

void StopFillDialogResources() {
    DialogsState &s = State();
    // A stop without a matching start is ignored and cannot push the count below zero.
    if (s.dialogResourceCount <= 0) return;
    if (s.dialogResourceCount == 1) {
        Ui3DTerm(s.dialogBitmapSet);
        s.dialogBitmapSet = 0;
        UtilLibTerm();
        NumboxUnregisterClass();
        MemTerm();
        g_markersProc(false);
    }
    --s.dialogResourceCount;
}

int FillDialogResourceCount() { return State().dialogResourceCount; }

void StartFillDialogResourcesOnce() {
    DialogsState &s = State();
    if (s.startedOnce) return;
    // The flag is set only on success, so a failed start is tried again at the next call.
    if (StartFillDialogResources()) s.startedOnce = true;
}
