// The base of every component (a name, as the window definition gives it) and the errors an
// event handler may raise.
#pragma once

#include <stdexcept>
#include <string>

#include "forms/types.h"

namespace forms {

// An error raised inside an event handler; the application reports it in a message box
// captioned with its title, and the rest of the handler is skipped.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
class EOutOfResources : public Exception {
 public:
  using Exception::Exception;
};

class TComponent : public TObject {
 public:
  explicit TComponent(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
};

}  // namespace forms
