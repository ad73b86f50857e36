/* cubic: a third-degree polynomial in a shifted x (fit function plug-in). */

#define NPARAM 5
#define NADD 0

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates a cubic.",
    "It requires 5 parameters as follows:",
    "P1 is the shift along the x axis.",
    "P2 is the shift along the y value.",
    "P3 is the magnitude of the linear term.",
    "P4 is the magnitude of the quadratic term",
    "P5 is the magnitude of the cubic term",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

/* fit = P2 + d(P3 + d(P4 + P5 d)) with d = x - P1, in Horner's order. */
void fitfunc(void) {
  /* Indexed from 1 to match P1 to P5; element 0 is not used here. */
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) {
    const double d = x[i] - p[1];
    /* With P1 to P5 = 0, 1, 1, 2, 3 and x = 2 this is 1 + 2 * (1 + 2 * (2 + 6)) = 35. */
    plugin_fit[i] = p[2] + d * (p[3] + d * (p[4] + p[5] * d));
  }
}

/* Fills the fit and its slopes by P1 to P5 in one pass over the points; when plugin_begin_call
   returns 0, this function writes neither. */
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
    const double d = x[i] - p[1];
    plugin_fit[i] = p[2] + d * (p[3] + d * (p[4] + p[5] * d));
    /* Raising P1 lowers d, hence the minus sign: P3 = 1, P4 = 2, P5 = 3 and d = 2 give -(1 + 2 *
       (4 + 18)) = -45. */
    col[1][i] = -(p[3] + d * (2.0 * p[4] + 3.0 * p[5] * d));
    col[2][i] = 1.0;
    col[3][i] = d;
    col[4][i] = d * d;
    col[5][i] = d * d * d;
  }
}
