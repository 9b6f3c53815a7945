// Text functions of the services: pieces of a text and the number at its start.
#pragma once

#include <string>
#include <string_view>

namespace homeport {

// The first / last n characters; the whole text when n is more than its length.
// A negative n is "Illegal function call".
std::string leftText(std::string_view text, int n);
std::string rightText(std::string_view text, int n);

// The number at the start of a text, in double precision: blanks, tabs and line feeds
// are skipped wherever they stand; a sign, digits, a fraction and an exponent (E or D),
// or &H / &O and hexadecimal / octal digits (16 bits, as a signed integer). Reading stops
// at the first character that cannot continue the number; no number gives 0. A value
// too large for double precision, or &H / &O digits beyond 16 bits, is "Overflow".
double textValue(std::string_view text);

}  // namespace homeport
