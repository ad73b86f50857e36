// DataSet: one loaded data set, a column-major matrix of the file columns and the
// three columns a fit writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qvex {

// Columns 0 x, 1 y, 2..ncols-4 the additional file columns, then the fit,
// shown-fit and mask columns. Nothing here assumes it is the only data set: the
// Workspace holds the current one, and whatever takes a DataSet works on that
// one alone.
//
// Invariants: ncols >= 5 and npoints >= 2 once read; values holds
// ncols * npoints doubles. The fit column is the fit function's scratch space
// (rewritten on every evaluation). The shown-fit column and the mask column are
// what the plot draws while a fit may run on another thread: they are written
// only under FitShared::shown_fit_lock. Creating and releasing a DataSet happens
// under FitShared::data_lock.
struct DataSet {
  int32_t npoints = 0;
  int16_t ncols = 0;
  std::vector<double> values;  // ncols * npoints; column c, point i at c*npoints + i
  bool x_log = false;
  bool y_log = false;
  // When the columns were chosen from a wider or reordered file: the file column
  // of each data column 0..ncols-4, and the file's column count. Empty: data
  // column c is file column c.
  std::vector<int32_t> file_columns;
  int32_t file_width = 0;

  int fit_col() const { return ncols - 3; }
  int shown_fit_col() const { return ncols - 2; }
  int mask_col() const { return ncols - 1; }
  int nadd() const { return ncols - 5; }
  double* column(int c) { return values.data() + static_cast<size_t>(c) * npoints; }
  const double* column(int c) const { return values.data() + static_cast<size_t>(c) * npoints; }
};

}  // namespace qvex
