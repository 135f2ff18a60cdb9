// Small UTF-8 helpers of the math engine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace inkleaf::math {

// Appends the UTF-8 form of c (U+FFFD for a value that is no scalar value).
void append_utf8(std::string& out, char32_t c);
std::string utf8_of(char32_t c);

// Decodes the character starting at s[pos]; sets len to its byte length
// (at least 1). Malformed bytes decode as U+FFFD, one byte at a time.
char32_t decode_utf8_at(std::string_view s, std::size_t pos, std::size_t* len);

// The characters of a UTF-8 text.
std::u32string decode_utf8(std::string_view s);

// White space as Unicode defines it (the White_Space property).
bool is_unicode_space(char32_t c);

// s without leading and trailing Unicode white space.
std::string_view trim_unicode(std::string_view s);

// s without leading and trailing ASCII white space (space, \t \n \v \f \r).
std::string_view trim_ascii_space(std::string_view s);

}  // namespace inkleaf::math
