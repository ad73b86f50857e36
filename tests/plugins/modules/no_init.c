/* no_init: exports evaluate only. */
#include "plugins/plugin_abi.h"

QVEX_PLUGIN_EXPORT int no_init_fitfunc_calls;

QVEX_PLUGIN_EXPORT void fitfunc(void) {
  ++no_init_fitfunc_calls;
}
