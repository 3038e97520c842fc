# Run by CTest (cmake -P): frame memory's fence, and the sanitizer's check of
# whole rows, are compiled into the fuzzing build. Its compiler (Clang) tells
# AddressSanitizer only through __has_feature, and frame memory once tested a
# macro that only GCC defines: the fuzz targets ran without the fence while
# the sanitizer build's death tests, built by GCC, passed. The fuzzing build
# is not part of the test run, so its compiler and flags are taken from its
# preset, the two sources compiled with them, and their objects must call the
# sanitizer's poisoning. Skipped where that compiler is not installed
# (scripts/setup --fuzz installs it).
#   source   the source folder
#   work     a folder for the objects
file(READ "${source}/CMakePresets.json" presets)
string(JSON count LENGTH "${presets}" configurePresets)
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
    string(JSON name GET "${presets}" configurePresets ${i} name)
    if(name STREQUAL "fuzz")
        string(JSON compiler GET "${presets}" configurePresets ${i} cacheVariables CMAKE_CXX_COMPILER)
        string(JSON flags GET "${presets}" configurePresets ${i} cacheVariables CMAKE_CXX_FLAGS)
    endif()
endforeach()
if(NOT compiler)
    message(FATAL_ERROR "CMakePresets.json has no fuzz preset naming its compiler")
endif()
find_program(compiler_path "${compiler}")
find_program(nm_path nm)
if(NOT compiler_path OR NOT nm_path)
    message("Skipped: the fuzzing build's compiler (${compiler}) or nm is not installed")
    return()
endif()

set(said_flags "${flags}")
separate_arguments(flags UNIX_COMMAND "${flags}")
file(MAKE_DIRECTORY "${work}")
# `file` compiled as the fuzzing build compiles it calls each of the sanitizer's functions after it.
function(expect_calls file)
    get_filename_component(object "${file}" NAME_WE)
    set(object "${work}/${object}.o")
    execute_process(COMMAND "${compiler_path}" -std=c++20 -O2 -DNDEBUG ${flags} "-I${source}/platform" -c "${source}/${file}"
                            -o "${object}"
                    RESULT_VARIABLE status ERROR_VARIABLE errors)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${compiler} could not compile ${file}:\n${errors}")
    endif()
    execute_process(COMMAND "${nm_path}" -u "${object}" OUTPUT_VARIABLE undefined RESULT_VARIABLE status)
    foreach(call IN LISTS ARGN)
        if(NOT status EQUAL 0 OR NOT undefined MATCHES "[ \n]${call}\n")
            message(FATAL_ERROR "${file}, compiled as the fuzzing build compiles it, does not call ${call}: "
                                "its fence is left out there (is AddressSanitizer told by base/sanitizers.h?)")
        endif()
    endforeach()
endfunction()
expect_calls(platform/quicktime/toolbox/framememory.cpp __asan_poison_memory_region __asan_unpoison_memory_region)
expect_calls(platform/base/sanitizers.cpp __asan_region_is_poisoned __asan_report_error)
message("${compiler} with ${said_flags}: frame memory and the row check call the sanitizer")
