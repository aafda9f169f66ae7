#include "features/forge/pipeline_watch.hpp"

#include <algorithm>
#include <charconv>
#include <future>
#include <mutex>
#include <numeric>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/runtime.hpp"
#include "core/platform/http_client.hpp"
#include "features/forge/forge_client.hpp"
#include "features/forge/forge_credentials.hpp"
#include "features/forge/forge_names.hpp"
#include "features/forge/forge_request_context.hpp"
#include "features/forge/forge_target.hpp"
#include "features/workspace/notifications.hpp"
#include "features/workspace/store.hpp"

namespace qm::forge {
namespace {

using WatchMap = std::map<std::string, std::string>;

bool terminal(const std::string& status) { return status == "failed" || status == "success"; }

// True when some key belongs to the repository (starts with "{repo}|"). Checked by prefix rather
// than by cutting keys at their first "|", so a path that itself holds "|" is still recognised.
bool has_keys_of(const WatchMap& map, const std::string& repo) {
    const std::string prefix = repo + "|";
    auto it = map.lower_bound(prefix);
    return it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

// Removes the run keys of `repo` whose run is not among `keep`.
void drop_other_run_keys(WatchMap& map, const std::string& repo, const std::set<std::string>& keep) {
    const std::string prefix = repo + "|p|";
    for (auto it = map.lower_bound(prefix); it != map.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
        if (keep.count(it->first.substr(prefix.size()))) ++it;
        else it = map.erase(it);
    }
}

workspace::NotificationEntry push_to_workspace(const NotificationDraft& d) {
    return workspace::push_workspace_notification(d.kind, d.title, d.body, d.repo, d.link);
}

// One merge at a time in this process.
std::mutex& watch_lock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

PipelineWatchOutcome merge_pipeline_watch(WatchMap& map, const std::vector<PipelineRun>& runs,
                                          const PushNotification& push) {
    std::erase_if(map, [](const auto& entry) { return entry.first.find("|j|") != std::string::npos; });

    std::set<std::string> known;
    std::map<std::string, std::set<std::string>> polled_ids;  // repository -> run ids of this sync
    for (const auto& run : runs) {
        if (has_keys_of(map, run.repo_path)) known.insert(run.repo_path);
        polled_ids[run.repo_path].insert(run.id);
    }

    std::vector<std::size_t> order(runs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return runs[a].updated_at < runs[b].updated_at; });

    PipelineWatchOutcome outcome;
    for (std::size_t index : order) {
        const PipelineRun& run = runs[index];
        const bool repo_known = known.count(run.repo_path) > 0;
        const std::string run_key = fmt::format("{}|p|{}", run.repo_path, run.id);
        const std::string ref_key = fmt::format("{}|r|{}", run.repo_path, run.ref_name);

        std::optional<std::string> previous_run;
        if (auto it = map.find(run_key); it != map.end()) previous_run = std::exchange(it->second, run.status);
        else map.emplace(run_key, run.status);
        std::optional<std::string> previous_ref;
        if (auto it = map.find(ref_key); it != map.end()) previous_ref = it->second;

        if (!terminal(run.status)) continue;
        map[ref_key] = run.status;
        if (!previous_run && !repo_known) continue;  // a repository's first sync is silent
        if (previous_run == run.status) continue;
        outcome.changes.push_back({run.repo_path, run.status});

        NotificationDraft draft;
        if (run.status == "failed") {
            draft.kind = "error";
            draft.title = fmt::format("{} build failed on {}", run.repo_name, run.ref_name);
        } else if (previous_ref == "failed") {
            draft.kind = "success";
            draft.title = fmt::format("{} build passed again on {}", run.repo_name, run.ref_name);
        } else {
            continue;
        }
        draft.body = fmt::format("{} #{} on {}", run.repo_name, run.id, run.ref_name);
        if (!run.web_url.empty()) {
            draft.body += "\n" + run.web_url;
            draft.link = run.web_url;
        }
        draft.repo = run.repo_path;
        outcome.notifications.push_back(push(draft));
        ++outcome.notified;
    }

    // A repository that answered keeps run keys for the runs of its latest page only.
    for (const auto& [repo, ids] : polled_ids) drop_other_run_keys(map, repo, ids);
    return outcome;
}

PipelineWatchOutcome apply_pipeline_watch(const std::vector<PipelineRun>& runs, const PushNotification& push) {
    std::lock_guard watching(watch_lock());
    WatchMap map;
    {
        auto read = workspace::read_workspace_store();
        map = read.store.pipeline_watch;
    }
    // Notifications take the store's write lock themselves, so none of the store's locks is held here.
    PipelineWatchOutcome outcome = merge_pipeline_watch(map, runs, push ? push : PushNotification(push_to_workspace));
    auto write = workspace::lock_workspace_store();
    write.store.pipeline_watch = std::move(map);
    workspace::workspace_store_save(write.store);
    return outcome;
}

std::optional<std::vector<PipelineRun>> sync_repo_pipelines(const std::string& repo_path, bool include_jobs) {
    ForgeTarget target;
    try {
        target = resolve_repo_forge_target(repo_path);
    } catch (...) {
        return std::nullopt;  // no origin, no known forge or no token: not watched
    }
    try {
        return poll_repo_pipelines(target.remote, target.token, repo_path, include_jobs);
    } catch (...) {
        return std::vector<PipelineRun>{};  // watched, but nothing came back this time
    }
}

PipelineSyncOutcome pipelines_sync(const PipelineWatchReq& req, const SyncRepo& sync, const PushNotification& push) {
    const std::size_t count = std::min(req.paths.size(), kPipelineSyncMaxRepos);
    std::vector<std::optional<std::vector<PipelineRun>>> polled(count);
    for (std::size_t start = 0; start < count; start += kPipelineSyncGroup) {
        const std::size_t end = std::min(start + kPipelineSyncGroup, count);
        std::vector<std::future<std::optional<std::vector<PipelineRun>>>> group;
        for (std::size_t i = start; i < end; ++i) {
            group.push_back(rt::spawn_blocking([&sync, path = req.paths[i], jobs = req.include_jobs]()
                                                   -> std::optional<std::vector<PipelineRun>> {
                try {
                    return sync(path, jobs);
                } catch (...) {
                    return std::nullopt;
                }
            }));
        }
        // Every job of the group is waited for before the next group starts (and before any
        // leaves this frame, since the jobs refer to `sync`).
        for (std::size_t i = start; i < end; ++i) {
            try {
                polled[i] = group[i - start].get();
            } catch (...) {
                polled[i] = std::nullopt;  // a job the pool could not run counts as unresolved
            }
        }
    }

    PipelineSyncOutcome outcome;
    for (auto& runs : polled) {
        if (!runs) continue;
        ++outcome.result.watched;
        for (auto& run : *runs) outcome.result.pipelines.push_back(std::move(run));
    }
    outcome.watch = apply_pipeline_watch(outcome.result.pipelines, push);
    outcome.result.notified = outcome.watch.notified;
    return outcome;
}

std::int64_t parse_pipeline_id(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    const bool all_digits =
        !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    std::int64_t value = 0;
    // from_chars takes no "+", so the sign is handed over only when it is "-".
    const std::string_view number = !text.empty() && text.front() == '+' ? digits : text;
    if (!all_digits) throw AppError::invalid("pipeline id must be numeric");
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size()) throw AppError::invalid("pipeline id must be numeric");
    return value;
}

std::vector<PipelineJob> pipeline_jobs_for_repo(const std::string& repo_path, std::string_view pipeline_id) {
    const ForgeTarget target = resolve_repo_forge_target(repo_path);
    const std::int64_t id = parse_pipeline_id(pipeline_id);
    if (target.remote.kind == RemoteForgeKind::git_hub)
        return fetch_github_jobs(target.remote.base_url, target.remote.project_path, target.token, id);
    return fetch_gitlab_jobs(target.remote.base_url, forge_path_single_segment(target.remote.project_path),
                             target.token, id);
}

std::string retry_pipeline_job(const std::string& repo_path, std::int64_t job_id) {
    const ForgeTarget target = resolve_repo_forge_target(repo_path);
    const forge::AccountHttpClient client = forge::multiforge_http_client();
    const bool github = target.remote.kind == RemoteForgeKind::git_hub;
    const std::string_view op = github ? "github retry" : "gitlab retry";

    http::Request request;
    request.method = "POST";
    request.timeout = kForgeTimeout;
    if (github) {
        // The target's base is the API root of its own host (the enterprise one included).
        std::string_view base = target.remote.base_url;
        while (!base.empty() && base.back() == '/') base.remove_suffix(1);
        request.url = fmt::format("{}/repos/{}/actions/jobs/{}/rerun", base,
                                  forge_path_segments(target.remote.project_path), job_id);
        request.headers = github_headers(target.token);
    } else {
        request.url = fmt::format("{}/api/v4/projects/{}/jobs/{}/retry", target.remote.base_url,
                                  forge_path_single_segment(target.remote.project_path), job_id);
        request.headers = gitlab_headers(target.token);
    }

    http::Response response;
    try {
        response = client.client().send(request);
    } catch (const AppError& e) {
        throw AppError::other(fmt::format("{}: {}", op, e.payload()));
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format("{}: {}", op, e.what()));
    }
    expect_success(op, response);
    if (github) return "";
    const auto body = parse_body(response);
    if (body && body->is_object()) {
        if (auto url = json_text(*body, "web_url")) return *url;
    }
    return "";
}

}  // namespace qm::forge
