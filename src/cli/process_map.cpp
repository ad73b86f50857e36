/*
 * Runs numbered tasks in forked worker processes and gathers their results by index in the parent.
 * Each worker has its own socket pair, computes a fixed share of the tasks and sends every result
 * as a record as soon as it is ready. The parent polls the sockets, rebuilds whole records from
 * the bytes, and reaps the workers once the sockets are closed. A failure leaves the affected
 * results empty and the first message in error, while the other workers' results are kept.
 */
#include "cli/process_map.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace qvex {
namespace {

// A write may take only part of the data or be interrupted by a signal, so it goes on until
// everything is sent. False means that the reader can no longer be reached.
bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The parent's view of one worker. A worker that could not be started keeps pid and fd at -1.
// Clearing open only ends the polling; the descriptor itself is closed at the end.
struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;  // bytes read, not yet a whole record
  bool open = false;
};

// A record is the task's index (int32), the length (uint32) and the bytes.
bool take_record(std::string& buffer, int32_t& index, std::string& bytes) {
  constexpr size_t kHead = sizeof(int32_t) + sizeof(uint32_t);
  // Returns false without touching the buffer until the record is complete. The result "ok" of
  // task 3 makes 10 bytes: 8 of head and 2 of text. Both ends are the same program on one machine,
  // so the numbers travel in native byte order.
  if (buffer.size() < kHead) return false;
  uint32_t length = 0;
  std::memcpy(&index, buffer.data(), sizeof index);
  std::memcpy(&length, buffer.data() + sizeof index, sizeof length);
  if (buffer.size() < kHead + length) return false;
  bytes.assign(buffer, kHead, length);
  buffer.erase(0, kHead + length);
  return true;
}

std::string ended_message(int status) {
  if (WIFSIGNALED(status))
    return std::string("a worker process was ended by signal ") + std::to_string(WTERMSIG(status));
  return "a worker process ended before its tasks were done";
}

}  // namespace

int processor_count() {
  const unsigned n = std::thread::hardware_concurrency();
  // The library returns 0 when the number is unknown.
  return n > 0 ? static_cast<int>(n) : 1;
}

std::vector<std::optional<std::string>> map_in_processes(
    int count, int jobs, const std::function<std::string(int)>& task, std::string& error) {
  std::vector<std::optional<std::string>> results(static_cast<size_t>(std::max(count, 0)));
  if (count <= 0) return results;
  if (jobs > count) jobs = count;
  // With one job the tasks run in this process, so what they change in memory stays visible to the
  // caller, which is not so in a worker.
  if (jobs <= 1) {
    for (int i = 0; i < count; ++i) results[static_cast<size_t>(i)] = task(i);
    return results;
  }
  std::vector<Worker> workers(static_cast<size_t>(jobs));
  // Pending stdio output would otherwise be copied into each worker and could be written more than
  // once.
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  for (int w = 0; w < jobs; ++w) {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      if (error.empty()) error = std::strerror(errno);
      continue;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
      if (error.empty()) error = std::strerror(errno);
      ::close(sv[0]);
      ::close(sv[1]);
      continue;
    }
    if (pid == 0) {
      // A worker works for its parent only: it ends when the parent does.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // Covers a parent that died between the fork and the prctl call, for which no signal would
      // come.
      if (::getppid() != parent) _exit(1);
      // Drops the parent's ends of earlier workers' sockets, which fork has copied; close-on-exec
      // does not act on a fork.
      for (Worker& other : workers)
        if (other.fd >= 0) ::close(other.fd);
      ::close(sv[0]);
      // Tasks are dealt out in turn: with 7 tasks and 3 jobs, worker 0 takes 0, 3 and 6, worker 1
      // takes 1 and 4, worker 2 takes 2 and 5.
      for (int i = w; i < count; i += jobs) {
        const std::string bytes = task(i);
        const int32_t index = i;
        const uint32_t length = static_cast<uint32_t>(bytes.size());
        if (!write_all(sv[1], &index, sizeof index) || !write_all(sv[1], &length, sizeof length) ||
            !write_all(sv[1], bytes.data(), bytes.size()))
          _exit(1);
      }
      // Leaves without running the exit handlers and static destructors copied from the parent.
      _exit(0);
    }
    ::close(sv[1]);
    // With the parent's copy of sv[1] closed before the next fork, the worker holds the only one,
    // so its exit is seen as end of file.
    workers[static_cast<size_t>(w)].pid = pid;
    workers[static_cast<size_t>(w)].fd = sv[0];
    workers[static_cast<size_t>(w)].open = true;
  }
  for (;;) {
    std::vector<pollfd> fds;
    std::vector<Worker*> open;
    for (Worker& w : workers)
      if (w.open) {
        fds.push_back({w.fd, POLLIN, 0});
        open.push_back(&w);
      }
    if (fds.empty()) break;
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      if (error.empty()) error = std::strerror(errno);
      break;
    }
    for (size_t k = 0; k < fds.size(); ++k) {
      // A hang-up counts too: the read then returns what is left, and 0 after that.
      if (fds[k].revents == 0) continue;
      Worker& w = *open[k];
      char chunk[65536];
      const ssize_t n = ::read(w.fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      // End of file or a read error. A record that is still incomplete is dropped, and its result
      // stays empty.
      if (n <= 0) {
        w.open = false;
        continue;
      }
      w.buffer.append(chunk, static_cast<size_t>(n));
      int32_t index = -1;
      std::string bytes;
      // One read may bring several records or only part of one, so this takes all that are
      // complete and leaves the rest for the next round.
      while (take_record(w.buffer, index, bytes))
        if (index >= 0 && index < count) results[static_cast<size_t>(index)] = std::move(bytes);
    }
  }
  for (Worker& w : workers) {
    // Closed before the wait, so that a worker still sending after a failed poll gets an error or
    // a signal instead of blocking for ever.
    if (w.fd >= 0) ::close(w.fd);
    // A pid of -1 would make waitpid wait for any child.
    if (w.pid <= 0) continue;
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && error.empty())
      error = ended_message(status);
  }
  // Catches a worker that exited with status 0 before finishing its share, for example when a task
  // itself ends the process.
  for (const auto& r : results)
    if (!r && error.empty()) error = "a worker process ended before its tasks were done";
  return results;
}

}  // namespace qvex
