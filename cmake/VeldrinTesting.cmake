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
