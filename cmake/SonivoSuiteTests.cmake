# sonivo_add_suite_tests(<target> [TIMEOUT_PER_TEST <seconds>] [SKIP_SUITES <suite>...]
#                        [PROPERTIES <name> <value>...])
# Registers a GoogleTest program with CTest as one test per test suite, each running the
# suite's tests in one process (--gtest_filter=<Suite>.*); small suites listed one after another
# share an entry (--gtest_filter=<Suite>.*:<Suite>.*...). The ThreadSanitizer build uses it:
# there a process's start-up (JUCE's message manager, fonts, the X connection, all
# instrumented) costs about as much as a test, and one process per test spent most of the
# run starting processes. The suites are listed after each build of the program, as
# gtest_discover_tests does for single tests. SKIP_SUITES names suites that are not registered
# (suites whose tests start no thread: the sanitizer has nothing to watch in them).
#
# A failing test fails its suite's entry, and GoogleTest's output names it ("[  FAILED  ]"
# lines at the end, or the "[ RUN      ]" line just before a sanitizer report that ended the
# process). The entry's time-out grows with the number of tests it holds. Its cost (CTest starts
# the costliest entries first, so that no long entry is left running alone at the end, and a
# fresh clone has no timings of its own) is the seconds its suites took in a measured run,
# listed in tests/thread-test-costs.txt (written by scripts/thread-test-costs): the number of
# tests is a poor guide, as one test that builds a whole player instance or fills a large
# library takes as long as a hundred small ones. A suite not listed there counts its tests at
# the mean of its program's listed suites, or at one second each.
#
# Called with -P after a build, this file writes the CTest script itself.

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(SONIVO_SUITE_TESTS_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

    function(sonivo_add_suite_tests target)
        cmake_parse_arguments(ARG "" "TIMEOUT_PER_TEST" "PROPERTIES;SKIP_SUITES" ${ARGN})
        if(NOT ARG_TIMEOUT_PER_TEST)
            set(ARG_TIMEOUT_PER_TEST 120)
        endif()
        set(tests_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
        set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake")
        add_custom_command(TARGET ${target} POST_BUILD
            BYPRODUCTS "${tests_file}"
            COMMAND "${CMAKE_COMMAND}"
                    -D "PROGRAM=$<TARGET_FILE:${target}>"
                    -D "WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
                    -D "TIMEOUT_PER_TEST=${ARG_TIMEOUT_PER_TEST}"
                    -D "PROPERTIES=${ARG_PROPERTIES}"
                    -D "SKIP_SUITES=${ARG_SKIP_SUITES}"
                    -D "OUTPUT=${tests_file}"
                    -D "COSTS=${PROJECT_SOURCE_DIR}/tests/thread-test-costs.txt"
                    -P "${SONIVO_SUITE_TESTS_SCRIPT}"
            VERBATIM)
        # A change of this file or of the measured costs lists the suites again.
        set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${SONIVO_SUITE_TESTS_SCRIPT}"
                     "${PROJECT_SOURCE_DIR}/tests/thread-test-costs.txt")
        file(WRITE "${include_file}"
            "if(EXISTS \"${tests_file}\")\n"
            "  include(\"${tests_file}\")\n"
            "else()\n"
            "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
    endfunction()
    return()
endif()

cmake_minimum_required(VERSION 3.22)

# Script mode: PROGRAM, WORKING_DIR, TIMEOUT_PER_TEST, PROPERTIES, SKIP_SUITES, OUTPUT and
# COSTS are given with -D.
execute_process(
    COMMAND "${PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIR}"
    TIMEOUT 120
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${result}):\n${listing}\n${errors}")
endif()

# The listing has a line "<Suite>.  [# TypeParam = ...]" per suite, then "  <test>" lines.
# Suites are counted in the order listed; a suite listed twice is one entry.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( *#.*)?$")
        set(suite "${CMAKE_MATCH_1}")
        if(NOT suite IN_LIST suites)
            list(APPEND suites "${suite}")
            set(count_${suite} 0)
        endif()
    elseif(line MATCHES "^  [^ ]" AND suite)
        math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
endforeach()
if(NOT suites)
    message(FATAL_ERROR "${PROGRAM} lists no tests:\n${listing}")
endif()

# Suites left to the unsanitized suite build are dropped here; a name that matches no suite is
# an error, so that a renamed suite cannot leave a stale entry behind.
foreach(skipped IN LISTS SKIP_SUITES)
    if(NOT skipped IN_LIST suites)
        message(FATAL_ERROR "${PROGRAM} holds no suite ${skipped} to leave out")
    endif()
    list(REMOVE_ITEM suites "${skipped}")
endforeach()
if(NOT suites)
    message(FATAL_ERROR "${PROGRAM} has no suite left to run under the sanitizer")
endif()

# Entries are named "<program>:<Suite>.*[:<Suite>.*...]": two programs may hold suites of the
# same name.
get_filename_component(program_name "${PROGRAM}" NAME)

# The measured milliseconds per test of this program's suites: lines "<program> <Suite> <ms>".
set(listed_ms 0)
set(listed_tests 0)
if(COSTS AND EXISTS "${COSTS}")
    file(STRINGS "${COSTS}" cost_lines REGEX "^${program_name} ")
    foreach(line IN LISTS cost_lines)
        if(line MATCHES "^[^ ]+ ([^ ]+) ([0-9]+)$")
            set(suite "${CMAKE_MATCH_1}")
            set(ms_${suite} ${CMAKE_MATCH_2})
            if(DEFINED count_${suite})
                math(EXPR listed_ms "${listed_ms} + ${CMAKE_MATCH_2} * ${count_${suite}}")
                math(EXPR listed_tests "${listed_tests} + ${count_${suite}}")
            endif()
        endif()
    endforeach()
endif()
set(default_ms 1000)
if(listed_tests GREATER 0)
    math(EXPR default_ms "${listed_ms} / ${listed_tests}")
endif()
foreach(suite IN LISTS suites)
    set(ms ${default_ms})
    if(DEFINED ms_${suite})
        set(ms ${ms_${suite}})
    endif()
    math(EXPR cost_ms_${suite} "${ms} * ${count_${suite}}")
endforeach()

# Small suites share a process: a suite of fewer than SMALL_SUITE tests that costs less than
# SOLO_MS joins the small suites listed before it until their tests reach GROUP_TESTS or their
# cost GROUP_MS; a bigger or costlier suite keeps an entry of its own. Start-up and tear-down
# of an instrumented process cost one to three seconds of processor time, more than many
# one-test suites take, and a third of the suites hold one test. The cost bounds keep a few
# one-test suites that each build whole players from adding up to an entry far longer than the
# others, which leaves one core idle while it ends; and a short entry is dealt out more easily
# between two cores. Each entry still runs whole suites, so a suite's tests keep sharing a
# process as before.
set(SMALL_SUITE 5)
set(GROUP_TESTS 8)
set(SOLO_MS 30000)
set(GROUP_MS 30000)
set(entries "")
set(entry_counts "")
set(entry_costs "")
set(group "")
set(group_count 0)
set(group_ms 0)
foreach(suite IN LISTS suites)
    if(count_${suite} GREATER_EQUAL SMALL_SUITE OR cost_ms_${suite} GREATER_EQUAL SOLO_MS)
        list(APPEND entries "${suite}")
        list(APPEND entry_counts ${count_${suite}})
        list(APPEND entry_costs ${cost_ms_${suite}})
        continue()
    endif()
    math(EXPR joined_ms "${group_ms} + ${cost_ms_${suite}}")
    if(NOT group STREQUAL "" AND
       (group_count GREATER_EQUAL GROUP_TESTS OR joined_ms GREATER GROUP_MS))
        list(APPEND entries "${group}")
        list(APPEND entry_counts ${group_count})
        list(APPEND entry_costs ${group_ms})
        set(group "")
        set(group_count 0)
        set(group_ms 0)
    endif()
    if(NOT group STREQUAL "")
        string(APPEND group ":${suite}")
    else()
        set(group "${suite}")
    endif()
    math(EXPR group_count "${group_count} + ${count_${suite}}")
    math(EXPR group_ms "${group_ms} + ${cost_ms_${suite}}")
endforeach()
if(NOT group STREQUAL "")
    list(APPEND entries "${group}")
    list(APPEND entry_counts ${group_count})
    list(APPEND entry_costs ${group_ms})
endif()

set(script "")
foreach(entry count cost_ms IN ZIP_LISTS entries entry_counts entry_costs)
    string(REPLACE ":" ".*:" filter "${entry}.*")
    set(name "${program_name}:${filter}")
    math(EXPR timeout "60 + ${TIMEOUT_PER_TEST} * ${count}")
    math(EXPR cost "(${cost_ms} + 999) / 1000")
    if(cost LESS 1)
        set(cost 1)
    endif()
    string(APPEND script
        "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES"
        " WORKING_DIRECTORY [==[${WORKING_DIR}]==] TIMEOUT ${timeout} COST ${cost}")
    foreach(property IN LISTS PROPERTIES)
        string(APPEND script " [==[${property}]==]")
    endforeach()
    string(APPEND script ")\n")
endforeach()
file(WRITE "${OUTPUT}" "${script}")
