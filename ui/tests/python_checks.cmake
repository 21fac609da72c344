# Host-side checks in Python of the list-file and unit fixtures (standard library
# only). Included from ui/CMakeLists.txt after the test programs are added; the
# interpreter is required in cmake/NorvaTesting.cmake.
if(NOT NORVA_TESTS)
    return()
endif()
set(NORVA_FIXTURES ${CMAKE_CURRENT_LIST_DIR}/fixtures)

# The committed fixtures are what the writers make now.
add_test(NAME units_ref_py COMMAND ${Python3_EXECUTABLE} ${NORVA_FIXTURES}/units_ref.py check)
add_test(NAME paper_ref_py COMMAND ${Python3_EXECUTABLE} ${NORVA_FIXTURES}/paper_ref.py check)
add_test(NAME listfile_fixtures_py COMMAND ${Python3_EXECUTABLE} ${NORVA_FIXTURES}/listfile.py check-fixtures)

# The files listfile_test leaves in its export folder, read by the Python reader.
add_test(NAME listfile_export_py
         COMMAND ${Python3_EXECUTABLE} ${NORVA_FIXTURES}/listfile.py check-export
                 ${CMAKE_BINARY_DIR}/testwork/listfile_test/export)
set_tests_properties(listfile_test PROPERTIES FIXTURES_SETUP listfile_export)
set_tests_properties(listfile_export_py PROPERTIES FIXTURES_REQUIRED listfile_export)

# The scroll slider's ramp colours as ctlmisc_test sampled them from the screen.
add_test(NAME scrollslider_ramps_py
         COMMAND ${Python3_EXECUTABLE} ${NORVA_FIXTURES}/scrollslider_ramps.py check
                 ${CMAKE_BINARY_DIR}/testwork/ctlmisc_test/ramps.txt)
set_tests_properties(ctlmisc_test PROPERTIES FIXTURES_SETUP ctlmisc_ramps)
set_tests_properties(scrollslider_ramps_py PROPERTIES FIXTURES_REQUIRED ctlmisc_ramps)

# The graphic list box's rows as glistbox_test captured them, against the layout model.
add_test(NAME glist_layout_py
         COMMAND ${Python3_EXECUTABLE} ${NORVA_FIXTURES}/glist_layout.py check
                 ${CMAKE_BINARY_DIR}/testwork/glistbox_test)
set_tests_properties(glistbox_test PROPERTIES FIXTURES_SETUP glist_rows)
set_tests_properties(glist_layout_py PROPERTIES FIXTURES_REQUIRED glist_rows)

# The rulers' conversions as rulers_test wrote them, against the Python reference.
add_test(NAME rulers_ref_py
         COMMAND ${Python3_EXECUTABLE} ${NORVA_FIXTURES}/rulers_ref.py check
                 ${CMAKE_BINARY_DIR}/testwork/rulers_test/conversions.txt)
set_tests_properties(rulers_test PROPERTIES FIXTURES_SETUP rulers_table)
set_tests_properties(rulers_ref_py PROPERTIES FIXTURES_REQUIRED rulers_table)
