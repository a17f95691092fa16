// Waiting for the lock of an output file without waiting in a circle: the
// processes that wait for each other are read from the kernel.
#pragma once
#include <sys/types.h>

namespace lockwait {

// Why a lock was not taken.
enum Result { taken = 0, caller = 1, circle = 2, failed = -1 };

// Takes an exclusive lock on the file open in `fd`: the whole file (flock)
// when `byte` is negative, else that byte as a lock of the open file (OFD).
// Another holder is waited for, unless the wait would never end: `caller`
// when a holder is a process that started this one and waits for it (a
// program run by system), `circle` when the holders wait, through locks
// and the programs they run, for this process or for such a process. The
// circle is looked for before the wait and again a few times a second while
// waiting, as two processes may both look before either waits. `failed`
// (errno set) on another failure; a file system without locks counts as
// taken.
Result take(int fd, long byte);

// Marks this process (just forked) as a pass of a parallel loop: its parent
// does not wait for it while holding the locks it took after the fork, so a
// lock of the parent is not a circle. Seen by other processes through the
// process's name.
void markpass();

}  // namespace lockwait
