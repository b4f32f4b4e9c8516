# Turns the icon files into a C++ source with one byte array per icon, so the program carries
# them and needs no files at run time. Run as a script:
#   cmake -DICON_DIR=<folder with the .ico files> -DOUTPUT=<generated .cpp> -P embed.cmake
# Toolbar order is fixed here and must match resources/icons.h.

set(_toolbar new open save new_frame series remove_frame preview export)
set(_all ${_toolbar} app)
string(REPEAT "[0-9a-f][0-9a-f]" 32 _line)

set(_out "// Generated from resources/icons/*.ico by resources/embed.cmake. Do not edit.\n\n")
string(APPEND _out "#include <array>\n#include <cstdint>\n#include <span>\n\n")
string(APPEND _out "#include \"resources/icons.h\"\n\nnamespace kelvaro::resources {\nnamespace {\n\n")

foreach(_name IN LISTS _all)
  file(READ "${ICON_DIR}/${_name}.ico" _hex HEX)
  string(LENGTH "${_hex}" _hexLength)
  math(EXPR _size "${_hexLength} / 2")
  if(_size EQUAL 0)
    message(FATAL_ERROR "icon ${ICON_DIR}/${_name}.ico is empty")
  endif()
  # Thirty-two bytes a line: compilers and editors cope badly with one line of a megabyte.
  string(REGEX REPLACE "(${_line})" "\\1\n" _bytes "${_hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_bytes}")
  string(APPEND _out "constexpr std::uint8_t k_${_name}[${_size}] = {\n${_bytes}\n};\n\n")
endforeach()

string(APPEND _out "constexpr std::array<std::span<const std::uint8_t>, kToolbarIconCount> kToolbar = {\n")
foreach(_name IN LISTS _toolbar)
  string(APPEND _out "    std::span<const std::uint8_t>(k_${_name}),\n")
endforeach()
string(APPEND _out "};\n\n}  // namespace\n\n")
string(APPEND _out "std::span<const std::uint8_t> toolbarIcon(int index) {\n")
string(APPEND _out "    if (index < 0 || index >= kToolbarIconCount) {\n        return {};\n    }\n")
string(APPEND _out "    return kToolbar[static_cast<std::size_t>(index)];\n}\n\n")
string(APPEND _out "std::span<const std::uint8_t> applicationIcon() { return k_app; }\n\n")
string(APPEND _out "}  // namespace kelvaro::resources\n")

# Only touch the output when it changed, so a rerun does not recompile it.
set(_tmp "${OUTPUT}.tmp")
file(WRITE "${_tmp}" "${_out}")
file(COPY_FILE "${_tmp}" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${_tmp}")
