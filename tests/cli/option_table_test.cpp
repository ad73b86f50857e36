// One option table drives the parser and the --help text.
#include "cli/option_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/batch_options.h"
#include "cli/interp_run.h"
#include "cli/program_usage.h"

namespace qvex {
namespace {

// The target that the toy table's setters write into, so that a test can see which of them ran.
struct Toy {
  std::string file;
  std::vector<std::string> words;
  bool loud = false;
  bool stop = false;
};

// Builds the table anew for each test. The flag decides whether a word such as -1 after an option
// is its value or another option.
OptionTable<Toy> toy_table(bool numbers_are_values) {
  OptionLayout layout;
  layout.program = "toy";
  layout.head = "usage: toy [OPTIONS] WORD...\n";
  layout.tail = "\nThe end.\n";
  layout.column = 14;
  // Options refer to these groups by index. The false of the third keeps its name out of the help,
  // where only a blank line sets it apart.
  layout.groups = {{}, {"More"}, {"Hidden", false}};
  layout.numbers_are_values = numbers_are_values;
  // Receives the words that are not options. Returning false ends the parse, so in bad --bogus the
  // word is reported and the unknown option is never reached.
  OptionTable<Toy> t(std::move(layout), [](Toy& o, const std::string& w, std::string& error) {
    if (w == "bad") {
      error = "bad word";
      return false;
    }
    o.words.push_back(w);
    return true;
  });
  t.add({"--file", "-f", "FILE", 0, "the file\nover two lines"}, set_text(&Toy::file));
  t.add({"--loud", "-l", "", 1, "a flag"}, set_flag(&Toy::loud));
  OptionInfo stop{"--stop", "", "", 2, "ends it"};
  // The words after --stop are not looked at, so --stop --bogus bad parses without an error.
  stop.ends_command_line = true;
  t.add(std::move(stop), set_flag(&Toy::stop));
  return t;
}

TEST(OptionTable, ReadsEveryFormInOrder) {
  // An attached value may start with a dash, as in --file=-x. An empty word is kept as a plain
  // word, though it is refused as a value.
  struct Case {
    std::vector<std::string> args;
    bool numbers;
    std::string file;
    std::vector<std::string> words;
    bool loud;
  } cases[] = {
      {{"--file", "a"}, false, "a", {}, false},
      {{"--file=a=b"}, false, "a=b", {}, false},
      {{"--file=-x"}, false, "-x", {}, false},
      {{"-f", "a", "w"}, false, "a", {"w"}, false},
      {{"-fa"}, false, "a", {}, false},
      {{"-f", "-"}, false, "-", {}, false},
      {{"-f", "-1"}, true, "-1", {}, false},
      {{"-f", "-.5"}, true, "-.5", {}, false},
      {{"w", "-l", "-", ""}, false, "", {"w", "-", ""}, true},
      {{"--", "-l", "--file"}, false, "", {"-l", "--file"}, false},
      {{"--stop", "--bogus", "bad"}, false, "", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Toy o;
    std::string error;
    ASSERT_TRUE(toy_table(c.numbers).parse(c.args, o, error)) << error;
    EXPECT_EQ(o.file, c.file);
    EXPECT_EQ(o.words, c.words);
    EXPECT_EQ(o.loud, c.loud);
  }
}

TEST(OptionTable, UsageErrorsNameTheOption) {
  // The message names the form that was typed, -f or --file. Even when numbers count as values, -l
  // after -f is still an option, and --lou is not completed to --loud.
  struct Case {
    std::vector<std::string> args;
    bool numbers;
    std::string error;
  } cases[] = {
      {{"--file"}, false, "--file needs a value"},
      {{"--file", "--loud"}, false, "--file needs a value"},
      {{"-f", "-l"}, true, "-f needs a value"},
      {{"-f", "-1"}, false, "-f needs a value"},
      {{"--file="}, false, "--file needs a value"},
      {{"--file", ""}, false, "--file needs a value"},
      {{"-f", ""}, false, "-f needs a value"},
      {{"--loud=yes"}, false, "--loud takes no value"},
      {{"-lx"}, false, "unknown option -lx"},
      {{"--bogus=1"}, false, "unknown option --bogus"},
      {{"-x"}, false, "unknown option -x"},
      {{"--lou"}, false, "unknown option --lou"},
      {{"bad", "--bogus"}, false, "bad word"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Toy o;
    std::string error;
    EXPECT_FALSE(toy_table(c.numbers).parse(c.args, o, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(OptionTable, HelpTextShowsGroupsAndContinuationLines) {
  // Help text starts at column 14, so --stop is padded with six blanks. The --file entry is
  // already 17 characters wide, so its text follows after two blanks, while its second line goes
  // back to column 14.
  EXPECT_EQ(usage_text(toy_table(false).layout()),
            "usage: toy [OPTIONS] WORD...\n"
            "  -f, --file FILE  the file\n"
            "              over two lines\n"
            "\n"
            "More:\n"
            "  -l, --loud  a flag\n"
            "\n"
            "  --stop      ends it\n"
            "\n"
            "The end.\n");
}

// Whoever reads a program's --help finds exactly the options its table takes.
TEST(OptionTable, EveryHelpTextReadsBackIntoItsTable) {
  for (const ProgramPage& page : program_pages()) {
    SCOPED_TRACE(page.name);
    const ParsedUsage u = parse_usage(page.usage);
    const std::vector<OptionInfo>& options = page.options->options;
    // An option on one side only makes the counts differ, and stopping here keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(u.options.size(), options.size());
    for (size_t k = 0; k < options.size(); ++k) {
      // A line break in the help becomes a single blank when the usage text is read back.
      std::string help = options[k].help;
      for (char& ch : help)
        if (ch == '\n') ch = ' ';
      EXPECT_EQ(u.options[k].name, options[k].name);
      // An option without a short form has an empty alias in the table but no entry in the parsed
      // list, so both are compared as empty text.
      EXPECT_EQ(u.options[k].aliases.empty() ? "" : u.options[k].aliases[0], options[k].alias);
      EXPECT_EQ(u.options[k].argument, options[k].value_name);
      EXPECT_EQ(u.options[k].text, help);
    }
  }
}

}  // namespace
}  // namespace qvex
