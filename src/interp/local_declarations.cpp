// Declarators and local declarations: the shapes and initialisers that global
// and local declarations share, and the local declaration statement.
#include "interp/local_declarations.h"

#include <cstring>
#include <limits>

#include "interp/errors.h"
#include "interp/expressions.h"
#include "interp/token_line.h"
#include "interp/tokens.h"

namespace qvex::interp {
namespace {

// A declaration is handled in stages that share the token stream in rt.tokens, and each stage
// relies on the one before leaving the right token current. The stars and the name come first,
// then read_brackets fills the shape, build_variable turns it into records, and finish_declarator
// runs initialise and checks for "," or ";". The variable must already be in its list by then,
// because initialise finds it again by name code. Arrays and pointers become a T_REF record that
// refers to anonymous records held by the owner list.
int32_t size_expression(Runtime& rt) {
  ValueCell cell;
  const TypeCode t = eval_expression(rt, cell);
  const int32_t n = cell_as_int(cell, t);
  next_token(*rt.tokens);
  if (!is_char(rt.tokens->token, ']')) raise_error(ErrorCode::kSyntaxError);
  return n;
}

}  // namespace

bool is_name_token(const Token& t) {
  return t.kind == kUnresolved || t.kind == kGlobal || t.kind == kLocal ||
         t.kind == kBuiltinFunction;
}

void read_brackets(Runtime& rt, Declarator& d) {
  TokenState& ts = *rt.tokens;
  next_token(ts);
  if (!is_char(ts.token, '[')) return;
  d.bracketed = true;
  next_token(ts);
  if (is_char(ts.token, ']')) {
    d.unbound = true;
    next_token(ts);
    return;
  }
  // eval_expression reads its own first token, so the one looked at for "]" has to go back.
  unread_token(ts);
  d.rows = size_expression(rt);
  next_token(ts);
  if (is_char(ts.token, '[')) {
    d.columns = size_expression(rt);
    next_token(ts);
  }
  // build_variable stores the columns in 16 bits. Bounding them first also keeps the product below
  // within int64_t.
  if (d.rows < 0 || d.columns < 0 || d.columns > std::numeric_limits<uint16_t>::max()) {
    raise_error(ErrorCode::kIndexOutOfRange);
  }
  // The element count is later cast to int32_t, so [65536][32768], which is 2^31 elements, is
  // refused here. A zero size passes.
  if (d.rows * d.columns > std::numeric_limits<int32_t>::max()) {
    raise_error(ErrorCode::kOutOfMemory);
  }
}

// For an array, any number of stars just makes the elements T_REF, and no pointer chain is built
// for them.
RecordRef build_variable(const Declarator& d, TypeCode base, RecordList& owner) {
  const TypeCode elem_type = d.stars >= 1 ? T_REF : base;
  if (d.bracketed) {
    RecordRef elem;
    if (d.unbound) {
      // No elements yet: the host binding gives the array its storage.
      elem = make_record(0, elem_type, 1);
      elem->count = -1;
    } else {
      elem = make_record(0, elem_type, static_cast<int32_t>(d.rows * d.columns));
      elem->columns = static_cast<uint16_t>(d.columns);
    }
    owner.append(elem);
    RecordRef var = make_record(d.name_code, T_REF, 1);
    var->data->refs()[0] = elem;
    return var;
  }
  if (d.stars == 0) return make_record(d.name_code, base, 1);
  RecordRef chain = make_empty_record(d.name_code, base);
  owner.append(chain);
  // Runs stars - 1 times: "int **p" gets an empty int record, one T_REF record to it, and the
  // variable referring to that one.
  for (int k = 1; k < d.stars; ++k) {
    RecordRef outer = make_record(0, T_REF, 1);
    outer->data->refs()[0] = chain;
    owner.append(outer);
    chain = std::move(outer);
  }
  RecordRef var = make_record(d.name_code, T_REF, 1);
  var->data->refs()[0] = chain;
  return var;
}

bool finish_declarator(Runtime& rt, Scope scope, const Declarator& d, TypeCode base) {
  TokenState& ts = *rt.tokens;
  if (ts.token.kind == kCompoundAssign && ts.token.value == kAssignPlain) {
    const TypeCode type = d.stars >= 1 ? T_REF : base;
    // Rows and columns are flattened: [2][3] takes one brace list of six values, without inner
    // braces.
    const int64_t count = d.bracketed && !d.unbound ? d.rows * d.columns : -1;
    initialise(rt, scope, d.name_code, type, count);
    next_token(ts);
  }
  if (is_char(ts.token, ',')) return true;
  if (!is_char(ts.token, ';')) raise_error(ErrorCode::kSemicolonExpected);
  return false;
}

void declare_local(Runtime& rt, TypeCode type) {
  TokenState& ts = *rt.tokens;
  for (;;) {
    // Anonymous records go into the same list, so a pointer or array uses up more of this limit
    // than a scalar.
    if (rt.local_list.size() >= rt.max_locals) raise_error(ErrorCode::kTooManyLocals);
    Declarator d;
    d.stars = count_indirection(ts);
    if (d.stars < 0) d.stars = 0;
    next_token(ts);
    if (!is_name_token(ts.token)) raise_error(ErrorCode::kSyntaxError);
    d.name_code = token_code(ts.token);
    read_brackets(rt, d);
    // Locals' anonymous records belong to the call, like the locals: they are
    // released when the function returns.
    RecordRef var = build_variable(d, type, rt.local_list);
    rt.local_list.append(std::move(var));
    if (!finish_declarator(rt, Scope::kLocal, d, type)) return;
  }
}

void initialise(Runtime& rt, Scope scope, uint32_t name_code, TypeCode type, int64_t count) {
  TokenState& ts = *rt.tokens;
  if (count < 0) {
    next_token(ts);
    if (ts.token.kind == kString) {
      if (type != T_REF) raise_error(ErrorCode::kTypeMismatch);
      RecordRef var = find_variable(rt, scope, name_code);
      RecordRef target = var->type == T_REF ? var->target_ref() : nullptr;
      // Only a pointer to char takes a literal; "int *p" and "char **p" both fail here.
      if (!target || target->type != T_CHAR) raise_error(ErrorCode::kSyntaxError);
      const std::string& text = ts.token.text;
      BlockRef block = Block::make_bytes(text.size() + 1);
      std::memcpy(block->bytes(), text.data(), text.size());
      // The count includes one byte past the text, so "abc" gives 4.
      target->count = static_cast<int32_t>(text.size() + 1);
      target->data = std::move(block);
      target->position = 0;
      return;
    }
    unread_token(ts);
    ValueCell cell;
    TypeCode t = eval_expression(rt, cell);
    t = convert(t, type, cell);
    assign_variable(rt, scope, name_code, cell, t, 0, -1);
    // Temporaries go only after the store, as the cell may still refer to one.
    rt.temp_list.drop_nodes();
    return;
  }
  next_token(ts);
  if (!is_brace(ts.token, '{')) raise_error(ErrorCode::kBraceExpected);
  // With no elements the loop below would never read the closing brace, so "{}" is matched here.
  if (count == 0) {
    next_token(ts);
    if (!is_brace(ts.token, '}')) raise_error(ErrorCode::kBraceExpected);
    return;
  }
  for (int64_t i = 0; i < count; ++i) {
    ValueCell cell;
    TypeCode t = eval_expression(rt, cell);
    t = convert(t, type, cell);
    assign_variable(rt, scope, name_code, cell, t, 0, i);
    rt.temp_list.drop_nodes();
    next_token(ts);
    // With count 3, commas must follow the first two values and "}" the third; a trailing comma or
    // a missing value raises an error.
    if (i + 1 < count) {
      if (!is_char(ts.token, ',')) raise_error(ErrorCode::kCommaExpected);
    } else if (!is_brace(ts.token, '}')) {
      raise_error(ErrorCode::kBraceExpected);
    }
  }
}

}  // namespace qvex::interp
