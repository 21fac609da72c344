# Most of a unit's compile is the same start-up (windows.h and the standard library through
# the precompiled header; GoogleTest's templates in the tests), so the C++ sources of a
# target of several are compiled a batch at a time: each batch is a file of #includes that
# names its sources from the source root (on every unit's include path), so its text, and
# the compiler cache's key, is the same in every clone; CMake's own unity files name them by
# absolute path. A batch holds sources up to a byte budget; a source over it compiles alone.
#
# The sources of one batch share one unit: one anonymous namespace, the macros and
# using-directives of the sources before them. A source stays alone when it has compile
# settings of its own (definitions, options, include folders, no precompiled header), when it
# is generated or lies outside the source tree, or when its folder names it in
# norva_compile_alone.

# Bytes of a program's or library's sources compiled as one unit (0: each alone).
set(NORVA_BATCH_BYTES 120000 CACHE STRING "Bytes of product sources compiled as one unit (0: no batches)")

# norva_compile_alone(REASON source...): the sources (of this folder's targets) compile as
# units of their own; the reason stays beside the call.
function(norva_compile_alone)
    set_source_files_properties(${ARGN} PROPERTIES NORVA_ALONE ON)
endfunction()

# norva_batch_sources(TARGET BYTES [MAKER]): replaces TARGET's C++ sources by batches of up to
# BYTES bytes. A batch's first line names MAKER (this function unless given; the test programs'
# batches name theirs, so their text and their place in the compiler cache stay as they were).
function(norva_batch_sources target bytes)
    set(maker norva_batch_sources)
    if(ARGC GREATER 2)
        set(maker ${ARGV2})
    endif()
    if(NOT bytes)
        return()
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(bin ${target} BINARY_DIR)
    get_target_property(sources ${target} SOURCES)
    set(kept "")
    set(units "")
    foreach(entry ${sources})
        get_filename_component(source ${entry} ABSOLUTE BASE_DIR ${dir})
        get_filename_component(folder ${source} DIRECTORY)
        set(batched OFF)
        if(source MATCHES "\\.cpp$" AND NOT entry MATCHES "\\$<")
            set(own "")
            foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                    SKIP_PRECOMPILE_HEADERS HEADER_FILE_ONLY GENERATED NORVA_ALONE)
                get_source_file_property(value ${source} TARGET_DIRECTORY ${target} ${property})
                if(value)
                    list(APPEND own ${property})
                endif()
            endforeach()
            file(RELATIVE_PATH name ${CMAKE_SOURCE_DIR} ${source})
            file(RELATIVE_PATH built ${CMAKE_BINARY_DIR} ${source})
            if(NOT own AND folder STREQUAL bin)
                # A source made at configure time beside the batches (a test group's table).
                get_filename_component(name ${source} NAME)
                list(APPEND units "${source}|${name}")
                set(batched ON)
            elseif(NOT own AND NOT name MATCHES "^\\.\\./" AND built MATCHES "^\\.\\./")
                list(APPEND units "${source}|${name}")
                set(batched ON)
            endif()
        endif()
        if(NOT batched)
            list(APPEND kept ${entry})
        endif()
    endforeach()
    list(LENGTH units count)
    if(count LESS 2)
        return()
    endif()
    # The compiler takes each included source for a header and warns when a class derives
    # from a type of its file's anonymous namespace: within one unit that is sound.
    set(pragma "#pragma GCC diagnostic ignored \"-Wsubobject-linkage\"\n")
    set(batch 0)
    set(bytes_in 0)
    set(text "")
    set(members "")
    list(APPEND units "|")  # ends the last batch
    foreach(unit ${units})
        string(REPLACE "|" ";" unit "${unit}")
        list(GET unit 0 source)
        list(GET unit 1 name)
        set(size 0)
        if(source AND EXISTS ${source})
            file(SIZE ${source} size)
        endif()
        math(EXPR after "${bytes_in} + ${size}")
        if(members AND ((NOT source) OR (after GREATER bytes)))
            list(LENGTH members n)
            if(n GREATER 1)
                math(EXPR batch "${batch} + 1")
                set(file ${bin}/${target}_batch${batch}.cpp)
                file(CONFIGURE OUTPUT ${file} CONTENT
                    "// Made by ${maker}: sources of ${target} compiled as one unit.\n${pragma}${text}" @ONLY)
                list(APPEND kept ${file})
            else()
                list(APPEND kept ${members})
            endif()
            set(bytes_in 0)
            set(text "")
            set(members "")
        endif()
        if(source)
            math(EXPR bytes_in "${bytes_in} + ${size}")
            string(APPEND text "#include \"${name}\"\n")
            list(APPEND members ${source})
        endif()
    endforeach()
    set_property(TARGET ${target} PROPERTY SOURCES ${kept})
endfunction()
