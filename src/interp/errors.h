// Interpreter errors: the error table, raise_error and the message printer.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "text/text_list.h"

namespace qvex::interp {

// Error codes, in the order of kErrorTexts (its partner table below).
enum class ErrorCode : int {
  kNone = 0,
  kExit = 1,  // not an error: exit(0) leaves the program with this code
  kSyntaxError = 2,
  kUnbalancedParentheses = 3,
  kNoExpression = 4,
  kEqualsExpected = 5,
  kNotVariable = 6,
  kParameterError = 7,
  kSemicolonExpected = 8,
  kUnbalancedBraces = 9,
  kFunctionUndefined = 10,
  kTypeExpected = 11,
  kTooManyNestedCalls = 12,
  kReturnWithoutCall = 13,
  kParenthesesExpected = 14,
  kWhileExpected = 15,
  kQuoteExpected = 16,
  kNotString = 17,
  kTooManyLocals = 18,
  kIllegalFloatOperator = 19,
  kTypeMismatch = 20,
  kOnlyInLoops = 21,
  kCannotIncrement = 22,
  kIllegalPointerOperation = 23,
  kIllegalTypeCast = 24,
  kPointerExpected = 25,
  kOutOfMemory = 26,
  kBraceExpected = 27,
  kCommaExpected = 28,
  kFileIo = 29,
  kUnexpectedEnd = 30,
  kRedefined = 31,
  kColonExpected = 32,
  kCaseExpected = 33,
  kExitWithError = 34,
  kMainNotFound = 35,
  kNotDivisibleByFive = 36,
  kJrxError = 37,
  kUnrecognizedOption = 38,
  kFileNotFound = 39,
  kNoPermission = 40,
  kValueOutOfRange = 41,
  kStackOverflow = 42,
  kStackUnderflow = 43,
  kNoCurrentPoint = 44,
  kPathNotClosed = 45,
  kOutOfResourceSpace = 46,
  kNoCurrentLine = 47,
  kNoCurrentAxes = 48,
  kNoCurrentPath = 49,
  kIndexOutOfRange = 50,
  kNullPointer = 51,
  kZeroDataValue = 52,
  kNegativeDataValue = 53,
  kNoDataLoaded = 54,
  kNoCurrentTickmarks = 55,
  kUnterminatedComment = 56,  // a "/*" with no "*/" before the end of the source
  kCount = 57,
};

// Row texts indexed by ErrorCode (partner of the enum above).
inline constexpr std::array<const char*, 57> kErrorTexts = {
    "",
    "exit",
    "syntax error",
    "unbalanced parentheses",
    "no expression present",
    "equals sign expected",
    "not a variable or function",
    "parameter error",
    "semicolon expected",
    "unbalanced braces",
    "function undefined",
    "type specifier expected",
    "too many nested function calls",
    "return without call",
    "parentheses expected",
    "while expected",
    "quote expected",
    "not a string",
    "too many local variables",
    "illegal operator for float",
    "type mismatch",
    "only allowed in loops",
    "this quantity cannot be incremented or decremented",
    "illegal operation for pointer",
    "illegal type cast",
    "pointer expected",
    "out of memory",
    "brace expected",
    "comma expected",
    "file I/O error",
    "unexpected end of source",
    "global variable or function redefined",
    "colon expected",
    "case or default expected",
    "exit with error code set",
    "function main not found",
    "number not divisible by five",
    "JRX error",
    "unrecognized option",
    "file not found",
    "no permission",
    "value out of range",
    "stack over flow",
    "stack under flow",
    "no current point",
    "path not closed",
    "out of resource space",
    "no current line",
    "no current axes",
    "no current path",
    "index out of range",
    "null pointer",
    "zero data value",
    "negative data value",
    "no data loaded",
    "no current tickmarks",
    "unterminated comment",
};
static_assert(kErrorTexts.size() == static_cast<size_t>(ErrorCode::kCount),
              "kErrorTexts and ErrorCode must have one entry per code");

// Longest error text or message line kept (longer texts are cut, never overflow).
inline constexpr size_t kMaxMessageLine = 79;

// The row text of `code` (empty for a code outside the table).
const char* error_row(ErrorCode code);
// The error text of a raised error: the row text, a full stop and a blank.
std::string error_text(ErrorCode code);

// What raise_error throws; only the driver (and the preprocessor's own trap,
// which rethrows) catches it.
struct InterpError : std::exception {
  ErrorCode code = ErrorCode::kNone;
  std::string text;  // error_text(code)
  InterpError(ErrorCode c, std::string t) : code(c), text(std::move(t)) {}
  const char* what() const noexcept override { return text.c_str(); }
};

// Leaves the current run with `code`. Never returns.
[[noreturn]] void raise_error(ErrorCode code);

// Where message lines go: a text list, the item after which the next line is
// inserted, and the named list's message counter. Used for the error list
// (print_error) and, by the printing built-ins, for the output list.
struct MessageList {
  TextList* lines = nullptr;
  ListItem* cursor = nullptr;
  int32_t* message_count = nullptr;

  // Points the insertion at the head of `list` (the start of a run).
  void attach(TextList& list, int32_t* count) {
    lines = &list;
    cursor = list.head();
    message_count = count;
  }
  bool attached() const { return lines != nullptr; }
};

// Inserts `line` (cut to kMaxMessageLine characters) after the cursor of `to`,
// with origin `origin` and number 0, and counts it. A failed insertion raises
// "out of memory"; a detached list drops the line.
void print_line(MessageList& to, std::string_view line, uint8_t origin);
// print_error: one message line of the error list (origin 1), printf-style.
void print_error(MessageList& errors, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace qvex::interp
