// Manual pages and completions come from the --help texts: what they hold.
#include "cli/program_usage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/batch_options.h"

namespace qvex {
namespace {

ProgramPage page_of(const std::string& name) {
  for (const ProgramPage& p : program_pages())
    if (p.name == name) return p;
  // ADD_FAILURE does not end the test, so the caller goes on with an empty page and its own checks
  // fail as well.
  ADD_FAILURE() << "no page for " << name;
  return {};
}

// The man page writes "-" as "\-".
std::string roffed(std::string s) {
  std::string out;
  // Text from the help has to be escaped this way before it is searched for in a man page:
  // "--vary" becomes "\-\-vary".
  for (char ch : s) out += ch == '-' ? std::string("\\-") : std::string(1, ch);
  return out;
}

TEST(ParseUsage, SplitsSynopsisDescriptionOptionsAndTrailer) {
  // The sample holds one of each thing the parser must tell apart: a continued option text, a
  // short form, a heading between options, a closing paragraph and the exit status.
  const ParsedUsage u = parse_usage(
      "Usage: prog [OPTIONS] FILE\n"
      "Does things.\n"
      "\n"
      "  --alpha N     the alpha\n"
      "                continued\n"
      "  -b, --beta    a flag\n"
      "More options:\n"
      "  --gamma FILE  the gamma\n"
      "\n"
      "A closing note.\n"
      "Exit status: 0 fine.\n");
  EXPECT_EQ(u.synopsis, "prog [OPTIONS] FILE");
  EXPECT_EQ(u.description, std::vector<std::string>{"Does things."});
  // An assertion that ends the test, because the lines below index up to options[2].
  ASSERT_EQ(u.options.size(), 3u);
  EXPECT_EQ(u.options[2].name, "--gamma");
  // A heading applies to the options after it; those before the first heading have an empty group.
  EXPECT_EQ(u.options[2].group, "More options:");
  EXPECT_EQ(u.options[1].group, "");
  EXPECT_EQ(u.options[0].name, "--alpha");
  EXPECT_EQ(u.options[0].argument, "N");
  // A continuation line is joined with one blank, whatever its indentation.
  EXPECT_EQ(u.options[0].text, "the alpha continued");
  // The long form is the name even though the short form is written first.
  EXPECT_EQ(u.options[1].name, "--beta");
  EXPECT_EQ(u.options[1].aliases, std::vector<std::string>{"-b"});
  EXPECT_EQ(u.options[1].argument, "");
  EXPECT_EQ(u.trailer, std::vector<std::string>{"A closing note."});
  // The exit status is taken out of the trailer and loses its label.
  EXPECT_EQ(u.exit_status, "0 fine.");
}

// Every option line of every --help text reaches the man page and the
// completion, so neither can fall behind the program.
TEST(ProgramPages, EveryOptionOfTheHelpTextIsDocumentedAndCompleted) {
  for (const ProgramPage& page : program_pages()) {
    SCOPED_TRACE(page.name);
    const ParsedUsage u = parse_usage(page.usage);
    // Keeps the loop below from passing on a help text that yielded no options.
    ASSERT_GE(u.options.size(), 2u);
    // Version and date are passed in, so the page does not depend on the build or the day.
    const std::string man = man_page(page, "9.9", "2026-01-01");
    const std::string completion = bash_completion(page);
    EXPECT_NE(man.find("\"quorvex 9.9\""), std::string::npos);
    for (const UsageOption& o : u.options) {
      SCOPED_TRACE(o.name);
      EXPECT_NE(man.find(roffed(o.name)), std::string::npos);
      if (!o.argument.empty()) {
        EXPECT_NE(man.find(o.argument), std::string::npos);
      }
      EXPECT_NE(man.find(roffed(o.text)), std::string::npos);
      // The leading blank ties the match to the start of a word.
      EXPECT_NE(completion.find(" " + o.name), std::string::npos);
      for (const std::string& alias : o.aliases) {
        // An alias stands either between blanks or first in the quoted word list, right after the
        // quote.
        EXPECT_TRUE(completion.find(" " + alias + " ") != std::string::npos ||
                    completion.find("'" + alias + " ") != std::string::npos);
      }
    }
  }
}

TEST(ProgramPages, FitPageCarriesTheSynopsisAndExitStatus) {
  const std::string man = man_page(page_of("qvex-fit"), "0.1.0", "2026-12-25");
  EXPECT_NE(man.find(".TH QVEX-FIT 1 \"2026-12-25\" \"quorvex 0.1.0\" \"User Commands\""),
            std::string::npos);
  EXPECT_NE(man.find(".SH NAME\nqvex\\-fit \\- "), std::string::npos);
  // The program name is split off the synopsis and set in bold; the rest follows on its own line.
  EXPECT_NE(man.find(".SH SYNOPSIS\n.B qvex\\-fit\n[OPTIONS] [STATE]\n"), std::string::npos);
  EXPECT_NE(man.find(".SH EXIT STATUS\n0 done, 1 a failure"), std::string::npos);
  EXPECT_NE(man.find("\\fB\\-\\-vary\\fR \\fILIST\\fR"), std::string::npos);
  // The newline right after the name proves that no argument is printed for a flag.
  EXPECT_NE(man.find("\\fB\\-q\\fR, \\fB\\-\\-quiet\\fR\n"), std::string::npos);
  EXPECT_NE(man.find(".BR qvex (1),\n.BR qvex\\-interp (1)"), std::string::npos);
}

TEST(WindowInfoOptions, HelpAndVersionAloneElseTheWindowsCommandLine) {
  // A result of -1 means that nothing was printed and the command line is left to the window.
  // --help counts only when it stands alone: with "x" after it the result is -1.
  struct Case {
    std::vector<std::string> args;
    int result;
    std::string printed;
  } cases[] = {
      {{"qvex", "--help"}, 0, kWindowUsage},
      {{"qvex", "-h"}, 0, kWindowUsage},
      {{"qvex", "--version"}, 0, "qvex 1.2.3\n"},
      {{"qvex"}, -1, ""},
      {{"qvex", "peaks.qvex"}, -1, ""},
      {{"qvex", "--help", "x"}, -1, ""},
      {{"qvex", "-platform", "offscreen"}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::vector<char*> argv;
    // The pointers lead into the strings of the case, which outlive the call. No null pointer ends
    // the array, so the function has to go by the count.
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    char* buf = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&buf, &size);
    EXPECT_EQ(window_info_options(static_cast<int>(argv.size()), argv.data(), "1.2.3", out),
              c.result);
    // open_memstream sets buf and size reliably only once the stream is flushed or closed, so this
    // must come before they are read. The buffer then belongs to the test, which frees it.
    std::fclose(out);
    EXPECT_EQ(std::string(buf, size), c.printed);
    std::free(buf);
  }
}

TEST(ProgramPages, CompletionOffersObjectiveNamesAndFileNames) {
  const std::string c = bash_completion(page_of("qvex-fit"));
  std::string names;
  // Joined in index order with single blanks and none in front, to match the completion's word
  // list exactly.
  for (int k = 0; k < 5; ++k) names += std::string(k ? " " : "") + objective_name(k);
  EXPECT_NE(c.find("--objective) COMPREPLY=($(compgen -W '" + names + "'"), std::string::npos);
  // every FILE option completes file names
  const size_t files = c.find(") COMPREPLY=($(compgen -f -- \"$cur\")); return 0 ;;");
  ASSERT_NE(files, std::string::npos);
  // Cuts out the case label in front of the file completion, with its closing bracket. With the
  // newline at 100 and the bracket at 130, it starts at 101 and takes 30 characters, up to and
  // including 130.
  const std::string file_case = c.substr(c.rfind('\n', files) + 1, files - c.rfind('\n', files));
  for (const UsageOption& o : parse_usage(kBatchUsage).options) {
    SCOPED_TRACE(o.name);
    // Works both ways: a file option must be in the label and any other must be absent. The "|" or
    // ")" after the name keeps --results from being found inside --results-tsv.
    EXPECT_EQ(file_case.find(o.name + "|") != std::string::npos ||
                  file_case.find(o.name + ")") != std::string::npos,
              o.argument == "FILE" || o.name == "--data-list");
  }
  EXPECT_NE(c.find("complete -o filenames -F _qvex_fit qvex-fit\n"), std::string::npos);
  const std::string i = bash_completion(page_of("qvex-interp"));
  EXPECT_NE(i.find("--state) COMPREPLY=($(compgen -f"), std::string::npos);
}

}  // namespace
}  // namespace qvex
