/*
 * Drives the interpreter as a host program would: a source is put into the exec item, main runs
 * once, then fitfunc runs on the globals and functions main left behind. The tests compare return
 * codes, error text with its line and offset, the output list and the fitted data column. The
 * fixture shares one workspace, one interpreter and one recording front end among its helpers, so
 * a run sees what earlier runs in the same test left. Some tests call the interpreter directly;
 * others set init_pending and go through the provider, which reports failure by flags in ws.fit.
 * Data and parameters must be in place before a main that calls verify.
 */
#include "interp/driver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "interp/builtins.h"
#include "interp/name_code.h"
#include "interp/template_gen.h"

namespace qvex::interp {
namespace {

using Lines = std::vector<std::string>;

Lines texts(const TextList& list) {
  Lines out;
  for (ListItem* i = list.head(); i; i = i->next) out.push_back(i->text);
  return out;
}

// Lines of a source as load_source leaves them: between two " " sentinels,
// numbered from 0.
TextList source_list(const Lines& lines) {
  // The cursor starts null for an empty list and is handed on from one insertion to the next,
  // which keeps the lines in source order.
  TextList list;
  ListItem* cursor = nullptr;
  list.add_item(cursor, " ", true);
  list.head()->number = 0;
  for (const auto& l : lines) list.add_item(cursor, l, true);
  list.add_item(cursor, " ", true);
  return list;
}

// Skips a test whose program calls a built-in that is not in the library yet.
#define REQUIRE_BUILTINS(...)                                                      \
  for (const char* name : {__VA_ARGS__}) {                                         \
    const Builtin* b = find_builtin(name_code(name));                              \
    if (b == nullptr || b->handler == nullptr) GTEST_SKIP() << name << " missing"; \
  }

// Keeps the messages instead of displaying them, so a test can check their text and also that none
// was shown.
class RecordingFrontend : public SilentFrontend {
 public:
  void show_message(const std::string& text) override { messages.push_back(text); }
  Lines messages;
};

// gtest builds a new fixture for each test, so sources, parameters and function tables do not
// carry over between tests. Within one test the same interpreter serves repeated runs, which the
// tests on kept and reset tables depend on.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws.set_frontend(&frontend);
    // Links the workspace to this interpreter's provider; load_source(ws, ...) in the tests below
    // goes through it.
    install_interpreted_provider(ws, interp);
    ws.settings.fitfn_kind = FITFN_INTERPRETED;
  }

  // A data set of n points, x = i, y = 2i + 1, with `extra` additional columns.
  void load_data(int n, int extra = 0) {
    auto d = std::make_unique<DataSet>();
    d->npoints = n;
    // Five columns are standard, with x in column 0 and y in column 1. An extra of 1 makes six,
    // and the program then has to declare dat2.
    d->ncols = static_cast<int16_t>(5 + extra);
    // Everything starts at 0, and the extra columns stay so: dat2[i] adds nothing to a fit. The
    // fit column is also 0 until fitfunc writes it, so an element left out of the loop shows up.
    d->values.assign(static_cast<size_t>(d->ncols) * n, 0.0);
    for (int i = 0; i < n; ++i) {
      d->column(0)[i] = i;
      d->column(1)[i] = 2.0 * i + 1.0;
    }
    ws.data = std::move(d);
  }

  // Parameters count from 1: values[0] goes to value[1], which the program sees as P1. Slot 0 is
  // left alone.
  void set_params(const std::vector<double>& values) {
    ws.params.nparams = static_cast<int32_t>(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      ws.params.value[i + 1] = values[i];
      // The reference points at the stored value itself, not at a copy, so a later write to
      // value[1] is seen through it without another call here.
      ws.params.marks.value_ref[i + 1] = &ws.params.value[i + 1];
    }
  }

  // Puts the exec item into the state of a newly loaded source: run_state 0 and both message lists
  // reset, so that a following check sees the messages of this run alone. A failed ASSERT leaves
  // this helper, not the calling test.
  void load(const Lines& lines) {
    ws.named_lists.exec().lines = source_list(lines);
    ws.named_lists.exec().run_state = 0;
    ASSERT_TRUE(reset_message_list(ws.named_lists.errors()).ok());
    ASSERT_TRUE(reset_message_list(ws.named_lists.output()).ok());
  }

  int run_main(const Lines& lines) {
    load(lines);
    // The run_main call below receives just the named lists, so the workspace with its data and
    // parameters has to be handed over beforehand.
    interp.set_workspace(&ws);
    return interp.run_main(ws.named_lists, error_line, message);
  }

  // Loads nothing, because fitfunc works on the tables of the last run_main. Its error_line and
  // message overwrite those of that run.
  int run_fitfunc() { return interp.run_fitfunc(ws.named_lists, error_line, message); }

  Lines errors() { return texts(ws.named_lists.errors().lines); }
  // The error text of the last report (the line after the opening empty one).
  std::string message_line() {
    Lines e = errors();
    return e.size() > 1 ? e[1] : std::string();
  }
  Lines output() {
    // The output list is framed by an opening and a closing line, which are cut off here. The list
    // must therefore have been reset first; with just the two framing lines the result is empty.
    Lines all = texts(ws.named_lists.output().lines);
    return Lines(all.begin() + 1, all.end() - 1);
  }

  // The workspace holds the address of the front end. Members are destroyed in reverse order, so
  // declaring the front end first lets it outlive the workspace.
  RecordingFrontend frontend;
  Workspace ws;
  Interpreter interp;
  std::string error_line;
  std::string message;
};

// fitfunc can resolve n only because the globals made for main still exist. Two empty lines are
// what the error list holds after a run without errors.
TEST_F(DriverTest, MainAndFitfuncRun) {
  EXPECT_EQ(run_main({"int n;", "main() { n = 1; }", "fitfunc() { n = n + 1; }"}), kRunOk);
  EXPECT_EQ(run_fitfunc(), kRunOk);
  EXPECT_EQ(errors(), (Lines{"", ""}));
}

// The same text must arrive by three ways: the message argument, error_text() and the error list.
// Entry 2 of the list is the location line, which is not checked here; the preprocessed source is
// appended after the report.
TEST_F(DriverTest, SourceWithoutMainReportsFunctionMainNotFound) {
  EXPECT_EQ(run_main({"int x;"}), kRunError);
  EXPECT_EQ(message, "function main not found. ");
  EXPECT_EQ(interp.error_text(), "function main not found. ");
  Lines e = errors();
  ASSERT_GE(e.size(), 7u);
  EXPECT_EQ(e[0], "");
  EXPECT_EQ(e[1], "function main not found. ");
  EXPECT_EQ(e[3], "");
  EXPECT_EQ(e[4], "Preprocessed source follows");
  EXPECT_EQ(e[5], "");
  EXPECT_EQ(e[6], "");
}

// A source with main alone is accepted by run_main. The lack of fitfunc shows when it is called,
// with the same text as for a missing main.
TEST_F(DriverTest, MissingFitfuncIsReportedAtItsFirstCall) {
  EXPECT_EQ(run_main({"main() { }"}), kRunOk);
  EXPECT_EQ(run_fitfunc(), kRunError);
  EXPECT_EQ(message, "function main not found. ");
}

TEST_F(DriverTest, ExitZeroEndsMainNormally) {
  // GTEST_SKIP returns from the function it stands in, so the macro has to be used in the test
  // body itself, ahead of the steps that need the built-in.
  REQUIRE_BUILTINS("exit");
  EXPECT_EQ(run_main({"main() { exit(0); }", "fitfunc() { }"}), kRunOk);
  // exit(0) ends main but not the session: the functions stay in place and fitfunc can still be
  // called.
  EXPECT_EQ(run_fitfunc(), kRunOk);
}

TEST_F(DriverTest, ExitOneIsExitWithErrorCodeSet) {
  REQUIRE_BUILTINS("exit");
  EXPECT_EQ(run_main({"main() { exit(1); }", "fitfunc() { }"}), kRunError);
  EXPECT_EQ(message, "exit with error code set. ");
  EXPECT_EQ(error_line, "main() { exit(1); }");
}

// Directives leave no text to run, so the missing main is no error here, unlike in a source such
// as "int x;". As nothing was executed, fitfunc answers kRunNotReady instead of kRunError.
TEST_F(DriverTest, OnlyDirectivesRunNothing) {
  EXPECT_EQ(run_main({"#define A 1", "#undef A"}), kRunOk);
  EXPECT_TRUE(interp.preprocessed().empty());
  EXPECT_EQ(run_fitfunc(), kRunNotReady);
  EXPECT_EQ(message, "Not previously executed");
}

TEST_F(DriverTest, FitfuncBeforeAnyRunIsNotPreviouslyExecuted) {
  load({"main() { }"});
  EXPECT_EQ(run_fitfunc(), kRunNotReady);
  EXPECT_EQ(message, "Not previously executed");
}

TEST_F(DriverTest, RunTimeErrorIsLocatedByLineAndOffset) {
  Lines source(11, "");
  source[0] = "int x;";
  source[1] = "main()";
  source[2] = "{";
  source.push_back("    x = y;");  // line 12: y ends nine characters in
  source.push_back("}");
  EXPECT_EQ(run_main(source), kRunError);
  EXPECT_EQ(message, "not a variable or function. ");
  Lines e = errors();
  ASSERT_GE(e.size(), 3u);
  EXPECT_EQ(e[2], "on line 12 at offset 9");
  EXPECT_EQ(error_line, "    x = y;");
}

TEST_F(DriverTest, PreprocessorErrorNamesTheSourceLine) {
  EXPECT_EQ(run_main({"int a;", "#include nothing", "main() { }"}), kRunError);
  EXPECT_EQ(message, "quote expected. ");
  EXPECT_EQ(errors()[2], "on line 2 at offset 0");
  EXPECT_EQ(error_line, "#include nothing");
  // The valid "int a;" ahead of the directive is dropped too: after a preprocessor error no
  // partial text is kept.
  EXPECT_TRUE(interp.preprocessed().empty());
  // with nothing preprocessed yet the figures are 0 and 0
  EXPECT_EQ(run_main({"#include nothing", "main() { }"}), kRunError);
  EXPECT_EQ(errors()[2], "on line 0 at offset 0");
  // Although the number is 0, the reported text is still the directive itself.
  EXPECT_EQ(error_line, "#include nothing");
}

TEST_F(DriverTest, ErrorInAHeaderLineIsReportedAtTheFirstPreprocessedLine) {
  std::string dir = ::testing::TempDir();
  std::string header = dir + "/driver_hdr_error.h";
  FILE* f = std::fopen(header.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("int h;\nhf() { h = zz; }\n", f);
  std::fclose(f);
  // The header lies in the temporary directory and the source exists in memory alone, so the
  // directory has to be named before the run.
  interp.preprocessor().header_dirs = {dir};
  EXPECT_EQ(run_main({"#include \"driver_hdr_error.h\"", "main() { hf(); }"}), kRunError);
  EXPECT_EQ(message, "not a variable or function. ");
  ASSERT_FALSE(interp.preprocessed().empty());
  EXPECT_EQ(interp.preprocessed().head()->number, 0u);
  // The unknown zz is on the header's second line, yet the report shows the header's first. That
  // is the head of the preprocessed list, numbered 0, and the location falls back to it.
  EXPECT_EQ(error_line, "int h;");
  EXPECT_EQ(errors().back(), "");
  std::remove(header.c_str());
}

TEST_F(DriverTest, LoadSourceFindsHeadersBesideTheSource) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "driver_load_dir";
  std::filesystem::create_directories(dir);
  std::FILE* f = std::fopen((dir / "beside.h").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs("int from_header;\n", f);
  std::fclose(f);
  f = std::fopen((dir / "prog.c").c_str(), "w");
  ASSERT_NE(f, nullptr);
  // main assigns a variable that only the header declares, so the run succeeds just when beside.h
  // was found. No header directory is set in this test.
  std::fputs("#include \"beside.h\"\nmain() { from_header = 1; }\nfitfunc() { }\n", f);
  std::fclose(f);
  Status st = load_source(ws, (dir / "prog.c").string());  // through the installed provider
  ASSERT_TRUE(st.ok()) << st.message;
  EXPECT_EQ(ws.named_lists.exec().run_state, 0);
  // The source did not come through the fixture's load(), so the message lists are reset by hand
  // before the run.
  ASSERT_TRUE(reset_message_list(ws.named_lists.errors()).ok());
  ASSERT_TRUE(reset_message_list(ws.named_lists.output()).ok());
  interp.set_workspace(&ws);
  EXPECT_EQ(interp.run_main(ws.named_lists, error_line, message), kRunOk) << message;
  EXPECT_EQ(load_source(ws, (dir / "none.c").string()).message, "file error");
  std::filesystem::remove_all(dir);
}

// The reader keeps 29999 lines of a source: a longer one is refused whole,
// and a refused or unreadable source leaves the loaded one as it was.
TEST_F(DriverTest, LoadSourceRefusesASourceLongerThanTheReaderKeeps) {
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "driver_long_source";
  std::filesystem::create_directories(dir);
  auto write_lines = [&](const char* name, int blank_lines) {
    std::FILE* f = std::fopen((dir / name).c_str(), "w");
    for (int i = 0; i < blank_lines; ++i) std::fputs("\n", f);
    std::fputs("main() { }\n", f);
    std::fclose(f);
    return (dir / name).string();
  };
  const std::string fits = write_lines("fits.c", 29998);      // main on line 29999
  const std::string too_long = write_lines("long.c", 29999);  // main on line 30000
  Status st = load_source(ws, fits);
  ASSERT_TRUE(st.ok()) << st.message;
  RingItem& exec = ws.named_lists.exec();
  // 29998 blank lines and the line with main make 29999, and the two sentinels bring the count to
  // 30001.
  EXPECT_EQ(count_items(exec.lines.head()), 30001u);  // the lines between two sentinels
  // The address of the first item is compared later: a list rebuilt with equal text would still be
  // noticed.
  const ListItem* head = exec.lines.head();
  // Both fields get values that differ from those of a new load, so a refused load that reset them
  // would fail the checks below.
  exec.run_state = kRunStateRun;
  exec.changed = 1;
  for (const std::string& path : {too_long, (dir / "none.c").string()}) {
    SCOPED_TRACE(path);
    st = load_source(ws, path);
    EXPECT_FALSE(st.ok());
    EXPECT_EQ(st.message, path == too_long ? "source longer than 29999 lines" : "file error");
    EXPECT_EQ(exec.lines.head(), head);
    EXPECT_EQ(count_items(exec.lines.head()), 30001u);
    EXPECT_EQ(exec.run_state, kRunStateRun);
    EXPECT_EQ(exec.changed, 1);
  }
  std::filesystem::remove_all(dir);
}

// A comment still open at the end of the source is an error at its "/*".
TEST_F(DriverTest, UnterminatedCommentIsAnError) {
  struct Case {
    const char* name;
    Lines source;
    const char* location;
  };
  const Case cases[] = {
      {"after main", {"main() { } /* open"}, "on line 1 at offset 11"},
      {"before main", {"int r;", "/* open", "main() { }"}, "on line 2 at offset 0"},
      {"after a closed one",
       {"/* a */ main() { }", "x = \"/*\"; /* b", "fitfunc() { }"},
       "on line 2 at offset 10"},
      {"opened on a directive line",
       {"#define K 5 /* open", "main() { }"},
       "on line 1 at offset 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_main(c.source), kRunError);
    EXPECT_EQ(message, "unterminated comment. ");
    Lines e = errors();
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[2], c.location);
    // The failed preprocessing leaves nothing executable, so fitfunc is not ready rather than in
    // error.
    EXPECT_EQ(run_fitfunc(), kRunNotReady);
  }
}

TEST_F(DriverTest, TablesAreKeptForAnUnchangedSourceAndResetForANewOne) {
  Lines source = {"int calls;", "main() { calls = calls + 1; }", "fitfunc() { }"};
  EXPECT_EQ(run_main(source), kRunOk);
  std::string line, msg;
  // the same lines again: main runs a second time, nothing is reset
  EXPECT_EQ(interp.run_main(ws.named_lists, line, msg), kRunOk);
  // The tree holds main and fitfunc once each; a second registration or a lost one would change
  // the count. No load() comes between the two runs, so the source counts as unchanged.
  EXPECT_EQ(interp.runtime().function_tree.size(), 2u);
  EXPECT_EQ(run_main({"main() { }"}), kRunOk);
  EXPECT_EQ(interp.runtime().function_tree.size(), 1u);
}

// The output holds the expected lines without the framing ones, and each print or puts call in
// these programs gives one line.
struct ProgramCase {
  const char* name;
  Lines source;
  Lines output;
};

// Whole programs through preprocessing, encoding and the run time.
TEST_F(DriverTest, FrontEndFeaturesInRunningPrograms) {
  REQUIRE_BUILTINS("print", "puts");
  // SQ(a+1) with a = 3 expands to ((3+1)*(3+1)) = 16. C_INTERP is not defined by the source that
  // tests it, so the interpreter has to supply it. The two long names agree in their first 20
  // letters and must still be separate variables, giving 1 and 4.
  const ProgramCase cases[] = {
      {"folded constant", {"#define N 2*3+1", "main() { print(N); }"}, {"7"}},
      {"macro with parameters",
       {"#define SQ(x) ((x)*(x))", "main() { int a; a = 3; print(SQ(a+1)); }"},
       {"16"}},
      {"call over three lines",
       {"#define ADD3(a,b,c) (a+b+c)", "main() { print(ADD3(1,", "   2,", "   3)); }"},
       {"6"}},
      {"conditional sections",
       {"#ifdef C_INTERP", "main() { puts(\"interpreted\"); }", "#else",
        "main() { puts(\"compiled\"); }", "#endif"},
       {"interpreted"}},
      {"if with a macro value",
       {"#define LEVEL 0", "#if LEVEL", "main() { print(1); }", "#elif 1", "main() { print(2); }",
        "#endif"},
       {"2"}},
      {"hexadecimal and character constants",
       {"main() { print(0x1F); print('A'); print('\\0'); }"},
       {"31", "65", "0"}},
      {"comments across lines",
       {"main() {", "  /* one", "  print(99);", "  */ print(1); // print(2);", "  # print(3);",
        "}"},
       {"1"}},
      {"comment opened on a directive line",
       {"#define K 5 /* the", "   value */", "main() { print(K); }"},
       {"5"}},
      {"floating constants",
       {"main() { double d; d = 1.5e-3 * 2; print(d); print(.5); }"},
       {"0.003", "0.5"}},
      {"keywords are codes",
       {"main() { int i; for (i = 0; i < 3; i++) { if (i == 1) continue; print(i); } }"},
       {"0", "2"}},
      {"long names differ by their whole spelling",
       {"int abcdefghijklmnopqrstONE; int abcdefghijklmnopqrstTWO;",
        "main() { abcdefghijklmnopqrstONE = 1; abcdefghijklmnopqrstTWO = 4;",
        "  print(abcdefghijklmnopqrstONE); print(abcdefghijklmnopqrstTWO); }"},
       {"1", "4"}},
  };
  // One interpreter runs all the programs in turn, so this also requires that a new source
  // replaces the macros, functions and globals of the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run_main(c.source), kRunOk) << message << " " << error_line;
    EXPECT_EQ(output(), c.output);
  }
}

// ---- the provider ----

TEST_F(DriverTest, ProviderFailureShowsItsMessageAndAppendsTheErrorLine) {
  REQUIRE_BUILTINS("exit");
  load({"main() { exit(1); }", "fitfunc() { }"});
  // A pending init makes evaluate run main before fitfunc; here main fails, so the fit is stopped
  // at that point.
  ws.provider_init.init_pending = true;
  interp.provider().evaluate(ws);
  EXPECT_TRUE(ws.fit.abort_flag.load());
  EXPECT_TRUE(ws.fit.provider_failed.load()) << "a failure, not an abort";
  EXPECT_EQ(frontend.messages, (Lines{kProviderFailure}));
  // The offending source line comes last, after the report and the preprocessed text that the
  // interpreter has already listed.
  EXPECT_EQ(errors().back(), "main() { exit(1); }");
}

TEST_F(DriverTest, AbortFitEndsALoopingProgramWithoutAMessage) {
  // without the abort this would never end
  load({"int n;", "main() { while (1) n = n + 1; }", "fitfunc() { }"});
  // evaluate runs on this thread and main loops for good, so the flag has to be set beforehand;
  // the running loop must notice it.
  ws.fit.abort_flag.store(true);
  ws.provider_init.init_pending = true;
  interp.provider().evaluate(ws);
  EXPECT_TRUE(ws.fit.abort_flag.load());
  EXPECT_FALSE(ws.fit.provider_failed.load()) << "the user's abort is no failure";
  EXPECT_TRUE(frontend.messages.empty());
  EXPECT_EQ(errors(), (Lines{"", ""}));  // no error of the program
}

TEST_F(DriverTest, ProviderBindsAndFitfuncWritesTheFitColumn) {
  REQUIRE_BUILTINS("exit", "verify");
  load_data(4, 1);
  set_params({2.0, 0.5});
  // The arguments of verify are the numbers of points, parameters and additional columns: 4, 2 and
  // 1 here, matching load_data(4, 1) and the two parameters. A result of 0 means a mismatch.
  load({"int Ndat;", "double *datx, *daty, *datt, *dat2;", "double *P1, *P2;",
        "main() { if (!verify(Ndat, 2, 1)) exit(1); }",
        "fitfunc() { int i; for (i = 0; i < Ndat; i++) datt[i] = *P1 * datx[i] + *P2; }"});
  ws.provider_init.init_pending = true;
  interp.provider().evaluate(ws);
  EXPECT_FALSE(ws.fit.abort_flag.load()) << (errors().size() > 1 ? errors()[1] : "");
  EXPECT_FALSE(ws.provider_init.init_pending);
  // datt is the workspace's own fit column, so fitfunc writes straight to where this pointer
  // looks, and the pointer serves for both evaluations.
  const double* fit = ws.data->column(ws.data->fit_col());
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(fit[i], 2.0 * i + 0.5);
  // the parameters are read live at every evaluation
  ws.params.value[1] = 3.0;
  // init_pending is now false, so main and its binding are not repeated. For i = 3 the result
  // moves from 6.5 to 9.5 through the changed P1 alone.
  interp.provider().evaluate(ws);
  for (int i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(fit[i], 3.0 * i + 0.5);
}

TEST_F(DriverTest, VerifyMismatchesGoToTheErrorList) {
  REQUIRE_BUILTINS("verify");
  load_data(5);
  set_params({1.0, 2.0});
  // Loaded are 5 points, 2 parameters and no additional column, so all three arguments disagree
  // and each adds its own two-line message. main ignores the result and ends normally; the
  // messages alone turn the outcome into kRunMessages.
  EXPECT_EQ(run_main({"int Ndat;", "double *datx, *daty, *datt;", "double *P1, *P2;",
                      "main() { verify(4, 3, 1); }"}),
            kRunMessages);
  EXPECT_EQ(message, kThereWereErrors);
  EXPECT_EQ(errors(), (Lines{"", "The number of data points does", "not match loaded data.",
                             "The number of parameters does", "not match set configuration.",
                             "The number of additional data", "columns does not match load data.",
                             "", "Preprocessed source follows", "", ""}));
}

struct BindingCase {
  const char* name;
  Lines declarations;
  const char* message;
};

TEST_F(DriverTest, BindingMessages) {
  REQUIRE_BUILTINS("exit", "verify");
  load_data(3, 1);  // C = 6: dat2 is bound
  set_params({1.0, 2.0, 3.0, 4.0});
  const char* all = "double *P1, *P2, *P3, *P4;";
  // Each case spoils one declaration and leaves the others valid, so the first message names that
  // variable: a missing name is "not a variable", a plain one "not a pointer", and a pointer to
  // int "not a double".
  const BindingCase cases[] = {
      {"no datx", {"int Ndat;", "double *daty, *datt, *dat2;", all}, "datx not a variable"},
      {"plain double",
       {"int Ndat;", "double datx, *daty, *datt, *dat2;", all},
       "datx not a pointer"},
      {"int pointer",
       {"int Ndat;", "int *datx;", "double *daty, *datt, *dat2;", all},
       "datx not a double"},
      {"daty", {"int Ndat;", "double *datx, *datt, *dat2;", all}, "daty not a variable"},
      {"datt", {"int Ndat;", "double *datx, *daty, datt, *dat2;", all}, "datt not a pointer"},
      {"no dat2", {"int Ndat;", "double *datx, *daty, *datt;", all}, "dat2 not a variable"},
      {"no P3",
       {"int Ndat;", "double *datx, *daty, *datt, *dat2;", "double *P1, *P2, *P4;"},
       "P3 not a variable"},
      {"P2 int",
       {"int Ndat;", "double *datx, *daty, *datt, *dat2;", "double *P1, *P3, *P4;", "int *P2;"},
       "P2 not a double"},
      {"Ndat double",
       {"double Ndat;", "double *datx, *daty, *datt, *dat2;", all},
       "Ndat not an integer"},
      {"no Ndat", {"double *datx, *daty, *datt, *dat2;", all}, "Ndat not a variable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Lines source = c.declarations;
    source.push_back("int r;");
    // The literals 3, 4 and 1 match the loaded data, which leaves the declaration as the sole
    // fault; using Ndat would fail in the case that lacks it. Taking the exit(1) branch would give
    // kRunError instead of the kRunMessages expected below.
    source.push_back("main() { r = verify(3, 4, 1); if (r) exit(1); exit(0); }");
    EXPECT_EQ(run_main(source), kRunMessages);
    ASSERT_GE(errors().size(), 2u);
    EXPECT_EQ(errors()[1], c.message);
  }
}

// What must be declared follows from the configuration: four parameters ask for P1 to P4, and
// without an additional column dat2 may be absent.
TEST_F(DriverTest, FiveParametersAreNotNeededForFour) {
  REQUIRE_BUILTINS("exit", "verify");
  load_data(3);
  set_params({1.0, 2.0, 3.0, 4.0});
  EXPECT_EQ(run_main({"int Ndat;", "double *datx, *daty, *datt;", "double *P1, *P2, *P3, *P4;",
                      "main() { if (!verify(Ndat, 4, 0)) exit(1); }"}),
            kRunOk);
}

TEST_F(DriverTest, VerifyWithoutDataPrintsNoDataLoaded) {
  REQUIRE_BUILTINS("exit", "verify");
  EXPECT_EQ(run_main({"int Ndat;", "main() { if (!verify(Ndat, 0, 0)) exit(1); }"}), kRunError);
  EXPECT_EQ(message, "exit with error code set. ");
  // verify writes its reason to the list before exit(1) ends the run, so this entry differs from
  // the message, which tells of the exit.
  EXPECT_EQ(errors()[1], "no data loaded");
}

TEST_F(DriverTest, MoreThan65535PointsBindFully) {
  REQUIRE_BUILTINS("exit", "verify");
  // Cut to 16 bits, 70000 would become 4464 and the loop would stop there. The last fit value
  // would then still be 0 instead of 69999.
  const int n = 70000;
  load_data(n);
  set_params({1.0});
  load({"int Ndat;", "double *datx, *daty, *datt;", "double *P1;",
        "main() { if (!verify(Ndat, 1, 0)) exit(1); }",
        "fitfunc() { int i; for (i = 0; i < Ndat; i++) datt[i] = datx[i] * *P1; }"});
  ws.provider_init.init_pending = true;
  interp.provider().evaluate(ws);
  ASSERT_FALSE(ws.fit.abort_flag.load()) << (errors().size() > 1 ? errors()[1] : "");
  EXPECT_DOUBLE_EQ(ws.data->column(ws.data->fit_col())[n - 1], n - 1.0);
}

TEST_F(DriverTest, GeneratedTemplateCompletedRuns) {
  REQUIRE_BUILTINS("exit", "verify");
  load_data(6, 1);
  set_params({2.0, 1.0});
  ws.params.label[1] = "//slope";
  ws.params.label[2] = "//offset";
  TextList& lines = ws.named_lists.exec().lines;
  ASSERT_TRUE(generate_template(lines, ws.data.get(), ws.params).ok());
  // unchanged, the template ends in an error at the empty assignment
  ws.named_lists.exec().run_state = 0;
  // The template was generated directly into the exec lines, bypassing load(), so the run state
  // and both lists are reset by hand.
  ASSERT_TRUE(reset_message_list(ws.named_lists.errors()).ok());
  ASSERT_TRUE(reset_message_list(ws.named_lists.output()).ok());
  ws.provider_init.init_pending = true;
  interp.provider().evaluate(ws);
  EXPECT_TRUE(ws.fit.abort_flag.load());
  EXPECT_EQ(message_line(), "syntax error. ");
  // saved, loaded again and completed
  std::string path = ::testing::TempDir() + "/driver_template.c";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(write_text_file(lines, f).ok());
  std::fclose(f);
  ASSERT_TRUE(load_source(ws, path).ok());
  std::remove(path.c_str());
  // The search needs the exact generated text, blanks included. If the template's wording changes,
  // nothing is replaced and the run below ends in the syntax error again.
  for (ListItem* i = ws.named_lists.exec().lines.head(); i; i = i->next)
    if (i->text == "      datt[i] = ; ")
      i->text = "      datt[i] = *P1 * datx[i] + *P2 + dat2[i]; ";
  ws.named_lists.exec().run_state = 0;
  // The failed evaluation above left the abort flag set, which would stop the new program too.
  // Setting init_pending again makes the completed main run and bind its variables.
  ws.fit.abort_flag.store(false);
  ws.provider_init.init_pending = true;
  interp.provider().evaluate(ws);
  ASSERT_FALSE(ws.fit.abort_flag.load()) << (errors().size() > 1 ? errors()[1] : "");
  for (int i = 0; i < 6; ++i)
    EXPECT_DOUBLE_EQ(ws.data->column(ws.data->fit_col())[i], 2.0 * i + 1.0);
}

}  // namespace
}  // namespace qvex::interp
