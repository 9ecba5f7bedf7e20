# Writes a C++ source that holds the bytes of a file as an array.
#   cmake -DINPUT=<file> -DOUTPUT=<cpp> -DFUNCTION=<name> -DHEADER=<include> -P embed_bytes.cmake
# The source defines `std::span<const uint8_t> <name>()` declared in <include>.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR byte_count "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n"
"#include \"${HEADER}\"\n\n"
"namespace {\n"
"const uint8_t kBytes[${byte_count}] = {\n    ${bytes}\n};\n"
"}  // namespace\n\n"
"std::span<const uint8_t> ${FUNCTION}() { return kBytes; }\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
