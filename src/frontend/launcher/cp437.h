// Code page 437, the PC's character set, as Unicode: what a screen cell's
// character byte looks like on a terminal or in a transcript.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zuz::frontend {

// Every byte has a glyph on the PC screen, control codes included (0x01 is a
// smiling face, 0x1A an arrow). Byte 0x00 shows as a blank and maps to a space.
char32_t cp437_to_unicode(std::uint8_t byte);

// Writes one code point as UTF-8 to out (room for four bytes); its length.
std::size_t encode_utf8(char32_t code_point, char* out);
// Appends one code point as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

}  // namespace zuz::frontend
