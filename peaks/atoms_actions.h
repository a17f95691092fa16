// Actions of the atoms command that live in files of their own.
#pragma once
#include "mervol/words.h"

// `atoms set`: per-atom properties of the selected atoms.
void atomset(Words& par, int& count);
// `atoms stereo`: lists, adds or deletes stereospecific assignments.
void atomstereo(Words& par, int& count);
// `atoms swap`: exchanges the members of the selected diastereotopic groups.
void atomswap(Words& par, int& count);
// `atoms calibrate`: NOE calibration constants of the selected atoms.
void atomcalibrate(Words& par, int& count);
// `atoms observable`: observable atoms of a set of peak lists.
void atomobservable(Words& par, int& count);
// `atoms brovik`: stereospecific assignments judged from restraints.
void atombrovik(Words& par, int& count);
// `atoms attach`: coordinates of atoms without them.
void atomattach(Words& par, int& count);
