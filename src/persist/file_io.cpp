#include "persist/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>

namespace qvex {
namespace {

constexpr int kTempAttempts = 32;

UniqueFile open_plain(const std::string& name) {
  return UniqueFile(open_text_file(name));
}

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr int kMaxLinkHops = 40;  // as many as the kernel follows

// The file a write to `path` must replace: the target of a symbolic link, so that
// the link stays a link, followed link by link so that a link to a file that does
// not exist yet names the file to create. Empty for a loop of links.
std::string resolved_target(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st;
    if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    char buf[PATH_MAX];
    const ssize_t n = readlink(current.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return current;
    const std::string link(buf, static_cast<size_t>(n));
    current = link.front() == '/' ? link : directory_of(current) + "/" + link;
  }
  return {};
}

// SIGINT, SIGTERM and SIGHUP wait while a file is replaced, so that an
// interrupt finds either the old file or the new one and no temporary file.
class DeferredInterrupts {
 public:
  DeferredInterrupts() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    blocked_ = pthread_sigmask(SIG_BLOCK, &set, &saved_) == 0;
  }
  ~DeferredInterrupts() {
    if (blocked_) pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  DeferredInterrupts(const DeferredInterrupts&) = delete;
  DeferredInterrupts& operator=(const DeferredInterrupts&) = delete;

 private:
  sigset_t saved_;
  bool blocked_ = false;
};

// Creates a new file beside `target` that no other process has open.
int create_temporary(const std::string& target, std::string& temp_path) {
  std::string dir = directory_of(target);
  std::string base = base_of(target);
  std::random_device random;
  for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", static_cast<unsigned>(random()));
    temp_path = dir + "/." + base + suffix;
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

void sync_directory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// A character device (/dev/null, a terminal) is written where it is; it is
// opened without waiting, and anything else found there instead (a pipe that
// took its place) is refused.
bool write_to_device(const std::string& path, const std::function<bool(FILE*)>& write) {
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || flags < 0 ||
      fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return false;
  }
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    return false;
  }
  bool ok = write(f) && std::fflush(f) == 0;
  return std::fclose(f) == 0 && ok;
}

// Writes, flushes and syncs the temporary file; closes it in every case.
bool fill_temporary(int fd, const std::function<bool(FILE*)>& write) {
  FILE* f = fdopen(fd, "w");
  if (f == nullptr) {
    close(fd);
    return false;
  }
  bool ok = write(f) && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  return std::fclose(f) == 0 && ok;
}

}  // namespace

UniqueFile open_for_reading(const std::string& name, const std::string& program_dir) {
  UniqueFile f = open_plain(name);
  if (f || name.empty() || name.front() == '/' || program_dir.empty()) return f;
  std::string in_program_dir = program_dir;
  if (in_program_dir.back() != '/') in_program_dir.push_back('/');
  return open_plain(in_program_dir + name);
}

std::optional<TextList> read_keyed_file(const std::string& name, const std::string& program_dir,
                                        std::string& message) {
  UniqueFile f = open_for_reading(name, program_dir);
  if (!f) return TextList();
  return read_keyed_stream(f.get(), message);
}

std::optional<TextList> read_keyed_stream(FILE* file, std::string& message) {
  int first = std::fgetc(file);
  if (first == EOF) return TextList();
  std::ungetc(first, file);
  return read_text_file(message, file, 0, 0);
}

bool file_replaceable(const std::string& path) {
  if (path.empty()) return false;
  const std::string target = resolved_target(path);
  if (target.empty()) return false;
  struct stat old;
  if (stat(target.c_str(), &old) == 0) {
    if (S_ISCHR(old.st_mode)) return access(target.c_str(), W_OK) == 0;
    if (!S_ISREG(old.st_mode) || access(target.c_str(), W_OK) != 0) return false;
  }
  // The temporary file is made beside the target.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  struct stat dir;
  return stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) &&
         access(folder.c_str(), W_OK | X_OK) == 0;
}

bool replace_file(const std::string& path, const std::function<bool(FILE*)>& write) {
  if (path.empty()) return false;
  const std::string target = resolved_target(path);
  if (target.empty()) return false;
  struct stat old;
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists && S_ISCHR(old.st_mode)) return write_to_device(target, write);
  // A pipe would wait for a reader, a socket or a directory cannot take a file.
  if (exists && !S_ISREG(old.st_mode)) return false;
  // Writing must fail where opening the file for writing would.
  if (exists && access(target.c_str(), W_OK) != 0) return false;

  const DeferredInterrupts defer;
  std::string temp;
  int fd = create_temporary(target, temp);
  if (fd < 0) return false;
  if (exists) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only a privileged process may give the file away; ours keeps our owner.
    }
    fchmod(fd, old.st_mode & 07777);
  }
  if (!fill_temporary(fd, write) || std::rename(temp.c_str(), target.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  sync_directory(directory_of(target));
  return true;
}

}  // namespace qvex
