// Argument reading of the built-ins (fetch_arg and its relatives), their output lines and buffers.
#include "interp/builtin_args.h"

#include <cstring>

#include "interp/errors.h"
#include "interp/expressions.h"
#include "interp/runtime.h"
#include "interp/token_codes.h"
#include "interp/token_line.h"
#include "interp/tokens.h"

namespace qvex::interp {
namespace {

// Buffers made by malloc carry this name code, which no identifier can have
// (a name code never holds a zero byte); free accepts only these.
constexpr uint32_t kMallocNameCode = 0x00000100u;

TokenState& tokens(Runtime& rt) {
  return *rt.tokens;
}

// Reads the next token; true when it is the one-character delimiter `c`.
bool read_char(Runtime& rt, char c) {
  TokenState& st = tokens(rt);
  next_token(st);
  return is_char(st.token, c);
}

void expect_char(Runtime& rt, char c, ErrorCode code) {
  if (!read_char(rt, c)) raise_error(code);
}

void open_if_first(Runtime& rt, ArgPosition pos) {
  if (pos == ArgPosition::kFirst || pos == ArgPosition::kOnly) expect_open(rt);
}

void close_or_comma(Runtime& rt, ArgPosition pos) {
  if (pos == ArgPosition::kFirst || pos == ArgPosition::kMiddle) {
    expect_comma(rt);
  } else {
    expect_close(rt);
  }
}

// Evaluates one argument with its surrounding punctuation.
TypeCode fetch_any(Runtime& rt, ArgPosition pos, ValueCell& cell) {
  open_if_first(rt, pos);
  const TypeCode t = eval_argument(rt, cell);
  close_or_comma(rt, pos);
  return t;
}

StringArg string_of(const ValueCell& cell, TypeCode t) {
  if (t != T_REF) raise_error(ErrorCode::kPointerExpected);
  if (!cell.ref) raise_error(ErrorCode::kNullPointer);
  if (cell.ref->type != T_CHAR) raise_error(ErrorCode::kNotString);
  return StringArg{cell.ref};
}

std::string_view bytes_text(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};  // memchr must not see the null data of an empty span
  const auto* p = reinterpret_cast<const char*>(bytes.data());
  const void* zero = std::memchr(p, 0, bytes.size());
  return {p, zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : bytes.size()};
}

}  // namespace

int32_t fetch_int(Runtime& rt, ArgPosition pos) {
  ValueCell cell;
  if (fetch_any(rt, pos, cell) != T_INT) raise_error(ErrorCode::kTypeMismatch);
  return cell.i;
}

double fetch_double(Runtime& rt, ArgPosition pos) {
  ValueCell cell;
  const TypeCode t = fetch_any(rt, pos, cell);
  if (t == T_REF) raise_error(ErrorCode::kIllegalTypeCast);
  if (!is_scalar_type(t)) raise_error(ErrorCode::kTypeMismatch);
  return cell_as_double(cell, t);
}

void fetch_reference(Runtime& rt, ArgPosition pos, ValueCell& cell) {
  if (fetch_any(rt, pos, cell) != T_REF) raise_error(ErrorCode::kPointerExpected);
}

StringArg fetch_string(Runtime& rt, ArgPosition pos) {
  ValueCell cell;
  const TypeCode t = fetch_any(rt, pos, cell);
  return string_of(cell, t);
}

StringArg fetch_destination(Runtime& rt, ArgPosition pos) {
  ValueCell cell;
  fetch_reference(rt, pos, cell);
  if (!cell.ref) raise_error(ErrorCode::kNullPointer);
  return StringArg{cell.ref};
}

void expect_open(Runtime& rt) {
  expect_char(rt, '(', ErrorCode::kParenthesesExpected);
}
void expect_close(Runtime& rt) {
  expect_char(rt, ')', ErrorCode::kParenthesesExpected);
}
void expect_comma(Runtime& rt) {
  expect_char(rt, ',', ErrorCode::kParameterError);
}

bool take_comma(Runtime& rt) {
  if (read_char(rt, ',')) return true;
  unread_token(tokens(rt));
  return false;
}

bool next_is_close(Runtime& rt) {
  if (read_char(rt, ')')) return true;
  unread_token(tokens(rt));
  return false;
}

void expect_semicolon_follows(Runtime& rt) {
  expect_char(rt, ';', ErrorCode::kSemicolonExpected);
  unread_token(tokens(rt));
}

TypeCode eval_argument(Runtime& rt, ValueCell& cell) {
  return eval_expression(rt, cell);
}

FormatArg to_format_arg(const ValueCell& cell, TypeCode type) {
  switch (type) {
    case T_CHAR:
      return FormatArg::of_int(cell.c);
    case T_INT:
      return FormatArg::of_int(cell.i);
    case T_FLOAT:
      return FormatArg::of_double(cell.f);
    case T_DOUBLE:
      return FormatArg::of_double(cell.d);
    default:
      break;
  }
  FormatArg a;
  a.kind = FormatArg::Kind::kReference;
  const VarRecord* rec = type == T_REF ? cell.ref.get() : nullptr;
  // The identity of a record is its address, cut to 32 bits: stable for the
  // record's life, and all that "%x" shows.
  a.identity = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(rec));
  if (rec && rec->has_storage()) {
    a.has_storage = true;
    a.text = bytes_text(storage_bytes(*rec));
  }
  return a;
}

std::string reference_text(const ValueCell& cell) {
  if (!cell.ref) raise_error(ErrorCode::kNullPointer);
  return std::string(bytes_text(storage_bytes(*cell.ref)));
}

std::string fetch_format_variable(Runtime& rt) {
  TokenState& st = tokens(rt);
  const int kind = next_token(st);
  const uint32_t code = static_cast<uint32_t>(st.token.value);
  const VarRecord* var = kind == kGlobal  ? rt.find_global(code)
                         : kind == kLocal ? rt.find_local(code)
                                          : nullptr;
  if (kind != kGlobal && kind != kLocal) raise_error(ErrorCode::kPointerExpected);
  if (!var) raise_error(ErrorCode::kNotVariable);
  if (var->type != T_REF) raise_error(ErrorCode::kPointerExpected);
  const VarRecord* text = var->target();
  if (!text) raise_error(ErrorCode::kNullPointer);
  if (text->type != T_CHAR) raise_error(ErrorCode::kNotString);
  // The name alone: anything but the list's "," or ")" makes it an expression.
  const Token after = peek_token(st);
  const bool alone = is_char(after, ',') || is_char(after, ')');
  if (!alone) raise_error(ErrorCode::kPointerExpected);
  return std::string(record_text(*text));
}

int32_t read_sizeof_type(Runtime& rt) {
  expect_open(rt);
  TokenState& st = tokens(rt);
  if (next_token(st) != kType) raise_error(ErrorCode::kTypeExpected);
  const uint32_t code = static_cast<uint32_t>(st.token.value);
  const int32_t size = code == kTypeChar ? 1 : code == kTypeDouble ? 8 : 4;
  expect_close(rt);
  return size;
}

void emit_output_line(Runtime& rt, std::string_view text) {
  // A run without an output list (a check run of a program) prints nowhere.
  MessageList& out = rt.output;
  if (!out.attached()) return;
  if (!out.lines->add_item(out.cursor, text, true).ok()) raise_error(ErrorCode::kOutOfMemory);
  out.cursor->origin = 'A';
  if (out.message_count) ++*out.message_count;
}

RecordRef allocate_buffer(Runtime& rt, int32_t n) {
  RecordRef rec = make_record(kMallocNameCode, T_CHAR, n);
  rt.alloc_list.append(rec);
  return rec;
}

void release_buffer(Runtime& rt, const VarRecord* record) {
  if (!record || !record->has_storage()) raise_error(ErrorCode::kParameterError);
  const std::ptrdiff_t i = rt.alloc_list.find_block_owner(record->data.get());
  if (i < 0) raise_error(ErrorCode::kParameterError);
  const RecordRef& owner = rt.alloc_list.at(static_cast<size_t>(i));
  if (owner->name_code != kMallocNameCode) raise_error(ErrorCode::kParameterError);
  owner->data->release();
  rt.alloc_list.erase(static_cast<size_t>(i));  // malloc and free in a loop do not pile up
}

}  // namespace qvex::interp
