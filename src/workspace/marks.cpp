/*
 * Binds parameters to simplex rows by pointer. Marking copies a value and its increment into the
 * next row and aims value_ref at column 0, so reads through value_ref then follow that cell. No
 * separate row index is kept: marking, unmarking and copying find the row by comparing addresses
 * in row_of. The mark on the text line repeats the row number and changes together with the
 * pointer.
 */
#include "workspace/marks.h"

#include <algorithm>
#include <cfloat>

#include "workspace/param_table.h"

namespace qvex {
namespace {

// Clamped so that loops up to this count stay inside the parameter arrays.
int parameter_count(const ParamTable& params) {
  return std::clamp(params.nparams, 0, MAX_PARAMS);
}

// The param_list line of parameter p (line k describes parameter k), or null.
ListItem* param_line(const ParamTable& params, int p) {
  ListItem* line = params.param_list.head();
  for (int k = 1; line != nullptr && k < p; ++k) line = line->next;
  return line;
}

void set_line_mark(const ParamTable& params, int p, int row) {
  if (ListItem* line = param_line(params, p)) line->mark = static_cast<uint8_t>(row);
}

}  // namespace

Marks::Marks(ParamTable& owner) : owner_(owner) {}

int Marks::row_of(int p) const {
  if (p < 1 || p > MAX_PARAMS) return 0;
  const SimplexTable& t = *simplex;
  const int n = std::clamp(marked_count, 0, SimplexTable::kMaxMarked);
  for (int r = 1; r <= n; ++r)
    if (value_ref[p] == &t.cell[r][0]) return r;
  return 0;
}

// Every refusal comes before the first change, so a failed call leaves the table as it was.
Status Marks::mark(int p) {
  if (p < 1 || p > parameter_count(owner_) || param_line(owner_, p) == nullptr)
    return Status::failure(kMsgNoSuchParameter);
  if (row_of(p) != 0) return Status::success();
  if (marked_count >= SimplexTable::kMaxMarked) return Status::failure(kMsgTooManyMarks);
  SimplexTable& t = *simplex;
  const int row = ++marked_count;
  t.cell[row][0] = owner_.value[p];
  t.step[row] = owner_.increment[p];
  value_ref[p] = &t.cell[row][0];
  set_line_mark(owner_, p, row);
  return Status::success();
}

Status Marks::toggle(int p) {
  if (p < 1 || p > parameter_count(owner_) || param_line(owner_, p) == nullptr)
    return Status::failure(kMsgNoSuchParameter);
  if (row_of(p) == 0) return mark(p);
  unmark(p);
  return Status::success();
}

void Marks::unmark(int p) {
  if (p < 1 || p > MAX_PARAMS) return;
  const int row = row_of(p);
  // Column 0 is not copied into value[p] here; a caller that wants to keep it runs copy_back
  // first.
  value_ref[p] = &owner_.value[p];
  set_line_mark(owner_, p, 0);
  if (row == 0) return;
  SimplexTable& t = *simplex;
  const int n = marked_count;
  const int np = parameter_count(owner_);
  // With P2, P5 and P7 in rows 1, 2 and 3, unmarking P2 puts P5 in row 1 and P7 in row 2. Going
  // upwards reads each row before it is overwritten. Only column 0 and the step move.
  for (int r = row; r < n; ++r) {
    t.cell[r][0] = t.cell[r + 1][0];
    t.step[r] = t.step[r + 1];
    for (int q = 1; q <= np; ++q) {
      if (value_ref[q] != &t.cell[r + 1][0]) continue;
      value_ref[q] = &t.cell[r][0];
      set_line_mark(owner_, q, r);
    }
  }
  marked_count = n - 1;
}

void Marks::unmark_all() {
  for (int i = 1; i < kParamSlots; ++i) value_ref[i] = &owner_.value[i];
  for (ListItem* line = owner_.param_list.head(); line; line = line->next) line->mark = 0;
  marked_count = 0;
}

double Marks::copy_back(int column) {
  if (column < 0 || column >= SimplexTable::kCols) return DBL_MAX;
  copy_column(column, owner_.value);
  return simplex->value[column];
}

// Entries of unmarked parameters are left alone, so the caller fills them beforehand if it needs
// them.
void Marks::copy_column(int column, std::array<double, kParamSlots>& out) const {
  if (column < 0 || column >= SimplexTable::kCols) return;
  const SimplexTable& t = *simplex;
  const int np = parameter_count(owner_);
  for (int p = 1; p <= np; ++p)
    if (int r = row_of(p)) out[p] = t.cell[r][column];
}

}  // namespace qvex
