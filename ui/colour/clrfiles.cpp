// Palette file commands and the paint-area pictures.
#include "ui/colour/clrfiles.h"

#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/bitmap/bitmap.h"
#include "resources/resource.h"
#include "graphics/colour/colour.h"
#include "base/base.h"

namespace {

// Runs the palette commands and the picture files of the paint areas through one dialog routine. A
// command picks its texts by dialog kind, ClrFileDialog asks the installed hook or else Windows,
// and the chosen path then goes to the palette or bitmap code. The name in
// context->userSlot.fileName is shared state: ChooseName replaces it before a save runs, and the
// commands put the former name back when a later step fails. The commands answer 1 when done and 0
// when cancelled or failed.
ClrFileDialogHook g_fileDialogHook = nullptr;

// A null text is copied as an empty one, and a longer text is cut to size - 1 characters plus its
// NUL, so size must be at least 1. The two buffers must not overlap.
void CopyText(char *out, const char *text, size_t size) {
    std::snprintf(out, size, "%s", text != nullptr ? text : "");
}

// A filter text of the resources: its parts are separated by '|'.
std::string FilterOf(const std::string &text) {
    // The dialog wants NUL-terminated texts closed by one more NUL: A|*.a becomes A, NUL, *.a,
    // NUL, NUL. A text ending in '|' gets just the closing NUL.
    std::string filter = text;
    for (char &c : filter)
        if (c == '|') c = '\0';
    if (filter.empty() || filter.back() != '\0') filter.push_back('\0');
    filter.push_back('\0');
    return filter;
}

UINT_PTR CALLBACK CentreHook(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        // The Explorer-style dialog is the hook window's parent.
        HWND dialog = GetParent(window) != nullptr ? GetParent(window) : window;
        WinCenterOnParent(dialog);
    }
    return 0;
}

const char *Extension(const char *path) {
    const char *ext = PalFileExtension(path);
    return *ext != '\0' ? ext : nullptr;
}

// Steps shared by the save and the naming of a palette: 1 with the file name set.
int ChooseName(ClrUIContext *context, HWND parent, int force, int kind, bool proposeName) {
    // Points into the context, so the CopyText at the end renames the user palette itself, and the
    // earlier returns leave the old name standing.
    char *name = context->userSlot.fileName;
    const char *ext = Extension(name);
    if (ext == nullptr) {
        ClrFileErrorBox(parent, name, CLR_FILE_NOT_PALETTE);
        return 0;
    }
    const std::string binary = LoadStr(IDS_CLR_PAL_EXT_BINARY);
    // Any other extension leads to the dialog even without force, because the check below admits
    // the binary one alone.
    if (lstrcmpiA(ext, binary.c_str()) == 0 && !force) return 1;
    char chosen[MAX_PATH + 1];
    if (!ClrFileDialogKind(kind, name, parent, 0, proposeName ? 1 : 0, context->paletteDir, chosen, nullptr)) return 0;
    const char *chosenExt = Extension(chosen);
    if (chosenExt == nullptr || lstrcmpiA(chosenExt, binary.c_str()) != 0) {
        ClrFileErrorBox(parent, chosen, CLR_FILE_NOT_PALETTE);
        return 0;
    }
    CopyText(name, chosen, PAL_PATH_SIZE);
    return 1;
}

// Fills destination from the path the context answers or, with ask, from a file the user picks.
// Without ask a failure shows no box, so PaintAreaInit can try the file quietly while a window
// opens.
int LoadPicture(ClrUIContext *context, HWND parent, int ask, BmpImage *destination, bool rollup) {
    if (context == nullptr) return 0;
    char path[MAX_PATH * 2] = "";
    if (rollup)
        PalGetRollupFilePath(context, path, MAX_PATH);
    else
        PalGetFilePath(context, path, MAX_PATH);
    if (ask) {
        char chosen[MAX_PATH + 1];
        if (!ClrFileDialogKind(CLR_FD_LOAD_IMAGE, path, parent, 1, 0, "c:\\images", chosen, nullptr)) return 0;
        CopyText(path, chosen, sizeof path);
    }
    int code = 0;
    if (!ClrFillPictureFromFile(destination, path, &code)) {
        if (ask) ClrFileErrorBox(parent, path, code);
        return 0;
    }
    return 1;
}

}  // namespace

ClrFileDialogHook ClrSetFileDialogHook(ClrFileDialogHook hook) {
    ClrFileDialogHook previous = g_fileDialogHook;
    g_fileDialogHook = hook;
    return previous;
}

// Splits initialPath into a start directory and a proposed name, asks, and copies the answer to
// path, which needs room for MAX_PATH + 1 characters. On cancel, path and format stay untouched.
int ClrFileDialog(const char *initialPath, HWND parent, const char *title, const char *filter,
                  const char *defaultExtension, int open, int keepFileName, const char *defaultDirectory,
                  char *path, int *format) {
    char directory[MAX_PATH * 2] = "", fileName[MAX_PATH * 2] = "";
    PathSplit(initialPath != nullptr ? initialPath : "", directory, fileName);
    if (std::strlen(directory) < 2) CopyText(directory, defaultDirectory, sizeof directory);
    if (!keepFileName) fileName[0] = '\0';

    DWORD flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ENABLEHOOK | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON;
    // As a hook procedure is enabled, Windows shows the old-style dialog unless OFN_EXPLORER is
    // given.
    if (WinHasNewShell()) flags |= OFN_EXPLORER;
    if (open) flags |= OFN_FILEMUSTEXIST;

    char chosen[MAX_PATH + 1];
    // One buffer carries the proposed name in and the chosen path out; an empty text means no
    // proposal.
    CopyText(chosen, fileName, sizeof chosen);
    int filterIndex = 1;
    if (g_fileDialogHook != nullptr) {
        const ClrFileDialogRequest request = {parent, directory, fileName, title, filter, defaultExtension, open, flags};
        if (!g_fileDialogHook(&request, chosen, &filterIndex)) return 0;
    } else {
        char fileTitle[MAX_PATH] = "";
        OPENFILENAMEA ofn = {};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = parent;
        ofn.lpstrFilter = filter;
        ofn.nFilterIndex = 1;
        ofn.lpstrFile = chosen;
        ofn.nMaxFile = sizeof chosen;
        ofn.lpstrFileTitle = fileTitle;
        ofn.nMaxFileTitle = sizeof fileTitle;
        ofn.lpstrInitialDir = directory;
        ofn.lpstrTitle = title;
        ofn.lpstrDefExt = defaultExtension;
        ofn.Flags = flags;
        ofn.lpfnHook = CentreHook;
        if (!(open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn))) return 0;
        filterIndex = static_cast<int>(ofn.nFilterIndex);
    }
    CopyText(path, chosen, MAX_PATH + 1);
    // The order of the CLR_FD_OPEN_PALETTE filters in kFileDialogTexts decides the format: the
    // first filter gives 0, the second 1, the third 2.
    if (open && format != nullptr) *format = filterIndex == 1 ? 0 : filterIndex == 2 ? 1 : 2;
    return 1;
}

namespace {

/* The texts of each kind of file dialog: its filters (string ids, 0 ends them early), title
   and default extension. */
struct FileDialogTexts {
    int kind;
    UINT filters[3];
    UINT title;
    UINT extension;
};

const FileDialogTexts kFileDialogTexts[] = {
    {CLR_FD_OPEN_PALETTE, {IDS_CLR_FILTER_PALETTE, IDS_CLR_FILTER_INKLINE, IDS_CLR_FILTER_QUOTED},
     IDS_CLR_TITLE_OPEN_PALETTE, IDS_CLR_PAL_EXT_BINARY},
    {CLR_FD_SAVE_PALETTE, {IDS_CLR_FILTER_PALETTE}, IDS_CLR_TITLE_SAVE_PALETTE, IDS_CLR_PAL_EXT_BINARY},
    {CLR_FD_NEW_PALETTE, {IDS_CLR_FILTER_PALETTE}, IDS_CLR_TITLE_NEW_PALETTE, IDS_CLR_PAL_EXT_BINARY},
    {CLR_FD_LOAD_IMAGE, {IDS_CLR_FILTER_IMAGE}, IDS_CLR_TITLE_LOAD_IMAGE, IDS_CLR_IMAGE_EXT},
    {CLR_FD_SAVE_IMAGE, {IDS_CLR_FILTER_IMAGE}, IDS_CLR_TITLE_SAVE_IMAGE, IDS_CLR_IMAGE_EXT},
};

}  // namespace

// Gathers the texts of the kind and passes the rest through to ClrFileDialog. A kind missing from
// the table gives empty texts and still opens a dialog.
int ClrFileDialogKind(int kind, const char *initialPath, HWND parent, int open, int keepFileName,
                      const char *defaultDirectory, char *path, int *format) {
    std::string filter, title, ext;
    for (const FileDialogTexts &texts : kFileDialogTexts) {
        if (texts.kind != kind) continue;
        for (size_t i = 0; i < sizeof texts.filters / sizeof texts.filters[0] && texts.filters[i] != 0; ++i) {
            if (i > 0) filter += "|";
            filter += LoadStr(texts.filters[i]);
        }
        title = LoadStr(texts.title);
        ext = LoadStr(texts.extension);
    }
    if (ext.size() > 3) ext.resize(3);
    // The block holds NULs inside, so it has to stay alive here and be passed by pointer; a C
    // string copy would stop after the first text.
    const std::string filterBlock = FilterOf(filter);
    return ClrFileDialog(initialPath, parent, title.c_str(), filterBlock.c_str(), ext.c_str(), open, keepFileName,
                         defaultDirectory, path, format);
}

// Answers 1 for Yes. No is the default button, so a stray Enter does not confirm.
int ClrConfirmBox(HWND parent, const char *fileName, int kind) {
    char text[600];
    char name[256];
    CopyText(name, fileName, sizeof name);
    std::snprintf(text, sizeof text, LoadStr(kind ? IDS_CLR_CONFIRM_REPLACE : IDS_CLR_CONFIRM_OTHER), name);
    const std::string caption = LoadStr(IDS_PAL_RENAME_CAPTION);
    return UiMessageBox(parent, text, caption.c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

void ClrFileErrorBox(HWND parent, const char *fileName, int code) {
    UINT id = 0;
    switch (code) {
    case CLR_BMP_NOT_ACCEPTED: id = IDS_CLR_ERR_NOT_BITMAP; break;
    case CLR_BMP_READ_ERROR: id = IDS_CLR_ERR_READ; break;
    case CLR_BMP_CANNOT_OPEN: id = IDS_CLR_ERR_OPEN; break;
    case CLR_BMP_NO_MEMORY: id = IDS_CLR_ERR_MEMORY; break;
    case CLR_FILE_NOT_PALETTE: id = IDS_CLR_ERR_NOT_PALETTE; break;
    // Codes without a text, such as a good read, show no box.
    default: return;
    }
    char text[600];
    std::snprintf(text, sizeof text, LoadStr(id), fileName != nullptr ? fileName : "");
    const std::string caption = LoadStr(IDS_PAL_RENAME_CAPTION);
    UiMessageBox(parent, text, caption.c_str(), MB_OK | MB_ICONEXCLAMATION);
}

// Replaces the user palette by a chosen file or, with makeNew, by an empty one under a new name.
// The question about changes comes first and the name or file is settled next, so a cancel at
// either point leaves the palette alone.
int PalFileOpenOrNew(ClrUIContext *context, HWND parent, int *format, int confirm, int makeNew) {
    if (context == nullptr) return 0;
    if ((confirm || context->userSlot.modified) && !ClrConfirmBox(parent, context->userSlot.fileName, 1)) return 0;
    if (makeNew) {
        char saved[PAL_PATH_SIZE];
        CopyText(saved, context->userSlot.fileName, sizeof saved);
        if (!PalFileChooseNewName(context, parent, 1)) {
            CopyText(context->userSlot.fileName, saved, PAL_PATH_SIZE);
            return 0;
        }
        char name[PAL_PATH_SIZE];
        // A local copy, so the name handed to the reset does not point into the context being
        // reset.
        CopyText(name, context->userSlot.fileName, sizeof name);
        PalResetUserPalette(context, name);
        if (context->window != nullptr) SendMessageA(context->window, CLR_MSG_NEW_PALETTE, 0, 0);
    } else {
        char chosen[MAX_PATH + 1];
        int chosenFormat = 0;
        if (!ClrFileDialogKind(CLR_FD_OPEN_PALETTE, context->userSlot.fileName, parent, 1, 1, context->paletteDir,
                               chosen, &chosenFormat))
            return 0;
        // Stored before the file is checked, so the caller gets the chosen format even when the
        // file is then refused.
        if (format != nullptr) *format = chosenFormat;
        if (!PalCheckFile(chosen, chosenFormat)) {
            ClrFileErrorBox(parent, chosen, CLR_FILE_NOT_PALETTE);
            return 0;
        }
        PalOpenFile(context, chosen, chosenFormat);
    }
    PalNotifyChanged(context);
    return 1;
}

// ChooseName has already changed the slot when the write starts, so a failed write must restore
// the saved name. The modified mark is cleared after a successful write, which keeps the question
// in PalFileOpenOrNew working.
int PalFileSave(ClrUIContext *context, HWND parent, int saveAs) {
    if (context == nullptr) return 0;
    char saved[PAL_PATH_SIZE];
    CopyText(saved, context->userSlot.fileName, sizeof saved);
    if (!ChooseName(context, parent, saveAs, CLR_FD_SAVE_PALETTE, true)) return 0;
    if (!PalSaveUserPalette(context)) {
        CopyText(context->userSlot.fileName, saved, PAL_PATH_SIZE);
        return 0;
    }
    context->userSlot.modified = 0;
    return 1;
}

int PalFileChooseNewName(ClrUIContext *context, HWND parent, int force) {
    if (context == nullptr) return 0;
    return ChooseName(context, parent, force, CLR_FD_NEW_PALETTE, false);
}

void ClrRollupPaintAreaUnits(int *width, int *height) {
    if (width != nullptr) *width = 74;
    if (height != nullptr) *height = 72;
}

// Keeps one source side whole and cuts the other to the destination's proportions: 640 x 480 onto
// 100 x 100 gives w = 480 * 100 / 100 = 480, so 480 x 480 is used. If a size is zero or less, the
// source size stands, and neither result falls below 1.
void ClrFitSourceRect(int sw, int sh, int dw, int dh, int *width, int *height) {
    int w = sw, h = sh;
    if (dw > 0 && dh > 0 && sw > 0 && sh > 0) {
        // Integer division makes the tests coarse: sw / sh > 1 needs a source at least twice as
        // wide as high. The side kept here may therefore be the wrong one, which the two checks
        // below correct.
        if (dw / dh >= 1) {
            if (sw / sh > 1)
                h = static_cast<int>(static_cast<int64_t>(sw) * dh / dw);
            else
                w = static_cast<int>(static_cast<int64_t>(sh) * dw / dh);
        } else if (sh / sw > 1) {
            // A destination taller than wide: the same rule with the axes exchanged.
            w = static_cast<int>(static_cast<int64_t>(sh) * dw / dh);
        } else {
            h = static_cast<int>(static_cast<int64_t>(sw) * dh / dw);
        }
    }
    // A rectangle taller or wider than the source would leave part of the picture white:
    // the other side is kept instead, so the rectangle always lies inside the source.
    if (dw > 0 && dh > 0 && h > sh) {
        // Source 400 x 100 onto 200 x 100: h came out as 400 * 100 / 200 = 200, so h becomes 100
        // and w = 100 * 200 / 100 = 200.
        h = sh;
        w = static_cast<int>(static_cast<int64_t>(sh) * dw / dh);
    }
    if (dw > 0 && dh > 0 && w > sw) {
        // Source 100 x 400 onto 200 x 100: w came out as 400 * 200 / 100 = 800, so w becomes 100
        // and h = 100 * 100 / 200 = 50.
        w = sw;
        h = static_cast<int>(static_cast<int64_t>(sw) * dh / dw);
    }
    *width = w < 1 ? 1 : w;
    *height = h < 1 ? 1 : h;
}

// Reads the file into a temporary bitmap and stretches its fitted part over the whole destination.
// A null destination answers 0 although the code reports a good read.
int ClrFillPictureFromFile(BmpImage *destination, const char *path, int *code) {
    BmpImage *source = nullptr;
    *code = ClrBmpRead(path, &source);
    if (*code != CLR_BMP_OK) return 0;
    if (destination == nullptr) {
        BmpDestroy(source);
        return 0;
    }
    BmpContext *raster = BmpCreateContext();
    if (raster == nullptr) {
        BmpDestroy(source);
        *code = CLR_BMP_NO_MEMORY;
        return 0;
    }
    const BmpPoint origin = {0, source->height - 1};
    BmpSetImageOrigin(nullptr, raster, &origin);
    BmpSetScale(raster, 1, 1, 1, -1);
    BmpFillBytes(destination, 255);
    int w = 0, h = 0;
    // With a source height of 400 and h = 50 the blit starts at row 350; h is at most the source
    // height, so the start is not negative.
    ClrFitSourceRect(source->width, source->height, destination->width, destination->height, &w, &h);
    // Rows count upward: the top-left anchored rectangle starts h rows below the top.
    BmpBlit(raster, destination, 0, 0, destination->width, destination->height, source, 0, source->height - h, w, h,
            BMP_BLIT_COPY);
    BmpDestroyContext(raster);
    BmpDestroy(source);
    return 1;
}

int ClrLoadRollupPaintImage(ClrUIContext *context, HWND parent, int ask) {
    return context != nullptr && LoadPicture(context, parent, ask, ClrUIGetFields(context)->rollupPaintImage, true);
}

int ClrLoadPaintImage(ClrUIContext *context, HWND parent, int ask) {
    return context != nullptr && LoadPicture(context, parent, ask, ClrUIGetFields(context)->dialogPaintImage, false);
}

// Without ask the picture goes to the path the context answers. The path is stored in the context
// after a successful write, so a failed one leaves the old path in place.
int ClrSavePaintImage(ClrUIContext *context, HWND parent, int ask) {
    if (context == nullptr) return 0;
    BmpImage *image = ClrUIGetFields(context)->dialogPaintImage;
    if (image == nullptr) return 0;
    char path[MAX_PATH * 2] = "";
    PalGetFilePath(context, path, MAX_PATH);
    if (ask) {
        char chosen[MAX_PATH + 1];
        if (!ClrFileDialogKind(CLR_FD_SAVE_IMAGE, path, parent, 0, 0, "", chosen, nullptr)) return 0;
        CopyText(path, chosen, sizeof path);
    }
    if (ClrBmpWrite(image, path) != 0) return 0;
    PalSetFilePath(context, path);
    return 1;
}
