// The Encapsulated PostScript document of the plotting layer (open, write,
// close with the trailer of used fonts) and the input stream of a plot file.
#pragma once
#include <istream>
#include <string>

// Opens a new document: format must be "ps", orientation "portrait" or
// "landscape". An open document is first ended as by gclose. Writes the
// header, prolog, set-up with the default settings and the page set-up.
void gopen(const std::string& file, const std::string& format, const std::string& orientation);
// Ends the open document: a pending clipping region, the trailer with the
// bounding box of what was drawn and the fonts used, and the file is closed. Write and close failures are reported.
void gclose();
// A comment line "% text" (an empty line for a blank text) and a raw line
// without its trailing blanks; false with "No plot file open." when closed.
bool gcomnt(const std::string& text);
bool gwrite(const std::string& line);
// Writes one line into the open document exactly as given; the caller has
// checked that a document is open.
void gput(const std::string& line);
// Widens the extent of what the document draws by the device point (x, y)
// with `margin` points around it; the trailer gives it as the bounding box.
void gdrawn(double x, double y, double margin);
// Opens an existing plot file for reading (`iugrf` 61).
void gfile(const std::string& file);
// The open plot file, nullptr when none is; grfclose closes it (`iugrf` 0).
std::istream* grfin();
std::string grfname();
void grfclose();
