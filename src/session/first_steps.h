// What the empty plot tells a new user to do first.
#pragma once

#include <string>
#include <vector>

#include "session/menu_rules.h"

namespace qvex {

// The lines the plot area shows while no data is loaded: load data, load a
// model (unless one is available already), mark and fit, where the help is.
// None once data is loaded (the plot then shows it).
std::vector<std::string> first_steps(const MenuFacts& facts);

}  // namespace qvex
