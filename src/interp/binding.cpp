/*
 * Connects a program's global variables to the loaded data set and the parameter table.
 * verify_bind checks that a workspace with data exists and calls bind_workspace, which looks up
 * each global by name, checks its type and sets the record behind it. Its result is then passed as
 * `bound` to verify_compare, which tests the program's expected counts against the same workspace.
 * Failures travel as a Status up to verify_bind, which prints them if there is an error list.
 */
#include "interp/binding.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "interp/errors.h"

namespace qvex::interp {
namespace {

Status failure(const std::string& name, const char* what) {
  return Status::failure(name + " " + what);
}

// The record a column or parameter variable refers to, or the failure.
Status double_target(Runtime& rt, const std::string& name, VarRecord*& target) {
  VarRecord* var = rt.find_global(rt.names.find(name));
  if (var == nullptr) return failure(name, "not a variable");
  if (var->type != T_REF) return failure(name, "not a pointer");
  target = var->target();
  // A null reference gets the same message as a reference to a record of another type.
  if (target == nullptr || target->type != T_DOUBLE) return failure(name, "not a double");
  return Status::success();
}

// The variable itself keeps its reference; what changes is the record it refers to, and only after
// all type checks have passed.
Status bind_column(Runtime& rt, const std::string& name, double* column, int32_t n) {
  VarRecord* target = nullptr;
  Status st = double_target(rt, name, target);
  if (!st.ok()) return st;
  target->count = n;
  // The row length only matters for two-dimensional use; it is kept in range.
  target->columns = static_cast<uint16_t>(std::clamp<int32_t>(n, 1, 65535));
  target->elem_size = 8;
  target->position = 0;
  target->data = Block::make_external(column, static_cast<size_t>(n) * sizeof(double));
  return Status::success();
}

Status bind_parameter(Runtime& rt, const std::string& name, double* live) {
  VarRecord* target = nullptr;
  Status st = double_target(rt, name, target);
  if (!st.ok()) return st;
  // A parameter is a single double, so the record must have at least one element for it.
  if (target->count < 1) target->count = 1;
  target->elem_size = 8;
  target->position = 0;
  target->data = Block::make_external(live, sizeof(double));
  return Status::success();
}

Status bind_count(Runtime& rt, const std::string& name, int32_t n) {
  VarRecord* var = rt.find_global(rt.names.find(name));
  if (var == nullptr) return failure(name, "not a variable");
  if (var->type != T_INT) return failure(name, "not an integer");
  // Ndat is a plain int, not a reference, so the number is written into the variable's own record.
  write_element(var, 0, ValueCell::of_int(n), T_INT);
  return Status::success();
}

std::string numbered(const char* stem, int k) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%d", stem, k);
  return buf;
}

}  // namespace

Status bind_workspace(Runtime& rt, DataSet& data, ParamTable& params) {
  const int32_t n = data.npoints;
  const int c = data.ncols;
  // At least five columns are needed, and the value array must hold all c * n numbers before any
  // column address is handed out. The factors are widened first so that a large product does not
  // overflow int.
  if (c < 5 || data.values.size() < static_cast<size_t>(c) * static_cast<size_t>(n))
    return Status::failure("no data loaded");
  Status st = bind_column(rt, "datx", data.column(0), n);
  if (st.ok()) st = bind_column(rt, "daty", data.column(1), n);
  if (st.ok()) st = bind_column(rt, "datt", data.column(data.fit_col()), n);
  // Eight columns bind dat2 to dat4; with five the range is empty and no such variable is needed.
  for (int k = 2; st.ok() && k <= c - 4; ++k)
    st = bind_column(rt, numbered("dat", k), data.column(k), n);
  const int np = std::clamp(params.nparams, 0, MAX_PARAMS);
  // Parameters count from 1 in both the names and the arrays. An entry without a value_ref uses
  // its slot in params.value instead.
  for (int i = 1; st.ok() && i <= np; ++i) {
    double* live = params.marks.value_ref[static_cast<size_t>(i)];
    if (live == nullptr) live = &params.value[static_cast<size_t>(i)];
    st = bind_parameter(rt, numbered("P", i), live);
  }
  if (st.ok()) st = bind_count(rt, "Ndat", n);
  return st;
}

bool verify_bind(Runtime& rt) {
  Workspace* ws = rt.workspace;
  if (ws == nullptr || !ws->data) {
    if (rt.errors != nullptr) print_error(*rt.errors, "%s", "no data loaded");
    return false;
  }
  Status st = bind_workspace(rt, *ws->data, ws->params);
  if (!st.ok()) {
    // The message is passed as an argument, not as the format, so a percent sign in it is printed
    // as it is.
    if (rt.errors != nullptr) print_error(*rt.errors, "%s", st.message.c_str());
    return false;
  }
  return true;
}

int32_t verify_compare(Runtime& rt, bool bound, int32_t ndat, int32_t nparam, int32_t nadd) {
  // An unbound program gives 0 without a message here, since verify_bind has already reported the
  // reason.
  if (!bound || rt.workspace == nullptr || !rt.workspace->data) return 0;
  const DataSet& d = *rt.workspace->data;
  int32_t result = 1;
  auto mismatch = [&](const char* first, const char* second) {
    if (rt.errors != nullptr) {
      print_error(*rt.errors, "%s", first);
      print_error(*rt.errors, "%s", second);
    }
    result = 0;
  };
  if (d.npoints != ndat) mismatch("The number of data points does", "not match loaded data.");
  if (rt.workspace->params.nparams != nparam)
    mismatch("The number of parameters does", "not match set configuration.");
  // Seven columns match nadd = 2, the count of dat2 and dat3. The 64-bit sum keeps a very large
  // nadd from overflowing.
  if (d.ncols != static_cast<int64_t>(nadd) + 5)
    mismatch("The number of additional data", "columns does not match load data.");
  return result;
}

}  // namespace qvex::interp
