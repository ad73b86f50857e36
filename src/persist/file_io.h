// Finding the program's files, reading keyed files, and replacing files without risk.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "text/status.h"
#include "text/text_list.h"

namespace qvex {

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// Opens `name` for reading as it is or, when that fails and the name is relative,
// as `program_dir` + "/" + `name`. Null when neither opens (a directory does not).
UniqueFile open_for_reading(const std::string& name, const std::string& program_dir);

// The lines of a keyed file, found as open_for_reading finds it. A missing or empty
// file gives an empty TextList. Fails (no value, message set) only when memory runs out.
std::optional<TextList> read_keyed_file(const std::string& name, const std::string& program_dir,
                                        std::string& message);
// The same for an open stream; an empty stream gives an empty TextList.
std::optional<TextList> read_keyed_stream(FILE* file, std::string& message);

// Replaces the file at `path` by what `write` puts into the stream it is given, so
// that a crash, a kill or a full disk leaves either the old file or the new one:
// the content goes to a temporary file beside the target, is flushed to the disk,
// and is renamed over the target, which keeps its permissions (and its owner, when
// the process may set it). A symbolic link is followed and stays, also when its
// target does not exist yet (the target is created). A file that may not be
// written is left alone, as is the directory when the write fails. A character
// device (/dev/null) is written in place; any other target that is not a regular
// file (a pipe, a socket, a directory) is refused without waiting. Interrupt
// signals (SIGINT, SIGTERM, SIGHUP) of the calling thread wait until the file is
// replaced or the temporary file removed.
// `write` returns false when it could not write everything.
bool replace_file(const std::string& path, const std::function<bool(FILE*)>& write);

// Whether replace_file could replace `path` now (its folder exists and may be
// written, the file itself may be written and is a regular file or a
// character device, or is not there yet): a check before work that takes long,
// so that its result is not lost afterwards.
bool file_replaceable(const std::string& path);

}  // namespace qvex
