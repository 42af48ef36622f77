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
    # A static Qt links in only the default platform (windows); the tests draw offscreen.
    get_target_property(core_type Qt6::Core TYPE)
    if(core_type STREQUAL "STATIC_LIBRARY")
        qt_import_plugins(${name} INCLUDE Qt6::QOffscreenIntegrationPlugin)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set(env "QT_QPA_PLATFORM=offscreen")
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# A Windows build made on Linux runs its tests under Wine: CTest starts each through a wrapper
# that gives the offscreen platform a font folder. Qt, libcrypto and the MinGW runtime are linked
# into every program, so no DLL search path is given: a test that starts proves it needs none.
if(CMAKE_CROSSCOMPILING AND WIN32)
    find_program(VELDRIN_WINE wine REQUIRED)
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
