/* gaasrho: electron concentration in semi-insulating GaAs with a deep EL2 level (plug-in). */

#define NPARAM 5
#define NADD 4

#include <math.h>

#include "plugins/plugin_template.h"

/* clang-format off */
static const char* const info_lines[] = {
    "This function calculates the resistivity in GaAs",
    "to compare with measured rho values obtained fron Hall effect",
    "This function Uses Newton's method to solve a cubic.",
    "The first data column is the sample number",
    "The second column is the measured resistivity",
    "4 Additional data columns are read in from the data file",
    "The first is the C concentration, the second the Zn conc",
    "the third the estimated donor concentration, last the mobility.",
    "It requires 5 parameters as follows:",
    "P1 is the EL2 density.",
    "P2 is the EL2 activation energy.",
    "P3 is the temperature.",
    "P4 is the donor concentration multiplier",
    "P5 is the Zn acceptor concentration multiplier",
    NULL,
};
/* clang-format on */

const char* const* get_dll_info(void) {
  return info_lines;
}

#define BOLTZMANN 8.617335e-05 /* eV/K */
#define NEWTON_START 1e19
#define NEWTON_TOLERANCE 1e-8
/* Far above the root a step shrinks n by about a third, so even the descent
 * from 1e19 to the smallest normal double takes under 1900 steps, and points
 * with physical concentrations converge in about a hundred. The bound is well
 * above both; it only ends an iteration that would otherwise go on forever,
 * and the point then gets the last n. */
#define NEWTON_MAX_STEPS 10000

/* exp(-E / kT), with the exponent formed as (-E / k) / T. */
static double boltzmann_factor(double E, double T) {
  return exp((-E / BOLTZMANN) / T);
}

/* The largest root of n^3 + B2 n^2 + B1 n - B0 by Newton's method from 1e19.
 * It stops, without applying the step, once the relative step s / n falls
 * below the threshold (negative and not-a-number ratios included). */
static double solve_charge_balance_steps(double B2, double B1, double B0, int* steps) {
  double n = NEWTON_START;
  int step;
  for (step = 0; step < NEWTON_MAX_STEPS; ++step) {
    const double f = n * (n * n) + B2 * (n * n) + B1 * n - B0;
    const double df = 3.0 * n * n + 2.0 * B2 * n + B1;
    const double s = f / df;
    if (!(s / n >= NEWTON_TOLERANCE)) break;
    n = n - s;
  }
  *steps = step;
  return n;
}

static double solve_charge_balance(double B2, double B1, double B0) {
  int steps;
  return solve_charge_balance_steps(B2, B1, B0, &steps);
}

/* Temperature terms once per call, then per sample: dat2 the C concentration,
 * dat3 the Zn concentration, column 4 the estimated donor concentration. The
 * value written is the electron concentration. */
void fitfunc(void) {
  double p[NPARAM + 1];
  const double *dat2, *dat3, *dat4;
  double T, Eg, EL, EX, E2, Nc, Nv, nE, ni2, B0;
  int32_t i;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  dat2 = plugin_column(2);
  dat3 = plugin_column(3);
  dat4 = plugin_column(4);

  T = p[3];
  Eg = 1.519 - 0.0005405 * T * T / (T + 204.0);
  EL = 0.462 + 8.05e-05 * T * T / (T + 204.0);
  EX = 0.296 - 6.45e-05 * T * T / (T + 204.0);
  E2 = p[2] - 0.000237 * T;
  Nc = (44.0 * boltzmann_factor(EX, T) +
        (21.0 * boltzmann_factor(EL, T) + ((1.0 - 0.000193 * T) - 4.19e-08 * T * T))) *
       (sqrt(T * T * T) * 8.63e13);
  Nv = sqrt(T * T * T) * 1.83e15;
  nE = boltzmann_factor(E2, T) * Nc;
  ni2 = boltzmann_factor(Eg, T) * (Nc * Nv);
  B0 = ni2 * nE;

  for (i = 0; i < plugin_npoints; ++i) {
    const double NA = dat2[i] + dat3[i] / p[5];
    const double K = NA - dat4[i] * NA / p[4];
    const double B2 = K - nE;
    const double B1 = (K - (p[1] + K)) * nE - ni2;
    plugin_fit[i] = solve_charge_balance(B2, B1, B0);
  }
}

/* The temperature terms of fitfunc and their slopes: nE by P2 and by T, ni2 by T. */
struct temperature_terms {
  double nE, ni2, B0;
  double nE_by_P2, nE_by_T, ni2_by_T;
};

/* exp(-E / kT) and its slope by T when E varies with T as dE. */
static double boltzmann_slope(double E, double dE, double T, double* slope) {
  const double f = boltzmann_factor(E, T);
  *slope = f * (-dE / (BOLTZMANN * T) + E / (BOLTZMANN * T * T));
  return f;
}

static struct temperature_terms temperature_terms(const double* p) {
  struct temperature_terms t;
  const double T = p[3];
  /* the slope of T^2 / (T + 204), the temperature shape of Eg, EL and EX */
  const double dshape = T * (T + 408.0) / ((T + 204.0) * (T + 204.0));
  const double Eg = 1.519 - 0.0005405 * T * T / (T + 204.0);
  const double EL = 0.462 + 8.05e-05 * T * T / (T + 204.0);
  const double EX = 0.296 - 6.45e-05 * T * T / (T + 204.0);
  const double E2 = p[2] - 0.000237 * T;
  const double r = sqrt(T * T * T), dr = 1.5 * sqrt(T);
  double dX, dL, d2, dg;
  const double fX = boltzmann_slope(EX, -6.45e-05 * dshape, T, &dX);
  const double fL = boltzmann_slope(EL, 8.05e-05 * dshape, T, &dL);
  const double f2 = boltzmann_slope(E2, -0.000237, T, &d2);
  const double fg = boltzmann_slope(Eg, -0.0005405 * dshape, T, &dg);
  const double A = 44.0 * fX + (21.0 * fL + ((1.0 - 0.000193 * T) - 4.19e-08 * T * T));
  const double dA = 44.0 * dX + 21.0 * dL - 0.000193 - 2.0 * 4.19e-08 * T;
  const double Nc = A * (r * 8.63e13), dNc = (dA * r + A * dr) * 8.63e13;
  const double Nv = r * 1.83e15, dNv = dr * 1.83e15;
  t.nE = f2 * Nc;
  t.ni2 = fg * (Nc * Nv);
  t.B0 = t.ni2 * t.nE;
  t.nE_by_P2 = -f2 / (BOLTZMANN * T) * Nc;
  t.nE_by_T = d2 * Nc + f2 * dNc;
  t.ni2_by_T = dg * (Nc * Nv) + fg * (dNc * Nv + Nc * dNv);
  return t;
}

/* The root n of F(n) = n^3 + B2 n^2 + B1 n - B0 moves with a parameter by
 * -(n^2 dB2 + n dB1 - dB0) / F'(n). A point whose iteration took no step keeps
 * the start value whatever the parameters: its slopes are 0. */
void fitfunc_jacobian(double* jacobian) {
  double p[NPARAM + 1];
  double* col[NPARAM + 1];
  const double *dat2, *dat3, *dat4;
  struct temperature_terms t;
  int32_t i;
  int k;
  if (!plugin_begin_call()) return;
  plugin_read_params(p);
  dat2 = plugin_column(2);
  dat3 = plugin_column(3);
  dat4 = plugin_column(4);
  for (k = 1; k <= NPARAM; ++k) col[k] = plugin_jacobian_column(jacobian, k);
  fitfunc();
  t = temperature_terms(p);
  for (i = 0; i < plugin_npoints; ++i) {
    const double NA = dat2[i] + dat3[i] / p[5];
    const double K = NA - dat4[i] * NA / p[4];
    const double B2 = K - t.nE;
    const double B1 = (K - (p[1] + K)) * t.nE - t.ni2;
    int steps;
    const double n = solve_charge_balance_steps(B2, B1, t.B0, &steps);
    const double dF = 3.0 * n * n + 2.0 * B2 * n + B1;
    const double NA_by_P5 = -dat3[i] / (p[5] * p[5]);
    const double K_by_P4 = dat4[i] * NA / (p[4] * p[4]);
    const double K_by_P5 = NA_by_P5 * (1.0 - dat4[i] / p[4]);
    /* dB2, dB1, dB0 of each parameter, B1 being -P1 nE - ni2 */
    const double dB2[NPARAM + 1] = {0, 0, -t.nE_by_P2, -t.nE_by_T, K_by_P4, K_by_P5};
    const double dB1[NPARAM + 1] = {0, -t.nE, -p[1] * t.nE_by_P2, -p[1] * t.nE_by_T - t.ni2_by_T,
                                    0, 0};
    const double dB0[NPARAM + 1] = {0, 0, t.ni2 * t.nE_by_P2, t.ni2_by_T * t.nE + t.ni2 * t.nE_by_T,
                                    0, 0};
    for (k = 1; k <= NPARAM; ++k)
      col[k][i] = steps == 0 ? 0.0 : -(n * n * dB2[k] + n * dB1[k] - dB0[k]) / dF;
  }
}
