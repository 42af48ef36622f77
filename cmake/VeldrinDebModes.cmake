# Run by CPack once it has made the .deb. CPack writes the ar members (debian-binary, control.tar,
# data.tar) as files first and copies their modes, which come from the builder's umask, into the
# ar headers: each is set to rw-r--r--, as dpkg-deb writes them, so that the .deb's bytes do not
# depend on the umask.
find_program(_veldrin_perl perl REQUIRED)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.deb$")
        execute_process(
            COMMAND "${_veldrin_perl}" "${CMAKE_CURRENT_LIST_DIR}/deb-member-modes.pl" "${package}"
            COMMAND_ERROR_IS_FATAL ANY)
    endif()
endforeach()
