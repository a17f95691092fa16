// What every reader of a data file shares: the check that the file is text
// with something in it before anything is read, and the message of a line
// that does not read, which names the file being read.
#pragma once
#include <istream>
#include <sstream>
#include <string>

namespace textcheck {

// The file that the readers called within its lifetime read from, named by
// cannotread. Scopes nest; the innermost names the file.
class Reading {
 public:
  explicit Reading(const std::string& file);
  ~Reading();
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
};

// After a refused read: when no message named a line, the error "Cannot read
// line N of file "NAME"." for the last line the reader took from `in`
// (nothing when it took none).
void refused(std::istream& in);
// The refusal of the file being read has been told (a message naming the
// line, or one about the whole file): no line is named after it.
void told();
// " of file "NAME"" (the name pushed as a message argument) for the file
// being read; empty outside a Reading.
std::string where();
// The error "Cannot read line N of file "NAME":" followed by the line, its
// control characters shown as ^@, ^A and so on.
void cannotread(int lnum, const std::string& line);
// What was wrong with the line a reader is about to refuse, shown as a line
// of its own under the refusal: `name` of the field, `place` where the line
// holds it ("columns 23-26", "field 3"), the text `held` there (empty when
// the line ends before it) and what was `expected` ("a whole number"). The
// next refusal of the file being read shows it once.
void badfield(const std::string& name, const std::string& place, const std::string& held,
              const std::string& expected);
// What the file being read looks like when it is plainly a file of another
// kind (a sentence, empty for none) and the number of its first line that
// holds data: the refusal of that line, before which no line was read,
// adds the sentence; a firstline of -1 (a kind plain by its keywords, such
// as the records of a PDB file) has the refusal of any line add it.
void lookslike(int firstline, const std::string& sentence);
// The sentence for the refusal of line lnum, or with lnum 0 for that of
// the whole file (no line read), once; empty when there is none.
std::string looks(int lnum);
// A fault said in a sentence of its own, for faults that are no single field.
void fault(const std::string& sentence);
// Forgets a fault noted for a line that was read after all.
void nofault();
// The line as it may be shown in a message.
std::string shown(const std::string& line);
// Position (1-based) of the first control character of a line of text (any
// byte below 32 or 127 other than a tab, or a carriage return at its end);
// 0 when there is none.
size_t controlchar(const std::string& line);
// Reads what is left of an input whole, once, so that a pipe, a FIFO or a
// terminal reads like a file: a UTF-8 byte-order mark at its start is
// dropped, and so is a last line holding only a DOS end-of-file mark
// (Ctrl-Z). False, with the error naming the file, when it cannot be read.
bool readwhole(std::istream& in, const std::string& file, std::string& text);
// The check of checkfile on a text already read whole.
bool checktext(const std::string& text, const std::string& file, bool empty_ok = false);
// The way every reader takes its file: readwhole, then checktext; `text`
// holds the file to be read from its start. False, with the error given,
// when the file is refused.
bool loadfile(std::istream& in, const std::string& file, std::istringstream& text, bool empty_ok = false);
// Checks the whole file before a reader takes it: a line holding a control
// character refuses it naming the file and the line, and so does a file with
// no line holding anything but blanks unless `empty_ok`. The stream is put
// back to its start (past a byte-order mark); an input that cannot be put
// back is refused. False, with the error given, when the file is refused.
// Readers take loadfile, which also reads pipes.
bool checkfile(std::istream& in, const std::string& file, bool empty_ok = false);

}  // namespace textcheck
