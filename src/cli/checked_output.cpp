/*
 * Sends a stdio stream's output to a descriptor through a write callback, which keeps the errno of
 * the first failure. Text goes in by stream(); finish, called directly or by the destructor,
 * flushes the rest and closes the descriptor. finish_output then turns the outcome into an exit
 * status.
 */
#include "cli/checked_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qvex {

CheckedOutput::CheckedOutput(int fd) : fd_(fd) {
  cookie_io_functions_t io = {};
  io.write = &CheckedOutput::write_cookie;
  stream_ = fopencookie(this, "w", io);
  // Line by line on a terminal, as stdout is; in blocks otherwise.
  if (stream_ != nullptr && isatty(fd_)) std::setvbuf(stream_, nullptr, _IOLBF, BUFSIZ);
}

CheckedOutput::~CheckedOutput() {
  std::string ignored;
  finish(ignored);
}

ssize_t CheckedOutput::write_cookie(void* cookie, const char* data, size_t size) {
  auto* self = static_cast<CheckedOutput*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(self->fd_, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    // A write that accepts nothing is recorded as EIO, so the loop cannot spin. Bytes already
    // written are reported as a short count.
    if (n <= 0) {
      if (self->error_ == 0) self->error_ = n < 0 ? errno : EIO;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

bool CheckedOutput::failed() const {
  return error_ != 0 || (stream_ != nullptr ? std::ferror(stream_) : std::ferror(stdout)) != 0;
}

bool CheckedOutput::finish(std::string& reason) {
  if (finished_) {
    if (error_ != 0) reason = std::strerror(error_);
    return error_ == 0;
  }
  // Set before any work, so that the destructor's call after an explicit finish only repeats the
  // stored outcome and does not close the descriptor number again.
  finished_ = true;
  FILE* f = stream();
  errno = 0;
  bool ok = std::fflush(f) == 0;
  if (error_ == 0 && !ok) error_ = errno != 0 ? errno : EIO;
  if (std::ferror(f) && error_ == 0) error_ = EIO;
  if (stream_ != nullptr) {
    std::fclose(stream_);
    stream_ = nullptr;
  }
  // Some file systems report a failed write only when the file is closed.
  if (::close(fd_) != 0 && error_ == 0 && errno != EBADF) error_ = errno;
  if (error_ != 0) reason = std::strerror(error_);
  return error_ == 0;
}

int finish_output(CheckedOutput& out, int status, FILE* err) {
  std::string reason;
  if (out.finish(reason)) return status;
  std::fprintf(err, "write error: %s\n", reason.c_str());
  std::fflush(err);
  return status == 2 ? 2 : 1;
}

}  // namespace qvex
