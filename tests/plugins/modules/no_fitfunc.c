/* no_fitfunc: exports initialise and describe but not evaluate. */
#include <stddef.h>
#include <stdint.h>

#include "plugins/plugin_abi.h"

/* Exported so that code outside the module can read how often initialise ran. */
QVEX_PLUGIN_EXPORT int no_fitfunc_init_calls;

QVEX_PLUGIN_EXPORT signed char init_dll_globals(int32_t npoints, int32_t ncols, int32_t nparams,
                                                double* values, double* const* value_ref) {
  (void)npoints, (void)ncols, (void)nparams, (void)values, (void)value_ref;
  ++no_fitfunc_init_calls;
  return QVEX_INIT_ACCEPTED;
}

static const char* const lines[] = {"no fitfunc here", NULL};

/* The list carries no count; a reader walks it until the NULL entry, so that entry must stay last. */
QVEX_PLUGIN_EXPORT const char* const* get_dll_info(void) {
  return lines;
}
