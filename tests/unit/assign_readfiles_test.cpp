// Shift-list reader of the assignment: fields with their fixed edits, the
// end of the entries at the first blank line, and the peak-list form.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "assign/readfiles.h"
#include "capture.h"

namespace {

std::string scratch(const std::string& name, const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path() / ("readfiles_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

}  // namespace

TEST(ShiftListLine, FieldsWithTheirEdits) {
  struct Case {
    std::string line;
    int number;
    double shift, dev;
    std::string name;
    int resnr;
  };
  const Case cases[] = {
      {"  7 121.5 0.1 N 12", 7, 121.5, 0.1, "N    ", 12},
      {"1 8 0.02 HA 3", 1, 0.008, 0.02, "HA   ", 3},            // no point: three implied decimals
      {"2 4.25 0.03 H 1234", 2, 4.25, 0.03, "H    ", 1234},     // a number is its whole field
      {"3 1.181234567890123e+02 0.000000000000000000000352E+04 HG21 7", 3, 118.1234567890123, 3.52e-18,
       "HG21 ", 7},                                              // not the first 7 or 5 characters
      {"4\t58.123\t0.4\tCA\t9\r", 4, 58.123, 0.4, "CA   ", 9},  // tabs separate like blanks
      {"12345 1.5 0.1 QB 2", 12345, 1.5, 0.1, "QB   ", 2},      // wider than the (I4) edit
      {"5 999.000 0.000 CB 8", 5, 999.0, 0.0, "CB   ", 8},
  };
  for (const Case& c : cases) {
    std::string line = c.line;
    int number = -1, resnr = -1;
    double shift = -1, dev = -1;
    std::string name;
    EXPECT_TRUE(readfiles_class::sep_line(line, number, shift, dev, name, resnr)) << c.line;
    EXPECT_EQ(number, c.number) << c.line;
    EXPECT_NEAR(shift, c.shift, 1e-12) << c.line;
    EXPECT_NEAR(dev, c.dev, 1e-12) << c.line;
    EXPECT_EQ(name, c.name) << c.line;
    EXPECT_EQ(resnr, c.resnr) << c.line;
  }
  // A field that is no number, and a name longer than the (A5) field, which
  // cut to 5 characters would name another atom.
  for (std::string bad : {"1 x.5 0.1 N 1", "3 0.95 0.03 HG2112 7"}) {
    int n, r;
    double s, d;
    std::string name;
    EXPECT_FALSE(readfiles_class::sep_line(bad, n, s, d, name, r)) << bad;
  }
}

TEST(ShiftListLine, RemBlanksMovesToTheNextField) {
  std::string line = "ab  cd e";
  line.resize(80, ' ');
  int k = 2;
  readfiles_class::rem_blanks(line, k);
  EXPECT_EQ(line.substr(0, 5), "cd e ");
  EXPECT_EQ(k, 3);
  k = 80;
  readfiles_class::rem_blanks(line, k);
  EXPECT_EQ(k, 1);  // a blank line: its first blank is column 1
}

TEST(ShiftList, EntriesEndAtTheFirstBlankLine) {
  struct Case {
    std::string text;
    int nr;
  };
  const Case cases[] = {
      {"1 8.100 0.030 H 1\n2 120.500 0.400 N 1\n\n3 4.000 0.030 HA 1\n", 2},  // blank third line
      {"1 8.100 0.030 H 1\n2 120.500 0.400 N 1\n3 4.000 0.030 HA 1\n\nnot read at all\n", 3},
      {"1 8.100 0.030 H 1\r\n2 120.500 0.400 N 1\r\n3 4.000 0.030 HA 1", 3},  // no blank line, no last newline
      {"1 8.100 0.030 H 1\n   \t  \n2 1 1 N 1\n", 1},                                // blanks and a tab only
      {"", 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    shiftlist s;
    Capture cap;
    readfiles_class::init_prot(s, scratch("list" + std::to_string(++i) + ".prot", c.text));
    EXPECT_EQ(s.nr, c.nr) << c.text;
    std::string want = "  ";
    want += std::to_string(c.nr);
    want += '\n';
    EXPECT_EQ(cap.str(), want);
    ASSERT_EQ(s.shift.extent(), c.nr);
    if (c.nr >= 2) {
      EXPECT_EQ(s.atomname(2), "N    ");
      EXPECT_DOUBLE_EQ(s.shift(2), 120.5);
      EXPECT_DOUBLE_EQ(s.dev(2), 0.4);
      EXPECT_EQ(s.number(2), 2);
      EXPECT_EQ(s.resnr(2), 1);
    }
  }
}

TEST(ShiftList, KeepsTheWholeFileName) {
  const std::string name = scratch(std::string(60, 'n') + ".prot", "1 8.100 0.030 H 1\n");
  ASSERT_GT(name.size(), 20u);
  shiftlist s;
  Capture cap;
  readfiles_class::init_prot(s, name + "   ");
  EXPECT_EQ(s.name, name);
  EXPECT_EQ(s.nr, 1);
  EXPECT_EQ(s.atomname(1), "H    ");
}

TEST(ShiftListDeath, MissingFileStops) {
  EXPECT_EXIT(
      {
        shiftlist s;
        readfiles_class::init_prot(s, "no_such_shift_list.prot");
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(ShiftListDeath, BadFieldStopsNamingTheLine) {
  const std::string name = scratch("bad.prot", "1 8.100 0.030 H 1\n2 8.x00 0.030 H 2\n");
  EXPECT_EXIT(
      {
        shiftlist s;
        readfiles_class::init_prot(s, name);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST(PeakFile, HeaderAndDimensions) {
  peakfile p;
  p.name = scratch("peaks.txt", "#\n#INAME 1 H\n#INAME 2 N\n  1 8.100 0.030 H 1\n  2 8.200 0.030 H 2\n\nx\n");
  readfiles_class::get_format(p);
  EXPECT_EQ(p.nlines, 5);
  EXPECT_EQ(p.nheader, 4);
  EXPECT_EQ(p.ndims, 2);
  p.number.alloc(p.nlines), p.ppm.alloc(p.ndims, p.nlines), p.dev.alloc(p.nlines);
  p.atomname.alloc(p.nlines), p.resnr.alloc(p.nlines);
  Capture cap;
  readfiles_class::read_peaks(p);
  EXPECT_EQ(cap.str(), "  5\n");
  EXPECT_EQ(p.number(5), 2);
  EXPECT_DOUBLE_EQ(p.ppm(1, 5), 8.2);
  EXPECT_DOUBLE_EQ(p.ppm(2, 5), 8.2);
  EXPECT_EQ(p.resnr(5), 2);
  EXPECT_EQ(p.number(4), 0);  // split from the line after the header count on
}

namespace {

// Makes `path` a named pipe and starts a process that writes `text` into it
// once, when a reader opens it.
void fifo(const std::string& path, const std::string& text) {
  std::filesystem::remove(path);
  ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);
  if (fork() != 0) return;
  alarm(20);
  const int fd = open(path.c_str(), O_WRONLY);
  for (size_t done = 0; fd >= 0 && done < text.size();) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  _exit(0);
}

}  // namespace

// The shift list and the peak list read as the plain file does from a named
// pipe (read once: the peak list's two passes share one reading), with a
// byte-order mark, CR LF line ends and a last line of Ctrl-Z.
TEST(AnyInput, PipesMarksAndEndOfFileLines) {
  const std::string prot = "1 8.100 0.030 H 1\n2 120.500 0.400 N 1\n";
  const std::string peaks = "#\n#INAME 1 H\n#INAME 2 N\n  1 8.100 0.030 H 1\n  2 8.200 0.030 H 2\n";
  auto crlf = [](std::string t) {
    for (size_t i = t.find('\n'); i != std::string::npos; i = t.find('\n', i + 2)) t.insert(i, "\r");
    return t;
  };
  const struct {
    const char* name;
    std::string head, tail;
    bool pipe, cr;
  } forms[] = {
      {"plain", "", "", false, false},           {"byte-order mark", "\xEF\xBB\xBF", "", false, false},
      {"Ctrl-Z", "", "\x1a", false, false},      {"Ctrl-Z CR LF", "", "\x1a\r\n", false, true},
      {"pipe", "", "", true, false},             {"pipe, mark and Ctrl-Z", "\xEF\xBB\xBF", "\x1a\n", true, true},
  };
  for (const auto& f : forms) {
    const std::string ptext = f.head + (f.cr ? crlf(prot) : prot) + f.tail;
    const std::string ktext = f.head + (f.cr ? crlf(peaks) : peaks) + f.tail;
    const auto dir = std::filesystem::path(scratch("any.txt", "")).parent_path();
    const std::string pname = (dir / "any.prot").string(), kname = (dir / "any.peaks").string();
    std::filesystem::remove(pname);  // a pipe of the form before
    std::filesystem::remove(kname);
    if (f.pipe) {
      fifo(pname, ptext);
      fifo(kname, ktext);
    } else {
      std::ofstream(pname, std::ios::binary) << ptext;
      std::ofstream(kname, std::ios::binary) << ktext;
    }
    shiftlist s;
    peakfile p;
    p.name = kname;
    {
      Capture cap;
      readfiles_class::init_prot(s, pname);
      readfiles_class::get_format(p);
      p.number.alloc(p.nlines), p.ppm.alloc(std::max(p.ndims, 1), p.nlines), p.dev.alloc(p.nlines);
      p.atomname.alloc(p.nlines), p.resnr.alloc(p.nlines);
      readfiles_class::read_peaks(p);
      EXPECT_EQ(cap.str(), "  2\n  5\n") << f.name;
    }
    ASSERT_EQ(s.nr, 2) << f.name;
    EXPECT_EQ(s.number(1), 1) << f.name;
    EXPECT_DOUBLE_EQ(s.shift(2), 120.5) << f.name;
    EXPECT_EQ(s.atomname(2), "N    ") << f.name;
    EXPECT_EQ(s.resnr(2), 1) << f.name;
    EXPECT_EQ(p.nlines, 5) << f.name;
    EXPECT_EQ(p.ndims, 2) << f.name;
    EXPECT_DOUBLE_EQ(p.ppm(2, 5), 8.2) << f.name;
    EXPECT_EQ(p.resnr(5), 2) << f.name;
  }
}
