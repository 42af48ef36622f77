# Flags for the project's own targets only; Qt and OpenSSL headers come in as system headers.
function(veldrin_project_flags target)
    if(MSVC)
        # C++ only: the resource compiler of the Windows icon and version block takes none of these.
        # /GS, /DYNAMICBASE and /NXCOMPAT are MSVC's defaults.
        target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:/W4;/WX;/permissive-;/utf-8>")
        return()
    endif()
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Werror>)
    # Release builds are what users run: harden them.
    set(release "$<CONFIG:Release,RelWithDebInfo>")
    target_compile_options(${target} PRIVATE
        $<${release}:$<$<COMPILE_LANGUAGE:CXX>:-fstack-protector-strong -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>>)
    # MinGW-w64 implements the stack protector and the checked functions in libssp, which the
    # driver links only when the option is given at link time too (Linux's C library has them).
    target_link_options(${target} PRIVATE $<${release}:-fstack-protector-strong>)
    if(WIN32)
        # Address-space randomisation and no-execute data, 64-bit wide; recent binutils default
        # to them, this keeps them on whatever the linker's defaults.
        target_link_options(${target} PRIVATE LINKER:--dynamicbase,--nxcompat,--high-entropy-va)
        # The PE header's link time would make every build of one commit differ.
        target_link_options(${target} PRIVATE LINKER:--no-insert-timestamp)
        if(MINGW)
            # The MinGW runtime (libstdc++, libgcc, winpthreads, libssp) goes into the program, as
            # Qt and libcrypto do: veldrin.exe must start with nothing beside it.
            target_link_options(${target} PRIVATE -static)
        endif()
    elseif(NOT APPLE)
        target_link_options(${target} PRIVATE $<${release}:LINKER:-z,relro,-z,now>)
    endif()
endfunction()
