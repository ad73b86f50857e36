// Fuzz target: the interpreter's front end over one source text: preprocess
// (twice, as two runs of one program: the macro table outlives a run), encode
// the token list, read every token back, blank comments and prescan.
//
// Input: the source, optionally followed by a NUL byte and the text of the
// header "h.h", which the source can include from the header folder (a header
// that includes itself is part of what is tried).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "interp/builtins.h"
#include "interp/declarations.h"
#include "interp/driver.h"
#include "interp/errors.h"
#include "interp/preprocessor.h"
#include "interp/runtime.h"
#include "interp/token_codes.h"
#include "interp/token_encoder.h"
#include "interp/token_line.h"
#include "text/ring.h"
#include "text/text_list.h"

namespace {

using namespace qvex;
using namespace qvex::interp;

bool builtin(uint32_t code) {
  return find_builtin(code) != nullptr;
}

std::optional<TextList> lines_of(std::string_view text) {
  static const char kEmpty[] = "";
  std::unique_ptr<FILE, int (*)(FILE*)> file(
      fmemopen(const_cast<char*>(text.empty() ? kEmpty : text.data()),
               text.empty() ? 1 : text.size(), "r"),
      &std::fclose);
  if (!file) return std::nullopt;
  std::string message;
  return read_text_file(message, file.get(), 0, 30000);
}

const std::string& header_dir() {
  static const std::string dir = [] {
    std::string d = "/tmp/qvex_fuzz_front_" + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    return d;
  }();
  return dir;
}

// One run of the front end; every error ends it as it ends a run of the driver.
void run_once(Preprocessor& pp, TextList& source, MessageList& errors) {
  TokenState st;
  Runtime rt;
  rt.tokens = &st;
  rt.errors = &errors;
  TextList preprocessed;
  TextList tokens;
  try {
    try {
      std::string message;
      pp.preprocess(st, source.head(), preprocessed, errors, message);
      if (preprocessed.empty()) return;
      tokens = build_token_list(st, rt.names, preprocessed.head(), &builtin);
      for (const ListItem* l = tokens.head(); l != nullptr; l = l->next) {
        if (l->text.find('\0') != std::string::npos) __builtin_trap();
        (void)dump_token_line(l->text);
        (void)dump_token_line(l->text, rt.names);
      }
      st.set_position(tokens.head());
      for (int n = 0; n < 1000000; ++n) {
        if (next_token(st) == kDelimiter && st.token.value == kEndOfSource) break;
      }
      rt.token_list_serial = 2;
      blank_comments(rt, tokens.head());
      prescan(rt, tokens.head());
    } catch (const std::bad_alloc&) {
      raise_error(ErrorCode::kOutOfMemory);
    } catch (const std::length_error&) {
      raise_error(ErrorCode::kOutOfMemory);
    }
  } catch (const InterpError&) {
  }
  rt.reset_program();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t nul = input.find('\0');
  const std::string header_path = header_dir() + "/h.h";
  if (nul == std::string_view::npos) {
    unlink(header_path.c_str());
  } else {
    FILE* f = std::fopen(header_path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(input.data() + nul + 1, 1, input.size() - nul - 1, f);
    std::fclose(f);
  }
  std::optional<TextList> source = lines_of(input.substr(0, nul));
  if (!source) return 0;

  NamedLists lists;
  RingItem& error_list = lists.errors();
  Preprocessor pp;
  pp.header_dirs.assign(1, header_dir());
  for (int run = 0; run < 2; ++run) {
    if (!reset_message_list(error_list).ok()) return 0;
    MessageList errors;
    errors.attach(error_list.lines, &error_list.message_count);
    run_once(pp, *source, errors);
  }
  pp.release();
  return 0;
}
