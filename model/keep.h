// A copy of the session's data, taken before a command replaces the molecule
// and put back when that command is refused part-way.
#pragma once
#include <functional>
#include <vector>

using Restorer = std::function<void()>;

// The subsystems above the model register a copy of their own data: the
// function takes the copy and returns what puts it back.
void regkeep(std::function<Restorer()> take);

class SessionKeep {
 public:
  SessionKeep();
  void restore();

 private:
  std::vector<Restorer> back_;
};

// A Restorer that puts back a copy of the object as it is now.
template <class T>
Restorer keepcopy(T& data) {
  return [&data, copy = data]() mutable { data = std::move(copy); };
}
