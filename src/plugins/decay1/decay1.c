/* decay1: a single exponential decay (fit function plug-in). */

#define NPARAM 3
#define NADD 0

#include <math.h>

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates an exponential decay.",
    "It requires 3 parameters as follows:",
    "P1 is the starting position of the exponential along the x axis.",
    "P2 is the amplitude of exponential.",
    "P3 is the decay constant.",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

/* fit = P2 exp(-(x - P1) / P3); before P1 the curve rises above P2, and a
 * decay constant of 0 gives what IEEE arithmetic gives. */
void fitfunc(void) {
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) plugin_fit[i] = p[2] * exp(-(x[i] - p[1]) / p[3]);
}

/* d/dP1 = fit / P3, d/dP2 = the exponential (so that P2 = 0 has its slope),
 * d/dP3 = fit (x - P1) / P3^2. */
void fitfunc_jacobian(double* jacobian) {
  double p[NPARAM + 1];
  double* col[NPARAM + 1];
  const double* x;
  int32_t i;
  int k;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (k = 1; k <= NPARAM; ++k) col[k] = plugin_jacobian_column(jacobian, k);
  for (i = 0; i < plugin_npoints; ++i) {
    const double e = exp(-(x[i] - p[1]) / p[3]);
    const double f = p[2] * e;
    plugin_fit[i] = f;
    col[1][i] = f / p[3];
    col[2][i] = e;
    col[3][i] = f * (x[i] - p[1]) / (p[3] * p[3]);
  }
}
