# Read by CTest, once for each test program (see tarn_test): adds one test
# for each GoogleTest suite of `program`, which runs the suite's tests in one
# process. A process per test cost more than most tests themselves, above all
# under the sanitizers, whose start and leak scan take a third of a second.
# The suites are listed again only when the program is newer than the list.
#   program      the test program
#   suite_list   the file that keeps the CTest calls for its suites
#   directory    the program's working directory
#   environment  an ENVIRONMENT_MODIFICATION list for every suite
#   cmake        the CMake program
#   run_test     the command that starts a test program (cmake/TarnRunTest.sh and the build folder)
# A program the build left out (a preset that builds some) stands as one
# failing test, which a preset's filter leaves out.
# CTest reads every program's suites whatever tests it was asked for, so a
# program that cannot list them (one a build in the folder is still linking)
# fails no run: its suites stay those of its last list, or, with none, it
# stands as one test named after it, and they wait for it or fail when run.
get_filename_component(name "${program}" NAME)
if(NOT EXISTS "${program}")
    add_test("${name}_NOT_BUILT" "${cmake}" -E echo "${program} was not built")
    set_tests_properties("${name}_NOT_BUILT" PROPERTIES WILL_FAIL TRUE)
    return()
endif()
if(NOT EXISTS "${suite_list}" OR "${program}" IS_NEWER_THAN "${suite_list}")
    execute_process(COMMAND "${program}" --gtest_list_tests
        WORKING_DIRECTORY "${directory}"
        OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        execute_process(COMMAND test -x "${program}" RESULT_VARIABLE half_written)
        if(half_written)
            set(reason "is not linked whole yet: run, its tests wait for the build linking it, or fail without one")
        else()
            string(REGEX REPLACE "\n.*" "" reason "${listing_errors}${listing}")
            set(reason "could not list its tests (${status}: ${reason}): run, they fail")
        endif()
        if(EXISTS "${suite_list}")
            message("${name} ${reason}; its suites are those it listed last.")
            include("${suite_list}")
        else()
            message("${name} ${reason}; they run as one test, ${name}.")
            add_test("${name}" ${run_test} "${program}")
            set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${directory}"
                                 SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION "${environment}")
        endif()
        return()
    endif()
    # Suite lines stand at the line's start and end in a dot (a typed or
    # parameterised suite adds a comment); test lines are indented.
    string(REPLACE ";" "," listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    list(JOIN run_test "]==] [==[" command)
    set(calls "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #]+)\\.( .*)?$")
            set(suite "${CMAKE_MATCH_1}.*")
            string(APPEND calls
                "add_test([==[${suite}]==] [==[${command}]==] [==[${program}]==] [==[--gtest_filter=${suite}]==])\n"
                "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${directory}]==]"
                " SKIP_RETURN_CODE 77 ENVIRONMENT_MODIFICATION [==[${environment}]==])\n")
        endif()
    endforeach()
    file(WRITE "${suite_list}" "${calls}")
endif()
include("${suite_list}")
