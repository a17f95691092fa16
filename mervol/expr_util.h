// Small text and number helpers shared by the evaluator, substitution and the
// option parser (strict literal conversion, number-to-text forms).
#pragma once
#include <string>

namespace exprutil {
// Trailing blanks (and characters with codes <= 32) removed.
std::string rtrim(const std::string& s);
// Leading characters with codes <= 32 removed.
std::string ltrim(const std::string& s);
// Integer literal: optional blanks and sign, then digits only; from at most
// the first `maxc` characters. False when it does not convert or exceeds 32 bits.
bool toint(const std::string& text, int& value, size_t maxc = 20);
// The same for a text that is only an optional sign and digits (no blanks).
bool digitsint(const std::string& t, int& value);
// Real literal: optional sign, digits with optional fraction, optional
// exponent introduced by e, E, d or D; from at most `maxc` characters.
bool toreal(const std::string& text, double& value, size_t maxc = 40);
// The real number of a data file's word, read whole: optional sign, digits
// with an optional point, an optional exponent led by e, E, d or D;
// surrounding blanks allowed. Fails on anything else, on a value beyond the
// doubles and on a nonzero value so small that it would read as zero, so
// that no reader takes a changed value for the one written.
bool wordreal(const std::string& word, double& value);
// The 6-significant-digit forms of a real.
std::string numstr(double x, int ndig = 6);
std::string gform(double x);
}  // namespace exprutil
