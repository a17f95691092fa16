// Plot layer kernels: short number texts, the coordinate maps and their
// guard against empty windows, the plot-state functions of expressions, and
// a document written and closed through the settings operations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "mervol/expr.h"
#include "mervol/grafdata.h"
#include "mervol/plot_draw.h"
#include "mervol/plot_eps.h"
#include "mervol/plot_map.h"
#include "mervol/plot_set.h"
#include "mervol/sysos.h"
#include "textfile.h"

namespace {

// Writes the user window (xu, yu) and the drawing window (xd, yd) straight into the global
// grafdata, without any check. The values outlive the test that set them, so a test that needs
// certain windows has to set them itself.
void windows(double xu0, double xu1, double yu0, double yu1, double xd0, double xd1, double yd0,
             double yd1) {
  GrafData& g = grafdata;
  g.xu0 = xu0, g.xu1 = xu1, g.yu0 = yu0, g.yu1 = yu1;
  g.xd0 = xd0, g.xd1 = xd1, g.yd0 = yd0, g.yd1 = yd1;
}

TEST(Plot, ShortNumberText) {
  const struct {
    double x;
    const char* text;
  } cases[] = {
      {1234.56, "1234.6"}, {1234.0, "1234"}, {0.04, "0"},     {12.5, "12.5"},  {100.0, "100"},
      {-0.5, "-0.5"},      {0.0, "0"},       {1.0, "1"},      {2.04, "2"},     {10.0, "10"},
      {-250.0, "-250"},    {-0.04, "0"},     {0.96, "1"},     {-12.34, "-12.3"},
      {999999.9, "999999.9"}, {-99999.9, "-99999.9"},
      // Beyond the eight-character field the value is written in full.
      {1e7, "10000000"},   {-123456.78, "-123456.8"}, {2.5e12, "2500000000000"},
      // Beyond what a printer reads, and no "nan" or "inf".
      {1e40, "1000000000000000019884624838656"}, {-INFINITY, "-1000000000000000019884624838656"},
      {NAN, "0"},
  };
  for (const auto& c : cases) {
    std::string text;
    int n = -1;
    rshr(c.x, text, n);
    EXPECT_EQ(text, c.text) << c.x;
    EXPECT_EQ(n, static_cast<int>(text.size())) << c.x;
  }
  std::string text;
  int n = 0;
  rshr(1234.56, text, n);
  EXPECT_EQ(n, 6);
  // The two texts are joined by one blank and n counts it: 4 + 1 + 4 = 9.
  rshr2(-250.0, 12.26, text, n);
  EXPECT_EQ(text, "-250 12.3");
  EXPECT_EQ(n, 9);
  EXPECT_EQ(rshr2(1e7, 0.0), "10000000 0");
}

// The header's box holds what was drawn, stroke width and one point to
// spare included, turned with a landscape page; a document that draws
// nothing keeps the default page area.
TEST(Plot, BoundingBoxOfWhatIsDrawn) {
  // With the origin at 300 425, the portrait line spans x 300 to 400 and y 425 to 475. Adding 1.5
  // points around gives 298.5 to 401.5 and 423.5 to 476.5, rounded outward to 298 423 402 477.
  // Landscape turns (x, y) into (-y, x), so x runs from 300 - 50 - 1.5 = 248.5 to 301.5 and y from
  // 423.5 to 526.5.
  const struct {
    const char* orientation;
    bool draw;
    const char* box;
  } cases[] = {
      {"portrait", true, "%%BoundingBox: 298 423 402 477"},
      {"landscape", true, "%%BoundingBox: 248 423 302 527"},
      {"portrait", false, "%%BoundingBox: 40 40 540 790"},
  };
  const std::string file = testing::TempDir() + "plot_unit_box.ps";
  for (const auto& c : cases) {
    ginit();
    testing::internal::CaptureStdout();
    gopen(file, "ps", c.orientation);
    if (c.draw) gline2(0, 0, 100, 50);  // line width 1: 1.5 points around
    gclose();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    std::istringstream doc(slurp(file));
    std::string line;
    // The box is the fifth line of the document, so an added header line before it breaks this
    // loop.
    for (int k = 1; k <= 5; ++k) std::getline(doc, line);
    // The line is padded with blanks to its fixed length, and they are cut before the comparison.
    EXPECT_EQ(line.substr(0, line.find_last_not_of(' ') + 1), c.box) << c.orientation;
    EXPECT_EQ(line.size(), 48u) << "the header line keeps its length";
  }
  std::remove(file.c_str());
}

// Only the first n characters count as input. Zeros go only from the end of a fraction, also
// before an exponent, so "120" and "1000" stay whole while "10." loses its bare point. Text after
// the number is dropped, as in "  0.500 rest".
TEST(Plot, Shrink) {
  const struct {
    const char* in;
    int n;
    const char* out;
  } cases[] = {
      {"0.500", 5, "0.5"},         {"    12.5", 8, "12.5"}, {"   100.0", 8, "100"},
      {"    -0.5", 8, "-0.5"},     {"     0.0", 8, "0"},    {"1.500E+03", 9, "1.5E+03"},
      {"2.0E-05", 7, "2E-05"},     {"120", 3, "120"},       {"1000", 4, "1000"},
      {"  0.500 rest", 12, "0.5"}, {"0.500xyz", 5, "0.5"},  {".50", 3, ".5"},
      {"10.", 3, "10"},            {"1.0e3", 5, "1e3"},     {"", 0, ""},
  };
  for (const auto& c : cases) {
    std::string t = c.in;
    int n = c.n;
    shrink(t, n);
    // The result sits at the front of t and n becomes its length. The string keeps its size and
    // everything behind the result is blank, including characters that lay beyond the n passed in.
    EXPECT_EQ(t.substr(0, n), c.out) << c.in;
    EXPECT_EQ(n, static_cast<int>(std::string(c.out).size())) << c.in;
    EXPECT_EQ(t.size(), std::string(c.in).size()) << c.in;
    EXPECT_EQ(t.find_first_not_of(' ', n), std::string::npos) << c.in;
  }
  // Runs in the child process of the death test. EXPECT_EXIT matches only what goes to stderr, so
  // cout is redirected there for the message to be seen.
  auto longer = [] {
    std::cout.rdbuf(std::cerr.rdbuf());
    std::string t(40, '1');
    int n = 40;
    shrink(t, n);
  };
  EXPECT_EXIT(longer(), ::testing::ExitedWithCode(1), "String too long in \"shrink\"\\.");
}

TEST(Plot, Maps) {
  // With equal user and drawing windows all four maps are the identity.
  windows(-250, 250, -250, 250, -250, 250, -250, 250);
  for (double v : {-250.0, -3.5, 0.0, 17.25, 250.0}) {
    EXPECT_DOUBLE_EQ(xgrf(v), v);
    EXPECT_DOUBLE_EQ(ygrf(v), v);
    EXPECT_DOUBLE_EQ(xpt(v), v);
    EXPECT_DOUBLE_EQ(ypt(v), v);
  }
  // Here x has 500 / 10 = 50 points per unit and y has 200 / 2 = 100. xgrf and ygrf map positions:
  // xgrf(5) = -250 + 5 * 50 = 0. xpt and ypt turn a length in points into user units without an
  // offset: xpt(50) = 50 / 50 = 1.
  windows(0, 10, 2, 4, -250, 250, -100, 100);
  EXPECT_DOUBLE_EQ(xgrf(5), 0.0);
  EXPECT_DOUBLE_EQ(xgrf(10), 250.0);
  EXPECT_DOUBLE_EQ(xgrf(0), -250.0);
  EXPECT_DOUBLE_EQ(xpt(50), 1.0);
  EXPECT_DOUBLE_EQ(ygrf(3), 0.0);
  EXPECT_DOUBLE_EQ(ygrf(4), 100.0);
  EXPECT_DOUBLE_EQ(ypt(100), 1.0);
}

// Each of the four ranges is made empty in turn. The last row runs every range from high to low,
// which is allowed: only equal ends are an error.
TEST(Plot, EmptyWindowIsAnError) {
  const struct {
    double xu0, xu1, yu0, yu1, xd0, xd1, yd0, yd1;
    bool ok;
  } cases[] = {
      {0, 10, 0, 10, -250, 250, -250, 250, true},
      {5, 5, 0, 10, -250, 250, -250, 250, false},
      {0, 10, 3, 3, -250, 250, -250, 250, false},
      {0, 10, 0, 10, 7, 7, -250, 250, false},
      {0, 10, 0, 10, -250, 250, 0, 0, false},
      {10, 0, 0, -10, 250, -250, 250, -250, true},
  };
  for (const auto& c : cases) {
    windows(c.xu0, c.xu1, c.yu0, c.yu1, c.xd0, c.xd1, c.yd0, c.yd1);
    // The error state persists between rows, so without this a failed row would make haverr() true
    // for the next one.
    clrerr();
    testing::internal::CaptureStdout();
    bool ok = gmapok();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(haverr(), !c.ok);
    EXPECT_EQ(out, c.ok ? "" : "*** ERROR: Plot window of zero width or height.\n");
  }
  clrerr();
}

double value(const std::string& expr, int& flag) { return reva(expr, flag); }

TEST(Plot, ExpressionFunctions) {
  ginit();
  // Eight different values, so that a name reading the wrong field shows up.
  windows(1, 2, 3, 4, 5, 6, 7, 8);
  grafdata.chisq = 2.5;
  grafdata.prob = 0.75;
  const struct {
    const char* name;
    double v;
  } fields[] = {{"plotx0", 1}, {"plotx1", 2}, {"ploty0", 3}, {"ploty1", 4},  {"viewx0", 5},
                {"viewx1", 6}, {"viewy0", 7}, {"viewy1", 8}, {"fitchisq", 2.5}, {"fitprob", 0.75}};
  int flag = 0;
  for (const auto& f : fields) {
    EXPECT_DOUBLE_EQ(value(f.name, flag), f.v) << f.name;
    EXPECT_EQ(flag, 0) << f.name;
  }
  GrafData& g = grafdata;
  g.mfit = 2;
  // The fit arrays are indexed from 1, like the argument of fitpar and fiterr.
  ralo(g.afit, 2, 0);
  ralo(g.dafit, 2, 0);
  g.afit(1) = 1.5, g.afit(2) = -3.0;
  g.dafit(1) = 0.1, g.dafit(2) = 0.2;
  EXPECT_DOUBLE_EQ(value("fitpar(2)", flag), -3.0);
  EXPECT_EQ(flag, 0);
  EXPECT_DOUBLE_EQ(value("fiterr(1)", flag), 0.1);
  EXPECT_EQ(flag, 0);
  // An index must be an integer from 1 to mfit: a real 1.0 and a string are refused as well as 0,
  // -1 and 3.
  for (const char* bad : {"fitpar(3)", "fitpar(0)", "fiterr(-1)", "fitpar(1.0)", "fitpar('1')"}) {
    value(bad, flag);
    EXPECT_EQ(flag, -1) << bad;
  }
  // The arrays still hold two entries, so the refusal shows that mfit, not the array size, limits
  // the index.
  g.mfit = 0;
  value("fitpar(1)", flag);
  EXPECT_EQ(flag, -1);
  EXPECT_DOUBLE_EQ(value("fitchisq", flag), 2.5);
}

TEST(Plot, ClipOnEmptyWindowWritesNothing) {
  ginit();
  const std::string file = testing::TempDir() + "plot_unit_clip.ps";
  testing::internal::CaptureStdout();
  gopen(file, "ps", "portrait");
  EXPECT_FALSE(grafdata.closed);
  EXPECT_TRUE(grafdata.port);
  EXPECT_DOUBLE_EQ(grafdata.xu0, -250.0);
  EXPECT_EQ(grafdata.font, "Helvetica");
  EXPECT_DOUBLE_EQ(grafdata.sizem, 3.0);
  EXPECT_EQ(grafdata.JPANEL, -1);
  gclip(0, 0, 10, 10);
  EXPECT_TRUE(grafdata.clip);
  // The user window starts at -250 on the left, so this gives it zero width for the next gclip.
  gsetr("X1", -250.0);
  // Cleared so that the error seen below can only come from gclip.
  clrerr();
  gclip(0, 0, 5, 5);
  EXPECT_TRUE(haverr());
  EXPECT_FALSE(grafdata.clip);  // the earlier region ended before the error
  gclose();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "*** ERROR: Plot window of zero width or height.\n");
  EXPECT_TRUE(grafdata.closed);
  EXPECT_FALSE(grafdata.clip);
  std::string doc = slurp(file);
  // Exactly one grestore stands between the clip and the trailer: the failing gclip ended the
  // first region, and gclose must not end it again.
  EXPECT_NE(doc.find("\ngsave 0 0 10 10 rect gsave borderarea grestore clip\ngrestore\n\n"
                     "% ------ Trailer ------\n"),
            std::string::npos);
  EXPECT_EQ(doc.find("gsave 0 0 5 5"), std::string::npos);
  std::remove(file.c_str());
  clrerr();
}

// The state the settings leave, legal and illegal values alike.
TEST(Plot, SettingsState) {
  ginit();
  const std::string file = testing::TempDir() + "plot_unit_settings.ps";
  testing::internal::CaptureStdout();
  gopen(file, "ps", "landscape");
  GrafData& g = grafdata;
  EXPECT_FALSE(g.port);
  EXPECT_TRUE(g.autox && g.autoy && g.border);
  EXPECT_EQ(g.icolor, 1);
  gsets("dash", "5,,4");
  EXPECT_EQ(g.dash, "5,,4");  // kept although illegal
  gsets("dash", "dotted");
  EXPECT_EQ(g.dash, "1");
  gsets("dash", "dot-dashed");
  EXPECT_EQ(g.dash, "5,2,1,2");
  // A dash text longer than 32 characters is cut to 32.
  gsets("dash", std::string(40, '1'));
  EXPECT_EQ(g.dash, std::string(32, '1'));
  gsets("dash", "solid");
  EXPECT_EQ(g.dash, "");
  gsets("align", "center,top");
  EXPECT_EQ(g.ihalin, 1);
  EXPECT_EQ(g.ivalin, 2);
  // A single part changes only its own direction, so the vertical alignment stays at top.
  gsets("align", "right");
  EXPECT_EQ(g.ihalin, 2);
  EXPECT_EQ(g.ivalin, 2);
  gsets("align", "bottom,nowhere");  // the first part stays applied
  EXPECT_EQ(g.ivalin, 0);
  // An empty first part stops the list, so "left" is not applied and the alignment stays right.
  gsets("align", ",left");
  EXPECT_EQ(g.ihalin, 2);
  // The list names the axes to scale and switches off those it leaves out. "both" names neither
  // axis, so it turns both off.
  gsets("autoscale", "x");
  EXPECT_TRUE(g.autox);
  EXPECT_FALSE(g.autoy);
  gsets("autoscale", "y,x");
  EXPECT_TRUE(g.autox && g.autoy);
  gsets("autoscale", "both");
  EXPECT_FALSE(g.autox || g.autoy);
  gsets("color", "magenta");
  EXPECT_EQ(g.icolor, 7);
  // An unknown color still changes the state, to 0, unlike the refused numbers below, which keep
  // the old value.
  gsets("color", "pink");
  EXPECT_EQ(g.icolor, 0);
  // sizem holds half the mark size, so 8 is stored as 4.
  gsetr("marksize", 8);
  EXPECT_DOUBLE_EQ(g.sizem, 4.0);
  gsetr("marksize", -1);
  EXPECT_DOUBLE_EQ(g.sizem, 4.0);
  gsetr("linewidth", 0.5);
  gsetr("linewidth", -0.5);
  EXPECT_DOUBLE_EQ(g.width, 0.5);
  gseti("fill", 12);
  gseti("fill", 16);
  EXPECT_EQ(g.ifill, 12);
  gsetl("border", false);
  gsetl("italic", true);
  EXPECT_FALSE(g.border);
  EXPECT_TRUE(g.ital);
  gsets("font", "Symbol");
  // Font names are case-sensitive: the lower-case name leaves the font as it was.
  gsets("font", "symbol");
  EXPECT_EQ(g.font, "Symbol");
  gclose();
  // Ends the capture begun above; the text itself is not compared here.
  testing::internal::GetCapturedStdout();
  const std::string doc = slurp(file);
  EXPECT_NE(doc.find("\n300 425 translate\n90 rotate\n0 0 0 setrgbcolor\n"), std::string::npos);
  EXPECT_NE(doc.find("\n[ 1 ] 0 setdash\n[ 5 2 1 2 ] 0 setdash\n"), std::string::npos);
  // These lines follow each other directly, so the unknown color, the mark sizes and the negative
  // line width set in between wrote nothing to the document.
  EXPECT_NE(doc.find("\n1 0 1 setrgbcolor\n0.5 setlinewidth\n"
                     "/fillmode { 1 paint 1.7 4 0 hatch } def\n"),
            std::string::npos);
  std::remove(file.c_str());
  clrerr();
}

}  // namespace
