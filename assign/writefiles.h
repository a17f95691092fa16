// Files of an assignment run: the assignment file, the shift list (".prot"),
// the per-coherence score file and the score list "scoring.txt".
#pragma once
#include <string>

#include "assign/datastruct.h"

namespace writefiles_class {

// Writes the problem's ass table as (I6,2X,I6) lines; default "ass.txt".
void write_ass(const datastruct& d, const std::string& file = "");
// Reads an assignment file into the ass table. Every row is checked (expected
// peak 1..n and not repeated, measured peak 0..peaks of its spectrum) before
// anything is stored; a bad file ends the program naming file and line.
void read_ass(datastruct& d, const std::string& file);
// Shift list of the coherences (I6,1X,F7.3,1X,F6.3,1X,A4,2X,I4); default
// "ass.prot". A given name is printed first.
void write_prot(const datastruct& d, const std::string& file = "");
// Score file of the coherences (I6,1X,A4,2X,I4,13(1X,F7.2)); default
// "score.txt". A given name is printed first.
void write_score(const datastruct& d, const std::string& file = "");
// Appends "text score" (A,1X,F7.3) to "scoring.txt".
void write_globalscore(double score, const std::string& text);

}  // namespace writefiles_class
