#include "features/automation/smart/triggers.hpp"

#include <exception>

#include <fmt/format.h>

#include "core/config/paths.hpp"

namespace qm::smart {
namespace {

std::string_view trim_blank(std::string_view text) {
    constexpr std::string_view blanks = " \t\n\r\f\v";
    const auto first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::uint64_t fnv1a64(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

std::filesystem::path repo_smart_rules_path(std::string_view repo_path) {
    return state::config_file_path().parent_path() / "smart-rules" / fmt::format("repo-{:016x}.json", fnv1a64(repo_path));
}

RepoPolicyStore load_repo_smart_rules(const std::filesystem::path&) { return {}; }

bool trigger_rule_matches(const TriggerRule& rule, const EventParams& event) {
    if (rule.kind != "post_ci") return false;
    auto event_status = event.find("status");
    if (event_status == event.end()) return false;
    auto wanted = rule.params.find("status");
    if (wanted == rule.params.end()) return true;
    const std::string_view trimmed = trim_blank(wanted->second);
    return trimmed.empty() || ascii_iequal(event_status->second, trimmed);
}

TriggerFired fire_trigger_rule(ipc::AppHandle&, const std::string&, const TriggerRule& rule, const EventParams& event) {
    if (!rule.enabled) return {false, "This trigger is turned off."};
    if (!trigger_rule_matches(rule, event)) return {false, "The event does not match this trigger."};
    return {false, "The workflow for this trigger no longer exists."};
}

void emit_rule_ran(ipc::AppHandle& app, const std::string& repo_path, const std::string& rule_label, bool ok,
                   const std::string& message) {
    try {
        app.emit("autocommit::rule_ran", ipc::Json{{"repo", repo_path}, {"rule", rule_label}, {"ok", ok}, {"message", message}});
    } catch (...) {
    }
}

void fire_post_ci_triggers_from(ipc::AppHandle& app, const std::string& repo_path, const std::string& status,
                                const RepoPolicyStore& rules) {
    const EventParams event{{"status", status}};
    for (const TriggerRule& rule : rules.triggers) {
        if (!rule.enabled || rule.kind != "post_ci" || !trigger_rule_matches(rule, event)) continue;
        TriggerFired fired;
        try {
            fired = fire_trigger_rule(app, repo_path, rule, event);
        } catch (const std::exception& e) {
            fired = {false, e.what()};
        } catch (...) {
            fired = {false, "unknown error"};
        }
        emit_rule_ran(app, repo_path, "Workflow", fired.ok, fired.message);
    }
}

void fire_post_ci_triggers(ipc::AppHandle& app, const std::string& repo_path, const std::string& status) {
    RepoPolicyStore rules;
    try {
        rules = load_repo_smart_rules(repo_smart_rules_path(repo_path));
    } catch (...) {
        return;
    }
    fire_post_ci_triggers_from(app, repo_path, status, rules);
}

}  // namespace qm::smart
