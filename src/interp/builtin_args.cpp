// The built-ins' arguments: the checks of each argument class, the texts of
// the printing and formatting forms, their output lines and buffers.
#include "interp/builtin_args.h"

#include <cstring>

#include "interp/errors.h"
#include "interp/runtime.h"

namespace qvex::interp {
namespace {

// Buffers made by malloc carry this name code, which no identifier can have
// (a name code never holds a zero byte); free accepts only these.
constexpr uint32_t kMallocNameCode = 0x00000100u;

[[noreturn]] void raise_format_fault(FormatFault f) {
  switch (f) {
    case FormatFault::kNotAString:
      raise_error(ErrorCode::kNotString);
    case FormatFault::kNullString:
      raise_error(ErrorCode::kNullPointer);
    default:
      raise_error(ErrorCode::kParameterError);
  }
}

void check_string(const ValueCell& cell, TypeCode t) {
  if (t != T_REF) raise_error(ErrorCode::kPointerExpected);
  if (!cell.ref) raise_error(ErrorCode::kNullPointer);
  if (cell.ref->type != T_CHAR) raise_error(ErrorCode::kNotString);
}

std::string_view bytes_text(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return {};  // memchr must not see the null data of an empty span
  const auto* p = reinterpret_cast<const char*>(bytes.data());
  const void* zero = std::memchr(p, 0, bytes.size());
  return {p, zero ? static_cast<size_t>(static_cast<const char*>(zero) - p) : bytes.size()};
}

}  // namespace

void check_argument(ArgClass cls, Arg& arg) {
  switch (cls) {
    case ArgClass::kInt:
      if (arg.type != T_INT) raise_error(ErrorCode::kTypeMismatch);
      return;
    case ArgClass::kDouble:
      if (arg.type == T_REF) raise_error(ErrorCode::kIllegalTypeCast);
      if (!is_scalar_type(arg.type)) raise_error(ErrorCode::kTypeMismatch);
      // A scalar cell holds no reference: only its double needs setting.
      arg.cell.d = cell_as_double(arg.cell, arg.type);
      arg.type = T_DOUBLE;
      return;
    case ArgClass::kReference:
      if (arg.type != T_REF) raise_error(ErrorCode::kPointerExpected);
      return;
    case ArgClass::kString:
      check_string(arg.cell, arg.type);
      return;
    case ArgClass::kDestination:
      if (arg.type != T_REF) raise_error(ErrorCode::kPointerExpected);
      if (!arg.cell.ref) raise_error(ErrorCode::kNullPointer);
      return;
  }
}

std::string format_text(const Arg& arg) {
  if (arg.type != T_REF) raise_error(ErrorCode::kPointerExpected);
  return reference_text(arg.cell);
}

std::string format_variable_text(const VarRecord* var) {
  if (!var) raise_error(ErrorCode::kNotVariable);
  if (var->type != T_REF) raise_error(ErrorCode::kPointerExpected);
  const VarRecord* text = var->target();
  if (!text) raise_error(ErrorCode::kNullPointer);
  if (text->type != T_CHAR) raise_error(ErrorCode::kNotString);
  return std::string(record_text(*text));
}

std::string format_argument(std::string_view segment, const Arg& arg) {
  SegmentResult seg = format_segment(segment, to_format_arg(arg.cell, arg.type));
  if (seg.fault != FormatFault::kNone) raise_format_fault(seg.fault);
  return std::move(seg.text);
}

std::string print_text(const Arg& arg) {
  return format_print_item(to_format_arg(arg.cell, arg.type));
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
