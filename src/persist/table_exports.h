// Exports for other tools: the full-precision results table and a gnuplot script that plots it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "text/status.h"

namespace qvex {

class Workspace;

// One header line "x\ty\tfit\tresidual\tused", then one row per point in "%.17g":
// x and y as the file gave them, the fit column, fit - y, and 1 when the regions
// use the point (0 when they exclude it). Empty without a data set.
std::string results_tsv_text(const Workspace& ws);
// The same with "used" from `used` (one flag per point, as the objective
// counts the points; a missing flag is 0).
std::string results_tsv_text(const Workspace& ws, const std::vector<uint8_t>& used);

// A gnuplot script that reads `tsv_name` (a table as above) and plots the data as
// points, the fit over the used points as a line in the include colour, and the
// fit over the excluded points in the exclude colour, on the workspace's axes
// (logarithmic where the options say so). With `beside_script` a relative
// `tsv_name` is taken from the script's own folder, wherever gnuplot runs.
std::string gnuplot_script_text(const Workspace& ws, const std::string& tsv_name,
                                bool beside_script = false);

}  // namespace qvex
