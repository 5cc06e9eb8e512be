# Links with LLVM's lld when it is installed (scripts/setup installs it); links with the
# system's default linker when it is not.
#
# The test programs are large static links of JUCE and every library, made again whenever
# anything they hold changes; lld links them several times faster than GNU ld.
option(SONIVO_USE_LLD "Link with lld when it is installed" ON)

if(SONIVO_USE_LLD)
    include(CheckLinkerFlag)
    check_linker_flag(CXX "-fuse-ld=lld" SONIVO_HAVE_LLD)
    if(SONIVO_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
        message(STATUS "Linking with lld")
    endif()
endif()
