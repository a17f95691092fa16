// Option specs: parsing a command's words against a spec (`params`), the
// getters of the parsed values, `setcmd` and the macro command `syntax`.
//
// Usage in a handler:
//   params(par, count, "file=@f.seq cutoff=@i=15 scale=0.0<@r=1.0 levels=@ii=1..10 "
//                      "mode=fast|slow=fast append delete|list");
//   if (haverr()) return;               // the message is already printed
//   std::string f = getpar("file");     // text / file name (extension added)
//   int c = iparam("cutoff");           // integer; for a choice list its position
//   double s = rparam("scale");
//   int lo, hi; irange("levels", lo, hi);
//   if (option("append")) ...           // flag
//   if (havpar("cutoff")) ...           // given by a word or a default variable
// Spec items: name=format=default, name=format (required), name==format=default
// (typed only with "="), bare flags, exclusive flags a|b|c, "*" (extra
// positional words allowed) and "**" (also unknown name=value words). Formats:
// "*" text, "@i" "@r" integer/real expressions with bounds ("0<@i<=9",
// "0.0<=@r"), "@ii" "@rr" ranges (first..last), "@f.ext" or "@f.$param" file
// names, "a|b|c" choice lists. A "*" inside a name marks the shortest accepted
// abbreviation. A leading "cmd:" sets the prefix of the default variables:
// a variable named cmd_option supplies an option's default.
// Words the spec does not consume are moved to the front; count becomes their
// number. A getter asked for a name the spec lacks ends the program.
#pragma once
#include <string>

#include "mervol/words.h"

// The parse of the most recent `params` call; entries 1..nopt (index 0 unused).
struct ParamData {
  static constexpr int kMax = 50;
  std::string pnam[kMax + 1];  // entry names: 1..npar parameters, npar+1..nopt options
  std::string pval[kMax + 1];  // converted value text of each parameter
  int ipar[2][kMax + 1] = {};  // first and second integer value
  double rpar[2][kMax + 1] = {};
  std::string given[kMax + 1];  // a parameter's value as given, before conversion
  std::string from[kMax + 1];   // the default variable it came from, blank: none
  bool havep[kMax + 1] = {};   // given (by a word or a default variable) / option set
  bool havex[kMax + 1] = {};   // per exclusive group (its first entry): a member is set
  int npar = 0;
  int nopt = 0;
  std::string prefix;          // prefix of default variables ("read_"), blank: none
};
extern ParamData paramdata;

// Parses words[0..count-1] by the spec. Errors are printed (error flag set).
// The caller's source file is taken by the compiler (for the observer below).
void params(Words& words, int& count, const std::string& spec,
            const char* caller = __builtin_FILE());
// The same, returning false after an error (for callers that cannot rely on
// the error flag being clear beforehand).
bool paramsok(Words& words, int& count, const std::string& spec,
              const char* caller = __builtin_FILE());
// Observer of every parse by params and paramsok (the tests that walk the
// command tables): the spec, whether it parsed, and the source file of the
// call. Null (the default) observes nothing.
using ParamsWatch = void (*)(const std::string& spec, bool ok, const char* file);
void watchparams(ParamsWatch watch);
// Names the command for default variables: the text after the last "/",
// blanks turned into "_", plus "_". A text containing "=" clears the prefix.
void setcmd(const std::string& command);

std::string getpar(const std::string& name);
void getpar(const std::string& name, std::string& value);
int iparam(const std::string& name);
double rparam(const std::string& name);
void irange(const std::string& name, int& first, int& last);
void rrange(const std::string& name, double& first, double& last);
bool havpar(const std::string& name);
// Refuses the value of a parameter that passed its format but that the
// command cannot use, with the parser's own "Illegal value" error.
void illegal(const std::string& name);
bool option(const std::string& name);

// A check of every number an option is given, by the option's name (the
// quantities that have one range wherever they enter): false refuses the
// value with the parser's "Illegal value" error. Null checks nothing.
using OptionCheck = bool (*)(const std::string& name, double value);
void registeroptioncheck(OptionCheck check);

// The built-in command `syntax`: parses the running macro's parameters by
// the spec given as its words and turns every entry into a local variable.
void cmdsyn(Words& words, int& count, int len);
