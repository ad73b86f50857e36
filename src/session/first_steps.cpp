#include "session/first_steps.h"

namespace qvex {

std::vector<std::string> first_steps(const MenuFacts& facts) {
  if (facts.data_loaded) return {};
  std::vector<std::string> lines = {"No data loaded. To fit a curve:", ""};
  int step = 0;
  const auto add = [&](const std::string& text) {
    lines.push_back(std::to_string(++step) + ". " + text);
  };
  add("Load data: File > New Datafile... (or drop a data file here)");
  if (!fit_function_available(facts)) {
    add("Load a model: Function > Compiled... > Load DLL (a plug-in),");
    lines.push_back("   or Function > Interpret... > Load Function... (a C source)");
  }
  if (facts.nparams == 0) add("Add the model's parameters: Param > Add");
  add("Mark the parameters to vary: Param > Mark");
  add("Fit: Fit > Fit");
  lines.push_back("");
  lines.push_back("Help > Getting started > A first fit tells more.");
  return lines;
}

}  // namespace qvex
