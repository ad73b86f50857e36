// Small data sets and an outline recorder for the plot tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <ostream>

#include "plot/draw_plan.h"
#include "plot/plot_state.h"
#include "workspace/workspace.h"

namespace qvex {

// x and y columns as given, no additional columns; fit, shown fit and mask 0.
inline std::unique_ptr<DataSet> make_data(const std::vector<double>& x,
                                          const std::vector<double>& y) {
  auto d = std::make_unique<DataSet>();
  d->npoints = static_cast<int32_t>(x.size());
  d->ncols = 5;
  d->values.assign(static_cast<size_t>(5) * x.size(), 0.0);
  for (size_t i = 0; i < x.size(); ++i) {
    d->column(0)[i] = x[i];
    d->column(1)[i] = y[i];
  }
  return d;
}

inline void set_column(DataSet& d, int c, const std::vector<double>& v) {
  for (size_t i = 0; i < v.size(); ++i) d.column(c)[i] = v[i];
}

// Plans print as "colour 3", "move 10 100", "line ...", "square ...".
inline void PrintTo(const DrawOp& op, std::ostream* os) {
  static const char* const kNames[] = {"colour", "move", "line", "square"};
  *os << kNames[static_cast<int>(op.kind)];
  if (op.kind == DrawOpKind::kColour)
    *os << " " << op.colour;
  else
    *os << " " << op.p.x << " " << op.p.y;
}

// Records each toggled outline as text: "box x1 y1 x2 y2" or "cross x y".
class OutlineRecorder : public OverlayCanvas {
 public:
  void toggle_box(DevPoint a, DevPoint b) override {
    log.push_back("box " + std::to_string(a.x) + " " + std::to_string(a.y) + " " +
                  std::to_string(b.x) + " " + std::to_string(b.y));
  }
  void toggle_crosshair(DevPoint p) override {
    log.push_back("cross " + std::to_string(p.x) + " " + std::to_string(p.y));
  }
  std::vector<std::string> log;
};

}  // namespace qvex
