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
static double solve_charge_balance(double B2, double B1, double B0) {
  double n = NEWTON_START;
  int step;
  for (step = 0; step < NEWTON_MAX_STEPS; ++step) {
    const double f = n * (n * n) + B2 * (n * n) + B1 * n - B0;
    const double df = 3.0 * n * n + 2.0 * B2 * n + B1;
    const double s = f / df;
    if (!(s / n >= NEWTON_TOLERANCE)) break;
    n = n - s;
  }
  return n;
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
