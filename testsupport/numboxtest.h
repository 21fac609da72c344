// Set-up shared by the number box tests: the program's resource library loaded for
// the box's texts and units, a fixed locale, and a parent window class whose procedure
// the test supplies to record what the box tells it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "classlib/classlib.h"
#include "base/base.h"

namespace numboxtest {

inline HMODULE g_resources = nullptr;

class ResourcesEnvironment : public ::testing::Environment {
public:
    ResourcesEnvironment(WNDPROC pfnParentProc, const char *pszParentClass)
        : m_pfnParentProc(pfnParentProc), m_pszParentClass(pszParentClass) {}
    void SetUp() override {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        const std::string path = std::string(bin ? bin : ".") + "/bin/davevev.dll";
        g_resources = LoadLibraryA(path.c_str());
        ASSERT_NE(g_resources, nullptr) << path;
        UtilSetResourceModule(g_resources);
        AfxSetResourceHandle(g_resources);
        UnitSetLocaleForTest(".", ",", "-", 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = m_pfnParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = m_pszParentClass;
        ASSERT_NE(RegisterClassA(&wc), 0);
    }

private:
    WNDPROC m_pfnParentProc;
    const char *m_pszParentClass;
};

inline std::string TextOf(HWND hWnd) {
    char buffer[256] = "";
    GetWindowTextA(hWnd, buffer, sizeof buffer);
    return buffer;
}

inline std::string Formatted(double internal, UnitKind unit, int decimals = 0) {
    const char *text = UnitFormatEx(internal, unit, 0.0, decimals);
    return text ? text : "";
}

}  // namespace numboxtest
