#include "ui/framework/wprodinfo.h"

#include "classlib/classlib.h"

namespace {

WProductInfo g_productInfo{0, CString(), CString(), CString(), CString(), CString(), CString(), 0};

CString TextOf(LPCSTR psz) { return CString(psz != nullptr ? psz : ""); }

// Folders are joined to file names by plain concatenation, so each keeps one trailing
// backslash; an empty folder stays empty rather than becoming the root. The last
// character is found by walking, since a trail byte may look like a backslash.
CString FolderOf(LPCSTR psz) {
    CString folder = TextOf(psz);
    if (folder.IsEmpty()) return folder;
    LPCSTR last = folder;
    for (LPCSTR p = folder; *p != '\0'; p = CharNextA(p)) last = p;
    if (*last != '\\') folder += '\\';
    return folder;
}

}  // namespace

WProductInfoDesc::WProductInfoDesc()
    : m_pszConfigFile(nullptr),
      m_pszConfigDir(nullptr),
      m_pszSecondDir(nullptr),
      m_pszShortName(nullptr),
      m_pszProductName(nullptr),
      m_pszSecondId(nullptr),
      m_nNumber(0) {}

BOOL WProductInfo::Register(const WProductInfoDesc *pDesc) {
    WProductInfoDesc empty;
    if (pDesc == nullptr) pDesc = &empty;
    g_productInfo.m_strConfigFile = TextOf(pDesc->m_pszConfigFile);
    g_productInfo.m_strConfigDir = FolderOf(pDesc->m_pszConfigDir);
    g_productInfo.m_strSecondDir = FolderOf(pDesc->m_pszSecondDir);
    g_productInfo.m_strShortName = TextOf(pDesc->m_pszShortName);
    g_productInfo.m_strProductName = TextOf(pDesc->m_pszProductName);
    g_productInfo.m_strSecondId = TextOf(pDesc->m_pszSecondId);
    g_productInfo.m_nNumber = pDesc->m_nNumber;
    g_productInfo.m_bRegistered = 1;
    return TRUE;
}

const WProductInfo *WProductInfo::Get() { return g_productInfo.m_bRegistered ? &g_productInfo : nullptr; }

HINSTANCE WGetResourceInstance() { return AfxGetResourceHandle(); }

static int g_nToolTipsEnabled = 1;

int WGetToolTipsEnabled() { return g_nToolTipsEnabled; }
void WSetToolTipsEnabled(int nEnabled) { g_nToolTipsEnabled = nEnabled; }

LPCSTR WAppHelpFile() {
    CWinApp *pApp = AfxGetApp();
    if (pApp == nullptr) return nullptr;
    return pApp->m_pszHelpFilePath != nullptr ? pApp->m_pszHelpFilePath : "";
}
