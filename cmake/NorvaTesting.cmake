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

# norva_add_test(NAME SOURCES ... [LIBS ...] [INCLUDES folder...]): nothing without the
# tests, so callers need not ask.
function(norva_add_test name)
    if(NOT NORVA_TESTS)
        return()
    endif()
    get_property(deferred DIRECTORY PROPERTY NORVA_TIMEOUTS_DEFERRED)
    if(NOT deferred)
        set_property(DIRECTORY PROPERTY NORVA_TIMEOUTS_DEFERRED TRUE)
        cmake_language(DEFER CALL norva_default_timeouts)
    endif()
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;INCLUDES" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    if(T_INCLUDES)
        target_include_directories(${name} PRIVATE ${T_INCLUDES})
    endif()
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
