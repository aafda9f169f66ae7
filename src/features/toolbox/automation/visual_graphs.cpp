/*
 * Loads and saves one workflow's graph in a store file that holds the graphs of all workflows,
 * keyed by id.
 */
#include "features/toolbox/automation/visual_graphs.hpp"

#include "features/toolbox/store/toolbox_store.hpp"

namespace qm::toolbox {

std::optional<VisualGraph> visual_workflow_load(const std::string& workflow_id) {
    const VisualGraphStore graphs = toolbox_store_load<VisualGraphStore>(toolbox_store_path(kVisualGraphsStoreFile));
    auto it = graphs.find(workflow_id);
    if (it == graphs.end()) return std::nullopt;
    return it->second;
}

void visual_workflow_save(const VisualGraph& graph) {
    // Changes one entry inside the store update, so other graphs stay; saving the same id twice
    // leaves one graph.
    toolbox_store_update<VisualGraphStore>(kVisualGraphsStoreFile,
                                           [&](VisualGraphStore& graphs) { graphs[graph.workflow_id] = graph; });
}

}  // namespace qm::toolbox
