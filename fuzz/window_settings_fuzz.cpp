// Fuzz target: the window settings reader on an arbitrary "qvex.cfg", and its
// writer: a changed placement written into the file's lines reads back as the
// same placement, and writing it again gives the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "persist/window_settings.h"
#include "workspace/workspace.h"

namespace {

std::string slurp(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool same(const qvex::WindowPlacement& a, const qvex::WindowPlacement& b) {
  return a.win_x == b.win_x && a.win_y == b.win_y && a.win_width == b.win_width &&
         a.win_height == b.win_height && a.param_win_x == b.param_win_x &&
         a.param_win_y == b.param_win_y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/qvex_fuzz_cfg_" + std::to_string(getpid()) + ".cfg";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  qvex::WindowPlacement read;
  if (!qvex::read_window_settings(read, path, "").ok()) __builtin_trap();

  // Move every window by an amount taken from the input, then save.
  qvex::WindowPlacement moved = read;
  const int16_t delta = static_cast<int16_t>(size != 0 ? data[0] * 257 : 1);
  moved.win_x = static_cast<int16_t>(moved.win_x + delta);
  moved.win_height = static_cast<int16_t>(moved.win_height - delta);
  moved.param_win_y = static_cast<int16_t>(moved.param_win_y ^ delta);
  moved.placement_unchanged = false;
  if (!qvex::write_window_settings(moved, path, "").ok()) __builtin_trap();
  const std::string first = slurp(path);

  qvex::WindowPlacement back;
  if (!qvex::read_window_settings(back, path, "").ok()) __builtin_trap();
  if (!same(back, moved)) __builtin_trap();
  if (!qvex::write_window_settings(moved, path, "").ok()) __builtin_trap();
  if (slurp(path) != first) __builtin_trap();
  return 0;
}
