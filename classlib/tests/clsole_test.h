// Private to the OLE test program: helpers its sources share.
#ifndef CLSOLE_TEST_H
#define CLSOLE_TEST_H

#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/bmpfile.h"
#include "testsupport/containerrun.h"
#include "testsupport/olesvc.h"
#include "testsupport/surface.h"

#include "classlib/tests/oletestserver/oletestserver_ids.h"

namespace clsoletest {

using testsupport::KeyLog;

using testsupport::PumpAll;

using testsupport::RunProgram;

using testsupport::RunResult;

// Declares what the OLE tests share: a check that OLE is ready, the container program's path and
// its quoting, hex and registry reading, and a pair that turns text into global memory and back.
bool OleReady();

std::string ContainerExe();

std::string Quote(const std::string &s);

std::string Hex(const std::vector<BYTE> &bytes);

std::string RegValue(const std::string &key);

bool RegKeyExists(const std::string &key);

std::string Lower(std::string s);

// The block includes the terminating zero and is the caller's until handed on, as to
// CacheGlobalData.
HGLOBAL GlobalText(const char *text);

std::string GlobalString(HGLOBAL h);

}  // namespace clsoletest

#endif
