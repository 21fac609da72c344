# The crop and resample dialogs: the resource library's templates, and the crop
# window's drags against Python. One crop case runs over the project's BMP filter library.
if(TARGET cropdlg_test)
    add_dependencies(cropdlg_test norva_filter_libraries)
    add_test(NAME filters_cropdlg_py
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/cropdlg_check.py
                ${CMAKE_BINARY_DIR}/testwork/cropdlg_test/drags.txt)
    set_tests_properties(cropdlg_test PROPERTIES FIXTURES_SETUP filters_cropdlg)
    set_tests_properties(filters_cropdlg_py PROPERTIES FIXTURES_REQUIRED filters_cropdlg)
endif()

# The import file dialog: samples written by Python before, the preview and the settings
# file checked by Python after.
if(TARGET fltfiledlg_test)
    target_link_libraries(fltfiledlg_test PRIVATE comctl32)
    # One case runs the dialog over the project's filter libraries.
    add_dependencies(fltfiledlg_test fltbmp fltpages)

    norva_test_uses_input(fltfiledlg_test)
    # With the X server's screenshot tool, the test keeps a picture of the dialog for review.
    norva_require_path(/usr/bin/xwd WHAT "the X screenshot tool xwd" DEBIAN x11-apps)
    set_property(TEST fltfiledlg_test APPEND PROPERTY ENVIRONMENT NORVA_FILEDLG_XWD=1)
    norva_require_python(filedlg_python MODULES numpy PIL DEBIAN python3-numpy python3-pil)
    set(filedlg_work ${CMAKE_BINARY_DIR}/testwork/fltfiledlg_test)
    add_test(NAME filters_filedlg_samples_py
        COMMAND ${filedlg_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltfiledlg_check.py write ${filedlg_work})
    add_test(NAME filters_filedlg_check_py
        COMMAND ${filedlg_python} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fltfiledlg_check.py check ${filedlg_work})
    set_tests_properties(filters_filedlg_samples_py PROPERTIES FIXTURES_SETUP filters_filedlg_samples)
    set_tests_properties(fltfiledlg_test PROPERTIES FIXTURES_REQUIRED filters_filedlg_samples
                                                    FIXTURES_SETUP filters_filedlg_results)
    set_tests_properties(filters_filedlg_check_py PROPERTIES FIXTURES_REQUIRED filters_filedlg_results)
    # The two longest cases run as an entry of their own, on another lane.
    norva_test_split(fltfiledlg_test fltfiledlg_preview_test
        "FileDialogTest.ActionsHandOverRectangleAndResolutions:FileDialogTest.ChoosingFillsInformationAndPreview")
endif()

