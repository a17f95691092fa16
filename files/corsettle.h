// The last step of a flexible read of a file of the library's own geometry:
// the torsion angles and the placement settled so that every atom comes back
// where the file has it.
#pragma once
#include <vector>

// Gauss-Newton steps of all the free angles and the placement together
// against the file's coordinates `read` (atoms 0 .. na, three each; atoms at
// 1e10 and pseudo and linker atoms not counted), every atom weighted alike.
// The angles measured one by one from rounded coordinates each carry an
// error of the rounding over the atoms' distance from their axis, which the
// chain after them inherits: along a long chain the errors add up to many
// times the rounding. The steps take them all back at once. Expects slot 0
// generated from the angles (flexible) and leaves it generated; a step that
// does not bring the structure nearer the file is undone, and so is the
// whole where the structure does not then lie within 0.002 A (RMS per
// atom) of the file: that of a file of another geometry. True if the
// angles moved. The angles flagged in `joints` (by angle 1 .. ndfree; none
// if empty) are kept, and what hangs below each is fitted with a free
// motion of its own, which is not applied: the chains below the linkers
// that place them, each fitted to its file superposed apart. The step is
// then kept whatever it brings: the caller measures the parts apart.
bool settle_on_file(const std::vector<double>& read, const std::vector<char>& joints = {});

// Whether the file's coordinates `read` hold the library's geometry within
// the rounding of a few decimals: each atom's distance from the far axis atom
// of the unit that holds it, which no torsion angle changes, as in the
// structure generated in slot 0 (RMS within 0.002 A). Files of another
// geometry, or with their coordinates moved, are left to the fit along the
// file without the cost of a settling tried in vain.
bool library_geometry(const std::vector<double>& read);
