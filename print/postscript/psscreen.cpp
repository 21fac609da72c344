/*
 * Halftone screens pass through here in two steps: a drawing record becomes a PsScreen, and the
 * PsScreen becomes operands and an operator in the job's output. A named procedure's body is sent
 * ahead of the operator that refers to it. Counted text goes through the raw writer, which writes
 * nothing once the job has failed.
 */
#include "print/postscript/psscreen.h"

#include <cstring>

#include "base/base.h"
#include "print/procs/psprocs.h"
#include "print/postscript/pswriter.h"

void PsConvertScreenRecord(const HalftoneScreen *screen, PsScreen *out) {
    // Function 2 with the switch set gives 0x82, so a reader has to mask with 0x7F before
    // comparing kinds.
    out->kind = static_cast<uint8_t>((screen->function & 0x7F) | (screen->screenSwitch ? 0x80 : 0));
    out->angle = screen->angle * 1e-6;
    out->frequency = screen->frequency;
    out->atom = screen->procedure;
}

void PsWriteHalftoneScreen(PrintJobRecord *job, const PsScreen *screen, char letter) {
    const double angle = (job->printOptions & (1u << 10)) ? screen->angle : -screen->angle;
    const double frequency = screen->frequency;
    switch (screen->kind & 0x7F) {
    case 0:
        // The document's own default is spelled out as a dot screen; a fill or outline only passes
        // 0 in place of the 1 that follows an explicit screen.
        if (letter == 'D')
            PsPrintf(job, "%.14g %.14g /@dot @%c\r\n", frequency, angle, letter);
        else
            PsPrintf(job, "0 @%c\r\n", letter);
        break;
    case 1:
    case 2:
        PsPrintf(job, "%.14g %.14g %s ", frequency, angle, (screen->kind & 0x7F) == 1 ? "/@dot" : "/@lin");
        if (letter != 'D') PsPrintf(job, "1 ");
        PsPrintf(job, "@%c\r\n", letter);
        break;
    case 3: {
        if (MemHandle body = PsProcsReadBody(screen->atom)) {
            if (const void *text = MemLock(body, 0)) {
                PsWriteRaw(job, text);
                MemUnlock(body);
            }
            MemFree(body);
        }
        char name[160] = {};
        // Without a name there is nothing to select, so no operator is written even if the body
        // has gone out.
        if (!PsProcsGetName(screen->atom, name) || !name[0]) break;
        PsPrintf(job, "%.14g %.14g %s ", frequency, angle, name + 1);
        if (letter != 'D') PsPrintf(job, "1 ");
        PsPrintf(job, "@%c\r\n", letter);
        break;
    }
    default: break;
    }
}

void PsWriteRaw(PrintJobRecord *job, const void *countedText) {
    if (!job || job->failed || !countedText) return;
    uint16_t count;
    std::memcpy(&count, countedText, 2);
    PsWriteBytes(job, static_cast<const char *>(countedText) + 2, count);
}
