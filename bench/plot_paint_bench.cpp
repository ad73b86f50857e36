// Painting the plot: 10^5 data points and the fit (with an exclude region) onto a
// 1000x700 image, against filling the same image; and redraws posted by a fit
// worker, which coalesce into at most one pending paint.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "plot/draw_plan.h"
#include "plot/plot_state.h"
#include "plot/view_commands.h"
#include "session/session.h"
#include "ui/plan_painter.h"
#include "ui/plot_view.h"

namespace {

constexpr int kPoints = 100000;
constexpr int kWidth = 1000, kHeight = 700;

double peaks(double x) {
  return 0.3 + 5 * std::exp(-(x - 20) * (x - 20) / 8) + 3 * std::exp(-(x - 55) * (x - 55) / 30) +
         7 * std::exp(-(x - 80) * (x - 80) / 2);
}

// Three peaks over 0..100 with a deterministic ripple as noise; the fit is the
// clean curve; the points from 40 to 50 are excluded.
void fill_workspace(qvex::Workspace& ws) {
  auto d = std::make_unique<qvex::DataSet>();
  d->npoints = kPoints;
  d->ncols = 5;
  d->values.assign(static_cast<size_t>(5) * kPoints, 0.0);
  for (int i = 0; i < kPoints; ++i) {
    const double x = i * (100.0 / kPoints);
    d->column(0)[i] = x;
    d->column(1)[i] = peaks(x) + 0.2 * std::sin(i * 12.9898);
    d->column(d->fit_col())[i] = d->column(d->shown_fit_col())[i] = peaks(x);
    d->column(d->mask_col())[i] = (x >= 40 && x <= 50) ? 1.0 : 0.0;
  }
  ws.data = std::move(d);
  ws.fit.fit_valid = true;
}

struct PaintSetup {
  PaintSetup() {
    fill_workspace(ws);
    qvex::fit_device_box(t, {kWidth, kHeight});
    qvex::auto_scale_at_load(ws, t);
  }
  qvex::Workspace ws;
  qvex::PlotTransform t;
  QImage image{kWidth, kHeight, QImage::Format_RGB32};
};

PaintSetup& setup() {
  static PaintSetup s;
  return s;
}

// Reference: filling the image, the least a paint does.
void BM_FillImage(benchmark::State& state) {
  QImage& image = setup().image;
  for (auto _ : state) {
    image.fill(Qt::white);
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_FillImage)->Unit(benchmark::kMillisecond);

void BM_BuildPlan(benchmark::State& state) {
  PaintSetup& s = setup();
  qvex::DrawPlan plan;
  for (auto _ : state) {
    qvex::build_paint_plan(s.ws.data.get(), s.ws.settings.options, s.ws.fit, s.t, plan);
    benchmark::DoNotOptimize(plan.data());
  }
  state.counters["ops"] = static_cast<double>(plan.size());
}
BENCHMARK(BM_BuildPlan)->Unit(benchmark::kMillisecond);

// A whole paint as the view does it: the plan, then the image.
void paint(benchmark::State& state, int connect) {
  PaintSetup& s = setup();
  s.ws.settings.options.data_connect_points = static_cast<int16_t>(connect);
  qvex::DrawPlan plan;
  for (auto _ : state) {
    qvex::build_paint_plan(s.ws.data.get(), s.ws.settings.options, s.ws.fit, s.t, plan);
    qvex::paint_plan(s.image, plan);
    benchmark::DoNotOptimize(s.image.constBits());
  }
  s.ws.settings.options.data_connect_points = 1;
}
void BM_PaintPolylines(benchmark::State& state) {
  paint(state, 1);
}
void BM_PaintSquares(benchmark::State& state) {
  paint(state, 0);
}
BENCHMARK(BM_PaintPolylines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintSquares)->Unit(benchmark::kMillisecond);

// A fit worker that copies a new shown fit and posts a redraw as fast as it can,
// while the window thread runs its event loop: posts never queue up, the window
// paints the newest state at its own pace.
void BM_RedrawsDuringFit(benchmark::State& state) {
  qvex::Session session(nullptr, ".");
  qvex::Workspace& ws = session.workspace();
  fill_workspace(ws);
  qvex::PlotView view(session);
  view.viewport()->setFixedSize(kWidth, kHeight);
  view.show();
  view.data_loaded();
  QApplication::processEvents();
  int64_t posts_total = 0, renders_total = 0;
  double worst_gap_ms = 0;
  for (auto _ : state) {
    const int renders_before = view.render_count();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> posts{0};
    std::thread worker([&] {
      while (!stop.load()) {
        {
          std::lock_guard<std::mutex> guard(ws.fit.shown_fit_lock);
          double* shown = ws.data->column(ws.data->shown_fit_col());
          shown[posts.load() % kPoints] += 1e-6;
        }
        view.post_update(true);
        posts.fetch_add(1);
      }
    });
    const auto start = std::chrono::steady_clock::now();
    auto last = start;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
      QApplication::processEvents();
      view.viewport()->repaint();  // the paint the update asked for, now
      const auto now = std::chrono::steady_clock::now();
      worst_gap_ms =
          std::max(worst_gap_ms, std::chrono::duration<double, std::milli>(now - last).count());
      last = now;
    }
    stop.store(true);
    worker.join();
    QApplication::processEvents();
    posts_total += posts.load();
    renders_total += view.render_count() - renders_before;
  }
  state.counters["posts"] = static_cast<double>(posts_total);
  state.counters["renders"] = static_cast<double>(renders_total);
  state.counters["worst_loop_ms"] = worst_gap_ms;
}
BENCHMARK(BM_RedrawsDuringFit)->Unit(benchmark::kMillisecond)->Iterations(3);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      // with repetitions, the median stands for the benchmark
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      ms[run.run_name.function_name] = run.GetAdjustedRealTime();  // in the run's unit, ms
    }
  }
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::setlocale(LC_NUMERIC, "C");
  setup();
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double fill = reporter.ms["BM_FillImage"];
  for (const char* name : {"BM_PaintPolylines", "BM_PaintSquares"}) {
    const double t = reporter.ms[name];
    if (fill > 0 && t > 0)
      std::printf("%s: %.2f ms a paint, %.1f times filling the image (goal: at most 30 ms)\n", name,
                  t, t / fill);
  }
  return 0;
}
