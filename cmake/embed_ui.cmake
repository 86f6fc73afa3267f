# Turns every file under UI_DIR into an entry of a {path, content type, bytes}
# table in OUT, so that the program never reads its interface from disk.
file(GLOB_RECURSE files RELATIVE ${UI_DIR} ${UI_DIR}/*)
list(SORT files)

set(types
  ".html=text/html; charset=utf-8" ".css=text/css; charset=utf-8"
  ".js=text/javascript; charset=utf-8" ".mjs=text/javascript; charset=utf-8"
  ".json=application/json" ".svg=image/svg+xml" ".png=image/png"
  ".jpg=image/jpeg" ".jpeg=image/jpeg" ".webp=image/webp" ".gif=image/gif"
  ".ico=image/x-icon" ".woff2=font/woff2" ".txt=text/plain; charset=utf-8")

set(blobs "")
set(entries "")
set(index 0)
foreach(rel IN LISTS files)
  get_filename_component(ext ${rel} LAST_EXT)
  string(TOLOWER "${ext}" ext)
  set(type "application/octet-stream")
  foreach(pair IN LISTS types)
    string(FIND "${pair}" "=" eq)
    string(SUBSTRING "${pair}" 0 ${eq} key)
    if(key STREQUAL ext)
      math(EXPR start "${eq} + 1")
      string(SUBSTRING "${pair}" ${start} -1 type)
    endif()
  endforeach()
  file(READ ${UI_DIR}/${rel} hex HEX)
  file(SIZE ${UI_DIR}/${rel} size)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(APPEND blobs "static const unsigned char blob${index}[] = {${bytes}0};\n")
  string(APPEND entries "  {\"/${rel}\", \"${type}\", {reinterpret_cast<const char*>(blob${index}), ${size}}},\n")
  math(EXPR index "${index} + 1")
endforeach()

file(WRITE ${OUT}.tmp "// Generated from ui/ at build time. Do not edit.\n#include \"web/assets.h\"\n\nnamespace web {\nnamespace {\n${blobs}\nconst Asset table[] = {\n${entries}};\n}  // namespace\n\nstd::span<const Asset> embeddedAssets() { return table; }\n}  // namespace web\n")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different ${OUT}.tmp ${OUT})
