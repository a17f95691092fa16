// What a read with unknown=skip passes over without a word per entry,
// summed up in one warning at the end of the read.
#pragma once
#include <string>

namespace skipnote {

// Starts an empty tally; notes made outside a tally are ignored.
void start();
// One thing passed over, counted once per id (a line read twice in two passes
// is still one): the warning gives its count in the plural of `noun` as
// needed, followed by `rest`. Kinds are listed in the order first noted.
void add(const std::string& noun, const std::string& rest, const std::string& id);
// A cause worth its own words among the things passed over: the warning
// ends with a line of the count noted (ids counted once) in the plural of
// `noun` as needed, `rest` and the text `first` of the first noted, once
// however many there are.
void cause(const std::string& noun, const std::string& rest, const std::string& first, const std::string& id);
// The count noted so far under `noun` and `rest`.
int count(const std::string& noun, const std::string& rest);
// Everything noted so far, of every kind.
int total();
// Says that a read passed over every entry of `file` and stored nothing, so
// that the list it would have replaced (`held`, counted: "3 upper limits")
// stays as it was.
void keptall(const std::string& file, const std::string& held);
// Gives the warning when anything was noted; the tally stays open.
void report();
// Ends the tally.
void stop();

}  // namespace skipnote
