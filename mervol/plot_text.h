// Text with embedded font and script commands, axis labels, framed axes with
// ticks and grids, and the panel layout of several graphs on one page.
#pragma once
#include <string>

// Writes text at the user point (x, y) with the current font, size and
// alignment. "@" commands: @T @H @C @S family, @b bold, @i italic, @^
// superscript, @v subscript, @N back to the text's start values.
void gtext(double x, double y, const std::string& text);
// A tick at position on the axis (1 bottom, 2 left, -1 top, -2 right) and
// its label; "@n" or "@(format)" in the text is replaced by the position.
void glabel(int axis, double position, const std::string& text);
// Ticks, tick labels, titles, grid and zero lines, the box around the user
// window and a clipping region on it; in a panel layout, on the next panel
// (or the one given, when at least 1).
void gframe(const std::string& xtext, const std::string& ytext, bool xtics, bool ytics,
            bool xlabels, bool ylabels, double ygap, int panel, bool grid, bool zero);
// rows >= 1 sets up a layout of rows x columns panels over the area x0..x1,
// y0..y1 (points) and scales sizes to a panel; rows < 1 moves the device
// window to the next panel (or the one given).
void glaout(int panel, int rows, int columns, double x0, double x1, double y0, double y1,
            double xgap, double ygap, double aspect);
