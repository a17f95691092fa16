// The plot settings by name (text, integer, real and boolean values) with the
// PostScript that makes them take effect, and rectangular clipping regions.
#pragma once
#include <string>

// Each requires an open document ("No plot file open." otherwise, nothing
// changed); an unknown name is "Illegal plot parameter", an unusable value
// "Illegal value ... for plot parameter ...".
// Texts: font, color, dash, align, autoscale.
void gsets(const std::string& name, const std::string& value);
// Integers: fill (0..15).
void gseti(const std::string& name, int value);
// Reals: linewidth, textsize, marksize; device window x0 y0 x1 y1; user
// window X0 Y0 X1 Y1 (names are case-sensitive).
void gsetr(const std::string& name, double value);
// Booleans: bold, italic, rotate, border.
void gsetl(const std::string& name, bool value);
// Ends an active clipping region and, when the corners (user coordinates)
// span a rectangle, draws it with the fill mode and clips to it. The
// "grestore" that ends a region brings back the colour, line width, dash and
// font of its start; those the plot state changed since are written again
// (the font is selected again by the next text).
void gclip(double x1, double y1, double x2, double y2);
// The dash line in effect in the document, and the dash text with that line
// put back (for operations that change the dash for a while; the text may be
// one the dash setting refused).
std::string gdash_line();
void gdash_restore(const std::string& text, const std::string& line);
