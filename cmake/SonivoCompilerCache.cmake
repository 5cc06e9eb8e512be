# Compiles through ccache when it is installed; builds normally when it is not.
#
# The cache is keyed so that any clone of these sources, in any folder, hits what another
# clone stored: paths under the source root are made relative (base directory) and the build
# folder is left out of the keys (debug information then names the first clone's folder,
# which only a debugger ever reads). The cache lives in the user's cache folder with a
# bounded size, so the developer's build and CI's fresh clone on one machine share it.
# ccache finds that folder itself on every compile (CCACHE_DIR, else XDG_CACHE_HOME/ccache,
# else ~/.cache/ccache): it is not written into the build folder, so configuring again under
# another HOME (CI, sudo -H) leaves every build command as it was and rebuilds nothing.
# Depend mode keys each result on the dependency file the compiler writes anyway, so a miss
# costs one compile instead of a preprocessor run plus the compile.
option(SONIVO_USE_CCACHE "Compile through ccache when it is installed" ON)
set(SONIVO_CCACHE_MAXSIZE "8G" CACHE STRING "Upper bound of the compiler cache's size")

find_program(SONIVO_CCACHE_PROGRAM ccache)
if(SONIVO_USE_CCACHE AND SONIVO_CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(sonivo_launcher
        "${CMAKE_COMMAND}" -E env
        "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}"
        "CCACHE_MAXSIZE=${SONIVO_CCACHE_MAXSIZE}"
        CCACHE_NOHASHDIR=true
        CCACHE_DEPEND=true
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        "${SONIVO_CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${sonivo_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${sonivo_launcher})
    message(STATUS "Compiling through ccache (at most ${SONIVO_CCACHE_MAXSIZE})")
endif()
