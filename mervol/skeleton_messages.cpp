// Provisional messages and system services. Replaced by the real modules.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "mervol/messages.h"
#include "mervol/sysos.h"

namespace {
bool g_err = false;
}

void putlin(int level, const std::string& text) {
  // Level 0 prints nothing at all.
  if (level == 0) return;
  std::string prefix = level == -3 ? "*** FATAL ERROR: "
                     : level == -2 ? "*** ERROR: "
                     : level == -1 ? "*** WARNING: "
                     : level < 10  ? "    " : "";
  // Only level -2 sets the error flag; warnings and fatal messages leave it alone.
  if (level == -2) g_err = true;
  std::string t = text;
  // Each "@/" in a message becomes a line break. The search starts over after each replacement and
  // ends because the inserted text holds no "@/".
  for (size_t p; (p = t.find("@/")) != std::string::npos;) t.replace(p, 2, "\n");
  std::cout << prefix << t << "\n";
}
// Adding 10 lifts a positive level past the "level < 10" test, so level 1 becomes 11 and prints
// without the indent. Zero and negative levels pass unchanged and keep their meaning.
void putstr(int level, const std::string& text) { putlin(level > 0 ? level + 10 : level, text); }
void wrnmsg(const std::string& text) { putlin(-1, text); }
void errmsg(const std::string& text) { putlin(-2, text); }
// Does not return: stopit flushes the message and ends the process.
void fatmsg(const std::string& text) { putlin(-3, text); stopit(1); }
void aloerr(const std::string& name, int line) {
  putlin(-3, "Memory allocation error in line " + std::to_string(line) + " of \"" + name + "\".");
  stopit(1);
}
int inflev() { return 3; }
std::string intp(int i) { return std::to_string(i); }
std::string intn(int i, int) { return std::to_string(i); }
std::string realp(double x, int) { return std::to_string(x); }
std::string realf(double x, int, int) { return std::to_string(x); }
std::string reale(double x, int, int) { return std::to_string(x); }
std::string strp(const std::string& s) { return s; }
std::string strn(const std::string& s, int) { return s; }
std::string strq(const std::string& s) { return "\"" + s + "\""; }
std::string plural(int n, const std::string& w) { return std::to_string(n) + " " + w + (n == 1 ? "" : "s"); }

void stopit(int status) {
  std::cout.flush();
  std::exit(status);
}
std::string ugtenv(const std::string& name) {
  const char* v = std::getenv(name.c_str());
  // An unset variable and an empty one both give an empty text.
  return v ? v : "";
}
bool haverr() { return g_err; }
void clrerr() { g_err = false; }

