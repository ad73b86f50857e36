// The host side: loading, the provider's initialise rules and messages, DLL info, the search.
#include "plugins/plugin_provider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "plugins/plugin_search.h"
#include "workspace/regions.h"

namespace qvex::testing {
namespace {

namespace fs = std::filesystem;

// Keeps the messages in the order shown, so that a test can compare their text and number.
class RecordingFrontend : public SilentFrontend {
 public:
  void show_message(const std::string& text) override { messages.push_back(text); }
  std::vector<std::string> messages;
};

// Unweighted sum of squared differences between the fit column and column 1, the measured values.
// The options are ignored; they are there because the objective table calls its entries with them.
double sum_square(const DataSet& d, const FitOptions&) {
  double s = 0;
  for (int i = 0; i < d.npoints; ++i) {
    const double r = d.column(d.fit_col())[i] - d.column(1)[i];
    s += r * r;
  }
  return s;
}

// The directory of the test program: build/bin, beside build/plugins.
std::string test_program_dir() {
  return program_directory();
}

// Runs a block in another current directory and comes back.
class ScopedCwd {
 public:
  // The old directory is saved in the initialiser list, before the body changes it. Declared after
  // a TempDir, this object is destroyed first, so the process has left the directory by the time
  // it is removed.
  explicit ScopedCwd(const fs::path& dir) : saved_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(saved_); }

 private:
  fs::path saved_;
};

// A fresh temporary directory, removed afterwards.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "qvex_plugins_XXXXXX").string();
    // mkdtemp writes the final name into the buffer it is given, so the template must be a
    // modifiable string. On failure the path stays empty and the destructor has nothing to remove.
    path_ = ::mkdtemp(tmpl.data()) ? fs::path(tmpl) : fs::path();
  }
  ~TempDir() {
    // The overload with an error code does not throw when removal fails, which matters inside a
    // destructor.
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A workspace with data of `npoints` points and `nadd` additional columns,
// `nparams` parameters, the plug-in provider and an objective in place.
class ProviderTest : public ::testing::Test {
 protected:
  ProviderTest() : ws(&frontend), provider(test_program_dir()) {
    // The workspace reaches the provider and the objective through these tables, so a call to
    // evaluate(ws) runs the whole path the host uses.
    ws.fit_providers[FITFN_PLUGIN] = &provider;
    ws.objectives[OBJ_SUM_SQUARE_DIFF] = sum_square;
    ws.settings.options.residual_type = OBJ_SUM_SQUARE_DIFF;
  }

  void make_data(int32_t npoints, int nadd) {
    auto d = std::make_unique<DataSet>();
    d->npoints = npoints;
    // Two leading columns for x and y, nadd additional ones, and three more that include the fit
    // and the shown fit. With nadd = 2 the loop below fills columns 2 and 3 of 7.
    d->ncols = static_cast<int16_t>(nadd + 5);
    d->values.assign(static_cast<size_t>(npoints) * d->ncols, 0.0);
    for (int i = 0; i < npoints; ++i) {
      d->column(0)[i] = 0.5 * i;
      d->column(1)[i] = 1.0 + i;
      for (int c = 2; c < 2 + nadd; ++c) d->column(c)[i] = 1.0 + 0.25 * i + c;
    }
    ws.data = std::move(d);
  }

  // Appends to the parameters already there instead of replacing them: make_params(15) followed by
  // make_params(1) leaves 16.
  void make_params(int n, double value = 1.0) {
    for (int i = 1; i <= n; ++i)
      append_param(ws.params, value, 0.1, -1e307, 1e307, std::nullopt, "1");
  }

  // Looked up anew at each call, because make_data replaces the data set and old pointers into it
  // would dangle.
  double* fit() { return ws.data->column(ws.data->fit_col()); }
  void fill_fit(double v) { std::fill_n(fit(), ws.data->npoints, v); }

  Status load(const std::string& path) { return provider.load(ws, path); }

  // Reads or sets a variable inside the loaded module. T must match the type the module gives it,
  // since the cast checks nothing, and the reference is good only while that module stays loaded.
  template <typename T>
  T& probe_variable(const char* name) {
    return *static_cast<T*>(provider.library().symbol(name));
  }

  RecordingFrontend frontend;
  Workspace ws;
  PluginProvider provider;
};

// ---------------------------------------------------------------------------
// Loading

TEST_F(ProviderTest, LoadsAPluginAndResolvesTheThreeEntries) {
  const Status s = load(delivered_plugin_path("gaussian5"));
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_TRUE(provider.available(ws));
  EXPECT_NE(provider.library().init_entry(), nullptr);
  EXPECT_NE(provider.library().fitfunc_entry(), nullptr);
  EXPECT_NE(provider.library().info_entry(), nullptr);
}

// The expected message names what the loader could not open. With a missing dependency that is the
// dependency, not the module asked for.
struct LoadFailure {
  const char* what;
  std::string path;
  std::string message;
};

TEST_F(ProviderTest, LoadFailureNamesTheModuleTheLoaderFailedOn) {
  TempDir dir;
  const std::string not_elf = (dir.path() / "notes.so").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // load is tried.
  std::ofstream(not_elf) << "this is not a library\n";
  // The path has 9 + 200 + 5 = 214 characters. The message keeps 128 of them, so it ends within
  // the run of d's.
  const std::string long_path = "/no/such/" + std::string(200, 'd') + "/x.so";
  const LoadFailure failures[] = {
      {"missing path", "/no/such/dir/gaussian5.so", "cannot load dll /no/such/dir/gaussian5.so"},
      {"missing relative path", "no/such.so", "cannot load dll no/such.so"},
      {"bare name found nowhere", "nowhere_at_all.so", "cannot load dll nowhere_at_all.so"},
      {"missing dependency", test_module_path("needs_absent"), "cannot load dll libqvex_absent.so"},
      {"not a library", not_elf, "cannot load dll " + not_elf},
      {"directory", dir.path().string(), "cannot load dll " + dir.path().string()},
      {"long path, cut to 128 characters", long_path,
       "cannot load dll " + long_path.substr(0, 128)},
  };
  for (const LoadFailure& f : failures) {
    SCOPED_TRACE(f.what);
    // A good module is loaded before each failure, so the checks below show that a failed load
    // also empties a slot that was in use.
    ASSERT_TRUE(load(delivered_plugin_path("cubic")).ok());
    const Status s = load(f.path);
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(s.message, f.message);
    EXPECT_FALSE(provider.available(ws));  // the slot is empty, the old module released
    EXPECT_EQ(provider.library().init_entry(), nullptr);
    EXPECT_FALSE(provider.loader_error().empty());
  }
}

TEST_F(ProviderTest, AMissingExportLeavesItsEntryEmptyAndTheLoadSucceeds) {
  const Status a = load(test_module_path("no_fitfunc"));
  ASSERT_TRUE(a.ok()) << a.message;
  EXPECT_NE(provider.library().init_entry(), nullptr);
  EXPECT_EQ(provider.library().fitfunc_entry(), nullptr);
  EXPECT_NE(provider.library().info_entry(), nullptr);

  const Status b = load(test_module_path("no_init"));
  ASSERT_TRUE(b.ok()) << b.message;
  EXPECT_EQ(provider.library().init_entry(), nullptr);
  EXPECT_NE(provider.library().fitfunc_entry(), nullptr);
  // This module has neither the info entry nor a description. Both lookups give null, and the load
  // still counts as a success.
  EXPECT_EQ(provider.library().info_entry(), nullptr);
  EXPECT_EQ(provider.library().module_description(), nullptr);
}

TEST_F(ProviderTest, LoadDiscardsTheInterpretedSourceEvenWhenItFails) {
  for (const std::string& path : {delivered_plugin_path("cubic"), std::string("/no/such.so")}) {
    SCOPED_TRACE(path);
    // Filled again for each path, since the load before it has emptied the list.
    RingItem& exec = ws.named_lists.exec();
    exec.lines.append("double fitfunc() {}");
    exec.changed = 1;
    exec.run_state = kRunStateRun;
    // The status is left unread: one path loads and the other does not, and the source must be
    // gone in both cases.
    load(path);
    EXPECT_TRUE(exec.lines.empty());
    EXPECT_EQ(exec.changed, 0);
    EXPECT_EQ(exec.run_state, 0);
  }
}

TEST_F(ProviderTest, LoadCommandSelectsThePluginOnlyOnSuccess) {
  ws.settings.fitfn_kind = FITFN_INTERPRETED;
  const Status bad = load_plugin_function(ws, provider, "/no/such.so");
  EXPECT_EQ(bad.message, "cannot load dll /no/such.so");
  // A failed load keeps the interpreted function selected, yet the file name is recorded, as the
  // next line checks.
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_INTERPRETED);
  EXPECT_EQ(ws.settings.function_file_name, "/no/such.so");

  const std::string path = delivered_plugin_path("decay1");
  EXPECT_TRUE(load_plugin_function(ws, provider, path).ok());
  EXPECT_EQ(ws.settings.fitfn_kind, FITFN_PLUGIN);
  EXPECT_EQ(ws.settings.function_file_name, path);
  // The pattern is checked after the successful load, where it becomes the path that was loaded.
  EXPECT_EQ(ws.settings.last_plugin_pattern, path);
}

TEST_F(ProviderTest, ReleaseEmptiesTheSlot) {
  ASSERT_TRUE(load(delivered_plugin_path("cubic")).ok());
  provider.release();
  EXPECT_FALSE(provider.available(ws));
  ASSERT_TRUE(load(delivered_plugin_path("cubic")).ok());
  // Clearing the workspace is the second way to empty the slot; it reaches the provider through
  // the workspace's table.
  release_contents(ws);
  EXPECT_FALSE(provider.available(ws));
}

// ---------------------------------------------------------------------------
// The provider

struct InitFailure {
  const char* what;
  int nadd;
  int nparams;
  // An empty string means that nothing is loaded for this case.
  std::string plugin;  // a delivered plug-in, or a test module path
  std::string message;
};

TEST_F(ProviderTest, RefusedInitialiseShowsItsMessageAbortsAndWritesNothing) {
  const InitFailure failures[] = {
      {"too many parameters", 0, 5, delivered_plugin_path("cauchy1"), "Wrong number of parameters"},
      {"too few parameters", 0, 15, delivered_plugin_path("gaussian5"),
       "Wrong number of parameters"},
      {"an additional column", 1, 4, delivered_plugin_path("cauchy1"),
       "Wrong number of data Columns"},
      {"mtpool without its columns", 0, 6, delivered_plugin_path("mtpool"),
       "Wrong number of data Columns"},
      {"gaasrho with two columns", 2, 5, delivered_plugin_path("gaasrho"),
       "Wrong number of data Columns"},
      {"no initialise entry", 0, 2, test_module_path("no_init"), "DLL not properly loaded"},
      {"no evaluate entry", 0, 2, test_module_path("no_fitfunc"), "DLL not properly loaded"},
      {"nothing loaded", 0, 2, "", "DLL not properly loaded"},
  };
  for (const InitFailure& f : failures) {
    SCOPED_TRACE(f.what);
    // Each case starts from an empty workspace. Without this the parameters would add up from case
    // to case, and the module of the case before would still be loaded in the last one.
    release_contents(ws);
    frontend.messages.clear();
    make_data(4, f.nadd);
    make_params(f.nparams);
    if (!f.plugin.empty()) {
      ASSERT_TRUE(load(f.plugin).ok());
    }
    // A value the models would not give here, so an untouched column can be recognised after the
    // refusal.
    fill_fit(-7.0);
    ws.fit.fit_valid = false;
    evaluate(ws);
    EXPECT_EQ(frontend.messages, std::vector<std::string>{f.message});
    // Both flags are raised: the abort flag stops the work, and provider_failed tells a refusal
    // from a user's abort.
    EXPECT_TRUE(ws.fit.abort_flag.load());
    EXPECT_TRUE(ws.fit.provider_failed.load()) << "a failure, not an abort";
    EXPECT_TRUE(ws.provider_init.init_pending);  // the next evaluation tries again
    EXPECT_FALSE(ws.fit.fit_valid);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fit()[i], -7.0);
  }
}

TEST_F(ProviderTest, InitialiseResultsOtherThanTheThreeRefusalsAreAccepted) {
  struct Case {
    int result;
    const char* message;  // null: accepted
  };
  // Only -1, -2 and -3 refuse. Just the low byte counts and it is signed, so 255 reads as -1,
  // while 127 and -128, the ends of the range, are accepted.
  const Case cases[] = {{0, nullptr},
                        {1, nullptr},
                        {127, nullptr},
                        {-4, nullptr},
                        {-128, nullptr},
                        {-1, "Wrong number of data Columns"},
                        {-2, "Wrong number of parameters"},
                        {-3, "DLL not properly loaded"},
                        {255, "Wrong number of data Columns"}};  // one byte, read as signed
  make_data(3, 0);
  make_params(2);
  ASSERT_TRUE(load(test_module_path("probe")).ok());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    frontend.messages.clear();
    // Sets the value the probe module returns from its initialise entry, so one module can play
    // each case.
    probe_variable<int>("probe_init_result") = c.result;
    evaluate(ws);
    if (c.message) {
      EXPECT_EQ(frontend.messages, std::vector<std::string>{c.message});
      EXPECT_TRUE(ws.fit.abort_flag.load());
    } else {
      EXPECT_TRUE(frontend.messages.empty());
      EXPECT_FALSE(ws.fit.abort_flag.load());
      // The pending mark goes only when the plug-in accepts; after a refusal it stays, so that the
      // next evaluation initialises again.
      EXPECT_FALSE(ws.provider_init.init_pending);
    }
  }
}

TEST_F(ProviderTest, InitialiseGetsTheCapturedCountsAndAddresses) {
  make_data(6, 3);
  make_params(7);
  ASSERT_TRUE(load(test_module_path("probe")).ok());
  evaluate(ws);
  EXPECT_EQ(probe_variable<int32_t>("probe_npoints"), 6);
  // Three additional columns plus the five fixed ones make 8.
  EXPECT_EQ(probe_variable<int32_t>("probe_ncols"), 8);
  EXPECT_EQ(probe_variable<int32_t>("probe_nparams"), 7);
  // The plug-in gets the workspace's own arrays, not copies, so what it writes lands in the data
  // set directly.
  EXPECT_EQ(probe_variable<double*>("probe_values"), ws.data->values.data());
  EXPECT_EQ(probe_variable<double* const*>("probe_value_ref"), ws.params.marks.value_ref.data());
}

// Every mask computation (each evaluate, each fit start) initialises again; calls
// in between (the minimiser's) go straight to fitfunc.
TEST_F(ProviderTest, InitialisesAgainAfterEveryMaskComputation) {
  make_data(3, 0);
  make_params(2);
  ASSERT_TRUE(load(test_module_path("probe")).ok());
  // References into the module's memory: the counters are read live, without asking for the
  // symbols again.
  int& inits = probe_variable<int>("probe_init_calls");
  int& calls = probe_variable<int>("probe_fitfunc_calls");

  evaluate(ws);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(calls, 1);
  // Direct provider calls compute no masks, so they add to the fitfunc count but not to the
  // initialise count.
  provider.evaluate(ws);
  provider.evaluate(ws);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(calls, 3);
  evaluate(ws);
  EXPECT_EQ(inits, 2);
  // Masks without an evaluation: this only marks initialise as due, and the provider call after it
  // carries it out. The calls add up to 1 + 2 + 1 + 1 = 5.
  compute_masks(ws);
  provider.evaluate(ws);
  EXPECT_EQ(inits, 3);
  EXPECT_EQ(calls, 5);
}

TEST_F(ProviderTest, ARewrittenValueRefTargetIsReadByTheNextCall) {
  make_data(3, 0);  // x = 0, 0.5, 1
  make_params(5, 0.0);
  // Parameter arrays count from 1, so this is P2, the constant term. With the others at zero the
  // curve is flat.
  ws.params.value[2] = 1.0;  // cubic: fit = 1 everywhere
  ASSERT_TRUE(load(delivered_plugin_path("cubic")).ok());
  evaluate(ws);
  EXPECT_EQ(fit()[2], 1.0);

  ws.params.value[2] = 4.0;
  provider.evaluate(ws);
  EXPECT_EQ(fit()[2], 4.0);

  // Marking points the entry at a simplex cell; the plug-in follows.
  ws.params.marks.simplex->cell[1][3] = 2.0;
  // The table entry for P3 now leads to a simplex cell. At x = 1 the cubic gives P2 + P3, so 4 + 2
  // = 6 here and 4 - 4 = 0 after the cell changes.
  ws.params.marks.value_ref[3] = &ws.params.marks.simplex->cell[1][3];
  provider.evaluate(ws);
  EXPECT_EQ(fit()[2], 6.0);  // 4 + 1 * 2
  ws.params.marks.simplex->cell[1][3] = -4.0;
  provider.evaluate(ws);
  EXPECT_EQ(fit()[2], 0.0);
}

TEST_F(ProviderTest, ARefusedPluginIsAcceptedOnceTheWorkspaceFits) {
  make_data(5, 0);
  make_params(15);
  ASSERT_TRUE(load(delivered_plugin_path("gaussian5")).ok());
  evaluate(ws);
  EXPECT_EQ(frontend.messages, std::vector<std::string>{"Wrong number of parameters"});
  make_params(1);  // now 16
  evaluate(ws);
  EXPECT_FALSE(ws.fit.abort_flag.load());
  EXPECT_TRUE(ws.fit.fit_valid);
  // Still the one message from the refusal: the accepted evaluation shows none.
  EXPECT_EQ(frontend.messages.size(), 1u);
}

// A plug-in without fitfunc_jacobian offers no derivatives and works as ever.
TEST_F(ProviderTest, WithoutTheDerivativeEntryThereAreNoDerivativesAndEvaluationIsUnchanged) {
  make_data(4, 0);
  make_params(2);
  ASSERT_TRUE(load(test_module_path("probe")).ok());
  EXPECT_EQ(provider.library().jacobian_entry(), nullptr);
  EXPECT_FALSE(provider.has_jacobian(ws));
  // Four points by two parameters. The filler shows that a call without the entry leaves the
  // caller's array alone.
  std::vector<double> jac(8, -7.0);
  EXPECT_FALSE(provider.evaluate_jacobian(ws, jac.data()));
  EXPECT_EQ(jac, std::vector<double>(8, -7.0));
  evaluate(ws);
  EXPECT_FALSE(ws.fit.abort_flag.load());
  EXPECT_EQ(fit()[2], 2.0);  // P1 + P2 x at x = 1
}

// A derivative call initialises first, as an evaluation does: a refusal shows
// its message, aborts and writes nothing; once the workspace fits, the call
// gives the fit column and the slopes.
TEST_F(ProviderTest, ADerivativeCallInitialisesAndIsRefusedLikeAnEvaluation) {
  make_data(4, 0);
  make_params(15);
  ASSERT_TRUE(load(delivered_plugin_path("gaussian5")).ok());
  EXPECT_TRUE(provider.has_jacobian(ws));
  compute_masks(ws);  // captures the initialise arguments, as every evaluation does
  fill_fit(-7.0);
  std::vector<double> jac(4 * 16, -7.0);
  // Returns true although the plug-in refuses: the result says that a derivative entry was there
  // to call. The refusal itself is reported through the message and the abort flag.
  EXPECT_TRUE(provider.evaluate_jacobian(ws, jac.data()));
  EXPECT_EQ(frontend.messages, std::vector<std::string>{"Wrong number of parameters"});
  EXPECT_TRUE(ws.fit.abort_flag.load());
  EXPECT_TRUE(ws.provider_init.init_pending);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(fit()[i], -7.0);
  EXPECT_EQ(jac, std::vector<double>(4 * 16, -7.0));

  make_params(1);  // now 16
  // The parameter count is captured when masks are computed. Without this call initialise would
  // still be given 15 and refuse again.
  compute_masks(ws);
  // The provider is called directly here, so the flag left by the refusal is cleared by hand.
  ws.fit.abort_flag.store(false);
  EXPECT_TRUE(provider.evaluate_jacobian(ws, jac.data()));
  EXPECT_FALSE(ws.fit.abort_flag.load());
  EXPECT_FALSE(ws.provider_init.init_pending);
  // Copied before evaluate writes the same column again.
  const std::vector<double> from_jacobian(fit(), fit() + 4);
  evaluate(ws);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(from_jacobian[i], fit()[i]) << "the same fit column as fitfunc";
    // The first four entries are the column for P1. The background is added unscaled, so its slope
    // is 1 at each point.
    EXPECT_EQ(jac[i], 1.0) << "the background's slope";
  }
}

// Every delivered plug-in evaluates through `evaluate`: the fit column is
// written, copied into the shown-fit column, and the error follows from it.
TEST_F(ProviderTest, EveryDeliveredPluginEvaluatesThroughTheWorkspace) {
  struct Counts {
    const char* plugin;
    int nparam;
    int nadd;
  };
  const Counts all[] = {{"gaussian9", 28, 0}, {"gaussian5", 16, 0}, {"cauchy9", 28, 0},
                        {"cauchy5", 16, 0},   {"cauchy1", 4, 0},    {"cubic", 5, 0},
                        {"quadrat", 4, 0},    {"decay1", 3, 0},     {"mtpool", 6, 2},
                        {"gaasrho", 5, 4},    {"test", 5, 4}};
  for (const Counts& c : all) {
    SCOPED_TRACE(c.plugin);
    release_contents(ws);
    frontend.messages.clear();
    make_data(6, c.nadd);
    make_params(c.nparam);
    // Set for each plug-in to keep the loop simple; the smallest model has three parameters, so
    // the entry exists in each case.
    ws.params.value[3] = 300.0;  // a temperature for the GaAs models
    // A bare file name, so this also exercises the search that falls back to the plug-in folder.
    ASSERT_TRUE(load(c.plugin + std::string(QVEX_PLUGIN_SUFFIX)).ok());  // from the plug-in folder
    fill_fit(-7.0);
    evaluate(ws);
    EXPECT_TRUE(frontend.messages.empty());
    ASSERT_TRUE(ws.fit.fit_valid);
    const DataSet& d = *ws.data;
    double expected_error = 0;
    for (int i = 0; i < d.npoints; ++i) {
      EXPECT_NE(fit()[i], -7.0);
      EXPECT_TRUE(same_double(d.column(d.shown_fit_col())[i], fit()[i]));
      // Adds up the squares in the same order as sum_square, so that the two sums agree in
      // rounding and can be compared exactly.
      const double r = fit()[i] - d.column(1)[i];
      expected_error += r * r;
    }
    EXPECT_TRUE(same_double(ws.fit.error_value, expected_error));
  }
}

// ---------------------------------------------------------------------------
// DLL info

TEST_F(ProviderTest, DllInfoListsTheDescriptionLinesInOrder) {
  ASSERT_TRUE(load(test_module_path("probe")).ok());
  ws.settings.fitfn_kind = FITFN_PLUGIN;
  Status status;
  std::optional<TextList> lines = dll_info_lines(ws, provider, status);
  ASSERT_TRUE(lines.has_value());
  EXPECT_TRUE(status.ok());
  std::vector<std::string> texts;
  for (ListItem* item = lines->head(); item; item = item->next) texts.push_back(item->text);
  // The leading and trailing blanks of the second line must survive; nothing is trimmed on the way
  // into the list.
  EXPECT_EQ(texts, (std::vector<std::string>{"probe line one", "  probe line two "}));
}

TEST_F(ProviderTest, DllInfoDoesNothingWithoutADescribeEntryOrWithTheInterpreter) {
  Status status;
  ws.settings.fitfn_kind = FITFN_PLUGIN;
  EXPECT_FALSE(dll_info_lines(ws, provider, status).has_value());  // nothing loaded
  ASSERT_TRUE(load(test_module_path("no_init")).ok());
  EXPECT_FALSE(dll_info_lines(ws, provider, status).has_value());  // no get_dll_info
  ASSERT_TRUE(load(delivered_plugin_path("cubic")).ok());
  // With the interpreter selected there is no info even though a module that can describe itself
  // is loaded. Switching the kind back, with no new load, makes it available again.
  ws.settings.fitfn_kind = FITFN_INTERPRETED;
  EXPECT_FALSE(dll_info_lines(ws, provider, status).has_value());
  ws.settings.fitfn_kind = FITFN_PLUGIN;
  EXPECT_TRUE(dll_info_lines(ws, provider, status).has_value());
}

// ---------------------------------------------------------------------------
// Finding a plug-in

TEST(PluginSearch, BareNamesFallBackToTheProgramsPluginFolder) {
  TempDir dir;
  // The current directory is fresh and empty, so a bare name cannot be found there and the
  // fallback is what gets tested.
  ScopedCwd cwd(dir.path());
  const std::string program = test_program_dir();
  const std::string found = find_plugin("gaussian5" QVEX_PLUGIN_SUFFIX, program);
  // Both sides are made canonical because the search may return the same file spelled through
  // other folders.
  EXPECT_EQ(fs::canonical(found), fs::canonical(delivered_plugin_path("gaussian5")));
  // A name with a slash is handed back unchanged, whether or not such a file exists. A bare name
  // found nowhere comes back with "./" in front, as the next line shows.
  EXPECT_EQ(find_plugin("sub/gaussian5.so", program), "sub/gaussian5.so");  // a path, as given
  EXPECT_EQ(find_plugin("absent.so", program), "./absent.so");

  Workspace ws;
  PluginProvider provider(program);
  const Status s = provider.load(ws, "gaussian5" QVEX_PLUGIN_SUFFIX);
  ASSERT_TRUE(s.ok()) << s.message;
  EXPECT_NE(provider.library().info_entry(), nullptr);
}

TEST(PluginSearch, ANameWithoutExtensionIsAlsoLookedForAsALibrary) {
  TempDir dir;
  ScopedCwd cwd(dir.path());
  const std::string program = test_program_dir();
  // The bare name is not found as it stands, so it is tried again with the library suffix and
  // found in the plug-in folder.
  EXPECT_EQ(fs::canonical(find_plugin("gaussian5", program)),
            fs::canonical(delivered_plugin_path("gaussian5")));
  EXPECT_EQ(find_plugin("absent", program), "./absent");  // as before: the loader names it
  EXPECT_EQ(find_plugin("gaussian5.bin", program), "./gaussian5.bin");  // an extension stays
  // the name as given comes first, wherever it lies
  fs::copy_file(test_module_path("probe"), dir.path() / "gaussian5");
  EXPECT_EQ(find_plugin("gaussian5", program), "./gaussian5");
  Workspace ws;
  PluginProvider provider(program);
  EXPECT_TRUE(provider.load(ws, "cubic").ok());
}

TEST(PluginSearch, TheCurrentDirectoryComesFirst) {
  TempDir dir;
  // The probe module is copied under a delivered plug-in's name, so the name alone cannot tell
  // which of the two was loaded.
  fs::copy_file(test_module_path("probe"), dir.path() / ("gaussian5" QVEX_PLUGIN_SUFFIX));
  ScopedCwd cwd(dir.path());
  Workspace ws;
  PluginProvider provider(test_program_dir());
  ASSERT_TRUE(provider.load(ws, "gaussian5" QVEX_PLUGIN_SUFFIX).ok());
  // The lookup finds a variable of the probe module, which identifies the file that was loaded.
  EXPECT_NE(provider.library().symbol("probe_init_calls"), nullptr);  // the copy, not gaussian5
}

TEST(PluginSearch, AnInstalledProgramLooksInItsPluginFolder) {
  TempDir prefix;
  fs::create_directories(prefix.path() / "bin");
  // Rebuilds the layout of an installed program below a temporary prefix, with the plug-in folder
  // given relative to bin.
  const fs::path folder = prefix.path() / "bin" / kInstalledPluginFolder;
  fs::create_directories(folder);
  fs::copy_file(test_module_path("probe"), folder / "mine.so");
  ScopedCwd cwd(prefix.path());  // not where the plug-in is
  const std::string program = (prefix.path() / "bin").string();
  EXPECT_EQ(fs::canonical(find_plugin("mine.so", program)), fs::canonical(folder / "mine.so"));
  // One constant is relative to the program's folder and the other to the install prefix. They
  // must name the same folder, or installed plug-ins would not be found.
  EXPECT_EQ(fs::canonical(folder), fs::canonical(prefix.path() / QVEX_PLUGIN_INSTALL_DIR));
  Workspace ws;
  PluginProvider provider(program);
  EXPECT_TRUE(provider.load(ws, "mine.so").ok());
  // The message keeps the name as it was typed, without the "./" that find_plugin puts before a
  // name it cannot find.
  EXPECT_EQ(provider.load(ws, "other.so").message, "cannot load dll other.so");
}

TEST(PluginSearch, ProgramDirectoryIsWhereTheTestProgramLies) {
  EXPECT_EQ(fs::canonical(test_program_dir()), fs::canonical(fs::path(QVEX_BINARY_DIR) / "bin"));
}

}  // namespace
}  // namespace qvex::testing
