/* gaussian5: a constant background plus 5 Gaussian peaks (fit function plug-in). */

#define NPARAM 16
#define NADD 0
#define NPEAKS 5

#define _GNU_SOURCE /* fedisableexcept */
#include <fenv.h>
#include <math.h>

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates five gaussians.",
    "It requires 16 parameters as follows:",
    "P1 is the constant background.",
    "P2 is the center posiion of gaussian 1 along the x axis.",
    "P3 is the amplitude of gaussian 1.",
    "P4 is the width of gaussian 1.",
    "P5 is the center posiion of gaussian 2 along the x axis.",
    "P6 is the amplitude of gaussian 2.",
    "P7 is the width of gaussian 2.",
    "P8 is the center posiion of gaussian 3 along the x axis.",
    "P9 is the amplitude of gaussian 3.",
    "P10is the width of gaussian 3.",
    "P11  is the center posiion of gaussian 4 along the x axis.",
    "P12 is the amplitude of gaussian 4.",
    "P13 is the width of gaussian 4.",
    "P14 is the center posiion of gaussian 5 along the x axis.",
    "P15 is the amplitude of gaussian 5.",
    "P16 is the width of gaussian 5.",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

/* With every exception masked a zero width gives an infinity or a NaN
 * instead of a trap. */
static void mask_fp_exceptions(void) {
#if defined(__GLIBC__)
  fedisableexcept(FE_ALL_EXCEPT);
#else
  fenv_t env;
  feholdexcept(&env);
#endif
}

/* Peak k: centre P(3k-1), height P(3k) above the background, width P(3k+1),
 * the distance at which the peak has fallen to 1/e of its height. */
void fitfunc(void) {
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  int k;
  if (plugin_first_time) mask_fp_exceptions();
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) {
    double f = p[1];
    for (k = 1; k <= NPEAKS; ++k) {
      const double d = x[i] - p[3 * k - 1];
      f += p[3 * k] * exp(-d * d / p[3 * k + 1] / p[3 * k + 1]);
    }
    plugin_fit[i] = f;
  }
}
