// Element-wise evaluation: a table of formulas over per-element vectors, the
// chunking, list indexing, failures and the selection helpers.
#include <gtest/gtest.h>

#include "mervol/expr_array.h"
#include "mervol/vardata.h"

namespace {

// Per-element variables k (integer: 1, 2, 0), x (real: 1.5, -2, 4) and
// z (complex), evaluated with the wanted type; "F" on failure.
std::string run(const std::string& expr, int wanted) {
  const std::vector<std::string> names = {"k", "x", "z"};
  const int types[3] = {1, 2, 3};
  const int iv[9] = {1, 2, 0};
  const double rv[9] = {0, 0, 0, 1.5, -2.0, 4.0};
  const cplx cv[9] = {{}, {}, {}, {}, {}, {}, {1, 1}, {0, 2}, {3, 0}};
  int ir[3];
  double rr[3];
  cplx cr[3];
  int type = wanted;
  meva(expr, names, 3, iv, rv, cv, types, 3, 3, ir, rr, cr, type);
  if (type != wanted) return "F";
  std::string s;
  for (int i = 0; i < 3; ++i) {
    Operand v;
    v.type = type, v.ival = ir[i], v.rval = rr[i], v.cval = cr[i];
    s.append(i ? " " : "").append(valtext(v));
  }
  return s;
}

struct Case {
  const char* expr;
  int wanted;
  const char* want;
};

const Case kCases[] = {
    {"k*2+1", 1, "3 5 1"},
    {"k*2+1", 2, "3.0 5.0 1.0"},
    {"x*2", 2, "3.0 -4.0 8.0"},
    {"x*2", 1, "F"},
    {"x", 3, "(1.5,0.0) (-2.0,0.0) (4.0,0.0)"},
    {"z*(0.,1.)", 3, "(-1.0,1.0) (-2.0,0.0) (0.0,3.0)"},
    {"abs(x)+max(k,1)", 2, "2.5 4.0 5.0"},
    {"sqrt(abs(x))", 2, "1.22474 1.41421 2.0"},
    {"if(k,x,0.)", 2, "1.5 -2.0 0.0"},
    {"w(k+1)", 2, "F"},      // the third element selects the text item
    {"w(k)", 2, "F"},        // k = 0 selects nothing
    {"g*k", 1, "10 20 0"},   // command-language variable
    {"w(max(k,1))", 2, "1.5 2.5 1.5"},
    {"k/k", 1, "F"},         // division by zero in one element fails all
    {"'a'", 2, "F"},
    {"t", 2, "F"},           // a text variable without an index
    {"k(1)", 1, "F"},
    {"len(k)", 1, "F"},      // text built-ins are not built in here
    {"maxint-k", 1, "2147483646 2147483645 2147483647"},
    {"k", 4, "F"},
    {"", 1, "F"},
    {"x*1e308*10.", 2, "F"},     // an overflow fails like a domain error
    {"x**0.5", 2, "F"},          // -2 to a real power: not a number
    {"exp(x*1000.)", 2, "F"},
    {"x*1e300", 3, "F"},         // beyond single precision as a complex
    {"cmplx(x*1e300,0.)", 3, "F"},
};

class ArrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    newlocal("w", "1.5,2.5,'x'");
    newlocal("g", "10");
    newlocal("t", "'text'");
    newlocal("k", "99");  // hidden by the per-element k
  }
};

TEST_F(ArrayTest, TableOfFormulas) {
  for (const Case& c : kCases) {
    EXPECT_EQ(run(c.expr, c.wanted), c.want) << c.expr;
  }
}

TEST_F(ArrayTest, ChunksAndEmpty) {
  std::vector<int> a(1200);
  for (int i = 0; i < 1200; ++i) a[i] = i;
  int flag = 1;
  funci("k*2", "k", a.data(), 1200, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(a[0] + a[599] + a[1199], 0 + 1198 + 2398);
  funci("syntax error(", "k", a.data(), 0, flag);
  EXPECT_EQ(flag, 0);
  std::vector<double> r = {1, 2, 3};
  funcr("v/2", "v", r.data(), 3, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(r[2], 1.5);
}

// A chunk's results are written only when all its elements succeed: a
// failing element leaves the elements before it in its chunk unchanged, the
// chunks before it keep their results.
TEST_F(ArrayTest, FailingChunkWritesNothing) {
  double m[3] = {4.0, 9.0, -1.0};
  int flag = 0;
  funcr("sqrt(mass)", "mass", m, 3, flag);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(std::vector<double>(m, m + 3), (std::vector<double>{4.0, 9.0, -1.0}));

  std::vector<int> a(1200, 2);
  a[700] = 0;
  funci("10/k", "k", a.data(), 1200, flag);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(a[0], 5);
  EXPECT_EQ(a[499], 5);
  EXPECT_EQ(a[500], 2);
  EXPECT_EQ(a[699], 2);
  EXPECT_EQ(a[1199], 2);

  double b[4] = {1.0, 2.0, 3.0, 4.0};
  funcrm("1./(x-3.)", "x", b, std::vector<bool>{true, false, true, true}, 4, flag);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(std::vector<double>(b, b + 4), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

TEST_F(ArrayTest, SelectionHelpers) {
  double v[4] = {1, 2, 3, 4};
  const int sel[4] = {0, 1, 0, 1};
  int n;
  sepr(v, sel, 4, n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(std::vector<double>(v, v + 4), (std::vector<double>{4, 2, 3, 1}));
  double a[3] = {10, 20, 30};
  int flag;
  funcrm("x+1", "x", a, std::vector<bool>{false, true, true}, 3, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(std::vector<double>(a, a + 3), (std::vector<double>{10, 21, 31}));
  funcrm("x/0.", "x", a, std::vector<bool>{false, false, false}, 3, flag);
  EXPECT_EQ(flag, 0);
  int b[3] = {1, 2, 3};
  const int s2[3] = {1, 0, 1};
  funcim("x/0", "x", b, s2, 3, flag);
  EXPECT_EQ(flag, -1);
  EXPECT_EQ(b[1], 2);
}

}  // namespace
