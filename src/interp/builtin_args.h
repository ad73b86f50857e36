// Argument reading of the built-ins (fetch_arg and its relatives), their output lines and buffers.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "interp/format.h"
#include "interp/values.h"

namespace qvex::interp {

struct Runtime;

// Where an argument stands in its list, which decides the punctuation around
// it: kFirst and kOnly need "(" before it ("parentheses expected"); kFirst and
// kMiddle need "," after it ("parameter error"); kLast and kOnly need ")"
// after it ("parentheses expected").
enum class ArgPosition { kFirst, kMiddle, kLast, kOnly };

// A string argument: a reference to a char record.
struct StringArg {
  RecordRef record;
  // The text up to the first zero byte, within `count` and the storage.
  std::string_view text() const { return record_text(*record); }
  // The bytes a built-in may write: from the record's position to the end of its storage.
  std::span<uint8_t> writable() const { return storage_bytes(*record); }
};

// An int argument: the expression must be of type int ("type mismatch").
int32_t fetch_int(Runtime& rt, ArgPosition pos);
// A double argument: char, int, float or double, converted; a reference is "illegal type cast".
double fetch_double(Runtime& rt, ArgPosition pos);
// A reference argument ("pointer expected" otherwise); the cell holds the record referred to.
void fetch_reference(Runtime& rt, ArgPosition pos, ValueCell& cell);
// A string argument: a reference ("pointer expected") to a char record
// ("not a string"); a null reference is "null pointer".
StringArg fetch_string(Runtime& rt, ArgPosition pos);
// A destination buffer: a reference ("pointer expected") that is not null ("null pointer").
StringArg fetch_destination(Runtime& rt, ArgPosition pos);

// Punctuation of an argument list. The current token is the one before.
void expect_open(Runtime& rt);   // "(" or "parentheses expected"
void expect_close(Runtime& rt);  // ")" or "parentheses expected"
void expect_comma(Runtime& rt);  // "," or "parameter error"
// Reads a "," if one follows (true), else leaves the token unread.
bool take_comma(Runtime& rt);
// True when ")" follows; the ")" is then consumed.
bool next_is_close(Runtime& rt);
// ";" must follow ("semicolon expected"); it is left unread.
void expect_semicolon_follows(Runtime& rt);

// One argument expression of any type (the evaluator's eval_expression).
TypeCode eval_argument(Runtime& rt, ValueCell& cell);

// A value as the formatting code sees it.
FormatArg to_format_arg(const ValueCell& cell, TypeCode type);
// The text of the storage a reference refers to, up to its first zero byte;
// empty when the record has no storage; a null reference is "null pointer".
std::string reference_text(const ValueCell& cell);
// The format of "sprintf": the next token must name a variable ("pointer
// expected") that refers ("pointer expected") to a char record ("not a string").
std::string fetch_format_variable(Runtime& rt);

// "(" type keyword ")" of sizeof; the size in bytes of that type.
int32_t read_sizeof_type(Runtime& rt);

// Appends one line (origin 'A') after the output cursor and advances the cursor.
void emit_output_line(Runtime& rt, std::string_view text);

// A zero-filled char buffer of `n` bytes owned by `alloc_list`.
RecordRef allocate_buffer(Runtime& rt, int32_t n);
// Releases a buffer made by allocate_buffer; anything else is "parameter error".
void release_buffer(Runtime& rt, const VarRecord* record);

}  // namespace qvex::interp
