// Data file reader: ASCII columns of numbers into a DataSet.
#pragma once

#include <memory>
#include <string>

#include "text/status.h"

namespace qvex {

struct DataSet;
class Workspace;

// Reads `path` into a new data set with three trailing columns added. Blank lines
// and lines that do not start like a number are skipped; commas count as blanks;
// the column count comes from the first numeric line; one column means y only.
std::unique_ptr<DataSet> read_data_file(const std::string& path, Status& status);

// Replaces the workspace's data set by the file's (under data_lock), copies the
// axis options, and tells the frontend. On failure the workspace has no data set.
Status load_data_file(Workspace& ws, const std::string& path);

}  // namespace qvex
