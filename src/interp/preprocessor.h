// The preprocessor: directives at the start of a line, non-nesting
// conditionals, macros expanded and constant-folded when defined, headers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "interp/errors.h"
#include "interp/macro_fold.h"
#include "interp/token_state.h"
#include "text/text_list.h"

namespace qvex::interp {

struct Macro {
  std::string macro_name;
  std::string params;  // each parameter name followed by '@', joined by commas
  std::string body;    // stored body: a blank, then the tokens; "1" without a body
  int32_t param_count = 0;
  bool function_like = false;  // defined with a parameter list, even an empty one
  std::vector<std::string> param_names;
};

// Limits that keep every expansion bounded. A longer line, body or argument
// text than kMaxExpandedLine (macro_fold.h) raises "out of memory"; deeper
// macro-argument nesting "too many nested function calls"; deeper header
// nesting "file I/O error".
inline constexpr int kMaxMacroNesting = 200;
inline constexpr int kMaxIncludeDepth = 32;

// Lives as long as the interpreter: the macro table is never cleared between
// runs. Headers are read again on every run (each at most once per run), so
// every run's token list holds the functions and globals they declare.
class Preprocessor {
 public:
  // Header files are opened by their name as written, then in each of these
  // folders (the folder of the source, for a program that knows it).
  std::vector<std::string> header_dirs;

  // Turns the lines after the head sentinel of `source` (all but the last
  // line) into `out` (replaced). Returns the number of #include directives
  // met, or -1 with "null list pointer" in `message` when there is no source.
  // Errors are raised as interpreter errors; the token position then lies on
  // the line being processed (header lines stay valid until the next run).
  int preprocess(TokenState& st, ListItem* source, TextList& out, MessageList& errors,
                 std::string& message);

  // The macro table.
  void define(Macro macro);
  const Macro* find(std::string_view name) const;
  void undefine(std::string_view name);
  size_t macro_count() const { return macros_.size(); }
  // The included-header record of the current run.
  const std::vector<std::string>& included_headers() const { return included_; }
  // Releases the macro table, the record and the header lines (program end).
  void release();

  // Expansion of one text as a line of its own (the arguments of a macro
  // call, a define body); exposed for tests.
  std::string expand_text(std::string_view text, int nesting = 0,
                          const std::vector<std::string>* keep = nullptr);

 private:
  struct Run;
  void process_lines(Run& run, ListItem* first);
  ListItem* directive(Run& run, ListItem* line);
  ListItem* expand_line(TokenState& st, ListItem* line, std::string& out, int nesting,
                        const std::vector<std::string>* keep);
  void include(Run& run, std::string_view text);
  void define_from(std::string_view text);
  void keep_comment_open(Run& run, ListItem* line);

  std::map<std::string, Macro, std::less<>> macros_;
  std::vector<std::string> included_;      // headers read in this run
  std::vector<std::string> open_headers_;  // headers being read now, outermost first
  std::vector<TextList> header_lines_;     // raw lines of this run's headers
};

}  // namespace qvex::interp
