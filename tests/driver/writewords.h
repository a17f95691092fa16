// Driver word that makes file writes fail, so that tests can check that a
// failed write leaves the old file as it was.
#pragma once
#include "mervol/words.h"

// "failwrite [count=n] [folder]": the next n files that a command puts in
// place (0 ends an earlier request) fail as on a full disk; with `folder`
// the folders of the next n files written take no new file instead, as a
// folder of another user's that the user may not write.
void failwrite(Words& par, int& count, int len);

// "failtarget [at=n]": the n-th target-function evaluation from now on (0
// ends an earlier request) gives a value that is not a number and makes the
// first free torsion angle one too, as an overflow in a run would.
void failtarget(Words& par, int& count, int len);
