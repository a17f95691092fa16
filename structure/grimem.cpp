// Grid memories: named sets of allowed grid points per free torsion, kept
// packed, listed, shown as one-line pictures and combined logically.
#include <algorithm>
#include <array>

#include "files/textio.h"
#include "mervol/messages.h"
#include "mervol/sysos.h"
#include "structure/griddata.h"

namespace {

constexpr int kWords = (kGridN + 30) / 31;
using Flags = std::array<bool, kGridN>;

// memnam(0) is "A", the live set allow; a blank name is a free slot. The
// flags of memory m >= 1 are mem(1..kWords, k, m).
std::vector<std::string> memnam;
IArr mem;

// Memory of that name, searching from the newest slot; -1 when none. A
// blank name names no memory (it marks free slots).
int memindex(const std::string& name) {
  std::string nm = textio::rtrim(name);
  if (nm.empty()) return -1;
  for (int m = int(memnam.size()) - 1; m >= 0; --m)
    if (memnam[m] == nm) return m;
  return -1;
}

Flags readmem(int m, int k) {
  Flags f;
  if (m == 0)
    std::copy(griddata.allow.col(k), griddata.allow.col(k) + kGridN, f.begin());
  else
    upkbit(&mem(1, k, m), kGridN, f.data());
  return f;
}

void writemem(int m, int k, const Flags& f) {
  if (m == 0)
    std::copy(f.begin(), f.end(), griddata.allow.col(k));
  else
    pakbit(f.data(), kGridN, &mem(1, k, m));
}

// Slot for a new name: the first free one, else a new slot at the end.
int newslot(const std::string& name) {
  const int nf = telvadata.ndfree;
  int n = int(memnam.size()), m = 0;
  for (int s = 1; s < n && m == 0; ++s)
    if (memnam[s].empty()) m = s;
  if (m == 0) {
    IArr bigger;
    bigger.alloc(kWords, nf, n);
    for (int s = 1; s < n; ++s)
      for (int k = 1; k <= nf; ++k)
        for (int w = 1; w <= kWords; ++w) bigger(w, k, s) = mem(w, k, s);
    mem = std::move(bigger);
    memnam.emplace_back();
    m = n;
  }
  memnam[m] = name;
  Flags all;
  all.fill(true);
  for (int k = 1; k <= nf; ++k) writemem(m, k, all);
  return m;
}

// The names in lines of up to 200 characters; a name is never cut, and
// names beyond the first line go on in further lines.
void listing() {
  constexpr std::size_t kText = 200;
  std::vector<std::string> lines(1);
  for (const std::string& nm : memnam) {
    if (nm.empty()) continue;
    if (!lines.back().empty() && lines.back().size() + 1 + nm.size() > kText) lines.emplace_back();
    lines.back() += " " + nm;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string end = i + 1 == lines.size() ? "." : "";
    if (i == 0)
      putlin(2, "@_Occupied memories: " + strp(lines[0]) + end);
    else
      putlin(2, strp(lines[i].substr(1)) + end);
  }
}

void display(const std::string& name, const LArr& mask) {
  int m = memindex(name);
  if (m < 0) {
    errmsg("Illegal memory " + strq(name) + ".");
    return;
  }
  const auto& d = telvadata;
  putlin(2, "Memory " + strp(memnam[m]) + ":");
  std::string scale(8, ' ');
  for (int a = -180; a <= 180; a += 60) scale += textio::fmti(a, 6);
  putlin(2, strp(scale));
  std::string ruler = std::string(13, ' ') + "|";
  for (int i = 0; i < 6; ++i) ruler += "     |";
  putlin(2, strp(ruler));
  for (int k = 1; k <= d.ndfree; ++k) {
    if (!mask(k)) continue;
    Flags f = readmem(m, k);
    std::string line = textio::fmti(d.ir(d.idr(k)), 4) + " " + textio::fmta(d.dnam(k), 5) + "   " +
                       dihstr(f.data(), kGridN, 36);
    putlin(2, strp(line));
  }
}

// The part of the operation after "=" for target memory t.
void assign(int t, const std::string& op, const LArr& mask) {
  const int nf = telvadata.ndfree;
  auto each = [&](auto fn) {
    for (int k = 1; k <= nf; ++k)
      if (mask(k)) writemem(t, k, fn(k));
  };
  if (op == ".true." || op == ".false.") {
    Flags f;
    f.fill(op == ".true.");
    each([&](int) { return f; });
    return;
  }
  const std::size_t i1 = op.find('.'), i2 = op.rfind('.');
  if (i1 == std::string::npos) {
    int s = memindex(op);
    if (s < 0) errmsg("Illegal memory " + strq(op) + ".");
    else if (s != t) each([&](int k) { return readmem(s, k); });
    return;
  }
  const std::string a = i1 > 0 ? op.substr(0, i1) : "";
  const std::string b = i2 > i1 ? op.substr(i2 + 1) : "";
  if (op.compare(0, 5, ".not.") == 0) {
    int sb = memindex(b);
    if (sb < 0) {
      errmsg("Illegal memory " + strq(b) + ".");
      return;
    }
    each([&](int k) {
      Flags f = readmem(sb, k);
      for (bool& v : f) v = !v;
      return f;
    });
    return;
  }
  const std::string oper = op.substr(i1, i2 - i1 + 1);
  if (oper != ".and." && oper != ".or.") {
    errmsg("Illegal memory expression " + strq(op) + ".");
    return;
  }
  int sa = memindex(a), sb = memindex(b);
  if (sa < 0) {
    errmsg("Illegal memory " + strq(a) + ".");
    return;
  }
  if (sb < 0) {
    errmsg("Illegal memory " + strq(b) + ".");
    return;
  }
  const bool conj = oper == ".and.";
  each([&](int k) {
    Flags x = readmem(sa, k), y = readmem(sb, k);
    for (int j = 0; j < kGridN; ++j) x[j] = conj ? (x[j] && y[j]) : (x[j] || y[j]);
    return x;
  });
}

}  // namespace

void pakbit(const bool* flags, int n, int* words) {
  for (int i = 0; i < n; ++i) {
    int w = i / 31, b = i % 31;
    if (b == 0) words[w] = 0;
    if (flags[i]) words[w] |= 1 << b;
  }
}

void upkbit(const int* words, int n, bool* flags) {
  for (int i = 0; i < n; ++i) flags[i] = (words[i / 31] >> (i % 31)) & 1;
}

std::string dihstr(const bool* flags, int n, int w) {
  std::string s(std::size_t(std::max(w, 0)), ' ');
  for (int p = 0; p < w; p += 6) s[p] = '.';
  const int per = std::max(n / std::max(w, 1), 1);
  for (int i = 1; i <= n; ++i) {
    int p = ((i - 1 + n / 2) % n) / per;
    if (flags[i - 1] && p < w) s[p] = '+';
  }
  return s;
}

void grimem(const std::string& expr0, const LArr& mask) {
  if (expr0 == "_initialize_") {
    mem.release();
    memnam.clear();
    return;
  }
  if (memnam.empty()) memnam.assign(1, "A");
  const std::string expr = textio::rtrim(expr0);
  if (expr.empty()) {
    listing();
    return;
  }
  const std::size_t p = expr.find('=');
  if (p == std::string::npos) {
    display(expr, mask);
    return;
  }
  const std::string name = textio::rtrim(expr.substr(0, p)), op = expr.substr(p + 1);
  int t = memindex(name);
  if (t < 0) t = newslot(name);
  if (op.empty()) {
    if (t == 0) errmsg("Cannot remove memory " + strp(memnam[0]) + ".");
    else memnam[t].clear();
    return;
  }
  assign(t, op, mask);
}
