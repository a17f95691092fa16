// Shift-list and peak-list text readers of the assignment (readfiles_class):
// blank-separated columns, each field read with a fixed edit.
#pragma once
#include <sstream>
#include <string>

#include "model/array.h"

struct shiftlist {
  std::string name;  // the file name as given, whole
  int nr = 0;
  DArr<int> number;
  DArr<double> shift;
  DArr<double> dev;
  DArr<std::string> atomname;  // 5 characters
  DArr<int> resnr;
};

struct peakfile {
  std::string name;
  int nlines = 0;
  int nheader = 0;
  int ndims = 0;
  DArr<int> number;
  DArr<double> ppm;  // (ndims, nlines)
  DArr<double> dev;
  DArr<std::string> atomname;
  DArr<int> resnr;
  std::string text;  // the lines get_format read, kept for read_peaks
};

namespace readfiles_class {

// Reads a file of the assignment once, whole, through the check of every
// data file: a named pipe reads like a file, a byte-order mark and a last
// line of Ctrl-Z are dropped, a line with a control byte refuses the file
// naming it and the line. 0: read into `text`; 1: the file cannot be opened
// (nothing said); -1: refused, the error given.
int loadtext(const std::string& name, std::istringstream& text, bool empty_ok);

// Reads the named shift list, once, into a record built apart and then put
// in place; a missing file ends the program (or the step) after "ERROR:
// Could not open file " and the name, and a refused one leaves `s` as it was.
void init_prot(shiftlist& s, const std::string& name);
void get_nrlines(shiftlist& s);
void read_prot(shiftlist& s);
// Splits one line into its five fields, read as (I4), (F7.3), (F5.3), (A5)
// and (I3); false when a numeric field does not read.
bool sep_line(std::string& line, int& number, double& shift, double& dev, std::string& atomname,
              int& resnr);
void rem_blanks(std::string& line, int& k);
void get_format(peakfile& p);
void read_peaks(peakfile& p);
bool sep_line2(std::string& line, int& number, double* shifts, int ndims, double& dev,
               std::string& atomname, int& resnr);
void read_peaklist();

}  // namespace readfiles_class
