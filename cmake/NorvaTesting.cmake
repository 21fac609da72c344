# GoogleTest from the sources Debian installs, built with the cross compiler, and one
# ctest entry per test program. Each test runs in its own working folder, since the
# engine writes its log into the current directory.
if(NORVA_TESTS)
    enable_testing()
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()

# A hung test must not eat the whole run: at the end of every folder that adds tests,
# each test there without a TIMEOUT of its own (a Python checker, say) gets this one.
# The slowest program takes about half a minute on a loaded machine.
set(NORVA_TEST_TIMEOUT 300 CACHE STRING "Seconds a test may run unless it sets its own TIMEOUT")

function(norva_default_timeouts)
    get_property(tests DIRECTORY PROPERTY TESTS)
    foreach(t ${tests})
        get_test_property(${t} TIMEOUT timeout)
        if(NOT timeout)
            set_tests_properties(${t} PROPERTIES TIMEOUT ${NORVA_TEST_TIMEOUT})
        endif()
    endforeach()
endfunction()

# norva_add_test(NAME SOURCES ... [LIBS ...])
function(norva_add_test name)
    if(NOT NORVA_TESTS)
        return()
    endif()
    get_property(deferred DIRECTORY PROPERTY NORVA_TIMEOUTS_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY NORVA_TIMEOUTS_DEFERRED TRUE)
        cmake_language(DEFER CALL norva_default_timeouts)
    endif()
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} norva_testsupport norva_testexit GTest::gtest GTest::gmock)
    add_dependencies(${name} davevev)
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

# Tests that move the mouse, type or take the focus on the shared X display run alone,
# so no other test's window catches their input or steals the focus.
function(norva_test_uses_input)
    if(NORVA_TESTS)
        set_tests_properties(${ARGN} PROPERTIES RUN_SERIAL TRUE)
    endif()
endfunction()

# Tests that hold a long campaign (testsupport/campaign.h): the suite runs their seeded
# sample, scripts/long-tests.sh runs them again with NORVA_LONG_TESTS=1 for the full one.
function(norva_test_campaign)
    if(NORVA_TESTS)
        set_tests_properties(${ARGN} PROPERTIES LABELS campaign)
    endif()
endfunction()

# Tests that read damaged, mutated or random input validate every heap of the process after
# each case (testsupport/heapcheck.h). They run under Wine's heap checks, and what those
# report fails them as a failed case does: a damaged block found by a validation
# ("err:heap"), a block freed twice or not a block ("warn:heap"). Call it after any
# set_tests_properties(... ENVIRONMENT ...) of the same test, which would replace it. A name
# that is no test (its program was not built) is passed over.
function(norva_test_heap_checks)
    if(NORVA_TESTS)
        foreach(t ${ARGN})
            if(NOT TEST ${t})
                continue()
            endif()
            set_property(TEST ${t} APPEND PROPERTY ENVIRONMENT "WINEDEBUG=warn+heap")
            set_property(TEST ${t} APPEND PROPERTY FAIL_REGULAR_EXPRESSION "err:heap" "warn:heap")
        endforeach()
    endif()
endfunction()

# Sets VAR to a Python 3 that can import numpy (the reference checks need it), or to "".
function(norva_find_numpy_python var)
    set(found "")
    foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
        if(NOT found AND EXISTS ${candidate})
            execute_process(COMMAND ${candidate} -c "import numpy" RESULT_VARIABLE no_numpy OUTPUT_QUIET ERROR_QUIET)
            if(no_numpy EQUAL 0)
                set(found ${candidate})
            endif()
        endif()
    endforeach()
    set(${var} ${found} PARENT_SCOPE)
endfunction()

# Sets VAR to a Python 3 that can import cairo and numpy (the stroke and clip references
# need them), or to "".
function(norva_find_cairo_python var)
    set(found "")
    foreach(candidate ${Python3_EXECUTABLE} /usr/bin/python3)
        if(NOT found AND EXISTS ${candidate})
            execute_process(COMMAND ${candidate} -c "import cairo, numpy" RESULT_VARIABLE no_cairo
                            OUTPUT_QUIET ERROR_QUIET)
            if(no_cairo EQUAL 0)
                set(found ${candidate})
            endif()
        endif()
    endforeach()
    set(${var} ${found} PARENT_SCOPE)
endfunction()
