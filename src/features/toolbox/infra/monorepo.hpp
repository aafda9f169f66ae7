#pragma once
// The tasks a repository defines for its task runners, as nodes and edges of a graph: Makefile
// targets with their prerequisites, justfile recipes, and package.json scripts labelled with the
// monorepo tool in use. A shallow reading of the files at the top of the repository; nothing runs.
#include <string>
#include <vector>

#include "features/toolbox/infra/infra_records.hpp"

namespace qm::toolbox {

// Makefile targets ("make"), then the recipes of justfile or else Justfile ("just"), then the
// scripts of package.json in key order ("turbo" with turbo.json, else "nx" with nx.json, else
// "npm"). Missing, unreadable or unparsable files add nothing; never fails.
std::vector<MonorepoTask> monorepo_task_graph(const std::string& repo);

}  // namespace qm::toolbox
