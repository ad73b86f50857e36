/* mtpool: liquid-pool magnetization in a two-pool magnetization-transfer experiment (plug-in). */

#define NPARAM 6
#define NADD 2

#include <math.h>

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates magnetization ",
    "of the liquid pool in magnetization transfer.",
    "P1 is the solid spin relaxation time",
    "P2 is the solid transverse relaxation time",
    "P3 is the exchange rate",
    "P4 is RM = RM0b/Ra",
    "P5 is RT = 1/RaT2a",
    "P6 is solid dipolar relaxation time",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

#define TWO_PI 6.28318
#define TWO_PI_KHZ 6283.179999999999 /* TWO_PI * 1000 as a double: x is in kHz */
#define PI 3.14159
#define DEGREE 180.0
#define ANGLE_STEPS 91 /* one-degree steps from 0 to 90 degrees */

/* Rectangle-rule integral over the orientation angle (0..90 degrees, one-degree
 * steps) of sin(theta) times a Gaussian in the offset D whose variance
 * v = (3cos^2(theta) - 1)^2 e / 4 depends on the angle. */
static double line_shape(double D, double e) {
  double S = 0.0;
  int j;
  for (j = 1; j <= ANGLE_STEPS; ++j) {
    const double theta = (j - 1) * PI / DEGREE;
    const double c = cos(theta);
    const double t = 3.0 * c * c - 1.0;
    const double v = (t * (t * e)) / 4.0;
    S += (sin(theta) / sqrt(TWO_PI * v)) * exp(-D * D / (v * 2.0)) * PI / DEGREE;
  }
  return S;
}

/* x is the offset frequency, dat2 the irradiation amplitude. A point without
 * irradiation gives exactly 1; divisions by zero follow IEEE arithmetic. */
void fitfunc(void) {
  double p[NPARAM + 1];
  const double* x;
  const double* dat2;
  double a, b, e;
  int32_t i;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  dat2 = plugin_column(2);
  a = 1.0 / p[1];
  b = 1.0 / p[2];
  e = 1.0 / (p[2] * p[2]);
  for (i = 0; i < plugin_npoints; ++i) {
    const double D = TWO_PI_KHZ * x[i];
    const double W = TWO_PI * dat2[i];
    const double S = line_shape(D, e);
    const double g = (W * W * PI) * S;
    const double q = (W / D) * (W / D) * p[5];
    const double h = b * b + (D * D * g) * p[6];
    const double m = (1.0 + p[4]) + p[3] * a;
    plugin_fit[i] = (h * m + (b * b * g) * a) /
                    (h * (m + q * (a * p[3] + 1.0)) + (g * b * b * a) * ((q + 1.0) + p[4]));
  }
}
