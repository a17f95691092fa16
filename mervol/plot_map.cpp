// User-to-device maps of the plot windows and short one-decimal number texts.
#include "mervol/plot_map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mervol/grafdata.h"
#include "mervol/messages.h"

namespace {

constexpr size_t kShortMax = 32;

// The shortening rule on one number without blanks.
std::string shorten(const std::string& num) {
  size_t point = num.find('.');
  if (point == std::string::npos) return num;
  size_t expo = num.find_first_of("eE");
  size_t body = expo == std::string::npos ? num.size() : expo;
  size_t kept = 0;  // characters of the body kept
  for (size_t i = 0; i < body; ++i) {
    char c = num[i];
    if (c == '.') kept = i;
    else if (c != '0') kept = i + 1;
  }
  std::string r = num.substr(0, kept);
  if (expo != std::string::npos) r += num.substr(expo);
  return r;
}

}  // namespace

double xgrf(double x) {
  const GrafData& g = grafdata;
  return g.xd0 + (g.xd1 - g.xd0) / (g.xu1 - g.xu0) * (x - g.xu0);
}

double ygrf(double y) {
  const GrafData& g = grafdata;
  return g.yd0 + (g.yd1 - g.yd0) / (g.yu1 - g.yu0) * (y - g.yu0);
}

double xpt(double d) { return (grafdata.xu1 - grafdata.xu0) / (grafdata.xd1 - grafdata.xd0) * d; }

double ypt(double d) { return (grafdata.yu1 - grafdata.yu0) / (grafdata.yd1 - grafdata.yd0) * d; }

double gnear(double device) { return std::clamp(device, -1e4, 1e4); }

bool gmapok() {
  const GrafData& g = grafdata;
  if (g.xu1 != g.xu0 && g.yu1 != g.yu0 && g.xd1 != g.xd0 && g.yd1 != g.yd0) return true;
  errmsg("Plot window of zero width or height.");
  return false;
}

void shrink(std::string& text, int& n) {
  size_t f = text.find_first_not_of(' ');
  std::string r;
  if (f != std::string::npos) {
    size_t end = text.find(' ', f);
    if (end == std::string::npos) end = std::max<size_t>(static_cast<size_t>(std::max(n, 0)), f);
    end = std::min(end, text.size());
    r = shorten(text.substr(f, end - f));
  }
  if (r.size() > kShortMax) fatmsg("String too long in \"shrink\".");
  n = static_cast<int>(r.size());
  if (r.size() < text.size()) r.resize(text.size(), ' ');
  text = r;
}

std::string rshr(double x) {
  // A printer takes no "nan" or "inf" and overflows on numbers beyond its
  // real range (about 3e38): such values are held at 1e30, far off any page.
  constexpr double kFar = 1e30;
  if (std::isnan(x)) x = 0.0;
  x = std::clamp(x, -kFar, kFar);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.1f", x);
  std::string r = shorten(buf);
  // A small negative value rounds to "-0.0"; zero needs no sign.
  return r == "-0" ? "0" : r;
}

void rshr(double x, std::string& text, int& n) {
  text = rshr(x);
  n = static_cast<int>(text.size());
}

std::string rshr2(double x, double y) { return rshr(x) + " " + rshr(y); }

void rshr2(double x, double y, std::string& text, int& n) {
  text = rshr2(x, y);
  n = static_cast<int>(text.size());
}
