// Small UTF-8 helpers shared by the chunker and the analysis.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace inkleaf::document::detail {

// Decodes the code point at s[i] and advances i (an invalid byte reads as
// U+FFFD and advances by one).
char32_t next_code_point(std::string_view s, std::size_t& i);

// The code point that ends just before s[end] and its start offset.
char32_t previous_code_point(std::string_view s, std::size_t end, std::size_t& start);

bool is_unicode_whitespace(char32_t c);
// Alphabetic (Unicode Alphabetic property) or numeric (Nd, Nl, No).
bool is_alphanumeric(char32_t c);
// Alphabetic only: letters, without the numeric categories.
bool is_alphabetic(char32_t c);

std::string_view trim_end(std::string_view s);
std::string_view trim(std::string_view s);

}  // namespace inkleaf::document::detail
