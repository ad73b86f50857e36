// The five-Gaussian model as an interpreted fitfunc (fast path on and off) against the gaussian5
// plug-in.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interp/driver.h"
#include "plugins/plugin_abi.h"
#include "plugins/plugin_library.h"
#include "workspace/workspace.h"

namespace {

using qvex::interp::Interpreter;

// Compares one five-peak model run three ways: by the interpreter as it stands, by the interpreter
// with vector_loop cleared, and by the compiled gaussian5 plug-in. Each benchmark builds its own
// Model with the same x grid and parameters, and both routes write to the workspace's fit column.
// The interpreted route generates source text, runs its main once through prepare and then times
// fitfunc; the plug-in route hands over the column and parameter pointers once and then times its
// entry. The reporter collects the times by name and size, and main prints the ratios.
constexpr int kParams = 16;
const int kSizes[] = {1000, 10000, 100000};

// The template's shape with the model of gaussian5 written into its loop.
std::vector<std::string> gaussian5_source() {
  // NPARAM is written out as 16 and must agree with kParams, which governs how many P declarations
  // follow; verify in the interpreted main receives it.
  std::vector<std::string> src = {
      "#define NPARAM 16",         "#define NADD 0", "char firsttime = 1;", "int Ndat;",
      "double *datx,*daty,*datt;",
  };
  for (int i = 1; i <= kParams; ++i) src.push_back("double *P" + std::to_string(i) + ";");
  src.insert(src.end(), {
                            "main()",
                            "   {",
                            "   if (!verify(Ndat,NPARAM,NADD)) exit(1);",
                            "   }",
                            "fitfunc()",
                            "   {",
                            "   int i;",
                            "   for (i = 0;i < Ndat;i++)",
                            "      {",
                        });
  std::string model = "      datt[i] = *P1";
  for (int k = 1; k <= 5; ++k) {
    // Same numbering as the parameters set in Model: peak k uses P(3k-1), P(3k), P(3k+1), so k = 1
    // takes P2, P3, P4 and k = 5 takes P14, P15, P16.
    const std::string c = "*P" + std::to_string(3 * k - 1);
    const std::string a = "*P" + std::to_string(3 * k);
    const std::string w = "*P" + std::to_string(3 * k + 1);
    // For k = 1 this appends + *P3 * exp(-(datx[i] - *P2) * (datx[i] - *P2) / *P4 / *P4). The
    // blank after each slash matters: without it the slash and the star of *P4 would open a C
    // comment. Dividing twice by the width gives the square of distance over width.
    model += " + " + a + " * exp(-(datx[i] - " + c + ") * (datx[i] - " + c + ") / " + w + " / " +
             w + ")";
  }
  // The whole sum goes into the source as a single statement on one line, which closes the loop
  // body opened above.
  src.push_back(model + ";");
  src.insert(src.end(), {"      }", "   }"});
  return src;
}

// A workspace with n points and the five peaks' parameters.
struct Model {
  explicit Model(int n) : n(n) {
    auto d = std::make_unique<qvex::DataSet>();
    d->npoints = n;
    // Column 0 holds x; the other columns start at zero, and the fit column among them receives
    // the model.
    d->ncols = 5;
    d->values.assign(static_cast<size_t>(d->ncols) * n, 0.0);
    for (int i = 0; i < n; ++i) d->column(0)[i] = -10.0 + 20.0 * i / n;
    ws.data = std::move(d);
    ws.params.nparams = kParams;
    ws.params.value[1] = 0.5;
    // Gives centres -3, 0, 3, 6, 9, heights 1.2 to 2.0 and widths 0.6 to 1.0, all on a background
    // of 0.5.
    for (int k = 1; k <= 5; ++k) {
      ws.params.value[3 * k - 1] = -6.0 + 3.0 * k;
      ws.params.value[3 * k] = 1.0 + 0.2 * k;
      ws.params.value[3 * k + 1] = 0.5 + 0.1 * k;
    }
    // The interpreter and the plug-in both get at the parameters through these pointers, numbered
    // from 1, so they read the same values.
    for (int i = 1; i <= kParams; ++i) ws.params.marks.value_ref[i] = &ws.params.value[i];
  }

  // Loads the source and runs main, which binds the columns and parameters.
  bool prepare(std::string& message) {
    // Source, run state, message lists and workspace are all set before run_main, the last step;
    // fitfunc may be called only after this has returned true.
    qvex::TextList lines;
    qvex::ListItem* cursor = nullptr;
    lines.add_item(cursor, " ", true);
    for (const std::string& l : gaussian5_source()) lines.add_item(cursor, l, true);
    lines.add_item(cursor, " ", true);
    ws.named_lists.exec().lines = std::move(lines);
    ws.named_lists.exec().run_state = 0;
    qvex::interp::reset_message_list(ws.named_lists.errors());
    qvex::interp::reset_message_list(ws.named_lists.output());
    interp.set_workspace(&ws);
    std::string error_line;
    return interp.run_main(ws.named_lists, error_line, message) == qvex::interp::kRunOk;
  }

  // May be called repeatedly after one prepare; each call recomputes all n points from the current
  // parameters.
  bool fitfunc() {
    std::string error_line, message;
    return interp.run_fitfunc(ws.named_lists, error_line, message) == qvex::interp::kRunOk;
  }

  // Reading the last point gives the timing loops a value that depends on the model having been
  // written. It needs n of at least 1.
  double last_fit() { return ws.data->column(ws.data->fit_col())[n - 1]; }

  int n;
  qvex::Workspace ws;
  Interpreter interp;
};

void run_interpreted(benchmark::State& state, bool fast) {
  const int n = static_cast<int>(state.range(0));
  Model m(n);
  std::string message;
  if (!m.prepare(message)) {
    state.SkipWithError(("main failed: " + message).c_str());
    return;
  }
  // Done after prepare, so main runs identically in both variants and only the fitfunc calls
  // differ.
  if (!fast) m.interp.runtime().vector_loop = nullptr;
  for (auto _ : state) {
    if (!m.fitfunc()) {
      state.SkipWithError("fitfunc failed");
      return;
    }
    benchmark::DoNotOptimize(m.last_fit());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_Gaussian5Interpreted(benchmark::State& state) {
  run_interpreted(state, true);
}
void BM_Gaussian5PlainLoop(benchmark::State& state) {
  run_interpreted(state, false);
}

void BM_Gaussian5Plugin(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Model m(n);
  qvex::Status status;
  qvex::PluginLibrary lib =
      qvex::PluginLibrary::open(std::string(QVEX_BINARY_DIR) + "/plugins/gaussian5.so", status);
  // The tests short-circuit: the entries are asked for only once the library is loaded, and both
  // must exist before either is called.
  if (!lib.loaded() || !lib.init_entry() || !lib.fitfunc_entry()) {
    state.SkipWithError(("gaussian5 plug-in: " + status.message).c_str());
    return;
  }
  // fitfunc_entry takes no arguments, so the plug-in works from the pointers passed here. The
  // workspace must therefore stay alive, and its value storage must not be reallocated, until the
  // loop below is done.
  if (lib.init_entry()(n, m.ws.data->ncols, kParams, m.ws.data->values.data(),
                       m.ws.params.marks.value_ref.data()) != QVEX_INIT_ACCEPTED) {
    state.SkipWithError("gaussian5 refused the workspace");
    return;
  }
  for (auto _ : state) {
    // Unlike the interpreted loop there is no result to test, so the timed body is the bare call
    // plus the two compiler barriers.
    lib.fitfunc_entry()();
    benchmark::DoNotOptimize(m.last_fit());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Gaussian5Plugin)->Apply(sizes);
BENCHMARK(BM_Gaussian5Interpreted)->Apply(sizes);
BENCHMARK(BM_Gaussian5PlainLoop)->Apply(sizes);

// Shows the usual table and keeps the time per evaluation of each run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Failed runs carry no usable time and would otherwise enter the ratios.
      if (run.error_occurred || run.iterations <= 0) continue;
      // With --benchmark_repetitions the median stands for the run.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      time[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }
  // Builds the name as the library does for a single argument, for example
  // BM_Gaussian5Plugin/10000, and returns -1 when no such run was kept.
  double get(const char* name, int n) const {
    char key[64];
    std::snprintf(key, sizeof key, "%s/%d", name, n);
    const auto it = time.find(key);
    return it == time.end() ? -1.0 : it->second;
  }
  std::map<std::string, double> time;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%8s  %16s  %16s\n", "points", "fast / plug-in", "plain / fast");
  for (int n : kSizes) {
    const double plugin = reporter.get("BM_Gaussian5Plugin", n);
    const double fast = reporter.get("BM_Gaussian5Interpreted", n);
    const double plain = reporter.get("BM_Gaussian5PlainLoop", n);
    // A row needs both the plug-in and the fast time. With a filter that excludes only the plain
    // loop, the row still appears with a dash in the last column.
    if (plugin <= 0 || fast <= 0) continue;
    if (plain > 0) {
      // With 10 us for the plug-in, 20 us fast and 400 us plain, the row would show 2.00 and 20.0.
      std::printf("%8d  %16.2f  %16.1f\n", n, fast / plugin, plain / fast);
    } else {
      std::printf("%8d  %16.2f  %16s\n", n, fast / plugin, "-");
    }
  }
  benchmark::Shutdown();
  return 0;
}
