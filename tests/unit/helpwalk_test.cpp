// Every command word of both tables has a help topic of its own: `help WORD`
// shows it (not a listing, not the topic of another word), it names every
// action of the word and every option of the handler's own specs, and each of
// its example lines runs in a session that holds a molecule, structures,
// restraints, peak and shift lists, without an error and without ending the
// session. The words come from the tables and the options from the parses
// the handlers make, so a new word or option without help fails here.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "main/telva.h"
#include "mervol/params.h"
#include "mervol/sysos.h"
#include "tests/driver/driver_table.h"
#include "tests/unit/walkcommon.h"

namespace fs = std::filesystem;

namespace {

// The session every example runs in.
const char* const kSetup =
    "read $telvalib/standard.lib\n"
    "read seq four\n"
    "randomize 2\n"
    "read pdb four\n"
    "read upl four\n"
    "read aco four\n"
    "read cco four\n"
    "read prot four\n"
    "read peaks four\n"
    "erract := NULL\n";

// Words whose example is shown but not run: fastsched searches for minutes
// and ends the program by design, score_test_ov runs Monte Carlo tests of
// minutes, and readbrmb reads its table at a fixed place relative to the
// working directory, outside the session's files.
const std::set<std::string> kNotRun = {"fastsched", "score_test_ov", "readbrmb"};

std::string slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// The size of the output so far.
std::streamoff outsize() {
  std::cout.flush();
  return std::streamoff(std::ifstream("../stdout", std::ios::ate).tellg());
}

// Whether the output from `from` on holds an error message.
bool errors_since(std::streamoff from) {
  std::cout.flush();
  std::ifstream out("../stdout");
  if (from > 0) out.seekg(from);
  for (std::string l; std::getline(out, l);)
    if (l.find("*** ERROR") != std::string::npos) return true;
  return false;
}

// Runs the lines through the interpreter with the driver's tables, one
// command each, in one session. False when the program ended before the
// lines were used up; `failed` is the first line that reported an error
// (the flag, or an error message in the output while it ran), or -1.
bool feed(const std::vector<std::string>& lines, int& failed) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  std::istringstream in(text);
  std::streambuf* old = std::cin.rdbuf(in.rdbuf());
  std::cin.clear();
  bool alive = true;
  int flag = 0, step = 0;
  failed = -1;
  std::streamoff from = outsize();
  try {
    while (telva_step(command_table(), driver(), flag)) {
      if (failed < 0 && (haverr() || errors_since(from))) failed = step;
      ++step;
      from = outsize();
    }
  } catch (const Stop&) {
    // The end of the lines ends the program through a fatal message too.
    alive = std::cin.eof();
  }
  std::cin.rdbuf(old);
  return alive;
}

// Runs f in a child that works in a fresh copy of the session's files, its
// standard output in "../stdout"; the child's reports.
std::vector<std::string> in_child(const std::function<void()>& f, int limit_ms) {
  return ::in_child(fs::current_path().string(), "../stdout", f, limit_ms);
}

// The specs that a command line parses by, in order (the interpreter's own
// spec of the option info aside). A word parses before it works: a search
// that runs on past `limit_ms` is ended with the specs it has parsed.
std::vector<std::string> specs_of(const std::string& line, int limit_ms = 20000) {
  return specs_parsed(
      [&] {
        int failed = -1;
        feed({line}, failed);
      },
      "../stdout", limit_ms);
}

// What `help WORD` shows, as the lines without the indentation of the screen.
std::vector<std::string> help_of(const std::string& word) {
  std::vector<std::string> lines;
  in_child(
      [&] {
        int failed = -1;
        feed({"help " + word}, failed);
      },
      5000);
  std::ifstream in("../stdout");
  for (std::string l; std::getline(in, l);) {
    std::size_t b = l.find_first_not_of(' ');
    lines.push_back(b == std::string::npos ? std::string() : l.substr(std::min<std::size_t>(b, 4)));
  }
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// The example lines of a topic: the lines indented by two blanks that follow
// a line "Example:" or "Examples:", up to a blank line or the end.
std::vector<std::string> examples(const std::vector<std::string>& topic) {
  std::vector<std::string> out;
  bool in = false;
  for (const std::string& l : topic) {
    if (l == "Example:" || l == "Examples:") {
      in = true;
      continue;
    }
    if (l.empty()) in = false;
    if (in && l.compare(0, 2, "  ") == 0) out.push_back(l.substr(2));
  }
  return out;
}

// Options the test driver takes off a word's line before the handler parses.
const std::map<std::string, std::string> kDriverOptions = {{"testfunction", "steps"}};

// The words a usage line writes for a value the user chooses, not a default.
const std::set<std::string> kPlaceholders = {
    "n",     "name",    "file",      "type",  "expr",      "expression", "p",    "value",
    "code",  "x",       "text",      "atoms", "restraints", "peaks",     "angles", "selection",
    "seconds", "spec", "directory", "definition", "word", "columns", "sel", "names", "a..b", "range",
    "a",       "b",     "c",         "d",      "u",         "l",         "w"};

// The usage lines of a topic: from the line "Usage: ..." to the next blank line.
std::string usage_of(const std::vector<std::string>& topic) {
  std::string out;
  bool in = false;
  for (const std::string& l : topic) {
    if (l.compare(0, 6, "Usage:") == 0) in = true;
    if (in && l.empty()) break;
    if (in) out += l + "\n";
  }
  return out;
}

// The options "name=value" that a usage line shows, with the value shown.
std::vector<std::pair<std::string, std::string>> usage_options(const std::string& usage) {
  std::vector<std::pair<std::string, std::string>> out;
  static const std::regex re("(^|[\\s\\[])([A-Za-z_][A-Za-z0-9_]*)=([^\\s\\]]*)");
  for (std::sregex_iterator it(usage.begin(), usage.end(), re), end; it != end; ++it)
    out.emplace_back((*it)[2].str(), (*it)[3].str());
  return out;
}

// The optional options "[name=value]" that the text of a topic shows for its
// actions, outside the usage and example lines.
std::string bracketed(const std::vector<std::string>& topic) {
  std::string out;
  bool usage = false, example = false;
  static const std::regex re("\\[[A-Za-z_][A-Za-z0-9_]*=[^\\s\\]]*\\]");
  for (const std::string& l : topic) {
    if (l.compare(0, 6, "Usage:") == 0) usage = true;
    if (l == "Example:" || l == "Examples:") example = true;
    if (l.empty()) usage = example = false;
    if (usage || example) continue;
    for (std::sregex_iterator it(l.begin(), l.end(), re), end; it != end; ++it) out.append(" ").append(it->str());
  }
  return out;
}

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The options shown with a value: those of the usage lines (true) and the
// bracketed ones of the text (false).
std::vector<std::tuple<std::string, std::string, bool>> shown_options(const std::vector<std::string>& topic) {
  std::vector<std::tuple<std::string, std::string, bool>> out;
  for (const auto& [n, v] : usage_options(usage_of(topic))) out.emplace_back(n, v, true);
  for (const auto& [n, v] : usage_options(bracketed(topic))) out.emplace_back(n, v, false);
  return out;
}

// Whether two numbers, or two ranges "a..b" with their ends, are equal;
// other texts are compared without regard to case.
bool samevalue(const std::string& x, const std::string& y) {
  const std::size_t dx = x.find(".."), dy = y.find("..");
  if (dx != std::string::npos && dy != std::string::npos)
    return samevalue(x.substr(0, dx), y.substr(0, dy)) && samevalue(x.substr(dx + 2), y.substr(dy + 2));
  char* e1 = nullptr;
  char* e2 = nullptr;
  const double a = std::strtod(x.c_str(), &e1), b = std::strtod(y.c_str(), &e2);
  if (!x.empty() && !y.empty() && *e1 == '\0' && *e2 == '\0') return a == b;
  return lower(x) == lower(y);
}

// Whether the value a usage line shows for an option agrees with the
// option's format in the spec: a placeholder stands for any value, a number
// or a word is the default, and a list "a|b|c" names the choices.
bool agrees(const std::string& shown, const std::string& format, std::string& why) {
  if (shown.empty() || kPlaceholders.count(lower(shown))) return true;
  // The default follows the last "=" that is not part of a bound ("<="):
  // "@i=1", "0.0<=@r<=0.67=0.0", "@r=1.0..20.0=6.0".
  std::size_t eq = std::string::npos;
  for (std::size_t i = 0; i < format.size(); ++i)
    if (format[i] == '=' && (i == 0 || (format[i - 1] != '<' && format[i - 1] != '>'))) eq = i;
  const std::string kind = format.substr(0, eq), def = eq == std::string::npos ? "" : format.substr(eq + 1);
  if (shown.find('|') != std::string::npos) {
    std::istringstream alts(shown);
    for (std::string a; std::getline(alts, a, '|');)
      if (("|" + lower(kind) + "|").find("|" + lower(a) + "|") == std::string::npos) {
        why = "choice " + a + " is not among " + kind;
        return false;
      }
    return true;
  }
  if (eq == std::string::npos) {
    why = "the option has no default";
    return false;
  }
  if (samevalue(shown, def)) return true;
  why = "the default is \"" + def + "\"";
  return false;
}

bool names(const std::string& text, const std::string& word) {
  const std::regex re("(^|[^A-Za-z0-9_])" + std::regex_replace(word, std::regex("[.*+?^$()\\[\\]{}|\\\\]"), "\\$&") +
                      "($|[^A-Za-z0-9_])");
  return std::regex_search(text, re);
}

class HelpWalk : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/duomark-helpwalk-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    g_dir = dir;
    fs::create_directory(g_dir + "/base");
    for (const auto& e : fs::directory_iterator(source() + "/tests/fuzz/session"))
      fs::copy_file(e.path(), g_dir + "/base/" + e.path().filename().string());
    ASSERT_EQ(chdir((g_dir + "/base").c_str()), 0);
    setenv("TELVALIB", (source() + "/lib").c_str(), 1);
    setenv("TELVAINIT", "/nonexistent/init", 1);
    register_stophook(on_stop);
    int keep = dup(1), out = open("../stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    bool ok = true;
    try {
      telva_start();
      std::vector<std::string> lines = {"telvalib := " + source() + "/lib"};
      std::istringstream setup(kSetup);
      for (std::string l; std::getline(setup, l);) lines.push_back(l);
      int failed = -1;
      ok = feed(lines, failed) && failed < 0;
      if (failed >= 0) std::cerr << "setup fails at: " << lines[std::size_t(failed)] << "\n";
    } catch (const Stop&) {
      ok = false;
    }
    std::cout.flush();
    dup2(keep, 1);
    close(keep), close(out);
    ASSERT_TRUE(ok) << "the session cannot be set up";
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  }
  static std::string g_dir;
};
std::string HelpWalk::g_dir;

// Time one word's examples may take; the sanitizer build runs several times
// slower (the overlap scores of the peak fixture take over a minute there).
#if defined(DUOMARK_SANITIZED)
constexpr int kExampleLimitMs = 600000;
#else
constexpr int kExampleLimitMs = 60000;
#endif

TEST_F(HelpWalk, EveryWordHasItsOwnTopicWithRunningExamples) {
  const std::vector<std::string> words = table_words();
  ASSERT_GT(words.size(), 80u);

  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!walked(i)) continue;
    const std::string& w = words[i];
    SCOPED_TRACE(w);
    const std::vector<std::string> topic = help_of(w);
    ASSERT_FALSE(topic.empty());
    EXPECT_EQ(topic[0].compare(0, w.size() + 3, w + " - "), 0) << "help " << w << " shows: " << topic[0];
    std::string text;
    for (const std::string& l : topic) text += l + "\n";
    EXPECT_EQ(text.find("*** ERROR"), std::string::npos) << text;
    EXPECT_NE(text.find("Usage: " + w), std::string::npos) << "no usage line";

    // Every action of the word and every option of the specs it parses by.
    // A word that wants a parameter before it parses is given one.
    std::vector<std::string> top = specs_of(w);
    if (top.empty()) top = specs_of(w + " zzz");
    std::vector<std::string> lines = {w};
    if (!top.empty())
      for (const std::string& a : actions(top[0])) {
        EXPECT_TRUE(names(text, a)) << "action " << a;
        lines.push_back(w + " " + a);
      }
    std::vector<Entry> all;
    for (const std::string& line : lines)
      for (const std::string& spec : line == w ? top : specs_of(line))
        for (const Entry& e : entries(spec)) {
          EXPECT_TRUE(names(text, e.name)) << line << ": option " << e.name << " of \"" << spec << "\"";
          all.push_back(e);
        }

    // Options parsed only once earlier ones are valid (md reads its start
    // options after the step count) show in the parses of the examples.
    for (const std::string& l : examples(topic))
      if (l.compare(0, w.size() + 1, w + " ") == 0 && !kNotRun.count(w))
        for (const std::string& spec : specs_of(l))
          for (const Entry& e : entries(spec)) all.push_back(e);
    if (kDriverOptions.count(w)) all.push_back({kDriverOptions.at(w), "*", false});

    // Every option the usage lines show is one the word parses, with the
    // default (or the choices) they show. Words that parse no spec (the
    // language's own statements) write their syntax there instead.
    if (!all.empty())
      for (const auto& [name, shown, inusage] : shown_options(topic)) {
        bool known = false, right = false;
        std::string why;
        for (const Entry& e : all) {
          if (e.option || lower(e.name) != lower(name)) continue;
          known = true;
          right = right || agrees(shown, e.format, why);
        }
        // An action's options are parsed only when the action can run, so
        // the walk sees some of them only in the usage lines.
        EXPECT_TRUE(known || !inusage) << w << ": usage shows " << name << "=" << shown << ", an option the word does not take";
        EXPECT_TRUE(!known || right) << w << ": usage shows " << name << "=" << shown << ": " << why;
      }

    // The examples: at least one uses the word; all run.
    const std::vector<std::string> ex = examples(topic);
    bool uses = false;
    for (const std::string& l : ex) uses = uses || l == w || l.compare(0, w.size() + 1, w + " ") == 0;
    EXPECT_TRUE(uses) << "no example of the word";
    if (ex.empty() || kNotRun.count(w)) continue;
    const std::vector<std::string> got = in_child(
        [&] {
          int failed = -1;
          if (!feed(ex, failed)) return report("ended");
          report(failed < 0 ? "ok" : "error in: " + ex[std::size_t(failed)]);
        },
        kExampleLimitMs);
    EXPECT_EQ(got, std::vector<std::string>{"ok"}) << "the examples fail:\n" << slurp("../stdout");
  }
}

// Time a word is given to parse its options before its work is cut short.
#if defined(DUOMARK_SANITIZED)
constexpr int kParseLimitMs = 5000;
#else
constexpr int kParseLimitMs = 3000;
#endif

// The default of an option's format: the text after the last "=" that is
// not part of a bound ("@i=1", "0.0<=@r<=0.67=0.0"), or none.
bool default_of(const std::string& format, std::string& def) {
  std::size_t eq = std::string::npos;
  for (std::size_t i = 0; i < format.size(); ++i)
    if (format[i] == '=' && (i == 0 || (format[i - 1] != '<' && format[i - 1] != '>'))) eq = i;
  if (eq == std::string::npos) return false;
  def = format.substr(eq + 1);
  return true;
}

// The specs a line parses by when its file parameter names an empty file
// made for it ("walkfile." and the action), so that the options parsed once
// the file is open show too.
std::vector<std::string> specs_with_file(const std::string& line, const std::string& action) {
  return specs_parsed(
      [&] {
        std::ofstream("walkfile." + action).put('\n');
        int failed = -1;
        feed({line + " walkfile"}, failed);
      },
      "../stdout", kParseLimitMs, 0);
}

// The values a topic shows for an option: "name=value" in the usage lines,
// "[name=value]" in the text, and "name [value]" as a table of defaults
// writes them; not the values of the examples.
std::vector<std::string> values_shown(const std::vector<std::string>& topic, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& [n, v, inusage] : shown_options(topic))
    if (lower(n) == lower(name)) out.push_back(v);
  const std::regex table("(^|\\s)" + name + " \\[([^\\s\\]]+)\\]", std::regex::icase);
  bool example = false;
  for (const std::string& l : topic) {
    if (l == "Example:" || l == "Examples:") example = true;
    if (l.empty()) example = false;
    if (example) continue;
    for (std::sregex_iterator it(l.begin(), l.end(), table), end; it != end; ++it) out.push_back((*it)[2].str());
  }
  return out;
}

// Whether a topic, outside its examples, says what an option shown by a
// placeholder stands for when it is left out: a clause that names the option
// gives the default itself, or tells what holds without it ("else",
// "without", "left out", "unless", "when given").
bool explains_default(const std::vector<std::string>& topic, const std::string& name, const std::string& def) {
  // The prose only: no usage or example lines, and "name=value" words
  // without their values (they show other options' defaults).
  std::string text;
  bool usage = false, example = false;
  for (const std::string& l : topic) {
    if (l.compare(0, 6, "Usage:") == 0) usage = true;
    if (l == "Example:" || l == "Examples:") example = true;
    if (l.empty()) usage = example = false;
    if (!usage && !example) text += l + " ";
  }
  static const std::regex space("\\s+"), clause_end("[.;:]\\s"), word("[-+]?[0-9A-Za-z_.]+");
  text = std::regex_replace(text, std::regex("([A-Za-z_][A-Za-z0-9_]*)=[^\\s\\]]*"), "$1");
  static const std::regex left_out("\\b(else|without|left out|unless|when (it is )?given)\\b", std::regex::icase);
  const std::string joined = std::regex_replace(text, space, " ");
  for (std::sregex_token_iterator it(joined.begin(), joined.end(), clause_end, -1), end; it != end; ++it) {
    const std::string c = it->str();
    if (!names(c, name)) continue;
    if (std::regex_search(c, left_out)) return true;
    const std::string flat = std::regex_replace(c, std::regex("[^A-Za-z0-9_.+-]"), " ");
    for (std::sregex_iterator w(flat.begin(), flat.end(), word), wend; w != wend; ++w) {
      std::string v = w->str();
      while (!v.empty() && v.back() == '.') v.pop_back();
      if (!v.empty() && lower(v) != lower(name) && samevalue(v, def)) return true;
    }
  }
  return false;
}

// Whether the top spec takes a file name right after the action word.
bool takes_file(const std::string& top) {
  const std::vector<Entry> e = entries(top);
  return e.size() > 1 && !e[1].option && e[1].format.compare(0, 2, "@f") == 0;
}

// The other way round: every option that a word parses, for each of its
// actions and, where the action takes a file, once the file is open, is
// named in the word's topic, and one with a default is shown with a value:
// the default, the choices "a|b" that hold it, or a placeholder where
// leaving the option out keeps a setting in force (the walk below checks
// that a default shown acts when the option is left out).
TEST_F(HelpWalk, EveryParsedOptionIsShownWithItsDefault) {
  const std::vector<std::string> words = table_words();
  for (const std::string& w : words) {
    SCOPED_TRACE(w);
    const std::vector<std::string> topic = help_of(w);
    std::string text;
    for (const std::string& l : topic) text += l + "\n";
    std::vector<std::string> top = specs_of(w, kParseLimitMs);
    if (top.empty()) top = specs_of(w + " zzz", kParseLimitMs);
    std::vector<std::pair<std::string, std::string>> parsed;
    for (const std::string& spec : top) parsed.emplace_back(w, spec);
    // The action word is shown as the list of actions, not as an option.
    std::string action;
    if (!top.empty() && !actions(top[0]).empty()) action = entries(top[0])[0].name;
    if (!top.empty())
      for (const std::string& a : actions(top[0])) {
        std::vector<std::string> specs = specs_of(w + " " + a, kParseLimitMs);
        if (specs.size() <= 1 && takes_file(top[0])) specs = specs_with_file(w + " " + a, a);
        for (const std::string& spec : specs) parsed.emplace_back(w + " " + a, spec);
      }
    std::set<std::string> done;
    for (const auto& [line, spec] : parsed)
      for (const Entry& e : entries(spec)) {
        if (!done.insert(line + "|" + e.name).second) continue;
        EXPECT_TRUE(names(text, e.name)) << line << ": option " << e.name << " of \"" << spec << "\" is not named";
        std::string def;
        if (e.option || e.name == action || !default_of(e.format, def) || def.empty()) continue;
        const std::vector<std::string> shown = values_shown(topic, e.name);
        bool right = false;
        std::string why;
        for (const std::string& v : shown) right = right || agrees(v, e.format, why);
        EXPECT_FALSE(shown.empty()) << line << ": option " << e.name << " is not shown with a value (its default is " << def << ")";
        EXPECT_TRUE(shown.empty() || right) << line << ": option " << e.name << " is shown as " << shown[0] << ": " << why;
        // A placeholder hides the default unless the topic says what the
        // option left out stands for; "*" and ":" take everything.
        bool placeholder = !shown.empty();
        for (const std::string& v : shown) placeholder = placeholder && kPlaceholders.count(lower(v));
        if (placeholder && def != "*" && def != ":")
          EXPECT_TRUE(explains_default(topic, e.name, def))
              << line << ": option " << e.name << " is shown as " << shown[0] << " and its default " << def
              << " is not told";
      }
  }
}

// The words of a command line, a double-quoted text kept whole with its quotes.
std::vector<std::string> line_words(const std::string& line) {
  std::vector<std::string> out;
  std::string w;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      if (!w.empty()) out.push_back(w);
      w.clear();
      continue;
    }
    w += c;
  }
  if (!w.empty()) out.push_back(w);
  return out;
}

// Time one run of the default walk may take; a run cut short is not compared.
#if defined(DUOMARK_SANITIZED)
constexpr int kDefaultRunLimitMs = 10000;
#else
constexpr int kDefaultRunLimitMs = 5000;
#endif

// What one command line does in a child: the fingerprint of the session and
// its files, and the output without the echo of the line and the lines that
// vary by nature (clock times, rates of benchmarks); empty when it did not
// finish in time.
std::string outcome(const std::string& line) {
  const std::vector<std::string> got = in_child(
      [&] {
        int failed = -1;
        if (!feed({line}, failed)) return report("ended");
        report(std::to_string(dirfingerprint()) + (failed < 0 ? " ok" : " error"));
      },
      kDefaultRunLimitMs);
  if (got.size() != 1 || got[0] == "ended" || got[0] == "timeout") return std::string();
  std::string out = got[0] + "\n";
  std::ifstream in("../stdout");
  for (std::string l; std::getline(in, l);)
    if (l.find(" - run: ") == std::string::npos && l.find("Time:(hms)") == std::string::npos &&
        l.find("/s") == std::string::npos)
      out += l + "\n";
  return out;
}

// A default that a usage line (or a bracketed option of the text) shows acts
// when the option is left out: each example of the word is run without the
// option and with the default given, and the session, the files written and
// the output are the same. The options are those the example parses.
TEST_F(HelpWalk, EveryShownDefaultActsWhenLeftOut) {
  const std::vector<std::string> words = table_words();
  int compared = 0;
  for (const std::string& w : words) {
    SCOPED_TRACE(w);
    if (kNotRun.count(w)) continue;
    const std::vector<std::string> topic = help_of(w);
    const auto shown = shown_options(topic);
    for (const std::string& ex : examples(topic)) {
      if (ex.compare(0, w.size() + 1, w + " ") != 0 && ex != w) continue;
      std::vector<Entry> parsed;
      const std::vector<std::string> specs = specs_of(ex, kParseLimitMs);
      for (const std::string& spec : specs)
        for (const Entry& e : entries(spec)) parsed.push_back(e);
      const std::vector<std::string> acts = specs.empty() ? std::vector<std::string>() : actions(specs[0]);
      // A value given by position would be given twice: such examples are
      // passed over.
      const std::vector<std::string> exwords = line_words(ex);
      bool positional = false;
      for (std::size_t k = 1; k < exwords.size(); ++k) {
        if (exwords[k].find('=') != std::string::npos) continue;
        bool known = false;
        for (const Entry& e : parsed) known = known || (e.option && lower(e.name) == lower(exwords[k]));
        positional = positional || (!known && !(k == 1 && std::find(acts.begin(), acts.end(), exwords[k]) != acts.end()));
      }
      if (positional) continue;
      // The shown defaults of the options this example parses.
      std::vector<std::pair<std::string, std::string>> defaults;
      std::set<std::string> tried;
      for (const auto& [name, value, inusage] : shown) {
        if (value.empty() || kPlaceholders.count(lower(value)) || value.find('|') != std::string::npos) continue;
        bool takes = false;
        std::string why;
        for (const Entry& e : parsed) takes = takes || (!e.option && lower(e.name) == lower(name) && agrees(value, e.format, why));
        if (takes && tried.insert(lower(name)).second) defaults.emplace_back(name, value);
      }
      if (defaults.empty()) continue;
      // All left out against all given; when they differ (or a run of them
      // is cut short) each one is tried alone, to name it. 1: the same, 0:
      // different, -1: cut short.
      auto run = [&](const std::vector<std::pair<std::string, std::string>>& opts, std::string& without) {
        without.clear();
        for (const std::string& word : exwords) {
          bool drop = false;
          for (const auto& [name, value] : opts) drop = drop || lower(word).compare(0, name.size() + 1, lower(name) + "=") == 0;
          if (!drop) without += (without.empty() ? "" : " ") + word;
        }
        const std::string left = outcome(without);
        if (left.empty()) return -1;
        std::string with = without;
        for (const auto& [name, value] : opts) with += " " + name + "=" + value;
        const std::string given = outcome(with);
        if (given.empty()) return -1;
        ++compared;
        if (given == left) return 1;
        // A line whose outcome changes from run to run (a seed from the
        // clock) shows nothing.
        return outcome(without) == left ? 0 : -1;
      };
      std::string line;
      const int all = run(defaults, line);
      if (all == 1 || defaults.size() == 1) {
        EXPECT_NE(all, 0) << "\"" << line << "\" differs without " << defaults[0].first << " and with "
                          << defaults[0].first << "=" << defaults[0].second;
        continue;
      }
      // A line that runs past its time with every default left out (a search
      // of the default length) is not tried option by option, to keep the
      // walk short.
      if (all == -1) continue;
      bool named = false;
      for (const auto& d : defaults)
        if (run({d}, line) == 0) {
          named = true;
          ADD_FAILURE() << "\"" << line << "\" differs without " << d.first << " and with " << d.first << "=" << d.second;
        }
      EXPECT_TRUE(named) << "\"" << line << "\" differs without the options shown with defaults and with them";
    }
  }
  EXPECT_GT(compared, 10);
}

// ---- every value and command of the text ----

// Words the text writes as a value the user fills in, beyond those of the
// usage lines: the letters and nouns of the prose ("copy from=i to=j").
const std::set<std::string> kProsePlaceholders = {
    "i", "j", "k", "m", "s", "t", "f", "g", "h", "q", "y", "z", "ids", "offsets", "atoms", "first..last",
    "list", "number", "numbers", "names", "string", "filename", "variable", "var", "macro", "label",
    "selection", "dir", "path", "command", "cmd", "result", "n1..n2", "lo..hi", "v", "val", "r", "e", "o", "ppm", "kind"};

bool placeholder(const std::string& v) {
  const std::string l = lower(v);
  return kPlaceholders.count(l) || kProsePlaceholders.count(l) || l.find("...") != std::string::npos ||
         l.find('<') != std::string::npos;
}

// One thing the text of a topic writes that can be tried: a value "name=v"
// (each choice of "a|b" apart) or a bare option word of a bracket "[a|b]",
// with the action of the line it stands in ("" when the line names none).
struct Written {
  std::string action, name, value;  // value empty: a bare option word
  std::vector<std::string> alts;    // the other choices of its bracket
  std::string text() const { return value.empty() ? name : name + "=" + value; }
};

// What the usage and prose lines of a topic write (not its examples, which
// the first walk runs). An action is the line's first word after the
// command word, or its first word, when the word takes it as an action.
std::vector<Written> written(const std::vector<std::string>& topic, const std::string& w,
                             const std::vector<std::string>& acts) {
  std::vector<Written> out;
  std::set<std::string> seen;
  static const std::regex value("(^|[\\s\\[\\(,\"])([A-Za-z_][A-Za-z0-9_]*)=([^\\s\\]\\),\";]+)");
  static const std::regex bare("\\[([A-Za-z][A-Za-z0-9_|]*)\\]");
  auto add = [&](const std::string& action, const std::string& name, std::string v) {
    while (!v.empty() && (v.back() == '.' || v.back() == ':')) v.pop_back();
    if (!v.empty() && placeholder(v)) return;
    if (seen.insert(action + " " + lower(name) + "=" + v).second) out.push_back({action, name, v});
  };
  bool example = false;
  std::string action;
  for (std::string l : topic) {
    if (l == "Example:" || l == "Examples:") example = true;
    if (l.empty()) example = false, action.clear();
    if (example || l.empty()) continue;
    if (l.compare(0, 6, "Usage:") == 0) l = l.substr(6);
    std::istringstream in(l);
    std::string first, second;
    in >> first >> second;
    if (!first.empty() && first.back() == ',') first.pop_back();
    auto isact = [&](const std::string& a) { return std::find(acts.begin(), acts.end(), a) != acts.end(); };
    // A line of an action's own: "word action ..." or "  action  ..."; the
    // lines that carry it on are indented further.
    if (first == w && isact(second)) action = second;
    else if (isact(first) && l.find_first_not_of(' ') == 2) action = first;
    for (std::sregex_iterator it(l.begin(), l.end(), value), end; it != end; ++it) {
      // A quoted value of another option (selection="list=1") is its value.
      // Also a later word of it (selection="** list=1").
      const std::size_t at = std::size_t(it->position(0));
      if ((*it)[1].str() == "\"" && at > 0 && l[at - 1] == '=') continue;
      const std::size_t open = l.rfind('"', at);
      if (open != std::string::npos && open > 0 && l[open - 1] == '=' &&
          std::count(l.begin(), l.begin() + std::ptrdiff_t(open), '"') % 2 == 0)
        continue;
      const std::string v = (*it)[3].str();
      std::istringstream alts(v);
      if (v.find('|') == std::string::npos) add(action, (*it)[2].str(), v);
      else
        for (std::string a; std::getline(alts, a, '|');) add(action, (*it)[2].str(), a);
    }
    for (std::sregex_iterator it(l.begin(), l.end(), bare), end; it != end; ++it) {
      std::istringstream alts((*it)[1].str());
      std::vector<std::string> all;
      for (std::string a; std::getline(alts, a, '|');) all.push_back(a);
      for (const std::string& a : all)
        if (!placeholder(a) && seen.insert(action + " " + a).second) out.push_back({action, a, "", all});
    }
  }
  return out;
}

// The refusals of a line: the error and warning messages of its output that
// refuse what the line writes (an option or value that is not taken, a
// value that sets nothing).
std::vector<std::string> refusals(const std::string& output) {
  static const std::regex refusal(
      "\\s*\\*\\*\\* (ERROR|WARNING): .*(Illegal|Unknown|Ambiguous|must not have a value|Duplicate|Missing "
      "value|Missing parameter|no value given|not allowed).*");
  std::vector<std::string> out;
  std::istringstream in(output);
  for (std::string l; std::getline(in, l);)
    if (std::regex_match(l, refusal)) out.push_back(l);
  return out;
}

// Refusals that the topic announces: the value is written to say that it
// is refused.
const std::set<std::string> kAnnounced = {"peaks action=pdeg"};

// Actions whose values the session cannot try, with what they need that it
// lacks: they are listed, not run.
const std::map<std::string, std::string> kNeeds = {
    {"pcs make", "a metal, which only a PCS file with its metal molecule gives"}};

// Every value and option word that the usage and prose of a topic write is
// tried as written: on the example of its action that parses it (the value
// given there replaced), else on the word and its action alone, in the
// session of the examples. A refusal of what the line writes that the text
// does not announce fails; what was tried is listed per topic.
TEST_F(HelpWalk, EveryValueOfTheTextRuns) {
  const std::vector<std::string> words = table_words();
  int tried = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (!walked(i)) continue;
    const std::string& w = words[i];
    SCOPED_TRACE(w);
    if (kNotRun.count(w)) continue;
    const std::vector<std::string> topic = help_of(w);
    std::vector<std::string> top = specs_of(w, kParseLimitMs);
    if (top.empty()) top = specs_of(w + " zzz", kParseLimitMs);
    const std::vector<std::string> acts = top.empty() ? std::vector<std::string>() : actions(top[0]);
    // The examples of the word, with the entries each parses.
    std::vector<std::pair<std::string, std::vector<Entry>>> exs;
    for (const std::string& l : examples(topic)) {
      if (l.compare(0, w.size() + 1, w + " ") != 0 && l != w) continue;
      std::vector<Entry> parsed;
      for (const std::string& spec : specs_of(l, kParseLimitMs))
        for (const Entry& e : entries(spec)) parsed.push_back(e);
      exs.emplace_back(l, parsed);
    }
    auto parses = [](const std::vector<Entry>& es, const Written& x) {
      for (const Entry& e : es)
        if (lower(e.name) == lower(x.name) && e.option == x.value.empty()) return true;
      return false;
    };
    std::string list, skipped;
    for (const Written& x : written(topic, w, acts)) {
      // The line: an example of the action that parses it, else another
      // example that does, else the word with the action.
      std::string base;
      for (int pass = 0; pass < (x.action.empty() ? 2 : 1) && base.empty(); ++pass)
        for (const auto& [l, es] : exs) {
          const std::vector<std::string> lw = line_words(l);
          const bool same = x.action.empty() || (lw.size() > 1 && lw[1] == x.action);
          if ((pass == 1 || same) && parses(es, x)) {
            base = l;
            break;
          }
        }
      if (base.empty()) {
        base = x.action.empty() ? w : w + " " + x.action;
        if (kNeeds.count(base)) {
          skipped += "  " + base + " " + x.text() + " (needs " + kNeeds.at(base) + ")\n";
          continue;
        }
        std::vector<Entry> es;
        for (const std::string& spec : specs_of(base, kParseLimitMs))
          for (const Entry& e : entries(spec)) es.push_back(e);
        // An action that takes a file parses its options once the file is
        // open: the session's file of that kind ("four"), or a new one.
        if (!parses(es, x) && !x.action.empty() && !top.empty() && takes_file(top[0])) {
          const std::string file = fs::exists("four." + x.action) || w != "read" ? "four" : "";
          es.clear();
          if (!file.empty())
            for (const std::string& spec : specs_of(base + " " + file, kParseLimitMs))
              for (const Entry& e : entries(spec)) es.push_back(e);
          if (parses(es, x)) base += " " + file;
        }
        if (!parses(es, x)) {
          skipped += "  " + base + " " + x.text() + "\n";
          continue;
        }
      }
      // The value replaces the one the line gives and the other choices of
      // its bracket; the action word goes when the value is the action.
      std::string line;
      const std::vector<std::string> bw = line_words(base);
      for (std::size_t k = 0; k < bw.size(); ++k) {
        const std::string lw = lower(bw[k]);
        bool drop = k > 0 && (lw.compare(0, x.name.size() + 1, lower(x.name) + "=") == 0 || lw == lower(x.name));
        for (const std::string& a : x.alts) drop = drop || (k > 0 && lw == lower(a));
        if (k == 1 && std::find(acts.begin(), acts.end(), bw[k]) != acts.end())
          drop = lower(x.name) == "action" && x.action.empty();
        if (!drop) line += (line.empty() ? "" : " ") + bw[k];
      }
      line += " " + x.text();
      const std::vector<std::string> got = in_child(
          [&] {
            int failed = -1;
            report(feed({line}, failed) ? "ok" : "ended");
          },
          kDefaultRunLimitMs);
      ++tried;
      list += "  " + line + "\n";
      if (kAnnounced.count(w + " " + x.text())) continue;
      const std::vector<std::string> refused = refusals(slurp("../stdout"));
      EXPECT_TRUE(refused.empty()) << "\"" << line << "\" (the text writes " << x.text() << "): " << refused[0];
      EXPECT_TRUE(got.empty() || got[0] != "ended" || w == "quit" || w == "exit")
          << "\"" << line << "\" ends the session";
    }
    if (!list.empty()) std::cout << "help " << w << ": tried\n" << list;
    if (!skipped.empty()) std::cout << "help " << w << ": not parsed\n" << skipped;
  }
  std::cout << tried << " values of the texts tried\n";
}

// The list that `help topics` shows is its own heading line, a blank line and
// every line of the list that help searches, in the same order.
TEST(HelpTopics, TheShownListMatchesTheSearchedList) {
  const std::string dir = source() + "/lib/help/telva/";
  std::ifstream topics(dir + "topics"), all(dir + "alltopics");
  std::vector<std::string> want, got;
  for (std::string l; std::getline(topics, l);) want.push_back(l.substr(0, l.rfind('|')));
  for (std::string l; std::getline(all, l);) got.push_back(l);
  ASSERT_GT(got.size(), 2u);
  EXPECT_EQ(got[0], "Topics: topics - the list of all help topics");
  EXPECT_EQ(got[1], "");
  got.erase(got.begin(), got.begin() + 2);
  EXPECT_EQ(got, want);
}


// Every line of the list names a topic file whose first line is the title the
// list shows, and every topic file but the list itself is listed once.
TEST(HelpTopics, EveryListedTitleIsTheFirstLineOfItsTopic) {
  const std::string dir = source() + "/lib/help/telva/";
  std::ifstream topics(dir + "topics");
  std::set<std::string> listed;
  int n = 0;
  for (std::string l; std::getline(topics, l); ++n) {
    const std::size_t bar = l.rfind('|');
    ASSERT_NE(bar, std::string::npos) << l;
    const std::string title = l.substr(0, bar), file = l.substr(bar + 1);
    EXPECT_TRUE(listed.insert(file).second) << file << " listed twice";
    std::ifstream topic(dir + file);
    std::string first;
    EXPECT_TRUE(topic && std::getline(topic, first)) << "no topic file " << file;
    EXPECT_EQ(first, title) << "the list's title of " << file;
  }
  EXPECT_GT(n, 100);
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != "topics") EXPECT_TRUE(listed.count(name)) << name << " is not in the list";
  }
}

}  // namespace
