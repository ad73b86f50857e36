#include "interp/driver.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

#include "interp/builtins.h"
#include "interp/declarations.h"
#include "interp/scanner.h"
#include "interp/statements.h"
#include "interp/token_codes.h"
#include "interp/token_encoder.h"
#include "interp/token_line.h"
#include "interp/tokens.h"
#include "interp/vector_loop.h"
#include "text/text_list.h"

namespace qvex::interp {
namespace {

bool is_builtin(uint32_t code) {
  return find_builtin(code) != nullptr;
}

bool run_state_set(const RingItem& exec) {
  return (exec.run_state & kRunStateRun) != 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Message lists and the source.

Status reset_message_list(RingItem& list) {
  list.lines.clear();
  ListItem* cursor = nullptr;
  Status st = list.lines.add_item(cursor, "", false);
  if (st.ok()) st = list.lines.add_item(cursor, "", false);
  if (st.ok()) list.message_count = 1;
  return st;
}

Status load_source(Workspace& ws, const std::string& path, Interpreter* interp) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(open_text_file(path), &std::fclose);
  if (!file) return Status::failure("file error");
  // The whole file is read before anything is replaced: a source that cannot
  // be read whole leaves the exec list and the loaded plug-in as they were.
  std::string message;
  auto lines = read_text_file(message, file.get(), 0, kSourceLineLimit);
  if (!lines) return Status::failure(message);
  if (std::fgetc(file.get()) != EOF) return Status::failure(kSourceTooLong);
  if (FitProvider* plugin = ws.fit_providers[FITFN_PLUGIN]) plugin->release();
  RingItem& exec = ws.named_lists.exec();
  exec.changed = 0;
  exec.run_state = 0;
  exec.lines = std::move(*lines);
  if (interp == nullptr) {
    auto* installed = dynamic_cast<InterpretedProvider*>(ws.fit_providers[FITFN_INTERPRETED]);
    if (installed != nullptr) interp = &installed->interpreter();
  }
  if (interp != nullptr) {
    std::string dir = std::filesystem::path(path).parent_path().string();
    interp->preprocessor().header_dirs.assign(1, dir.empty() ? std::string(".") : dir);
  }
  return Status::success();
}

void install_interpreted_provider(Workspace& ws, Interpreter& interp) {
  ws.fit_providers[FITFN_INTERPRETED] = &interp.provider();
}

// ---------------------------------------------------------------------------
// The interpreter.

Interpreter::Interpreter() {
  runtime_.tokens = &tokens_;
  runtime_.vector_loop = &vector_loop;
}

void Interpreter::attach_lists(NamedLists& lists) {
  RingItem& errors = lists.errors();
  errors_.attach(errors.lines, &errors.message_count);
  runtime_.errors = &errors_;
  RingItem& output = lists.output();
  runtime_.output.attach(output.lines, &output.message_count);
}

void Interpreter::drop_lists() {
  token_list_.clear();
  preprocessed_.clear();
  ++runtime_.token_list_serial;  // function heads into the old lines are never followed
}

// Calls a user function with no arguments as a call from the program would:
// the position at the '(' of its head line, the current token its name.
void Interpreter::call_program_function(uint32_t code) {
  runtime_.reset_locals();
  run_function(runtime_, code);
}

int Interpreter::finish_run(std::string& message) {
  runtime_.return_slot.clear();
  stage_ = Stage::kIdle;
  if (count_items(errors_.lines->head()) > 2) {
    print_error(errors_, "%s", "");
    print_error(errors_, "%s", "Preprocessed source follows");
    print_error(errors_, "%s", "");
    message = kThereWereErrors;
    return kRunMessages;
  }
  return kRunOk;
}

// Runs one stage sequence: an error it raises (running out of memory
// included) is reported, exit(0) is an ordinary end. `body` returns false
// when there was nothing to run (no finishing report then).
template <typename Body>
int Interpreter::run_guarded(std::string& error_line, std::string& message, Body&& body) {
  try {
    try {
      if (!body()) return kRunOk;
    } catch (const std::bad_alloc&) {
      raise_error(ErrorCode::kOutOfMemory);
    } catch (const std::length_error&) {
      raise_error(ErrorCode::kOutOfMemory);
    }
  } catch (const InterpError& e) {
    if (e.code != ErrorCode::kExit) return report_error(e, error_line, message);
  }
  return finish_run(message);
}

int Interpreter::run_main(NamedLists& lists, std::string& error_line, std::string& message) {
  RingItem& exec = lists.exec();
  // The tables start afresh when the source is new or was edited or loaded since.
  if (exec.lines.head() != last_source_ || !run_state_set(exec)) {
    last_source_ = exec.lines.head();
    reset_pending_ = true;
  }
  drop_lists();
  if (reset_pending_) runtime_.reset_program();
  attach_lists(lists);
  return run_guarded(error_line, message, [&] {
    stage_ = Stage::kPreprocessing;
    preprocessor_.preprocess(tokens_, exec.lines.head(), preprocessed_, errors_, message);
    if (preprocessed_.empty()) {
      stage_ = Stage::kIdle;
      return false;
    }
    runtime_.reset_run_lists();
    stage_ = Stage::kTokenising;
    token_list_ = build_token_list(tokens_, runtime_.names, preprocessed_.head(), &is_builtin);
    ++runtime_.token_list_serial;
    exec.run_state |= kRunStateRun;
    reset_pending_ = false;
    stage_ = Stage::kRunning;
    blank_comments(runtime_, token_list_.head());
    prescan(runtime_, token_list_.head());
    call_program_function(runtime_.names.find("main"));
    return true;
  });
}

int Interpreter::run_fitfunc(NamedLists& lists, std::string& error_line, std::string& message) {
  RingItem& exec = lists.exec();
  if (exec.lines.head() != last_source_ || !run_state_set(exec)) {
    message = "Not previously executed";
    return kRunNotReady;
  }
  attach_lists(lists);
  if (preprocessed_.empty()) {
    message = "no preproc list";
    return kRunNotReady;
  }
  if (token_list_.empty()) {
    message = "no token list";
    return kRunNotReady;
  }
  return run_guarded(error_line, message, [&] {
    stage_ = Stage::kRunning;
    call_program_function(runtime_.names.find("fitfunc"));
    return true;
  });
}

void Interpreter::release() {
  drop_lists();
  runtime_.reset_program();
  runtime_.reset_run_lists();
  runtime_.local_list.release();
  preprocessor_.release();
  tokens_.set_position(nullptr);
  last_source_ = nullptr;
  reset_pending_ = true;
}

// ---------------------------------------------------------------------------
// Error report.

// The line where the error was met: the source line while preprocessing, the
// line being encoded while tokenising, else the preprocessed line of the
// current token line (the first one when there is none).
std::string Interpreter::error_line_text() {
  const ListItem* at = tokens_.pos.item;
  if (stage_ != Stage::kRunning) return at != nullptr ? at->text : std::string();
  const ListItem* line = find_line(preprocessed_.head(), at != nullptr ? at->number : 0);
  if (line == nullptr) line = preprocessed_.head();
  return line != nullptr ? line->text : std::string();
}

// "on line %d at offset %d": while running, the preprocessed line of the
// current token line and the column just after the token at which the error
// was met (as many source tokens from its start as there are encoded tokens
// before the position); before that, the line being read and the scanner's
// column, or 0 and 0 while nothing has been preprocessed yet.
void Interpreter::report_location() {
  const TokenPos at = tokens_.pos;
  if (at.item == nullptr) {
    print_error(errors_, "on line %d at offset %d", 0, 0);
    return;
  }
  if (stage_ == Stage::kPreprocessing && preprocessed_.empty()) {
    print_error(errors_, "on line %d at offset %d", 0, 0);
    return;
  }
  if (stage_ != Stage::kRunning) {
    print_error(errors_, "on line %d at offset %d", static_cast<int>(at.item->number),
                static_cast<int>(at.offset));
    return;
  }
  TokenState reader;
  reader.set_position(at.item, 0);
  int count = 0;
  while (reader.pos.item == at.item && reader.pos.offset < at.offset) {
    next_token(reader);
    if (is_end(reader.token) || reader.pos.item != at.item || reader.pos.offset > at.offset) break;
    ++count;
  }
  ListItem* line = find_line(preprocessed_.head(), at.item->number);
  if (line == nullptr) {
    print_error(errors_, "on line %d at offset %d", 0, 0);
    return;
  }
  TokenState scanner;
  scanner.set_position(line, 0);
  for (int i = 0; i < count; ++i) {
    next_source_token(scanner);
    if (is_end(scanner.token) || scanner.saved.item != line) break;
  }
  size_t column = scanner.pos.item == line ? scanner.pos.offset : line->text.size();
  print_error(errors_, "on line %d at offset %d", static_cast<int>(line->number),
              static_cast<int>(column));
}

int Interpreter::report_error(const InterpError& e, std::string& error_line, std::string& message) {
  error_text_ = e.text;
  try {
    print_error(errors_, "%s", e.text.c_str());
    report_location();
    print_error(errors_, "%s", "");
    print_error(errors_, "%s", "Preprocessed source follows");
    print_error(errors_, "%s", "");
  } catch (const InterpError&) {
    // the error list itself ran out of memory: the report stops here
  }
  error_line = error_line_text();
  if (stage_ == Stage::kPreprocessing) preprocessed_.clear();
  if (stage_ == Stage::kTokenising) {
    token_list_.clear();
    ++runtime_.token_list_serial;
  }
  stage_ = Stage::kIdle;
  message = e.text;
  return kRunError;
}

// ---------------------------------------------------------------------------
// The provider.

bool InterpretedProvider::binding_changed(const Workspace& ws) const {
  const DataSet* d = ws.data.get();
  if (d != bound_data_ || ws.params.nparams != bound_nparams_) return true;
  if (d != nullptr && (d->values.data() != bound_values_ || d->npoints != bound_npoints_))
    return true;
  return ws.params.marks.value_ref != bound_refs_;
}

void InterpretedProvider::remember_binding(const Workspace& ws) {
  bound_data_ = ws.data.get();
  bound_values_ = bound_data_ != nullptr ? bound_data_->values.data() : nullptr;
  bound_npoints_ = bound_data_ != nullptr ? bound_data_->npoints : 0;
  bound_nparams_ = ws.params.nparams;
  bound_refs_ = ws.params.marks.value_ref;
}

void InterpretedProvider::evaluate(Workspace& ws) {
  NamedLists& lists = ws.named_lists;
  interp_.set_workspace(&ws);
  // "Abort Fit" also ends a program that would otherwise loop for ever.
  interp_.runtime().abort_flag = &ws.fit.abort_flag;
  std::string error_line;
  std::string message;
  auto fail = [&](int result) {
    // The flag was set while the program ran: the user aborted the fit and
    // the program was stopped on purpose. That is no error of the program.
    if (ws.fit.abort_flag.load()) {
      reset_message_list(lists.errors());
      return;
    }
    if (result == kRunError) {
      RingItem& errors = lists.errors();
      ListItem* last = last_item(errors.lines.head());
      errors.lines.add_item(last, error_line, true);
    }
    signal_provider_failure(ws.fit);
    ws.frontend().show_message(kProviderFailure);
  };
  if (ws.provider_init.init_pending || !run_state_set(lists.exec()) || binding_changed(ws)) {
    if (!reset_message_list(lists.errors()).ok() || !reset_message_list(lists.output()).ok()) {
      signal_provider_failure(ws.fit);
      ws.frontend().show_message("out of dynamic memory");
      return;
    }
    int result = interp_.run_main(lists, error_line, message);
    if (result != kRunOk) {
      fail(result);
      return;
    }
    remember_binding(ws);
    ws.provider_init.init_pending = false;
  }
  int result = interp_.run_fitfunc(lists, error_line, message);
  if (result != kRunOk) fail(result);
}

bool InterpretedProvider::available(const Workspace& ws) const {
  return !ws.named_lists.exec().lines.empty();
}

}  // namespace qvex::interp
