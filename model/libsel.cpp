// Library selections: the word-and-operator scheme of the selection language
// over residue-library atoms, torsion angles and lists of names.
#include "model/libsel.h"

#include <vector>

#include "mervol/textutil.h"

namespace {

// The words of a selection text as the reader sees them: the first 200
// characters, split at characters of code 32 or less.
std::vector<std::string> words_of(const std::string& text) {
  std::string s = text.substr(0, 200);
  std::vector<std::string> w;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (unsigned char)s[i] <= 32) ++i;
    size_t j = i;
    while (j < s.size() && (unsigned char)s[j] > 32) ++j;
    // Trailing separators leave i and j both at the end, and no empty word may come out: the
    // selectors append one themselves as an end mark.
    if (j > i) w.push_back(s.substr(i, j - i));
    i = j;
  }
  return w;
}

bool all_words(const std::vector<std::string>& w) { return w.empty() || (w.size() == 1 && w[0] == "*"); }

// An operator counts only as a word of its own: "HA - HB" has one, "HA -HB" has none.
bool operator_word(const std::string& w) {
  return w == "=" || w == "+" || w == "-" || w == "/" || w == "!";
}

// m is the selection so far and term the one just read. "=" and "!" ignore m and start afresh, the
// latter with the complement of the term.
bool combine(char op, bool m, bool term) {
  switch (op) {
    case '+': return m || term;
    case '-': return m && !term;
    case '/': return m && term;
    case '!': return !term;
    default: return term;
  }
}

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An atom type outside the table gives -1, which fails the tests for heavy atoms, pseudo atoms and
// each element alike.
int element_of(int j, int iaa) {
  const Telvadata& t = telvadata;
  int ty = t.iattyp(j, iaa);
  return ty >= 1 && ty <= t.nattyp ? t.iatel(ty) : -1;
}

// Element selected by a keyword of atom mode; -2 for BACKBONE, -3 for heavy
// atoms, 0 when the word is no keyword.
int keyword(const std::string& w) {
  // Whole words in capitals only. PSEUDO has the code -4 instead of its element number 0, because
  // 0 already means "no keyword".
  static const struct {
    const char* word;
    int el;
  } kw[] = {{"BACKBONE", -2}, {"HEAVY", -3},     {"PSEUDO", -4},   {"HYDROGEN", 1}, {"CARBON", 6},
            {"NITROGEN", 7},  {"OXYGEN", 8},     {"PHOSPHOR", 15}, {"SULFUR", 16}};
  for (const auto& k : kw)
    if (w == k.word) return k.el;
  return 0;
}

// One term between two operators. Words of one kind add up, while the name words and the residue
// words restrict each other: "HA HB @ALA" means HA or HB, in ALA. The two all flags hold until the
// first word of their kind arrives. res is indexed from 1.
struct LibTerm {
  LArr names;  // (dim, naa)
  std::vector<char> res;
  bool allnames = true, allres = true;
};

void keyword_flags(int key, LibTerm& tm, int dim) {
  const Telvadata& t = telvadata;
  for (int r = 1; r <= t.naa; ++r) {
    if (key == -2) {
      for (int d = 1; d <= t.ndih(r); ++d) {
        if (t.ldihat(d, r) > 0) continue;
        // Atoms 2 and 3 are the ends of the bond an angle turns about. Backbone is thus the set of
        // these axis atoms over all angles whose ldihat is not positive.
        for (int m = 2; m <= 3; ++m) {
          // Indices that point outside the mask are skipped.
          int a = t.idihat(m, d, r);
          if (a >= 1 && a <= dim) tm.names(a, r) = true;
        }
      }
      continue;
    }
    for (int j = 1; j <= t.nat(r); ++j) {
      int el = element_of(j, r);
      bool hit = key == -3 ? el > 1 : key == -4 ? el == 0 : el == key;
      if (hit) tm.names(j, r) = true;
    }
  }
}

void name_flags(const std::string& w, int mode, LibTerm& tm) {
  const Telvadata& t = telvadata;
  for (int r = 1; r <= t.naa; ++r) {
    int n = mode == 1 ? t.nat(r) : t.ndih(r);
    for (int j = 1; j <= n; ++j) {
      bool hit;
      if (w[0] == '~') {
        hit = match(mode == 1 ? t.atnaml(j, r) : t.dinaml(j, r), w.substr(1));
      } else if (w[0] == '&') {
        int ty = t.iattyp(j, r);
        // An atom whose type is outside the table is matched by an empty name.
        std::string name = mode == 1 ? (ty >= 1 && ty <= t.nattyp ? t.attyp(ty) : "") : t.dihnam(j, r);
        hit = match(name, w.substr(1));
      } else {
        hit = match(mode == 1 ? t.atnam(j, r) : t.dihnam(j, r), w);
      }
      if (hit) tm.names(j, r) = true;
    }
  }
}

void renamed_flags(int mode, LibTerm& tm) {
  const Telvadata& t = telvadata;
  for (int r = 1; r <= t.naa; ++r) {
    if (mode == 1) {
      for (int j = 1; j <= t.nat(r); ++j)
        if (t.atnam(j, r) != t.atnaml(j, r)) tm.names(j, r) = true;
    } else {
      for (int j = 1; j <= t.ndih(r); ++j)
        if (t.dihnam(j, r) != t.dinaml(j, r)) tm.names(j, r) = true;
    }
  }
}

}  // namespace

// Terms are combined strictly from left to right without precedence: "HA + CB @ALA" sets the mask
// to HA at the "+", then adds CB of ALA at the end. dim must reach the largest nat (or ndih in
// angle mode), since the flags of a term are set up to those counts. Words that fit no form are
// passed over.
void sellib(const std::string& text, int mode, LArr& mask, int dim) {
  const Telvadata& t = telvadata;
  const int naa = t.naa;
  mask.alloc(dim, naa);
  std::vector<std::string> w = words_of(text);
  if (all_words(w)) {
    mask.fill(true);
    return;
  }
  LibTerm tm;
  auto start = [&] {
    tm.names.alloc(dim, naa);
    tm.res.assign(size_t(naa) + 1, 0);
    tm.allnames = tm.allres = true;
  };
  start();
  char op = '=';
  // The empty word closes the last term just as an operator would.
  w.push_back("");
  for (size_t k = 0; k < w.size(); ++k) {
    const std::string& s = w[k];
    if (s.empty() || operator_word(s)) {
      // An operator as the very first word has no term before it to close.
      if (k > 0)
        for (int r = 1; r <= naa; ++r)
          for (int j = 1; j <= dim; ++j) {
            // A missing kind of word does not restrict, so "@ALA" covers every name in ALA.
            bool term = (tm.allnames || tm.names(j, r)) && (tm.allres || tm.res[size_t(r)]);
            mask(j, r) = combine(op, mask(j, r), term);
          }
      if (s.empty()) return;
      // The finished term had to be combined with its own operator first; only now may the flags
      // and op be replaced for the next one.
      start();
      op = s[0];
    } else if (int key = mode == 1 ? keyword(s) : 0) {
      keyword_flags(key, tm, dim);
      tm.allnames = false;
    } else if (s == "RENAMED") {
      // Tested ahead of the name patterns, which would otherwise take the word for a name.
      renamed_flags(mode, tm);
      tm.allnames = false;
    } else if (letter(s[0]) || s[0] == '*' || s[0] == '?' || s[0] == '~' || s[0] == '&') {
      name_flags(s, mode, tm);
      tm.allnames = false;
    } else if (s[0] == '@') {
      bool lib = s.size() > 1 && s[1] == '~';
      std::string pat = s.substr(lib ? 2 : 1);
      for (int r = 1; r <= naa; ++r)
        if (match(lib ? t.aanaml(r) : t.aanam(r), pat)) tm.res[size_t(r)] = 1;
      tm.allres = false;
    }
  }
}

void sellis(const std::string& text, LArr& mask, const SArr& names, int n) {
  if (n < 1) return;
  // A larger mask keeps its size, and its entries beyond n are left untouched.
  if (mask.extent() < n) mask.alloc(n);
  std::vector<std::string> w = words_of(text);
  if (all_words(w)) {
    for (int i = 1; i <= n; ++i) mask(i) = true;
    return;
  }
  // A leading "+" or "-" therefore starts from an empty selection.
  for (int i = 1; i <= n; ++i) mask(i) = false;
  std::vector<char> flag(size_t(n) + 1, 0);
  bool all = true;
  char op = '=';
  w.push_back("");
  for (size_t k = 0; k < w.size(); ++k) {
    const std::string& s = w[k];
    if (s.empty() || operator_word(s)) {
      // With names A, B, C, the text "* - LAST" sets all three at the "-" and clears C at the
      // closing empty word.
      if (k > 0)
        for (int i = 1; i <= n; ++i) mask(i) = combine(op, mask(i), all || flag[size_t(i)]);
      if (s.empty()) return;
      flag.assign(size_t(n) + 1, 0);
      all = true;
      op = s[0];
    } else if (s == "FIRST" || s == "LAST") {
      // Only a flag is set, so "FIRST LAST" in one term selects both ends.
      flag[size_t(s == "FIRST" ? 1 : n)] = 1;
      all = false;
    } else if (letter(s[0]) || s[0] == '*' || s[0] == '?') {
      for (int i = 1; i <= n; ++i)
        if (match(names(i), s)) flag[size_t(i)] = 1;
      all = false;
    }
  }
}
