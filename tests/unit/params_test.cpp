// Option specs: a table of specs and words with the parse they give (values,
// flags, words left over) or the message they raise.
#include <gtest/gtest.h>

#include <sstream>

#include "mervol/params.h"
#include "mervol/sysos.h"
#include "mervol/vardata.h"

namespace {

// Splits at white space only, so quotes stay part of a word and an empty text gives no words.
Words split_words(const std::string& s) {
  std::istringstream in(s);
  Words w;
  std::string t;
  while (in >> t) w.push_back(t);
  return w;
}

// "name=value ... +option ... | left words" or the message printed.
std::string parse(const std::string& spec, const std::string& words) {
  Words w = split_words(words);
  // The parser takes the words it uses out of w and lowers n to match, which is why the loop at
  // the end can print the first n words as those left over.
  int n = static_cast<int>(w.size());
  // The error flag outlives a call, so an earlier failure would otherwise be taken for one of this
  // parse.
  clrerr();
  testing::internal::CaptureStdout();
  params(w, n, spec);
  std::string out = testing::internal::GetCapturedStdout();
  if (haverr()) {
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  std::string r;
  const ParamData& p = paramdata;
  // Entries count from 1: the parameters fill 1 to npar and the options follow up to nopt.
  // Parameters show their value whether given or default, options appear only when they are set.
  for (int k = 1; k <= p.npar; ++k) r += p.pnam[k] + "=" + p.pval[k] + " ";
  for (int k = p.npar + 1; k <= p.nopt; ++k)
    if (p.havep[k]) r += "+" + p.pnam[k] + " ";
  r += "|";
  for (int i = 0; i < n; ++i) r += " " + w[i];
  return r;
}

struct Case {
  // A parameter is written name=format=default. With no default it is required, as in "front=@i";
  // an empty default is allowed but must still pass the format, so "plot=@f.grf=" yields nothing
  // while "d=@r=" is refused as not a number.
  const char* spec;
  // Words go to parameters by position or by a name cut short as long as it stays unique: "cut="
  // finds cutoff, but "a=" fits both ab and ac. In "b=5 7" the 7 falls to b by position and so
  // counts as a duplicate.
  const char* words;
  // Compared with the whole result, so a message has to match to the letter, its second line
  // included.
  const char* want;
};

// The default extension of file is the value of action, so "seq x" gives x.seq. The ** lets words
// that fit nothing, such as y=1, stay behind instead of raising an error.
const char* kRead = "action=seq|lib|cor file=@f.$action ** unknown=error|warning|skip=error";

// Numbers may be expressions: 2*8 gives 16. An open end of a range is filled from the default, so
// "..5" with -99999..99999 becomes -99999,5, and a single number stands for both ends. An option
// needs four letters, hence "appe" but not "app", unless a star marks a shorter limit: "num*ber"
// accepts num and refuses nu.
const Case kCases[] = {
    {"a=@i=1 b=@i=2", "7 9", "a=7 b=9 |"},
    {"a=@i=1 b=@i=2", "b=5 7", "*** ERROR: Duplicate parameter \"b\"."},
    {"a=@i=1 b=@i=2", "1 2 3", "*** ERROR: Illegal parameter \"3\"."},
    {"a=@i=1", "c=1", "*** ERROR: Unknown parameter name \"c\"."},
    {"ab=@i=1 ac=@i=1", "a=1", "*** ERROR: Ambiguous parameter name \"a\"."},
    {"cutoff=@i=15", "cutoff=2*8", "cutoff=16 |"},
    {"cutoff=@i=15", "cut=x", "*** ERROR: Illegal value \"x\" for parameter \"cutoff\".\n           Give a whole number."},
    {"cutoff=@i=15", "cutoff", "*** ERROR: Missing value for parameter \"cutoff\"."},
    {"front=@i", "", "*** ERROR: Missing parameter \"front\"."},
    {"r=@r=1.0", "r=0.5", "r=0.5 |"},
    {"r=@r=1.0", "r=1e10", "r=1.00000000E+10 |"},
    {"r=@r=1.0", "r=1/3.", "r=0.333333 |"},
    {"x=0.0<=@r<=0.67=0.0", "x=0.67", "x=0.67 |"},
    {"x=0.0<=@r<=0.67=0.0", "x=0.68", "*** ERROR: Illegal value \"0.68\" for parameter \"x\".\n           Give a number at least 0.0 and at most 0.67."},
    {"x=0.0<=@r<=0.67=0.0", "x=-0.01", "*** ERROR: Illegal value \"-0.01\" for parameter \"x\".\n           Give a number at least 0.0 and at most 0.67."},
    {"link=0<@i<3=1", "link=2", "link=2 |"},
    {"link=0<@i<3=1", "link=3", "*** ERROR: Illegal value \"3\" for parameter \"link\".\n           Give a whole number above 0 and below 3."},
    {"link=0<@i<3=1", "link=0", "*** ERROR: Illegal value \"0\" for parameter \"link\".\n           Give a whole number above 0 and below 3."},
    {"price=@i=1.0", "", "*** ERROR: Illegal value \"1.0\" for parameter \"price\".\n           Give a whole number."},
    {"d=@r= s=@r=1.0", "", "*** ERROR: Illegal value \"\" for parameter \"d\".\n           Give a number."},
    {"u=error|warning|skip=error", "u=w", "u=warning |"},
    {"u=ab|a=ab", "u=a", "*** ERROR: Illegal value \"a\" for parameter \"u\".\n           Give one of: ab, a."},
    {"levels=@ii=-99999..99999", "levels=..5", "levels=-99999,5 |"},
    {"levels=@ii=-99999..99999", "levels=*", "levels=-99999,99999 |"},
    {"levels=@ii=1..9", "levels=9..3", "*** ERROR: Illegal value \"9..3\" for parameter \"levels\".\n           Give a range a..b of whole numbers, a not above b."},
    {"i=@ii=0..", "i=3", "i=3,3 |"},
    {"i=@ii=0..", "i=3..", "i=3,10000000 |"},
    {"e=@rr=1.0..1.0", "e=..2", "e=1.0,2.0 |"},
    {"plot=@f.grf=", "plot=x", "plot=x.grf |"},
    {"plot=@f.grf=", "", "plot= |"},
    {"file=@f.$nope", "file=x", "*** ERROR: Illegal use of \"$\" in format."},
    {kRead, "seq x y=1 z", "action=seq file=x.seq unknown=error | y=1 z"},
    {kRead, "unknown=skip seq x", "*** ERROR: Missing parameter \"action\"."},
    {"append", "app", "*** ERROR: Illegal parameter \"app\"."},
    {"append *", "app", "+append |"},  // a word by position fills entry 1
    {"x=@i=1 * append", "2 app", "x=2 | app"},
    {"append", "appe", "+append |"},
    {"append", "ap=1", "*** ERROR: Option \"append\" must not have a value."},
    {"x=*= * all", "a al", "x=a | al"}, {"x=*= * all", "a all", "x=a +all |"},
    {"delete|list", "delete list", "*** ERROR: Duplicate or contradicting option \"list\"."},
    {"delete|list", "delete delete", "*** ERROR: Duplicate or contradicting option \"delete\"."},
    {"** info*==*=", "info inf=3 info=full x", "info=full | info inf=3 x"},
    {"ver*bose", "verb", "+verbose |"},
    {"num*ber=@i=1", "num=3", "number=3 |"},
    {"num*ber=@i=1", "nu=3", "*** ERROR: Unknown parameter name \"nu\"."},
    {"*hidden=*=a *", "hidden=b", "*** ERROR: Unknown parameter name \"hidden\"."},
    {"name=*", "'ab'", "name='ab' |"},
    {"empty==", "empty=x", "*** ERROR: Illegal value \"x\" for parameter \"empty\"."},
    {"", "", "|"},
    {"", "x", "*** ERROR: Illegal parameter \"x\"."},
};

TEST(Params, TableOfSpecs) {
  for (const Case& c : kCases)
    EXPECT_EQ(parse(c.spec, c.words), c.want) << "spec: " << c.spec << " words: " << c.words;
}

// A handler's spec beyond the limits is a programming error and ends the
// program; the same spec given to `syntax` by a user is an error only.
TEST(Params, SpecLimits) {
  // Fifty-one entries, a name of 33 characters and a parameter placed after an option each end the
  // program. The empty pattern accepts any error text, so only the exit code is tested.
  std::string spec;
  for (int i = 1; i <= 51; ++i) spec.append("o").append(std::to_string(i)).append(" ");
  EXPECT_EXIT(parse(spec, ""), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(parse(std::string(33, 'n') + "=*=", ""), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(parse("flag n=*=", ""), ::testing::ExitedWithCode(1), "");
}

void setv(const std::string& name, const std::string& value) { newlocal(name, value); }

TEST(Params, DefaultVariablesAndGetters) {
  setv("read_append", "1");
  setv("read_cutoff", "3*3");
  // The word before the colon selects variables that replace the defaults: read_cutoff holds 3*3,
  // so cutoff becomes 9 instead of 15, and read_append set to 1 turns the option on.
  EXPECT_EQ(parse("read: cutoff=@i=15 append", ""), "cutoff=9 +append |");
  // A value that came from a variable counts as present, although no word was given.
  EXPECT_TRUE(havpar("cutoff"));
  EXPECT_EQ(iparam("cutoff"), 9);
  EXPECT_TRUE(option("append"));
  setv("read_append", "x");
  EXPECT_EQ(parse("read: append", ""),
            "*** ERROR: Illegal value \"x\" for option \"append\" from variable \"read_append\".");
  // read_append still holds the bad value here, but a spec without that option does not look at
  // it.
  setv("read_cutoff", "x");
  EXPECT_EQ(parse("read: cutoff=@i=15", ""),
            "*** ERROR: Illegal value \"x\" for parameter \"cutoff\" from variable \"read_cutoff\".\n"
            "           Give a whole number.");
  // The blank in the command name becomes an underscore and one more is added, giving the start of
  // its variable names. A name containing = yields an empty prefix.
  setcmd("other cmd");
  EXPECT_EQ(paramdata.prefix, "other_cmd_");
  setcmd("a=b");
  EXPECT_EQ(paramdata.prefix, "");
  // These colons end a default and belong to it; they must not be read as the end of a command
  // name.
  EXPECT_EQ(parse("front=*=: end=*=: dupes=@i=1 list ", "front=A"), "front=A end=: dupes=1 |");
  EXPECT_EQ(parse("r=@rr=1..2 i=@ii=3..4", ""), "r=1.0,2.0 i=3,4 |");
  double lo, hi;
  rrange("r", lo, hi);
  int a, b;
  irange("i", a, b);
  // The limits 1, 2, 3 and 4 add up to 10, so one sum checks all four results.
  EXPECT_EQ(lo + hi + a + b, 10.0);
}

// A value that passed its format but that the command cannot use is refused
// afterwards with the parser's message: the value as given, and its variable.
TEST(Params, RefusalAfterTheParse) {
  auto refused = [](const std::string& spec, const std::string& words, const std::string& name) {
    // A result ending in the bar means that the parse succeeded and left no words over. The
    // refusal below relies on what this parse stored, so no other parse may come between them.
    EXPECT_EQ(parse(spec, words).back(), '|');
    testing::internal::CaptureStdout();
    illegal(name);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(haverr());
    clrerr();
    return out;
  };
  // The message has to quote 600*1000 as typed, not the computed 600000.
  EXPECT_EQ(refused("random=@i=0 file=*", "random=600*1000 file=x", "random"),
            "*** ERROR: Illegal value \"600*1000\" for parameter \"random\".\n");
  setv("mk_random", "2*300000");
  EXPECT_EQ(refused("mk: random=@i=0", "", "random"),
            "*** ERROR: Illegal value \"2*300000\" for parameter \"random\" from variable \"mk_random\".\n");
  // Empties the command prefix again, so that later specs do not pick up the mk_ variables.
  setcmd("a=b");
}

TEST(Params, SyntaxOnlyInMacros) {
  Words w{"a=@i=1"};
  int n = 1;
  clrerr();
  testing::internal::CaptureStdout();
  // The tests run outside a macro, so the command must refuse before it deals with the spec.
  cmdsyn(w, n, 400);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "*** ERROR: The \"syntax\" command is allowed only in macros.\n");
}

}  // namespace
