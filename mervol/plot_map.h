// Coordinate maps between the user and the device window of the plot state,
// and the short number texts that every coordinate in a document is written as.
#pragma once
#include <string>

// User position to device position (points), and device length (points) to
// user length, by the windows of `grafdata`.
double xgrf(double x);
double ygrf(double y);
double xpt(double d);
double ypt(double d);
// A device coordinate drawn in to 1e4 points (3.5 m) from the page origin:
// rectangles, arcs and hatched areas keep what lies on any page, and a
// printer's arcs and hatchings fail or take without end on larger sizes.
double gnear(double device);
// True when neither window has zero width or height; otherwise reports the
// error. Every operation that maps coordinates asks first and writes nothing
// when it fails.
bool gmapok();

// Shortens the number that starts at the first non-blank character of text
// and ends before the next blank (else at position n): trailing zeros after
// the point and a bare point are dropped, an exponent part is kept, a number
// without point is left alone. The text is overwritten with the result,
// blank-padded to its former length, and n becomes the result's length.
// A result beyond 32 characters is fatal.
void shrink(std::string& text, int& n);
// x rounded to one decimal, shortened ("1234.6", "2", "-0.5"); a value
// beyond 1e30 in size is written as 1e30 (a printer overflows near 3e38), and
// no value is written as "nan".
std::string rshr(double x);
void rshr(double x, std::string& text, int& n);
// x and y so, separated by one blank.
std::string rshr2(double x, double y);
void rshr2(double x, double y, std::string& text, int& n);
