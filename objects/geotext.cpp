// Stand-in until the graphic object model is built: the environment is only
// remembered, and the own one is an empty placeholder.
#include "geotext.h"

#include <new>

struct WTextEnvironment {
    int unused;
};

namespace {
WTextEnvironment *g_environment = nullptr;
bool g_ownEnvironment = false;
}  // namespace

void WGeoText::InitTextEnvironment(WTextEnvironment *environment) {
    if (environment != nullptr) {
        if (g_ownEnvironment) delete g_environment;
        g_environment = environment;
        g_ownEnvironment = false;
    } else if (g_environment == nullptr) {
        g_environment = new (std::nothrow) WTextEnvironment{0};
        g_ownEnvironment = g_environment != nullptr;
    }
}

void WGeoText::ExitTextEnvironment() {
    if (g_ownEnvironment) delete g_environment;
    g_environment = nullptr;
    g_ownEnvironment = false;
}
