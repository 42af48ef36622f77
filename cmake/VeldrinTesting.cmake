# veldrin_add_test(<name> SOURCES <files...> LIBS <targets...> [GUI])
# One Qt Test executable per tested class, registered with CTest. GUI tests run on the
# offscreen platform so they need no display.
function(veldrin_add_test name)
    cmake_parse_arguments(ARG "GUI" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
    target_compile_definitions(${name} PRIVATE
        VELDRIN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
    veldrin_project_flags(${name})
    add_test(NAME ${name} COMMAND ${name})
    set(env "QT_QPA_PLATFORM=offscreen")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# A Windows build made on Linux runs its tests under Wine: CTest starts each through a wrapper
# that finds the Qt, OpenSSL and compiler DLLs and gives the offscreen platform a font folder.
if(CMAKE_CROSSCOMPILING AND WIN32)
    find_program(VELDRIN_WINE wine REQUIRED)
    get_filename_component(_veldrin_qt_bin "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS}" ABSOLUTE)
    get_filename_component(_veldrin_openssl_bin "${OPENSSL_INCLUDE_DIR}/../bin" ABSOLUTE)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libstdc++-6.dll
        OUTPUT_VARIABLE _veldrin_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libwinpthread-1.dll
        OUTPUT_VARIABLE _veldrin_winpthread OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(_veldrin_libstdcxx_dir "${_veldrin_libstdcxx}" DIRECTORY)
    get_filename_component(_veldrin_winpthread_dir "${_veldrin_winpthread}" DIRECTORY)
    set(VELDRIN_WINEPATH "${_veldrin_qt_bin};${_veldrin_openssl_bin};${_veldrin_libstdcxx_dir};${_veldrin_winpthread_dir}")
    set(VELDRIN_WINEPREFIX "${PROJECT_BINARY_DIR}/wine-prefix")
    set(VELDRIN_WINE_FONTDIR "${PROJECT_BINARY_DIR}/wine-fonts")
    file(MAKE_DIRECTORY "${VELDRIN_WINE_FONTDIR}")
    file(GLOB _veldrin_fonts
        /usr/share/fonts/truetype/dejavu/DejaVuSans*.ttf
        /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
        /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc)
    foreach(_font IN LISTS _veldrin_fonts)
        get_filename_component(_font_name "${_font}" NAME)
        file(CREATE_LINK "${_font}" "${VELDRIN_WINE_FONTDIR}/${_font_name}" SYMBOLIC)
    endforeach()
    configure_file("${PROJECT_SOURCE_DIR}/cmake/wine-run.sh.in" "${PROJECT_BINARY_DIR}/wine-run.sh"
        @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PROJECT_BINARY_DIR}/wine-run.sh")
endif()
