// Set-up shared by the dialog, sheet and product tests: the framework started on the
// test program, wtestres.dll loaded as the resource library and, where a help file is
// named, every call of the help system recorded instead of a help window.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "base/base.h"

namespace wtest {

inline HMODULE g_hLibrary = nullptr;
inline HINSTANCE Library() { return reinterpret_cast<HINSTANCE>(g_hLibrary); }
inline HINSTANCE Program() { return ::GetModuleHandleA(nullptr); }

struct HelpCall {
    HWND hWnd;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
inline std::vector<HelpCall> g_helpCalls;
inline BOOL RecordHelp(HWND hWnd, const char *file, UINT command, ULONG_PTR data) {
    g_helpCalls.push_back({hWnd, file != nullptr ? file : "", command, data});
    return TRUE;
}

class LibraryEnvironment : public ::testing::Environment {
public:
    /* pszHelpFile: the application's help file, and help calls are recorded; nullptr
     * leaves help alone. */
    LibraryEnvironment(CWinApp *pApp, const char *pszHelpFile) : m_pApp(pApp), m_pszHelpFile(pszHelpFile) {}
    void SetUp() override {
        AfxWinInit(Program(), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        const char *dir = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(dir, nullptr);
        std::string path = std::string(dir) + "/bin/wtestres.dll";
        g_hLibrary = ::LoadLibraryA(path.c_str());
        ASSERT_NE(g_hLibrary, nullptr) << path;
        AfxSetResourceHandle(Library());
        if (m_pszHelpFile != nullptr) {
            m_pApp->m_pszHelpFilePath = m_pszHelpFile;
            HelpSetWinHelpHook(RecordHelp);
        }
    }
    void TearDown() override {
        if (m_pszHelpFile != nullptr) HelpSetWinHelpHook(nullptr);
        AfxWinTerm();
    }

private:
    CWinApp *m_pApp;
    const char *m_pszHelpFile;
};

}  // namespace wtest
