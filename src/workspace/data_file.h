// Data file reader: ASCII columns of numbers into a DataSet.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "text/status.h"

namespace qvex {

struct DataSet;
class Workspace;

// The widest file a data set holds: ncols (file columns + 3) is 16-bit.
inline constexpr int kMaxDataColumns = 32764;
// The most cells (ncols x npoints doubles, 1 GiB) a data set may have; a larger
// one is refused with "out of memory" before anything is allocated.
inline constexpr size_t kMaxDataCells = size_t{1} << 27;

// What the reader's rules filled in or left out: words that do not convert
// (read as 0.0), numeric lines with fewer words than the first one (the rest
// 0.0), rows skipped because a cell reads as not-a-number ("nan"), and a first
// numeric-looking line none of whose words is a number ("2theta,intensity"),
// skipped as a header. Lines count from 1 over every line of the file.
struct DataFileNotes {
  size_t bad_cells = 0;
  size_t first_bad_line = 0;
  size_t short_rows = 0;
  size_t first_short_line = 0;
  size_t nan_rows = 0;
  size_t first_nan_line = 0;
  size_t header_line = 0;  // the skipped header line, 0 when there was none
  std::string header;      // its text
  // The words of the header above the data: the skipped header line, else the
  // last line before the first row that does not start like a number (commas
  // and white space separate them). Empty when there is neither.
  std::vector<std::string> header_fields;
};

// The warnings of a load, one line each, for the user: each begins with `path`.
std::vector<std::string> data_file_warnings(const std::string& path, const DataFileNotes& notes);

// Whether the first block of the file is plainly not text: it holds a NUL byte,
// or more than a tenth of its bytes are control bytes other than white space.
// (The reader itself reads such a file by its rules; the command-line tools
// refuse it with "not an ascii file".) False when the file cannot be read.
bool looks_binary(const std::string& path);

// Reads `path` into a new data set with three trailing columns added. Blank lines
// and lines that do not start like a number are skipped; commas count as blanks;
// the column count comes from the first numeric line; one column means y only.
// A first numeric-looking line without a single number among its words is a
// header and skipped, and so is every row with a not-a-number cell. A numeric
// line with a semicolon and a comma between digits ("1,5;2,7") is written with
// decimal commas, which would read as other numbers: the read fails with
// "decimal commas are not read (line N "...")" and what to write instead.
// The file is read in blocks, twice: memory is the data set and about a megabyte
// (about twice the longest line when a line is longer). A file wider than
// kMaxDataColumns fails with "too many data columns".
// `notes`, when given, receives what the rules filled in.
std::unique_ptr<DataSet> read_data_file(const std::string& path, Status& status,
                                        DataFileNotes* notes = nullptr);

struct FitOptions;

inline constexpr const char* kFmtDataColumns = "data file has only %d columns";

// Whether `options` choose columns (x column, y column or extra columns given).
bool columns_chosen(const FitOptions& options);

// Builds the data set of the chosen columns from `data` as read: x (file column
// 0 unless given), y (1 unless given), the extra columns given (none unless
// given: the fit function sees only what was picked), then the standard
// deviation column when the objective reads it and it is not among them (to a
// fit function it is one more extra column, as in a file of those columns). A column is a number
// counted from 0 or a name of `header`; a number beyond the file fails with "data file has only N
// columns", an unknown name with "no column named "NAME"". `data` is left as it was on failure.
Status choose_columns(DataSet& data, const FitOptions& options,
                      const std::vector<std::string>& header);

// Replaces the workspace's data set by the file's (under data_lock), copies the
// axis options, picks the chosen columns, and tells the frontend. On failure the workspace has no
// data set.
Status load_data_file(Workspace& ws, const std::string& path, DataFileNotes* notes = nullptr);

}  // namespace qvex
