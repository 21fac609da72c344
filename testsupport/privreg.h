// Gives this process its own HKEY_LOCAL_MACHINE while alive: the predefined key is
// redirected to a fresh key under HKEY_CURRENT_USER, so tests that set machine
// settings (the configuration directory and the like) never see or disturb each
// other when ctest runs them side by side in one Wine prefix.
#pragma once
#include <windows.h>

#include <string>

namespace testsupport {

class PrivateMachineRegistry {
public:
    PrivateMachineRegistry();
    ~PrivateMachineRegistry();
    PrivateMachineRegistry(const PrivateMachineRegistry &) = delete;
    PrivateMachineRegistry &operator=(const PrivateMachineRegistry &) = delete;
    bool active() const { return active_; }

private:
    std::string path_;
    HKEY root_ = nullptr;
    bool active_ = false;
};

}  // namespace testsupport
