# One precompiled header for the programs and libraries: windows.h and the standard headers
# they include most take most of a unit's parse. Only system headers go in, so the header's
# text, and the compiler cache's key, is the same in every clone. <cstdio> comes before any
# header that includes <wchar.h>: MinGW's <wchar.h> makes stdio's inline printf wrappers
# static when it comes first, so with the header first every unit gets the same wrappers.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/norva_pch.cpp CONTENT "// Carries the product's precompiled header.\n")
add_library(norva_pch OBJECT ${CMAKE_BINARY_DIR}/norva_pch.cpp)
target_precompile_headers(norva_pch PRIVATE
    <windows.h> <cstdio> <algorithm> <cmath> <cstdint> <cstdlib> <cstring> <new> <string> <vector>)

# norva_finish_product(folder): every target with C++ sources in folder and the folders
# beneath it that has no precompiled header of its own reuses the product's and compiles its
# sources in batches (cmake/NorvaBatches.cmake; the test programs have their own header and
# batches). Folders outside the source tree (GoogleTest) keep their own flags.
function(norva_finish_product dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(t ${targets})
        get_target_property(type ${t} TYPE)
        get_target_property(own ${t} PRECOMPILE_HEADERS)
        get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)
        get_target_property(sources ${t} SOURCES)
        if(type MATCHES "LIBRARY$|^EXECUTABLE$" AND NOT type STREQUAL INTERFACE_LIBRARY
           AND NOT own AND NOT reuse AND sources MATCHES "\\.cpp(;|$)")
            target_precompile_headers(${t} REUSE_FROM norva_pch)
            norva_batch_sources(${t} ${NORVA_BATCH_BYTES})
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub ${subdirs})
        cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${sub} inside)
        if(inside)
            norva_finish_product(${sub})
        endif()
    endforeach()
endfunction()
