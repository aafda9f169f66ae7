#pragma once
// The written forms of what the bridge's status routes answer: the health record, the list of
// tracked repositories with their status, and the audit ring's entries. Written only; members in
// declaration order.
#include <cstdint>
#include <string>
#include <vector>

#include "core/records/fields.hpp"
#include "features/bridge/state.hpp"
#include "git/model/status.hpp"

namespace qm::bridge {

// GET /health.
struct McpBridgeInfo {
    bool ok = true;
    std::string name = "quillmoor";
    std::string version = "1.0.0";
    std::string app_version;
    std::uint32_t pid = 0;
};

constexpr auto record_fields(const McpBridgeInfo*) {
    using namespace records;
    using R = McpBridgeInfo;
    return record<R>("McpBridgeInfo", req("ok", &R::ok), req("name", &R::name), req("version", &R::version),
                     req("app_version", &R::app_version), req("pid", &R::pid));
}

// GET /repos.
struct McpRepoList {
    std::vector<git::RepoStatus> repos;
};

constexpr auto record_fields(const McpRepoList*) {
    using namespace records;
    using R = McpRepoList;
    return record<R>("McpRepoList", req("repos", &R::repos));
}

// One audited tool call; an absent error is written null.
constexpr auto record_fields(const McpAuditEntry*) {
    using namespace records;
    using R = McpAuditEntry;
    return record<R>("McpAuditEntry", req("ts", &R::ts), req("tool", &R::tool), req("repo", &R::repo), req("ok", &R::ok),
                     opt("error", &R::error));
}

}  // namespace qm::bridge
