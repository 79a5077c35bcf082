// Whole-text number readers shared by the command line and the per-game file.
// Each writes its output only on success.
#pragma once

#include <cstdint>
#include <string_view>

namespace halvane {

// Signed integer, automatic base (decimal, "0x" hex, leading "0" octal),
// leading white space and a sign allowed, nothing after it; saturates at the
// i32 limits.
bool parse_int_value(std::string_view text, std::int32_t& out);

// Finite decimal floating-point number, nothing after it.
bool parse_float_value(std::string_view text, float& out);

// The longest leading decimal number of the text; 0 when there is none.
float parse_leading_float(std::string_view text);

// Optional "0x"/"0X", then hex digits only; 0 when there is no digit, when
// anything follows, or when the value passes 32 bits.
std::uint32_t parse_hex_u32(std::string_view text);

// The value of one hexadecimal digit of either case, or -1.
int hex_digit(char c);

// Unsigned integer with automatic base that fits in 64 bits; starts with a digit.
bool parse_u64_value(std::string_view text, std::uint64_t& out);

} // namespace halvane
