/*
 * Checks fit options against fixed ranges and gathers a field and message for each constraint that
 * fails, without stopping at the first, so an empty result means that all of them held.
 */
#include "workspace/fit_options.h"

namespace qvex {
namespace {

// Both counts are exclusive upper bounds: with 5 kinds, 4 passes and 5 fails. The messages below
// spell out the highest value by hand, so change them together.
constexpr int kObjectiveKinds = 5;
constexpr int kColours = 8;

// Adds a problem when `holds` is false: one constraint per call.
void require(std::vector<OptionProblem>& problems, bool holds, OptionField field,
             const char* message) {
  if (!holds) problems.push_back({field, message});
}

}  // namespace

std::vector<OptionProblem> validate_fit_options(const FitOptions& o) {
  std::vector<OptionProblem> p;
  // written so that a NaN tolerance fails too
  require(p, o.fit_tolerance > 0, OptionField::kFitTolerance,
          "fit_tolerance must be greater than 0");
  require(p, o.param_update >= 1, OptionField::kParamUpdate, "param_update must be at least 1");
  require(p, o.graph_update >= 1, OptionField::kGraphUpdate, "graph_update must be at least 1");
  require(p, o.max_no_iterations >= 1, OptionField::kMaxNoIterations,
          "max_no_iterations must be at least 1");
  require(p, o.residual_type >= 0 && o.residual_type < kObjectiveKinds, OptionField::kResidualType,
          "residual_type must be 0 to 4");
  require(p, o.data_colour >= 0 && o.data_colour < kColours, OptionField::kDataColour,
          "data_colour must be 0 to 7");
  require(p, o.fit_include_colour >= 0 && o.fit_include_colour < kColours,
          OptionField::kFitIncludeColour, "fit_include_colour must be 0 to 7");
  require(p, o.fit_exclude_colour >= 0 && o.fit_exclude_colour < kColours,
          OptionField::kFitExcludeColour, "fit_exclude_colour must be 0 to 7");
  // The "0 to 2" in the message does not follow kFitMethodCount by itself.
  require(p, o.fit_method >= 0 && o.fit_method < kFitMethodCount, OptionField::kFitMethod,
          "fit_method must be 0 to 2");
  // Column choices are not checked here, since their limit is the loaded file's width;
  // choose_columns tests them.
  return p;
}

}  // namespace qvex
