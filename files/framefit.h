// Torsion angles of the orientation frame from coordinates as read: the
// frame keeps the orientation it has in the file, whatever the rounding of
// the protein's coordinates does to the chain it hangs on.
#pragma once

// Residues holding a torsion angle measured against atoms that do not move
// with its unit (the orientation frame, whose angles are measured against
// the residue before it) get their free torsion angles fitted together: the
// atoms of such a residue take the orientation they have in slot 0 as read,
// relative to the rest of the molecule as generated and superimposed onto
// the read coordinates by least squares, while their centre stays near its
// read place. Expects slot 0 to hold the read coordinates, dval the angles
// measured from them and the unit frames built (gencor); leaves slot 0 as
// read.
void fit_frame_torsions();
