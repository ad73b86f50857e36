// Independent tasks of one run shared among worker processes forked from it:
// each worker has its own copy of the workspace and of a plug-in's static state.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qvex {

// Runs task(i) for i = 0 .. count-1 and returns what each gave, in that order.
// With `jobs` above 1 (and more than one task) up to `jobs` worker processes are
// forked, worker w doing the tasks w, w + jobs, ... in turn, so which process
// runs a task never depends on timing; with one job the tasks run here. A task
// whose worker died (or could not be started) gives nullopt, and `error` says
// why (the first such cause). A task's result must not depend on which tasks
// ran before it in its process.
std::vector<std::optional<std::string>> map_in_processes(
    int count, int jobs, const std::function<std::string(int)>& task, std::string& error);

// The number of processors, at least 1 (--jobs 0).
int processor_count();

}  // namespace qvex
