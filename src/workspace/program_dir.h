// The running program's directory: the second place where its files are looked for.
#pragma once

#include <string>

namespace qvex {

// The directory of the running program (no trailing '/', "/" at the root), or ""
// when the system does not tell.
std::string program_directory();

}  // namespace qvex
