/* peaks: a constant background plus PEAK_COUNT Gaussian or Cauchy peaks (fit function plug-in). */

/*
 * One source for gaussian9, gaussian5, cauchy9, cauchy5 and cauchy1. The build
 * defines PEAK_COUNT (1, 5 or 9), one of PEAK_GAUSSIAN and PEAK_CAUCHY, and
 * PEAK_MASK_FP_AT_START for the plug-in that masks the floating-point
 * exceptions at its first call after each initialise.
 */

#if defined(PEAK_MASK_FP_AT_START)
#define _GNU_SOURCE /* fedisableexcept */
#include <fenv.h>
#endif
#include <math.h>

#if PEAK_COUNT == 9
#define NPARAM 28
#elif PEAK_COUNT == 5
#define NPARAM 16
#elif PEAK_COUNT == 1
#define NPARAM 4
#else
#error "PEAK_COUNT must be 1, 5 or 9"
#endif
#define NADD 0

#include "plugins/plugin_template.h"

#if defined(PEAK_GAUSSIAN) == defined(PEAK_CAUCHY)
#error "define exactly one of PEAK_GAUSSIAN and PEAK_CAUCHY"
#endif

#define PEAK_STR2(x) #x
#define PEAK_STR(x) PEAK_STR2(x)

#if defined(PEAK_GAUSSIAN)
#define SHAPE "gaussian"
#define BACKGROUND_LINE "P1 is the constant background."
#else
#define SHAPE "cauchian"
#define BACKGROUND_LINE "P1 is the constant background"
#endif

#if PEAK_COUNT == 9
#define TITLE_LINE "This function calculates nine " SHAPE "s."
#elif PEAK_COUNT == 5
#define TITLE_LINE "This function calculates five " SHAPE "s."
#else
#define TITLE_LINE "This function calculates a " SHAPE "."
#endif

/* The three lines of peak k, whose parameters are centre, amp and width. */
#define PEAK_LINES(centre, amp, width, k)                                     \
  "P" #centre " is the center posiion of " SHAPE " " #k " along the x axis.", \
      "P" #amp " is the amplitude of " SHAPE " " #k ".",                      \
      "P" #width " is the width of " SHAPE " " #k "."

/* clang-format off */
static const char* const info_lines[] = {
    TITLE_LINE,
    "It requires " PEAK_STR(NPARAM) " parameters as follows:",
    BACKGROUND_LINE,
#if PEAK_COUNT == 1
    "P2 is the center posiion of " SHAPE " along the x axis.",
    "P3 is the amplitude of " SHAPE ".",
    "P4 is the width of " SHAPE ".",
#else
    PEAK_LINES(2, 3, 4, 1),
    PEAK_LINES(5, 6, 7, 2),
    /* peaks 3 and 4 have always been spelt with this spacing */
    "P8 is the center posiion of " SHAPE " 3 along the x axis.",
    "P9 is the amplitude of " SHAPE " 3.",
    "P10is the width of " SHAPE " 3.",
    "P11  is the center posiion of " SHAPE " 4 along the x axis.",
    "P12 is the amplitude of " SHAPE " 4.",
    "P13 is the width of " SHAPE " 4.",
    PEAK_LINES(14, 15, 16, 5),
#if PEAK_COUNT == 9
    PEAK_LINES(17, 18, 19, 6),
    PEAK_LINES(20, 21, 22, 7),
    PEAK_LINES(23, 24, 25, 8),
    PEAK_LINES(26, 27, 28, 9),
#endif
#endif
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

#if defined(PEAK_MASK_FP_AT_START)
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
#endif

/* One peak at distance d from its centre. Gaussian: the width is the distance
 * at which the peak has fallen to 1/e of its height. Cauchy: the width is the
 * half width at half height. */
static inline double peak(double d, double amp, double width) {
#if defined(PEAK_GAUSSIAN)
  return amp * exp(-d * d / width / width);
#else
  return amp / (d * d / width / width + 1);
#endif
}

/* Starts a call of either entry: the first-time work, then whether there is
 * anything to compute. */
static int begin_peak_call(void) {
#if defined(PEAK_MASK_FP_AT_START)
  if (plugin_first_time) mask_fp_exceptions();
#endif
  return plugin_begin_call();
}

/* Peak k: centre P(3k-1), height P(3k) above the background, width P(3k+1). */
void fitfunc(void) {
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  int k;
  if (!begin_peak_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) {
    double f = p[1];
    for (k = 1; k <= PEAK_COUNT; ++k) {
      const double d = x[i] - p[3 * k - 1];
      f += peak(d, p[3 * k], p[3 * k + 1]);
    }
    plugin_fit[i] = f;
  }
}

/* The peak and its slopes with respect to its centre, height and width, for
 * u = d*d/width/width: the same peak value as peak() gives, bit for bit. */
static inline double peak_slopes(double d, double amp, double width, double* by_centre,
                                 double* by_amp, double* by_width) {
#if defined(PEAK_GAUSSIAN)
  const double e = exp(-d * d / width / width);
  const double value = amp * e;
  const double twice_by_w2 = 2.0 / (width * width);
  *by_amp = e;
  *by_centre = value * d * twice_by_w2;
  *by_width = value * d * d * twice_by_w2 / width;
#else
  const double q = d * d / width / width + 1;
  const double value = amp / q;
  const double s = value / q * 2.0 / (width * width);
  *by_amp = 1.0 / q;
  *by_centre = s * d;
  *by_width = s * d * d / width;
#endif
  return value;
}

void fitfunc_jacobian(double* jacobian) {
  double p[NPARAM + 1];
  double* col[NPARAM + 1];
  const double* x;
  int32_t i;
  int k;
  if (!begin_peak_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  for (k = 1; k <= NPARAM; ++k) col[k] = plugin_jacobian_column(jacobian, k);
  for (i = 0; i < plugin_npoints; ++i) {
    double f = p[1];
    col[1][i] = 1.0;
    for (k = 1; k <= PEAK_COUNT; ++k) {
      const double d = x[i] - p[3 * k - 1];
      f += peak_slopes(d, p[3 * k], p[3 * k + 1], &col[3 * k - 1][i], &col[3 * k][i],
                       &col[3 * k + 1][i]);
    }
    plugin_fit[i] = f;
  }
}
