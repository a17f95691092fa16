// The RDC restraint file: reader, writer, dipole types and normalisation of
// the couplings, and the read and write kinds "rdc".
#pragma once
#include <istream>
#include <ostream>
#include <string>

#include "orientation/oridata.h"

namespace ori_readrdc {

// Reads an open RDC file into the records (appending after the old ones when
// append is 1); mode is that of `unknown` (0 error, 1 warning, 2 skip).
void readrdc(std::istream& in, int append, int mode);
// Sets the record's dipole type, creating one from the record when none
// matches (fatal for atoms at variable distance).
void identifytype(rdc_record& r);
// Appends a dipole type; false (error given) when a name names no element.
bool newdipoletype(const std::string& name1, const std::string& name2, int off1, int off2,
                   double distance, double scale);
// Recomputes dmax and dsign of type j (and hn_max for the N-H type).
void getmaxdip(int j);
// norm_value and norm_tol of record i, or of every record.
void normalizedipole(int i);
void normalizedipoles();
// The reader's summary.
void printrdcinfo();
// The listing line of a record, or of record i.
std::string rdcline(const rdc_record& r);
std::string rdcline(int i);

}  // namespace ori_readrdc

namespace ori_write {
// Writes the orientations and RDC records; count = RDC lines written.
void writerdc(std::ostream& out, int& count);
}  // namespace ori_write

// Registers the read and write kinds "rdc".
void regrdcfiles();
