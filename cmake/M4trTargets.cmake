# Helpers shared by every folder's CMakeLists.txt.
#
# The layers are written down once, in M4TR_LAYERS (top-level CMakeLists.txt),
# bottom up. A library may link only libraries that come before it in that
# list; anything else stops the configuration.

# m4tr_check_layer(<target> <deps>...)
#   Fails the configuration when the target is not in M4TR_LAYERS or links a
#   library of M4TR_LAYERS that does not come before it.
function(m4tr_check_layer target)
  list(FIND M4TR_LAYERS ${target} own)
  if(own EQUAL -1)
    message(FATAL_ERROR "${target} is not in M4TR_LAYERS: place it in the layer order first")
  endif()
  foreach(dep ${ARGN})
    list(FIND M4TR_LAYERS ${dep} rank)
    if(NOT rank EQUAL -1 AND NOT rank LESS own)
      message(FATAL_ERROR "${target} links ${dep}, which is not below it in M4TR_LAYERS")
    endif()
  endforeach()
endfunction()

# m4tr_expose_headers(<target> <INTERFACE|PUBLIC> FOLDERS <folder>... [HEADERS <name>...])
#   Makes the headers of each folder (relative to the source root; all headers
#   directly in it unless some are named) reachable as "<folder>/<name>.h" to
#   the target and to whatever links it, and to nothing else: each target gets
#   its own include folder under the build folder with links to its headers.
function(m4tr_expose_headers target scope)
  cmake_parse_arguments(E "" "" "FOLDERS;HEADERS" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  foreach(folder ${E_FOLDERS})
    if(E_HEADERS)
      set(headers)
      foreach(h ${E_HEADERS})
        list(APPEND headers ${CMAKE_SOURCE_DIR}/${folder}/${h})
      endforeach()
    else()
      file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.h)
    endif()
    file(MAKE_DIRECTORY ${root}/${folder})
    foreach(h ${headers})
      get_filename_component(name ${h} NAME)
      file(CREATE_LINK ${h} ${root}/${folder}/${name} SYMBOLIC)
    endforeach()
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Optimisation of the test programs' own files in optimised builds. Most of a
# test file's compile time goes into optimising the test framework's
# templates, again in every file; the code they test is optimised as usual in
# its own library.
set(M4TR_TEST_OPTIMIZATION -Og CACHE STRING "Optimisation flag of the test programs' own files in RelWithDebInfo builds")

# m4tr_share_pch(<target> <kind>)
#   A compiled header is large (the toolkit's alone is over 150 MB), and the
#   compiler takes it only from units compiled with the same code-generation
#   flags. Targets of one kind share one, made by a small target of their own:
#     window_library  the window libraries (position-independent, toolkit)
#     plugin          the plug-ins with windows (hidden visibility, toolkit)
#     test            the core test programs (test framework)
#     window_test     the window test programs (test framework and toolkit)
function(m4tr_share_pch target kind)
  set(owner m4tr_pch_${kind})
  if(NOT TARGET ${owner})
    set(source ${CMAKE_BINARY_DIR}/pch/${kind}.cpp)
    if(NOT EXISTS ${source})
      file(WRITE ${source} "// Only compiles the shared header of its kind.\n")
    endif()
    add_library(${owner} OBJECT ${source})
    if(kind STREQUAL "window_library" OR kind STREQUAL "plugin")
      target_link_libraries(${owner} PRIVATE m4tr_wx)
      target_precompile_headers(${owner} PRIVATE <wx/wx.h>)
      if(kind STREQUAL "plugin")
        set_target_properties(${owner} PROPERTIES
          C_VISIBILITY_PRESET hidden CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
      endif()
    else()
      # Test programs are executables: position-independent as one.
      set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${owner} PRIVATE -fPIE $<$<CONFIG:RelWithDebInfo>:${M4TR_TEST_OPTIMIZATION}>)
      target_link_libraries(${owner} PRIVATE GTest::gtest GTest::gmock)
      set(headers <gtest/gtest.h> <gmock/gmock.h> <filesystem> <string> <vector> <map> <memory> <functional>)
      if(kind STREQUAL "window_test")
        target_link_libraries(${owner} PRIVATE m4tr_wx)
        list(APPEND headers <wx/wx.h>)
      endif()
      target_precompile_headers(${owner} PRIVATE ${headers})
    endif()
  endif()
  target_precompile_headers(${target} REUSE_FROM ${owner})
endfunction()

# m4tr_reaches(<out> <target> <wanted>)
#   Whether <target> links <wanted>, directly or through the libraries it links.
function(m4tr_reaches out target wanted)
  set(seen)
  set(todo ${target})
  set(found FALSE)
  while(todo AND NOT found)
    list(POP_FRONT todo t)
    if(NOT TARGET ${t} OR t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(type ${t} TYPE)
    set(links)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${t} LINK_LIBRARIES)
    endif()
    get_target_property(ilinks ${t} INTERFACE_LINK_LIBRARIES)
    foreach(l ${links} ${ilinks})
      if(l STREQUAL wanted)
        set(found TRUE)
      elseif(TARGET ${l})
        list(APPEND todo ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# m4tr_share_pch_later(<target> <kind with the toolkit> [<kind without>])
#   The target's shared header by whether it reaches the toolkit, which is
#   known once every folder has linked what it needs: decided at the end of
#   the configuration. Without the toolkit and without a second kind, none.
function(m4tr_share_pch_later target with)
  # (A deferred call reads its variables when it runs: the values go in now.)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL m4tr_share_pch_by_toolkit [[${target}]] [[${with}]] [[${ARGN}]])")
endfunction()

function(m4tr_share_pch_by_toolkit target with without)
  m4tr_reaches(windows ${target} m4tr_wx)
  if(windows)
    m4tr_share_pch(${target} ${with})
  elseif(without)
    m4tr_share_pch(${target} ${without})
  endif()
endfunction()

# m4tr_sources_or_folder(<var>)
#   Leaves a list of named sources as it is; an empty one becomes the .cpp
#   files of the calling folder (not recursive).
function(m4tr_sources_or_folder var)
  if(NOT ${var})
    file(GLOB ${var} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(${var} ${${var}} PARENT_SCOPE)
  endif()
endfunction()

# m4tr_library(<target> [GUI] [DEPS <targets>...] [SOURCES <files>...] [FOLDERS <folders>...])
#   A static library from the .cpp files of the calling folder (not recursive).
#   GUI marks a target that may include toolkit headers; it is skipped when
#   M4TR_WITH_GUI is off. Its headers (those of the calling folder, or of the
#   folders named) are reached only by targets that link it.
function(m4tr_library target)
  cmake_parse_arguments(A "GUI" "" "DEPS;SOURCES;FOLDERS" ${ARGN})
  if(A_GUI AND NOT M4TR_WITH_GUI)
    return()
  endif()
  m4tr_check_layer(${target} ${A_DEPS})
  m4tr_sources_or_folder(A_SOURCES)
  add_library(${target} STATIC ${A_SOURCES})
  if(NOT A_FOLDERS)
    file(RELATIVE_PATH A_FOLDERS ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  m4tr_expose_headers(${target} PUBLIC FOLDERS ${A_FOLDERS})
  target_link_libraries(${target} PUBLIC ${A_DEPS} Threads::Threads)
  if(A_GUI)
    target_link_libraries(${target} PUBLIC m4tr_wx)
    m4tr_share_pch(${target} window_library)
  endif()
endfunction()

# m4tr_test(<target> [GUI] [DEPS <targets>...] [SOURCES <files>...])
#   One GoogleTest executable of the calling tests/ folder. GUI tests carry the
#   label "gui" and are run under xvfb-run by the test command.
function(m4tr_test target)
  # NO_DISCOVER: the caller lists the program's tests itself (labels of their own).
  cmake_parse_arguments(A "GUI;NO_DISCOVER" "" "DEPS;SOURCES" ${ARGN})
  if(A_GUI AND NOT M4TR_WITH_GUI)
    return()
  endif()
  m4tr_sources_or_folder(A_SOURCES)
  add_executable(${target} ${A_SOURCES})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${A_DEPS} m4tr_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE M4TR_TEST_DATA_DIR="${CMAKE_SOURCE_DIR}/tests/data")
  # Test files spend much of their time in the test framework's headers:
  # they are parsed once for all test programs.
  m4tr_share_pch_later(${target} window_test test)
  # Most of a test file's compile time is spent optimising and instantiating
  # the framework's templates again in every file: a program's test files are
  # compiled together in one unit (M4TR_UNITY_TESTS_BATCH), and optimised
  # lightly (M4TR_TEST_OPTIMIZATION). Names at file scope must differ across
  # the files of one program.
  if(M4TR_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${M4TR_UNITY_TESTS_BATCH})
    # An included test file counts as a header to the compiler, so its
    # fixtures in anonymous namespaces would each warn.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    # Xlib's macros (Bool, Status, None, True ...) would leak into the files
    # after them: files that reach X11 are compiled on their own.
    foreach(src ${A_SOURCES})
      file(STRINGS ${src} x11 REGEX "#include [<\"](X11/|.*ProgramDriver\\.h)")
      if(x11)
        set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:${M4TR_TEST_OPTIMIZATION}>)
  set(resources)
  if(A_GUI)
    set(labels gui)
    # The test command runs window tests side by side, each on a display of
    # its own (see test.sh); run without its resource file, ctest ignores this.
    set(resources RESOURCE_GROUPS displays:1)
    # The window tests write their pictures into the build folder; the core
    # tests find it through support/BuildDirs.h, so that the core objects
    # compile alike in every build folder (the core check reuses them).
    target_compile_definitions(${target} PRIVATE M4TR_BINARY_DIR="${CMAKE_BINARY_DIR}")
  else()
    set(labels core)
  endif()
  if(NOT A_NO_DISCOVER)
    m4tr_test_timeout(limit 300)
    # Listing the tests starts the program too: under a sanitizer on a busy
    # machine that alone can pass the default 5 s.
    m4tr_test_timeout(listing 30)
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${listing}
      PROPERTIES LABELS "${labels}" TIMEOUT ${limit} ${resources})
  endif()
endfunction()

# Compiles the PNG pictures of a folder into a source file of the current
# build folder named output_name; out receives its path. TABLE names the
# table and HEADER the header that declares it, where the default ones of
# resources/tools/EmbedToolbarPictures.cmake are not meant.
function(m4tr_embed_pictures out dir output_name)
  cmake_parse_arguments(E "" "TABLE;HEADER" "" ${ARGN})
  file(GLOB pictures CONFIGURE_DEPENDS ${dir}/*.png)
  set(data ${CMAKE_CURRENT_BINARY_DIR}/${output_name})
  set(script ${CMAKE_SOURCE_DIR}/resources/tools/EmbedToolbarPictures.cmake)
  set(defines -DDIR=${dir} -DOUTPUT=${data})
  if(E_TABLE)
    list(APPEND defines -DTABLE=${E_TABLE})
  endif()
  if(E_HEADER)
    list(APPEND defines -DHEADER=${E_HEADER})
  endif()
  add_custom_command(OUTPUT ${data} COMMAND ${CMAKE_COMMAND} ${defines} -P ${script}
                     DEPENDS ${pictures} ${script} VERBATIM)
  set(${out} ${data} PARENT_SCOPE)
endfunction()
