// Distance-restraint files: the own line format of upper and lower limits
// (reader `getdco`, writer `putdco`) and the XPLOR form of the writer.
#pragma once
#include <istream>
#include <ostream>

// Appends the restraints of an own-format file after `ndco`; `mode` is the
// look-up mode (0 error, 1 warning, 2 skip). Bounds are stored as written;
// on an error `ndco` is unchanged and the error flag is set.
void getdco(std::istream& in, int mode);

// Writes the selected upper (`upper`) or lower limits; `order` puts the two
// atoms of each line in torsion-tree order. Returns the head lines written
// (the restraints the file holds) and the lines written. A restraint whose
// bound the form cannot hold (one that would read back as another kind of
// line or as no limit) is left out with a warning naming it; the others are
// written.
void putdco(std::ostream& out, bool upper, int order, bool sorted, bool swapped, bool xplor,
            bool nocomments, int& nrestraints, int& nlines);
