// The spectrum parameter file: spectrum-type dimensions, the F7.3 field and
// the blocks of named spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <vector>

#include "assign/specparam.h"
#include "capture.h"

using namespace varreader_class;

namespace {

// vars runs parallel to the names given to read: vars[i] belongs to names[i].
struct Read {
  std::vector<varreader> vars;
  std::string out;
};

Read read(const std::string& file, const std::vector<std::string>& names) {
  Read r;
  // read_stream fills existing records, so there has to be one for each name before the call.
  r.vars.resize(names.size());
  std::istringstream in(file);
  Capture cap;
  read_stream(in, r.vars, names);
  r.out = cap.str();
  return r;
}

// A block is the name line, one line per dimension, then one value line per dimension: seven lines
// for three dimensions.
const char* kHnca =
    "HNCA\n"
    "HNCA_dim1 1\n"
    "HNCA_dim2 2\n"
    "HNCA_dim3 3\n"
    "HNCA_value_1   0.030\n"
    "HNCA_value_2   0.400\n"
    "HNCA_value_3   0.400\n";

}  // namespace

TEST(GetDim, TypesByName) {
  struct Case {
    const char* name;
    int dim;
  };
  // Trailing blanks are ignored, as list names come padded to 20 characters. A leading blank,
  // another case or an extra character makes the name unknown, which gives 0.
  const Case cases[] = {{"HNCA", 3},  {"HNCA                ", 3}, {"N15H1", 2}, {"CCNOESY", 4},
                        {"COSY", 2},  {"RELNOESY", 2}, {"hnca", 0}, {" HNCA", 0},
                        {"HNCA1", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(get_dim(c.name), c.dim) << '"' << c.name << '"';
}

TEST(ReadF73, ImpliedDecimalsAndUnreadableFields) {
  struct Case {
    const char* line;
    bool ok;
    float value;
  };
  // Without a decimal point the last three digits are decimals: 300 reads as 0.3 and 30 as 0.03. A
  // written point or exponent is taken as it stands, and a blank field is a valid 0.
  const Case cases[] = {
      {"N15H1_acc_dim1     300", true, 0.3f},  {"N15H1_acc_dim1   0.030", true, 0.03f},
      {"N15H1_acc_dim1      30", true, 0.03f}, {"N15H1_acc_dim1  1.5E-2", true, 0.015f},
      {"N15H1_acc_dim1  -0.100", true, -0.1f}, {"N15H1_acc_dim1", true, 0.0f},  // blank field
      {"N15H1_acc_dim1   abc  ", false, 0.0f}, {"N15H1_acc_dim1 \t0.030", true, 0.03f},
      // a number running over the last of the 7 columns is read to the end
      // of its word, not as its first 7 characters
      {"N15H1_acc_dim1   0.0000000000000000073e16", true, 0.073f},
      {"N15H1_acc_dim1 0.0300000001 x", true, 0.0300000001f},
      {"N15H1_acc_dim1 12345.678", true, 12345.678f},
      {"N15H1_acc_dim1  0.0300 12", true, 0.03f},  // a blank ends the field
  };
  for (const Case& c : cases) {
    // The start value differs from each wanted value, so a call that reported success without
    // storing anything would fail.
    float v = -7.0f;
    // The 16 is a column counted from 1: the key takes 14 columns and a blank follows, so the
    // field covers columns 16 to 22.
    EXPECT_EQ(read_f73(c.line, 16, v), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.line;
    }
  }
}

TEST(ReadStream, TheBlockOfANamedSpectrum) {
  Read r = read(kHnca, {"HNCA", "N15H1"});
  EXPECT_EQ(r.out, "  4|HNCA\n");
  ASSERT_EQ(r.vars[0].values.extent(), 3);
  EXPECT_EQ(r.vars[0].name, "HNCA");
  EXPECT_EQ(r.vars[0].values(1), 0.03f);
  EXPECT_EQ(double(r.vars[0].values(1)), 0.029999999329447746);
  EXPECT_EQ(r.vars[0].values(2), 0.4f);
  EXPECT_EQ(r.vars[0].values(3), 0.4f);
  // A spectrum that no line names keeps its values unallocated, which differs from values that are
  // allocated but unset.
  EXPECT_FALSE(r.vars[1].values.allocated());
}

TEST(ReadStream, NamesThatDoNotNameASpectrum) {
  // A leading blank, another case, or no name line: nothing changes.
  for (const char* file : {" HNCA\nHNCA_dim1 1\n", "hnca\n", "# nothing\n\n"}) {
    Read r = read(file, {"HNCA"});
    EXPECT_FALSE(r.vars[0].values.allocated()) << file;
    EXPECT_EQ(r.out, "") << file;
  }
  // A spectrum whose list name left it blank is named by no line.
  Read blank = read("\n\n", {"                    "});
  EXPECT_FALSE(blank.vars[0].values.allocated());
}

TEST(ReadStream, NameOutsideTheTypesConsumesNoLines) {
  Read r = read(std::string("HNCA1\n") + kHnca, {"HNCA1", "HNCA"});
  EXPECT_EQ(r.out, "  5|HNCA1\n  4|HNCA\n");
  // The unknown type has dimension 0, so its values are allocated with no entries. The next line
  // is then read as a name line again, which is why the HNCA block directly behind is found.
  ASSERT_TRUE(r.vars[0].values.allocated());
  EXPECT_EQ(r.vars[0].values.extent(), 0);
  EXPECT_EQ(r.vars[1].values(3), 0.4f);
}

TEST(ReadStream, UnreadableAndMissingLinesLeaveValuesUnset) {
  Read r = read("N15H1\r\nN15H1_dim1 1\r\nN15H1_dim2 2\r\nN15H1_acc_dim1     300\r\nN15H1_acc_dim2   x.yz\r\n",
                {"N15H1"});
  ASSERT_EQ(r.vars[0].values.extent(), 2);
  EXPECT_EQ(r.vars[0].values(1), 0.3f);
  // NaN marks an unset value. It is not greater than 0, so set_uservars keeps the default accuracy
  // for that dimension.
  EXPECT_TRUE(std::isnan(r.vars[0].values(2)));
  // The input ends after the first of three value lines; what was read is kept and the rest stays
  // unset.
  Read cut = read("HNCA\nHNCA_dim1 1\nHNCA_dim2 2\nHNCA_dim3 3\nHNCA_value_1   0.050\n", {"HNCA"});
  EXPECT_EQ(cut.vars[0].values(1), 0.05f);
  EXPECT_TRUE(std::isnan(cut.vars[0].values(2)));
  EXPECT_TRUE(std::isnan(cut.vars[0].values(3)));
}

TEST(ReadStream, SecondBlockReplacesTheFirst) {
  // The tab behind the second name is ignored, and the block breaks off after one value.
  Read r = read(std::string(kHnca) + "HNCA\t\nHNCA_dim1 1\nHNCA_dim2 2\nHNCA_dim3 3\nHNCA_value_1   0.020\n", {"HNCA"});
  EXPECT_EQ(r.out, "  4|HNCA\n  4|HNCA\n");
  EXPECT_EQ(r.vars[0].values(1), 0.02f);
  // The 0.4 of the first block does not survive: a new block resets the whole record before its
  // own values are read.
  EXPECT_TRUE(std::isnan(r.vars[0].values(2)));
}

TEST(ReadStream, SpectraOfOneNameShareTheBlock) {
  Read r = read(std::string(kHnca) + "N15H1\n", {"HNCA", "HNCA", "N15H1"});
  EXPECT_EQ(r.vars[1].values(2), 0.4f);
  EXPECT_EQ(r.vars[1].values(3), 0.4f);
  // The name is printed once per block, not once per spectrum that takes it.
  EXPECT_EQ(r.out, "  4|HNCA\n  5|N15H1\n");
  // Even a name line with nothing behind it sizes the record by the type, two dimensions here.
  EXPECT_EQ(r.vars[2].values.extent(), 2);
}
