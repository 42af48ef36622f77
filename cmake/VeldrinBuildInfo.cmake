# Writes BUILDINFO.txt for the Debian package: the commit and the versions of the Debian packages
# the program was built against, so that the same build can be set up again. Run at build time:
#   cmake -DOUTPUT=<file> -DSOURCE_DIR=<dir> -DVERSION=<version> -DCOMPILER_ID=<id>
#         -DCOMPILER_VERSION=<version> -DDPKG_QUERY=<dpkg-query> [-DGIT=<git>]
#         -P VeldrinBuildInfo.cmake
# The file is rewritten only when its text changes, and holds no date, so two builds of one commit
# on the same packages give the same file.

foreach(variable IN ITEMS OUTPUT SOURCE_DIR VERSION COMPILER_ID COMPILER_VERSION DPKG_QUERY)
    if(NOT DEFINED ${variable})
        message(FATAL_ERROR "VeldrinBuildInfo.cmake needs -D${variable}=...")
    endif()
endforeach()

set(commit "unknown (not built from a git checkout)")
if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" rev-parse HEAD
        OUTPUT_VARIABLE head RESULT_VARIABLE head_result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(head_result EQUAL 0)
        set(commit "${head}")
        execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
            OUTPUT_VARIABLE changes ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT changes STREQUAL "")
            string(APPEND commit " (with uncommitted changes: not reproducible from the commit alone)")
        endif()
    endif()
endif()

string(REGEX MATCH "^[0-9]+" compiler_major "${COMPILER_VERSION}")
if(COMPILER_ID STREQUAL "GNU")
    set(compiler_packages "g++-${compiler_major}" "gcc-${compiler_major}" "libstdc++-${compiler_major}-dev")
elseif(COMPILER_ID STREQUAL "Clang")
    set(compiler_packages "clang-${compiler_major}")
else()
    set(compiler_packages)
endif()

set(text "Veldrin ${VERSION} for Debian, the package's program\n")
string(APPEND text "Commit: ${commit}\n")
string(APPEND text "Compiler: ${COMPILER_ID} ${COMPILER_VERSION}\n")
string(APPEND text "\nBuilt against these Debian packages:\n")
foreach(package IN ITEMS qt6-base-dev qt6-base-dev-tools libqt6core6 libqt6gui6 libqt6widgets6
        libssl-dev libssl3 ${compiler_packages} binutils libc6-dev cmake ninja-build)
    execute_process(COMMAND "${DPKG_QUERY}" -W -f=\${Version} "${package}"
        OUTPUT_VARIABLE package_version RESULT_VARIABLE query_result ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT query_result EQUAL 0 OR package_version STREQUAL "")
        set(package_version "not installed")
    endif()
    string(APPEND text "  ${package} ${package_version}\n")
endforeach()

file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT "${text}" @ONLY)
