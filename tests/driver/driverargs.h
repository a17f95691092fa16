// Numeric arguments of the driver's words, read as the option parser reads
// integer, real and logical parameters (an expression of that type); a word
// that is none is refused with the parser's message and the word does nothing.
#pragma once
#include <string>

// Each is false after reporting "Illegal value" with the word and the name;
// `what` names the kind of parameter in that message.
bool real_arg(const std::string& word, const std::string& name, double& value,
              const char* what = "parameter");
bool int_arg(const std::string& word, const std::string& name, int& value,
             const char* what = "parameter");
// 1 and 0 stand for true and false besides the logical expressions.
bool bool_arg(const std::string& word, const std::string& name, bool& value,
              const char* what = "parameter");
