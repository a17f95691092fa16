// Plain output lines of the labelling engine and commands: written straight to
// standard output (not through the message levels, the protocol file or a
// redirection), one leading blank, items separated by blanks.
#pragma once
#include <string>

namespace plain {

constexpr int kIntWidth = 11;  // integers are right-aligned in this field

// Formatting of the free-format items.
std::string fint(int v);
std::string freal(double v);

// A line built item by item: Line().s("labelling Nr").i(3).put();
class Line {
 public:
  Line& s(const std::string& text);       // text as it stands
  Line& i(int v);                         // integer, right-aligned in kIntWidth
  Line& r(double v);                      // real, general format
  Line& l(bool v);                        // "T" or "F"
  void put();                             // writes " " + items + newline
  const std::string& text() const { return t_; }
 private:
  std::string t_;
  bool first_ = true;
  void sep();
};

// A whole line of one text item.
void line(const std::string& text);
// Writes a partial line without newline (as the item-by-item writes do).
void raw(const std::string& text);

}  // namespace plain
