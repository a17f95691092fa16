// Text, list and range utilities: trimming, justification, case, word lists,
// numbers to text, wildcard matching, choice lists, ranges, file-name
// extensions and the file-name rule of safe mode.
#pragma once
#include <string>

#include "mervol/words.h"

namespace textutil {
// The text without trailing, leading, or leading and trailing blanks.
std::string rtrim(const std::string& s);
std::string ltrim(const std::string& s);
std::string trim(const std::string& s);
}  // namespace textutil

// Removes leading characters of code 32 or less (in place).
void lefstr(std::string& text);
void locase(std::string& text);
void upcase(std::string& text);
// 1-based position of the last occurrence of sub in text, 0 when none.
int indexr(const std::string& text, const std::string& sub);
// The first n words without trailing blanks, joined by single blanks. A
// result longer than `maxlen` characters is cut there with an error message.
std::string join(const Words& words, int n, size_t maxlen = 400);
// Decimal text of an integer.
std::string intstr(int i);
// Shortest text of x with ndig significant digits: fixed form with at least
// one decimal ("0.5", "16.0", "1000000000.0") or scientific ("1.23400000E-5").
std::string numstr(double x, int ndig);
// True when the wildcard pattern ("*" any run, "?" one character) matches
// the whole text; trailing blanks of both are ignored.
bool match(const std::string& text, const std::string& pattern);
// Removes leading blanks and reduces every run of blanks to one (in place).
void squeze(std::string& text);
// Splits the line into words (runs of characters above code 32), at most
// maxn, each cut to 400 characters; returns the number of words.
int split(const std::string& line, Words& words, int maxn);
// Position of the word among the alternatives of a "|" list: 1-based, 0 not
// found, -1 ambiguous. A "*" ending the list completes the word in place.
int inlist(std::string& word, const std::string& list);
// The n-th element of the text between separators (a separator inside single
// quotes does not count); blank when there is none.
std::string elemnt(int n, const std::string& text, char sep);
// Integer and real ranges ("3..9", "3-9", "5..", "..7", "7") within the
// interval given on entry by first and last; `err` true on failure.
void rangei(const std::string& text, int& first, int& last, bool& err);
void ranger(const std::string& text, double& first, double& last, bool& err);
// Appends a file-name extension unless the name has one, ends in "|" or is "*".
void appext(std::string& name, const std::string& ext);
// In safe mode, ends the program with a fatal message unless the file name is
// allowed: inside the safe directory, or a plain name in the working directory.
void chknam(const std::string& name);
