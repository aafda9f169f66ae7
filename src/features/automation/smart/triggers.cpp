#include "features/automation/smart/triggers.hpp"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/autocommit/events.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/automation/scheduler/cron.hpp"
#include "features/automation/store.hpp"
#include "features/automation/smart/rules_store.hpp"
#include "features/automation/smart/support.hpp"
#include "features/automation/smart/tick.hpp"
#include "features/offline/offline_queue.hpp"
#include "git/runner.hpp"

namespace qm::automation::smart {
namespace fs = std::filesystem;
namespace {

std::string param(const std::map<std::string, std::string>& params, const std::string& key) {
    auto it = params.find(key);
    return it == params.end() ? std::string() : it->second;
}

BusyKeys& triggers_running() {
    static BusyKeys keys;
    return keys;
}

std::string running_key(const std::string& repo, const std::string& id) { return repo + '\n' + id; }

}  // namespace

bool is_trigger_kind(const std::string& kind) {
    return kind == "post_ci" || kind == "file_change" || kind == "focus_loss" || kind == "time_of_day" ||
           kind == "network_online";
}

bool trigger_rule_matches(const TriggerRule& rule, const TriggerEvent& event) {
    if (rule.kind == "post_ci") {
        auto status = event.find("status");
        if (status == event.end()) return false;
        const std::string wanted = trimmed(param(rule.params, "status"));
        return wanted.empty() || utf8::ascii_iequals(status->second, wanted);
    }
    if (rule.kind == "file_change") {
        const std::string wanted = param(rule.params, "path");
        if (wanted.empty()) return true;
        return param(event, "path").find(wanted) != std::string::npos;
    }
    if (rule.kind == "focus_loss" || rule.kind == "time_of_day") return true;
    if (rule.kind == "network_online") {
        auto online = event.find("online");
        return online == event.end() || online->second == "true";
    }
    return false;
}

TriggerFireResult fire_trigger_rule(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                    const TriggerRule& rule, const TriggerEvent& event) {
    TriggerFireResult result;
    result.workflow_id = rule.workflow_id;
    if (!rule.enabled) {
        result.reason = "This trigger is turned off.";
        return result;
    }
    if (!trigger_rule_matches(rule, event)) {
        result.reason = "The event does not match this trigger.";
        return result;
    }
    const auto workflow = automation::find_workflow_def(rule.workflow_id);
    if (!workflow) {
        result.reason = "The workflow for this trigger no longer exists.";
        return result;
    }
    BusyGuard busy(triggers_running(), running_key(repo, rule.id));
    if (!busy.held()) {
        result.reason = "This trigger is still running from an earlier event.";
        return result;
    }
    const std::int64_t now = epoch_now();
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) {
        for (TriggerRule& stored : rules.triggers) {
            if (stored.id == rule.id) {
                stored.last_fired_epoch = now;
                break;
            }
        }
    });
    nlohmann::json variables = nlohmann::json::object();
    variables["repo"] = repo;
    for (const auto& [key, value] : event) variables[key] = value;
    const WorkflowRunOutcome outcome =
        run_workflow_yaml(app, workflow->id, workflow->yaml, "trigger:" + rule.kind, variables);
    result.fired = outcome.success;
    result.reason = outcome.success ? fmt::format("{} ran.", workflow->name)
                                    : fmt::format("{} did not finish: {}", workflow->name,
                                                  outcome.error.value_or("a step failed"));
    return result;
}

void fire_and_report(const std::shared_ptr<call::AppHandle>& app, const std::string& repo, const TriggerRule& rule,
                     const TriggerEvent& event) {
    try {
        const TriggerFireResult r = fire_trigger_rule(app, repo, rule, event);
        autocommit::emit_rule_ran(app.get(), repo, "Workflow", r.fired, r.reason);
    } catch (const AppError& e) {
        autocommit::emit_rule_ran(app.get(), repo, "Workflow", false, e.text());
    } catch (const std::exception& e) {
        autocommit::emit_rule_ran(app.get(), repo, "Workflow", false, e.what());
    }
}

std::vector<TriggerRule> workflow_triggers_list(const std::string& repo) { return read_repo_smart_rules(repo).triggers; }

TriggerRule workflow_triggers_upsert(const std::string& repo, TriggerRule rule) {
    if (!is_trigger_kind(rule.kind)) throw AppError::invalid(fmt::format("unknown trigger kind: {}", rule.kind));
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) {
        if (utf8::trim_white_space(rule.id).empty()) {
            rule.id = fresh_rule_id("trig", epoch_now(), [&](const std::string& id) {
                for (const auto& t : rules.triggers)
                    if (t.id == id) return true;
                return false;
            });
        }
        for (TriggerRule& stored : rules.triggers) {
            if (stored.id == rule.id) {
                stored = rule;
                return;
            }
        }
        rules.triggers.push_back(rule);
    });
    return rule;
}

bool workflow_triggers_delete(const std::string& repo, const std::string& id) {
    bool removed = false;
    change_repo_smart_rules(repo, [&](RepoPolicyStore& rules) {
        const auto before = rules.triggers.size();
        std::erase_if(rules.triggers, [&](const TriggerRule& t) { return t.id == id; });
        removed = rules.triggers.size() < before;
    });
    return removed;
}

TriggerFireResult workflow_triggers_fire(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                                         const std::string& id, const TriggerEvent& payload) {
    for (const TriggerRule& rule : read_repo_smart_rules(repo).triggers)
        if (rule.id == id) return fire_trigger_rule(app, repo, rule, payload);
    throw AppError::invalid("That trigger no longer exists.");
}

void fire_post_ci_triggers(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                           const std::string& status) {
    std::vector<TriggerRule> triggers;
    try {
        triggers = read_repo_smart_rules(repo).triggers;
    } catch (const AppError&) {
        return;
    }
    const TriggerEvent event{{"status", status}};
    for (const TriggerRule& rule : triggers) {
        if (!rule.enabled || rule.kind != "post_ci") continue;
        fire_and_report(app, repo, rule, event);
    }
}

// ---- the tick's checks ---------------------------------------------------------------------------

std::optional<std::pair<int, int>> parse_hhmm(std::string_view text) {
    const std::string t = trimmed(text);
    const std::size_t colon = t.find(':');
    if (colon == std::string::npos) return std::nullopt;
    auto hour = read_u32(std::string_view(t).substr(0, colon));
    auto minute = read_u32(std::string_view(t).substr(colon + 1));
    if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
    return std::pair<int, int>(static_cast<int>(*hour), static_cast<int>(*minute));
}

bool time_of_day_in_window(int hour, int minute, std::int64_t since, std::int64_t now) {
    const auto today = automation::local_date_time(now * 1000);
    if (!today) return false;
    std::tm day{};
    day.tm_year = today->year - 1900;
    day.tm_mon = static_cast<int>(today->month) - 1;
    day.tm_mday = static_cast<int>(today->day);
    day.tm_hour = 12;
    for (int back = 0; back < 2; ++back) {
        std::tm d = day;
        d.tm_mday -= back;
        (void)::timegm(&d);  // normalises the date
        const auto instants = automation::local_instants(d.tm_year + 1900, static_cast<std::uint32_t>(d.tm_mon + 1),
                                                         static_cast<std::uint32_t>(d.tm_mday),
                                                         static_cast<std::uint32_t>(hour),
                                                         static_cast<std::uint32_t>(minute));
        if (instants.size() != 1) continue;
        if (since < instants.front() && instants.front() <= now) return true;
    }
    return false;
}

std::optional<std::int64_t> newest_mtime(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec) return std::nullopt;
    if (fs::is_regular_file(st)) return mtime_ms(path.string(), true);
    std::optional<std::int64_t> newest;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec) return std::nullopt;
    int seen = 0;
    for (; it != fs::recursive_directory_iterator() && seen < 20000; it.increment(ec), ++seen) {
        if (ec) {
            ec.clear();
            continue;
        }
        // The path itself is depth 0: entries down to depth 8 are looked at.
        if (it.depth() >= 7) it.disable_recursion_pending();
        std::error_code entry_ec;
        if (it->is_symlink(entry_ec) || !it->is_regular_file(entry_ec)) continue;
        if (auto ms = mtime_ms(it->path().string(), false); ms && (!newest || *ms > *newest)) newest = ms;
    }
    return newest;
}

std::optional<std::pair<std::string, std::uint16_t>> remote_host_port(std::string_view url) {
    auto port_of = [](std::string_view text) -> std::optional<std::uint16_t> {
        auto n = read_u32(text);
        if (!n || *n > 65535 || text.empty() || utf8::trim_white_space(text).size() != text.size()) return std::nullopt;
        return static_cast<std::uint16_t>(*n);
    };
    if (const std::size_t sep = url.find("://"); sep != std::string_view::npos) {
        const std::string_view scheme = url.substr(0, sep);
        const std::uint16_t fallback = scheme == "ssh" ? 22 : scheme == "http" ? 80 : 443;
        std::string_view authority = url.substr(sep + 3);
        authority = authority.substr(0, authority.find('/'));
        if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
        std::string_view host = authority;
        std::uint16_t port = fallback;
        if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
            auto p = port_of(authority.substr(colon + 1));
            if (!p) return std::nullopt;
            port = *p;
            host = authority.substr(0, colon);
        }
        if (host.empty()) return std::nullopt;
        return std::pair<std::string, std::uint16_t>(std::string(host), port);
    }
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = url.substr(0, colon);
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
    if (host.size() < 2) return std::nullopt;
    return std::pair<std::string, std::uint16_t>(std::string(host), 22);
}

namespace {

std::mutex probe_mutex;
ProbeLimits& probe_limits() {
    static ProbeLimits limits;
    return limits;
}

// The first address of the host, resolved on a thread of its own so that a slow resolver cannot
// hold the caller past the limit (the thread finishes on its own later).
std::optional<std::pair<sockaddr_storage, socklen_t>> resolve_first(const std::string& host, std::uint16_t port,
                                                                    std::chrono::milliseconds limit) {
    using Result = std::optional<std::pair<sockaddr_storage, socklen_t>>;
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    std::thread([promise, host, port] {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        Result result;
        if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) == 0 && found) {
            sockaddr_storage addr{};
            std::memcpy(&addr, found->ai_addr, found->ai_addrlen);
            result = std::pair<sockaddr_storage, socklen_t>(addr, found->ai_addrlen);
        }
        if (found) ::freeaddrinfo(found);
        promise->set_value(result);
    }).detach();
    if (future.wait_for(limit) != std::future_status::ready) return std::nullopt;
    return future.get();
}

}  // namespace

void set_probe_limits(ProbeLimits limits) {
    std::lock_guard lock(probe_mutex);
    probe_limits() = limits;
}

bool tcp_reachable(const std::string& host, std::uint16_t port) {
    ProbeLimits limits;
    {
        std::lock_guard lock(probe_mutex);
        limits = probe_limits();
    }
    auto addr = resolve_first(host, port, limits.resolve);
    if (!addr) return false;
    const int fd = ::socket(addr->first.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr->first), addr->second) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(limits.connect.count())) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    ::close(fd);
    return connected;
}

bool network_online_check(const std::string& repo) {
    if (offline::offline_mode_enabled()) return false;
    std::string url;
    try {
        url = trimmed(git::run_git(repo, {"remote", "get-url", "origin"}).stdout);
    } catch (const AppError&) {
        return false;
    }
    auto target = remote_host_port(url);
    if (!target) return false;
    return tcp_reachable(target->first, target->second);
}

void run_trigger_checks(const std::shared_ptr<call::AppHandle>& app, const std::string& repo,
                        const std::vector<TriggerRule>& triggers, std::int64_t now, std::int64_t since, bool detach) {
    auto fire = [&](const TriggerRule& rule, TriggerEvent event) {
        if (!detach) {
            fire_and_report(app, repo, rule, event);
            return;
        }
        rt::spawn([app, repo, rule, event = std::move(event)] { fire_and_report(app, repo, rule, event); });
    };
    for (const TriggerRule& rule : triggers) {
        if (!rule.enabled) continue;
        if (rule.kind == "time_of_day") {
            auto it = rule.params.find("hhmm");
            if (it == rule.params.end()) continue;
            auto hm = parse_hhmm(it->second);
            if (!hm || !time_of_day_in_window(hm->first, hm->second, since, now)) continue;
            fire(rule, {});
        } else if (rule.kind == "file_change") {
            std::string rel = param(rule.params, "path");
            std::string_view stripped = rel;
            while (!stripped.empty() && (stripped.front() == '/' || stripped.front() == '\\')) stripped.remove_prefix(1);
            std::optional<std::int64_t> newest;
            try {
                newest = newest_mtime(fs::path(repo) / std::string(stripped));
            } catch (...) {
            }
            if (!newest) continue;
            bool changed = false;
            tick_state_update([&](SmartTickState& tick) {
                auto& times = tick.triggers.file_times;
                auto prev = times.find(rule.id);
                changed = prev != times.end() && *newest > prev->second;
                times[rule.id] = *newest;
            });
            if (changed) fire(rule, {{"path", rel}});
        } else if (rule.kind == "network_online") {
            const bool online = network_online_check(repo);
            bool back = false;
            tick_state_update([&](SmartTickState& tick) {
                auto& seen = tick.triggers.online;
                auto prev = seen.find(rule.id);
                back = online && prev != seen.end() && !prev->second;
                seen[rule.id] = online;
            });
            if (back) fire(rule, {{"online", "true"}});
        }
    }
}

}  // namespace qm::automation::smart
