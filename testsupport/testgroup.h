// Several test programs of one folder built into one (norva_test_group in
// cmake/NorvaTesting.cmake), so that a run starts one process instead of many. Each case
// still runs in the working folder of the program it came from (build/testwork/<program>),
// where its fixtures and its checkers' files are, and its skips are recorded under that
// program's name.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// One source file of a group and the program it used to be.
struct GroupMember {
    const char *file;     // the source's file name, no folder
    const char *program;  // the program name, and its working folder's name
};

// Called once by the group's generated table (before main): from then on each case runs in
// its program's folder beside the group's own (build/testwork). The table names no folder,
// so it compiles the same in every clone and build folder.
void UseTestGroup(const GroupMember *members, int count);

// The program a case belongs to: its group member's name in a group, else empty.
std::string GroupProgramOf(const testing::TestInfo &info);

}  // namespace testsupport
