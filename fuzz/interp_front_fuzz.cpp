// Fuzz target: arbitrary source text through the interpreter's front end
// alone (preprocessor, encoder, reader), with headers read from a folder the
// input cannot reach. Every input must end and stay inside its storage.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "interp/errors.h"
#include "interp/preprocessor.h"
#include "interp/token_codes.h"
#include "interp/token_encoder.h"
#include "interp/token_line.h"
#include "text/text_list.h"

namespace {

bool every_third_is_builtin(uint32_t code) {
  return code % 3 == 0;
}

void read_all(qvex::interp::TokenState& st, qvex::ListItem* first) {
  using namespace qvex::interp;
  st.set_position(first);
  for (int guard = 0; guard < 1000000; ++guard) {
    int kind = next_token(st);
    if (kind == kDelimiter && st.token.value == kEndOfSource && st.token.text.empty()) return;
    if (guard % 7 == 0) {
      unread_token(st);
      count_indirection(st);
      next_token(st);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qvex;
  std::unique_ptr<FILE, int (*)(FILE*)> file(
      fmemopen(const_cast<uint8_t*>(size != 0 ? data : reinterpret_cast<const uint8_t*>("")),
               size != 0 ? size : 1, "r"),
      &std::fclose);
  if (!file) return 0;
  std::string message;
  auto source = read_text_file(message, file.get(), 0, 30000);
  if (!source) return 0;

  TextList error_lines;
  error_lines.append("");
  error_lines.append("");
  int32_t count = 1;
  interp::MessageList errors;
  errors.attach(error_lines, &count);
  interp::Preprocessor pp;
  pp.header_dirs = {"/nonexistent-qvex-headers"};
  interp::TokenState st;
  // Twice: the macro table outlives a run.
  for (int run = 0; run < 2; ++run) {
    TextList out;
    try {
      pp.preprocess(st, source->head(), out, errors, message);
      if (out.empty()) continue;
      interp::NameTable names;
      TextList tokens = interp::build_token_list(st, names, out.head(), &every_third_is_builtin);
      interp::TokenState reader;
      read_all(reader, tokens.head());
    } catch (const interp::InterpError&) {
    }
  }
  return 0;
}
