// The class library's application and the resource library, as the filter dialogs' tests
// start them once for the whole program.
#ifndef NORVA_FILTERS_UI_TESTS_DIALOGENV_H
#define NORVA_FILTERS_UI_TESTS_DIALOGENV_H

#include <gtest/gtest.h>
#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/framework.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace dialogtest {

class App : public CWinApp {
public:
    explicit App(const char *name) : CWinApp(name) {}
};

inline testfiles::ResourceLibrary *g_resources = nullptr;

// Dialogs load their templates from the resource library; some also need the number
// boxes registered by the program.
class Environment : public ::testing::Environment {
public:
    explicit Environment(bool numberBoxes) : numberBoxes_(numberBoxes) {}
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        g_resources = new testfiles::ResourceLibrary();
        AfxSetResourceHandle(UtilGetResourceModule());
        if (numberBoxes_) NumboxRegisterClass();
    }
    void TearDown() override {
        if (numberBoxes_) NumboxUnregisterClass();
        delete g_resources;
        g_resources = nullptr;
        AfxWinTerm();
    }

private:
    bool numberBoxes_;
};

}  // namespace dialogtest

#endif
