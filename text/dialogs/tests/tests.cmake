if(NOT NORVA_TESTS)
    return()
endif()
# The character sheet, the paragraph sheet, the columns and font-matching dialogs.
set(tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)

# The character sheet, its pages and the face lists, driven under the display.
norva_add_test(charsheet_test SOURCES ${tests_dir}/charsheet_test.cpp LIBS norva_textdlg)

# A dropped-down face list closes when another window takes the focus.
norva_test_uses_input(charsheet_test)
# The alignment page and the placement dialog run as an entry of their own, on another lane.
norva_test_split(charsheet_test charsheet_align_test "AlignPage.*:PlacementDialog.*")

# The font-name combo box made by a toolbar's item table.
norva_add_test(fontcombobar_test SOURCES ${tests_dir}/fontcombobar_test.cpp LIBS norva_textdlg)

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

# The proofreader: its manager operations against the library's call log, and the
# dialog driven as its client would.
norva_add_test(proofread_test SOURCES ${tests_dir}/proofread_test.cpp LIBS norva_textdlg)
add_dependencies(proofread_test vkxtpr60)
