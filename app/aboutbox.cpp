/*
 * Fills an AboutBoxRequest with the module's icon, string ids and disk path, hands it to
 * AboutBoxShow and returns that call's result.
 */
#include "app/aboutbox.h"

#include "classlib/classlib.h"
#include "resources/resource.h"

namespace {

constexpr int kIconId = 128;

}  // namespace

int ShowAboutBox(HWND hWndOwner) {
    const HINSTANCE hResources = AfxGetResourceHandle();
    // The request holds a pointer to this local buffer, so that pointer is valid only until this
    // function returns.
    char szDiskPath[MAX_PATH] = "";
    ::LoadStringA(hResources, IDS_ABOUT_DISK_PATH, szDiskPath, sizeof(szDiskPath));
    // Value-initialised, so a field not set below is zero or null.
    AboutBoxRequest request = {};
    request.hWndOwner = hWndOwner;
    request.hIconModule = hResources;
    request.nIconId = kIconId;
    request.hStringModule = hResources;
    request.nCentredId = IDS_ABOUT_CENTRED;
    request.nTitleId = AFX_IDS_APP_TITLE;
    request.nNameId = IDS_ABOUT_NAME;
    request.nVersionFallbackId = IDS_ABOUT_VERSION_FALLBACK;
    request.nVersionId = IDS_ABOUT_VERSION;
    request.nBlock1FirstId = IDS_ABOUT_COPYRIGHT1;
    request.nBlock1Count = 2;
    request.nBlock2FirstId = IDS_ABOUT_NOTICE1;
    request.nBlock2Count = 5;
    request.pszExtraText = "";
    request.pszDiskPath = szDiskPath;
    request.pfnCallback = nullptr;
    return AboutBoxShow(&request);
}
