/*
 * Runs an interpreted source once from the command line and turns the outcome into an exit status.
 * The options are parsed through one static table, which also yields the usage text. Then a
 * session is made, the state file and its data are loaded if asked for, the source is loaded and
 * its main is run, followed by fitfunc on request. The run leaves its text in the workspace's
 * output and error lists, which are printed only after it ends. A data file that fails to load
 * does not stop the run but still makes the status 1.
 */
#include "cli/interp_run.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/checked_output.h"
#include "cli/option_table.h"
#include "cli/program_usage.h"
#include "interp/driver.h"
#include "session/session.h"
#include "text/text_list.h"
#include "workspace/data_file.h"
#include "workspace/program_dir.h"
#include "workspace/workspace.h"

namespace {

// An empty state_file means that no --state was given, and an empty source that none was named;
// parse() turns the latter into a usage error.
struct Options {
  std::string state_file;
  std::string source;
  bool fitfunc = false;
  bool help = false;
  bool version = false;
};

qvex::OptionTable<Options> make_table() {
  qvex::OptionLayout layout;
  layout.program = "qvex-interp";
  layout.head =
      "usage: qvex-interp [--state FILE] [--fitfunc] SOURCE\n"
      "Runs the main function of an interpreted fit-function SOURCE once.\n"
      "Files the state file names are looked for beside it first.\n"
      "Exit status: 0 done, 1 an error was reported or a file could not be read, 2 bad usage.\n";
  // Just wide enough for the longest form: "  --state FILE" is 14 characters, and usage_text wants
  // at least two blanks before the description.
  layout.column = 16;
  qvex::OptionTable<Options> t(std::move(layout),
                               [](Options& o, const std::string& word, std::string& error) {
                                 // The operand handler is called once per word that is not an
                                 // option, so a source already set means that this is the second
                                 // one.
                                 if (!o.source.empty()) {
                                   error = "more than one source: " + word;
                                   return false;
                                 }
                                 o.source = word;
                                 return true;
                               });
  qvex::OptionInfo state{"--state", "", "FILE", 0,
                         "read the workspace from the state file FILE and load its data"};
  // Marks the value as a file name for the shell completion; parsing is not affected.
  state.file = true;
  t.add(std::move(state), qvex::set_text(&Options::state_file));
  t.add({"--fitfunc", "", "", 0, "then call fitfunc once, as an evaluation does"},
        qvex::set_flag(&Options::fitfunc));
  // Help and version answer at once, whatever follows them.
  qvex::OptionInfo help{"--help", "-h", "", 0, "show this help"};
  help.ends_command_line = true;
  t.add(std::move(help), qvex::set_flag(&Options::help));
  qvex::OptionInfo version{"--version", "", "", 0, "show the version"};
  version.ends_command_line = true;
  t.add(std::move(version), qvex::set_flag(&Options::version));
  return t;
}

// Built on the first call and kept until exit, so references to it and its layout stay valid and
// it can be used while other statics are still being set up.
const qvex::OptionTable<Options>& table() {
  static const qvex::OptionTable<Options> t = make_table();
  return t;
}

const std::string& usage() {
  static const std::string text = qvex::usage_text(table().layout());
  return text;
}

// Returns the status for bad usage so that callers can report and return in one statement.
int bad_usage(const std::string& why) {
  std::fprintf(stderr, "qvex-interp: %s\n%s", why.c_str(), usage().c_str());
  return 2;
}

// 0 to go on, otherwise the exit status (help, version, bad usage).
int parse(int argc, char** argv, Options& o, bool& done, FILE* out) {
  // Needed beside the status because 0 has two meanings: go on, or help or version was printed and
  // the program should end well.
  done = false;
  std::string error;
  // Skips the program name, so argc must be at least 1.
  if (!table().parse(std::vector<std::string>(argv + 1, argv + argc), o, error))
    return bad_usage(error);
  // Comes before the check for a source, so that --help works without one. Both options end the
  // reading of the command line, so at most one of the two is set.
  if (o.help || o.version) {
    if (o.help)
      std::fputs(usage().c_str(), out);
    else
      std::fprintf(out, "qvex-interp %s\n", QVEX_VERSION);
    done = true;
    return 0;
  }
  if (o.source.empty()) return bad_usage("no source given");
  return 0;
}

// A regular file that opens for reading (a pipe is not waited for).
bool readable(const std::string& path) {
  FILE* f = qvex::open_text_file(path);
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The state file, then its data file: as named, else beside the state file. A
// data file that does not load is told and sets `data_failed`; the run goes on.
int load_state(qvex::Session& session, const std::string& state_file, bool& data_failed) {
  if (!readable(state_file)) {
    std::fprintf(stderr, "qvex-interp: cannot read state file %s\n", state_file.c_str());
    return 1;
  }
  qvex::OpenOptions options;
  options.look_beside_state = true;
  options.strict = true;
  // The data is loaded by a separate call below, so that its failure can be told apart from that
  // of the state file: the latter ends the program, the former is only remembered.
  options.load_data = false;
  qvex::Status st = session.open_state(state_file, options);
  if (!st.ok()) {
    std::fprintf(stderr, "qvex-interp: %s\n", st.message.c_str());
    return 1;
  }
  st = session.load_data();
  data_failed = !st.ok();
  if (data_failed) std::fprintf(stderr, "qvex-interp: %s\n", st.message.c_str());
  return 0;
}

// The lines between the two empty lines that frame a message list.
void print_between(const qvex::TextList& lines, FILE* to) {
  const qvex::ListItem* first = lines.head();
  if (first == nullptr) return;
  // Stops before the item that has no successor, which leaves out the closing line. A list of four
  // items prints its second and third; one of two items or fewer prints nothing.
  for (const qvex::ListItem* i = first->next; i != nullptr && i->next != nullptr; i = i->next)
    std::fprintf(to, "%s\n", i->text.c_str());
}

// Unlike print_between, this goes on to the last item, because append_error_line puts the line of
// a failed run after the closing empty line.
void print_errors(const qvex::TextList& lines) {
  const qvex::ListItem* first = lines.head();
  if (first == nullptr) return;
  for (const qvex::ListItem* i = first->next; i != nullptr; i = i->next)
    std::fprintf(stderr, "%s\n", i->text.c_str());
}

void append_error_line(qvex::RingItem& errors, const std::string& line) {
  qvex::ListItem* last = qvex::last_item(errors.lines.head());
  errors.lines.add_item(last, line, true);
}

}  // namespace

namespace qvex {

// Points into the static string in usage(), which is not changed once built, so the pointer stays
// good for the rest of the program.
const char* const kInterpUsage = usage().c_str();

const OptionLayout& interp_option_layout() {
  return table().layout();
}

namespace {

int run_interp(int argc, char** argv, FILE* out) {
  Options o;
  bool done = false;
  // Ends here on a usage error (status 2) and also after help or version (status 0 with done set).
  if (int status = parse(argc, argv, o, done, out); status != 0 || done) return status;
  // Tested before the session is set up, so an unreadable source is reported before any state or
  // data is loaded.
  if (!readable(o.source)) {
    std::fprintf(stderr, "qvex-interp: cannot read %s\n", o.source.c_str());
    return 1;
  }

  qvex::Session session(nullptr, qvex::program_directory());
  session.set_look_beside_state(true);
  qvex::Workspace& ws = session.workspace();
  bool data_failed = false;
  if (!o.state_file.empty()) {
    if (int status = load_state(session, o.state_file, data_failed); status != 0) return status;
  }
  qvex::interp::Interpreter& interp = session.interpreter();
  qvex::Status st = qvex::interp::load_source(ws, o.source, &interp);
  if (!st.ok()) {
    std::fprintf(stderr, "qvex-interp: cannot read %s: %s\n", o.source.c_str(), st.message.c_str());
    return 1;
  }
  // Set after the state file has been read into the workspace, so the interpreted function is
  // chosen whatever kind the state file named.
  ws.settings.fitfn_kind = qvex::FITFN_INTERPRETED;

  qvex::NamedLists& lists = ws.named_lists;
  // Both lists start afresh, so what is printed and counted below comes from this run and not from
  // loading the state.
  if (!qvex::interp::reset_message_list(lists.errors()).ok() ||
      !qvex::interp::reset_message_list(lists.output()).ok()) {
    std::fprintf(stderr, "qvex-interp: out of dynamic memory\n");
    return 1;
  }
  std::string error_line;
  std::string message;
  int result = interp.run_main(lists, error_line, message);
  if (result == qvex::interp::kRunError) append_error_line(lists.errors(), error_line);
  // fitfunc is called only when main ended normally; after a failed main its result stands and
  // decides the exit status.
  if (result == qvex::interp::kRunOk && o.fitfunc) {
    result = interp.run_fitfunc(lists, error_line, message);
    if (result == qvex::interp::kRunError) append_error_line(lists.errors(), error_line);
    if (result == qvex::interp::kRunNotReady)
      std::fprintf(stderr, "qvex-interp: %s\n", message.c_str());
  }

  print_between(lists.output().lines, out);
  // Flushed before the errors are written, so that the program's output comes first when both
  // streams go to the same place.
  std::fflush(out);
  // The two empty framing lines are present even without messages, so only a count above two means
  // that something was reported.
  bool messages = qvex::count_items(lists.errors().lines.head()) > 2;
  if (messages) print_errors(lists.errors().lines);
  interp.release();
  // Success needs all three: a normal end of the last run, no messages in the error list and no
  // failed data file.
  return result == qvex::interp::kRunOk && !messages && !data_failed ? 0 : 1;
}

}  // namespace

// The run writes to the checked stream, and finish_output is given its status, so the exit status
// returned is the one settled there.
int run_interp_tool(int argc, char** argv) {
  CheckedOutput out;
  const int status = run_interp(argc, argv, out.stream());
  return finish_output(out, status, stderr);
}

}  // namespace qvex
