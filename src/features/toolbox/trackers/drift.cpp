#include "features/toolbox/trackers/drift.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/time_text.hpp"
#include "core/platform/utf8.hpp"
#include "core/platform/uuid.hpp"

namespace qm::toolbox {

namespace {

std::mutex pause_guard;
std::function<void()>& pause_hook() {
    static std::function<void()> hook;
    return hook;
}

bool metadata_readable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

DriftBaseline* first_with_id(std::vector<DriftBaseline>& list, const std::string& id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const DriftBaseline& b) { return b.id == id; });
    return it == list.end() ? nullptr : &*it;
}

// A baseline names one file wherever the program was started from: a relative path would be read
// against whatever folder the program happens to run in, another file at every start.
void require_absolute(const std::string& path) {
    if (!path.starts_with('/')) throw AppError::invalid("path " + path + " is not absolute");
}

AppError not_found(const std::string& id) { return AppError::invalid("baseline " + id + " not found"); }

// The baseline of that id as the store holds it now.
DriftBaseline find_baseline(const std::string& id) {
    auto store = toolbox_automation_snapshot();
    if (auto* found = first_with_id(store.baselines, id)) return *found;
    throw not_found(id);
}

// Runs `change` on the first baseline of that id under the store's write lock and answers it as
// saved.
DriftBaseline change_baseline(const std::string& id, const std::function<void(DriftBaseline&)>& change) {
    std::optional<DriftBaseline> changed;
    toolbox_automation_update([&](ToolboxAutomationStore& s) {
        changed.reset();
        if (auto* b = first_with_id(s.baselines, id)) {
            change(*b);
            changed = *b;
        }
    });
    if (!changed) throw not_found(id);
    return *changed;
}

// "hash <stored> -> <current>", each cut to its first 8 characters (a shorter hand-edited
// digest shows whole).
std::string hash_drift(const std::string& stored, const std::string& current) {
    return "hash " + std::string(utf8::first_chars(stored, 8)) + " -> " + std::string(utf8::first_chars(current, 8));
}

}  // namespace

std::string drift_file_hash(const std::string& path) {
    auto hex = digest::file_sha256(path);
    if (!hex) throw AppError::io_errno(hex.error());
    return *hex;
}

void drift_baseline_append(const DriftBaseline& baseline) {
    toolbox_automation_update([&](ToolboxAutomationStore& s) { s.baselines.push_back(baseline); });
}

void drift_baseline_replace(const DriftBaseline& baseline) {
    toolbox_automation_update([&](ToolboxAutomationStore& s) {
        if (auto* b = first_with_id(s.baselines, baseline.id)) *b = baseline;
    });
}

DriftBaseline drift_capture(const std::string& name, const std::string& path) {
    require_absolute(path);
    if (!metadata_readable(path)) throw AppError::invalid("path " + path + " does not exist");
    DriftBaseline baseline{"drift_" + uuid::new_v4_simple(), name, path, drift_file_hash(path),
                           time_text::unix_now_ms(), std::nullopt};
    drift_baseline_append(baseline);
    return baseline;
}

std::vector<DriftBaseline> drift_baselines() { return toolbox_automation_snapshot().baselines; }

DriftBaseline drift_check(const std::string& id) {
    const DriftBaseline seen = find_baseline(id);
    require_absolute(seen.path);
    std::optional<std::string> current;  // none: the file is missing
    if (metadata_readable(seen.path)) current = drift_file_hash(seen.path);
    {
        std::function<void()> pause;
        {
            std::lock_guard lock(pause_guard);
            pause = pause_hook();
        }
        if (pause) pause();
    }
    const std::int64_t now = time_text::unix_now_ms();
    // Compared with the digest the store holds at the write, not the one seen before hashing: a
    // reconcile in between has made that the baseline.
    return change_baseline(id, [&](DriftBaseline& b) {
        b.last_check_ts = now;
        if (!current)
            b.last_drift = "file missing";
        else if (*current == b.baseline_hash)
            b.last_drift.reset();
        else
            b.last_drift = hash_drift(b.baseline_hash, *current);
    });
}

DriftBaseline drift_reconcile(const std::string& id) {
    const DriftBaseline seen = find_baseline(id);
    require_absolute(seen.path);
    const std::string current = drift_file_hash(seen.path);
    const std::int64_t now = time_text::unix_now_ms();
    return change_baseline(id, [&](DriftBaseline& b) {
        b.baseline_hash = current;
        b.last_check_ts = now;
        b.last_drift.reset();
    });
}

void set_drift_check_pause_for_tests(std::function<void()> pause) {
    std::lock_guard lock(pause_guard);
    pause_hook() = std::move(pause);
}

}  // namespace qm::toolbox
