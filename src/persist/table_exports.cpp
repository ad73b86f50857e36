/*
 * Builds two texts from a workspace: a tab-separated table of the data with its fitted curve, and
 * a gnuplot script that plots such a table. Both are returned as strings, and the script knows the
 * table just by the name it is given. The script picks columns by number and takes titles from a
 * header line, so the column order and the plot commands must change together.
 */
#include "persist/table_exports.h"

#include <cstdio>

#include "workspace/workspace.h"

namespace qvex {
namespace {

// The plot's colour table (indices 0..7 of kColourNames) as gnuplot colours.
const char* gnuplot_colour(int index) {
  static constexpr const char* kColours[8] = {"#000000", "#0000ff", "#00a000", "#00c0c0",
                                              "#ff0000", "#ff60c0", "#a05000", "#ffffff"};
  // The state file reader leaves colours uncorrected, so an index outside 0..7 is caught here and
  // drawn black.
  return index >= 0 && index < 8 ? kColours[index] : "#000000";
}

// A file name as a gnuplot string literal (single quotes; a quote is doubled).
std::string quoted(const std::string& name) {
  std::string out = "'";
  for (char c : name) {
    // For example, it's.tsv becomes 'it''s.tsv'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace

namespace {

// The table with column 5 from used(i).
template <class Used>
std::string tsv_text(const Workspace& ws, Used used) {
  const DataSet* d = ws.data.get();
  // The product is taken in size_t because two int32_t factors could overflow.
  if (d == nullptr || d->ncols < 5 ||
      d->values.size() < static_cast<size_t>(d->ncols) * static_cast<size_t>(d->npoints))
    return {};
  std::string out = "x\ty\tfit\tresidual\tused\n";
  const double* x = d->column(0);
  const double* y = d->column(1);
  const double* fit = d->column(d->fit_col());
  const double* mask = d->column(d->mask_col());
  char row[160];
  for (int32_t i = 0; i < d->npoints; ++i) {
    // 17 significant digits let each double read back exactly. A number takes at most 24
    // characters, so a row needs at most 102 and is never cut, which keeps n within the buffer.
    int n = std::snprintf(row, sizeof row, "%.17g\t%.17g\t%.17g\t%.17g\t%d\n", x[i], y[i], fit[i],
                          fit[i] - y[i], used(i, mask[i]) ? 1 : 0);
    out.append(row, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

std::string results_tsv_text(const Workspace& ws) {
  return tsv_text(ws, [](int32_t, double mask) { return mask == 0.0; });
}

std::string results_tsv_text(const Workspace& ws, const std::vector<uint8_t>& used) {
  return tsv_text(ws, [&used](int32_t i, double) {
    // Points beyond the end of the vector count as unused.
    return static_cast<size_t>(i) < used.size() && used[static_cast<size_t>(i)] != 0;
  });
}

std::string gnuplot_script_text(const Workspace& ws, const std::string& tsv_name,
                                bool beside_script) {
  const FitOptions& o = ws.settings.options;
  std::string s = "# Quorvex fit: data and fitted curve; run with  gnuplot -p <this file>\n";
  s += "set datafile separator '\\t'\n";
  s += "set key autotitle columnhead\n";
  s += "set xlabel 'x'\nset ylabel 'y'\n";
  if (o.x_axis_log) s += "set logscale x\n";
  if (o.y_axis_log) s += "set logscale y\n";
  std::string file = quoted(tsv_name);
  // An absolute name needs no folder put before it.
  if (beside_script && !tsv_name.empty() && tsv_name[0] != '/') {
    // gnuplot names a script it runs in ARG0; the folder is what precedes its last '/'.
    s += "here = ARG0\n";
    // gnuplot counts characters from 1: for "out/fit.gp" cut stops at 4 and here[1:4] is "out/";
    // without a slash it reaches 0 and the bare name is used.
    s += "cut = strlen(here)\n";
    s += "while (cut > 0 && here[cut:cut] ne '/') { cut = cut - 1 }\n";
    s += "table = (cut > 0 ? here[1:cut] : '') . " + file + "\n";
    // Unquoted, since it now names the script's variable.
    file = "table";
  }
  // Column 5 is 1 for a used point: 1/0 (undefined) hides the others.
  s += "plot " + file + " using 1:2 with points pt 7 ps 0.5 lc rgb '" +
       gnuplot_colour(o.data_colour) + "' title 'data', \\\n";
  s += "     " + file + " using 1:($5 == 1 ? $3 : 1/0) with lines lw 2 lc rgb '" +
       gnuplot_colour(o.fit_include_colour) + "' title 'fit', \\\n";
  s += "     " + file + " using 1:($5 == 0 ? $3 : 1/0) with points pt 6 lc rgb '" +
       gnuplot_colour(o.fit_exclude_colour) + "' title 'fit (excluded points)'\n";
  return s;
}

}  // namespace qvex
