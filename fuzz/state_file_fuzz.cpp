// Fuzz target: the state and window settings readers on arbitrary bytes, and the
// writer's fixed point: what is written after reading any input reads back and
// writes again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "persist/file_io.h"
#include "persist/state_file.h"
#include "persist/window_settings.h"
#include "workspace/workspace.h"

namespace {

qvex::KeyedLines read_lines(const std::string& bytes, qvex::KeySet keys) {
  qvex::KeyedLines lines(std::move(keys));
  if (bytes.empty()) return lines;
  FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  if (f == nullptr) return lines;
  std::string message;
  std::optional<qvex::TextList> text = qvex::read_keyed_stream(f, message);
  std::fclose(f);
  if (!text) __builtin_trap();  // only memory exhaustion may fail
  lines.assign(std::move(*text));
  return lines;
}

std::string written(qvex::KeyedLines& lines) {
  char* buf = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buf, &size);
  if (f == nullptr) return {};
  if (!qvex::write_text_file(lines.lines(), f).ok()) __builtin_trap();
  std::fclose(f);
  std::string out(buf, size);
  std::free(buf);
  return out;
}

// Reads `bytes` as a state file into a fresh workspace and sets the keys back.
std::string read_and_write(const std::string& bytes) {
  qvex::Workspace ws;
  qvex::KeyedLines lines = read_lines(bytes, qvex::state_keys());
  if (!qvex::apply_state_keys(qvex::state_parts(ws), lines).ok()) __builtin_trap();
  if (ws.params.nparams < 0 || ws.params.nparams > qvex::MAX_PARAMS) __builtin_trap();
  if (ws.params.nparams != ws.params.param_list.count()) __builtin_trap();
  if (ws.settings.data_file_name.size() > qvex::kMaxValueText) __builtin_trap();
  if (!(ws.settings.options.fit_tolerance > 0) || ws.settings.options.param_update < 1)
    __builtin_trap();
  qvex::set_state_keys(qvex::state_parts(ws), lines);
  return written(lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string first = read_and_write(bytes);
  if (read_and_write(first) != first) __builtin_trap();

  qvex::WindowPlacement p;
  qvex::KeyedLines window = read_lines(bytes, qvex::window_keys());
  qvex::lookup_short(window, "win x pos ", p.win_x, "0");
  qvex::lookup_short(window, "param win y pos ", p.param_win_y, "0");
  return 0;
}
