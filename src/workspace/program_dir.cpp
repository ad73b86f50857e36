/*
 * Finds the program's directory by resolving the Linux link /proc/self/exe and cutting off the
 * file name.
 */
#include "workspace/program_dir.h"

#include <unistd.h>

#include <array>

namespace qvex {

std::string program_directory() {
  std::array<char, 4096> buf{};
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return {};
  // readlink writes no terminating NUL, so the length must come from n.
  std::string path(buf.data(), static_cast<size_t>(n));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace qvex
