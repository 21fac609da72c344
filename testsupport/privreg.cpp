/*
 * Maps HKEY_LOCAL_MACHINE onto a key named by process id and instance count, deleted again on
 * destruction.
 */
#include "testsupport/privreg.h"

namespace testsupport {

PrivateMachineRegistry::PrivateMachineRegistry() {
    static int serial = 0;
    // The first instance in process 1234 ends in 1234.1.
    path_ = "Software\\NorvaTestMachine\\" + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++serial);
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &root_, nullptr) != ERROR_SUCCESS)
        return;
    active_ = RegOverridePredefKey(HKEY_LOCAL_MACHINE, root_) == ERROR_SUCCESS;
}

PrivateMachineRegistry::~PrivateMachineRegistry() {
    if (active_) RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    // Tested apart from active_: the key may exist though the override failed.
    if (root_) {
        RegCloseKey(root_);
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    }
}

}  // namespace testsupport
