/*
 * Pins down what parse_batch_options makes of a command line and what parse_vary_list makes of a
 * list of parameter numbers. A test passes the words after the program name and then reads either
 * the returned options or, when the result is false, the message left in the error string.
 * Accepted lines cover values, defaults and spellings; refused ones cover malformed values, values
 * left out and options that contradict each other. The text of the vary option is not judged by
 * the option parser but later by parse_vary_list, which also needs the number of parameters.
 */
#include "cli/batch_options.h"

#include <gtest/gtest.h>

namespace qvex {
namespace {

TEST(BatchOptions, ParsesEveryOption) {
  std::string error;
  // Options that take a value get it here as the next word, and my.ini, which belongs to no
  // option, becomes the state file.
  auto o =
      parse_batch_options({"--vary", "1,3-5", "--evaluate", "--max-iterations", "50", "--tolerance",
                           "1e-9", "--objective", "chi-sd-column", "--results", "r.txt", "--params",
                           "p.txt", "--ardex", "a.adx", "--save-as", "s.ini", "--quiet", "my.ini"},
                          error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->state_file, "my.ini");
  EXPECT_EQ(o->vary, "1,3-5");
  EXPECT_TRUE(o->evaluate_only);
  EXPECT_EQ(o->max_iterations, 50);
  // An exact comparison works because the text 1e-9 must convert to the same double as the
  // literal.
  EXPECT_EQ(o->tolerance, 1e-9);
  // The objective is given by name but stored as a number; a name that is not in the list, such as
  // chi in UsageErrors, is refused.
  EXPECT_EQ(o->objective, 4);
  EXPECT_EQ(o->results_file, "r.txt");
  EXPECT_EQ(o->params_file, "p.txt");
  EXPECT_EQ(o->ardex_file, "a.adx");
  EXPECT_EQ(o->save_as, "s.ini");
  EXPECT_TRUE(o->quiet);
  // Giving --save-as does not switch on save as well: the two are separate requests.
  EXPECT_FALSE(o->save);
}

TEST(BatchOptions, MethodStatsAndJson) {
  // Each name goes through the parser to its number and back through method_name, so both
  // directions must agree on the same pairs.
  const struct {
    const char* name;
    int method;
  } methods[] = {{"simplex", 0}, {"lm", 1}, {"simplex+lm", 2}};
  for (const auto& m : methods) {
    SCOPED_TRACE(m.name);
    std::string error;
    auto o = parse_batch_options({"--method", m.name, "--stats", "--json"}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->method, m.method);
    EXPECT_TRUE(o->stats);
    EXPECT_TRUE(o->json);
    EXPECT_STREQ(method_name(m.method), m.name);
  }
  std::string error;
  // Method names are matched with their case, so LM is not lm.
  EXPECT_FALSE(parse_batch_options({"--method", "LM"}, error));
  EXPECT_EQ(error, "unknown method LM (one of simplex, lm, simplex+lm)");
  EXPECT_FALSE(parse_batch_options({"--stats", "--evaluate"}, error));
  EXPECT_EQ(error, "--stats needs a fit: it cannot go with --evaluate");
  auto plain = parse_batch_options({}, error);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->method || plain->stats || plain->json);
}

// --profile takes its list only attached: a word after it is the state file.
TEST(BatchOptions, ProfileWithAnAttachedListOnly) {
  const struct {
    std::vector<std::string> args;
    const char* list;
    const char* state;
  } cases[] = {
      {{"--profile"}, "", "qvex.ini"},
      {{"--profile=2,3"}, "2,3", "qvex.ini"},
      {{"--profile", "my.ini"}, "", "my.ini"},
      {{"--profile=1-3", "--profile-level", "68", "my.ini"}, "1-3", "my.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.size());
    std::string error;
    auto o = parse_batch_options(c.args, error);
    ASSERT_TRUE(o) << error;
    // The optional tells whether --profile was given at all, and its text tells which list came
    // with it. A bare --profile gives a present but empty text, so presence has to be checked
    // before the text is read.
    ASSERT_TRUE(o->profile);
    EXPECT_EQ(*o->profile, c.list);
    EXPECT_EQ(o->state_file, c.state);
  }
  std::string error;
  // An equals sign promises a list, so --profile= is refused although a bare --profile is
  // accepted.
  EXPECT_FALSE(parse_batch_options({"--profile="}, error));
  EXPECT_EQ(error, "--profile needs a value");
  EXPECT_FALSE(parse_batch_options({"--scale-errors"}, error));
  EXPECT_EQ(error, "--scale-errors needs --stats or --profile");
  // The word after --profile is read as an option of its own here, so the complaint is about the
  // clash and not about a list.
  EXPECT_FALSE(parse_batch_options({"--profile", "--data", "a.dat"}, error));
  EXPECT_EQ(error, "--profile cannot go with --data or --data-list");
  // The help has to show the list in brackets and joined by the equals sign, since a detached word
  // would be read as the state file.
  EXPECT_NE(std::string(kBatchUsage).find("  --profile[=LIST]  "), std::string::npos);
}

TEST(BatchOptions, Defaults) {
  std::string error;
  auto o = parse_batch_options({}, error);
  ASSERT_TRUE(o);
  EXPECT_EQ(o->state_file, "qvex.ini");
  EXPECT_EQ(o->vary, "all");
  // A given 0 is refused for the iteration count and the tolerance, so false here can only mean
  // that those options were absent.
  EXPECT_FALSE(o->max_iterations || o->tolerance || o->objective);
}

TEST(BatchOptions, UsageErrors) {
  // 12x has text after the number, 99999999999 is above the largest accepted 2147483647, and nan
  // would slip past a plain test for zero or below because it compares false with everything. Two
  // bare words are refused because there is only one state file.
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus"},
      {"--vary"},
      {"--max-iterations", "0"},
      {"--max-iterations", "12x"},
      {"--max-iterations", "99999999999"},
      {"--tolerance", "0"},
      {"--tolerance", "-1"},
      {"--tolerance", "nan"},
      {"--objective", "chi"},
      {"--method"},
      {"a.ini", "b.ini"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    std::string error;
    EXPECT_FALSE(parse_batch_options(args, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(BatchOptions, GnuForms) {
  // Only the first equals sign splits a word, so --results=a=b gives a=b. A lone - is an ordinary
  // word or value, and after -- even --odd.ini is taken as the state file.
  struct Case {
    std::vector<std::string> args;
    std::string vary, results, state;
  } cases[] = {
      {{"--vary=2,3"}, "2,3", "", "qvex.ini"},         {{"--vary", "2,3"}, "2,3", "", "qvex.ini"},
      {{"--results=-", "s.ini"}, "all", "-", "s.ini"}, {{"--results", "-"}, "all", "-", "qvex.ini"},
      {{"--", "--odd.ini"}, "all", "", "--odd.ini"},   {{"--vary=1", "--", "-"}, "1", "", "-"},
      {{"--results=a=b"}, "all", "a=b", "qvex.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0]);
    std::string error;
    auto o = parse_batch_options(c.args, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->vary, c.vary);
    EXPECT_EQ(o->results_file, c.results);
    EXPECT_EQ(o->state_file, c.state);
  }
}

TEST(BatchOptions, AnOptionIsNotTakenAsAValue) {
  // A word that looks like an option is not swallowed as a value, so the complaint names the
  // option that lacks one. An unknown option is named without its attached part: --bogus=1 is
  // reported as --bogus.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--max-iterations", "--quiet"}, "--max-iterations needs a value"},
      {{"--results", "-q"}, "--results needs a value"},
      {{"--vary"}, "--vary needs a value"},
      {{"--quiet=yes"}, "--quiet takes no value"},
      {{"--bogus=1"}, "unknown option --bogus"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(parse_batch_options(c.args, error));
    EXPECT_EQ(error, c.error);
  }
}

// A value that starts with "-" and a digit is a number, not an option: its own
// check names what is wrong with it. An empty "--name=" is no value.
TEST(BatchOptions, ANegativeNumberIsAValue) {
  // The message ends with the refused text and states the accepted range: --jobs may be 0, while
  // --max-iterations starts at 1.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--tolerance", "-1"}, "--tolerance needs a number above 0: -1"},
      {{"--tolerance", "-.5"}, "--tolerance needs a number above 0: -.5"},
      {{"--max-iterations", "-5"},
       "--max-iterations needs a whole number from 1 to 2147483647: -5"},
      {{"--jobs", "-1"}, "--jobs needs a whole number from 0 to 4096: -1"},
      {{"--results="}, "--results needs a value"},
      {{"--data="}, "--data needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    std::string error;
    EXPECT_FALSE(parse_batch_options(c.args, error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  auto o = parse_batch_options({"--vary", "-2"}, error);  // the --vary list says what is wrong
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->vary, "-2");
}

// "-j4" as "-j 4", as make and other tools take it.
TEST(BatchOptions, AShortOptionTakesAnAttachedValue) {
  std::string error;
  auto o = parse_batch_options({"-j4", "--data", "a.dat"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->jobs, 4);
  EXPECT_FALSE(parse_batch_options({"-jx"}, error));
  // The range check names the long form even though -j was typed, and quotes only the attached
  // part.
  EXPECT_EQ(error, "--jobs needs a whole number from 0 to 4096: x");
  // -q takes no value, so nothing can be attached to it and the whole word -q4 counts as unknown.
  EXPECT_FALSE(parse_batch_options({"-q4"}, error));
  EXPECT_EQ(error, "unknown option -q4");
}

// An option that a run of many files would pass over, or that means something
// only for many files, is refused rather than ignored.
TEST(BatchOptions, OptionsOfOneFitAndOfManyFilesDoNotMix) {
  // The clash is found in either order: --evaluate stands before --data, --json after --data-list.
  // For --gnuplot a table name of - is refused just like no table at all, because the script needs
  // a file to plot from.
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--evaluate", "--data", "a.dat"}, "--evaluate cannot go with --data or --data-list"},
      {{"--data-list", "l.txt", "--json"}, "--json cannot go with --data or --data-list"},
      {{"--data=a.dat", "--check"}, "--check cannot go with --data or --data-list"},
      {{"--data", "a.dat", "--save"}, "--save cannot go with --data or --data-list"},
      {{"--data", "a.dat", "--save-as", "s.ini"}, "--save-as cannot go with --data or --data-list"},
      {{"--data", "a.dat", "--results", "r"}, "--results cannot go with --data or --data-list"},
      {{"--data", "a.dat", "--results-tsv", "r"},
       "--results-tsv cannot go with --data or --data-list"},
      {{"--data", "a.dat", "--gnuplot", "g"}, "--gnuplot cannot go with --data or --data-list"},
      {{"--data", "a.dat", "--params", "p"}, "--params cannot go with --data or --data-list"},
      {{"--data", "a.dat", "--ardex", "a"}, "--ardex cannot go with --data or --data-list"},
      {{"--table", "t.tsv"}, "--table needs --data or --data-list"},
      {{"--chain"}, "--chain needs --data or --data-list"},
      {{"--gnuplot", "g"}, "--gnuplot needs --results-tsv FILE: the script plots that table"},
      {{"--gnuplot", "g", "--results-tsv", "-"},
       "--gnuplot needs --results-tsv FILE: the script plots that table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(parse_batch_options(c.args, error));
    EXPECT_EQ(error, c.error);
  }
  std::string error;
  // --chain and --table are accepted once --data is there, and --stats is not limited to a single
  // fit.
  EXPECT_TRUE(parse_batch_options({"--data", "a.dat", "--chain", "--table", "t", "--stats"}, error))
      << error;
}

TEST(BatchOptions, HelpListsTheShortForms) {
  EXPECT_NE(std::string(kBatchUsage).find("-h, --help"), std::string::npos);
  EXPECT_NE(std::string(kBatchUsage).find("-q, --quiet"), std::string::npos);
}

TEST(VaryList, NumbersAndRangesInOrder) {
  // With six parameters, all stands for 1 to 6. The written order is kept, so 6,2 is not sorted,
  // and a number that was already taken is dropped: 3,1-3 gives 3, 1, 2 and not a second 3.
  struct Case {
    const char* text;
    std::vector<int> want;
  } cases[] = {
      {"all", {1, 2, 3, 4, 5, 6}}, {"1,3-5", {1, 3, 4, 5}}, {"6,2", {6, 2}}, {"2-2", {2}},
      {"3,1-3", {3, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto v = parse_vary_list(c.text, 6, error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ(*v, c.want);
  }
}

TEST(VaryList, OutOfRangeOrMalformedIsAUsageError) {
  // One faulty item spoils the whole list: 1-9 starts in range but ends beyond 6, 3-1 runs
  // backwards, 1, has an empty last item, and 2,x is fine up to the comma.
  for (const char* text : {"0", "7", "1,", "", "3-1", "1-9", "a", "1--2", "-1", "2,x"}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_FALSE(parse_vary_list(text, 6, error));
    // Whatever the fault, the message must name the valid numbers; the rest of its wording is left
    // free.
    EXPECT_NE(error.find("1..6"), std::string::npos);
  }
}

}  // namespace
}  // namespace qvex
