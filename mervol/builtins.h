// The built-in words of the command language, tested in their fixed order,
// and the call of in-memory commands.
#pragma once

// What the cycle does after the dispatch of the current word list.
enum class Dispatch {
  next,   // the word was handled: read the next line
  give,   // hand the command to the program
  ifcmd,  // a one-line if runs the command now left in the word list
};

// Dispatches the command word and words held in the cycle state.
Dispatch dispatch();
