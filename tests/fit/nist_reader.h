// The NIST StRD nonlinear regression problem files: reader and digits of agreement.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace qvex::nist {

struct Problem {
  std::string name;
  std::vector<double> start1, start2, certified, certified_sd;
  double certified_rss = 0.0;
  std::vector<double> y, x, x2;  // x2 only for the two-predictor problem (Nelson)
};

// Reads a problem file as NIST publishes it: the parameter lines "bK = start1
// start2 value sd", the residual sum of squares, and the data block after the
// "Data:" line that names the columns (y first, then the predictors).
inline std::optional<Problem> read_problem(const std::string& path, const std::string& name) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  Problem p;
  p.name = name;
  std::string line;
  bool in_data = false;
  while (std::getline(in, line)) {
    if (in_data) {
      double v[3];
      int n = std::sscanf(line.c_str(), "%lf %lf %lf", &v[0], &v[1], &v[2]);
      if (n < 2) continue;
      p.y.push_back(v[0]);
      p.x.push_back(v[1]);
      if (n == 3) p.x2.push_back(v[2]);
      continue;
    }
    int k;
    double s1, s2, c, sd;
    if (std::sscanf(line.c_str(), " b%d = %lf %lf %lf %lf", &k, &s1, &s2, &c, &sd) == 5) {
      p.start1.push_back(s1);
      p.start2.push_back(s2);
      p.certified.push_back(c);
      p.certified_sd.push_back(sd);
      continue;
    }
    if (line.rfind("Residual Sum of Squares:", 0) == 0) {
      p.certified_rss = std::strtod(line.c_str() + 24, nullptr);
      continue;
    }
    char first[16] = "";
    if (line.rfind("Data:", 0) == 0 && std::sscanf(line.c_str() + 5, "%15s", first) == 1 &&
        std::string(first) == "y")
      in_data = true;
  }
  if (p.certified.empty() || p.y.empty()) return std::nullopt;
  if (!p.x2.empty() && p.x2.size() != p.y.size()) return std::nullopt;
  return p;
}

// The correct digits of `value` against `certified`: -log10 of the relative
// error, capped at 11 (the certified values carry 11 digits); 0 for no agreement.
inline double digits(double value, double certified) {
  if (!std::isfinite(value)) return 0.0;
  const double err = std::fabs(value - certified);
  if (err == 0.0) return 11.0;
  const double lre = certified != 0.0 ? -std::log10(err / std::fabs(certified)) : -std::log10(err);
  return std::clamp(lre, 0.0, 11.0);
}

// The fewest digits over all parameters.
inline double min_digits(const std::vector<double>& values, const std::vector<double>& certified) {
  double least = 11.0;
  for (size_t i = 0; i < certified.size(); ++i)
    least = std::min(least, i < values.size() ? digits(values[i], certified[i]) : 0.0);
  return least;
}

}  // namespace qvex::nist
