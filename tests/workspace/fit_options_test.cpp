// Fit options: the defaults and the validation messages.
#include "workspace/fit_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qvex {
namespace {

TEST(FitOptions, DefaultsAreValid) {
  EXPECT_TRUE(validate_fit_options(FitOptions{}).empty());
}

// Each case breaks a single field of a default FitOptions, so it depends on the defaults being
// valid: a faulty default would add a second problem to each case. NaN has its own entry because
// it compares false with any number, so a check written as fit_tolerance <= 0 would let it
// through.
TEST(FitOptions, EachBrokenConstraintNamesItsField) {
  struct Case {
    std::function<void(FitOptions&)> change;
    OptionField field;
    const char* message;
  } cases[] = {
      {[](FitOptions& o) { o.fit_tolerance = 0; }, OptionField::kFitTolerance,
       "fit_tolerance must be greater than 0"},
      {[](FitOptions& o) { o.fit_tolerance = std::nan(""); }, OptionField::kFitTolerance,
       "fit_tolerance must be greater than 0"},
      {[](FitOptions& o) { o.param_update = 0; }, OptionField::kParamUpdate,
       "param_update must be at least 1"},
      {[](FitOptions& o) { o.graph_update = -5; }, OptionField::kGraphUpdate,
       "graph_update must be at least 1"},
      {[](FitOptions& o) { o.max_no_iterations = 0; }, OptionField::kMaxNoIterations,
       "max_no_iterations must be at least 1"},
      {[](FitOptions& o) { o.residual_type = 5; }, OptionField::kResidualType,
       "residual_type must be 0 to 4"},
      {[](FitOptions& o) { o.data_colour = 8; }, OptionField::kDataColour,
       "data_colour must be 0 to 7"},
      {[](FitOptions& o) { o.fit_include_colour = -1; }, OptionField::kFitIncludeColour,
       "fit_include_colour must be 0 to 7"},
      {[](FitOptions& o) { o.fit_exclude_colour = 9; }, OptionField::kFitExcludeColour,
       "fit_exclude_colour must be 0 to 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FitOptions o;
    c.change(o);
    const auto problems = validate_fit_options(o);
    // This has to be an ASSERT: on an empty result the next lines would index past the end.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].field, c.field);
    EXPECT_EQ(problems[0].message, c.message);
  }
}

// The fields are broken in the reverse of the expected order, max_no_iterations first, so a list
// that followed the order of assignment would fail. Both problems must be reported, which rules
// out stopping at the first one.
TEST(FitOptions, AllProblemsAreListedInFieldOrder) {
  FitOptions o;
  o.max_no_iterations = -1;
  o.fit_tolerance = -1;
  const auto problems = validate_fit_options(o);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0].field, OptionField::kFitTolerance);
  EXPECT_EQ(problems[1].field, OptionField::kMaxNoIterations);
}

}  // namespace
}  // namespace qvex
