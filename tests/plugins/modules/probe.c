/* probe: a plug-in that records how the host calls it. fit = P1 + P2 x. */
#include <stddef.h>
#include <stdint.h>

#include "plugins/plugin_abi.h"

QVEX_PLUGIN_EXPORT int probe_init_calls;
QVEX_PLUGIN_EXPORT int probe_fitfunc_calls;
QVEX_PLUGIN_EXPORT int probe_init_result; /* what init_dll_globals returns */
QVEX_PLUGIN_EXPORT int32_t probe_npoints, probe_ncols, probe_nparams;
QVEX_PLUGIN_EXPORT double* probe_values;
QVEX_PLUGIN_EXPORT double* const* probe_value_ref;

QVEX_PLUGIN_EXPORT signed char init_dll_globals(int32_t npoints, int32_t ncols, int32_t nparams,
                                                double* values, double* const* value_ref) {
  /* The call is counted and its arguments recorded before the result is returned, so they can be
     inspected even when probe_init_result reports a refusal. */
  ++probe_init_calls;
  probe_npoints = npoints;
  probe_ncols = ncols;
  probe_nparams = nparams;
  probe_values = values;
  probe_value_ref = value_ref;
  return (signed char)probe_init_result;
}

QVEX_PLUGIN_EXPORT void fitfunc(void) {
  int32_t i;
  double a, b;
  double* fit;
  ++probe_fitfunc_calls;
  /* Entries 1 and 2 of the table are read below, so fewer than two parameters must stop here. */
  if (!probe_values || probe_nparams < 2) return;
  a = *probe_value_ref[1];
  b = *probe_value_ref[2];
  /* The fit is the third column from the end: with 5 columns it starts at 2 * npoints. Widening
     before multiplying avoids 32-bit overflow. */
  fit = probe_values + (size_t)(probe_ncols - 3) * (size_t)probe_npoints;
  for (i = 0; i < probe_npoints; ++i) fit[i] = a + b * probe_values[i];
}

static const char* const lines[] = {"probe line one", "  probe line two ", NULL};

QVEX_PLUGIN_EXPORT const char* const* get_dll_info(void) {
  return lines;
}
