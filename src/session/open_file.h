// Opening a file named on the window's command line or dropped on it: a state
// file is restored, any other file is loaded as data.
#pragma once

#include <string>

#include "text/status.h"

namespace qvex {

class Session;

// The extension the window's file dialogs offer for state files (".ini" and
// every other name work as well).
inline constexpr const char* kStateFileExtension = ".qvex";

enum class FileKind { kState, kData };

// A state file is a file whose name ends in ".qvex" or ".ini", or one of whose
// first lines (within 4 KiB) begins with a key only a state file has ("data
// file name ", "custom dll file name ", "interp function file name "), as the
// desktop's MIME type tells them apart. Anything else is taken for data.
FileKind file_kind(const std::string& path);

// Whether the window's one command-line argument names a data file rather
// than the state file: a file without state keys (file_kind) with a line that
// reads as numeric columns (it starts like a number, as the data reader sees
// it) within its first 4 KiB. Anything else, a missing file included, is the
// state file, as always.
bool is_data_argument(const std::string& path);

// A state file as "~Restore Saved State..." with that file chosen; anything
// else as "~New Datafile..." with it. Returns the command's status (the
// session has shown its failure already).
Status open_file(Session& session, const std::string& path);

}  // namespace qvex
