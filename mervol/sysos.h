// Operating-system services (directories, environment, processes, clocks,
// dates, file stamps, end of the process) and the error and interrupt flags.
#pragma once
#include <string>

// Ends the process with the exit status after flushing standard output, the
// protocol file and every redirection file.
// Ends the outputs of the process: redirections put in place, documents
// still open put in place (status 0) or dropped.
void endoutputs(int status);
[[noreturn]] void stopit(int status = 0);
// True once a write to the program's own standard output has failed (a
// full disk, a size limit), said on the error stream the first time.
bool ownfailed();
// Ends the process with a non-zero status when its own standard output has
// failed: the rest of the run would be lost.
void owncheck();
// The same end of the process; a child of a parallel loop ends through it.
[[noreturn]] void uexit(int status);
// Every end of the process (quit, fatal messages) passes through stopit. A
// program that embeds the interpreter (the fuzz targets) registers a hook
// that leaves by an exception instead; the hook must not return.
using StopHook = void (*)(int status);
void register_stophook(StopHook hook);
// Sandbox: while on, the services that reach outside the process do
// nothing and report failure (system commands, fork, directory change,
// sleeping, removing files). The fuzz targets run with it on.
void sandbox(bool on);
bool sandboxed();

// The error flag: set by every error message and by seterr, cleared by the
// interpreter before each command.
bool haverr();
void seterr();
void clrerr();
// The interrupt flag: no handler is installed, so it stays clear.
bool havint();
void handlr();
void usignl(int signal = 2);

// Changes the working directory; 0 on success, else the system's error number.
int ichdir(const std::string& dir);
// Removes a file; 0 on success, else the system's error number.
int iremove(const std::string& name);
// The current working directory.
std::string ugtcwd();
// Why an input file could not be opened, as a line for its refusal: no such
// file (in the working directory, for a relative name), a directory, or a
// file that may not be read.
std::string whynotopen(const std::string& file);
// Value of an environment variable, blank when unset.
std::string ugtenv(const std::string& name);
// Runs the text through the command processor and returns its status.
int isystm(const std::string& command);
// Starts a copy of the process: 0 in the child, the child's id in the parent,
// -1 on failure.
int ifork();
// Waits for one child; returns its id (-1 without children) and its status.
int iwait(int& status);
// As iwait; `signal` is the number of the signal that ended the child, 0
// when it exited.
int iwait(int& status, int& signal);
// Flushes the output of a unit: 0 is standard output, others the open files.
void uflush(int unit);
void uxslip(int seconds);
int igtpid();
int igthid();
// Processor time since the first call, in seconds; the first call returns 0.
double timnow();
// Wall-clock seconds since the first call; the first call returns 0.
int iwall();
// Local time of day "hh:mm:ss" and date "dd-mm-yyyy".
std::string uxtime();
std::string uxdate();
// Modification time of a file in seconds since 1970, -1 when not examinable.
long long istamp(const std::string& file);
// Sets the character to a blank and returns 32.
int termch(char& c);
// Turns the first NUL character and everything after it into blanks.
void nonull(std::string& text);
