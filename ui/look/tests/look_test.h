// Private to the look test program: the fixture and helpers its sources share.
#ifndef LOOK_TEST_H
#define LOOK_TEST_H

#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/look/look.h"
#include "ui/look/tests/look_test_ids.h"
#include "testsupport/privreg.h"
#include "testsupport/surface.h"

namespace looktest {

using testsupport::DibSurface;

HINSTANCE Self();

constexpr COLORREF kMagenta = RGB(255, 0, 255);  // the untouched background

COLORREF Sys(int index);

COLORREF Text();

COLORREF Shadow();

COLORREF Face();

COLORREF Light();

COLORREF Frame();

// A colour-table value 0x00RRGGBB as a COLORREF.
COLORREF FromTable(uint32_t rrggbb);

std::string Hex(COLORREF c);

typedef std::map<char, COLORREF> Legend;

// Compares the surface from (x0, y0) with a picture, one character a pixel ('?'
// not checked). Mismatching pixels show as 'X' in the picture the failure prints.
void ExpectPicture(const DibSurface &s, int x0, int y0, const std::vector<std::string> &rows,
                   const Legend &legend);

bool SamePixels(const DibSurface &a, const DibSurface &b);

bool EqualRect(const RECT &a, const RECT &b);

std::string RectText(const RECT &r);

// The colours the test sets in place of the system's to tell every role apart.
void UseColours(std::vector<std::pair<int, COLORREF>> colours);

void RegisterSpinClass();  // the window class of the test dialog's spin

// Every test starts the look as the library start-up does, with this program as
// the resource module, and stops it again.
class Look : public ::testing::Test {
protected:
    void SetUp() override {
        MemInit();
        UtilSetResourceModule(Self());
        RegisterSpinClass();
        UiLookInit();
        set_ = Ui3DInit(Self());
        ASSERT_NE(set_, 0u);
    }
    void TearDown() override {
        Ui3DTerm(set_);
        UiLookTerm();
        UiSetSysColorsForTest(nullptr, nullptr, 0);
        UtilSetResourceModule(nullptr);
        MemTerm();
    }
    MemHandle set_ = 0;
};

}  // namespace looktest

#endif
