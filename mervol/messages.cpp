// Leveled messages: the print-argument stack, the placeholder formatter and
// the output of lines to the screen, the protocol file and redirection files.
#include "mervol/messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "mervol/lineblocks.h"
#include "mervol/mervoldata.h"
#include "mervol/special.h"
#include "mervol/sysos.h"
#include "mervol/textutil.h"

namespace {

constexpr int kMaxArgs = 29;
constexpr size_t kLineLen = 400;
constexpr size_t kPieceMax = 4 * kLineLen;  // characters of one line of a message shown

// Arguments of the message being built, numbered from 1. `kind` records the
// pusher's type so that a placeholder never shows a value left over from an
// earlier message or pushed with another type.
struct PrintData {
  int narg = 0;
  int iarg[kMaxArgs + 1] = {};
  double rarg[kMaxArgs + 1] = {};
  std::string sarg[kMaxArgs + 1];
  char kind[kMaxArgs + 1] = {};
};
PrintData printdata;
bool flush_on = true;
long dropped = 0;  // arguments thrown away unshown (droppedargs)

// Takes the next argument slot, `count` slots at once for plural.
int nextarg(int count) {
  if (printdata.narg + count > kMaxArgs) {
    dropped += printdata.narg;
    printdata.narg = 0;
    fatmsg("Too many print arguments.");
  }
  printdata.narg += count;
  return printdata.narg - count + 1;
}

// Letter of argument k: "A" for 1 ... "Z" for 26, then the three characters
// that follow "Z" for 27 to 29 (the formatter takes them as 27 to 29).
char letter(int k) { return static_cast<char>(64 + k); }

std::string rjust(int value, int cols) {
  std::string s = std::to_string(value);
  if (static_cast<int>(s.size()) < cols) s.insert(0, cols - s.size(), ' ');
  return s;
}

using textutil::ltrim;
using textutil::rtrim;

// Reads a signed number from at most 5 characters, ignoring blanks; any other
// character makes the number 0.
int readnum(const std::string& s) {
  std::string t = s.substr(0, 5);
  int sign = 1, v = 0;
  bool seen = false;
  for (char c : t) {
    if (c == ' ') continue;
    if ((c == '-' || c == '+') && !seen) {
      if (c == '-') sign = -1;
      seen = true;
    } else if (c >= '0' && c <= '9') {
      v = v * 10 + (c - '0');
      seen = true;
    } else {
      return 0;
    }
  }
  return sign * v;
}

const std::string kStars(20, '*');

std::string fit20(const std::string& s) { return s.size() > 20 ? kStars : s; }

std::string conv_f(double x, int p) {
  if (!std::isfinite(x)) return kStars;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", p, x);
  std::string s = buf;
  if (p == 0) s += '.';
  return fit20(s);
}

std::string conv_e(double x, int p) {
  if (!std::isfinite(x)) return kStars;
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*E", p, x);
  std::string s = buf;
  size_t epos = s.find('E');
  std::string mant = s.substr(0, epos);
  int ex = std::atoi(s.c_str() + epos + 1);
  if (p == 0) mant += '.';
  char sign = ex < 0 ? '-' : '+';
  int ax = std::abs(ex);
  char tail[16];
  if (ax >= 100)
    std::snprintf(tail, sizeof tail, "%c%03d", sign, ax);
  else
    std::snprintf(tail, sizeof tail, "E%c%02d", sign, ax);
  return fit20(mant + tail);
}

std::string conv_g(double x, int p) {
  if (!std::isfinite(x)) return kStars;
  p = std::max(p, 1);
  if (x != 0.0) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", p - 1, x);
    int ex = std::atoi(std::string(buf).substr(std::string(buf).find('E') + 1).c_str());
    if (ex >= -1 && ex < p) return conv_f(x, p - 1 - ex);
  }
  return conv_e(x, p - 1);
}

bool isconv(char c) {
  return c == 'd' || c == 'r' || c == 'e' || c == 'f' || c == 'g' || c == 's';
}

bool isfield(char c) { return c == ' ' || c == '.' || c == '+' || c == '-' || (c >= '0' && c <= '9'); }

// Position of the conversion letter of the placeholder that starts with the
// "%" at i, or 0 when no placeholder starts there.
size_t placeholder_end(const std::string& src, size_t i) {
  size_t j = i + 1;
  if (j < src.size() && src[j] >= 'A' && src[j] <= ']') ++j;
  while (j < src.size() && isfield(src[j])) ++j;
  return j < src.size() && isconv(src[j]) ? j : 0;
}

// How many of the arguments 1..n the placeholders of `text` show, read as
// fmtstr reads them (over the whole text, also past the length it keeps).
int shownargs(const std::string& text, int n) {
  bool shown[kMaxArgs + 1] = {};
  int counter = 0, count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    const size_t j = placeholder_end(text, i);
    if (j == 0) continue;
    const char a = text[i + 1];
    counter = i + 1 < j && a >= 'A' && a <= ']' ? a - 64 : counter + 1;
    if (counter >= 1 && counter <= n && !shown[counter]) shown[counter] = true, ++count;
    i = j;
  }
  return count;
}

// Empties the argument stack for the message `text` that takes it: the
// arguments it does not show are counted as dropped.
void takeargs(const std::string& text) {
  if (printdata.narg > 0) dropped += printdata.narg - shownargs(text, printdata.narg);
  printdata.narg = 0;
}

// A protocol file that cannot be written (a full disk, a size limit) is
// closed, said on the screen once (not by each pass of a parallel loop,
// nor by the process that started them when a pass found it so); the
// lines written before it stay whole.
void protocol_failed(bool say) {
  MervolData& m = mervoldata;
  auto it = m.units.find(kProtocolUnit);
  const std::string name = it != m.units.end() ? it->second.target : std::string();
  m.closeunit(kProtocolUnit);
  OutFile::hold("");
  protocol_lost(name);
  if (say && OutFile::notelost(name))
    errmsg("The protocol file " + strq(name) + " cannot be written; no more lines go to it.");
}

// True (the protocol closed) when another process of a parallel loop found
// the protocol file unwritable.
bool protocol_lost_elsewhere() {
  auto it = mervoldata.units.find(kProtocolUnit);
  if (it == mervoldata.units.end() || !OutFile::lostlog(it->second.target)) return false;
  protocol_failed(false);
  return true;
}

void writeline(int level, int t, const std::string& line) {
  MervolData& m = mervoldata;
  if (level == -2) m.erflag = -1;
  if (m.iured > 0) {
    if (std::ostream* r = m.unit(m.iured)) {
      if (t <= m.infos) {
        *r << line << '\n';
        if (flush_on) r->flush();
      }
      if (t >= 0) return;
    }
  }
  if (t <= m.infos) {
    std::cout << line << '\n';
    if (std::cout.bad()) owncheck();
  }
  if (t <= m.infof) {
    std::ostream* p = m.unit(kProtocolUnit);
    if (p && !protocol_lost_elsewhere()) {
      *p << line << '\n';
      if (flush_on) p->flush();
      if (p->fail()) protocol_failed(true);
    }
  }
}

// Writes a line of at most 400 characters; a longer one goes on in further
// lines indented by `cont` blanks, broken at the last blank after the first
// `lead` characters (the prefix) that fits, so that no character of a
// message is lost.
void writewrapped(int level, int t, std::string line, size_t lead, size_t cont) {
  while (line.size() > kLineLen) {
    size_t brk = line.rfind(' ', kLineLen);
    if (brk == std::string::npos || brk <= lead) {
      // Within a word: not inside a character of several bytes (UTF-8).
      brk = kLineLen;
      while (brk > lead + 1 && (static_cast<unsigned char>(line[brk]) & 0xC0) == 0x80) --brk;
    }
    writeline(level, t, rtrim(line.substr(0, brk)));
    line = std::string(cont, ' ') + ltrim(line.substr(brk));
    lead = cont;
  }
  if (line.empty()) line.assign(1, ' ');
  writeline(level, t, line);
}

}  // namespace

std::string fmtstr(const std::string& text) {
  PrintData& pd = printdata;
  const int pushed = pd.narg;
  bool textok[kMaxArgs + 1];
  for (int k = 0; k <= kMaxArgs; ++k) textok[k] = pd.kind[k] == 's' && k <= pushed;
  const std::string src = rtrim(text);
  const size_t n = src.size();
  std::string out;
  out.reserve(kLineLen);
  auto put = [&](const std::string& s) { out += s; };
  int counter = 0;
  size_t i = 0;
  while (i < n) {
    char c = src[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < n && src[i + 1] == '%') {
      out += '%';
      i += 2;
      continue;
    }
    // A "%" that does not start a placeholder as the pushers write them (an
    // optional argument letter, a numeric field, a conversion letter) is a
    // literal percent sign of the text, also at its end.
    const size_t j = placeholder_end(src, i);
    if (j == 0) {
      out += '%';
      ++i;
      continue;
    }
    const char conv = src[j];
    size_t fb = i + 1;
    int k;
    char a = src[fb];
    if (fb < j && a >= 'A' && a <= ']') {
      k = a - 64;
      counter = k;
      ++fb;
    } else {
      k = ++counter;
    }
    std::string field = src.substr(fb, std::min<size_t>(j - fb, 10));
    int w = 0, p = 0;
    size_t dot = field.find('.');
    if (dot != std::string::npos) {
      w = readnum(field.substr(0, dot));
      p = readnum(field.substr(dot + 1));
    } else {
      w = readnum(field);
    }
    p = std::clamp(p, 0, 19);
    i = j + 1;

    const bool valid = k >= 1 && k <= pushed && k <= kMaxArgs;
    std::string val;
    if (valid) {
      switch (conv) {
        case 'd':
          if (pd.kind[k] == 'i') val = std::to_string(pd.iarg[k]);
          break;
        case 'r':
          if (pd.kind[k] == 'r') val = numstr(pd.rarg[k], w);
          w = 0;
          break;
        case 'e':
          if (pd.kind[k] == 'r') val = conv_e(pd.rarg[k], p);
          break;
        case 'f':
          if (pd.kind[k] == 'r') val = conv_f(pd.rarg[k], p);
          break;
        case 'g':
          if (pd.kind[k] == 'r') val = conv_g(pd.rarg[k], p);
          break;
        default:
          if (textok[k]) val = pd.sarg[k];
          break;
      }
      const bool typed = conv == 'd' ? pd.kind[k] == 'i' : pd.kind[k] == 'r';
      if (conv != 's' && typed) {
        val = ltrim(val);
        pd.sarg[k] = val;
        textok[k] = true;
      }
    } else if (conv == 'r') {
      w = 0;
    }
    val = rtrim(val);
    const size_t len = val.size();
    const size_t aw = static_cast<size_t>(std::abs(w));
    if (w == 0) {
      put(val);
    } else if (len > aw) {
      put(conv == 'd' ? val : val.substr(0, aw));
    } else if (w > 0) {
      put(std::string(aw - len, ' ') + val);
    } else {
      put(val + std::string(aw - len, ' '));
    }
  }
  return rtrim(out);
}

void clrarg() { printdata.narg = 0; }

int pendingargs() { return printdata.narg; }

long droppedargs() { return dropped; }

void dropargs() { takeargs(""); }

void putlin(int level, const std::string& text) {
  MervolData& m = mervoldata;
  if (m.icrank != 0 && m.iploop == 0 && m.infos < 5) {
    takeargs(text);
    return;
  }
  if (level == 0) {
    takeargs("");
    flush_on = rtrim(text) != "noflush";
    return;
  }
  std::string buf;
  if (text.compare(0, 2, "@_") == 0) {
    buf = fmtstr(text.substr(2));
    squeze(buf);
  } else {
    buf = fmtstr(text);
  }
  takeargs(text);
  const int t = level >= 10 ? level - 10 : level;
  const char* first = level == -3 ? "*** FATAL ERROR: "
                      : level == -2 ? "*** ERROR: "
                      : level == -1 ? "*** WARNING: "
                      : level < 10  ? "    "
                                    : "";
  const size_t cont = level == -3 ? 17 : level == -2 ? 11 : level == -1 ? 13 : level < 10 ? 4 : 0;
  buf = rtrim(buf);
  // The lines of one message (its pieces and a long line's continuations)
  // go out together on an output shared with other processes.
  if (buf.size() > kLineLen - std::strlen(first) || buf.find("@/") != std::string::npos) {
    size_t bytes = 0;
    for (size_t at = 0, mark = 0; mark != std::string::npos; at = mark + 2) {
      mark = buf.find("@/", at);
      const size_t piece = std::min((mark == std::string::npos ? buf.size() : mark) - at, kPieceMax + 40);
      bytes += piece + (piece / (kLineLen - cont - 1) + 1) * (cont + std::strlen(first) + 2);
    }
    lineblocks::keep(bytes);
  }
  size_t pos = 0;
  bool firstpiece = true;
  for (;;) {
    size_t mark = buf.find("@/", pos);
    std::string piece = buf.substr(pos, mark == std::string::npos ? std::string::npos : mark - pos);
    std::string line = firstpiece ? std::string(first) : std::string(cont, ' ');
    // A line of a file gone wrong (binary data, no line ends) can fill a
    // piece: its first lines are shown and the rest counted.
    // The cut falls before a character of several bytes (UTF-8), not in it.
    if (piece.size() > kPieceMax) {
      size_t cut = kPieceMax;
      while (cut > kPieceMax - 3 && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) --cut;
      const std::string more = " ... (" + std::to_string(piece.size() - cut) + " characters more)";
      piece = piece.substr(0, cut) + more;
    }
    line += piece;
    writewrapped(level, t, rtrim(line), firstpiece ? std::strlen(first) : cont, cont);
    firstpiece = false;
    if (mark == std::string::npos) break;
    pos = mark + 2;
  }
}

void putstr(int level, const std::string& text) { putlin(level > 0 ? level + 10 : level, text); }

void putwhole(int level, const std::string& text) {
  MervolData& m = mervoldata;
  takeargs("");
  if (m.icrank != 0 && m.iploop == 0 && m.infos < 5) return;
  if (level < 1 || level > 9) return putlin(level, text);
  std::string line = rtrim("    " + text);
  if (line.empty()) line.assign(1, ' ');
  writeline(level, level, line);
}

void wrnmsg(const std::string& text) { putlin(-1, text); }

void errmsg(const std::string& text) { putlin(-2, text); }

void fatmsg(const std::string& text) {
  putlin(-3, text);
  stopit(1);
}

void aloerr(const std::string& name, int line) {
  clrarg();
  fatmsg("Memory allocation error in line " + intp(line) + " of " + strq(name) + ".");
}

int inflev() { return std::max(mervoldata.infos, mervoldata.infof); }

std::string intp(int i) {
  int k = nextarg(1);
  printdata.iarg[k] = i;
  printdata.kind[k] = 'i';
  return std::string("%") + letter(k) + "d";
}

std::string intn(int i, int n) {
  int k = nextarg(1);
  printdata.iarg[k] = i;
  printdata.kind[k] = 'i';
  return std::string("%") + letter(k) + rjust(n, 3) + "d";
}

std::string realp(double x, int n) {
  int k = nextarg(1);
  printdata.rarg[k] = x;
  printdata.kind[k] = 'r';
  return std::string("%") + letter(k) + rjust(n, 3) + "r";
}

std::string realf(double x, int w, int d) {
  int k = nextarg(1);
  printdata.rarg[k] = x;
  printdata.kind[k] = 'r';
  return std::string("%") + letter(k) + rjust(w, 3) + "." + rjust(d, 2) + "f";
}

std::string reale(double x, int w, int d) {
  int k = nextarg(1);
  printdata.rarg[k] = x;
  printdata.kind[k] = 'r';
  return std::string("%") + letter(k) + rjust(w, 3) + "." + rjust(d, 2) + "e";
}

std::string strp(const std::string& s) {
  int k = nextarg(1);
  printdata.sarg[k] = s;
  printdata.kind[k] = 's';
  return std::string("%") + letter(k) + "s";
}

std::string strn(const std::string& s, int n) {
  int k = nextarg(1);
  printdata.sarg[k] = s;
  printdata.kind[k] = 's';
  return std::string("%") + letter(k) + rjust(n, 4) + "s";
}

std::string strq(const std::string& s) {
  std::string q(1, '"');
  q += strp(s);
  q += '"';
  return q;
}

std::string plural(int n, const std::string& word) {
  int k = nextarg(2);
  printdata.iarg[k] = n;
  printdata.kind[k] = 'i';
  printdata.sarg[k + 1] = n == 1 ? word : rtrim(word) + "s";
  printdata.kind[k + 1] = 's';
  return std::string("%") + letter(k) + "d %" + letter(k + 1) + "s";
}
