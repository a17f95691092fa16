// Files of layouts that no reader takes (or that another reader of the read
// command takes), recognised before a reader is given them, so that the user
// is told what the file is instead of which of its lines failed.
#pragma once
#include <string>
#include <string_view>

namespace foreign {

// What a recognised file is: its description ("a Sparky peak list"), the read
// actions that take it (blank-separated, empty for none) and what to do
// instead. An empty description: not recognised.
struct Layout {
  std::string what;
  std::string taken_by;
  std::string instead;
};

// The layout of a text by its first lines and tags; a description only where
// the text is plainly of that layout.
Layout recognise(std::string_view text);

// Before `read ACTION` reads the text of `file`: true when the reader may go
// on; false after the message (an error, or for an NMR-STAR version 3 file
// given to read bmrb the warning that nothing is read).
bool admit(std::string_view text, const std::string& file, const std::string& action);

// For a refusal of a file of which no line could be read: the sentence
// "The file looks like KIND (read ACTION)." where the text's first lines are
// plainly those of a file kind that another read action takes, else empty;
// `firstline` gets the number of the first line that holds anything but a
// "#" comment (0 when none does). `marked`, when given, is set when the kind
// shows by its keywords (PDB records, "assign", an XEASY or NMRView header,
// library sections): the sentence then holds for a refusal of any of the
// file's lines, not only of its first one.
std::string lookslike(std::string_view text, const std::string& action, int& firstline, bool* marked = nullptr);

}  // namespace foreign
