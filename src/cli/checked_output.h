// Standard output as a stream that remembers why a write failed, so that a tool whose results did
// not arrive says so.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

namespace qvex {

// A stream over a descriptor (standard output by default), buffered as stdio
// buffers, that keeps the error of the first write that failed: stdio itself
// drops the reason once the buffer is discarded, and a later flush succeeds.
class CheckedOutput {
 public:
  explicit CheckedOutput(int fd = 1);
  ~CheckedOutput();
  CheckedOutput(const CheckedOutput&) = delete;
  CheckedOutput& operator=(const CheckedOutput&) = delete;

  // The stream to write to; standard output itself when the stream could not
  // be made (then only stdio's own error flag is checked).
  FILE* stream() { return stream_ != nullptr ? stream_ : stdout; }
  // Whether a write failed so far (the buffered rest not yet tried).
  bool failed() const;
  // Flushes and closes the stream and its descriptor. True when every write
  // and the close succeeded; otherwise `reason` says why (strerror's text).
  bool finish(std::string& reason);

 private:
  static ssize_t write_cookie(void* cookie, const char* data, size_t size);

  int fd_;
  int error_ = 0;  // errno of the first failed write or close
  FILE* stream_ = nullptr;
  bool finished_ = false;
};

// The exit status of a tool after its output: `status` when every write
// reached its descriptor; otherwise "write error: REASON" on `err` and status
// 1 (a usage error keeps its 2).
int finish_output(CheckedOutput& out, int status, FILE* err);

}  // namespace qvex
