// The plotting state `grafdata`: the open document, the coordinate windows,
// the drawing settings, fonts used, the plot-file data table and the last fit.
#pragma once
#include <string>

#include "mervol/dynarray.h"

struct GrafData {
  static constexpr int kMaxFonts = 20;

  // Document.
  bool closed = false;  // no output document is open
  bool clip = false;    // a clipping region is active (its gsave is open)
  bool port = false;    // orientation: true portrait, false landscape
  int nfonts = 0;       // PostScript font names used in the document
  std::string fonts[kMaxFonts + 1];  // 1..nfonts, in order of first use
  std::string cfont;    // font last selected, with its size and style
  double csize = 0.0;
  bool cbold = false, cital = false;

  // Coordinate windows: device in points from the page point (300, 425),
  // user in data units.
  double xd0 = 0.0, xd1 = 0.0, yd0 = 0.0, yd1 = 0.0;
  double xu0 = 0.0, xu1 = 0.0, yu0 = 0.0, yu1 = 0.0;
  double xoffst = 0.0, yoffst = 0.0;

  // Drawing settings.
  std::string font;      // "Times", "Helvetica", "Courier" or "Symbol"
  double tsize = 0.0;    // text size, points
  bool bold = false, ital = false, rotate = false;
  int ihalin = 0;        // 0 left, 1 center, 2 right
  int ivalin = 0;        // 0 bottom, 1 middle, 2 top
  double width = 0.0;    // line width, points
  double sizem = 0.0;    // half the mark size, points
  std::string dash;      // comma-separated dash lengths, blank for solid
  int ifill = 0;         // fill mode 0..15
  bool border = false;   // filled areas are also outlined
  int icolor = 0;        // position in the colour list, 0 after an unknown name
  bool autox = false, autoy = false;  // plot-file data fit the user window
  bool list = false;     // data sub-commands draw from the data table

  // Plot-file data: rows 1..ndat; column j (0 is x, 1..ncrv are y1..yncrv)
  // of row i is ydat(i, j + 1), see gdat().
  int iugrf = 0;         // 61 while a plot file is open for reading
  DynArray<double> ydat;
  int ndat = 0, ncrv = 0;

  // Last least-squares fit: mfit coefficients afit(1..mfit), errors dafit.
  int mfit = 0;
  DynArray<double> afit, dafit;
  double chisq = 0.0, prob = 0.0;

  // Panel layout; JPANEL negative while it is off.
  int JPANEL = 0, MROW = 0, MCOL = 0;
  double XD00 = 0.0, XD10 = 0.0, YD00 = 0.0, YD10 = 0.0;
  double DX = 0.0, DY = 0.0, XXGAP = 0.0, YYGAP = 0.0;
};

extern GrafData grafdata;

// Column j (0 = x) of row i of the plot-file data table.
inline double& gdat(int i, int j) { return grafdata.ydat(i, j + 1); }

// Reset at the interpreter's set-up: no document open, data table empty.
void ginit();
