/* cauchy1: a constant background plus 1 Cauchy peak (fit function plug-in). */

#define NPARAM 4
#define NADD 0
#define NPEAKS 1

#include <math.h>

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates a cauchian.",
    "It requires 4 parameters as follows:",
    "P1 is the constant background",
    "P2 is the center posiion of cauchian along the x axis.",
    "P3 is the amplitude of cauchian.",
    "P4 is the width of cauchian.",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

/* Peak k: centre P(3k-1), height P(3k) above the background, width P(3k+1),
 * the half width at half height. */
void fitfunc(void) {
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  int k;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) {
    double f = p[1];
    for (k = 1; k <= NPEAKS; ++k) {
      const double d = x[i] - p[3 * k - 1];
      f += p[3 * k] / (d * d / p[3 * k + 1] / p[3 * k + 1] + 1);
    }
    plugin_fit[i] = f;
  }
}
