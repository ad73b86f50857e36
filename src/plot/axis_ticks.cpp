#include "plot/axis_ticks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "text/number_text.h"

namespace qvex {

namespace {

// log10 of the largest double and (about) of the smallest subnormal one.
constexpr double kLogMax = 308.25;
constexpr double kLogMin = -324;
// More ticks than this on one axis are never tried.
constexpr double kMaxTicks = 2000;
// Minor ticks appear when one decade is at least this long.
constexpr double kMinorDecadePx = 40;

double read_back(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

void trim_zeros(std::string& s) {
  if (s.find('.') == std::string::npos) return;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
}

// The steps 1, 2, 5 x 10^k in increasing order from the largest one not
// above `start`.
class NiceSteps {
 public:
  explicit NiceSteps(double start) {
    exponent_ = static_cast<int>(std::floor(std::log10(start)));
    const double decade = std::pow(10.0, exponent_);
    index_ = start >= 5 * decade ? 2 : start >= 2 * decade ? 1 : 0;
  }
  double value() const { return kMantissa[index_] * std::pow(10.0, exponent_); }
  void next() {
    if (++index_ == 3) {
      index_ = 0;
      ++exponent_;
    }
  }

 private:
  static constexpr double kMantissa[3] = {1, 2, 5};
  int exponent_ = 0;
  int index_ = 0;
};

// Places positions on the device and checks that labels keep apart.
struct Layout {
  const AxisSpec& spec;
  double lo, hi;  // ordered plot range

  double px(double at) const { return hi > lo ? (at - lo) / (hi - lo) * spec.length_px : 0; }
  double extent(const std::string& label) const { return spec.extent ? spec.extent(label) : 0; }
  bool apart(const std::vector<AxisTick>& ticks) const {
    const AxisTick* prev = nullptr;
    for (const AxisTick& t : ticks) {
      if (!t.major) continue;
      if (prev != nullptr &&
          px(t.at) - px(prev->at) < (extent(prev->label) + extent(t.label)) / 2 + spec.gap_px)
        return false;
      prev = &t;
    }
    return true;
  }
};

// The shortest "%.Ng" text that reads back as v exactly, with a short exponent.
std::string shortest_label(double v) {
  if (v == 0) return "0";
  std::string s;
  for (int p = 1; p <= 17; ++p) {  // 17 digits always read back
    s = format_text("%.*g", p, v);
    if (read_back(s) != v) continue;
    // within the fixed-form magnitudes, all digits before the point
    const double a = std::fabs(v);
    if (a >= 1e-4 && a < 1e6)
      s = format_text("%.*g", std::max(p, static_cast<int>(std::floor(std::log10(a))) + 1), v);
    break;
  }
  const size_t e = s.find('e');
  if (e == std::string::npos) return s;
  return s.substr(0, e) + "e" + std::to_string(std::atoi(s.c_str() + e + 1));
}

// Labels the ticks' values with the fewest decimals that keep neighbours
// apart and read back within a thousandth of a step.
void label_values(std::vector<AxisTick>& ticks, const std::vector<double>& values, double step) {
  double largest = 0;
  for (double v : values) largest = std::max(largest, std::fabs(v));
  const bool scientific = largest >= 1e6 || (largest > 0 && largest < 1e-4);
  std::vector<std::string> labels(values.size());
  for (int digits = 0; digits <= 17; ++digits) {
    bool good = true;
    for (size_t i = 0; i < values.size() && good; ++i) {
      labels[i] = tick_label(values[i], digits, scientific);
      good = std::fabs(read_back(labels[i]) - values[i]) <= step * 1e-3 &&
             (i == 0 || labels[i] != labels[i - 1]);
    }
    if (good || digits == 17) break;
  }
  for (size_t i = 0; i < ticks.size(); ++i) ticks[i].label = labels[i];
}

// Ticks at multiples of a nice step of the values in [vlo, vhi]; `at` maps a
// value to its plot coordinate. Empty when no step gives a tick.
std::vector<AxisTick> stepped_ticks(const Layout& layout, double vlo, double vhi,
                                    double (*at)(double)) {
  // overflow-free range
  const double range = vhi * 0.5 - vlo * 0.5;
  const double largest = std::max(std::fabs(vlo), std::fabs(vhi));
  const double room = std::max(2.0, layout.spec.length_px / 4);
  std::vector<AxisTick> best;
  for (NiceSteps steps(range / room * 2);; steps.next()) {
    const double step = steps.value();
    if (!std::isfinite(step)) break;
    if (step < largest * (4 * std::numeric_limits<double>::epsilon()))
      continue;  // beyond precision
    const double k_lo = std::ceil(vlo / step), k_hi = std::floor(vhi / step);
    if (k_hi - k_lo + 1 > kMaxTicks) continue;
    if (k_hi < k_lo) break;  // the step is past the range
    std::vector<AxisTick> ticks;
    std::vector<double> values;
    for (double k = k_lo; k <= k_hi; ++k) {
      const double v = k == 0 ? 0.0 : k * step;
      values.push_back(v);
      // a rounded log10 stays within the range
      ticks.push_back({std::clamp(at(v), layout.lo, layout.hi), true, {}});
    }
    label_values(ticks, values, step);
    best = std::move(ticks);
    if (best.size() <= 1 || layout.apart(best)) break;
  }
  return best;
}

double identity(double v) {
  return v;
}
double log_of(double v) {
  return std::log10(v);
}

std::string decade_label(int e) {
  if (e >= -4 && e <= 5) return tick_label(std::pow(10.0, e), std::max(0, -e), false);
  return "1e" + std::to_string(e);
}

std::vector<AxisTick> decade_ticks(const Layout& layout, double lo, double hi) {
  const int e_lo = static_cast<int>(std::ceil(lo)), e_hi = static_cast<int>(std::floor(hi));
  std::vector<AxisTick> ticks;
  int every = 1;
  for (NiceSteps steps(1);; steps.next()) {
    every = static_cast<int>(steps.value());
    ticks.clear();
    for (int e = e_lo; e <= e_hi; ++e)
      if (e % every == 0) ticks.push_back({static_cast<double>(e), true, decade_label(e)});
    if (ticks.size() <= 1 || layout.apart(ticks)) break;
  }
  if (every != 1 || layout.px(1) - layout.px(0) < kMinorDecadePx) return ticks;
  std::vector<AxisTick> all;
  for (int e = static_cast<int>(std::floor(lo)); e <= e_hi; ++e) {
    if (e >= e_lo) all.push_back({static_cast<double>(e), true, decade_label(e)});
    for (int m = 2; m <= 9; ++m) {
      const double at = e + std::log10(m);
      if (at >= lo && at <= hi) all.push_back({at, false, {}});
    }
  }
  return all;
}

}  // namespace

namespace {

// A header word as a name: without a comment mark before it ("#x") or a
// colon or comma after it ("y:").
std::string header_name(std::string word, bool first) {
  if (first) word.erase(0, word.find_first_not_of("#%;/"));
  while (!word.empty() && (word.back() == ':' || word.back() == ',')) word.pop_back();
  return word;
}

}  // namespace

AxisTitles axis_titles(const std::vector<std::string>& header_fields) {
  std::vector<std::string> names;
  for (const std::string& field : header_fields) {
    std::string name = header_name(field, names.empty());
    if (!name.empty()) names.push_back(std::move(name));
    if (names.size() == 2) break;
  }
  AxisTitles titles;
  if (names.size() < 2) return titles;
  titles.x = names[0];
  titles.y = names[1];
  return titles;
}

std::string tick_label(double v, int digits, bool scientific) {
  if (v == 0) return "0";
  std::string s = format_text(scientific ? "%.*e" : "%.*f", digits, v);
  std::string exponent;
  if (scientific) {
    const size_t e = s.find('e');
    exponent = "e" + std::to_string(std::atoi(s.c_str() + e + 1));
    s.resize(e);
  }
  trim_zeros(s);
  if (s == "-0") s = "0";
  return s + exponent;
}

std::vector<AxisTick> axis_ticks(const AxisSpec& spec) {
  double lo = std::min(spec.lo, spec.hi), hi = std::max(spec.lo, spec.hi);
  if (!std::isfinite(lo) || !std::isfinite(hi)) return {};
  if (spec.log_axis) {
    lo = std::max(lo, kLogMin);
    hi = std::min(hi, kLogMax);
    if (lo > hi) return {};
  }
  const Layout layout{spec, lo, hi};
  if (lo == hi) {
    const double v = spec.log_axis ? std::pow(10.0, lo) : lo;
    return {{lo, true, shortest_label(v)}};
  }
  std::vector<AxisTick> ticks;
  if (!spec.log_axis) {
    ticks = stepped_ticks(layout, lo, hi, identity);
  } else if (std::floor(hi) - std::ceil(lo) >= 1) {
    ticks = decade_ticks(layout, lo, hi);
  } else {
    ticks = stepped_ticks(layout, std::pow(10.0, lo), std::pow(10.0, hi), log_of);
  }
  if (!ticks.empty()) return ticks;
  // a range too narrow for any step: one tick in its middle
  const double mid = lo * 0.5 + hi * 0.5;
  return {{mid, true, shortest_label(spec.log_axis ? std::pow(10.0, mid) : mid)}};
}

}  // namespace qvex
