# Tests of the proofing code. Python writers make the auto-correct lists before
# acorrect_test runs; pyphen gives the hyphenation points CheckWord must find; the
# settings file that proofini_test leaves is read back with configparser. Included from
# text/CMakeLists.txt after the test programs are added; every one of them loads the
# proofing-tools library.
if(NOT NORVA_TESTS)
    return()
endif()
set(tests_dir ${CMAKE_CURRENT_SOURCE_DIR}/tests)

foreach(name acorrect_test proofini_test proofmgr_test proofrdr_test)
    add_dependencies(${name} vkxtpr60)
endforeach()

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

# The mutated auto-correct lists are read under Wine's heap checks.
norva_test_heap_checks(acorrect_test)
norva_test_campaign(acorrect_test)
