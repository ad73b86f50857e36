// Parameter operations of the Param menu: insert, delete marked, clone marked, mark, line texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/status.h"
#include "workspace/workspace.h"

namespace qvex {

// The first characters of every parameter line become "%-15lg" of value[i]; the
// label part of the line stays.
void refresh_param_texts(Workspace& ws);

// What an inserted parameter starts with (the Add Parameter fields).
struct NewParam {
  double value = 1.0;
  double increment = 1.0 / 3.0;
  double lower = kDefaultLowerLimit;
  double upper = kDefaultUpperLimit;
  std::string label_text = " ";  // stored as "//" + label_text
};

// Inserts a parameter at `position` (1..nparams + 1): later parameters move up one
// with their value, increment, limits, label, saved value and marks, the new line
// "%-15g   %s" goes before the line of that number (or at the end), and the lines
// are renumbered. Does nothing (returns false) at 100 parameters or for a position
// outside 1..nparams + 1. A memory failure leaves the table unchanged and puts
// "out of dynamic memory" into `status`.
bool insert_param(Workspace& ws, int position, const NewParam& p, Status* status = nullptr);

// Removes every marked parameter (in list order), closing the gaps, and renumbers
// the remaining lines. No parameter is marked afterwards.
void delete_marked(Workspace& ws);

// The label of copy `copy` of a parameter labelled `label`: the digit run of its
// text (after the leading "//" or blanks, at most 78 characters) is increased by
// `copy`, dropping the character right after the digits; without a digit the
// number starts from 0 at the end. "peak1" -> "peak2"; "w1_a" -> "w2a"; "width" ->
// "width1". Any number of digits is counted exactly.
std::string clone_label(std::string_view label, int copy);

// The largest clone multiplier: (100 - nparams) / marked_count, 0 when nothing is
// marked.
int clone_multiplier_max(const Workspace& ws);

// Appends `multiplier` copies of every marked parameter (copy by copy, marked
// lines in list order) with the same value, increment and limits and a derived
// label. New lines are not marked. Stops at 100 parameters; returns the number added.
int clone_marked(Workspace& ws, int multiplier);

// The Parameter List dialog's OK: unmark_all, then mark the chosen parameters
// (1-based, in list order) one after another, so that the k-th chosen one takes
// simplex row k. A parameter number outside 1..nparams or given twice is skipped;
// more than the simplex table holds fails with its message after marking 99.
Status mark_selection(Workspace& ws, const std::vector<int>& chosen);

// The parameter numbers whose lines are marked, in list order.
std::vector<int> marked_params(const Workspace& ws);

}  // namespace qvex
