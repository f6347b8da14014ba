# Helpers shared by every folder's CMakeLists.txt.
#
# m4tr_library(<target> [GUI] [DEPS <targets>...] [SOURCES <files>...])
#   A static library from the .cpp files of the calling folder (not recursive).
#   GUI marks a target that may include toolkit headers; it is skipped when
#   M4TR_WITH_GUI is off.
function(m4tr_library target)
  cmake_parse_arguments(A "GUI" "" "DEPS;SOURCES" ${ARGN})
  if(A_GUI AND NOT M4TR_WITH_GUI)
    return()
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(${target} STATIC ${A_SOURCES})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${A_DEPS} Threads::Threads)
  if(A_GUI)
    target_link_libraries(${target} PUBLIC m4tr_wx)
  endif()
endfunction()

# m4tr_test(<target> [GUI] [DEPS <targets>...] [SOURCES <files>...])
#   One GoogleTest executable of the calling tests/ folder. GUI tests carry the
#   label "gui" and are run under xvfb-run by the test command.
function(m4tr_test target)
  cmake_parse_arguments(A "GUI" "" "DEPS;SOURCES" ${ARGN})
  if(A_GUI AND NOT M4TR_WITH_GUI)
    return()
  endif()
  if(NOT A_SOURCES)
    file(GLOB A_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${target} ${A_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${A_DEPS} m4tr_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    M4TR_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data"
    M4TR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(A_GUI)
    set(labels gui)
  else()
    set(labels core)
  endif()
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${labels}" TIMEOUT 300)
endfunction()
