# Tests of the proofing folder. Python writers make the auto-correct lists before
# acorrect_test runs; pyphen gives the hyphenation points CheckWord must find; the
# settings file that proofini_test leaves is read back with configparser.
if(NOT NORVA_TESTS)
    return()
endif()
set(tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)

foreach(name acorrect_test proofini_test proofmgr_test)
    norva_add_test(${name} SOURCES ${tests_dir}/${name}.cpp LIBS norva_textdlg)

    add_dependencies(${name} vkxtpr60)
endforeach()

# The character sheet, its pages and the face lists, driven under the display.
norva_add_test(charsheet_test SOURCES ${tests_dir}/charsheet_test.cpp LIBS norva_textdlg)

# A dropped-down face list closes when another window takes the focus.
norva_test_uses_input(charsheet_test)
# The alignment page and the placement dialog run as an entry of their own, on another lane.
norva_test_split(charsheet_test charsheet_align_test "AlignPage.*:PlacementDialog.*")

# The font-name combo box made by a toolbar's item table.
norva_add_test(fontcombobar_test SOURCES ${tests_dir}/fontcombobar_test.cpp LIBS norva_textdlg)

add_test(NAME acorrect_files_py
         COMMAND ${Python3_EXECUTABLE} ${tests_dir}/acorrect_files.py ${CMAKE_BINARY_DIR}/testwork/acorrect_test/lists)
set_tests_properties(acorrect_files_py PROPERTIES FIXTURES_SETUP acorrect_lists)
set_tests_properties(acorrect_test PROPERTIES FIXTURES_REQUIRED acorrect_lists)

add_test(NAME proofini_read_py
         COMMAND ${Python3_EXECUTABLE} ${tests_dir}/proofini_read.py ${CMAKE_BINARY_DIR}/testwork/proofini_test/export
                 ${CMAKE_SOURCE_DIR}/resources/proofing.rc)
set_tests_properties(proofini_test PROPERTIES FIXTURES_SETUP proofini_export)
set_tests_properties(proofini_read_py PROPERTIES FIXTURES_REQUIRED proofini_export)

# pyphen over the system's pattern file answers the hyphenation cases.
# (The word list and the patterns the proofing data are made from are required in
# dlls/proofing/CMakeLists.txt.)
norva_require_python(pyphen_python MODULES pyphen DEBIAN python3-pyphen)
add_test(NAME hyphen_ref_py
         COMMAND ${pyphen_python} ${tests_dir}/hyphen_ref.py ${NORVA_PROOF_DATA_DIR}/pamer16.dat
                 ${NORVA_PROOF_PATTERNS} ${CMAKE_BINARY_DIR}/testwork/proofmgr_test/hyphen_cases.txt)
set_tests_properties(hyphen_ref_py PROPERTIES FIXTURES_SETUP hyphen_cases)
set_tests_properties(proofmgr_test PROPERTIES FIXTURES_REQUIRED hyphen_cases)

# The font mapper's dialog, driven by messages posted while it runs modally; it shares the
# font mapper's test set-up (graphics/fonts/tests/fmtestdata.h).
norva_add_test(fmapdlg_test SOURCES ${tests_dir}/fmapdlg_test.cpp LIBS norva_textdlg)

# The text columns dialog: its rules against the Python port's seeded cases.
norva_add_test(columnsdlg_test SOURCES ${tests_dir}/columnsdlg_test.cpp LIBS norva_textdlg)

add_test(NAME columns_ref_py
         COMMAND ${Python3_EXECUTABLE} ${tests_dir}/columns_ref.py ${CMAKE_BINARY_DIR}/testwork/columnsdlg_test/columns_cases.txt)
set_tests_properties(columns_ref_py PROPERTIES FIXTURES_SETUP columns_cases)
set_tests_properties(columnsdlg_test PROPERTIES FIXTURES_REQUIRED columns_cases)

# The paragraph format sheet, its pages and the ruler strip, driven under the display.
norva_add_test(parasheet_test SOURCES ${tests_dir}/parasheet_test.cpp LIBS norva_textdlg)
# The tabs page runs as an entry of its own.
norva_test_split(parasheet_test parasheet_tabs_test "TabsPage.*")

# The proofing library's rule requests.
norva_add_test(proofrdr_test SOURCES ${tests_dir}/proofrdr_test.cpp LIBS norva_textdlg)
add_dependencies(proofrdr_test vkxtpr60)

# The proofreader: its manager operations against the library's call log, and the
# dialog driven as its client would.
norva_add_test(proofread_test SOURCES ${tests_dir}/proofread_test.cpp LIBS norva_textdlg)

add_dependencies(proofread_test vkxtpr60)

# The mutated auto-correct lists are read under Wine's heap checks.
norva_test_heap_checks(acorrect_test)
norva_test_campaign(acorrect_test)
