# Keeps the calculations free of project look-ups and product code free of
# test doors, in script mode: cmake -DROOT=<source folder> -P SeamCheck.cmake
# Fails, naming each file and what it names, when
# - a file under calc/ looks up the open project itself: it names
#   GetMapGroup or MapGroupOrNull, the host-function frame (CHostFnFrame) or
#   the call-list engine's project (orvel::Group, or the whole orvel
#   namespace opened). A calculation receives its project from its caller;
#   the one place that finds it for a call by name is calc/CalcWrapper.*;
# - a product source declares or calls a test door: a name ending ForTest,
#   ForTests, ForTesting, TestHook or TestHooks, or a hook kept in a
#   std::function field or variable (a name ending Hook or Hooks). Tests stand
#   in through the layer's shell or a parameter, never through a door of the
#   product.
# Every C and C++ source and header counts, whatever its ending.
cmake_minimum_required(VERSION 3.20)
get_filename_component(ROOT "${ROOT}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_BINARY_DIR}")
if(NOT IS_DIRECTORY "${ROOT}")
  message(FATAL_ERROR "SeamCheck: no source folder '${ROOT}'")
endif()

# Everything but the tests, benchmarks, fuzz targets and build folders.
set(skipped tests bench fuzz scripts cmake)
file(GLOB tops LIST_DIRECTORIES true RELATIVE "${ROOT}" "${ROOT}/*")
set(folders)
foreach(top IN LISTS tops)
  if(IS_DIRECTORY "${ROOT}/${top}" AND NOT top IN_LIST skipped AND NOT top MATCHES "^(build|\\.)")
    list(APPEND folders "${top}")
  endif()
endforeach()

set(endings h hh hpp hxx h++ ipp inl tcc tpp txx inc c cc cpp cxx c++ cppm ixx)
set(globs)
foreach(folder IN LISTS folders)
  foreach(ending IN LISTS endings)
    list(APPEND globs "${ROOT}/${folder}/*.${ending}")
  endforeach()
endforeach()

# A name ends where the line does, too: a declaration may put its '(' on the
# next line.
set(end "([^A-Za-z0-9_]|$)")
set(door_name "[A-Za-z0-9_]*(ForTests?|ForTesting|TestHooks?)")
set(hook_field "std::function[ \t]*<.*>[ \t&*]*([A-Za-z0-9_]*Hooks?)[ \t]*([;={(]|$)")
set(lookups "(GetMapGroup|MapGroupOrNull|CHostFnFrame|orvel::Group|using[ \t]+namespace[ \t]+orvel)")
set(calc_frame "^calc/CalcWrapper\\.(h|cpp)$")

set(found)
set(sources)
if(globs)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" ${globs})
endif()
foreach(source IN LISTS sources)
  if(source MATCHES "^calc/" AND NOT source MATCHES "${calc_frame}")
    file(STRINGS "${ROOT}/${source}" lines REGEX "${lookups}${end}")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "${lookups}" name "${line}")
      string(REGEX REPLACE "[ \t]+" " " name "${name}")
      list(APPEND found "${source}: looks up the project (${name})")
    endforeach()
  endif()
  file(STRINGS "${ROOT}/${source}" lines REGEX "${door_name}${end}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${door_name}${end}" name "${line}")
    string(REGEX REPLACE "[^A-Za-z0-9_]$" "" name "${name}")
    list(APPEND found "${source}: test door (${name})")
  endforeach()
  file(STRINGS "${ROOT}/${source}" lines REGEX "${hook_field}")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${hook_field}" match "${line}")
    list(APPEND found "${source}: test door (${CMAKE_MATCH_1}, a hook field)")
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "SeamCheck failed:\n  ${text}")
endif()
list(LENGTH folders count)
message(STATUS "seams hold (${count} folders)")
