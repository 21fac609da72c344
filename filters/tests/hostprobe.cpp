// A test filter library entered only through the request and the host tables: at
// code 3 it compares the tables with the host's functions named in the probe record,
// at code 1 it draws through the forwarders of the draw table.
#include <windows.h>

#include <cstdint>

#include "fltprotocol.h"
#include "hostprobe.h"

namespace {

typedef int (*FolderCall)(char *, int);
typedef uint32_t (*Op1)(uint32_t, uint32_t);
typedef uint32_t (*Op0)(uint32_t);
typedef uint32_t (*Op3)(uint32_t, uint32_t, uint32_t, uint32_t);

uint32_t Run(uint32_t entry, uint32_t code, FilterRequest *request) {
    HostProbe *probe = reinterpret_cast<HostProbe *>(request->callerHandle);
    if (!probe) return 0;
    probe->entry = entry;
    const uint32_t *host = reinterpret_cast<const uint32_t *>(request->hostTable);
    const uint32_t *draw = reinterpret_cast<const uint32_t *>(request->drawTable);
    if (!host || !draw) {
        request->errorNumber = 24859;
        return 0;
    }
    if (code == 3) {
        probe->firstHostMismatch = -1;
        for (int s = 0; s < 139 && probe->firstHostMismatch < 0; ++s)
            if (host[s] != probe->expectedHost[s]) probe->firstHostMismatch = s;
        probe->firstDrawMismatch = -1;
        for (int s = 0; s < 56 && probe->firstDrawMismatch < 0; ++s) {
            const uint32_t want = probe->expectedDraw[s];
            const bool ok = want == kProbeAnyNonzero ? draw[s] != 0 : draw[s] == want;
            if (!ok) probe->firstDrawMismatch = s;
        }
        probe->drawSlot30 = draw[30];
        probe->drawSlot53 = draw[53];
        reinterpret_cast<FolderCall>(host[124])(probe->filtersDir, sizeof probe->filtersDir);
        return 1;
    }
    if (code == 1) {
        const uint32_t context = draw[0];
        probe->beginPage = reinterpret_cast<Op1>(draw[3])(context, 0x1234);
        probe->endPage = reinterpret_cast<Op0>(draw[4])(context);
        probe->slot1 = reinterpret_cast<Op1>(draw[1])(context, 5);
        probe->slot16 = reinterpret_cast<Op3>(draw[16])(context, 1, 2, 3);
        return 1;
    }
    request->errorNumber = 24859;
    return 0;
}

}  // namespace

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry(uint32_t code, FilterRequest *request) {
    return Run(0, code, request);
}

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry07(uint32_t code, FilterRequest *request) {
    return Run(7, code, request);
}
