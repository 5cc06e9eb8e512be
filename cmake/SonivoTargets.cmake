# Helpers shared by every subsystem folder.

# Warnings for our own code only; JUCE's sources are compiled in their own target.
function(sonivo_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# sonivo_precompile(<target> <header>...)
# Precompiles the heavy outside headers (JUCE modules, GoogleTest, cpprest) that most of a
# target's sources include, so that each source stops parsing them again. Only worth it for
# targets with several sources; the headers must be ones every source may see.
function(sonivo_precompile target)
    if(ARGN AND NOT SONIVO_NO_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
endfunction()

# Unity builds: each target's sources are compiled a few at a time in combined translation
# units, so that the headers, template instances and debug information they share are
# produced once per batch instead of once per source. Files stay separate in the source tree.
# A folder whose sources cannot share a unit (file-local helpers of the same name) sets
# SONIVO_SEPARATE_SOURCES before adding its targets. The batches are kept small enough that
# two cores still find work in parallel.
option(SONIVO_UNITY_BUILD "Compile each target's sources in combined batches" ON)
set(SONIVO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per combined translation unit")

function(sonivo_unity target)
    if(SONIVO_UNITY_BUILD AND NOT SONIVO_SEPARATE_SOURCES)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${SONIVO_UNITY_BATCH_SIZE})
        # GCC warns when a type from an anonymous namespace is used by a class defined in an
        # included file, which in a combined unit every source but the first looks like.
        if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
            target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
        endif()
    endif()
endfunction()

# sonivo_add_library(<name> ALIAS <ns::name> SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...]
#                    [PCH <header>...])
# One static library per folder; headers are included by their path from the repository root.
function(sonivo_add_library name)
    cmake_parse_arguments(ARG "" "ALIAS" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS;PCH" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    if(ARG_ALIAS)
        add_library(${ARG_ALIAS} ALIAS ${name})
    endif()
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
    sonivo_warnings(${name})
    sonivo_precompile(${name} ${ARG_PCH})
    sonivo_unity(${name})
endfunction()

# sonivo_add_test(<name> SOURCES ... LIBS ... [TSAN] [PCH <header>...])
# One GoogleTest program per subsystem. TSAN marks programs whose tests exercise threads:
# only those are built in the ThreadSanitizer build, where every test they hold runs.
# The common test main points HOME at a fresh temporary folder and starts JUCE's message
# manager, so tests never touch the real user's files. GoogleTest's header is always
# precompiled; PCH adds the outside headers the program's sources share.
function(sonivo_add_test name)
    cmake_parse_arguments(ARG "TSAN" "LOCK" "SOURCES;LIBS;PCH" ${ARGN})
    if(SONIVO_TSAN_BUILD AND NOT ARG_TSAN)
        return()
    endif()
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} sonivo::testsupport)
    sonivo_warnings(${name})
    sonivo_precompile(${name} <gtest/gtest.h> ${ARG_PCH})
    sonivo_unity(${name})
    set(label unit)
    if(ARG_TSAN)
        set(label threads)
        set_property(GLOBAL APPEND PROPERTY SONIVO_TSAN_PROGRAMS ${name})
    endif()
    # LOCK names a shared resource (such as the X server's one mouse pointer): CTest never
    # runs two tests holding the same lock at once.
    set(lock)
    if(ARG_LOCK)
        set(lock RESOURCE_LOCK ${ARG_LOCK})
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${label} TIMEOUT 600 ${lock})
endfunction()
