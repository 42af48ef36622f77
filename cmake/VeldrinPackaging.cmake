# Installing and packaging the program.
#
# Linux:   `cmake --install` puts the program, its .desktop entry, the padlock icon (SVG and PNG
#          sizes), the copyright file, changelog, BUILDINFO.txt, manual page and AppStream
#          metainfo under the prefix; `cpack` makes a .deb whose Depends are computed by
#          dpkg-shlibdeps from the binary, plus the packages that are loaded at run time without
#          being linked (the xcb platform plugin and a font with Chinese glyphs; Qt's Chinese texts
#          are built into the program).
# Windows: with MSVC, `cmake --install` gives a folder that runs on a machine without Qt: Qt's
#          own deploy tool brings the Qt DLLs and plugins, and the other DLLs the program needs (OpenSSL's
#          libcrypto and the libraries Qt was built against) and the compiler runtime are copied
#          beside them. `cpack` zips that folder.

include(GNUInstallDirs)

set(_veldrin_packaging_dir "${PROJECT_SOURCE_DIR}/packaging")

if(TARGET veldrin)
    if(MSVC)
        # Filled in below with the DLLs that are not Qt's own.
        set(_veldrin_dependency_set RUNTIME_DEPENDENCY_SET veldrin_runtime)
    endif()
    install(TARGETS veldrin ${_veldrin_dependency_set}
        RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}"
        BUNDLE DESTINATION .)
endif()

if(UNIX AND NOT APPLE)
    install(FILES "${_veldrin_packaging_dir}/veldrin.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
    install(FILES "${PROJECT_SOURCE_DIR}/src/resources/veldrin.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")
    # The PNG sizes are made by scripts/make-icons.sh and kept in the repository, so that a build
    # needs no SVG converter.
    include("${PROJECT_SOURCE_DIR}/cmake/VeldrinIcons.cmake")
    foreach(size IN LISTS VELDRIN_ICON_SIZES)
        install(FILES "${_veldrin_packaging_dir}/icons/veldrin-${size}.png"
            DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps"
            RENAME veldrin.png)
    endforeach()

    # What Debian's policy and software centres expect beside the program: the copyright file
    # (machine-readable), the changelog and the manual page (both gzip -9n, so that lintian finds
    # the best compression and no timestamp), and the AppStream metainfo. The .desktop file and the
    # metainfo are validated by scripts/check-package.sh.
    find_program(VELDRIN_GZIP gzip REQUIRED)
    set(_veldrin_gzipped)
    foreach(doc IN ITEMS changelog veldrin.1)
        set(_veldrin_gz "${PROJECT_BINARY_DIR}/packaging/${doc}.gz")
        add_custom_command(OUTPUT "${_veldrin_gz}"
            COMMAND "${CMAKE_COMMAND}" -E copy "${_veldrin_packaging_dir}/${doc}"
                "${PROJECT_BINARY_DIR}/packaging/${doc}"
            COMMAND "${VELDRIN_GZIP}" -9nf "${PROJECT_BINARY_DIR}/packaging/${doc}"
            DEPENDS "${_veldrin_packaging_dir}/${doc}"
            COMMENT "Compressing ${doc}"
            VERBATIM)
        list(APPEND _veldrin_gzipped "${_veldrin_gz}")
    endforeach()
    add_custom_target(veldrin_packaging_docs ALL DEPENDS ${_veldrin_gzipped})

    set(_veldrin_docdir "${CMAKE_INSTALL_DATADIR}/doc/veldrin")
    install(FILES "${_veldrin_packaging_dir}/copyright" DESTINATION "${_veldrin_docdir}")
    install(FILES "${PROJECT_BINARY_DIR}/packaging/changelog.gz" DESTINATION "${_veldrin_docdir}")
    install(FILES "${PROJECT_BINARY_DIR}/packaging/veldrin.1.gz"
        DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    install(FILES "${_veldrin_packaging_dir}/com.quorvane.veldrin.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

    # BUILDINFO.txt: the commit and the Debian packages the program was built against. Written at
    # every build (the commit may change without a new configure), kept when its text is the same.
    find_program(VELDRIN_DPKG_QUERY dpkg-query)
    find_package(Git QUIET)
    if(VELDRIN_DPKG_QUERY)
        set(_veldrin_buildinfo "${PROJECT_BINARY_DIR}/packaging/BUILDINFO.txt")
        add_custom_target(veldrin_buildinfo ALL
            COMMAND "${CMAKE_COMMAND}"
                "-DOUTPUT=${_veldrin_buildinfo}"
                "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                "-DVERSION=${PROJECT_VERSION}"
                "-DCOMPILER_ID=${CMAKE_CXX_COMPILER_ID}"
                "-DCOMPILER_VERSION=${CMAKE_CXX_COMPILER_VERSION}"
                "-DDPKG_QUERY=${VELDRIN_DPKG_QUERY}"
                "-DGIT=${GIT_EXECUTABLE}"
                -P "${PROJECT_SOURCE_DIR}/cmake/VeldrinBuildInfo.cmake"
            BYPRODUCTS "${_veldrin_buildinfo}"
            COMMENT "Recording the commit and the packages built against in BUILDINFO.txt"
            VERBATIM)
        install(FILES "${_veldrin_buildinfo}" DESTINATION "${_veldrin_docdir}")
    endif()
endif()

if(WIN32 AND TARGET veldrin)
    # The icon and the version block of veldrin.exe.
    set(VELDRIN_ICO_PATH "${_veldrin_packaging_dir}/windows/veldrin.ico")
    configure_file("${_veldrin_packaging_dir}/windows/veldrin.rc.in"
        "${PROJECT_BINARY_DIR}/packaging/veldrin.rc" @ONLY)
    target_sources(veldrin PRIVATE "${PROJECT_BINARY_DIR}/packaging/veldrin.rc")
endif()

# The MSVC build's folder. The MinGW-w64 cross build is packed by scripts/build-windows.sh
# instead: Qt 6.4's deploy tool does not support a cross build, and CMake's dependency scan cannot
# match the DLL names of MinGW's import libraries, whose case differs from the files'.
if(MSVC AND TARGET veldrin)
    # Qt DLLs, the platform, style and image-format plugins, and qt.conf.
    if(Qt6_VERSION VERSION_GREATER_EQUAL 6.5)
        qt_generate_deploy_app_script(TARGET veldrin
            OUTPUT_SCRIPT _veldrin_deploy_script
            NO_UNSUPPORTED_PLATFORM_ERROR)
    else()
        qt_generate_deploy_app_script(TARGET veldrin
            FILENAME_VARIABLE _veldrin_deploy_script
            NO_UNSUPPORTED_PLATFORM_ERROR)
    endif()
    install(SCRIPT "${_veldrin_deploy_script}")

    # Qt's deploy tool copies only Qt's own DLLs. Everything else the program loads (libcrypto
    # from OpenSSL; zlib, pcre2, harfbuzz and the like that Qt was built against) is found by
    # CMake's own dependency scan and copied beside veldrin.exe.
    get_filename_component(_veldrin_openssl_root "${OPENSSL_INCLUDE_DIR}" DIRECTORY)
    set(_veldrin_dll_dirs
        "${_veldrin_openssl_root}/bin"
        "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}")
    if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
        list(APPEND _veldrin_dll_dirs "${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET}/bin")
    endif()
    install(RUNTIME_DEPENDENCY_SET veldrin_runtime
        DESTINATION "${CMAKE_INSTALL_BINDIR}"
        DIRECTORIES ${_veldrin_dll_dirs}
        PRE_EXCLUDE_REGEXES "^[Aa][Pp][Ii]-[Mm][Ss]-.*" "^[Ee][Xx][Tt]-[Mm][Ss]-.*"
        POST_EXCLUDE_REGEXES "^[A-Za-z]:[\\/][Ww][Ii][Nn][Dd][Oo][Ww][Ss][\\/].*")

    # msvcp140.dll, vcruntime140.dll and friends, so no separate redistributable is needed.
    set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION "${CMAKE_INSTALL_BINDIR}")
    set(CMAKE_INSTALL_UCRT_LIBRARIES TRUE)
    include(InstallRequiredSystemLibraries)
endif()

# CPack
set(VELDRIN_PACKAGE_MAINTAINER "Veldrin maintainers <maintainers@veldrin.invalid>"
    CACHE STRING "Maintainer written into the packages")

set(CPACK_PACKAGE_NAME "veldrin")
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Recovers a file from friends' key shares, offline")
set(CPACK_PACKAGE_CONTACT "${VELDRIN_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_INSTALL_DIRECTORY "Veldrin")
set(CPACK_PACKAGE_EXECUTABLES "veldrin" "Veldrin")
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
    set(CPACK_GENERATOR "ZIP")
else()
    set(CPACK_GENERATOR "DEB")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VELDRIN_OFFICIAL_WEBSITE}")
# CPack puts the summary above this text as the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Veldrin is the decryption tool of the Quorvane secret-keeping service. The
user types three key shares held by trusted friends; Veldrin rebuilds the
AES key from them (Shamir's secret sharing over the secp256k1 field) and
decrypts the chosen file into a new file beside it. It works offline and
never uses the network. English and Chinese user interface.")
# The linked libraries (Qt, libssl3's libcrypto, the C++ runtime) come from dpkg-shlibdeps with
# their minimum versions. These are loaded at run time as plugins or data, so no linker sees them
# (dpkg-shlibdeps may repeat the first with a version; a repeated name is harmless):
#   libqt6gui6            the xcb platform plugin (Debian ships it here, not in qt6-qpa-plugins)
#   fonts-noto-cjk        glyphs for the Chinese interface
# (Qt's own Chinese texts are built into the program.)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6gui6, fonts-noto-cjk")
# Two builds of one commit give the same .deb: the files' dates and the folders' modes are set
# before packing, the archive members' modes after.
if(NOT WIN32)
    set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/VeldrinDebStaging.cmake")
    set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/VeldrinDebModes.cmake")
endif()

include(CPack)
