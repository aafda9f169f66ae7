#pragma once
// The graph the window draws for a workflow, kept as opaque nodes and edges in
// "toolbox-visual_workflows.json", one graph per workflow id.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct VisualGraph {
    std::string workflow_id;
    std::vector<nlohmann::json> nodes;  // each kept as the JSON value it was
    std::vector<nlohmann::json> edges;

    bool operator==(const VisualGraph&) const = default;
};

constexpr auto record_fields(const VisualGraph*) {
    using namespace records;
    return record<VisualGraph>("VisualGraph", req("workflow_id", &VisualGraph::workflow_id),
                               req("nodes", &VisualGraph::nodes), req("edges", &VisualGraph::edges));
}

using VisualGraphStore = std::map<std::string, VisualGraph>;

inline constexpr const char* kVisualGraphsStoreFile = "visual_workflows.json";

// The graph stored under exactly `workflow_id`, or nothing. Throws the path rule's AppError.
std::optional<VisualGraph> visual_workflow_load(const std::string& workflow_id);
// Stores `graph` under its own workflow_id, replacing the one stored there. Throws the store's
// AppError; the file is then unchanged.
void visual_workflow_save(const VisualGraph& graph);

}  // namespace qm::toolbox
