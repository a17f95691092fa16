// Operating-system services and the error and interrupt flags.
#pragma once
#include <string>

// Ends the process: flushes every output and exits with the status.
[[noreturn]] void stopit(int status = 0);
// Value of an environment variable, blank when unset.
std::string ugtenv(const std::string& name);
// True when an error message was given since the flag was last cleared.
bool haverr();
void clrerr();
