// Fuzz target: an arbitrary fit-function source through the whole
// interpreter (preprocess, tokenise, prescan, main, fitfunc twice). Every
// input must end, with or without an error, and stay inside its storage.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "interp/driver.h"
#include "text/ring.h"
#include "text/text_list.h"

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

  interp::Interpreter interp;
  interp::Runtime& rt = interp.runtime();
  rt.step_budget = 20000;             // every input ends
  rt.stack_budget = size_t{1} << 20;  // well inside the host stack, sanitizers included
  std::string error_line;
  interp.run_main(lists, error_line, message);
  for (int i = 0; i < 2; ++i) interp.run_fitfunc(lists, error_line, message);
  interp.release();
  return 0;
}
