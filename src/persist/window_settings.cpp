/*
 * Loads and stores the six window placement values as keyed lines of a small text file. One table
 * ties each key to its field and default, and the key set, the reader and the writer all walk it,
 * so the three agree on the keys. The writer starts from the file's current lines and sets just
 * its own keys before the file is replaced.
 */
#include "persist/window_settings.h"

#include <array>
#include <cstdio>

#include "persist/file_io.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// The member pointer lets one loop reach a different int16_t field for each row.
struct WindowKey {
  const char* key;
  int16_t WindowPlacement::*field;
  const char* default_text;
};

// Read and written in this order.
constexpr std::array<WindowKey, 6> kWindowKeys = {{
    {"win x pos ", &WindowPlacement::win_x, "0"},
    {"win y pos ", &WindowPlacement::win_y, "0"},
    {"win width ", &WindowPlacement::win_width, "400"},
    {"win height ", &WindowPlacement::win_height, "300"},
    {"param win x pos ", &WindowPlacement::param_win_x, "0"},
    {"param win y pos ", &WindowPlacement::param_win_y, "0"},
}};

}  // namespace

KeySet window_keys() {
  KeySet keys;
  for (const WindowKey& k : kWindowKeys) keys.plain.emplace_back(k.key);
  return keys;
}

Status read_window_settings(WindowPlacement& placement, const std::string& file,
                            const std::string& program_dir) {
  std::string message;
  std::optional<TextList> text = read_keyed_file(file, program_dir, message);
  if (!text) return Status::failure(message);
  KeyedLines lines(window_keys());
  lines.assign(std::move(*text));
  for (const WindowKey& k : kWindowKeys)
    lookup_short(lines, k.key, placement.*k.field, k.default_text);
  return Status::success();
}

Status write_window_settings(const WindowPlacement& placement, const std::string& file,
                             const std::string& program_dir) {
  if (placement.placement_unchanged) return Status::success();
  // Built up front because a failed read, a failed set and a failed replace all report this same
  // status.
  const Status cannot_write = Status::failure("unable to write to " + file);
  std::string message;
  std::optional<TextList> text = read_keyed_file(file, program_dir, message);
  if (!text) return cannot_write;
  KeyedLines lines(window_keys());
  lines.assign(std::move(*text));
  for (const WindowKey& k : kWindowKeys) {
    // The longest int16_t text is "-32768", six characters plus the terminator, so 16 bytes are
    // enough.
    char value[16];
    std::snprintf(value, sizeof value, "%d", placement.*k.field);
    if (lines.set(k.key, value) == nullptr) return cannot_write;
  }
  bool ok = replace_file(file, [&](FILE* f) { return write_text_file(lines.lines(), f).ok(); });
  return ok ? Status::success() : cannot_write;
}

}  // namespace qvex
