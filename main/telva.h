// The main program: start-up, banner, command table and dispatch loop.
#pragma once
#include <string>
#include <vector>

#include "mervol/words.h"

struct CommandSlot {
  std::string word;  // blank for an unused slot
  int req = 0;       // 1: a molecule must be present
  Handler handler = nullptr;
};

// The product's fixed table of 84 slots.
const std::vector<CommandSlot>& command_table();

// Slot number (1..n) of the word in the names, 0 when nothing matches, -1
// when the word is an ambiguous abbreviation. Names are compared over at most
// `entrylen` characters.
int icoman(const std::string& word, const std::vector<std::string>& names, int entrylen);

// Start-up: the interpreter, the model's hooks and defaults, the banner.
void telva_start();
// Takes the next command from the interpreter and runs it from the tables
// (`first` looked up before `table`); false when the command was `quit`.
// `flag` carries the request to run an unknown word as a macro file.
bool telva_step(const std::vector<CommandSlot>& table, const std::vector<CommandSlot>& first, int& flag);
// Runs the program with the given table; never returns. Words of `first`
// (the test driver's own) are looked up before the table: an exact word of
// `first`, then an exact word of the table, then a unique abbreviation over
// both. So a driver word is never taken as an abbreviation of a table word,
// nor a table word as an abbreviation of a driver word.
[[noreturn]] void telva(const std::vector<CommandSlot>& table,
                        const std::vector<CommandSlot>& first = {});
