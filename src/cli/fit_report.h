// qvex-fit's output: the statistics lines, the notes, and the whole result as JSON.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fit/fit_stats.h"
#include "workspace/workspace.h"

namespace qvex {

// The statistics lines after the parameter lines: "points N", "dof N",
// "chi-square %.17g", "reduced-chi-square %.17g", "r-squared %.17g", "aic %.17g",
// "bic %.17g", "errors scaled by reduced chi-square" or "errors absolute", then per
// varied parameter i (in parameter order) "E<i> %.17g" and "CI<i> %.17g %.17g",
// then per pair i < j "R<i>,<j> %.6f". A figure that is missing (a note says
// why) has no line.
std::string statistics_lines(const FitStatistics& st);

// Every note as "note: " + its text, one per line.
std::string note_lines(const FitStatistics& st);

// What the JSON result holds besides the workspace.
// A parameter's label as a person reads it: without the state file's "//"
// comment marker and the blanks around it.
std::string label_text(const std::string& label);

struct JsonResult {
  const char* status = "";  // how the fit ended (fit_ending.h), "evaluated" for --evaluate
  int32_t iterations = 0;
  const char* objective = "";
  const char* method = nullptr;               // null for an evaluation
  std::vector<int> varied;                    // parameter numbers
  const FitStatistics* statistics = nullptr;  // null: no "statistics" member
  const std::string* profile = nullptr;       // a JSON object, or null: no "profile" member
  const std::string* bootstrap = nullptr;     // the same for "bootstrap"
};

// The result as one JSON object (see qvex-fit --help), with a final newline.
std::string result_json(const Workspace& ws, const JsonResult& r);

// A JSON string literal of `text` (quotes, backslashes and control characters escaped).
std::string json_string(const std::string& text);
// A JSON number with "%.17g", or null when it is not finite.
std::string json_number(double v);

}  // namespace qvex
