// quorvex.fit_many: qvex-fit's run over many data files, called as a library.
#pragma once

#include <pybind11/pybind11.h>

namespace qvex::python {

void bind_many_files(pybind11::module_& m);

}  // namespace qvex::python
