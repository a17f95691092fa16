// Drawing primitives of the plotting layer: polylines, polygons, splines,
// Bezier curves, rectangles, elliptic arcs, data marks and error bars, written
// into the open document in device coordinates.
#pragma once
#include <string>

// True when a document is open and the windows can be mapped; otherwise the
// error is reported. Every primitive asks first.
bool gdrawok();
// The n points in user units by mode: negative a spline, 0 an open polyline,
// 1 a closed polygon, 2 an open Bezier curve, 3 a closed Bezier shape.
void gline(const double* x, const double* y, int n, int mode);
void gline2(double x1, double y1, double x2, double y2);
void gsplin(const double* x, const double* y, int n);
// Points 1, 4, 7, ... lie on the curve, the two between are control points;
// with close 1 the last segment ends at point 1.
void gcurve(const double* x, const double* y, int n, int close);
void grect(double x1, double y1, double x2, double y2);
// Arc around (x, y) with radii a and b (user units; b <= 0 gives a circle on
// the page), from t1 to t2 degrees. A radius that is zero on the page draws
// nothing.
void garc(double x, double y, double a, double b, double t1, double t2);
// A mark of type dot, square, caro, plus, cross or triangle.
void gmark(double x, double y, const std::string& type);
void gbar(double x, double y1, double y2);
