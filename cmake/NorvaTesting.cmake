# GoogleTest from the sources Debian installs, built with the cross compiler, and one
# ctest entry per test program. Each test runs in its own working folder, since the
# engine writes its log into the current directory.
if(NORVA_TESTS)
    enable_testing()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    # Python writes fixtures and reference files that test programs read: a test without
    # them fails, so the tests are not configured without it (scripts/setup.sh installs it).
    find_package(Python3 COMPONENTS Interpreter REQUIRED)

    # One precompiled header for every test program: windows.h, the standard headers the
    # tests use most and GoogleTest take about half of a test's parse. Its target compiles
    # nothing else; each test reuses it (norva_add_test). Only system headers go in, so the
    # header's text, and the compiler cache's key, is the same in every clone.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/norva_testpch.cpp CONTENT "// Carries the tests' precompiled header.\n")
    add_library(norva_testpch OBJECT ${CMAKE_BINARY_DIR}/norva_testpch.cpp)
    target_link_libraries(norva_testpch PRIVATE GTest::gtest)
    target_precompile_headers(norva_testpch PRIVATE
        <windows.h> <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <fstream>
        <functional> <map> <memory> <random> <set> <sstream> <string> <vector> <gtest/gtest.h>)
    # The tests' own code compiles at -O1, an eighth less compiler time per unit than -O2;
    # the libraries and programs they test keep -O2. Every target that reuses the header
    # takes the same level.
    set(NORVA_TEST_OPTIMISE -O1)
    target_compile_options(norva_testpch PRIVATE ${NORVA_TEST_OPTIMISE})
endif()

# A hung test must not eat the whole run: at the end of every folder that adds tests,
# each test there without a TIMEOUT of its own (a Python checker, say) gets this one
# (norva_finish_tests).
# The slowest program takes about half a minute on a loaded machine.
set(NORVA_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run unless it sets its own TIMEOUT")

function(norva_finish_tests)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(t ${tests})
        get_test_property(${t} TIMEOUT timeout)
        if(NOT timeout)
            set_tests_properties(${t} PROPERTIES TIMEOUT ${NORVA_TEST_TIMEOUT})
        endif()
        # Tells scripts/wine-run.sh to keep an input test to its lane (norva_test_uses_input).
        get_test_property(${t} RESOURCE_GROUPS groups)
        if(groups STREQUAL "display:1")
            set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT NORVA_INPUT_TEST=1)
        endif()
    endforeach()
endfunction()

# Runs norva_finish_tests once at the end of the calling folder.
function(norva_defer_finish)
    get_property(deferred DIRECTORY PROPERTY NORVA_TESTS_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY NORVA_TESTS_DEFERRED TRUE)
        cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL norva_finish_tests)
        cmake_language(DEFER DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} CALL norva_batch_tests)
    endif()
endfunction()

# The C++ sources of a test program of several compile a batch at a time
# (cmake/NorvaBatches.cmake). A test source whose file-local names another source of its
# program also defines keeps them in a namespace named after its file.
set(NORVA_TEST_BATCH_BYTES 120000 CACHE STRING "Bytes of test sources compiled as one unit (0: no batches)")

# Batches the test programs of the calling folder (norva_test_program), at its end.
function(norva_batch_tests)
    get_property(programs DIRECTORY PROPERTY NORVA_TEST_PROGRAMS)
    foreach(program ${programs})
        norva_batch_sources(${program} ${NORVA_TEST_BATCH_BYTES} norva_batch_tests)
    endforeach()
endfunction()

# norva_add_test(NAME SOURCES ... [LIBS ...] [INCLUDES folder...]): nothing without the
# tests, so callers need not ask. A program named in a norva_test_group goes into its group.
function(norva_add_test name)
    if(NOT NORVA_TESTS)
        return()
    endif()
    norva_defer_finish()
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testwork/${name})
    get_property(group DIRECTORY PROPERTY NORVA_TEST_GROUP_OF_${name})
    if(group)
        target_sources(${group} PRIVATE ${T_SOURCES})
        if(T_INCLUDES)
            target_include_directories(${group} PRIVATE ${T_INCLUDES})
        endif()
        target_link_libraries(${group} PRIVATE ${T_LIBS})
        foreach(source ${T_SOURCES})
            get_filename_component(file ${source} NAME)
            set_property(DIRECTORY APPEND PROPERTY NORVA_TEST_GROUP_TABLE_${group} "    {\"${file}\", \"${name}\"},\n")
        endforeach()
        set_property(DIRECTORY APPEND PROPERTY NORVA_TEST_GROUP_ADDED_${group} ${name})
        # "if(TARGET name)" still holds; a setting made on the old program or its ctest
        # entry (there is none) stops configure rather than go astray.
        add_executable(${name} ALIAS ${group})
        return()
    endif()
    norva_test_program(${name} ${T_SOURCES})
    if(T_INCLUDES)
        target_include_directories(${name} PRIVATE ${T_INCLUDES})
    endif()
    target_link_libraries(${name} PRIVATE ${T_LIBS})
endfunction()

# norva_add_folder_tests(LIBS ... [FOLDERS ...] | GLOB pattern... LIBS ...): every
# <folder>/*_test.cpp of this folder's test folders (tests/ unless FOLDERS names others) is a
# test program linked with the libraries, with its resources (<name>.rc) and its further
# sources (<name>_<part>.cpp) beside it. With GLOB, every source the patterns match is a test
# program of that one source.
function(norva_add_folder_tests)
    cmake_parse_arguments(T "" "" "LIBS;FOLDERS;GLOB" ${ARGN})
    if(T_GLOB)
        file(GLOB sources CONFIGURE_DEPENDS ${T_GLOB})
        foreach(source ${sources})
            get_filename_component(name ${source} NAME_WE)
            norva_add_test(${name} SOURCES ${source} LIBS ${T_LIBS})
        endforeach()
        return()
    endif()
    if(NOT T_FOLDERS)
        set(T_FOLDERS tests)
    endif()
    foreach(folder ${T_FOLDERS})
        set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${folder})
        file(GLOB sources CONFIGURE_DEPENDS ${dir}/*_test.cpp)
        foreach(source ${sources})
            get_filename_component(name ${source} NAME_WE)
            file(GLOB parts CONFIGURE_DEPENDS ${dir}/${name}_*.cpp)
            set(rc ${dir}/${name}.rc)
            if(NOT EXISTS ${rc})
                set(rc)
            endif()
            norva_add_test(${name} SOURCES ${source} ${parts} ${rc} LIBS ${T_LIBS})
        endforeach()
    endforeach()
endfunction()

# norva_add_check(NAME PROGRAM COMMAND ...): a ctest entry that reads what test program
# PROGRAM left, run after it.
function(norva_add_check name program)
    add_test(NAME ${name} COMMAND ${ARGN})
    set_tests_properties(${program} PROPERTIES FIXTURES_SETUP ${name}_input)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_input)
endfunction()

# norva_add_bench(NAME LIB...): the program bench/NAME.cpp of this folder linked with LIB...,
# a benchmark or probe run by hand or by scripts/bench.sh: no test.
function(norva_add_bench name)
    add_executable(${name} bench/${name}.cpp)
    target_link_libraries(${name} PRIVATE ${ARGN})
endfunction()

# The program and its ctest entry, run in build/testwork/NAME.
function(norva_test_program name)
    add_executable(${name} ${ARGN})
    set_property(DIRECTORY APPEND PROPERTY NORVA_TEST_PROGRAMS ${name})
    target_link_libraries(${name} PRIVATE norva_testsupport norva_testexit GTest::gtest GTest::gmock)
    add_dependencies(${name} davevev)
    target_precompile_headers(${name} REUSE_FROM norva_testpch)
    target_compile_options(${name} PRIVATE ${NORVA_TEST_OPTIMISE})
    set(work ${CMAKE_BINARY_DIR}/testwork/${name})
    file(MAKE_DIRECTORY ${work})
    add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
    # The program's own main (testsupport/testmain.cpp) exits 1 on a failed case and 77
    # when a case skipped; scripts/wine-run.sh fails a program that ended without its
    # summary (one that died under Wine can still exit with 0). A failed case fails the
    # entry whatever the exit code.
    set_tests_properties(${name} PROPERTIES TIMEOUT ${NORVA_TEST_TIMEOUT}
        ENVIRONMENT "NORVA_SOURCE_DIR=${CMAKE_SOURCE_DIR};NORVA_BINARY_DIR=${CMAKE_BINARY_DIR}"
        SKIP_RETURN_CODE 77
        FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

# norva_test_group(GROUP PROGRAM...): the test programs PROGRAM..., added afterwards in this
# folder by norva_add_test, are built into one program GROUP with one ctest entry, so a run
# starts one process for all of them. Each case still runs in its own program's working
# folder and records its skips under that program's name (testsupport/testgroup.h); the
# cases keep their names. For programs that take no input, share no file and no test suite
# (a suite with cases of two programs stops the run): their cases run one after another in
# one process. Properties of the former programs' entries go on GROUP's, appended
# (set_property(TEST GROUP APPEND PROPERTY FIXTURES_SETUP ...)): several programs' fixtures
# meet there.
function(norva_test_group group)
    if(NOT NORVA_TESTS)
        return()
    endif()
    norva_defer_finish()
    norva_test_program(${group} ${CMAKE_CURRENT_BINARY_DIR}/${group}_programs.cpp)
    foreach(member ${ARGN})
        set_property(DIRECTORY PROPERTY NORVA_TEST_GROUP_OF_${member} ${group})
    endforeach()
    set_property(DIRECTORY PROPERTY NORVA_TEST_GROUP_MEMBERS_${group} ${ARGN})
    # A deferred call reads its variables when it runs: the name goes in as text.
    cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${CMAKE_CURRENT_SOURCE_DIR}]] CALL norva_finish_test_group [[${group}]])")
endfunction()

# norva_test_entry(VAR PROGRAM): VAR is the ctest entry that runs PROGRAM's cases in this
# folder: its group's, or its own.
function(norva_test_entry var program)
    get_property(group DIRECTORY PROPERTY NORVA_TEST_GROUP_OF_${program})
    if(group)
        set(${var} ${group} PARENT_SCOPE)
    else()
        set(${var} ${program} PARENT_SCOPE)
    endif()
endfunction()

# norva_test_step(NAME AFTER|BEFORE PROGRAM... AS FIXTURE COMMAND command...): a ctest entry
# NAME (a Python checker or fixture writer, say) that runs after the entries of PROGRAM...
# (norva_test_entry) have written what it reads (AFTER), or before they read what it writes
# (BEFORE); the fixture FIXTURE ties them. Other entries may name FIXTURE too.
function(norva_test_step name)
    cmake_parse_arguments(S "" "AS" "AFTER;BEFORE;COMMAND" ${ARGN})
    add_test(NAME ${name} COMMAND ${S_COMMAND})
    set(entries "")
    foreach(program ${S_AFTER} ${S_BEFORE})
        norva_test_entry(entry ${program})
        list(APPEND entries ${entry})
    endforeach()
    if(S_AFTER)
        set_property(TEST ${entries} APPEND PROPERTY FIXTURES_SETUP ${S_AS})
        set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED ${S_AS})
    else()
        set_property(TEST ${name} APPEND PROPERTY FIXTURES_SETUP ${S_AS})
        set_property(TEST ${entries} APPEND PROPERTY FIXTURES_REQUIRED ${S_AS})
    endif()
endfunction()

# norva_test_check(NAME PROGRAM FIXTURE PYTHON SCRIPT [INPUT...]): the check NAME, the
# folder's tests/SCRIPT run on PYTHON after PROGRAM's cases, reads each INPUT they left, or
# PROGRAM's working folder when none is given.
function(norva_test_check name program fixture python script)
    set(inputs ${ARGN})
    if(NOT inputs)
        set(inputs ${CMAKE_BINARY_DIR}/testwork/${program})
    endif()
    norva_test_step(${name} AFTER ${program} AS ${fixture}
                    COMMAND ${python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/${script} ${inputs})
endfunction()

# Writes GROUP's table of source files and programs once every member is in.
function(norva_finish_test_group group)
    get_property(members DIRECTORY PROPERTY NORVA_TEST_GROUP_MEMBERS_${group})
    get_property(added DIRECTORY PROPERTY NORVA_TEST_GROUP_ADDED_${group})
    foreach(member ${members})
        if(NOT member IN_LIST added)
            message(FATAL_ERROR "norva_test_group ${group}: no test program ${member} was added")
        endif()
    endforeach()
    get_property(table DIRECTORY PROPERTY NORVA_TEST_GROUP_TABLE_${group})
    string(REPLACE ";" "" table "${table}")
    file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${group}_programs.cpp CONTENT
"// Made by norva_test_group: the source files of test group ${group} and their programs.
#include \"testsupport/testgroup.h\"

namespace {

const testsupport::GroupMember kGroupTable[] = {
${table}};

struct GroupTableUse {
    GroupTableUse() { testsupport::UseTestGroup(kGroupTable, sizeof kGroupTable / sizeof kGroupTable[0]); }
} groupTableUse;

}  // namespace
" @ONLY)
endfunction()

# norva_add_test_run(NAME PROGRAM [FILTER gtest-filter] [ENV VAR=value ...])
# A further ctest entry that runs test program PROGRAM (added by norva_add_test) on the
# cases FILTER selects, in PROGRAM's working folder, judged like PROGRAM itself.
function(norva_add_test_run name program)
    if(NOT NORVA_TESTS)
        return()
    endif()
    cmake_parse_arguments(R "" "FILTER" "ENV" ${ARGN})
    norva_defer_finish()
    set(env "NORVA_SOURCE_DIR=${CMAKE_SOURCE_DIR};NORVA_BINARY_DIR=${CMAKE_BINARY_DIR}")
    if(R_FILTER)
        list(APPEND env "GTEST_FILTER=${R_FILTER}")
    endif()
    add_test(NAME ${name} COMMAND ${program} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testwork/${program})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${NORVA_TEST_TIMEOUT}
        ENVIRONMENT "${env};${R_ENV}" SKIP_RETURN_CODE 77 FAIL_REGULAR_EXPRESSION "\\[  FAILED  \\]")
endfunction()

# norva_test_split(PROGRAM PART CASES): the cases of test program PROGRAM that the gtest
# filter CASES selects run as a ctest entry PART of their own, judged and set up like
# PROGRAM's entry (lane, locks, fixtures, labels, environment, failure patterns), and
# PROGRAM's entry runs the rest. The two never run at once: they share PROGRAM's working
# folder. Call it after PROGRAM's entry has all its properties.
function(norva_test_split program part cases)
    if(NOT NORVA_TESTS)
        return()
    endif()
    get_test_property(${program} ENVIRONMENT env)
    set(rest "-${cases}")
    set(kept "")
    foreach(entry ${env})
        if(entry MATCHES "^GTEST_FILTER=-(.*)")
            set(rest "-${CMAKE_MATCH_1}:${cases}")
        elseif(entry MATCHES "^GTEST_FILTER=")
            message(FATAL_ERROR "norva_test_split: ${program} already runs only ${entry}")
        elseif(NOT entry MATCHES "^NORVA_(SOURCE|BINARY)_DIR=")
            list(APPEND kept ${entry})
        endif()
    endforeach()
    list(FILTER env EXCLUDE REGEX "^GTEST_FILTER=")
    set_tests_properties(${program} PROPERTIES ENVIRONMENT "${env};GTEST_FILTER=${rest}")
    norva_add_test_run(${part} ${program} FILTER ${cases} ENV ${kept})
    foreach(property RESOURCE_GROUPS RESOURCE_LOCK FIXTURES_REQUIRED FIXTURES_SETUP LABELS FAIL_REGULAR_EXPRESSION TIMEOUT)
        get_test_property(${program} ${property} value)
        if(value)
            set_tests_properties(${part} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
    set_property(TEST ${program} ${part} APPEND PROPERTY RESOURCE_LOCK testwork_${program})
endfunction()

# Tests that move the mouse, type or take the focus each run on an X display and a Wine
# desktop of their own (an input lane: scripts/test.sh starts the displays and gives ctest
# one "display" resource for each; scripts/wine-run.sh puts the program on its lane), so no
# other test's window catches their input or steals the focus, and lanes run side by side.
# Run by a ctest without the lanes' resource file, they take turns on the one display.
function(norva_test_uses_input)
    if(NORVA_TESTS)
        norva_defer_finish()
        set_tests_properties(${ARGN} PROPERTIES RESOURCE_GROUPS "display:1")
    endif()
endfunction()

# Tests that hold a long campaign (testsupport/campaign.h): the suite runs their seeded
# sample, scripts/long-tests.sh runs them again with NORVA_LONG_TESTS=1 for the full one.
function(norva_test_campaign)
    if(NORVA_TESTS)
        set_tests_properties(${ARGN} PROPERTIES LABELS campaign)
    endif()
endfunction()

# norva_test_campaign_shards(TEST PROGRAM COUNT): the long run of campaign TEST (an entry
# running test program PROGRAM) is shared among COUNT entries TEST_shardK side by side, each
# on every COUNT-th case (testsupport/campaign.h) in a copy of TEST's working folder
# (scripts/wine-run.sh); scripts/long-tests.sh runs them in place of TEST, and the suite
# leaves them out. Call it after TEST's entry has all its properties.
function(norva_test_campaign_shards test program count)
    if(NOT NORVA_TESTS)
        return()
    endif()
    norva_defer_finish()
    get_test_property(${test} ENVIRONMENT env)
    get_test_property(${test} WORKING_DIRECTORY work)
    set_property(TEST ${test} APPEND PROPERTY LABELS campaign-whole)
    math(EXPR last "${count} - 1")
    foreach(k RANGE ${last})
        set(shard ${test}_shard${k})
        add_test(NAME ${shard} COMMAND ${program} WORKING_DIRECTORY ${work})
        set_tests_properties(${shard} PROPERTIES ENVIRONMENT "${env};NORVA_CAMPAIGN_SHARD=${k}/${count}"
            SKIP_RETURN_CODE 77 LABELS "campaign;campaign-shard")
        foreach(property RESOURCE_GROUPS FIXTURES_REQUIRED FAIL_REGULAR_EXPRESSION TIMEOUT)
            get_test_property(${test} ${property} value)
            if(value)
                set_tests_properties(${shard} PROPERTIES ${property} "${value}")
            endif()
        endforeach()
    endforeach()
endfunction()

# Tests that read damaged, mutated or random input validate every heap of the process after
# each case (testsupport/heapcheck.h). They run under Wine's heap checks, and what those
# report fails them as a failed case does: a damaged block found by a validation
# ("err:heap"), a block freed twice or not a block ("warn:heap"). Call it after any
# set_tests_properties(... ENVIRONMENT ...) of the same test, which would replace it. A name
# that is no test stops configure: a misspelt one would leave its test unchecked.
function(norva_test_heap_checks)
    if(NORVA_TESTS)
        foreach(t ${ARGN})
            if(NOT TEST ${t})
                message(FATAL_ERROR "norva_test_heap_checks: no test named ${t}")
            endif()
            set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "WINEDEBUG=warn+heap")
            set_property(TEST ${t} APPEND PROPERTY FAIL_REGULAR_EXPRESSION "err:heap" "warn:heap")
        endforeach()
    endif()
endfunction()

# The checkers the tests need. With the tests on, configure stops at the first one that is
# missing, naming it and where it comes from: no check drops out of the suite quietly.
# scripts/setup.sh installs every one of them.
function(norva_requirement_missing what source)
    if(NORVA_TESTS)
        message(FATAL_ERROR "The tests need ${what}, which this machine lacks. It comes from ${source}, "
                "which scripts/setup.sh installs (run it as root); or configure with -DNORVA_TESTS=OFF "
                "to build the programs without the tests.")
    endif()
endfunction()

# norva_require_program(VAR NAME DEBIAN package): VAR (a cache entry) is the program's path.
function(norva_require_program var name)
    cmake_parse_arguments(R "" "" "DEBIAN" ${ARGN})
    find_program(${var} ${name})
    if(NOT ${var})
        norva_requirement_missing("the program ${name}" "the Debian package ${R_DEBIAN}")
    endif()
endfunction()

# norva_require_python(VAR MODULES module... DEBIAN package...): VAR is a Python 3 that
# imports every module. Debian's own python3 comes first: setup.sh installs the modules
# there.
function(norva_require_python var)
    cmake_parse_arguments(R "" "" "MODULES;DEBIAN" ${ARGN})
    string(REPLACE ";" ", " modules "${R_MODULES}")
    # One probe for each set of modules, however many folders ask for it.
    get_property(probed GLOBAL PROPERTY "NORVA_PYTHON_FOR ${modules}" SET)
    if(probed)
        get_property(found GLOBAL PROPERTY "NORVA_PYTHON_FOR ${modules}")
    else()
        set(found "")
        foreach(candidate /usr/bin/python3 ${Python3_EXECUTABLE})
            if(NOT found AND EXISTS ${candidate})
                execute_process(COMMAND ${candidate} -c "import ${modules}" RESULT_VARIABLE missing
                                OUTPUT_QUIET ERROR_QUIET)
                if(missing EQUAL 0)
                    set(found ${candidate})
                endif()
            endif()
        endforeach()
        set_property(GLOBAL PROPERTY "NORVA_PYTHON_FOR ${modules}" "${found}")
    endif()
    if(NOT found)
        string(REPLACE ";" " " packages "${R_DEBIAN}")
        norva_requirement_missing("a python3 that imports ${modules}" "the Debian packages ${packages}")
    endif()
    set(${var} ${found} PARENT_SCOPE)
endfunction()

# norva_require_path(PATH WHAT description DEBIAN package | FROM source): a data file or
# folder a check reads.
function(norva_require_path path)
    cmake_parse_arguments(R "" "WHAT;DEBIAN;FROM" "" ${ARGN})
    if(NOT EXISTS ${path})
        if(R_DEBIAN)
            set(R_FROM "the Debian package ${R_DEBIAN}")
        endif()
        norva_requirement_missing("${R_WHAT} (${path})" "${R_FROM}")
    endif()
endfunction()

# Every folder's Python checks run on this interpreter unless they need modules of their own.
if(NORVA_TESTS)
    find_package(Python3 COMPONENTS Interpreter QUIET)
    if(NOT Python3_Interpreter_FOUND)
        norva_requirement_missing("a python3 interpreter" "the Debian package python3")
    endif()
endif()

# The npm packages some checks read, installed by scripts/setup.sh outside the source tree.
set(NORVA_NPM_DIR /var/cache/norva/npm CACHE PATH "Folder whose node_modules holds the tests' npm packages")
