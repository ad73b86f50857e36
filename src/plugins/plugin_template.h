/* plugin_template.h: the state and initialise entry that every delivered plug-in is built from. */
#ifndef QVEX_PLUGINS_PLUGIN_TEMPLATE_H
#define QVEX_PLUGINS_PLUGIN_TEMPLATE_H

/*
 * Included by exactly one source file of a plug-in, after it has defined
 * NPARAM (its parameter count) and NADD (its number of additional data
 * columns). A plug-in accepts exactly 5 + NADD columns and exactly NPARAM
 * parameters. Nothing here is seen by the host: only plugin_abi.h is shared.
 */

#if !defined(NPARAM) || !defined(NADD)
#error "define NPARAM and NADD before including plugin_template.h"
#endif

#include <stddef.h>
#include <stdint.h>

#include "plugins/plugin_abi.h"

#if NPARAM < 1 || NPARAM >= QVEX_PARAM_SLOTS
#error "NPARAM must lie in 1..100"
#endif

QVEX_PLUGIN_EXPORT const char qvex_module_description[] = QVEX_MODULE_DESCRIPTION;

QVEX_PLUGIN_EXPORT signed char init_dll_globals(int32_t npoints, int32_t ncols, int32_t nparams,
                                                double* values, double* const* value_ref);
QVEX_PLUGIN_EXPORT void fitfunc(void);
QVEX_PLUGIN_EXPORT const char* const* get_dll_info(void);
/* Optional: the model and its derivatives in one call (plugin_abi.h). */
QVEX_PLUGIN_EXPORT void fitfunc_jacobian(double* jacobian);

/* What the last initialise stored. The addresses are null until an initialise
 * is accepted and again after one is refused, so a fitfunc call that the host
 * should not have made writes nothing. */
static int32_t plugin_npoints;
static const double* plugin_values; /* start of the data matrix: column c at c * npoints */
static double* plugin_fit;          /* the fit column */
static double* const* plugin_value_ref;
static int plugin_first_time;

signed char init_dll_globals(int32_t npoints, int32_t ncols, int32_t nparams, double* values,
                             double* const* value_ref) {
  int i;
  plugin_first_time = 1;
  plugin_npoints = npoints;
  plugin_values = NULL;
  plugin_fit = NULL;
  plugin_value_ref = NULL;
  if (ncols - 5 != NADD) return QVEX_INIT_WRONG_COLUMNS;
  if (nparams != NPARAM) return QVEX_INIT_WRONG_PARAMS;
  if (values == NULL || npoints < 0) return QVEX_INIT_WRONG_COLUMNS;
  if (value_ref == NULL) return QVEX_INIT_WRONG_PARAMS;
  for (i = 1; i <= NPARAM; ++i)
    if (value_ref[i] == NULL) return QVEX_INIT_WRONG_PARAMS;
  plugin_values = values;
  plugin_fit = values + (size_t)(ncols - 3) * (size_t)npoints;
  plugin_value_ref = value_ref;
  return QVEX_INIT_ACCEPTED;
}

/* Starts a fitfunc call: clears the first-time flag and says whether an
 * accepted initialise has given the addresses to work on. */
static inline int plugin_begin_call(void) {
  plugin_first_time = 0;
  return plugin_fit != NULL;
}

/* Data column c of point 0 (0 x, 2 the first additional column). */
static inline const double* plugin_column(int c) {
  return plugin_values + (size_t)c * (size_t)plugin_npoints;
}

/* The column of parameter k (1..NPARAM) in fitfunc_jacobian's array. */
static inline double* plugin_jacobian_column(double* jacobian, int k) {
  return jacobian + (size_t)(k - 1) * (size_t)plugin_npoints;
}

/* Reads P1..PNPARAM through the parameter table into p[1..NPARAM]. */
static inline void plugin_read_params(double p[NPARAM + 1]) {
  int i;
  p[0] = 0.0;
  for (i = 1; i <= NPARAM; ++i) p[i] = *plugin_value_ref[i];
}

#endif /* QVEX_PLUGINS_PLUGIN_TEMPLATE_H */
