#pragma once
// A repository's structure rather than its history: its submodules with the commit HEAD records
// for each and whether each is cloned, and its local branches as a star around the trunk (main,
// master or trunk, else the first branch) with their distance from upstream and from the trunk.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::insights::charts {

struct SubmoduleTreeEntry {
    std::string name;
    std::string path;
    std::string url;  // without credentials
    std::optional<std::string> head_oid;  // recorded in HEAD's tree
    bool initialized = false;             // its own repository opens
};
constexpr auto record_fields(const SubmoduleTreeEntry*) {
    using namespace records;
    using R = SubmoduleTreeEntry;
    return record<R>("SubmoduleTreeEntry", req("name", &R::name), req("path", &R::path), req("url", &R::url),
                     req("head_oid", &R::head_oid), req("initialized", &R::initialized));
}

struct SubmoduleTree {
    std::vector<SubmoduleTreeEntry> modules;
};
constexpr auto record_fields(const SubmoduleTree*) {
    using namespace records;
    return record<SubmoduleTree>("SubmoduleTree", req("modules", &SubmoduleTree::modules));
}

struct BranchDepNode {
    std::string name;
    std::string head_oid;
    bool is_head = false;
    std::uint32_t ahead = 0;   // against its upstream; 0 without one
    std::uint32_t behind = 0;
};
constexpr auto record_fields(const BranchDepNode*) {
    using namespace records;
    using R = BranchDepNode;
    return record<R>("BranchDepNode", req("name", &R::name), req("head_oid", &R::head_oid), req("is_head", &R::is_head),
                     req("ahead", &R::ahead), req("behind", &R::behind));
}

struct BranchDepEdge {
    std::string from;  // the trunk
    std::string to;
    std::string merge_base;
    std::uint32_t commits_ahead = 0;  // on `to` since the merge base
};
constexpr auto record_fields(const BranchDepEdge*) {
    using namespace records;
    using R = BranchDepEdge;
    return record<R>("BranchDepEdge", req("from", &R::from), req("to", &R::to), req("merge_base", &R::merge_base),
                     req("commits_ahead", &R::commits_ahead));
}

struct BranchDepGraph {
    std::vector<BranchDepNode> nodes;
    std::vector<BranchDepEdge> edges;
};
constexpr auto record_fields(const BranchDepGraph*) {
    using namespace records;
    using R = BranchDepGraph;
    return record<R>("BranchDepGraph", req("nodes", &R::nodes), req("edges", &R::edges));
}

// AppError from opening the repository or listing its submodules.
SubmoduleTree submodule_tree(const std::string& path);
// AppError from opening the repository or listing its branches.
BranchDepGraph branch_dep_graph(const std::string& path);

}  // namespace qm::insights::charts
