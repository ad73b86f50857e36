// Test harness: runs a small interpreted program (encoder, comment pass,
// prescan, main) and collects its output lines, its error and its globals.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interp/builtins.h"
#include "interp/declarations.h"
#include "interp/errors.h"
#include "interp/name_code.h"
#include "interp/runtime.h"
#include "interp/statements.h"
#include "interp/token_encoder.h"
#include "interp/token_line.h"
#include "interp/token_state.h"
#include "interp/vector_loop.h"
#include "text/text_list.h"

namespace qvex::interp::testing {

struct RunOutcome {
  bool ok = true;
  std::string error;  // the error text ("syntax error. ") when !ok
  std::vector<std::string> output;
};

// One program; run() may be called again (a rerun without a reset, as the
// driver does between fits).
class Program {
 public:
  // Counting for loops go through the vector fast path, as the driver runs
  // them; a test may set runtime().vector_loop to null for plain loops only.
  explicit Program(std::string_view source) {
    set_source(source);
    rt_.vector_loop = &vector_loop;
  }

  void set_source(std::string_view source) {
    source_.clear();
    size_t start = 0;
    while (start <= source.size()) {
      size_t end = source.find('\n', start);
      if (end == std::string_view::npos) end = source.size();
      source_.append(source.substr(start, end - start));
      start = end + 1;
    }
  }

  // Runs main (or `entry`) on a freshly encoded token list.
  RunOutcome run(std::string_view entry = "main") {
    RunOutcome out;
    output_lines_.clear();
    output_lines_.append("");
    output_count_ = 1;
    rt_.tokens = &ts_;
    rt_.output.attach(output_lines_, &output_count_);
    try {
      tokens_ = build_token_list(ts_, rt_.names, source_.head(), &is_builtin);
      ++rt_.token_list_serial;
      rt_.reset_run_lists();
      rt_.reset_locals();
      blank_comments(rt_, tokens_.head());
      prescan(rt_, tokens_.head());
      rt_.reset_locals();
      run_function(rt_, rt_.names.find(entry));
    } catch (const InterpError& e) {
      if (e.code != ErrorCode::kExit) {
        out.ok = false;
        out.error = e.text;
      }
    }
    collect(out);
    return out;
  }

  // Runs `entry` again on the same token list (as every fitfunc evaluation).
  RunOutcome call_again(std::string_view entry) {
    RunOutcome out;
    output_lines_.clear();
    output_lines_.append("");
    rt_.output.attach(output_lines_, &output_count_);
    try {
      rt_.reset_locals();
      run_function(rt_, rt_.names.find(entry));
    } catch (const InterpError& e) {
      if (e.code != ErrorCode::kExit) {
        out.ok = false;
        out.error = e.text;
      }
    }
    collect(out);
    return out;
  }

  Runtime& runtime() { return rt_; }
  TextList& tokens() { return tokens_; }

  // Element `i` of a global (through its reference for arrays and pointers).
  double global_number(std::string_view name, int64_t i = -1) {
    RecordRef rec = rt_.global_tree.find_ref(rt_.names.find(name));
    if (!rec) return -999999.0;
    if (i >= 0) rec = rec->target_ref();
    if (!rec) return -888888.0;
    ValueCell cell;
    read_element(*rec, i < 0 ? 0 : i, cell);
    return cell_as_double(cell, rec->type);
  }

 private:
  static bool is_builtin(uint32_t code) { return find_builtin(code) != nullptr; }

  void collect(RunOutcome& out) {
    for (ListItem* it = output_lines_.head(); it != nullptr; it = it->next) {
      if (it == output_lines_.head()) continue;
      out.output.push_back(it->text);
    }
  }

  TextList source_;
  TextList tokens_;
  TextList output_lines_;
  int32_t output_count_ = 1;
  TokenState ts_;
  Runtime rt_;
};

// A program that leaves its result in the global r, and the value expected there.
struct ValueCase {
  const char* name;
  const char* source;
  double expected;
};

inline void run_value_cases(const ValueCase* begin, const ValueCase* end) {
  for (const ValueCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    Program p(c->source);
    const RunOutcome o = p.run();
    ASSERT_TRUE(o.ok) << o.error;
    EXPECT_EQ(p.global_number("r"), c->expected);
  }
}

// A program whose run ends in the error text given.
struct ErrorCase {
  const char* name;
  const char* source;
  const char* error;
};

inline void run_error_cases(const ErrorCase* begin, const ErrorCase* end) {
  for (const ErrorCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    Program p(c->source);
    const RunOutcome o = p.run();
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, c->error);
  }
}

}  // namespace qvex::interp::testing
