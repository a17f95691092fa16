// Line and word handling shared by the readers of the text data files:
// comment removal, splitting into words and the number forms of the files.
#pragma once
#include <fstream>
#include <istream>
#include <string>
#include <vector>

#include "mervol/textutil.h"

namespace textio {

// Opens an existing file to be read; false when it cannot be opened or is a
// directory (which opens as a stream but reads nothing, so that a reader
// would take it for an empty file).
bool openread(std::ifstream& in, const std::string& name);
// Reads the next line whole, however long; false at the end of the file. A
// trailing carriage return is dropped. `width`, the line length a format
// names, is no limit: records built from the first part of a line would
// silently lose or change what the rest of it holds. A tab reads as one
// blank, in free and in fixed-column layouts alike.
bool getline(std::istream& in, std::string& line, int width = 0);
// Blanks everything from the first `mark` character on; true when one was found.
bool uncomment(std::string& line, char mark = '#');
// Words separated by characters of code 32 or less, at most `maxw` (the rest
// are ignored). Each word is whole: a number is read from all its characters
// (readint, readreal), never from a first part that would be another value.
// A positive `wlen` cuts each word to that many characters; only texts of
// the command language that are not file data ask for that.
std::vector<std::string> split(const std::string& line, int maxw, int wlen = 0);
// Text without trailing blanks.
using textutil::rtrim;
// First n characters (fewer when the text is shorter).
std::string cut(const std::string& s, int n);
std::string upper(std::string s);

// A word of asterisks only: a number that did not fit its field when written.
bool stars(const std::string& word);
// The number routines of every reader. Each reads the whole text it is given
// (a word, or the columns of a fixed field) or fails: a word is never cut to
// a first part that reads as another value, and a value outside the range
// of its type fails instead of being changed.
// Free-format integer: optional sign and digits, surrounding blanks allowed.
bool readint(const std::string& word, int& value);
// Integer field with blanks ignored (the residue numbers of the sequence
// file and of fixed-column records).
bool readintbn(const std::string& word, int& value);
// Free-format real in fixed or exponent form ("1", "-2.5", ".5", "1e3", "1.0D-2").
bool readreal(const std::string& word, double& value);
// Real of a fixed-column field with d implied decimals: blanks are ignored, a
// blank field is 0, a mantissa without a point has its last d digits as the
// fraction, and the exponent may be led by E, D or a sign alone. Correctly
// rounded: "433" with d = 2 is exactly the double nearest 4.33.
bool readfixreal(const std::string& field, int d, double& value);

}  // namespace textio

namespace textio {
// Fixed-column fields of the written files: right-aligned integer and fixed
// real; a value that does not fit fills the field with asterisks.
std::string fmti(long long v, int w);
std::string fmtf(double v, int w, int d);
// Scientific form with one digit before the point and d after it, a signed
// exponent of two digits (three without the "E" when needed), right-aligned
// in w columns: fmte(12.3456, 12, 5) is " 1.23456E+01".
std::string fmte(double v, int w, int d);
// Left-aligned text cut or blank-padded to w characters.
std::string fmta(const std::string& s, int w);

// Columns of the report tables, whose counts and values grow with the size of
// the problem. fmtiw and fmtfw edit like fmti and fmtf while the value fits
// its field; a wider value is written whole instead of as asterisks (a fixed
// text of more than 20 characters in the form of fmte). addcol appends such a
// field to a table line with one blank before it where the field would
// otherwise touch the text before it, so that numbers never run together;
// fields with room to spare keep their layout.
std::string fmtiw(long long v, int w);
std::string fmtfw(double v, int w, int d);
std::string& addcol(std::string& line, const std::string& field);

// Integer lines of the files read by columns that also take wider values
// (labelling and session files): while every value fits its w columns the
// line is the plain fixed-column layout; otherwise every value is written
// whole with at least one blank before it, so that the line reads by words
// and is longer than the fixed layout, which tells the reader which it is.
std::string fmtirow(const std::vector<long long>& values, int w);
// Reads back a line of n integers written by fmtirow: a line of at most n*w
// characters (trailing blanks, tabs and a carriage return aside) by its
// columns, each field holding one integer; a longer line, or one holding a
// tab, by words separated by blanks or tabs. False unless exactly n integers read and nothing else
// stands on the line.
bool readirow(const std::string& line, int w, int n, std::vector<int>& values);

// Reals of the files that readers split into words, never cut: fmtfx edits
// like fmtf while the value fits its field and writes a wider one whole, in
// fixed form up to 20 characters and in exponent form beyond; fmtex is the
// exponent form of fmte with the letter kept before a three-digit exponent
// ("1.000E+120"), which the readers' real form takes. Both are right-aligned
// in w columns and meant for finite values.
std::string fmtfx(double v, int w, int d);
std::string fmtex(double v, int w, int d);
}  // namespace textio
