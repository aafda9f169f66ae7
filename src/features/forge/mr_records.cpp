/*
 * Turns GitHub and GitLab JSON replies into the shared merge request, comment and pipeline job
 * records. Lookups go through member, which yields a pointer into the reply or null, and small
 * typed readers such as text_of and int_of turn that into a value or a default. Key tables let
 * common_members read what both forges have, and the reader for each forge then adds draft,
 * mergeable and conflict details. The list readers run a single-element reader through map_each.
 * Job states are normalized while the jobs are read, and aggregate_pipeline_status depends on
 * those normalized words.
 */
#include "features/forge/mr_records.hpp"

#include "core/platform/time_text.hpp"

#include <chrono>
#include <limits>

namespace qm::forge {
namespace {

using nlohmann::json;

// The pointer refers into `object` and is valid only while that value lives unchanged. A member
// holding JSON null gives a non-null pointer, so callers still have to check the type.
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const json* member(const json& object, std::string_view outer, std::string_view inner) {
    const json* o = member(object, outer);
    return o ? member(*o, inner) : nullptr;
}

std::string text_of(const json* v) { return v && v->is_string() ? v->get<std::string>() : std::string(); }

// Unlike text_of, keeps a missing or wrongly typed member (nullopt) apart from an empty string.
std::optional<std::string> optional_text(const json* v) {
    if (v && v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

std::optional<bool> optional_bool(const json* v) {
    if (v && v->is_boolean()) return v->get<bool>();
    return std::nullopt;
}

std::int64_t int_of(const json* v) {
    if (!v) return 0;
    // The unsigned test must come first, because is_number_integer is also true for unsigned
    // values and a signed read would wrap large ones. For example, 9223372036854775808 is one
    // above the signed maximum and gives 0.
    if (v->is_number_unsigned()) {
        auto u = v->get<std::uint64_t>();
        return u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ? static_cast<std::int64_t>(u) : 0;
    }
    if (v->is_number_integer()) return v->get<std::int64_t>();
    // Floating-point numbers end here too, so 5.0 gives 0.
    return 0;
}

bool flag_of(const json* v) { return v && v->is_boolean() && v->get<bool>(); }

// Where a forge writes the members every merge request has. A path with an empty inner key is
// a top-level member.
struct Path {
    std::string_view outer;
    std::string_view inner;
};

// Lists only the members whose name or place differs; common_members spells out the shared names,
// such as "title" and "state", itself.
struct MrKeys {
    RemoteForgeKind forge;
    std::string_view number;
    std::string_view description;
    Path source_branch;
    Path target_branch;
    Path author;
    std::string_view web_url;
};

constexpr MrKeys kGithubKeys{RemoteForgeKind::git_hub, "number", "body", {"head", "ref"}, {"base", "ref"},
                             {"user", "login"}, "html_url"};
constexpr MrKeys kGitlabKeys{RemoteForgeKind::git_lab, "iid", "description", {"source_branch", ""},
                             {"target_branch", ""}, {"author", "username"}, "web_url"};

const json* member(const json& object, Path path) {
    return path.inner.empty() ? member(object, path.outer) : member(object, path.outer, path.inner);
}

// The members both forges have, each from where `keys` says.
MergeRequest common_members(const json& mr, const MrKeys& keys) {
    // Leaves draft, mergeable, merge_status and has_conflicts at their defaults, since the forges
    // express them differently and the callers fill them in.
    MergeRequest out;
    out.forge = keys.forge;
    out.number = int_of(member(mr, keys.number));
    out.title = text_of(member(mr, "title"));
    out.description = text_of(member(mr, keys.description));
    out.state = text_of(member(mr, "state"));
    out.source_branch = text_of(member(mr, keys.source_branch));
    out.target_branch = text_of(member(mr, keys.target_branch));
    out.author = text_of(member(mr, keys.author));
    out.created_at = text_of(member(mr, "created_at"));
    out.updated_at = text_of(member(mr, "updated_at"));
    out.web_url = text_of(member(mr, keys.web_url));
    return out;
}

// The members both GitLab mappings read the same way.
MergeRequest gitlab_common(const json& mr) {
    MergeRequest out = common_members(mr, kGitlabKeys);
    out.merge_status = optional_text(member(mr, "merge_status"));
    out.has_conflicts = optional_bool(member(mr, "has_conflicts"));
    return out;
}

// One record per reply element, in order, the output allocated once.
template <class F>
auto map_each(const std::vector<json>& items, F read) {
    // The call inside decltype is never evaluated, so an empty list does not touch front().
    std::vector<decltype(read(items.front()))> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(read(item));
    return out;
}

// A comment as both forges write it; only where the author sits differs ("user"."login" on
// GitHub, "author"."username" on GitLab). `system` stays false.
MrComment comment_from(const json& c, std::string_view author_key, std::string_view name_key) {
    MrComment out;
    out.id = int_of(member(c, "id"));
    out.author = text_of(member(c, author_key, name_key));
    // Stays absent when the author is missing or null, as the two-level lookup then finds no
    // object to search.
    out.author_avatar_url = optional_text(member(c, author_key, "avatar_url"));
    out.body = text_of(member(c, "body"));
    out.created_at = text_of(member(c, "created_at"));
    out.updated_at = text_of(member(c, "updated_at"));
    return out;
}

// ---- RFC 3339 ---------------------------------------------------------------------------

// -1, 0 or 1 as fraction a is less than, equal to or greater than fraction b.
int compare_fractions(std::string a, std::string b) {
    // Trailing zeros do not change a fraction, and with equal lengths text order is numeric order.
    // "5" against "25" becomes "50" against "25" and gives 1, while "5" and "50" compare equal.
    if (a.size() < b.size()) a.append(b.size() - a.size(), '0');
    if (b.size() < a.size()) b.append(a.size() - b.size(), '0');
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

std::string json_text(const json& object, std::string_view key) { return text_of(member(object, key)); }

std::string json_text(const json& object, std::string_view outer, std::string_view inner) {
    return text_of(member(object, outer, inner));
}

std::int64_t json_int(const json& object, std::string_view key) { return int_of(member(object, key)); }

bool json_flag(const json& object, std::string_view key) { return flag_of(member(object, key)); }

MergeRequest github_pull_request(const json& pr) {
    MergeRequest out = common_members(pr, kGithubKeys);
    out.draft = json_flag(pr, "draft");
    out.mergeable = optional_bool(member(pr, "mergeable"));
    out.merge_status = optional_text(member(pr, "mergeable_state"));
    // Conflicts are derived as the opposite of mergeable. While GitHub has not worked that out it
    // sends null, and both members then stay absent instead of claiming a conflict.
    if (out.mergeable) out.has_conflicts = !*out.mergeable;
    return out;
}

MergeRequest gitlab_listed_merge_request(const json& mr) {
    MergeRequest out = gitlab_common(mr);
    out.draft = json_flag(mr, "draft") || json_flag(mr, "work_in_progress");
    out.mergeable = optional_bool(member(mr, "mergeable"));
    // An explicit "mergeable" wins. Otherwise any status other than "can_be_merged", including one
    // that says the check is still pending, gives false; mergeable stays absent only when both
    // members are missing.
    if (!out.mergeable && out.merge_status) out.mergeable = *out.merge_status == "can_be_merged";
    return out;
}

// merge_status is still copied by gitlab_common but does not set mergeable, so a reply with
// "can_be_merged" and no "mergeable" leaves mergeable absent.
MergeRequest gitlab_created_merge_request(const json& mr) {
    MergeRequest out = gitlab_common(mr);
    out.draft = json_flag(mr, "draft");
    out.mergeable = optional_bool(member(mr, "mergeable"));
    return out;
}

std::vector<MergeRequest> parse_github_pull_requests(const std::vector<json>& prs) {
    return map_each(prs, github_pull_request);
}

std::vector<MergeRequest> parse_gitlab_merge_requests(const std::vector<json>& mrs) {
    return map_each(mrs, gitlab_listed_merge_request);
}

MrComment github_comment(const json& comment) { return comment_from(comment, "user", "login"); }

MrComment gitlab_note(const json& note) {
    MrComment out = comment_from(note, "author", "username");
    out.system = json_flag(note, "system");
    return out;
}

std::vector<MrComment> parse_github_pr_comments(const std::vector<json>& comments) {
    return map_each(comments, github_comment);
}

std::vector<MrComment> parse_gitlab_mr_notes(const std::vector<json>& notes) { return map_each(notes, gitlab_note); }

// A word not listed here passes through unchanged, and aggregate_pipeline_status then skips the
// job that carries it.
std::string normalize_pipeline_status(std::string_view status) {
    if (status.empty()) return "none";
    if (status == "failed" || status == "success" || status == "running") return std::string(status);
    if (status == "pending" || status == "created" || status == "manual" || status == "preparing" ||
        status == "scheduled" || status == "waiting_for_resource")
        return "pending";
    if (status == "canceled" || status == "cancelled" || status == "skipped") return "canceled";
    return std::string(status);
}

std::string normalize_check_run_status(std::string_view status, const std::optional<std::string>& conclusion) {
    if (status.empty()) return "none";
    if (status == "queued" || status == "pending") return "pending";
    if (status == "in_progress") return "running";
    // The conclusion counts only once the run is completed; before that the status alone decides.
    if (status != "completed") return std::string(status);
    const std::string c = conclusion.value_or("");
    // A completed run without a conclusion is taken as a success.
    if (c.empty() || c == "success" || c == "neutral") return "success";
    if (c == "failure" || c == "timed_out" || c == "action_required" || c == "stale") return "failed";
    if (c == "cancelled" || c == "skipped") return "canceled";
    return c;
}

std::string aggregate_pipeline_status(const std::vector<MrPipelineJob>& jobs) {
    // The order of the words is their priority, so the outer loop must run over words, not jobs.
    // Jobs in states success, pending and running give "running"; success and canceled give
    // "success". Jobs with only unknown words give "none", just like an empty list.
    for (std::string_view word : {"failed", "running", "pending", "success", "canceled"}) {
        for (const auto& job : jobs)
            if (job.state == word) return std::string(word);
    }
    return "none";
}

std::optional<std::int64_t> whole_seconds_between(std::string_view started, std::string_view completed) {
    auto a = time_text::parse_rfc3339_parts(started);
    auto b = time_text::parse_rfc3339_parts(completed);
    if (!a || !b) return std::nullopt;
    // Exact: the fractions are compared digit by digit, so no rounding can move a boundary.
    const int frac = compare_fractions(b->fraction, a->fraction);
    std::int64_t whole = b->unix_seconds - a->unix_seconds;
    // Must run before the borrow below. From 10.9 to 10.1 whole is 0 and frac is negative, which
    // means the end lies before the start; borrowing first would give -1.
    if (whole < 0 || (whole == 0 && frac < 0)) return std::nullopt;
    // From 10.9 to 12.1 the whole seconds differ by 2, but only 1.2 seconds passed, so the result
    // is 1.
    if (frac < 0) --whole;
    return whole;
}

std::vector<MrPipelineJob> forge_mr_pipeline_shared_step(const std::vector<json>& check_runs) {
    return map_each(check_runs, [](const json& run) {
        MrPipelineJob job;
        job.name = json_text(run, "name");
        job.web_url = json_text(run, "html_url");
        // Uses optional_text so that a null conclusion, as an unfinished run has, arrives as
        // absent.
        job.state = normalize_check_run_status(json_text(run, "status"), optional_text(member(run, "conclusion")));
        const std::string started = json_text(run, "started_at");
        const std::string completed = json_text(run, "completed_at");
        // A run that has not finished has no duration, and neither does one whose stamps are
        // unreadable or reversed.
        if (!started.empty() && !completed.empty()) {
            if (auto seconds = whole_seconds_between(started, completed)) job.duration = static_cast<double>(*seconds);
        }
        return job;
    });
}

std::vector<MrPipelineJob> parse_pipeline_jobs(const std::vector<json>& jobs) {
    return map_each(jobs, [](const json& j) {
        MrPipelineJob job;
        job.name = json_text(j, "name");
        job.state = normalize_pipeline_status(json_text(j, "status"));
        job.web_url = json_text(j, "web_url");
        // GitLab reports the duration itself, so fractions of a second are kept, unlike the whole
        // seconds computed for check runs. A null duration stays absent instead of becoming 0.
        if (const json* d = member(j, "duration"); d && d->is_number()) job.duration = d->get<double>();
        return job;
    });
}

}  // namespace qm::forge
