// Parameter words of a command and the signature every command handler has.
#pragma once
#include <string>
#include <vector>

// The parameter words of one command: at most 50 words of at most 400
// characters; the first `count` entries are in use.
using Words = std::vector<std::string>;

// A command handler: the words, their count (a handler may change it while
// parsing) and the word length 400.
using Handler = void (*)(Words& par, int& count, int len);

constexpr int kMaxWords = 50;
constexpr int kWordLen = 400;
