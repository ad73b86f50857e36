// The programs' manual pages and shell completions, made from their option
// tables, and the window's own options.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace qvex {

// qvex-interp --help.
extern const char* const kInterpUsage;
// qvex --help (the window).
extern const char* const kWindowUsage;

struct OptionLayout;

// A program's manual page: its option table and what the page says beyond it.
struct ProgramPage {
  std::string name;     // "qvex-fit"
  std::string summary;  // the NAME line: "fit a saved Quorvex workspace..."
  std::string usage;    // the --help text the table makes
  // The options with the prose around them: SYNOPSIS, DESCRIPTION, OPTIONS and
  // EXIT STATUS; the completion's options and what their values complete to.
  const OptionLayout* options = nullptr;
  std::vector<std::string> files;     // FILES: "name\tmeaning" entries
  std::vector<std::string> examples;  // EXAMPLES: "command\tmeaning" entries
};

// The window's own options, looked at before the windowing system starts (so
// they work without a display): "--help" or "-h" prints kWindowUsage and
// "--version" the version on `out`, and the result is 0, the exit status;
// any other command line gives -1 and is the window's (a state or data file,
// and the windowing system's own options).
int window_info_options(int argc, char** argv, const char* version, FILE* out);

// The pages of qvex, qvex-fit and qvex-interp, in that order.
std::vector<ProgramPage> program_pages();

// A --help text read back (the tests hold the texts to the tables with it).
// One option of a --help text: "--vary LIST" gives name "--vary", argument
// "LIST"; "-q, --quiet" gives name "--quiet" and the alias "-q"; "--profile[=LIST]"
// gives name "--profile", argument "LIST".
struct UsageOption {
  std::string name;
  std::vector<std::string> aliases;
  std::string argument;  // empty for a flag
  std::string text;      // its description, continuation lines joined
  std::string group;     // the heading line above it that starts a group of options
};

// The parts of a --help text: its synopsis (the first line after "usage: "),
// the description lines before the options, the options (lines starting with
// "  -"), the paragraphs after them, and the text of its "Exit status:" line.
struct ParsedUsage {
  std::string synopsis;
  std::vector<std::string> description;
  std::vector<UsageOption> options;
  std::vector<std::string> trailer;
  std::string exit_status;
};
ParsedUsage parse_usage(const std::string& usage);

// The manual page (roff, section 1) of a program.
std::string man_page(const ProgramPage& page, const std::string& version, const std::string& date);
// The bash completion script of a program: its options, the values of the
// options with choices, file names for FILE arguments and for the operands.
std::string bash_completion(const ProgramPage& page);

}  // namespace qvex
