// The command-language interpreter: hands the program one command at a time.
#pragma once
#include <string>

#include "mervol/words.h"

// Returns the next command that the language does not handle itself: the
// command word in `cmd`, its words in `par` with their count. `flag` 1 on
// entry runs the previous word as a macro file. The first call only sets the
// interpreter up.
void mervol(int& flag, std::string& cmd, Words& par, int& count, int maxpar,
            const std::string& ext, const std::string& libdir, const std::string& inifil,
            const std::string& hlpdir);

// Called before every line the cycle takes up (typed, from a macro, a loop
// or an error action). A program that embeds the interpreter uses it to
// bound a run; the hook may leave by an exception.
using LineHook = void (*)();
void register_linehook(LineHook hook);
