// Numeric arguments of the driver's words.
#include "tests/driver/driverargs.h"

#include "mervol/expr.h"
#include "mervol/messages.h"

namespace {

bool refuse(const std::string& word, const std::string& name, const char* what) {
  errmsg("Illegal value " + strq(word) + " for " + what + " " + strq(name) + ".");
  return false;
}

}  // namespace

bool real_arg(const std::string& word, const std::string& name, double& value, const char* what) {
  int flag = 0;
  const double v = reva(word, flag);
  if (flag != 0) return refuse(word, name, what);
  value = v;
  return true;
}

bool int_arg(const std::string& word, const std::string& name, int& value, const char* what) {
  int flag = 0;
  const int v = ieva(word, flag);
  if (flag != 0) return refuse(word, name, what);
  value = v;
  return true;
}

bool bool_arg(const std::string& word, const std::string& name, bool& value, const char* what) {
  if (word == "1" || word == "0") {
    value = word == "1";
    return true;
  }
  int flag = 0;
  const bool v = leva(word, flag);
  if (flag != 0) return refuse(word, name, what);
  value = v;
  return true;
}
