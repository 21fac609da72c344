// The page kit the program installs: see wpagekit.h.
#include "objects/wpagekit.h"

namespace {

WPageKit *g_pageKit = nullptr;

}  // namespace

void WSetPageKit(WPageKit *kit) { g_pageKit = kit; }

WPageKit *WGetPageKit() { return g_pageKit; }
