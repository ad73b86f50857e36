/* crash: the decay model of decay1, except that it crashes on a data set of
 * exactly three points (a fit function with a fault, as a user may load one). */
#define NPARAM 3
#define NADD 0

#include <math.h>
#include <signal.h>

#include "plugins/plugin_template.h"

static const char* const info_lines[] = {"decay that crashes on three points", NULL};

const char* const* get_dll_info(void) {
  return info_lines;
}

void fitfunc(void) {
  double p[NPARAM + 1];
  const double* x;
  int32_t i;
  if (!plugin_begin_call()) return;
  if (plugin_npoints == 3) raise(SIGSEGV);
  plugin_read_params(p);
  x = plugin_column(0);
  for (i = 0; i < plugin_npoints; ++i) plugin_fit[i] = p[2] * exp(-(x[i] - p[1]) / p[3]);
}
