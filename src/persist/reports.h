// Reports: the results table, the parameter file and the plot script for Ardex.
#pragma once

#include <string>

#include "text/status.h"

namespace qvex {

class Workspace;

// Status code of a report that could not be made.
inline constexpr int kReportFailed = -1;

// The texts of the three reports. The results table and the plot script need a data
// set (an empty text without one). The plot script calls the objective selected by
// residual_type, through the workspace's table, for its "Summed Residual" line.
std::string results_text(const Workspace& ws);
std::string parameters_text(const Workspace& ws);
std::string plot_script_text(const Workspace& ws);

// Each creates or replaces output_file_name with its report (see replace_file).
// Failures, status kReportFailed: "no data loaded" (results and plot script without
// a data set; no file is made) and "unable to write to " + output_file_name.
Status write_results(const Workspace& ws);
Status write_parameters(const Workspace& ws);
Status write_plot_script(const Workspace& ws);
// The same into `path`, whatever output_file_name says ("unable to write to " + path).
Status write_results(const Workspace& ws, const std::string& path);
Status write_parameters(const Workspace& ws, const std::string& path);
Status write_plot_script(const Workspace& ws, const std::string& path);

}  // namespace qvex
