/* gaussian9: a constant background plus 9 Gaussian peaks (fit function plug-in). */

#define NPARAM 28
#define NADD 0
/* Tied to NPARAM by 1 + 3 * NPEAKS = 28; more peaks without more parameters would make the inner
   loop read past the end of p. */
#define NPEAKS 9

#include <math.h>

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates nine gaussians.",
    "It requires 28 parameters as follows:",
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
    "P17 is the center posiion of gaussian 6 along the x axis.",
    "P18 is the amplitude of gaussian 6.",
    "P19 is the width of gaussian 6.",
    "P20 is the center posiion of gaussian 7 along the x axis.",
    "P21 is the amplitude of gaussian 7.",
    "P22 is the width of gaussian 7.",
    "P23 is the center posiion of gaussian 8 along the x axis.",
    "P24 is the amplitude of gaussian 8.",
    "P25 is the width of gaussian 8.",
    "P26 is the center posiion of gaussian 9 along the x axis.",
    "P27 is the amplitude of gaussian 9.",
    "P28 is the width of gaussian 9.",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  /* The closing NULL is what ends a caller's walk over these lines, so it has to remain the last
     entry. */
  return info_lines;
}

/* Peak k: centre P(3k-1), height P(3k) above the background, width P(3k+1),
 * the distance at which the peak has fallen to 1/e of its height. */
void fitfunc(void) {
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  int k;
  /* On a refused call the function leaves before it reads a parameter or writes to the fit column. */
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) {
    double f = p[1];
    for (k = 1; k <= NPEAKS; ++k) {
      const double d = x[i] - p[3 * k - 1];
      /* The minus sign applies to d before the product, so the exponent is -(d * d) over the
         squared width. With height 10, width 2 and d = 2 it is -1, and the peak adds about 3.68. A
         zero width gives exp(-infinity) = 0 away from the centre, but NaN at the centre, which
         then spreads to the whole sum for that point. */
      f += p[3 * k] * exp(-d * d / p[3 * k + 1] / p[3 * k + 1]);
    }
    plugin_fit[i] = f;
  }
}
