# Host-side checks in Python of the list-file and unit fixtures (standard library
# only). Included from base/CMakeLists.txt after the test programs are added; the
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
