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

}  // namespace foreign
