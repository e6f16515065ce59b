# Writes OUT, a C++ source that holds the texts of the data files FILES
# (paths under DATA_DIR, separated by "|") for lg_geo::embedded_text, so the
# library carries its earth model and region tables with it.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" files "${FILES}")
set(body "// Generated at build time by host/geo/embed_data.cmake from the files\n")
string(APPEND body "// under data/; edit those, not this.\n")
string(APPEND body "#include <string_view>\n\n#include \"geo/p_geo.h\"\n\nnamespace lg_geo {\n\nnamespace {\n\n")
set(lookup "")
set(i 0)
foreach(name IN LISTS files)
  file(READ "${DATA_DIR}/${name}" hex HEX)
  # Sixteen bytes to a line.
  string(REPEAT "[0-9a-f]" 32 line)
  string(REGEX REPLACE "${line}" "\\0\n" hex "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND body "// ${name}\nconst unsigned char text${i}[] = {\n${hex}0};\n\n")
  string(APPEND lookup "    if (name == \"${name}\") return {reinterpret_cast<const char *>(text${i}), sizeof text${i} - 1};\n")
  math(EXPR i "${i} + 1")
endforeach()
string(APPEND body "}  // namespace\n\nstd::string_view embedded_text(std::string_view name) {\n${lookup}    return {};\n}\n\n}  // namespace lg_geo\n")
# Rewrite only on change, so that a rerun does not rebuild the library.
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
  if(old STREQUAL body)
    return()
  endif()
endif()
file(WRITE "${OUT}" "${body}")
