#include "cli/series_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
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
#include "cli/fit_ending.h"
#include "cli/interrupt.h"
#include "fit/fit_run.h"
#include "fit/simplex.h"
#include "interp/driver.h"
#include "persist/file_io.h"
#include "session/session.h"
#include "workspace/data_file.h"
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
  bool fitted = false;
  Values values{};
};

// A file's fit shows nothing: its messages are kept for its row.
class RowFrontend : public Frontend {
 public:
  void show_message(const std::string& text) override {
    if (text != kMsgFitDone) messages.push_back(text);
  }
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

// Sets the workspace's frontend for the scope.
class FrontendSwap {
 public:
  FrontendSwap(Workspace& ws, Frontend* frontend) : ws_(ws), old_(&ws.frontend()) {
    ws_.set_frontend(frontend);
  }
  ~FrontendSwap() { ws_.set_frontend(old_); }

 private:
  Workspace& ws_;
  Frontend* old_;
};

// A field of the table: tabs and line ends would break the row, and a NUL byte
// would end it.
std::string field(std::string text) {
  for (char& c : text)
    if (c == '\t' || c == '\n' || c == '\r' || c == '\0') c = ' ';
  return text;
}

std::string number(double v) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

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
  FrontendSwap swap(ws, &fe);
  FileResult result;
  interp::reset_message_list(ws.named_lists.errors());
  unmark_all(ws);
  ws.params.value = start;
  rewrite_param_lines(ws, ws.params.value);
  ws.fit.fit_valid = false;
  ws.fit.abort_flag.store(false);

  if (file.find('\0') != std::string::npos) {
    result.row = failed_row(file, kMsgNameHoldsNul, nparams, vary, stats);
    return result;
  }
  Status s = load_data_checked(ws, file, warnings);
  for (size_t i = 0; s.ok() && i < vary.size(); ++i) s = mark_parameter(ws, vary[i]);
  if (!s.ok()) {
    result.row = failed_row(file, s.message, nparams, vary, stats);
    return result;
  }
  int32_t iterations = 0;
  FitStatistics statistics;
  FitOutcome outcome = run_fit(ws, nullptr, &iterations, stats ? &statistics : nullptr);
  if (!fit_completed(outcome) && interrupted()) {
    // Stopped by the user before the minimiser ran: there is no best point.
    result.row = field(file) + "\taborted\t\t";
    result.row.append(static_cast<size_t>(nparams + (stats ? static_cast<int>(vary.size()) + 1 : 0)), '\t');
    return result;
  }
  if (!fit_completed(outcome)) {
    result.row = failed_row(file, failure_message(ws, fe), nparams, vary, stats);
    return result;
  }
  result.fitted = outcome != FitOutcome::kAborted;
  result.values = ws.params.value;
  std::string row = field(file) + "\t" + fit_status_word(outcome) + "\t" +
                    std::to_string(iterations) + "\t" + number(ws.fit.error_value);
  for (int p = 1; p <= nparams; ++p) row += "\t" + number(ws.params.value[p]);
  if (stats) {
    for (int p : vary) {
      row += "\t";
      for (const ParameterStatistics& ps : statistics.parameters)
        if (ps.number == p && ps.error) row += number(*ps.error);
    }
    row += "\t";
    if (statistics.reduced_chi_square) row += number(*statistics.reduced_chi_square);
  }
  result.row = std::move(row);
  return result;
}

// ---- the table and the progress line ----

class TableWriter {
 public:
  TableWriter(FILE* out, const std::string& table_file) : out_(out), file_(table_file) {}
  void line(const std::string& text) {
    if (to_stdout()) {
      std::fprintf(out_, "%s\n", text.c_str());
      std::fflush(out_);
    } else {
      text_ += text + "\n";
    }
  }
  // Writes the table file (the rows so far, also after an interrupt).
  bool finish(Frontend& fe) {
    if (to_stdout()) return true;
    bool ok = replace_file(file_, [&](FILE* f) {
      return std::fwrite(text_.data(), 1, text_.size(), f) == text_.size();
    });
    if (!ok) fe.show_message("unable to write to " + file_);
    return ok;
  }

 private:
  bool to_stdout() const { return file_.empty() || file_ == "-"; }
  FILE* out_;
  std::string file_;
  std::string text_;
};

class Progress {
 public:
  Progress(bool shown, size_t total) : shown_(shown), total_(total), start_(Clock::now()) {}
  void update(size_t done, size_t failed) {
    if (!shown_) return;
    double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    double remaining = done == 0 ? 0 : elapsed / static_cast<double>(done) *
                                            static_cast<double>(total_ - done);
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
    table.line(r.row);
    count(tally, r);
    progress.update(tally.done, tally.failed);
  }
}

// ---- worker processes ----
//
// The parent hands out file numbers one at a time over each worker's task pipe
// (an int32, -1 to end) and reads back its rows over the result pipe (the
// number, a fitted flag byte, the row's length and bytes). A worker that dies
// gives its file a failed row and is replaced.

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
  int task_fd = -1;    // parent writes file numbers
  int result_fd = -1;  // parent reads rows
  int32_t file = -1;   // the file it is fitting, -1 when idle
  bool stop_sent = false;
};

[[noreturn]] void worker_main(Session& session, const std::vector<std::string>& files,
                              const Values& start, const std::vector<int>& vary, bool stats,
                              int task_fd, int result_fd,
                              std::atomic<std::atomic<bool>*>* abort_target) {
  install_worker_interrupt_handler();
  Workspace& ws = session.workspace();
  if (abort_target) abort_target->store(&ws.fit.abort_flag);
  int32_t index = -1;
  while (read_all(task_fd, &index, sizeof index) && index >= 0 &&
         static_cast<size_t>(index) < files.size()) {
    // A file handed out just before the stop is not started (an empty row).
    FileResult r;
    if (!interrupted()) r = fit_file(session, files[static_cast<size_t>(index)], start, vary, stats);
    uint8_t fitted = r.fitted ? 1 : 0;
    uint32_t length = static_cast<uint32_t>(r.row.size());
    if (!write_all(result_fd, &index, sizeof index) || !write_all(result_fd, &fitted, 1) ||
        !write_all(result_fd, &length, sizeof length) ||
        !write_all(result_fd, r.row.data(), r.row.size()))
      break;
  }
  _exit(0);
}

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool start_worker(Worker& w, std::vector<Worker>& all, Session& session,
                  const std::vector<std::string>& files, const Values& start,
                  const std::vector<int>& vary, bool stats,
                  std::atomic<std::atomic<bool>*>* abort_target) {
  int task[2], result[2];
  if (::pipe(task) != 0) return false;
  if (::pipe(result) != 0) {
    ::close(task[0]);
    ::close(task[1]);
    return false;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {task[0], task[1], result[0], result[1]}) ::close(fd);
    return false;
  }
  if (pid == 0) {
    for (Worker& other : all) {
      close_fd(other.task_fd);
      close_fd(other.result_fd);
    }
    ::close(task[1]);
    ::close(result[0]);
    worker_main(session, files, start, vary, stats, task[0], result[1], abort_target);
  }
  ::close(task[0]);
  ::close(result[1]);
  w.pid = pid;
  w.task_fd = task[1];
  w.result_fd = result[0];
  w.file = -1;
  w.stop_sent = false;
  return true;
}

std::string died_message(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status))
    return std::string("the worker process was ended by signal ") + std::to_string(WTERMSIG(status));
  return "the worker process ended";
}

void fit_in_workers(Session& session, const std::vector<std::string>& files, const Values& start,
                    const std::vector<int>& vary, const BatchOptions& o, int jobs,
                    TableWriter& table, Progress& progress, Tally& tally,
                    std::atomic<std::atomic<bool>*>* abort_target) {
  const int nparams = session.workspace().params.nparams;
  // A writer whose reader died must not end the parent.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old_pipe = {};
  sigaction(SIGPIPE, &ignore, &old_pipe);
  // Ctrl-C in the parent stops handing out files and is passed to the workers.
  std::atomic<bool> stop{false};
  InterruptScope scope(abort_target, &stop);

  std::vector<Worker> workers(static_cast<size_t>(std::max(1, std::min<int>(jobs, files.size()))));
  std::map<int32_t, std::string> rows;  // finished rows not yet printed
  int32_t next_file = 0, next_row = 0;
  const int32_t total = static_cast<int32_t>(files.size());
  for (Worker& w : workers)
    if (!start_worker(w, workers, session, files, start, vary, o.stats, abort_target)) w.pid = -1;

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
    const bool stopping = stop.load() || interrupted();
    // Hand out files to the idle workers.
    for (Worker& w : workers) {
      if (w.pid < 0 || w.file >= 0 || stopping || next_file >= total) continue;
      if (write_all(w.task_fd, &next_file, sizeof next_file)) w.file = next_file++;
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
        fds.push_back({w.result_fd, POLLIN, 0});
        busy.push_back(&w);
      }
    if (busy.empty()) {
      bool workers_left = false;
      for (const Worker& w : workers) workers_left = workers_left || w.pid > 0;
      if (stopping || next_file >= total || !workers_left) break;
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
      bool ok = read_all(w.result_fd, &index, sizeof index) && read_all(w.result_fd, &fitted, 1) &&
                read_all(w.result_fd, &length, sizeof length) && index == w.file;
      if (ok) {
        row.resize(length);
        ok = read_all(w.result_fd, row.data(), length);
      }
      if (ok) {
        w.file = -1;
        finished(index, std::move(row), fitted != 0);
        continue;
      }
      // The worker died on this file: its row says so, and a new worker takes its place.
      const int32_t file = w.file;
      close_fd(w.task_fd);
      close_fd(w.result_fd);
      std::string why = died_message(w.pid);
      w.pid = -1;
      w.file = -1;
      finished(file, failed_row(files[static_cast<size_t>(file)], why, nparams, vary, o.stats), false);
      if (!stop.load() && !interrupted())
        if (!start_worker(w, workers, session, files, start, vary, o.stats, abort_target)) w.pid = -1;
    }
  }
  if (next_row < total) tally.all_fitted = false;
  for (Worker& w : workers) {
    if (w.pid < 0) continue;
    close_fd(w.task_fd);  // the worker reads the end of its tasks and leaves
    close_fd(w.result_fd);
    ::waitpid(w.pid, nullptr, 0);
  }
  sigaction(SIGPIPE, &old_pipe, nullptr);
}

// A list to read: a regular file or a pipe (as "<(ls *.dat)" names one). A pipe
// that nobody writes to is at its end at once; a device could be endless or wait
// for a terminal, and a folder holds no lines.
UniqueFile open_list(const std::string& name, std::string& error) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "Cannot open file " + name;
    return UniqueFile();
  }
  struct stat info;
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode)) ||
      flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    error = name + ": a list of data files must be a regular file, a pipe or \"-\"";
    return UniqueFile();
  }
  FILE* f = ::fdopen(fd, "r");
  if (f == nullptr) {
    ::close(fd);
    error = "Cannot open file " + name;
  }
  return UniqueFile(f);
}

int processor_count() {
  long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

}  // namespace

std::optional<std::vector<std::string>> read_data_list(const std::string& name,
                                                       bool null_separated, std::string& error) {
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

int run_series(const BatchOptions& o, const std::string& program_dir, FILE* out,
               StderrFrontend& fe, std::atomic<std::atomic<bool>*>* abort_target) {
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
  session.set_look_beside_state(true);
  ws.settings.state_file_name = o.state_file;
  if (!session.state_file_exists(o.state_file)) {
    fe.show_message(kMsgCannotOpenState + o.state_file);
    return kExitFailure;
  }
  std::vector<int> vary;
  FitOptions state_options;
  if (int status = open_batch_workspace(o, session, fe, false, vary, state_options); status != kExitOk)
    return status;

  const Values start = ws.params.value;
  TableWriter table(out, o.table_file);
  table.line(header(ws.params.nparams, vary, o.stats));
  Progress progress(fe.progress_shown() && fe.terminal(), files.size());
  Tally tally;
  int jobs = o.jobs == 0 ? processor_count() : o.jobs;
  // Each fit of a chain starts from the one before: they run one after another.
  if (jobs <= 1 || o.chain || files.size() <= 1)
    fit_in_turn(session, files, start, vary, o, table, progress, tally, abort_target);
  else
    fit_in_workers(session, files, start, vary, o, jobs, table, progress, tally, abort_target);
  progress.finish();
  bool ok = table.finish(fe);
  return ok && tally.all_fitted && tally.failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace qvex
