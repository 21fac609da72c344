/* Assertions and error boxes. The error-box texts are loaded once into fixed
 * buffers; every text written here is cut to its buffer. */
#include "base/errbox.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/config.h"
#include "resources/resource.h"
#include "base/uimsgbox.h"
#include "base/utillib.h"

namespace {

// Used when the resource module lacks a text, so that a box still tells the code,
// the module and the line.
const char kDefaultCaption[] = "%s Error %d (%s, %d)";
const char kDefaultMemory[] = "Not enough memory to complete the operation.";
const char kDefaultArgument[] = "An internal error occurred: an index or argument is out of range.";

char errbox_caption[80];
char errbox_memory[80];
char errbox_argument[80];
char errbox_program[32];
bool errbox_caption_builtin = true;
int errbox_loads = 0;

// Loads a string into its buffer; false (and the fallback) when it is missing.
bool LoadText(UINT id, char *buffer, int size, const char *fallback) {
    if (LoadStringA(UtilGetResourceModule(), id, buffer, size) > 0) return true;
    lstrcpynA(buffer, fallback, size);
    return false;
}

// Writes a formatted text cut to the buffer; the C runtime's own form leaves a
// cut text without its terminator.
template <class... Args>
void Format(char *buffer, size_t size, const char *format, Args... args) {
    snprintf(buffer, size, format, args...);
    buffer[size - 1] = '\0';
}

}  // namespace

int AssertFailed(const char *file, int line) {
    if (!file) file = "";
    char text[320];
    Format(text, sizeof text, "Assertion Failed: File %s, Line %d\n", file, line);
    OutputDebugStringA(text);
    if (!CfgGetAssert()) return 0;

    Format(text, sizeof text, "File %s, Line %d", file, line);
    HWND owner = GetActiveWindow();
    if (owner) owner = GetLastActivePopup(owner);
    int answer = UiMessageBox(owner, text, "Assertion Failed!",
                              MB_TASKMODAL | MB_SETFOREGROUND | MB_ICONSTOP | MB_ABORTRETRYIGNORE);
    if (answer == IDIGNORE) return 0;
    if (answer == IDRETRY) return 1;
    ExitProcess(1);
}

void ErrorBoxInit(void) {
    errbox_caption_builtin =
        !LoadText(IDS_ERRBOX_CAPTION, errbox_caption, sizeof errbox_caption, kDefaultCaption);
    LoadText(IDS_ERRBOX_MEMORY, errbox_memory, sizeof errbox_memory, kDefaultMemory);
    LoadText(IDS_ERRBOX_ARGUMENT, errbox_argument, sizeof errbox_argument, kDefaultArgument);
    LoadText(IDS_ERRBOX_PROGRAM, errbox_program, sizeof errbox_program, "");
    errbox_loads++;
}

int ErrorBox(int code, const char *file, int line, const char *program, int memory) {
    // A report from before the services started still gets its texts.
    if (errbox_loads == 0) ErrorBoxInit();

    // Names up to 15 characters; the extension goes.
    char name[16];
    lstrcpynA(name, file ? file : "", sizeof name);
    if (char *dot = strchr(name, '.')) *dot = '\0';
    CharUpperA(name);

    char caption[80];
    Format(caption, sizeof caption, errbox_caption, program ? program : errbox_program, code, name, line);
    const char *shown = caption;
    // The built-in caption starts with the program name, which may be empty.
    if (errbox_caption_builtin)
        while (*shown == ' ') shown++;

    MessageBeep(MB_ICONHAND);
    return UiMessageBox(nullptr, memory ? errbox_memory : errbox_argument, shown,
                        MB_SYSTEMMODAL | MB_ICONSTOP | MB_OK);
}
