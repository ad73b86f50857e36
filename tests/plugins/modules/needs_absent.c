/* needs_absent: a complete plug-in that depends on a library the loader cannot find. */
#include <stddef.h>
#include <stdint.h>

#include "plugins/plugin_abi.h"

int qvex_absent_value(void);

QVEX_PLUGIN_EXPORT signed char init_dll_globals(int32_t npoints, int32_t ncols, int32_t nparams,
                                                double* values, double* const* value_ref) {
  (void)npoints, (void)ncols, (void)nparams, (void)values, (void)value_ref;
  return (signed char)(qvex_absent_value() - 42);
}

QVEX_PLUGIN_EXPORT void fitfunc(void) {}

static const char* const lines[] = {NULL};

QVEX_PLUGIN_EXPORT const char* const* get_dll_info(void) {
  return lines;
}
