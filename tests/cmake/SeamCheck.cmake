# Keeps the calculations free of project look-ups and product code free of
# test doors, in script mode: cmake -DROOT=<source folder> -P SeamCheck.cmake
# Fails, naming each file and what it names, when a file under calc/ names
# GetMapGroup or MapGroupOrNull (a calculation receives its project from its
# caller), or when a product source declares or calls a test door (a name
# ending ForTests, ForTesting or TestHook): tests stand in through the
# layer's shell or a parameter, never through a global of the product.
cmake_minimum_required(VERSION 3.20)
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

set(found)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.hpp"
       "${ROOT}/${folder}/*.c" "${ROOT}/${folder}/*.cpp")
  foreach(source IN LISTS sources)
    if(source MATCHES "^calc/")
      file(STRINGS "${ROOT}/${source}" lines REGEX "(GetMapGroup|MapGroupOrNull)")
      foreach(line IN LISTS lines)
        string(REGEX MATCH "(GetMapGroup|MapGroupOrNull)" name "${line}")
        list(APPEND found "${source}: looks up the project (${name})")
      endforeach()
    endif()
    file(STRINGS "${ROOT}/${source}" lines REGEX "[A-Za-z0-9_]*(ForTests|ForTesting|TestHook)[^A-Za-z0-9_]")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "[A-Za-z0-9_]*(ForTests|ForTesting|TestHook)" name "${line}")
      list(APPEND found "${source}: test door (${name})")
    endforeach()
  endforeach()
endforeach()

if(found)
  list(REMOVE_DUPLICATES found)
  list(JOIN found "\n  " text)
  message(FATAL_ERROR "SeamCheck failed:\n  ${text}")
endif()
list(LENGTH folders count)
message(STATUS "seams hold (${count} folders)")
