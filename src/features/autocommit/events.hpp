#pragma once
// The "autocommit::" events the front end follows auto-commit by, and the record a pass ends
// with. Payloads are JSON objects (keys come out sorted); an absent value is null.
#include <optional>
#include <string>
#include <vector>

#include "core/call/call.hpp"
#include "features/autocommit/runtime.hpp"

namespace qm::autocommit {

// What one pass did: a commit (`committed`, with the files, subject and hash) or a skip with
// its reason.
struct AutoCommitOutcome {
    std::string repo;
    std::vector<std::string> files;
    std::optional<std::string> skipped;
    std::optional<std::string> subject;
    std::optional<std::string> oid;
    std::optional<std::string> format_note;
    std::optional<std::string> ticket;
    bool committed = false;
};

// Sends the event through the runtime's stored handle; nothing (and success) while none is
// stored. Returns the shell's refusal as an AppError Other text; callers ignore it.
std::optional<std::string> emit_autocommit_event(AutoCommitRuntime& runtime, const std::string& event,
                                                 const call::Json& payload);

// The skipped outcome with `reason`; with `emit`, "autocommit::skipped" {repo, reason} first.
AutoCommitOutcome autocommit_skip(AutoCommitRuntime& runtime, const std::string& repo, const std::string& reason,
                                  bool emit);

// "autocommit::rule_ran" {repo, rule, ok, message} through the handle given (nothing without
// one), also before start-up stored a handle in the runtime; a failed delivery is ignored. The
// smart rules report their background work through it.
void emit_rule_ran(call::AppHandle* app, const std::string& repo, const std::string& rule, bool ok,
                   const std::string& message);

// The last component of the path when it is a plain name (git::last_path_name), else the whole
// path text.
std::string path_display_name(const std::string& path);

}  // namespace qm::autocommit
