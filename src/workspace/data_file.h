// Data file reader: ASCII columns of numbers into a DataSet.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "text/status.h"

namespace qvex {

struct DataSet;
class Workspace;

// The widest file a data set holds: ncols (file columns + 3) is 16-bit.
inline constexpr int kMaxDataColumns = 32764;
// The most cells (ncols x npoints doubles, 1 GiB) a data set may have; a larger
// one is refused with "out of memory" before anything is allocated.
inline constexpr size_t kMaxDataCells = size_t{1} << 27;

// What the reader's rules filled in: words that do not convert (read as 0.0)
// and numeric lines with fewer words than the first one (the rest 0.0), with
// the first line (from 1, counting every line of the file) where each was seen.
struct DataFileNotes {
  size_t bad_cells = 0;
  size_t first_bad_line = 0;
  size_t short_rows = 0;
  size_t first_short_line = 0;
};

// Whether the first block of the file is plainly not text: it holds a NUL byte,
// or more than a tenth of its bytes are control bytes other than white space.
// (The reader itself reads such a file by its rules; the command-line tools
// refuse it with "not an ascii file".) False when the file cannot be read.
bool looks_binary(const std::string& path);

// Reads `path` into a new data set with three trailing columns added. Blank lines
// and lines that do not start like a number are skipped; commas count as blanks;
// the column count comes from the first numeric line; one column means y only.
// The file is read in blocks, twice: memory is the data set and about a megabyte
// (about twice the longest line when a line is longer). A file wider than
// kMaxDataColumns fails with "too many data columns".
// `notes`, when given, receives what the rules filled in.
std::unique_ptr<DataSet> read_data_file(const std::string& path, Status& status,
                                        DataFileNotes* notes = nullptr);

// Replaces the workspace's data set by the file's (under data_lock), copies the
// axis options, and tells the frontend. On failure the workspace has no data set.
Status load_data_file(Workspace& ws, const std::string& path, DataFileNotes* notes = nullptr);

}  // namespace qvex
