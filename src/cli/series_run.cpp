#include "cli/series_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>

#include "cli/batch_run.h"
#include "cli/interrupt.h"
#include "fit/fit_run.h"
#include "interp/driver.h"
#include "persist/file_io.h"
#include "session/fit_ending.h"
#include "session/session.h"
#include "text/number_text.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMsgNameHoldsNul =
    "the file name holds a NUL byte (--null reads a list of names ended by NUL bytes)";
using Values = std::array<double, kParamSlots>;

// What one file's fit gave: its table row and, for --chain, the values it ended with.
struct FileResult {
  std::string row;  // without the line end
  // True only for a fit that completed without being aborted; an aborted fit can have numbers in
  // its row and still be false here.
  bool fitted = false;
  // Indexed by parameter number, from 1 as in the table. Workers do not send these back, so they
  // serve only the fits made in turn.
  Values values{};
};

// A file's fit shows nothing: its messages are kept for its row.
class RowFrontend : public Frontend {
 public:
  void show_message(const std::string& text) override { messages.push_back(text); }
  bool confirm(const std::string& text) override {
    messages.push_back(text);
    return false;
  }
  void redraw(bool) override {}
  void rescale_y() override {}
  void data_loaded() override {}
  bool status_window_open() override { return false; }
  void show_status(int, double, double, const TextList&) override {}

  std::vector<std::string> messages;
};

// Sets the session's frontend for the scope.
class FrontendSwap {
 public:
  FrontendSwap(Session& session, Frontend* frontend)
      : session_(session), old_(&session.workspace().frontend()) {
    session_.set_frontend(frontend);
  }
  ~FrontendSwap() { session_.set_frontend(old_); }

 private:
  Session& session_;
  Frontend* old_;
};

// A field of the table: tabs and line ends would break the row, and a NUL byte
// would end it.
std::string field(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') c = ' ';
  return text;
}

// The columns here must match those of fit_file, its aborted row and failed_row. With two
// parameters, P2 varied and statistics on, they are file, status, iterations, error, P1, P2, E2
// and reduced-chi-square.
std::string header(int nparams, const std::vector<int>& vary, bool stats) {
  std::string h = "file\tstatus\titerations\terror";
  for (int p = 1; p <= nparams; ++p) h += "\tP" + std::to_string(p);
  if (stats) {
    for (int p : vary) h += "\tE" + std::to_string(p);
    h += "\treduced-chi-square";
  }
  return h;
}

// The numbers a failed row leaves empty: iterations, error, the parameters and
// the statistics.
std::string failed_row(const std::string& file, const std::string& message, int nparams,
                       const std::vector<int>& vary, bool stats) {
  // The two tabs at the end open the empty iterations and error columns, then one tab follows per
  // remaining column. With two parameters, one varied and statistics on, that is 2 + 1 + 1 = 4
  // more, seven tabs in all for eight columns.
  std::string row = field(file) + "\tfailed: " + field(message) + "\t\t";
  int empty = nparams + (stats ? static_cast<int>(vary.size()) + 1 : 0);
  row.append(static_cast<size_t>(empty), '\t');
  return row;
}

// The first message of a failure, with the interpreter's first error line when
// it points to the error list.
std::string failure_message(const Workspace& ws, const RowFrontend& fe) {
  std::string message = fe.messages.empty() ? "the fit did not run" : fe.messages.front();
  const ListItem* first = ws.named_lists.errors().lines.head();
  if (ws.settings.fitfn_kind == FITFN_INTERPRETED && first != nullptr)
    for (const ListItem* line = first->next; line != nullptr; line = line->next)
      if (!line->text.empty()) return message + ": " + line->text;
  return message;
}

// Fits one file, starting from `start`.
FileResult fit_file(Session& session, const std::string& file, const Values& start,
                    const std::vector<int>& vary, bool stats) {
  Workspace& ws = session.workspace();
  const int nparams = ws.params.nparams;
  Frontend& warnings = ws.frontend();  // the tool's own, on stderr
  RowFrontend fe;
  FrontendSwap swap(session, &fe);
  FileResult result;
  interp::reset_message_list(ws.named_lists.errors());
  ws.fit.abort_flag.store(false);

  if (file.find('\0') != std::string::npos) {
    result.row = failed_row(file, kMsgNameHoldsNul, nparams, vary, stats);
    return result;
  }
  Status s = session.set_values(start);
  if (s.ok()) s = session.load_data_from(file);
  if (s.ok())
    for (const std::string& warning : session.data_warnings()) warnings.show_message(warning);
  if (s.ok()) s = session.set_marks(vary);
  if (!s.ok()) {
    result.row = failed_row(file, s.message, nparams, vary, stats);
    return result;
  }
  FitResult fit = session.fit_now(stats);
  const FitOutcome outcome = fit.outcome;
  const int32_t iterations = fit.iterations;
  const FitStatistics& statistics = fit.statistics;
  if (!fit_completed(outcome) && interrupted()) {
    // Stopped by the user before the minimiser ran: there is no best point.
    result.row = field(file) + "\taborted\t\t";
    result.row.append(
        static_cast<size_t>(nparams + (stats ? static_cast<int>(vary.size()) + 1 : 0)), '\t');
    return result;
  }
  if (!fit_completed(outcome)) {
    result.row = failed_row(file, failure_message(ws, fe), nparams, vary, stats);
    return result;
  }
  result.fitted = outcome != FitOutcome::kAborted;
  result.values = ws.params.value;
  std::string row = field(file) + "\t" + fit_status_word(outcome) + "\t" +
                    std::to_string(iterations) + "\t" + format_exact(ws.fit.error_value);
  for (int p = 1; p <= nparams; ++p) row += "\t" + format_exact(ws.params.value[p]);
  if (stats) {
    for (int p : vary) {
      row += "\t";
      for (const ParameterStatistics& ps : statistics.parameters)
        if (ps.number == p && ps.error) row += format_exact(*ps.error);
    }
    row += "\t";
    if (statistics.reduced_chi_square) row += format_exact(*statistics.reduced_chi_square);
  }
  result.row = std::move(row);
  return result;
}

// ---- the table and the progress line ----

// The table goes out a row at a time as the rows are final, so that the rows
// of a run that is cut short (a crash, a kill, a full disk) are kept.
class TableWriter {
 public:
  TableWriter(FILE* out, const std::string& table_file) : out_(out), file_(table_file) {}
  ~TableWriter() {
    if (owned_) std::fclose(owned_);
  }
  TableWriter(const TableWriter&) = delete;
  TableWriter& operator=(const TableWriter&) = delete;

  // Opens the table file, before anything is fitted. A pipe or a socket in its
  // place is refused instead of waited on; a character device (/dev/null) is
  // written. "unable to write to " and the name.
  Status open() {
    if (to_stdout()) return Status::success();
    const int fd =
        ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    struct stat info;
    bool usable =
        fd >= 0 && ::fstat(fd, &info) == 0 && (S_ISREG(info.st_mode) || S_ISCHR(info.st_mode));
    if (usable) {
      const int flags = ::fcntl(fd, F_GETFL);
      usable = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    if (usable) owned_ = ::fdopen(fd, "w");
    if (owned_ == nullptr) {
      if (fd >= 0) ::close(fd);
      return Status::failure("unable to write to " + file_);
    }
    return Status::success();
  }
  // Writes a line and flushes it. False (and from then on) when a write failed.
  bool line(const std::string& text) {
    if (failed_) return false;
    FILE* to = owned_ != nullptr ? owned_ : out_;
    failed_ = std::fprintf(to, "%s\n", text.c_str()) < 0 || std::fflush(to) != 0;
    return !failed_;
  }
  bool failed() const { return failed_; }
  // Closes the table file. A failure to write standard output is told by the
  // program at its end ("write error: ..."); one of the file here.
  bool finish(Frontend& fe) {
    if (owned_ != nullptr) {
      failed_ = std::fclose(owned_) != 0 || failed_;
      owned_ = nullptr;
      if (failed_) fe.show_message("unable to write to " + file_);
    }
    return !failed_;
  }

 private:
  bool to_stdout() const { return file_.empty() || file_ == "-"; }
  FILE* out_;
  std::string file_;
  FILE* owned_ = nullptr;
  bool failed_ = false;
};

class Progress {
 public:
  Progress(bool shown, size_t total) : shown_(shown), total_(total), start_(Clock::now()) {}
  void update(size_t done, size_t failed) {
    if (!shown_) return;
    double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    double remaining =
        done == 0 ? 0 : elapsed / static_cast<double>(done) * static_cast<double>(total_ - done);
    std::fprintf(stderr, "\rfiles %zu/%zu  failed %zu  elapsed %.0fs  remaining %.0fs\033[K", done,
                 total_, failed, elapsed, remaining);
    std::fflush(stderr);
    open_ = true;
  }
  void finish() {
    if (open_) std::fputc('\n', stderr);
    open_ = false;
  }

 private:
  bool shown_;
  size_t total_;
  Clock::time_point start_;
  bool open_ = false;
};

// ---- one process ----

struct Tally {
  size_t done = 0, failed = 0;
  bool all_fitted = true;
};

// The search finds only the status column, since field() has taken the tabs out of file names. An
// aborted row is not counted as failed but does clear all_fitted.
void count(Tally& tally, const FileResult& r) {
  ++tally.done;
  if (r.row.find("\tfailed: ") != std::string::npos) ++tally.failed;
  if (!r.fitted) tally.all_fitted = false;
}

void fit_in_turn(Session& session, const std::vector<std::string>& files, const Values& start,
                 const std::vector<int>& vary, const BatchOptions& o, TableWriter& table,
                 Progress& progress, Tally& tally, std::atomic<std::atomic<bool>*>* abort_target) {
  Workspace& ws = session.workspace();
  InterruptScope scope(abort_target, &ws.fit.abort_flag);
  Values from = start;
  for (const std::string& file : files) {
    if (interrupted()) {
      tally.all_fitted = false;
      break;
    }
    FileResult r = fit_file(session, file, from, vary, o.stats);
    if (o.chain && r.fitted) from = r.values;
    const bool written = table.line(r.row);
    count(tally, r);
    progress.update(tally.done, tally.failed);
    if (!written) {
      tally.all_fitted = false;  // nobody reads the rest
      break;
    }
  }
}

// ---- worker processes ----
//
// The parent hands out file numbers one at a time over each worker's socket
// (an int32, -1 to end) and reads back its rows over the same socket (the
// number, a fitted flag byte, the row's length and bytes). A worker that dies
// gives its file a failed row and is replaced. The sockets are written with
// MSG_NOSIGNAL: a worker that is gone is seen as a failed write, while a
// reader of the parent's own output that is gone ends the parent as usual
// (SIGPIPE); the workers end with it.

bool send_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Returns true only with all `size` bytes read. The end of the pipe gives false even halfway
// through, which is how a worker sees that its tasks are over and the parent that a worker has
// died.
bool read_all(int fd, void* data, size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;        // the parent's end of the worker's socket
  int32_t file = -1;  // the file it is fitting, -1 when idle
  bool stop_sent = false;
};

// What the workers share: the files, the start and what to compute.
struct WorkerJob {
  Session& session;
  const std::vector<std::string>& files;
  const Values& start;
  const std::vector<int>& vary;
  bool stats;
  std::atomic<std::atomic<bool>*>* abort_target;
};

// Exit status of a worker that leaves on a signal with a file it has not started.
constexpr int kLeftUnstarted = 3;
// Flag bits of a row: the fit completed; the worker leaves after this row.
constexpr uint8_t kRowFitted = 1, kRowLast = 2;

// Reads the next task; false at the end of the tasks, or when a signal came
// while the worker waited for one (poll is never restarted after a handler).
bool read_task(int fd, int32_t& index) {
  pollfd wait_for{fd, POLLIN, 0};
  while (::poll(&wait_for, 1, -1) < 0)
    if (errno != EINTR || interrupted()) return false;
  return read_all(fd, &index, sizeof index);
}

[[noreturn]] void worker_main(const WorkerJob& job, int fd) {
  install_worker_interrupt_handler();
  // held since the fork (start_worker)
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  Workspace& ws = job.session.workspace();
  if (job.abort_target) job.abort_target->store(&ws.fit.abort_flag);
  int32_t index = -1;
  while (!interrupted() && read_task(fd, index) && index >= 0 &&
         static_cast<size_t>(index) < job.files.size()) {
    // A file handed out just before a stop is not started: the parent hands
    // it to another worker or, when it stops too, leaves it out.
    if (interrupted()) _exit(kLeftUnstarted);
    FileResult r = fit_file(job.session, job.files[static_cast<size_t>(index)], job.start, job.vary,
                            job.stats);
    // A stop ends the worker after its row (the fit was aborted).
    const uint8_t flags = (r.fitted ? kRowFitted : 0) | (interrupted() ? kRowLast : 0);
    uint32_t length = static_cast<uint32_t>(r.row.size());
    if (!send_all(fd, &index, sizeof index) || !send_all(fd, &flags, 1) ||
        !send_all(fd, &length, sizeof length) || !send_all(fd, r.row.data(), r.row.size()))
      break;
  }
  _exit(0);
}

// Setting the descriptor to -1 makes a second call harmless; the number may by then belong to
// another open file.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Starts a worker in `w`. False with `error` set (the system's words) when no
// socket or no process could be made.
bool start_worker(Worker& w, std::vector<Worker>& all, const WorkerJob& job, std::string& error) {
  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    error = std::strerror(errno);
    return false;
  }
  std::fflush(nullptr);
  const pid_t parent = ::getpid();
  // The stop signals are held across the fork: a new worker would otherwise
  // run the parent's handler for one that arrives before its own are in place
  // (and leave without its row). It takes them once its handlers are set.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  ::pthread_sigmask(SIG_BLOCK, &stops, &before);
  pid_t pid = ::fork();
  if (pid != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (pid < 0) {
    error = std::strerror(errno);
    ::close(sv[0]);
    ::close(sv[1]);
    return false;
  }
  if (pid == 0) {
    // A worker fits for its parent only: it ends when the parent does, also
    // when the parent is killed without a word.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) _exit(1);
    for (Worker& other : all) close_fd(other.fd);
    ::close(sv[0]);
    worker_main(job, sv[1]);
  }
  ::close(sv[1]);
  w.pid = pid;
  w.fd = sv[0];
  w.file = -1;
  w.stop_sent = false;
  return true;
}

std::string died_message(int status) {
  if (WIFSIGNALED(status))
    return std::string("the worker process was ended by signal ") +
           std::to_string(WTERMSIG(status));
  return "the worker process ended";
}

// Ends a worker that is gone or no longer needed.
void reap(Worker& w) {
  close_fd(w.fd);  // the worker reads the end of its tasks and leaves
  if (w.pid > 0) ::waitpid(w.pid, nullptr, 0);
  w.pid = -1;
  w.file = -1;
}

// Fits the files in up to `jobs` worker processes. Returns how many files
// (from the first) have their rows in the table; when that is not all of them
// and the run was not stopped, `start_error` says why no worker was left.
size_t fit_in_workers(const WorkerJob& job, int jobs, TableWriter& table, Progress& progress,
                      Tally& tally, std::string& start_error) {
  const std::vector<std::string>& files = job.files;
  const int nparams = job.session.workspace().params.nparams;
  // Ctrl-C in the parent stops handing out files and is passed to the workers.
  std::atomic<bool> stop{false};
  InterruptScope scope(job.abort_target, &stop);

  std::vector<Worker> workers(static_cast<size_t>(std::max(1, std::min<int>(jobs, files.size()))));
  std::map<int32_t, std::string> rows;  // finished rows not yet printed
  int32_t next_file = 0, next_row = 0;
  std::vector<int32_t> again;  // files a worker left unstarted, handed out first
  const int32_t total = static_cast<int32_t>(files.size());
  for (Worker& w : workers)
    if (!start_worker(w, workers, job, start_error)) w.pid = -1;

  auto finished = [&](int32_t file, std::string row, bool fitted) {
    FileResult r;
    r.row = std::move(row);
    r.fitted = fitted;
    if (r.row.empty())
      tally.all_fitted = false;  // not started
    else
      count(tally, r);
    rows[file] = std::move(r.row);
    while (rows.count(next_row)) {
      if (!rows[next_row].empty()) table.line(rows[next_row]);
      rows.erase(next_row++);
    }
    progress.update(tally.done, tally.failed);
  };

  for (;;) {
    if (table.failed()) {
      // Nobody reads the rows any more: the fits under way are for nobody.
      for (Worker& w : workers)
        if (w.pid > 0) ::kill(w.pid, SIGKILL);
      break;
    }
    const bool stopping = stop.load() || interrupted();
    // Hand out files to the idle workers; one that has ended is replaced.
    for (Worker& w : workers) {
      if (w.pid < 0 || w.file >= 0 || stopping || (again.empty() && next_file >= total)) continue;
      const int32_t task = again.empty() ? next_file : again.back();
      if (send_all(w.fd, &task, sizeof task)) {
        w.file = task;
        if (again.empty())
          ++next_file;
        else
          again.pop_back();
        continue;
      }
      reap(w);
      if (!start_worker(w, workers, job, start_error)) w.pid = -1;
    }
    if (stopping)
      for (Worker& w : workers)
        if (w.pid > 0 && w.file >= 0 && !w.stop_sent) {
          ::kill(w.pid, kWorkerStopSignal);
          w.stop_sent = true;
        }
    std::vector<pollfd> fds;
    std::vector<Worker*> busy;
    for (Worker& w : workers)
      if (w.pid > 0 && w.file >= 0) {
        fds.push_back({w.fd, POLLIN, 0});
        busy.push_back(&w);
      }
    if (busy.empty()) {
      bool workers_left = false;
      for (const Worker& w : workers) workers_left = workers_left || w.pid > 0;
      if (stopping || (again.empty() && next_file >= total) || !workers_left) break;
      continue;
    }
    if (::poll(fds.data(), fds.size(), 200) < 0 && errno != EINTR) break;
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      Worker& w = *busy[i];
      int32_t index = -1;
      uint8_t fitted = 0;
      uint32_t length = 0;
      std::string row;
      bool ok = read_all(w.fd, &index, sizeof index) && read_all(w.fd, &fitted, 1) &&
                read_all(w.fd, &length, sizeof length) && index == w.file;
      if (ok) {
        row.resize(length);
        ok = read_all(w.fd, row.data(), length);
      }
      const bool go_on = !stop.load() && !interrupted();
      if (ok) {
        w.file = -1;
        finished(index, std::move(row), (fitted & kRowFitted) != 0);
        if ((fitted & kRowLast) == 0) continue;
        // Stopped by a signal of its own: a new worker goes on with the files.
        reap(w);
        if (go_on && !start_worker(w, workers, job, start_error)) w.pid = -1;
        continue;
      }
      // The worker died on this file: its row says so, and a new worker takes
      // its place. A file it left unstarted goes to another worker.
      const int32_t file = w.file;
      close_fd(w.fd);
      int status = 0;
      ::waitpid(w.pid, &status, 0);
      w.pid = -1;
      w.file = -1;
      const bool unstarted = WIFEXITED(status) && WEXITSTATUS(status) == kLeftUnstarted;
      if (unstarted && go_on)
        again.push_back(file);
      else if (unstarted)
        finished(file, std::string(), false);
      else
        finished(file,
                 failed_row(files[static_cast<size_t>(file)], died_message(status), nparams,
                            job.vary, job.stats),
                 false);
      if (go_on && !start_worker(w, workers, job, start_error)) w.pid = -1;
    }
  }
  for (Worker& w : workers)
    if (w.pid > 0) reap(w);
  const bool stopped = stop.load() || interrupted() || table.failed();
  if (stopped || next_row == total) start_error.clear();
  if (next_row < total && stopped) tally.all_fitted = false;
  return static_cast<size_t>(next_row);
}

// Whether a pipe opened for reading has a writer: data waiting, or a poll
// that reports its end (a writer came and went). A pipe whose writer has not
// opened it yet reports neither.
bool has_writer(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

// A list to read: a regular file or a pipe (as "<(ls *.dat)" names one); a
// named pipe is read once its writer has opened it. A device could be endless
// or wait for a terminal, and a folder holds no lines.
UniqueFile open_list(const std::string& name, std::string& error) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open file " + name;
    return UniqueFile();
  }
  struct stat info;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    error = name + ": a list of data files must be a regular file, a pipe or \"-\"";
    return UniqueFile();
  }
  FILE* f = ::fdopen(fd, "r");
  if (f == nullptr) {
    ::close(fd);
    error = "Cannot open file " + name;
    return UniqueFile();
  }
  if (S_ISFIFO(info.st_mode) && !has_writer(fd)) {
    // Opened before its writer: read now, it would be at its end at once and
    // its writer would then wait for a reader for ever. A blocking open waits
    // for the writer, as every reader of a named pipe does.
    std::fclose(f);
    const int again = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    f = again >= 0 ? ::fdopen(again, "r") : nullptr;
    if (f == nullptr) {
      if (again >= 0) ::close(again);
      error = "Cannot open file " + name;
    }
  }
  return UniqueFile(f);
}

int processor_count() {
  // sysconf gives -1 when the number is not known; one processor is then assumed.
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

std::optional<std::vector<std::string>> read_data_list(const std::string& name, bool null_separated,
                                                       std::string& error) {
  UniqueFile owned;
  FILE* in = stdin;
  if (name != "-") {
    owned = open_list(name, error);
    in = owned.get();
    if (in == nullptr) return std::nullopt;
  }
  std::vector<std::string> files;
  std::string line;
  int c;
  // A relative name is looked for beside the list first (a regular file there), as a
  // state file's names are.
  const std::filesystem::path folder =
      name == "-" ? std::filesystem::path() : std::filesystem::path(name).parent_path();
  const int end_of_name = null_separated ? '\0' : '\n';
  auto take = [&]() {
    if (!null_separated && !line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) {
      // A name holding a NUL byte names no file; its row says so.
      std::error_code ec;
      std::filesystem::path beside = folder / line;
      const bool there = !folder.empty() && line.find('\0') == std::string::npos &&
                         std::filesystem::path(line).is_relative() &&
                         std::filesystem::is_regular_file(beside, ec);
      files.push_back(there ? beside.string() : line);
    }
    line.clear();
  };
  while ((c = std::fgetc(in)) != EOF) {
    if (c == end_of_name)
      take();
    else
      line.push_back(static_cast<char>(c));
  }
  take();
  if (std::ferror(in)) {
    error = "cannot read " + name;
    return std::nullopt;
  }
  return files;
}

int run_series(const BatchOptions& o, const std::string& program_dir, FILE* out, StderrFrontend& fe,
               std::atomic<std::atomic<bool>*>* abort_target) {
  std::vector<std::string> files = o.data_files;
  if (!o.data_list.empty()) {
    std::string error;
    auto listed = read_data_list(o.data_list, o.null_separated, error);
    if (!listed) {
      fe.show_message(error);
      return kExitFailure;
    }
    files.insert(files.end(), listed->begin(), listed->end());
  }
  Session session(&fe, program_dir);
  Workspace& ws = session.workspace();
  if (!state_file_found(session, o, fe)) return kExitFailure;
  std::vector<int> vary;
  FitOptions state_options;
  if (int status = open_batch_workspace(o, session, fe, false, vary, state_options);
      status != kExitOk)
    return status;

  const Values start = ws.params.value;
  TableWriter table(out, o.table_file);
  if (Status s = table.open(); !s.ok()) {
    fe.show_message(s.message);
    return kExitFailure;
  }
  Progress progress(fe.progress_shown() && fe.terminal(), files.size());
  Tally tally;
  if (!table.line(header(ws.params.nparams, vary, o.stats))) {
    table.finish(fe);
    return kExitFailure;
  }
  const int jobs = o.jobs == 0 ? processor_count() : o.jobs;
  // Each fit of a chain starts from the one before: they run one after another
  // in this process. Otherwise even one file at a time is fitted in a worker,
  // so that a fit function that crashes or ends its process gives a failed row.
  size_t done = 0;
  if (!o.chain) {
    const WorkerJob job{session, files, start, vary, o.stats, abort_target};
    std::string start_error;
    done = fit_in_workers(job, jobs, table, progress, tally, start_error);
    if (!start_error.empty()) {
      progress.finish();
      fe.show_message("cannot start worker processes: " + start_error +
                      "; the files are fitted one after another");
    }
  }
  if (done < files.size() && !interrupted() && !table.failed()) {
    const std::vector<std::string> rest(files.begin() + static_cast<std::ptrdiff_t>(done),
                                        files.end());
    fit_in_turn(session, rest, start, vary, o, table, progress, tally, abort_target);
  }
  progress.finish();
  bool ok = table.finish(fe);
  return ok && tally.all_fitted && tally.failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace qvex
