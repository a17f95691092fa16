// Expression language: typed results and text forms of a table of
// expressions, literal conversion, wrappers and the hook of program functions.
#include <gtest/gtest.h>

#include "mervol/expr.h"
#include "mervol/results.h"
#include "mervol/vardata.h"

namespace {

// "I:7" integer, "R:3.5" real (6-digit form), "C:(1.0,2.0)", "T:text",
// "F" failure, "F-3" failure with that delivered type.
std::string show(const std::string& text, int wanted = 0) {
  // type goes in as the wanted type, 0 for no preference, and comes back as the type delivered or
  // a failure code.
  int type = wanted, i = 0;
  double r = 0;
  cplx c;
  std::string s;
  eva(text, type, i, r, c, s);
  Operand v;
  v.type = type, v.ival = i, v.rval = r, v.cval = c, v.sval = s;
  switch (type) {
    case 1: return "I:" + valtext(v);
    case 2: return "R:" + valtext(v);
    case 3: return "C:" + valtext(v);
    case 4: return "T:" + s;
    case 0: return "F";
    // A negative type carries the 1-based place of the failure in the text: a$ gives F-2, and
    // 1+2147483648 gives F-3, where the oversized literal starts.
    default: return "F" + std::to_string(type);
  }
}

// Appends a variable directly to the tables. They are used from index 1, hence the size nvar + 1,
// and nvar must be raised before the resizes so that the new last slot exists.
void setv(const std::string& name, const std::string& value) {
  vardata::nvar++;
  vardata::var.resize(vardata::nvar + 1);
  vardata::vardef.resize(vardata::nvar + 1);
  vardata::var[vardata::nvar] = name;
  vardata::vardef[vardata::nvar] = value;
}

struct Case {
  const char* expr;
  const char* want;
};

// Some rows differ from what C would give. Powers group from the right, 2**(3**2) = 512, and bind
// tighter than a leading minus, so -2**2 = -4. .and. does not go before .or.:
// .true..or..true..and..false. runs left to right to 0. A signed sum after a relation needs
// parentheses: 1.eq.-1+2 is 0, 1.eq.(-1+2) is 1. Integer results wrap around, but an integer
// literal beyond 2147483647 fails. Trailing blanks do not count in text comparison.
const Case kCases[] = {
    // literals and arithmetic
    {"42", "I:42"}, {"2147483647", "I:2147483647"}, {"2147483648", "F-1"}, {"1+2147483648", "F-3"}, {"1.5", "R:1.5"},
    {".5e1", "R:5.0"}, {"1d2", "R:100.0"}, {"7/2", "I:3"}, {"-7/2", "I:-3"}, {"7/2.", "R:3.5"},
    {"1.0/3", "R:0.333333"}, {"1./4", "R:0.25"}, {"1e10", "R:1.00000000E+10"},
    {"2*-3", "I:-6"}, {"2 * - 3", "F"}, {"2**3**2", "I:512"}, {"-2**2", "I:-4"},
    {"(-2)**2", "I:4"}, {"2**-1", "I:0"}, {"2.**-1", "R:0.5"}, {"0**-1", "F"}, {"0.**-1", "F"},
    {"(-1)**-3", "I:-1"}, {"1+2*3", "I:7"}, {"(1+2)*3", "I:9"}, {"2*(3+4*5)", "I:46"},
    {"8/-2", "I:-4"}, {"5--3", "I:8"}, {"5+-3", "I:2"}, {"1/0", "F"}, {"1./0.", "F"},
    {"2147483647+1", "I:-2147483648"}, {"3*/2", "F-2"}, {"1+", "F-2"},
    // relations and logic
    {".true..and.2", "I:1"}, {"1==1", "I:1"}, {"1.eq.-1+2", "I:0"}, {"1.eq.(-1+2)", "I:1"},
    {".true..or..true..and..false.", "I:0"}, {"1<2", "I:1"}, {"2<=1", "I:0"}, {"2>1.5", "I:1"},
    {"1>=1", "I:1"}, {"1!=1", "I:0"}, {"1.ne.2", "I:1"}, {"1.lt.2", "I:1"}, {"!0", "I:1"},
    {".not.1", "I:0"}, {"1&&0", "I:0"}, {"1||0", "I:1"}, {"1.eqv.0", "I:0"}, {"1.neqv.0", "I:1"},
    {"1.EQ.1", "F-1"}, {"1=1", "F-2"}, {"1.5.not.1", "F"}, {"'a'<1", "F"},
    {"(1.,2.).eq.(1.,2.)", "I:1"}, {"(1.,2.)<(1.,2.)", "F"},
    // texts
    {"'ab'//'cd'.eq.'abcd'", "I:1"}, {"'ab'.eq.'ab  '", "I:1"}, {"'it''s'", "T:it's"},
    {"'a  '//'b'", "T:a  b"}, {"''", "T:"}, {"'abc", "F-1"}, {"'a'//1", "F"}, {"'a'+'b'", "F"},
    // complex
    {"(1,2)", "C:(1.0,2.0)"}, {"(1.,2.)", "C:(1.0,2.0)"}, {"(1,2.)", "F"},
    {"(1.,2.)*(0.,1.)", "C:(-2.0,1.0)"}, {"(1.,1.)/(0.,0.)", "F"}, {"(0.,1.)**2", "C:(-1.0,0.0)"},
    {"(1.,2.)+1", "C:(2.0,2.0)"},
    // built-in functions
    {"abs(-3)", "I:3"}, {"abs(-3.)", "R:3.0"}, {"abs((3.,4.))", "R:5.0"}, {"acos(1.)", "R:0.0"},
    {"acos(2.)", "F"}, {"aimag((1.,2.))", "R:2.0"}, {"aint(-2.7)", "R:-2.0"},
    {"anint(2.5)", "R:3.0"}, {"asin(0.)", "R:0.0"}, {"atan(0.)", "R:0.0"},
    {"atan2(1.,0.)", "R:1.5708"}, {"atan2(0.,0.)", "F"}, {"char(65)", "T:A"},
    {"cmplx(1,2)", "C:(1.0,2.0)"}, {"cmplx(1,2.)", "F"}, {"conjg((1.,2.))", "C:(1.0,-2.0)"},
    {"cos(0.)", "R:1.0"}, {"cos((0.,0.))", "C:(1.0,0.0)"}, {"cosh(0.)", "R:1.0"},
    {"dim(5,3)", "I:2"}, {"dim(3,5)", "I:0"}, {"exp(0.)", "R:1.0"}, {"exp(0)", "F"},
    {"ichar('A')", "I:65"}, {"ichar('AB')", "F"}, {"index('hello','ll')", "I:3"},
    {"index('hello','x')", "I:0"}, {"int(2.7)", "I:2"}, {"int(-2.7)", "I:-2"}, {"int(2)", "F"},
    {"int(3.e9)", "F"}, {"len('abc')", "I:3"}, {"log(1.)", "R:0.0"}, {"log(0.)", "F"},
    {"log10(100.)", "R:2.0"}, {"max(1,5,3)", "I:5"}, {"max(1,5.,3)", "F"}, {"max(2)", "I:2"},
    {"min(1.5,0.5)", "R:0.5"}, {"mod(7,3)", "I:1"}, {"mod(-7,3)", "I:-1"}, {"mod(7,0)", "F"},
    {"mod(7.,2)", "F"}, {"mod(7.5,2.)", "R:1.5"}, {"nint(2.5)", "I:3"}, {"nint(-2.5)", "I:-3"},
    {"nint(1e10)", "F"}, {"real(2)", "R:2.0"}, {"real(2.)", "F"}, {"sign(3,-1)", "I:-3"},
    {"sign(-3.,0.)", "R:3.0"}, {"sin(0.)", "R:0.0"}, {"sin((0.,0.))", "C:(0.0,0.0)"},
    {"sinh(0.)", "R:0.0"}, {"sqrt(4.)", "R:2.0"}, {"sqrt(4)", "F"}, {"sqrt(-4.)", "F"},
    {"sqrt((-4.,0.))", "C:(0.0,2.0)"}, {"tan(0.)", "R:0.0"}, {"tanh(0.)", "R:0.0"},
    {"abs+1", "F"}, {"sqrt(1.,2.)", "F"}, {"f()", "F"},
    // named functions
    {"maxint", "I:2147483647"}, {"master", "I:1"}, {"irank", "I:0"}, {"nosuchname", "F-1"},
    {"if(1,'a',2)", "T:a"}, {"if(0,'a',2)", "I:2"}, {"if(1.0,2,3)", "F"},
    {"indexr('a.b.c','.')", "I:4"}, {"match('abc','a*')", "I:1"}, {"lenstr('ab  ')", "I:2"},
    {"rand(7,0)", "F"}, {"val('nosuch')", "T:"}, {"val('nosuch','none')", "T:none"},
    {"val('nosuch',5)", "F"}, {"existfile('/nonexistent/x')", "I:0"}, {"mtime('/nonexistent')", "F"},
    // variables, lists and substrings (set up below)
    {"x+1", "I:4"}, {"q+1", "F"}, {"u+1", "F-3"}, {"l(2)", "T:a,b"}, {"l(3)", "I:3"},
    {"l(4)", "F"}, {"l(0)", "F"}, {"s(2:3)", "T:el"}, {"s(:2)", "T:he"}, {"s(4:)", "T:lo"},
    {"s(3:2)", "T:"}, {"s(0:2)", "F"}, {"s(2:9)", "F"}, {"x(1:2)", "F"}, {"abs(1)", "I:1"},
    {"length('l')", "I:3"}, {"exist('u')", "I:1"}, {"def('u')", "I:0"}, {"val('u','d')", "T:d"},
    {"val('s')", "T:'hello'"},
    // an overflow or a NaN fails like a domain error, also on the way
    {"1e308*10.", "F"}, {"-1e308*10.", "F"}, {"1e308+1e308", "F"}, {"(-8.)**(1./3)", "F"},
    {"exp(1000.)", "F"}, {"cosh(1000.)", "F"}, {"1./(1e308*10.)", "F"}, {"1e308*10.>0.", "F"},
    {"(1e300,1.)", "F"}, {"cmplx(1e300,1.)", "F"}, {"(1.e30,0.)*(1.e30,0.)", "F"},
    {"big+1", "F-5"}, {"1e308", "R:1.00000000E+308"}, {"2147483647*2", "I:-2"},
    // failures at the start
    {"", "F"}, {"   ", "F"}, {"1 2", "F"}, {"a$", "F-2"},
};

class ExprTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, so the tests share these variables and one that
  // adds another must take it away again.
  static void SetUpTestSuite() {
    setv("x", "3");
    // The quotes make this a text, so q+1 fails although the content looks like a number.
    setv("q", "'3'");
    // NULL keeps the name existing but undefined: exist gives 1, def gives 0, and val falls back
    // to its default.
    setv("u", "NULL");
    // The comma inside the quotes does not split the list: it has three items, and l(2) is a,b.
    setv("l", "1,'a,b',3");
    setv("s", "'hello'");
    // 1e300 does not fit the single-precision parts of a complex, so the definition is accepted
    // here and fails only when an expression uses it.
    setv("big", "(1e300,0.)");
  }
};

TEST_F(ExprTest, TableOfExpressions) {
  for (const Case& c : kCases) EXPECT_EQ(show(c.expr), c.want) << "expression: " << c.expr;
}

TEST_F(ExprTest, VariableShadowsBuiltin) {
  // As a list, abs(2) picks the second item, 8; the built-in function would give 2.
  setv("abs", "7,8");
  EXPECT_EQ(show("abs(2)"), "I:8");
  // Lowering the count drops the entry. Left in place, it would break the abs rows of the table
  // whenever that test runs later.
  vardata::nvar--;
}

// 26 operands are accepted and the 27th fails. The longer text has 1 + 26 * 2 = 53 characters, and
// the expected code -53 points at that last operand.
TEST_F(ExprTest, OperandLimit) {
  std::string e26 = "1", e27;
  for (int i = 2; i <= 26; ++i) e26 += "+1";
  EXPECT_EQ(show(e26), "I:26");
  e27 = e26 + "+1";
  EXPECT_EQ(show(e27), "F-" + std::to_string(e27.size()));
}

// The limit is 400 characters for the joined text: 300 + 100 passes, and show adds its
// two-character prefix to make 402. 300 + 99 + 2 = 401 fails, although each piece alone is short
// enough.
TEST_F(ExprTest, ConcatenationLimit) {
  std::string a(300, 'a');
  EXPECT_EQ(show("'" + a + "'//'" + std::string(100, 'b') + "'").size(), 402u);
  EXPECT_EQ(show("'" + a + "'//'" + std::string(99, 'b') + "'//'bb'"), "F");
}

// Conversion only widens, from integer to real to complex. Narrowing 2.5 to an integer fails
// instead of truncating, text converts neither way, and 5 is no type.
TEST_F(ExprTest, WantedTypes) {
  EXPECT_EQ(show("(1.,2.)", 2), "F");
  EXPECT_EQ(show("3", 2), "R:3.0");
  EXPECT_EQ(show("2.5", 1), "F");
  EXPECT_EQ(show("2.5", 3), "C:(2.5,0.0)");
  EXPECT_EQ(show("1", 5), "F");
  EXPECT_EQ(show("'a'", 1), "F");
  EXPECT_EQ(show("1", 4), "F");
  int flag;
  EXPECT_EQ(reva("3", flag), 3.0);
  EXPECT_EQ(flag, 0);
  ieva("2.5", flag);
  EXPECT_EQ(flag, -1);
  EXPECT_TRUE(leva("2", flag));
  // A failed evaluation also returns false, so only the flag tells it from a genuine false.
  EXPECT_FALSE(leva("'x'", flag));
  EXPECT_EQ(flag, -1);
}

TEST_F(ExprTest, TextForms) {
  struct {
    double x;
    const char* sub;
    const char* val;
  } forms[] = {{1.5, "1.50000", "1.5"},       {0.5, "0.500000", "0.5"},
               {0.25, "0.250000", "0.25"},    {1.0 / 3, "0.333333", "0.333333"},
               {123456.7, "123457.", "123456.7"}, {1e6, "1.000000E+06", "1000000.0"},
               {0.05, "5.000000E-02", "0.05"}, {0.0, "0.00000", "0.0"},
               {-2.5, "-2.50000", "-2.5"},    {1e10, "1.000000E+10", "1.00000000E+10"}};
  for (const auto& f : forms) {
    Operand v;
    v.type = kTypReal;
    v.rval = f.x;
    EXPECT_EQ(subtext(v), f.sub) << f.x;
    EXPECT_EQ(valtext(v), f.val) << f.x;
  }
  Operand c;
  c.type = kTypCplx;
  c.cval = cplx(1.5f, -2.0f);
  EXPECT_EQ(subtext(c), "(1.50000,-2.00000)");
  Operand t;
  t.type = kTypText;
  t.sval = "ab";
  EXPECT_EQ(subtext(t), "ab");
  EXPECT_EQ(valtext(t), "'ab'");
  // Inner quotes are doubled, so the stored literal reads back whole.
  t.sval = "it's";
  EXPECT_EQ(valtext(t), "'it''s'");
  int type = 0, i = 0;
  double r = 0;
  cplx z;
  std::string back;
  // Reads the literal back in two ways, through varval and then as an operand of an expression,
  // since both must undo the doubled quotes.
  varval(valtext(t), i, r, z, back, type);
  EXPECT_EQ(type, kTypText);
  EXPECT_EQ(back, "it's");
  EXPECT_EQ(show(valtext(t) + "//'!'"), "T:it's!");
}

// varval takes one literal, not an expression. Unlike eva it treats the empty text '' as a
// failure.
TEST_F(ExprTest, Varval) {
  struct {
    const char* text;
    const char* want;
  } cases[] = {{"'a b'", "T:a b"}, {"''", "F"},     {".true.", "I:1"}, {"(1.,-2.)", "C:(1.0,-2.0)"},
               {"(1,)", "F"},      {"-2.5", "R:-2.5"}, {"17", "I:17"},  {"NULL", "F"},
               {"hello", "F"},     {"", "F"}};
  for (const auto& c : cases) {
    int type, i;
    double r;
    cplx z;
    std::string s;
    varval(c.text, i, r, z, s, type);
    Operand v;
    v.type = type, v.ival = i, v.rval = r, v.cval = z, v.sval = s;
    std::string got = type == 1   ? "I:" + valtext(v)
                      : type == 2 ? "R:" + valtext(v)
                      : type == 3 ? "C:" + valtext(v)
                      : type == 4 ? "T:" + s
                                  : "F";
    EXPECT_EQ(got, c.want) << c.text;
  }
}

// The results of the last command, each with its own type, until cleared.
TEST_F(ExprTest, CommandResults) {
  // Names may contain blanks and are matched with their case, so Name does not find name.
  iresul("count", 7);
  rresul("best magnitude for orientation 1", 2.5);
  sresul("name", "abc");
  cresul("z", {1.0f, 2.0f});
  EXPECT_EQ(show("result('count')+1"), "I:8");
  EXPECT_EQ(show("result('best magnitude for orientation 1')"), "R:2.5");
  EXPECT_EQ(show("result('name')//'d'"), "T:abcd");
  EXPECT_EQ(show("result('z')"), "C:(1.0,2.0)");
  EXPECT_EQ(show("existresult('name')"), "I:1");
  EXPECT_EQ(show("existresult('Name')"), "I:0");
  EXPECT_EQ(show("result('Name')"), "F");
  // After clearing, existresult still answers with 0, while result itself fails.
  inires();
  EXPECT_EQ(show("existresult('count')"), "I:0");
  EXPECT_EQ(show("result('count')"), "F");
}

// A program function that claims "twice" and evaluates an expression of its
// own while the outer evaluation waits.
void hook(const std::string& name, const int* args, int nargs, Operand* ops) {
  // args holds indices into ops. The slot of the first argument also receives the result, so the
  // argument must be read before it is overwritten.
  Operand& r = ops[args[0]];
  if (name == "twice" && nargs == 1 && r.type == kTypInt) {
    int flag;
    // (10+5)*2-30 is 0, so the call adds nothing unless the inner evaluation goes wrong.
    int inner = ieva("(10+5)*2-30", flag);  // 0: a nested evaluation
    r.ival = 2 * r.ival + inner;
    return;
  }
  // Without arguments, args[0] still names the slot for the result.
  if (name == "maxint" && nargs == 0) {
    r.type = kTypInt;
    r.ival = 5;
    return;
  }
  // Type 0 marks a call not handled here, which includes twice with a non-integer or with more
  // than one argument.
  r.type = 0;
}

// 1+twice(3)*2+4 is 1 + 6*2 + 4 = 17 only if the pending 1 and the operators around the call
// survive the nested evaluation. The hook wins over the named function maxint, but not over a
// built-in such as mod.
TEST_F(ExprTest, SysfunHookAndNestedEvaluation) {
  register_sysfun(hook);
  EXPECT_EQ(show("1+twice(3)*2+4"), "I:17");
  EXPECT_EQ(show("maxint"), "I:5");
  EXPECT_EQ(show("mod(7,3)"), "I:1");  // built-ins cannot be redefined
  // The hook outlives the test unless removed, and the table's maxint row would then see 5 instead
  // of 2147483647.
  register_sysfun(nullptr);
  EXPECT_EQ(show("twice(3)"), "F");
}

}  // namespace
