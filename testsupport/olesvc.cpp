#include "testsupport/olesvc.h"

#include <windows.h>

namespace testsupport {

bool WaitForOleService(std::string *why) {
    static int s_state = 0;  // 0 not known, 1 serving, -1 not
    if (s_state == 0) {
        int nServing = 0;
        DWORD start = ::GetTickCount();
        while (nServing < 2 && ::GetTickCount() - start < 30000) {
            // Wine's service listens on this pipe once it serves (its status in the
            // service manager is not to be trusted: it changes back and forth).
            bool serving = ::WaitNamedPipeA("\\\\.\\pipe\\lrpc\\irpcss", 100) != FALSE;
            nServing = serving ? nServing + 1 : 0;
            if (!serving) {
                SC_HANDLE scm = ::OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
                SC_HANDLE svc = scm != nullptr ? ::OpenServiceA(scm, "RpcSs", SERVICE_START) : nullptr;
                if (svc != nullptr) ::StartServiceA(svc, 0, nullptr);
                if (svc != nullptr) ::CloseServiceHandle(svc);
                if (scm != nullptr) ::CloseServiceHandle(scm);
            }
            if (nServing < 2) ::Sleep(250);
        }
        s_state = nServing >= 2 ? 1 : -1;
    }
    if (s_state < 0 && why != nullptr) *why = "OLE's service (RpcSs) does not serve in this Wine session";
    return s_state > 0;
}

}  // namespace testsupport
