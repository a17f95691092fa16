// Leveled messages and output lines, with the print-argument stack that the
// argument pushers fill and the placeholder formatter reads.
#pragma once
#include <string>

// Writes a message: level -3 fatal (the caller ends the program), -2 error
// (sets the error flag), -1 warning, 1..9 indented information lines, 10 and
// more unindented lines shown at level minus 10; level 0 switches flushing
// ("noflush" off, anything else on). "@/" breaks lines, a leading "@_"
// squeezes the formatted text.
void putlin(int level, const std::string& text);
// As putlin, but a positive level l is taken as l + 10 (no indentation).
void putstr(int level, const std::string& text);
// As putlin at an information level 1..9 for a text that is one line without
// placeholders: the line is written whole, however long, where putlin would
// cut it at 400 characters. Other levels go to putlin.
void putwhole(int level, const std::string& text);
void wrnmsg(const std::string& text);
void errmsg(const std::string& text);
[[noreturn]] void fatmsg(const std::string& text);
// Fatal "Memory allocation error in line ... of "name"." and end of the program.
[[noreturn]] void aloerr(const std::string& name, int line);
// The larger of the screen and protocol information levels.
int inflev();

// Argument pushers: each stores its value as the next argument of the message
// being built and returns the placeholder that shows it.
std::string intp(int i);
std::string intn(int i, int n);
std::string realp(double x, int n);
std::string realf(double x, int w, int d);
std::string reale(double x, int w, int d);
std::string strp(const std::string& s);
std::string strn(const std::string& s, int n);
std::string strq(const std::string& s);
std::string plural(int n, const std::string& word);

// Fills the placeholders of `text` from the arguments pushed since the last
// message; at most 400 characters, trailing blanks removed. Does not empty the
// argument stack (putlin does).
std::string fmtstr(const std::string& text);
// Empties the argument stack without printing.
void clrarg();
// Arguments pushed and not yet taken by a message. Between commands there
// are none: one left over is a message built and never printed.
int pendingargs();
// Arguments that a printed message, or the start of a command, threw away
// unshown since the program started: each is a message built and never
// printed (a command that pushes one per record ends the session once a
// list is long enough). Arguments emptied by clrarg are not counted.
long droppedargs();
// Empties the argument stack before a command: what an earlier one left is
// counted as dropped and cannot add to the next command's messages.
void dropargs();
