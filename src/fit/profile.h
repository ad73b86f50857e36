// Profile-likelihood intervals: where the objective, minimised over the other
// varied parameters, rises by a chosen level as one parameter moves from its best value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "workspace/workspace.h"

namespace qvex {

// How one end of a profile interval was found.
enum class ProfileEnd : uint8_t {
  kFound,     // the objective crossed the level
  kLimit,     // the parameter reached its limit first: the interval is open there
  kNotFound,  // no crossing within the steps allowed (a flat profile)
  kFailed,    // an evaluation failed (the fit function, an abort, a non-finite residual)
};

// One evaluated point of the profile: the parameter's value and the rise of
// the chi-square (sum of squared weighted residuals) over its minimum.
struct ProfilePoint {
  double value = 0.0;
  double rise = 0.0;
};

struct ProfileResult {
  int number = 0;             // the parameter profiled
  double best = 0.0;          // its value at the fit's best point
  double lo = 0.0, hi = 0.0;  // the ends: the crossing, or the limit, or -inf/+inf when not found
  ProfileEnd lower = ProfileEnd::kNotFound, upper = ProfileEnd::kNotFound;
  // The lowest rise seen below zero, when the profile found a point better than
  // the fit's (the fit had not converged): the value there.
  std::optional<double> better_at;
  std::vector<ProfilePoint> curve;  // every point evaluated, in order of value
};

// What a profile needs besides the workspace.
struct ProfileSetup {
  std::vector<int> varied;           // the varied parameters, in marking order
  double chi_square = 0.0;           // the minimum (at the best point, value[] now)
  double level = 3.841458820694124;  // the rise that ends the interval
  // A first step for each varied parameter (by position in `varied`): its
  // standard error when known, else 0 (the increment is taken).
  std::vector<double> scale;
  int max_steps = 60;  // per side, before the crossings are refined
  // Which sides: -1 the lower only, 1 the upper only, 0 both (a side left out
  // stays kNotFound at -inf or inf, for merge_profile_sides).
  int side = 0;
};

// The lower side of `lower` and the upper side of `upper` (two halves of one
// parameter's profile, computed apart) as one result.
ProfileResult merge_profile_sides(const ProfileResult& lower, const ProfileResult& upper);

// The rise levels of the intervals: the square of the normal quantile of
// `confidence` (1 for 68.27%, 3.84 for 95%), times `reduced_chi_square` when
// the errors are scaled (the sigmas are relative).
double profile_level(double confidence, bool scaled, double reduced_chi_square);

// Profiles parameter `number` (one of setup.varied): steps it away from its best
// value on each side, and at each step fits the other varied parameters by
// Levenberg-Marquardt (warm-started from the step before), until the
// chi-square has risen by setup.level; the crossings are then refined by
// regula falsi with the same refits. The workspace's masks must be those of the
// fit, value[] its best point and no parameter marked; afterwards value[] is as
// before and nothing is marked. The abort flag ends the profile (kFailed).
ProfileResult profile_parameter(Workspace& ws, FitProvider& provider, const ProfileSetup& setup,
                                int number);

// The notes a result calls for, as "P<i>: ..." texts: an end at a limit ("no
// upper bound below its limit") or not found, a failed side, a point below the
// fit's minimum, and a side that differs from the covariance interval
// value -+ z * error by more than 10% of its half-width (error: the standard
// error, when there is one).
std::vector<std::string> profile_notes(const ProfileResult& r, std::optional<double> error,
                                       double z);

// An exact text form of a result (hexadecimal floating point), to pass it
// between processes; from_text gives false for text that is not one.
std::string profile_to_text(const ProfileResult& r);
bool profile_from_text(const std::string& text, ProfileResult& r);

}  // namespace qvex
