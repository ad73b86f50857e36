// Status: the outcome of an operation that can fail, with the user-facing message.
#pragma once

#include <string>
#include <utility>

namespace qvex {

// code 0 is success; any other small code (255 as a rule) is a failure.
// The message holds the exact text that the caller shows to the user.
struct Status {
  int code = 0;
  std::string message;

  static Status success() { return {}; }
  static Status failure(std::string msg, int code = 255) { return {code, std::move(msg)}; }
  bool ok() const { return code == 0; }
};

}  // namespace qvex
