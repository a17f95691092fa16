// The write command, and what the writer of a file kind receives from it.
#pragma once
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "mervol/words.h"

// Writes the file kind named by the action word or the file's extension;
// `version` is the program version for the headers of coordinate files.
void writef(Words& par, int& count, const std::string& version);

// A kind's writer is called with the output and the command's context after
// the kind's options were parsed (the option getters of mervol/params.h give
// them; a kind with a second option spec parses it itself). It returns the
// report of its summary line, which the command runs once the file is in
// place; a report that prints nothing is []{}; an empty function (or the
// error flag) means the writer failed, and the file is left as it was.
struct WriteCtx {
  std::string action;   // the file kind
  std::string file;     // the file name as given, with the default extension
  std::string version;  // the program version text
  Words* par = nullptr;  // the words left after the kind's options
  int* count = nullptr;
};
using WriteSummary = std::function<void()>;
using KindWriter = WriteSummary (*)(std::ostream& out, const WriteCtx& c);
// Writers of the file kinds that later subsystems own (rdc, pcs), registered
// at start-up; they take the place of a kind without a writer of its own.
void regwritekind(const std::string& action, KindWriter writer);
// The file kinds of the command, in the order of dispatch.
std::vector<std::string> writekinds();
// The option spec of a kind's words ("" for a kind the command does not
// know); a kind may parse a second spec of its own after it.
std::string writespec(const std::string& kind);
// Refuses the write of a list that would put out no entry, whose file no
// reader takes back: the error "No <what> present which to write into file",
// with "selected" in place of "present" when the list holds entries (`held`)
// none of which is selected. The file is then left as it was.
void nothingtowrite(const std::string& what, bool held);
