// The program driver: runs an interpreted fit function (main, then fitfunc at
// every evaluation), reports its errors into the error list, and is the
// interpreted provider of the workspace.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "interp/errors.h"
#include "interp/preprocessor.h"
#include "interp/runtime.h"
#include "interp/token_state.h"
#include "text/ring.h"
#include "text/status.h"
#include "text/text_list.h"
#include "workspace/workspace.h"

namespace qvex::interp {

// Results of run_main and run_fitfunc.
inline constexpr int kRunOk = 0;         // ended normally (exit(0) included)
inline constexpr int kRunError = 1;      // an error was raised: error line and message set
inline constexpr int kRunNotReady = -1;  // nothing to run: message set
inline constexpr int kRunMessages = -5;  // ended, but the error list holds messages

inline constexpr const char* kProviderFailure = "an error occured check error list for details";
inline constexpr const char* kThereWereErrors = "There were errors. CTRLN to view";

class Interpreter;

// The FITFN_INTERPRETED entry of fit_providers. When the init-pending flag is
// set, or the exec list has not been run since it was loaded or edited, the
// whole program runs again (preprocess, tokenise, prescan, main); then fitfunc.
// Any failure signals a provider failure (signal_provider_failure) and shows
// kProviderFailure.
class InterpretedProvider : public FitProvider {
 public:
  explicit InterpretedProvider(Interpreter& interp) : interp_(interp) {}
  void evaluate(Workspace& ws) override;
  bool available(const Workspace& ws) const override;
  // The interpreter keeps its tables between runs; nothing to release here.
  void release() override {}
  Interpreter& interpreter() { return interp_; }

 private:
  bool binding_changed(const Workspace& ws) const;
  void remember_binding(const Workspace& ws);

  Interpreter& interp_;
  // What main bound the program to; a change runs main again before fitfunc.
  const DataSet* bound_data_ = nullptr;
  const double* bound_values_ = nullptr;
  int32_t bound_npoints_ = 0;
  int32_t bound_nparams_ = 0;
  std::array<double*, kParamSlots> bound_refs_{};
};

// All run-time state of one interpreted program, kept between runs: the
// macro table and header record, the preprocessed and token lists, the
// run-time tables, and the token position they share.
class Interpreter {
 public:
  Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // What verify binds to (none: "no data loaded"). The provider sets it.
  void set_workspace(Workspace* ws) { runtime_.workspace = ws; }

  // Preprocess, tokenise, reset or keep the tables, prescan and call main.
  // On kRunError `error_line` holds the text of the line where the error was
  // met and `message` the error text; on kRunMessages `message` holds
  // kThereWereErrors.
  int run_main(NamedLists& lists, std::string& error_line, std::string& message);
  // Calls fitfunc on the prepared program: "Not previously executed", "no
  // preproc list" or "no token list" (kRunNotReady) when there is none.
  int run_fitfunc(NamedLists& lists, std::string& error_line, std::string& message);

  // Program end: every table and list.
  void release();

  InterpretedProvider& provider() { return provider_; }
  Preprocessor& preprocessor() { return preprocessor_; }
  Runtime& runtime() { return runtime_; }
  TokenState& tokens() { return tokens_; }
  const TextList& preprocessed() const { return preprocessed_; }
  const TextList& token_list() const { return token_list_; }
  // The text of the last error raised ("" before any).
  const std::string& error_text() const { return error_text_; }

 private:
  enum class Stage { kIdle, kPreprocessing, kTokenising, kRunning };

  void attach_lists(NamedLists& lists);
  void drop_lists();
  void call_program_function(uint32_t name_code);
  template <typename Body>
  int run_guarded(std::string& error_line, std::string& message, Body&& body);
  int finish_run(std::string& message);
  int report_error(const InterpError& e, std::string& error_line, std::string& message);
  void report_location();
  std::string error_line_text();

  TokenState tokens_;
  Preprocessor preprocessor_;
  TextList preprocessed_;
  TextList token_list_;
  Runtime runtime_;
  MessageList errors_;
  const ListItem* last_source_ = nullptr;  // exec lines that the last run_main preprocessed
  bool reset_pending_ = true;
  Stage stage_ = Stage::kIdle;
  std::string error_text_;
  InterpretedProvider provider_{*this};
};

// Puts the interpreter's provider into the workspace's FITFN_INTERPRETED slot.
// Both must outlive every evaluation.
void install_interpreted_provider(Workspace& ws, Interpreter& interp);

// Resets an error or output list to two empty lines, its count to 1.
Status reset_message_list(RingItem& list);

// The reader's line limit for a source: it keeps at most kSourceLineLimit - 1 lines.
inline constexpr uint32_t kSourceLineLimit = 30000;
inline constexpr const char* kSourceTooLong = "source longer than 29999 lines";

// Loads a fit-function source into the exec list: the loaded plug-in is
// released, the exec lines are replaced by the file's lines and its changed
// flag and run state are cleared. "file error" when the file cannot be
// opened, kSourceTooLong when it has more lines than the reader keeps, the
// reader's message when it fails; on any failure nothing is changed. The headers the source
// includes are also looked for in the source's folder by `interp`, or else by the interpreter
// installed in the workspace.
Status load_source(Workspace& ws, const std::string& path, Interpreter* interp = nullptr);

}  // namespace qvex::interp
