// The built-ins' arguments: the classes and forms of argument lists, the
// values a handler receives, the check of each class, the texts of the
// printing and formatting forms, their output lines and buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "interp/format.h"
#include "interp/values.h"

namespace qvex::interp {

struct Runtime;

// What one argument must be. The caller checks it (and converts it) as soon
// as the argument is evaluated and its "," or ")" has been read, before it
// reads the next one.
enum class ArgClass : uint8_t {
  kInt,          // an int expression ("type mismatch")
  kDouble,       // char, int, float or double, handed over converted to double;
                 // a reference is "illegal type cast", anything else "type mismatch"
  kReference,    // a reference ("pointer expected")
  kString,       // a reference ("pointer expected") that is not null ("null
                 // pointer") to a char record ("not a string")
  kDestination,  // a reference ("pointer expected") that is not null ("null pointer")
};

// The shape of an argument list, which the caller reads.
enum class ArgForm : uint8_t {
  // "(" then `count` arguments of `classes`, separated by ",", then ")".
  kFixed,
  // "(" then any number of expressions of any type, separated by ",", then
  // ")"; each is handed over as its print text ("print").
  kPrintList,
  // "(" then a format (a reference: "pointer expected"; a null one is "null
  // pointer"), then one argument per conversion of its text, each handed over
  // formatted by its segment; a "," after the format only when arguments
  // follow; then ")" ("printf").
  kFormatted,
  // "(" then a destination (kDestination), "," and a format written as a
  // string variable or literal, never an expression ("pointer expected"),
  // then the arguments as for kFormatted ("sprintf").
  kFormattedInto,
  // "(" type keyword ")" ("type specifier expected", "parentheses
  // expected"); handed over as one int argument holding the type's TypeCode
  // ("sizeof").
  kTypeName,
};

// The longest fixed argument list ("verify").
inline constexpr size_t kMaxFixedArguments = 3;

struct ArgList {
  ArgForm form = ArgForm::kFixed;
  uint8_t count = 0;  // kFixed: the number of arguments, at most kMaxFixedArguments
  std::array<ArgClass, kMaxFixedArguments> classes{};
  // ";" must follow the call ("semicolon expected"); it is left unread ("exit").
  bool ends_statement = false;
};

// One argument as the handler receives it: evaluated and checked against its
// class (a kDouble argument holds its double in `cell.d`, of type T_DOUBLE).
struct Arg {
  TypeCode type = T_INT;
  ValueCell cell;
};

// What a handler is called with. The arguments were read, checked and, for
// the formatting forms, formatted in order before the handler runs.
struct BuiltinCall {
  std::span<const Arg> args;
  // kPrintList: the print text of each expression; kFormatted and
  // kFormattedInto: the formatted segment of each argument.
  std::span<const std::string> texts;
  // kFormatted and kFormattedInto: the format's text as it was read.
  std::string_view format;
  // What the row's `before_arguments` returned (0 when it has none).
  int32_t prepared = 0;
};

// A string argument: a reference to a char record.
struct StringArg {
  RecordRef record;
  // The text up to the first zero byte, within `count` and the storage.
  std::string_view text() const { return record_text(*record); }
  // The bytes a built-in may write: from the record's position to the end of its storage.
  std::span<uint8_t> writable() const { return storage_bytes(*record); }
};

// Checks an evaluated argument against its class and converts it (a double
// argument to T_DOUBLE); the failures are the messages listed with ArgClass.
void check_argument(ArgClass cls, Arg& arg);

// The text of a format argument: a reference ("pointer expected") that is
// not null ("null pointer"), up to the first zero byte of its storage.
std::string format_text(const Arg& arg);
// The format of "sprintf", written as a variable: `var` is the record the
// name refers to (null: "not a variable"); it must be a reference ("pointer
// expected"), not null ("null pointer"), to a char record ("not a string").
std::string format_variable_text(const VarRecord* var);
// One segment of a format formatted with its argument; a conversion the
// argument does not fit raises "not a string", "null pointer" or "parameter error".
std::string format_argument(std::string_view segment, const Arg& arg);
// The print text of one item of "print".
std::string print_text(const Arg& arg);

// A value as the formatting code sees it.
FormatArg to_format_arg(const ValueCell& cell, TypeCode type);
// The text of the storage a reference refers to, up to its first zero byte;
// empty when the record has no storage; a null reference is "null pointer".
std::string reference_text(const ValueCell& cell);

// Appends one line (origin 'A') after the output cursor and advances the cursor.
void emit_output_line(Runtime& rt, std::string_view text);

// A zero-filled char buffer of `n` bytes owned by `alloc_list`.
RecordRef allocate_buffer(Runtime& rt, int32_t n);
// Releases a buffer made by allocate_buffer; anything else is "parameter error".
void release_buffer(Runtime& rt, const VarRecord* record);

}  // namespace qvex::interp
