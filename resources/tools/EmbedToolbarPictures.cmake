# Writes OUTPUT, a C++ source holding every PNG file of DIR as a byte array
# with its name (the file name without extension), for ui/frame/ToolbarPictures.
#   cmake -DDIR=<folder> -DOUTPUT=<file.cpp> [-DTABLE=<name>] [-DHEADER=<file.h>] -P EmbedToolbarPictures.cmake
# TABLE names the table (default kToolbarPictureFiles; its count is the
# table's name with "Count" for "s"). HEADER is the header that declares the
# table and its ToolbarPictureFile record (default ui/frame/ToolbarPictures.h;
# a plug-in embeds its own pictures with a header of its own).
if(NOT TABLE)
  set(TABLE kToolbarPictureFiles)
endif()
if(NOT HEADER)
  set(HEADER ui/frame/ToolbarPictures.h)
endif()
string(REGEX REPLACE "s$" "Count" COUNT_NAME "${TABLE}")
file(GLOB files "${DIR}/*.png")
list(SORT files)
set(arrays "")
set(table "")
set(count 0)
foreach(f IN LISTS files)
  get_filename_component(name "${f}" NAME_WE)
  file(READ "${f}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND arrays "const unsigned char ${TABLE}_${count}[] = {${bytes}};\n")
  string(APPEND table "    {\"${name}\", ${TABLE}_${count}, sizeof ${TABLE}_${count}},\n")
  math(EXPR count "${count} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
  "// Generated from the pictures of ${DIR} at build time.\n"
  "#include \"${HEADER}\"\n\nnamespace\n{\n${arrays}} // namespace\n\n"
  "const ToolbarPictureFile ${TABLE}[] = {\n${table}};\n"
  "const std::size_t ${COUNT_NAME} = ${count};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
