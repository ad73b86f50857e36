/*
 * Turns the workspace into three plain-text reports (fit results, parameter values, a plot script)
 * and writes them to disk. Each report is first built whole as a string, then handed to
 * replace_file in one piece, so that a failed write leaves the old file in place. Results and
 * script depend on a data set that passes usable_data; the parameter report does not. Without such
 * data their builders return an empty string, and their writers return a failure before touching
 * the file.
 */
#include "persist/reports.h"

#include <cmath>
#include <cstdio>

#include "persist/file_io.h"
#include "persist/round_trip.h"
#include "text/number_text.h"
#include "workspace/workspace.h"

namespace qvex {
namespace {

// The data set when its matrix holds every column it claims, else null.
const DataSet* usable_data(const Workspace& ws) {
  const DataSet* d = ws.data.get();
  // Negative counts must go before the casts below, where they would become huge. The product is
  // then formed in size_t, so a large table does not overflow int32_t. With 5 columns and 200
  // points at least 1000 values are needed.
  if (d == nullptr || d->npoints < 0 || d->ncols < 5) return nullptr;
  if (d->values.size() < static_cast<size_t>(d->ncols) * static_cast<size_t>(d->npoints))
    return nullptr;
  return d;
}

// 0 for an included point, 1 for an excluded one.
int mask_flag(double mask) {
  // Converting NaN or a number beyond the range of int is undefined, so these are sorted out as
  // excluded before the cast, which drops the fraction.
  if (!std::isfinite(mask) || std::fabs(mask) > 1e9) return 1;
  return static_cast<int>(mask);
}

int parameter_count(const Workspace& ws) {
  return ws.params.nparams < 0 ? 0 : std::min<int>(ws.params.nparams, MAX_PARAMS);
}

Status write_report(const std::string& path, const std::string& text) {
  // A short count from fwrite makes replace_file fail. Empty text passes as 0 == 0, so a table
  // without parameters gives an empty file.
  bool ok = replace_file(
      path, [&](FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); });
  if (ok) return Status::success();
  return Status::failure("unable to write to " + path, kReportFailed);
}

Status no_data() {
  return Status::failure("no data loaded", kReportFailed);
}

void append_data_table(std::string& out, const DataSet& d) {
  const double* x = d.column(0);
  const double* y = d.column(1);
  const double* fit = d.column(d.fit_col());
  const double* mask = d.column(d.mask_col());
  out += "double data[NDAT][COLS] = { \n";
  // Stops one row early because the last row also closes the array: with 3 points, rows 0 and 1
  // end in a comma and row 2 in "};".
  for (int32_t i = 0; i + 1 < d.npoints; ++i)
    append_text(out, "%-11g, %-11g, %-11g, %d, \n", x[i], y[i], fit[i], mask_flag(mask[i]));
  if (d.npoints > 0) {
    const int32_t i = d.npoints - 1;
    append_text(out, "%-11g, %-11g, %-11g, %d}; \n\n", x[i], y[i], fit[i], mask_flag(mask[i]));
  } else {
    out += "}; \n\n";
  }
}

constexpr const char* kScriptHead = "// Qvex output file for Ardex \n\n";
// These column numbers must match the order in which append_data_table prints a row: x, y, fit,
// flag.
constexpr const char* kScriptDefines =
    " \n"
    "#include <ardex.h> \n\n"
    "#define X 0 \n"
    "#define Y 1 \n"
    "#define FIT 2 \n"
    "#define FLAG 3 \n"
    "#define COLS 4 \n";
constexpr const char* kScriptMainStart =
    "main() \n"
    "   { \n"
    "   int i; \n";
constexpr const char* kScriptDrawing =
    "   // Draw data \n"
    "   plotdata(data,X,Y); \n"
    "   // Draw fitted points \n"
    "   set(PLOTTYPE,SYMBOLS); \n"
    "   set(LINECOLOUR,BLUE); \n"
    "   cmatch(ON); \n"
    "   for (i = 0;i < NDAT;i++)  \n"
    "      { \n"
    "      if (data[i][FLAG] == 0) \n"
    "          symbol(data[i][X],data[i][FIT],OSQUARE); \n"
    "      } \n"
    "   stroke(); \n"
    "   // Draw excluded points \n"
    "   set(LINECOLOUR,GREEN); \n"
    "   for (i = 0;i < NDAT;i++)  \n"
    "      { \n"
    "      if (data[i][FLAG] == 1) \n"
    "          symbol(data[i][X],data[i][FIT],OSQUARE); \n"
    "      } \n"
    "   stroke(); \n"
    "   } \n";

}  // namespace

std::string results_text(const Workspace& ws) {
  std::string out;
  const DataSet* d = usable_data(ws);
  if (d == nullptr) return out;
  const double* x = d->column(0);
  const double* y = d->column(1);
  const double* fit = d->column(d->fit_col());
  for (int32_t i = 0; i < d->npoints; ++i)
    append_text(out, "%-11g  %-11g  %-11g \n", x[i], y[i], fit[i]);
  return out;
}

std::string parameters_text(const Workspace& ws) {
  std::string out;
  const ParamTable& p = ws.params;
  for (int i = 1; i <= parameter_count(ws); ++i) {
    // A marked parameter's current number sits in its simplex row, reached through value_ref; a
    // null pointer falls back to the value cell.
    const double* live = p.marks.value_ref[i] ? p.marks.value_ref[i] : &p.value[i];
    out += round_trip_text("%-11g", *live) + " \n";
  }
  return out;
}

std::string plot_script_text(const Workspace& ws) {
  std::string out;
  const DataSet* d = usable_data(ws);
  if (d == nullptr) return out;
  const ParamTable& p = ws.params;
  const int n = parameter_count(ws);
  const double residual = objective_value(ws, ws.current_objective());

  out += kScriptHead;
  append_text(out, "// Input data file name = %s \n", ws.settings.data_file_name.c_str());
  append_text(out, "// Summed Residual = %-11g  \n", residual);
  append_text(out, "// fit tolerance = %-11g  \n\n", ws.settings.options.fit_tolerance);
  out += kScriptDefines;
  append_text(out, "#define NDAT %d \n", d->npoints);
  append_text(out, "#define NPARAM %d \n", n);
  out += " \n";
  // Labels stored by insert_param begin with "//", so they read as comments after the statement.
  for (int i = 1; i <= n; ++i)
    append_text(out, "double P%d = %-11g;  %s \n", i, p.value[i],
                p.label[i] ? p.label[i]->c_str() : "");
  out += " \n";
  append_data_table(out, *d);
  out += kScriptMainStart;
  if (ws.settings.options.x_axis_log) out += "   set(AXESTYPE,LOGX); \n";
  if (ws.settings.options.y_axis_log) out += "   set(AXESTYPE,LOGY); \n";
  if (ws.settings.options.data_connect_points) out += "   set(PLOTTYPE,SYMBOLS); \n";
  out += kScriptDrawing;
  return out;
}

// The three short forms share one output_file_name, so under an unchanged name each report
// replaces the one before it.
Status write_results(const Workspace& ws) {
  return write_results(ws, ws.settings.output_file_name);
}

Status write_parameters(const Workspace& ws) {
  return write_parameters(ws, ws.settings.output_file_name);
}

Status write_plot_script(const Workspace& ws) {
  return write_plot_script(ws, ws.settings.output_file_name);
}

Status write_results(const Workspace& ws, const std::string& path) {
  // Without this check the empty string from results_text would replace an existing file with
  // nothing.
  if (usable_data(ws) == nullptr) return no_data();
  return write_report(path, results_text(ws));
}

Status write_parameters(const Workspace& ws, const std::string& path) {
  return write_report(path, parameters_text(ws));
}

Status write_plot_script(const Workspace& ws, const std::string& path) {
  if (usable_data(ws) == nullptr) return no_data();
  return write_report(path, plot_script_text(ws));
}

}  // namespace qvex
