// Peak-list reader (XEASY, NMRView and ANSIG layouts, recognised from the
// file) and the read command's handling of the kinds `peaks` and `xpk`.
#pragma once
#include <istream>
#include <string>

// Reads one peak list into the peak records after npeaks and into the header
// of list npkl (created by the caller with alopkl). `format` is the format
// word (blank: unknown) and receives the word found in or built from the
// file. On success npeaks and nvpeaks are raised and the group pointers
// rebuilt; after an error (error flag set) both keep their values.
void getpik(std::istream& in, int mode, const std::string& filter, std::string& format,
            double weight, bool integrated, bool assigned, bool intensity, bool killed);

// The read command for a peak list, its options already parsed: replaces
// (or with `append` adds) a list and reports it. A failed read leaves the
// peaks and lists as they were.
void readpeaks(std::istream& in, const std::string& file, int mode);
