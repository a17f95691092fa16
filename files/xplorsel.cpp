// XPLOR atom selections: the words of a selection, a recursive reading of its
// "or" / "and" expression, and the alternatives it stands for.
#include "files/xplorsel.h"

#include <algorithm>
#include <utility>

#include "files/textio.h"

namespace xplorsel {
namespace {

// Turns the text of a selection into a flat list of alternatives in two passes. The text is first
// cut into words, then a recursive parser walks them once from left to right: either() handles
// "or", both() handles "and", and unit() reads one term or, at a parenthesis, goes back to
// either(). An "or" appends the lists of its sides, while an "and" pairs every alternative of one
// side with every one of the other through merge(). The parser's position, nesting depth and error
// text are shared by all levels, and the first failure unwinds them all with false.
enum class Tok { word, quoted, open, close, colon, end };

struct Token {
  Tok kind = Tok::end;
  std::string text;
};

// Deepest nesting of parentheses read (far beyond any table written).
constexpr int kMaxDepth = 50;

// The words of a selection: parentheses and ":" stand alone, a text in double
// quotes is one word (blanks kept), comments in braces are passed over.
bool tokens(const std::string& s, std::vector<Token>& out, std::string& why) {
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    // The cast keeps bytes above 127 from turning negative where char is signed, which would make
    // them count as blanks.
    if (static_cast<unsigned char>(c) <= 32) {
      ++i;
    } else if (c == '(' || c == ')' || c == ':') {
      out.push_back({c == '(' ? Tok::open : c == ')' ? Tok::close : Tok::colon, std::string(1, c)});
      ++i;
    } else if (c == '{') {
      int depth = 0;
      size_t j = i;
      // Braces are counted, so a comment may hold another: "{a {b} c}" is passed over as a whole.
      for (; j < s.size(); ++j) {
        depth += s[j] == '{' ? 1 : s[j] == '}' ? -1 : 0;
        if (depth == 0) break;
      }
      if (j >= s.size()) {
        why = "A comment \"{\" in the atom selection is not closed with \"}\".";
        return false;
      }
      i = j + 1;
    } else if (c == '"') {
      size_t j = s.find('"', i + 1);
      if (j == std::string::npos) {
        why = "A text in double quotes in the atom selection is not closed with '\"'.";
        return false;
      }
      out.push_back({Tok::quoted, s.substr(i + 1, j - i - 1)});
      i = j + 1;
    } else {
      size_t j = i;
      // A word also ends where another kind of token begins, so "5:9" without blanks gives 5, ":"
      // and 9.
      while (j < s.size() && static_cast<unsigned char>(s[j]) > 32 && s[j] != '(' && s[j] != ')' &&
             s[j] != ':' && s[j] != '"' && s[j] != '{')
        ++j;
      out.push_back({Tok::word, s.substr(i, j - i)});
      i = j;
    }
  }
  return true;
}

// A keyword of XPLOR: `w` is `full` or a leading part of it of at least
// `least` letters (RESI for RESIDUE, SEGI for SEGIDENTIFIER).
bool keyword(const std::string& w, const char* full, size_t least) {
  const std::string f = full;
  // With a least length of 4, "RES" matches nothing; it would fit both RESIDUE and RESNAME.
  return w.size() >= least && w.size() <= f.size() && f.compare(0, w.size(), w) == 0;
}

// Words that let both() take a neighbouring term as joined by "and". NOT is among them so that
// unit() gets to refuse it with its own message.
bool is_term_word(const std::string& w) {
  return keyword(w, "RESIDUE", 4) || keyword(w, "RESNAME", 4) || w == "NAME" || keyword(w, "SEGIDENTIFIER", 4) ||
         w == "NOT";
}

std::string trimmed(std::string s) {
  s = textio::rtrim(s);
  size_t k = s.find_first_not_of(' ');
  return k == std::string::npos ? "" : s.substr(k);
}

const char* const kInstead =
    "select atoms by resid, name and segid (resname too), joined by \"and\" and \"or\" in parentheses";

class Parser {
 public:
  Parser(std::vector<Token> t, std::string& why) : toks_(std::move(t)), why_(why) {}

  // Words left over after the outermost "or" level, such as a surplus ")", make the whole
  // selection fail.
  bool selection(std::vector<Alt>& out) {
    if (!either(out)) return false;
    if (peek().kind != Tok::end) return fail("\"" + peek().text + "\" stands after the end of the selection's terms");
    return true;
  }

 private:
  std::vector<Token> toks_;
  size_t at_ = 0;
  int depth_ = 0;
  // Refers to the caller's string, which must outlive the parser.
  std::string& why_;

  const Token& peek() const {
    // A lasting end token lets peek() return a reference even past the last word.
    static const Token end;
    return at_ < toks_.size() ? toks_[at_] : end;
  }
  Token next() { return at_ < toks_.size() ? toks_[at_++] : Token{}; }

  bool fail(const std::string& what) {
    // The first reason is kept; outer levels that fail afterwards do not overwrite it.
    if (why_.empty()) why_ = "The atom selection cannot be read: " + what + "; " + kInstead + ".";
    return false;
  }

  // Terms joined by "or": the alternatives of each side.
  bool either(std::vector<Alt>& out) {
    if (!both(out)) return false;
    while (peek().kind == Tok::word && peek().text == "OR") {
      next();
      std::vector<Alt> more;
      if (!both(more)) return false;
      out.insert(out.end(), more.begin(), more.end());
      if (out.size() > kMaxAlts) return fail("it stands for more than " + std::to_string(kMaxAlts) + " alternatives");
    }
    return true;
  }

  // Terms joined by "and" (or standing side by side): every combination of
  // an alternative of each side.
  bool both(std::vector<Alt>& out) {
    if (!unit(out)) return false;
    for (;;) {
      const Token& t = peek();
      if (t.kind == Tok::word && t.text == "AND") {
        next();
      } else if (!(t.kind == Tok::open || (t.kind == Tok::word && is_term_word(t.text)))) {
        // An "OR", a ")" or the end is not consumed here but left for the caller to judge.
        return true;
      }
      std::vector<Alt> rhs, joined;
      if (!unit(rhs)) return false;
      // (A or B) and (C or D) becomes AC, AD, BC, BD. Pairs that contradict each other are
      // dropped, so the list may end up empty and the reading still succeeds.
      for (const Alt& a : out)
        for (const Alt& b : rhs) {
          Alt m;
          int got = merge(a, b, m);
          if (got < 0) return false;
          if (got > 0) joined.push_back(m);
          // Tested inside the loop, so two long lists stop at one entry over the limit instead of
          // being multiplied out first.
          if (joined.size() > kMaxAlts)
            return fail("it stands for more than " + std::to_string(kMaxAlts) + " alternatives");
        }
      out.swap(joined);
    }
  }

  // The terms of a and b together: 1 with the alternative, 0 when they
  // select no atom together, -1 on two atom names.
  int merge(const Alt& a, const Alt& b, Alt& m) {
    m = a;
    if (b.resid) {
      if (m.resid) {
        // Ranges are intersected: 1:10 and 5:20 leave 5:10, while 1:3 and 5:9 give lo 5 above hi
        // 3, which selects nothing.
        m.lo = std::max(m.lo, b.lo), m.hi = std::min(m.hi, b.hi);
        if (m.lo > m.hi) return 0;
      } else {
        m.resid = true, m.lo = b.lo, m.hi = b.hi;
      }
    }
    if (!b.name.empty()) {
      // Names are compared as text, so repeating a name is fine, but two different ones are an
      // error and not just an empty result.
      if (!m.name.empty() && m.name != b.name) {
        fail("the atom names " + m.name + " and " + b.name + " are joined by \"and\" (write \"or\" between them)");
        return -1;
      }
      m.name = b.name;
    }
    if (b.segid) {
      if (m.segid && m.seg != b.seg) return 0;
      m.segid = true, m.seg = b.seg;
    }
    if (!b.resname.empty()) {
      if (!m.resname.empty() && m.resname != b.resname) return 0;
      m.resname = b.resname;
    }
    return 1;
  }

  // A value after a keyword: a word or a text in quotes.
  bool value(const std::string& key, std::string& v) {
    const Token& t = peek();
    if (t.kind != Tok::word && t.kind != Tok::quoted)
      return fail("\"" + key + "\" is not followed by its value");
    v = trimmed(next().text);
    return true;
  }

  // Reads one term, or a whole expression in parentheses. A keyword term yields exactly one
  // alternative; only parentheses can yield several or none.
  bool unit(std::vector<Alt>& out) {
    out.clear();
    Token t = next();
    if (t.kind == Tok::open) {
      if (++depth_ > kMaxDepth) return fail("its parentheses nest deeper than " + std::to_string(kMaxDepth));
      if (!either(out)) return false;
      if (next().kind != Tok::close) return fail("a \"(\" is not closed with \")\"");
      // Failures above skip this decrement, which does no harm because they end the whole reading.
      --depth_;
      return true;
    }
    if (t.kind != Tok::word) {
      return fail(t.kind == Tok::end ? std::string("it ends where a term is expected")
                                     : "\"" + t.text + "\" stands where a term is expected");
    }
    Alt a;
    if (keyword(t.text, "RESIDUE", 4)) {
      std::string v;
      if (peek().kind != Tok::word) return fail("\"resid\" is not followed by a residue number");
      v = next().text;
      if (!textio::readint(v, a.lo)) return fail("\"" + v + "\" stands where a residue number is expected");
      a.hi = a.lo;
      if (peek().kind == Tok::colon) {
        next();
        std::string w = peek().kind == Tok::word ? next().text : "";
        if (!textio::readint(w, a.hi) || a.hi < a.lo)
          return fail("the residue range " + v + ":" + w + " has no last number at or above its first");
        // The difference is taken in double because it could overflow int. 1:10000 differs by 9999
        // and passes; 1:10001 is refused.
        if (double(a.hi) - a.lo >= kMaxRange)
          return fail("the residue range " + v + ":" + w + " spans more than " + std::to_string(kMaxRange) + " numbers");
      }
      a.resid = true;
    } else if (t.text == "NAME") {
      if (!value(t.text, a.name)) return false;
      if (a.name.empty()) return fail("\"name\" is followed by a blank name");
    } else if (keyword(t.text, "SEGIDENTIFIER", 4)) {
      if (!value(t.text, a.seg)) return false;
      // The flag marks the segid as given, not the text, because a blank identifier in quotes is
      // accepted here, unlike a blank name or resname.
      a.segid = true;
    } else if (keyword(t.text, "RESNAME", 4)) {
      if (!value(t.text, a.resname)) return false;
      if (a.resname.empty()) return fail("\"resname\" is followed by a blank name");
    } else if (t.text == "NOT") {
      return fail("\"not\" is not taken (name the atoms that are meant instead)");
    } else {
      return fail("\"" + t.text + "\" stands where resid, name or segid is expected");
    }
    out.push_back(a);
    return true;
  }
};

}  // namespace

bool parse(const std::string& sel, std::vector<Alt>& out, std::string& why) {
  out.clear();
  // Must be emptied first, since fail() writes only into an empty text. After a false return `out`
  // may hold part of the alternatives and should not be used.
  why.clear();
  std::vector<Token> t;
  if (!tokens(sel, t, why)) return false;
  Parser p(std::move(t), why);
  return p.selection(out);
}

}  // namespace xplorsel
