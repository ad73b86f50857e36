/* cauchy9: a constant background plus 9 Cauchy peaks (fit function plug-in). */

#define NPARAM 28
#define NADD 0
/* NPARAM must stay 1 + 3 * NPEAKS, here 1 + 27 = 28: the last peak reads p[3 * 9 + 1] = p[28], the
   final element of p. */
#define NPEAKS 9

#include <math.h>

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates nine cauchians.",
    "It requires 28 parameters as follows:",
    "P1 is the constant background",
    "P2 is the center posiion of cauchian 1 along the x axis.",
    "P3 is the amplitude of cauchian 1.",
    "P4 is the width of cauchian 1.",
    "P5 is the center posiion of cauchian 2 along the x axis.",
    "P6 is the amplitude of cauchian 2.",
    "P7 is the width of cauchian 2.",
    "P8 is the center posiion of cauchian 3 along the x axis.",
    "P9 is the amplitude of cauchian 3.",
    "P10is the width of cauchian 3.",
    "P11  is the center posiion of cauchian 4 along the x axis.",
    "P12 is the amplitude of cauchian 4.",
    "P13 is the width of cauchian 4.",
    "P14 is the center posiion of cauchian 5 along the x axis.",
    "P15 is the amplitude of cauchian 5.",
    "P16 is the width of cauchian 5.",
    "P17 is the center posiion of cauchian 6 along the x axis.",
    "P18 is the amplitude of cauchian 6.",
    "P19 is the width of cauchian 6.",
    "P20 is the center posiion of cauchian 7 along the x axis.",
    "P21 is the amplitude of cauchian 7.",
    "P22 is the width of cauchian 7.",
    "P23 is the center posiion of cauchian 8 along the x axis.",
    "P24 is the amplitude of cauchian 8.",
    "P25 is the width of cauchian 8.",
    "P26 is the center posiion of cauchian 9 along the x axis.",
    "P27 is the amplitude of cauchian 9.",
    "P28 is the width of cauchian 9.",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

/* Peak k: centre P(3k-1), height P(3k) above the background, width P(3k+1),
 * the half width at half height. */
void fitfunc(void) {
  /* One element more than NPARAM, so that p[1] to p[28] match P1 to P28 in the description lines. */
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  int k;
  if (!plugin_begin_call()) return;
  /* Read again on each call, because the minimiser changes the parameter cells between calls. */
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) {
    double f = p[1];
    for (k = 1; k <= NPEAKS; ++k) {
      const double d = x[i] - p[3 * k - 1];
      /* Dividing by the width twice cancels its sign. With height 10, width 2 and d = 2 the
         quotient is 4 / 2 / 2 = 1, so the peak adds 10 / 2 = 5, half its height. In IEEE
         arithmetic a zero width adds 0 for a finite height away from the centre, but 0 / 0 at the
         centre makes the whole sum NaN. */
      f += p[3 * k] / (d * d / p[3 * k + 1] / p[3 * k + 1] + 1);
    }
    plugin_fit[i] = f;
  }
}
