// Substitution of "$" and "%" references (variables, expressions, list
// elements, substrings, formats) in a command line before it is split.
#pragma once
#include <string>

// Replaces the references of `line` from right to left until none is left.
// `mask` runs parallel to the line: 'E' escaped, 'e' quoted, ' ' plain; an
// escaped "$" or "%" is an ordinary character. On the first error a message is
// printed and goon stays false (the line is then partly substituted).
void repvar(std::string& line, std::string& mask, bool& goon);

// Writes a value text with a format selector such as "I5", "F6.2", "E12.4"
// or "G12.5"; false when the value cannot be read or the format is unknown.
bool fmtsel(const std::string& format, const std::string& value, std::string& out);
