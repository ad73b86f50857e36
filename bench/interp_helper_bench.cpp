// A Gaussian peak written with a helper function called in the loop, as the
// help writes one, against the same loop with the formula written inline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interp/driver.h"
#include "workspace/workspace.h"

namespace {

using qvex::interp::Interpreter;

// Measures what a helper function call costs inside an interpreted fit loop. Two sources with a
// common head are built, one calling the helper and one with the formula in place, and each is
// loaded into a Model, whose prepare must succeed before fitfunc is called. Before timing, run
// compares the first result bit for bit with the inline loop's, so only equivalent computations
// are timed. The helper source is also timed with the runtime's vector_loop cleared, and the
// reporter keeps the times from which main prints ratios for each size.
constexpr int kParams = 4;
const int kSizes[] = {1000, 10000, 100000};

// Shared by both sources, so they differ only in how fitfunc computes the peak. The 4 passed to
// verify has to agree with kParams and with the pointers P1 to P4.
const char* const kHead[] = {
    "char firsttime = 1;",
    "int Ndat;",
    "double *datx,*daty,*datt;",
    "double *P1,*P2,*P3,*P4;",
    "main()",
    "   {",
    "   if (!verify(Ndat,4,0)) exit(1);",
    "   }",
};

// The peak through the help's helper.
const char* const kHelper[] = {
    "double gauss(double x, double c, double w)",
    "   {",
    "   double d = (x - c) / w;",
    "   return exp(-d * d);",
    "   }",
    "fitfunc()",
    "   {",
    "   int i;",
    "   for (i = 0;i < Ndat;i++)",
    "      datt[i] = *P1 + *P2 * gauss(datx[i], *P3, *P4);",
    "   }",
};

// The same peak written out in the loop.
const char* const kInline[] = {
    "fitfunc()",
    "   {",
    "   int i;",
    "   for (i = 0;i < Ndat;i++)",
    "      datt[i] = *P1 + *P2 * exp(-((datx[i] - *P3) / *P4) * ((datx[i] - *P3) / *P4));",
    "   }",
};

// Takes the array by reference so that its length N is deduced and std::end works; a decayed
// pointer would lose the length.
template <size_t N>
std::vector<std::string> lines_of(const char* const (&body)[N]) {
  std::vector<std::string> out(std::begin(kHead), std::end(kHead));
  out.insert(out.end(), std::begin(body), std::end(body));
  return out;
}

struct Model {
  explicit Model(int n) : n(n) {
    auto d = std::make_unique<qvex::DataSet>();
    d->npoints = n;
    d->ncols = 5;
    d->values.assign(static_cast<size_t>(d->ncols) * n, 0.0);
    // An even grid from -10 with the right end left out: for 1000 points the step is 0.02 and the
    // last x is 9.98.
    for (int i = 0; i < n; ++i) d->column(0)[i] = -10.0 + 20.0 * i / n;
    ws.data = std::move(d);
    ws.params.nparams = kParams;
    // Element 0 is padding for numbering from 1. The model is then 0.25 + 3 * exp(-((x - 1.5) /
    // 2)^2), with its top of 3.25 at x = 1.5.
    const double values[kParams + 1] = {0.0, 0.25, 3.0, 1.5, 2.0};
    for (int i = 1; i <= kParams; ++i) {
      ws.params.value[i] = values[i];
      // value_ref points into this workspace's own value array, and it has to be set before the
      // source's main runs.
      ws.params.marks.value_ref[i] = &ws.params.value[i];
    }
  }

  // Replaces the source, clears the run state and both message lists, and then runs the
  // interpreted main. Returns false with `message` available to the caller if main does not end
  // normally, for instance when verify rejects the sizes and the source calls exit(1).
  bool prepare(const std::vector<std::string>& source, std::string& message) {
    qvex::TextList lines;
    qvex::ListItem* cursor = nullptr;
    lines.add_item(cursor, " ", true);
    for (const std::string& l : source) lines.add_item(cursor, l, true);
    lines.add_item(cursor, " ", true);
    ws.named_lists.exec().lines = std::move(lines);
    ws.named_lists.exec().run_state = 0;
    qvex::interp::reset_message_list(ws.named_lists.errors());
    qvex::interp::reset_message_list(ws.named_lists.output());
    interp.set_workspace(&ws);
    std::string error_line;
    return interp.run_main(ws.named_lists, error_line, message) == qvex::interp::kRunOk;
  }

  // Runs one evaluation over all points; the error texts are dropped because callers need only
  // success or failure.
  bool fitfunc() {
    std::string error_line, message;
    return interp.run_fitfunc(ws.named_lists, error_line, message) == qvex::interp::kRunOk;
  }

  // Returns a copy, so later evaluations that overwrite the fit column do not change a result
  // already taken.
  std::vector<double> fit() const {
    const double* f = ws.data->column(ws.data->fit_col());
    return std::vector<double>(f, f + n);
  }

  int n;
  qvex::Workspace ws;
  Interpreter interp;
};

// The model's values through the inline loop, to check every run against.
std::vector<double> inline_values(int n) {
  Model m(n);
  std::string message;
  // The empty vector on failure cannot match a result of n points, so run reports it as a
  // difference.
  if (!m.prepare(lines_of(kInline), message) || !m.fitfunc()) return {};
  return m.fit();
}

void run(benchmark::State& state, const std::vector<std::string>& source, bool fast) {
  const int n = static_cast<int>(state.range(0));
  Model m(n);
  std::string message;
  if (!m.prepare(source, message)) {
    state.SkipWithError(("main failed: " + message).c_str());
    return;
  }
  // Cleared after main and before the first fitfunc, so the values checked below come from the
  // same path that is timed.
  if (!fast) m.interp.runtime().vector_loop = nullptr;
  if (!m.fitfunc()) {
    state.SkipWithError("fitfunc failed");
    return;
  }
  const std::vector<double> got = m.fit();
  // Computed in a separate Model whose vector_loop is left alone, so clearing it above does not
  // affect the reference.
  const std::vector<double> want = inline_values(n);
  if (got.size() != want.size() ||
      std::memcmp(got.data(), want.data(), got.size() * sizeof(double)) != 0) {
    state.SkipWithError("the values differ from the inline loop's");
    return;
  }
  for (auto _ : state) {
    if (!m.fitfunc()) {
      state.SkipWithError("fitfunc failed");
      return;
    }
    // Forces the compiler to treat the written fit column as observed, so the stores are not
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_InlineLoop(benchmark::State& state) {
  run(state, lines_of(kInline), true);
}
void BM_HelperCall(benchmark::State& state) {
  run(state, lines_of(kHelper), true);
}
void BM_HelperCallPlain(benchmark::State& state) {
  run(state, lines_of(kHelper), false);
}

void sizes(benchmark::internal::Benchmark* b) {
  for (int n : kSizes) b->Arg(n);
  // One unit for all three benchmarks, so the ratios main forms need no conversion.
  b->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_InlineLoop)->Apply(sizes);
BENCHMARK(BM_HelperCall)->Apply(sizes);
BENCHMARK(BM_HelperCallPlain)->Apply(sizes);

// Shows the usual table and keeps the time per evaluation of each run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0) continue;
      // With --benchmark_repetitions the median stands for the run.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // run_name leaves out the aggregate suffix, so a median is stored under the plain name, such
      // as BM_HelperCall/1000, the form get() looks up.
      time[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }
  double get(const char* name, int n) const {
    char key[64];
    std::snprintf(key, sizeof key, "%s/%d", name, n);
    const auto it = time.find(key);
    // Times are positive, so -1 marks a run that was filtered out or failed.
    return it == time.end() ? -1.0 : it->second;
  }
  std::map<std::string, double> time;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%8s  %16s  %16s\n", "points", "helper / inline", "plain / helper");
  for (int n : kSizes) {
    const double inline_loop = reporter.get("BM_InlineLoop", n);
    const double helper = reporter.get("BM_HelperCall", n);
    const double plain = reporter.get("BM_HelperCallPlain", n);
    // Both times are needed for the first ratio; a missing plain run only turns the last column
    // into a dash.
    if (inline_loop <= 0 || helper <= 0) continue;
    if (plain > 0) {
      std::printf("%8d  %16.2f  %16.1f\n", n, helper / inline_loop, plain / helper);
    } else {
      std::printf("%8d  %16.2f  %16s\n", n, helper / inline_loop, "-");
    }
  }
  benchmark::Shutdown();
  return 0;
}
