// The built-in commands help, type, readline, remove, sleep, cd/chdir and
// system. The interpreter's built-in word dispatch calls them with the
// parameter words and their count; each reports failures with errmsg.
//   help      -> cmdhlp(par, count, hlpdir)
//   type      -> cmdtyp(par, count)
//   readline  -> cmdrln(par, count, rlunit)   rlunit: highest unit in use
//   remove    -> cmdrem(par, count)
//   sleep     -> cmdslp(par, count)
//   cd, chdir -> cmdcd(par, count)            (the caller refuses it in safe mode)
//   system    -> cmdsys(par, count)           (the caller refuses it in safe mode)
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"

void cmdhlp(Words& par, int& count, const std::string& hlpdir);
void cmdtyp(Words& par, int& count);
void cmdrln(Words& par, int& count, int& rlunit);
void cmdrem(Words& par, int& count);
void cmdslp(Words& par, int& count);
void cmdcd(Words& par, int& count);
void cmdsys(Words& par, int& count);

// The group of a help topic as the topics list gives it ("Driver
// structures" for "structures"), empty when the word names no topic.
std::string helpgroup(const std::string& topic, const std::string& hlpdir);
// For a word that a help topic shows as one of the test driver's commands, a
// second message line saying where it works; empty for any other word.
std::string drivernote(const std::string& word, const std::string& hlpdir);

// Closes every file that readline holds open.
void rlnclose();
// Names of the files that readline holds open.
std::vector<std::string> rlnnames();
