// An output file that replaces (or extends) the named file only when the
// whole write succeeded, so that a failing command leaves an existing file
// as it was.
#pragma once
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

class OutFile {
 public:
  OutFile() = default;
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  ~OutFile();

  // Prepares the output: a temporary file beside the named one (holding the
  // current contents first with `append`). False when the named file cannot
  // be written (a directory, a missing directory, no permission).
  bool open(const std::string& name, bool append);
  std::ostream& stream();
  // Closes the output and puts it in place of the named file; false when any
  // write failed (the named file then stays as it was).
  bool commit();
  // Drops what was written; the named file stays as it was.
  void discard();

 private:
  std::string target_, temp_;
  bool append_ = false;
  bool direct_ = false;  // a device or pipe: written through at commit
  std::ofstream file_;
  std::ostringstream buffer_;
};
