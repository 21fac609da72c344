# Test programs of the filter host services.
file(GLOB NORVA_FILTERS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
foreach(test_source ${NORVA_FILTERS_TESTS})
    get_filename_component(test_name ${test_source} NAME_WE)
    norva_add_test(${test_name} SOURCES ${test_source} LIBS norva_filters)
endforeach()

# A filter library whose entry faults on purpose, beside the guard's test program.
add_library(guardprobe SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/guardprobe.cpp)
target_include_directories(guardprobe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
# Undecorated export names, as filter libraries carry them.
target_link_options(guardprobe PRIVATE -Wl,--kill-at)
set_target_properties(guardprobe PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(fltguard_test guardprobe)

# The record layouts the guard's test writes, against the protocol's tables in Python.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_FOUND)
    add_test(NAME filters_layout_py
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout_check.py
                ${CMAKE_BINARY_DIR}/testwork/fltguard_test/fltlayout.txt)
    set_tests_properties(fltguard_test PROPERTIES FIXTURES_SETUP filters_layout)
    set_tests_properties(filters_layout_py PROPERTIES FIXTURES_REQUIRED filters_layout)
endif()

# The clipboard is one per display: tests that put data on it take turns.
set_tests_properties(genclip_test PROPERTIES RESOURCE_LOCK clipboard)

# Colour range masks of random images against numpy.
norva_find_numpy_python(filters_numpy)
if(filters_numpy)
    add_test(NAME filters_colrange_py
        COMMAND ${filters_numpy} ${CMAKE_CURRENT_SOURCE_DIR}/tests/colrange_check.py
                ${CMAKE_BINARY_DIR}/testwork/colrange_test/colrange.bin)
    set_tests_properties(colrange_test PROPERTIES FIXTURES_SETUP filters_colrange)
    set_tests_properties(filters_colrange_py PROPERTIES FIXTURES_REQUIRED filters_colrange)
endif()

# The local OLE server the import's test registers for a file type of its own.
add_executable(pictureserver ${CMAKE_CURRENT_SOURCE_DIR}/tests/pictureserver.cpp)
target_link_libraries(pictureserver PRIVATE ole32 oleaut32 uuid user32)
set_target_properties(pictureserver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(oleimport_test pictureserver)

# Image drawing on forced 8-, 4- and 1-bit displays against numpy.
if(filters_numpy)
    add_test(NAME filters_drawimage_py
        COMMAND ${filters_numpy} ${CMAKE_CURRENT_SOURCE_DIR}/tests/drawimage_check.py
                ${CMAKE_BINARY_DIR}/testwork/drawimage_test/drawimage.bin)
    set_tests_properties(drawimage_test PROPERTIES FIXTURES_SETUP filters_drawimage)
    set_tests_properties(filters_drawimage_py PROPERTIES FIXTURES_REQUIRED filters_drawimage)
endif()

# DrawImageRect against ImageMagick (tests/run_drawimage_bench.sh): not a test.
add_executable(drawimage_bench ${CMAKE_CURRENT_SOURCE_DIR}/tests/drawimage_bench.cpp)
target_link_libraries(drawimage_bench PRIVATE norva_filters)
set_target_properties(drawimage_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The test filter library the manager's test lists in its NORVAFLT.INI.
add_library(hostprobe SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/hostprobe.cpp)
target_include_directories(hostprobe PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_options(hostprobe PRIVATE -Wl,--kill-at)
set_target_properties(hostprobe PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(TARGET fltmanager_test)
    add_dependencies(fltmanager_test hostprobe)
    target_include_directories(fltmanager_test PRIVATE ${CMAKE_SOURCE_DIR}/services/tests
                               ${CMAKE_SOURCE_DIR}/udx/tests)
endif()

# File-type detection over the corpus detect_corpus.py writes.
if(Python3_FOUND)
    add_test(NAME filters_detect_corpus_py
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/detect_corpus.py
                ${CMAKE_BINARY_DIR}/testwork/fltdetect_test/corpus)
    set_tests_properties(filters_detect_corpus_py PROPERTIES FIXTURES_SETUP filters_detect_corpus)
    set_tests_properties(fltdetect_test PROPERTIES FIXTURES_REQUIRED filters_detect_corpus)
endif()

if(TARGET rasteropts_test)
    target_include_directories(rasteropts_test PRIVATE ${CMAKE_SOURCE_DIR}/services/tests)
endif()
