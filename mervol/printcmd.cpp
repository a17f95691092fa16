// The built-in commands `print` and `error`.
#include "mervol/printcmd.h"

#include <fstream>

#include "mervol/expr_util.h"
#include "mervol/messages.h"
#include "mervol/params.h"
#include "mervol/textutil.h"

namespace {

// Prints every line of a file at the level; false when it cannot be read.
bool print_file(const std::string& name, int level) {
  chknam(name);
  std::ifstream in(name);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    // A blank line is replaced by one blank, so it is still passed to putstr.
    std::string t = exprutil::rtrim(line);
    putstr(level, strp(t.empty() ? " " : t));
  }
  // Reaching the end of the file is normal; a read error gives false even though earlier lines are
  // already printed.
  return !in.bad();
}

}  // namespace

void cmdpri(const std::string& cmd, Words& par, int& count) {
  int level = 2;
  bool print = cmd == "print";
  if (print && count >= 1) {
    setcmd(cmd);
    // Only the last word is tried as the level option, on a copy. If paramsok uses it up, n
    // becomes 0 and the word is taken off the text.
    Words last{par[count - 1]};
    int n = 1;
    if (!paramsok(last, n, "** level*=minimal|normal|full|debug=minimal")) return;
    if (n == 0) --count;
    level = iparam("level") + 1;
  }
  // A file is recognised only as the single word left once the level is removed.
  if (print && count == 1) {
    Words one{par[0]};
    int n = 1;
    if (!paramsok(one, n, "** file*=*=")) return;
    if (havpar("file")) {
      std::string name = exprutil::rtrim(getpar("file"));
      if (!print_file(name, level)) errmsg("Cannot read file " + strq(name) + ".");
      return;
    }
  }
  std::string text;
  for (int i = 0; i < count; ++i) text += (i ? " " : "") + par[i];
  if (print) putstr(level, strp(text.empty() ? " " : text));
  else errmsg(strp(text));
}
