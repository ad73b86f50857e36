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

/* line_shape() and its slope with respect to e: each term varies with its
 * variance v = (3cos^2(theta) - 1)^2 e / 4 as term * (D^2 / (2v) - 1/2) / e. */
static double line_shape_slope(double D, double e, double* slope) {
  double S = 0.0, dS = 0.0;
  int j;
  for (j = 1; j <= ANGLE_STEPS; ++j) {
    const double theta = (j - 1) * PI / DEGREE;
    const double c = cos(theta);
    const double t = 3.0 * c * c - 1.0;
    const double v = (t * (t * e)) / 4.0;
    const double term = (sin(theta) / sqrt(TWO_PI * v)) * exp(-D * D / (v * 2.0)) * PI / DEGREE;
    S += term;
    dS += term * (D * D / (2.0 * v) - 0.5) / e;
  }
  *slope = dS;
  return S;
}

/* fit = N / Dn with N = h m + b^2 g a and Dn = h (m + q (a P3 + 1)) + g b^2 a (q + 1 + P4);
 * each slope is (dN - fit dDn) / Dn, with a = 1/P1, b = 1/P2, e = 1/P2^2 (through
 * the line shape in g), q proportional to P5 and h linear in P6. */
void fitfunc_jacobian(double* jacobian) {
  double p[NPARAM + 1];
  double* col[NPARAM + 1];
  const double* x;
  const double* dat2;
  double a, b, e;
  int32_t i;
  int k;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  x = plugin_column(0);
  dat2 = plugin_column(2);
  for (k = 1; k <= NPARAM; ++k) col[k] = plugin_jacobian_column(jacobian, k);
  a = 1.0 / p[1];
  b = 1.0 / p[2];
  e = 1.0 / (p[2] * p[2]);
  for (i = 0; i < plugin_npoints; ++i) {
    const double D = TWO_PI_KHZ * x[i];
    const double W = TWO_PI * dat2[i];
    double dS_de;
    const double S = line_shape_slope(D, e, &dS_de);
    const double g = (W * W * PI) * S;
    const double q = (W / D) * (W / D) * p[5];
    const double h = b * b + (D * D * g) * p[6];
    const double m = (1.0 + p[4]) + p[3] * a;
    const double N = h * m + (b * b * g) * a;
    const double Dn = h * (m + q * (a * p[3] + 1.0)) + (g * b * b * a) * ((q + 1.0) + p[4]);
    const double f = N / Dn;
    const double tail = (q + 1.0) + p[4]; /* the factor of g b^2 a in Dn */
    plugin_fit[i] = (h * m + (b * b * g) * a) /
                    (h * (m + q * (a * p[3] + 1.0)) + (g * b * b * a) * ((q + 1.0) + p[4]));
    {
      /* P1, through a (and m) */
      const double da = -a * a;
      const double dm = p[3] * da;
      const double dN = h * dm + b * b * g * da;
      const double dD = h * (dm + q * p[3] * da) + g * b * b * da * tail;
      col[1][i] = (dN - f * dD) / Dn;
    }
    {
      /* P2, through b, e (in g) and h */
      const double db = -b * b;
      const double db2 = 2.0 * b * db;
      const double dg = (W * W * PI) * dS_de * (-2.0 * e * b);
      const double dh = db2 + D * D * dg * p[6];
      const double dN = dh * m + (db2 * g + b * b * dg) * a;
      const double dD = dh * (m + q * (a * p[3] + 1.0)) + (dg * b * b + g * db2) * a * tail;
      col[2][i] = (dN - f * dD) / Dn;
    }
    /* P3: dm = a; P4: dm = 1, dtail = 1 */
    col[3][i] = (h * a - f * (h * a * (1.0 + q))) / Dn;
    col[4][i] = (h - f * (h + g * b * b * a)) / Dn;
    {
      /* P5, through q */
      const double dq = (W / D) * (W / D);
      col[5][i] = -f * (h * dq * (a * p[3] + 1.0) + g * b * b * a * dq) / Dn;
    }
    {
      /* P6, through h */
      const double dh = D * D * g;
      col[6][i] = (dh * m - f * dh * (m + q * (a * p[3] + 1.0))) / Dn;
    }
  }
}
