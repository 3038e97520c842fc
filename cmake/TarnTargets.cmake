# Small helpers so that each folder's CMakeLists.txt stays a few lines long.

# tarn_unity_build(<target>)
# A target's files are compiled eight to a unit, so the standard library, the
# test framework and the platform's headers are parsed once per unit rather
# than once per file: helpers a file keeps to itself need names its
# neighbours in the target don't use. Files with compile options of their own
# (tarn_pixel_code) are left out of the units by CMake, so they keep them; a
# file that cannot share a unit says why beside its SKIP_UNITY_BUILD_INCLUSION.
# In a unit a file is no longer the main file, which GCC's subobject-linkage
# warning mistakes for a header (Clang has no such warning).
function(tarn_unity_build target)
    if(NOT TARN_UNITY_BUILD)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANG_AND_ID:CXX,GNU>:-Wno-subobject-linkage>)
endfunction()

# tarn_path_definitions(FILES <sources>... DEFINITIONS <NAME="path">...)
# Paths into this checkout or its build folder are defined on the files that
# read them alone: on a whole target they would change the compile line of
# every unit between two clones, and the compiler cache would miss them all.
# Those files are compiled on their own (see tarn_unity_build).
function(tarn_path_definitions)
    cmake_parse_arguments(ARG "" "" "FILES;DEFINITIONS" ${ARGN})
    set_property(SOURCE ${ARG_FILES} APPEND PROPERTY COMPILE_DEFINITIONS ${ARG_DEFINITIONS})
endfunction()

# tarn_library(<target> [LINKED_BY_NEED] [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
# A static library from every .cpp in the calling folder (subfolders listed in
# SUBDIRS are included too); the folder's parent is the include root, so code
# includes "base/fourcc.h", "classes/mavkcard.h" and the like. The files are
# compiled in units (tarn_unity_build), except those of a LINKED_BY_NEED
# library: component modules link its archive and take only the objects they
# call, so each file stays an object of its own, and a module carries no code,
# and no reference to a layer its loading program may lack, beyond its needs.
function(tarn_library target)
    cmake_parse_arguments(ARG "LINKED_BY_NEED" "INCLUDE_ROOT" "DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
    set(patterns "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    foreach(sub IN LISTS ARG_SUBDIRS)
        list(APPEND patterns "${CMAKE_CURRENT_SOURCE_DIR}/${sub}/*.cpp")
    endforeach()
    file(GLOB sources CONFIGURE_DEPENDS ${patterns})
    if(NOT ARG_INCLUDE_ROOT)
        get_filename_component(ARG_INCLUDE_ROOT "${CMAKE_CURRENT_SOURCE_DIR}" DIRECTORY)
    endif()
    if(sources)
        add_library(${target} STATIC ${sources})
        target_include_directories(${target} PUBLIC "${ARG_INCLUDE_ROOT}")
        target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        if(NOT ARG_LINKED_BY_NEED)
            tarn_unity_build(${target})
        endif()
    else()
        # A folder of headers only.
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${ARG_INCLUDE_ROOT}")
        target_link_libraries(${target} INTERFACE ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
    endif()
    set_property(GLOBAL APPEND PROPERTY TARN_LIBRARIES ${target})
endfunction()

# tarn_pixel_code(<sources>...)
# Pixel loops written for GCC's vectoriser, and the lane bodies that lean on
# its inlining, are compiled at -O3 in every optimised build, so that their
# speed does not follow the build type; debug builds keep their own level.
# The fuzzing build traces every comparison for its fuzzers, which learn
# nothing from those of the pixel loops: traced, the loops of a frame cost
# more than all else an input runs. Nor does it check their pointer
# arithmetic for overflow, which AddressSanitizer's check of where each
# access lands leaves nothing to find: checked, the 10-bit RGB lanes took
# half as long again.
# Call it in the folder that creates the sources' library.
function(tarn_pixel_code)
    set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
    if(CMAKE_CXX_FLAGS MATCHES "sanitize=fuzzer")
        set_property(SOURCE ${ARGN} APPEND PROPERTY COMPILE_OPTIONS -fno-sanitize-coverage=trace-cmp
                                                                    -fno-sanitize=pointer-overflow)
    endif()
endfunction()

find_package(GTest REQUIRED)

# How CTest starts a test program: one a build in the folder is still linking
# is waited for (cmake/TarnRunTest.sh).
set(TARN_RUN_TEST sh "${PROJECT_SOURCE_DIR}/cmake/TarnRunTest.sh" "${PROJECT_BINARY_DIR}")

# Every test program's main (tests/support/suitemain.cpp).
add_library(tarn_suitemain STATIC "${PROJECT_SOURCE_DIR}/tests/support/suitemain.cpp")
target_link_libraries(tarn_suitemain PUBLIC GTest::gtest GTest::gmock)

# tarn_test(<name> [WINDOWED] [SOURCES <files>...] [LIBS <targets>...] [X11_TESTS <filters>...])
# One GoogleTest program per test folder. Every test runs headless, with its
# screenshots in the build's test-artifacts folder and none of the variables
# that point programs at the user's cards or root (the fixtures set TARN_ROOT
# themselves). WINDOWED tests open windows: LeakSanitizer then reads the
# suppressions for what fontconfig keeps until the process ends.
# CTest runs each GoogleTest suite as one test, named by its filter
# ("Suite.*"), so `ctest -R Suite` picks the suites as before.
# The X11_TESTS, GoogleTest filters ("Suite.*", "Suite.Test"), run a second
# time on the xcb platform as tests "x11:<filter>" labelled x11, one at a
# time: the harness's menus and keys then go through the X server of DISPLAY
# (scripts/test --xvfb runs them on a fresh one).
function(tarn_test name)
    cmake_parse_arguments(ARG "WINDOWED" "" "SOURCES;LIBS;X11_TESTS" ${ARGN})
    if(NOT ARG_SOURCES)
        file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} tarn_suitemain)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    # The test code itself is built for a quick build: the code under test
    # keeps the build's level and checks. Optimised builds compile the tests
    # at -O1 with line tables only; the sanitizer build keeps AddressSanitizer
    # on them but leaves the undefined-behaviour checks to the code under test,
    # which halves the tests' compile time.
    target_compile_options(${name} PRIVATE "$<$<NOT:$<CONFIG:Debug>>:-O1;-g1>")
    if(TARN_SANITIZE)
        target_compile_options(${name} PRIVATE -fno-sanitize=undefined)
    endif()
    tarn_unity_build(${name})

    # The environment of every suite; cmake/TarnTestSuites.cmake lists the
    # suites when CTest starts.
    set(environment
        "QT_QPA_PLATFORM=set:offscreen"
        "TARN_TEST_ARTIFACTS=set:${PROJECT_BINARY_DIR}/test-artifacts"
        "TARN_SIM_CARDS=unset:"
        "TARN_SIM_STATE_DIR=unset:"
        "TARN_ROOT=unset:"
        "TARN_RESOURCES=unset:")
    if(ARG_WINDOWED)
        list(APPEND environment
            "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/platform/appkit/lsan.supp:print_suppressions=0")
    endif()
    set(x11_environment ${environment})
    list(TRANSFORM x11_environment REPLACE "^QT_QPA_PLATFORM=.*" "QT_QPA_PLATFORM=set:xcb")
    foreach(filter IN LISTS ARG_X11_TESTS)
        add_test(NAME "x11:${filter}" COMMAND ${TARN_RUN_TEST} $<TARGET_FILE:${name}> "--gtest_filter=${filter}")
        # The X server's pointer and keyboard serve one test at a time.
        set_tests_properties("x11:${filter}" PROPERTIES LABELS x11 RESOURCE_LOCK x11_input
                             ENVIRONMENT_MODIFICATION "${x11_environment}")
    endforeach()
    set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
    string(CONCAT content
        "set(program [==[$<TARGET_FILE:${name}>]==])\n"
        "set(suite_list [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suite_tests.cmake]==])\n"
        "set(directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
        "set(environment [==[${environment}]==])\n"
        "set(cmake [==[${CMAKE_COMMAND}]==])\n"
        "set(run_test [==[${TARN_RUN_TEST}]==])\n"
        "include([==[${PROJECT_SOURCE_DIR}/cmake/TarnTestSuites.cmake]==])\n")
    file(GENERATE OUTPUT "${suites_file}" CONTENT "${content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${suites_file}")
endfunction()

# tarn_component_module(<name> [SOURCES <files>...] [OBJECTS_OF <targets>...] [USES <targets>...]
#                       [OUTPUT_DIRECTORY <dir>])
# A loadable component module, gathered with the others in the build's
# components folder (scripts/run builds them as the target tarn_components
# and installs them under the root). The code of
# the OBJECTS_OF targets goes in whole (a component's library and the
# support code it carries); of the targets it USES it takes only the
# headers: the process-wide layers come from the program that loads it
# (tarn_loads_component_modules).
function(tarn_component_module name)
    cmake_parse_arguments(ARG "" "OUTPUT_DIRECTORY" "SOURCES;OBJECTS_OF;USES" ${ARGN})
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/components")
        set_property(GLOBAL APPEND PROPERTY TARN_COMPONENT_MODULES ${name})
    endif()
    set(objects)
    foreach(lib IN LISTS ARG_OBJECTS_OF)
        list(APPEND objects $<TARGET_OBJECTS:${lib}>)
    endforeach()
    add_library(${name} MODULE ${ARG_SOURCES} ${objects})
    set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY "${ARG_OUTPUT_DIRECTORY}")
    foreach(used IN LISTS ARG_OBJECTS_OF ARG_USES)
        target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:${used},INTERFACE_INCLUDE_DIRECTORIES>)
    endforeach()
endfunction()

# tarn_program_resources(<program>)
# The pictures and documents of resources/ are copied into a resources folder
# beside the program, where it finds them wherever the build is moved.
function(tarn_program_resources program)
    set(source "${PROJECT_SOURCE_DIR}/resources")
    file(GLOB_RECURSE files CONFIGURE_DEPENDS "${source}/*")
    set(stamp "${CMAKE_CURRENT_BINARY_DIR}/${program}_resources.stamp")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${CMAKE_COMMAND}" -E copy_directory "${source}" "$<TARGET_FILE_DIR:${program}>/resources"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS ${files}
        COMMENT "Copying the resources beside ${program}")
    add_custom_target(${program}_resources DEPENDS "${stamp}")
    add_dependencies(${program} ${program}_resources)
endfunction()

# tarn_loads_component_modules(<program> [LAYERS <targets>...])
# A program that loads component modules exports its symbols and carries the
# process-wide layers whole (the media framework layer by default; add the
# device library, the driver seam and the simulated card for modules that
# reach a card), so a module finds every call it makes in the program.
function(tarn_loads_component_modules target)
    cmake_parse_arguments(ARG "" "" "LAYERS" ${ARGN})
    if(NOT ARG_LAYERS)
        set(ARG_LAYERS tarn_quicktime)
    endif()
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    foreach(layer IN LISTS ARG_LAYERS)
        # The layer's objects go in whole; its archive then adds nothing twice.
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${layer}>)
        target_link_libraries(${target} PRIVATE ${layer})
    endforeach()
endfunction()
