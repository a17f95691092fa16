// Numeric arguments of the driver's words.
#include "tests/driver/driverargs.h"

#include "mervol/expr.h"
#include "mervol/messages.h"

namespace {

bool refuse(const std::string& word, const std::string& name, const char* what) {
  errmsg("Illegal value " + strq(word) + " for " + what + " " + strq(name) + ".");
  return false;
}

// The value of `word` by the evaluator `eval` (reva, ieva, leva), or false
// with the message.
template <class T>
bool evaluated(const std::string& word, const std::string& name, T& value, const char* what,
               T (*eval)(const std::string&, int&)) {
  int flag = 0;
  const T v = eval(word, flag);
  if (flag != 0) return refuse(word, name, what);
  value = v;
  return true;
}

}  // namespace

bool real_arg(const std::string& word, const std::string& name, double& value, const char* what) {
  return evaluated(word, name, value, what, reva);
}

bool int_arg(const std::string& word, const std::string& name, int& value, const char* what) {
  return evaluated(word, name, value, what, ieva);
}

bool bool_arg(const std::string& word, const std::string& name, bool& value, const char* what) {
  if (word == "1" || word == "0") {
    value = word == "1";
    return true;
  }
  return evaluated(word, name, value, what, leva);
}
