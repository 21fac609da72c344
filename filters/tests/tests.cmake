# Test programs of the filter host services.
file(GLOB NORVA_FILTERS_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
foreach(test_source ${NORVA_FILTERS_TESTS})
    get_filename_component(test_name ${test_source} NAME_WE)
    norva_add_test(${test_name} SOURCES ${test_source} LIBS norva_filters)
endforeach()

# A filter library whose entry faults on purpose, beside the guard's test program.
add_library(guardprobe SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/guardprobe.cpp)

# Undecorated export names, as filter libraries carry them.
target_link_options(guardprobe PRIVATE -Wl,--kill-at)
set_target_properties(guardprobe PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(fltguard_test guardprobe)

# The record layouts the guard's test writes, against the protocol's tables in Python.
add_test(NAME filters_layout_py
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/layout_check.py
            ${CMAKE_BINARY_DIR}/testwork/fltguard_test/fltlayout.txt)
set_tests_properties(fltguard_test PROPERTIES FIXTURES_SETUP filters_layout)
set_tests_properties(filters_layout_py PROPERTIES FIXTURES_REQUIRED filters_layout)

# The clipboard is one per display: tests that put data on it take turns.
set_tests_properties(genclip_test PROPERTIES RESOURCE_LOCK clipboard)

# Colour range masks of random images against numpy.
norva_require_python(filters_numpy MODULES numpy DEBIAN python3-numpy)
add_test(NAME filters_colrange_py
    COMMAND ${filters_numpy} ${CMAKE_CURRENT_SOURCE_DIR}/tests/colrange_check.py
            ${CMAKE_BINARY_DIR}/testwork/colrange_test/colrange.bin)
set_tests_properties(colrange_test PROPERTIES FIXTURES_SETUP filters_colrange)
set_tests_properties(filters_colrange_py PROPERTIES FIXTURES_REQUIRED filters_colrange)

# The local OLE server the import's test registers for a file type of its own.
add_executable(pictureserver ${CMAKE_CURRENT_SOURCE_DIR}/tests/pictureserver.cpp)
target_link_libraries(pictureserver PRIVATE ole32 oleaut32 uuid user32)
set_target_properties(pictureserver PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
add_dependencies(oleimport_test pictureserver)

# Image drawing on forced 8-, 4- and 1-bit displays against numpy.
add_test(NAME filters_drawimage_py
    COMMAND ${filters_numpy} ${CMAKE_CURRENT_SOURCE_DIR}/tests/drawimage_check.py
            ${CMAKE_BINARY_DIR}/testwork/drawimage_test/drawimage.bin)
set_tests_properties(drawimage_test PROPERTIES FIXTURES_SETUP filters_drawimage)
set_tests_properties(filters_drawimage_py PROPERTIES FIXTURES_REQUIRED filters_drawimage)

# DrawImageRect against ImageMagick (tests/run_drawimage_bench.sh): not a test.
add_executable(drawimage_bench ${CMAKE_CURRENT_SOURCE_DIR}/tests/drawimage_bench.cpp)
target_link_libraries(drawimage_bench PRIVATE norva_filters)
set_target_properties(drawimage_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

# The test filter library the manager's test lists in its NORVAFLT.INI.
add_library(hostprobe SHARED ${CMAKE_CURRENT_SOURCE_DIR}/tests/hostprobe.cpp)

target_link_options(hostprobe PRIVATE -Wl,--kill-at)
set_target_properties(hostprobe PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(TARGET fltmanager_test)
    add_dependencies(fltmanager_test hostprobe)
    # The host table's print job slots hold the print run's calls, its progress slots the
    # progress window's.
    target_link_libraries(fltmanager_test PRIVATE norva_printrun norva_ui)

endif()

# File-type detection over the corpus detect_corpus.py writes.
add_test(NAME filters_detect_corpus_py
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/detect_corpus.py
            ${CMAKE_BINARY_DIR}/testwork/fltdetect_test/corpus)
set_tests_properties(filters_detect_corpus_py PROPERTIES FIXTURES_SETUP filters_detect_corpus)
set_tests_properties(fltdetect_test PROPERTIES FIXTURES_REQUIRED filters_detect_corpus)

# The project's own filter libraries (dlls/filters), installed by each test into a
# folder of its own through fltlibs_support.h.
foreach(t fltlibs_bmp_test fltlibs_meta_test fltlibs_probe_test fltlibs_detect_test)
    if(TARGET ${t})
        add_dependencies(${t} norva_filter_libraries)

    endif()
endforeach()
if(TARGET fltlibs_detect_test)
    target_link_libraries(fltlibs_detect_test PRIVATE norva_mfwriters)
endif()
# Pillow writes nothing here: it decodes the BMP files the script writes by hand, and
# reads the files the BMP filter writes; wmf2svg reads the exported Windows metafile.
norva_require_python(filters_pil_python MODULES PIL DEBIAN python3-pil)
norva_require_program(NORVA_WMF2SVG wmf2svg DEBIAN libwmf-bin)
if(TARGET fltlibs_bmp_test)
    set(fltlibs_corpus ${CMAKE_BINARY_DIR}/testwork/fltlibs_bmp_test/corpus)
    add_test(NAME filters_fltlibs_bmp_write_py
        COMMAND ${filters_pil_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltlibs_check.py bmp-write ${fltlibs_corpus})
    add_test(NAME filters_fltlibs_bmp_check_py
        COMMAND ${filters_pil_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltlibs_check.py bmp-check ${fltlibs_corpus})
    # The filter list as installation writes it.
    add_test(NAME filters_fltlibs_list_py
        COMMAND ${filters_pil_python} ${CMAKE_SOURCE_DIR}/dlls/filters/write_filter_list.py
                ${CMAKE_SOURCE_DIR}/dlls/filters/shipped_filters.txt ${CMAKE_SOURCE_DIR}/resources/fltlist.rc
                ${fltlibs_corpus}/NORVAFLT.INI)
    set_tests_properties(filters_fltlibs_bmp_write_py PROPERTIES FIXTURES_SETUP filters_fltlibs_corpus)
    set_tests_properties(filters_fltlibs_list_py PROPERTIES FIXTURES_SETUP filters_fltlibs_corpus
                         DEPENDS filters_fltlibs_bmp_write_py)
    set_tests_properties(fltlibs_bmp_test PROPERTIES FIXTURES_REQUIRED filters_fltlibs_corpus
                         FIXTURES_SETUP filters_fltlibs_bmp_out)
    set_tests_properties(filters_fltlibs_bmp_check_py PROPERTIES FIXTURES_REQUIRED filters_fltlibs_bmp_out)
endif()
if(TARGET fltlibs_meta_test)
    add_test(NAME filters_fltlibs_wmf_py
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltlibs_check.py wmf-check
                ${CMAKE_BINARY_DIR}/testwork/fltlibs_meta_test/export.wmf)
    set_tests_properties(fltlibs_meta_test PROPERTIES FIXTURES_SETUP filters_fltlibs_wmf)
    set_tests_properties(filters_fltlibs_wmf_py PROPERTIES FIXTURES_REQUIRED filters_fltlibs_wmf)
    add_test(NAME filters_fltlibs_wmf_text_py
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltlibs_check.py wmf-text-check
                ${CMAKE_BINARY_DIR}/testwork/fltlibs_meta_test/export_text_image.wmf)
    set_tests_properties(filters_fltlibs_wmf_text_py PROPERTIES FIXTURES_REQUIRED filters_fltlibs_wmf)
    add_test(NAME filters_fltlibs_wmf_font_py
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltlibs_check.py wmf-font-check
                ${CMAKE_BINARY_DIR}/testwork/fltlibs_meta_test/export_fonts.wmf)
    set_tests_properties(filters_fltlibs_wmf_font_py PROPERTIES FIXTURES_REQUIRED filters_fltlibs_wmf)
endif()

# The filter operations drive the probe library through the request API.
if(TARGET fltops_test)
    add_dependencies(fltops_test hostprobe)

endif()

# The operations over the project's own libraries: BMP files of fltlibs_check.py in,
# Pillow reads the exported files and fltops_e2e_check.py the RI files after.
if(TARGET fltops_e2e_test)
    add_dependencies(fltops_e2e_test norva_filter_libraries)

    set(fltops_e2e_checked ${CMAKE_BINARY_DIR}/testwork/fltops_e2e_test/checked)
    add_test(NAME filters_fltops_e2e_bmp_py
        COMMAND ${filters_pil_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltlibs_check.py bmp-check ${fltops_e2e_checked})
    add_test(NAME filters_fltops_e2e_ri_py
        COMMAND ${filters_pil_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltops_e2e_check.py ${fltops_e2e_checked})
    set_tests_properties(fltops_e2e_test PROPERTIES FIXTURES_REQUIRED filters_fltlibs_corpus
                         FIXTURES_SETUP filters_fltops_e2e_out)
    set_tests_properties(filters_fltops_e2e_bmp_py filters_fltops_e2e_ri_py PROPERTIES
                         FIXTURES_REQUIRED filters_fltops_e2e_out)
endif()

# The detectors and the BMP filter read mutated and damaged files under Wine's heap checks.
norva_test_heap_checks(fltdetect_test fltlibs_bmp_test)
norva_test_campaign(fltlibs_bmp_test)
