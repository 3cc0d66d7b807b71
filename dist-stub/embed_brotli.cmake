# Writes OUT: a C++ source defining dist_stub::placeholder_page_br() as the brotli-compressed bytes
# of INPUT, compressed with the BROTLI command-line tool.
execute_process(
  COMMAND ${BROTLI} --quality=11 --stdout --no-copy-stat ${INPUT}
  OUTPUT_FILE ${OUT}.br
  RESULT_VARIABLE _status)
if(NOT _status EQUAL 0)
  message(FATAL_ERROR "brotli failed on ${INPUT}: ${_status}")
endif()
file(READ ${OUT}.br _hex HEX)
string(LENGTH "${_hex}" _digits)
math(EXPR _size "${_digits} / 2")
if(_size EQUAL 0)
  message(FATAL_ERROR "brotli wrote nothing for ${INPUT}")
endif()
set(_bytes "")
set(_at 0)
while(_at LESS _digits)
  string(SUBSTRING "${_hex}" ${_at} 32 _row)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " _row "${_row}")
  string(STRIP "${_row}" _row)
  string(APPEND _bytes "    ${_row}\n")
  math(EXPR _at "${_at} + 32")
endwhile()
file(WRITE ${OUT}
  "// Generated at build time from dist-stub/index.html; do not edit.\n"
  "#include \"dist-stub/placeholder_page.h\"\n\n#include <array>\n\n"
  "namespace dist_stub {\nnamespace {\n\n"
  "constexpr std::array<std::uint8_t, ${_size}> kPageBr = {\n${_bytes}};\n\n"
  "}  // namespace\n\n"
  "std::span<const std::uint8_t> placeholder_page_br() { return kPageBr; }\n\n"
  "}  // namespace dist_stub\n")
