// Special variables of the command language (echo, timing, prompt, protocol,
// info), the per-command info option, the echo of commands and output
// redirection.
#pragma once
#include <string>

#include "mervol/words.h"

// Applies the current value of a special variable to the interpreter state;
// other names do nothing.
void update(const std::string& name);
// The protocol file named is closed after a write to it failed: the
// settings applied again (at the end of a macro) do not open it again;
// only an assignment of the variable `protocol` does (protocol_retry).
void protocol_lost(const std::string& name);
void protocol_retry();
// Applies an information-level text for one command (mode 0) and rewrites
// it into its normal form. Errors are reported.
void updinf(std::string& text, int mode);
// Writes the echo of one command.
void doecho(const std::string& cmd, const Words& par, int count);
// Opens the redirection named by the last word, which begins with ">".
void redir(const Words& par, int count);
// Ends the command for every redirection file: a file written anew is put in
// place, the redirection of a running macro when the macro has ended or the
// session is `stopping`; a file whose output failed is said, closed and left
// as it was when its command began.
void endredir(bool stopping);
// True when the program holds a file of that name open: the protocol file,
// an output redirection file or a file of `readline`.
bool fileopen(const std::string& name);
