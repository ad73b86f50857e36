/* plugin_abi.h: the calling contract between the program and a compiled fit-function plug-in. */
#ifndef QVEX_PLUGINS_PLUGIN_ABI_H
#define QVEX_PLUGINS_PLUGIN_ABI_H

/*
 * A plug-in is a shared library that exports three C functions by name:
 *
 *   init_dll_globals(N, C, nparams, values, value_ref) -> signed byte
 *       N points, C columns, nparams parameters of the workspace (all of
 *       them, not only the marked ones). `values` is the N*C column-major data
 *       matrix (column k starts at element k*N): 0 x, 1 y, 2..C-4 the
 *       additional file columns, C-3 the fit column, C-2 the shown fit,
 *       C-1 the mask. `value_ref` has QVEX_PARAM_SLOTS entries; entry i
 *       (1..nparams) points to the double that holds parameter i, entry 0 is
 *       unused. Both arrays belong to the host and stay in place until the
 *       next initialise. Returns QVEX_INIT_ACCEPTED, or
 *       QVEX_INIT_WRONG_COLUMNS / QVEX_INIT_WRONG_PARAMS to refuse.
 *   fitfunc()
 *       Reads the parameters through value_ref afresh (the minimiser rewrites
 *       their cells between calls) and writes fit column elements 0..N-1,
 *       nothing else.
 *   get_dll_info() -> lines
 *       A null-terminated array of description lines, owned by the plug-in and
 *       valid while it is loaded.
 *
 * and may export a fourth, which the host looks up by name and uses when it is
 * there (a plug-in without it is differentiated by differences, as before):
 *
 *   fitfunc_jacobian(jacobian)
 *       Everything fitfunc does (the same fit column, bit for bit), and in the
 *       same call the partial derivatives of the model: d fit[i] / d P_k for
 *       every point i = 0..N-1 and every parameter k = 1..nparams, into the
 *       N*nparams doubles at `jacobian`, column-major like the data matrix
 *       (parameter k's column starts at element (k-1)*N). The array belongs to
 *       the host and is only valid during the call. A parameter the model does
 *       not depend on gets a column of zeros.
 *
 * Calls come from one thread at a time; a plug-in serves one workspace.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Entries of value_ref: parameters 1..100, entry 0 unused. */
#define QVEX_PARAM_SLOTS 101

/* Results of init_dll_globals. The host uses QVEX_INIT_NOT_LOADED itself when
 * it has no initialise entry to call, and reads the same value from a plug-in
 * as a refusal. */
#define QVEX_INIT_ACCEPTED 0
#define QVEX_INIT_WRONG_COLUMNS (-1)
#define QVEX_INIT_WRONG_PARAMS (-2)
#define QVEX_INIT_NOT_LOADED (-3)

/* Names the loader resolves the three entries by. */
#define QVEX_INIT_EXPORT "init_dll_globals"
#define QVEX_FITFUNC_EXPORT "fitfunc"
#define QVEX_INFO_EXPORT "get_dll_info"
/* The optional derivative entry. */
#define QVEX_JACOBIAN_EXPORT "fitfunc_jacobian"

/* Every plug-in carries this text as the exported string qvex_module_description. */
#define QVEX_MODULE_DESCRIPTION "Custom Fit Function DLL"
#define QVEX_DESCRIPTION_EXPORT "qvex_module_description"

typedef signed char (*qvex_init_dll_globals_fn)(int32_t npoints, int32_t ncols, int32_t nparams,
                                                double* values, double* const* value_ref);
typedef void (*qvex_fitfunc_fn)(void);
typedef const char* const* (*qvex_get_dll_info_fn)(void);
typedef void (*qvex_fitfunc_jacobian_fn)(double* jacobian);

#if defined(_WIN32)
#define QVEX_PLUGIN_EXPORT __declspec(dllexport)
#else
#define QVEX_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
}
#endif

#endif /* QVEX_PLUGINS_PLUGIN_ABI_H */
