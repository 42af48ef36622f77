# Flags for the project's own targets only; Qt and OpenSSL headers come in as system headers.
function(veldrin_project_flags target)
    if(MSVC)
        # C++ only: the resource compiler of the Windows icon and version block takes none of these.
        target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:/W4;/WX;/permissive-;/utf-8>")
    else()
        target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
        # Release builds are what users run: harden them.
        target_compile_options(${target} PRIVATE
            $<$<CONFIG:Release,RelWithDebInfo>:-fstack-protector-strong>
            $<$<CONFIG:Release,RelWithDebInfo>:-U_FORTIFY_SOURCE>
            $<$<CONFIG:Release,RelWithDebInfo>:-D_FORTIFY_SOURCE=2>)
        if(NOT APPLE)
            target_link_options(${target} PRIVATE
                $<$<CONFIG:Release,RelWithDebInfo>:LINKER:-z,relro,-z,now>)
        endif()
    endif()
endfunction()
