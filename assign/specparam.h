// The spectrum parameter file "param.txt" (varreader_class): per named
// spectrum one value per dimension, used as its accuracies.
#pragma once
#include <istream>
#include <string>
#include <vector>

#include "model/array.h"

struct varreader {
  std::string name;     // at most 9 characters
  DArr<float> values;   // present only for a spectrum the file names; NaN where no line gave a value
};

namespace varreader_class {

// Number of dimensions of a spectrum type (the name without trailing
// blanks), 0 for a name that is not one of the 34 types.
int get_dim(const std::string& name);
void init_varreader(varreader& v, const std::string& name, int n);
// Reads "param.txt" of the current directory into the records of the named
// spectra; without the file prints "No var file -> use standard values".
void read_file(std::vector<varreader>& vars, const std::vector<std::string>& names);
// The same from an open stream.
void read_stream(std::istream& in, std::vector<varreader>& vars, const std::vector<std::string>& names);
// Reads one block of 2n lines for the named spectrum into the record.
void read_var(std::istream& in, varreader& v, const std::string& name, int n);
// The value of an F7.3 field that starts at 1-based column col of a line:
// blanks ignored, 3 implied decimals without a point; a number running over
// the field's last column is read to the end of its word. False when
// unreadable.
bool read_f73(const std::string& line, int col, float& value);

}  // namespace varreader_class
