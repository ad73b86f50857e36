// Fuzz target: an arbitrary fit-function source through the whole
// interpreter (preprocess, tokenise, prescan, main, fitfunc twice) on a small
// workspace that verify binds the program to: 6 points with one additional
// column, 3 parameters. Every input must end, with or without an error, and
// stay inside its storage.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "interp/driver.h"
#include "text/ring.h"
#include "text/text_list.h"
#include "workspace/workspace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvex;
  std::unique_ptr<FILE, int (*)(FILE*)> file(
      fmemopen(const_cast<uint8_t*>(size != 0 ? data : reinterpret_cast<const uint8_t*>("")),
               size != 0 ? size : 1, "r"),
      &std::fclose);
  if (!file) return 0;
  NamedLists lists;
  std::string message;
  auto lines = read_text_file(message, file.get(), 0, 30000);
  if (!lines) return 0;
  lists.exec().lines = std::move(*lines);
  if (!interp::reset_message_list(lists.errors()).ok()) return 0;
  if (!interp::reset_message_list(lists.output()).ok()) return 0;

  Workspace ws;
  auto d = std::make_unique<DataSet>();
  d->npoints = 6;
  d->ncols = 6;
  d->values.assign(static_cast<size_t>(d->ncols) * d->npoints, 0.0);
  for (int i = 0; i < d->npoints; ++i) {
    d->column(0)[i] = i;
    d->column(1)[i] = 2.0 * i + 1.0;
    d->column(2)[i] = 0.5 * i;
    d->column(d->mask_col())[i] = 1.0;
  }
  ws.data = std::move(d);
  ws.params.nparams = 3;
  for (int i = 1; i <= 3; ++i) {
    ws.params.value[i] = i;
    ws.params.marks.value_ref[i] = &ws.params.value[i];
  }

  interp::Interpreter interp;
  interp.set_workspace(&ws);
  interp::Runtime& rt = interp.runtime();
  rt.step_budget = 20000;             // every input ends
  rt.stack_budget = size_t{1} << 20;  // well inside the host stack, sanitizers included
  std::string error_line;
  interp.run_main(lists, error_line, message);
  for (int i = 0; i < 2; ++i) interp.run_fitfunc(lists, error_line, message);
  interp.release();
  return 0;
}
