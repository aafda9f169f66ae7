#pragma once
// What the repository maintenance and performance settings store and answer: the garbage
// collection schedule and the shallow-fetch default (files of the advanced-settings folder), the
// low-power switch, one Git run (a fetch), a repack with the Git folder's size around it, and the
// sparse-checkout state. Keys in declaration order, every key always, an absent value as null.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

// "gc_schedule.json": routine garbage collection as the user wants it. Only stored and answered.
struct GcSchedule {
    bool enabled = false;
    std::string cadence = "weekly";  // "daily", "weekly" or "monthly"
    std::uint32_t hour = 3;          // 0 to 23
    std::optional<std::int64_t> last_run_ts;  // carried over from the stored schedule, never set here

    bool operator==(const GcSchedule&) const = default;
};

constexpr auto record_fields(const GcSchedule*) {
    using namespace records;
    using R = GcSchedule;
    return record<R>("GcSchedule", req("enabled", &R::enabled), req("cadence", &R::cadence), req("hour", &R::hour),
                     opt("last_run_ts", &R::last_run_ts));
}

// "shallow_fetch.json": whether shallow fetching is on, and how many commits deep.
struct ShallowFetchPref {
    bool enabled = false;
    std::uint32_t depth = 0;

    bool operator==(const ShallowFetchPref&) const = default;
};

constexpr auto record_fields(const ShallowFetchPref*) {
    using namespace records;
    using R = ShallowFetchPref;
    return record<R>("ShallowFetchPref", req("enabled", &R::enabled), req("depth", &R::depth));
}

// The answer of the low-power commands.
struct LowPowerState {
    bool enabled = false;
};

constexpr auto record_fields(const LowPowerState*) {
    using namespace records;
    return record<LowPowerState>("LowPowerState", req("enabled", &LowPowerState::enabled));
}

// One Git run of the maintenance commands (the fetches): exactly what ran and what it gave.
struct GitRunResult {
    std::string repo;
    std::vector<std::string> args;  // as given to git, the subcommand first
    std::optional<std::int32_t> exit_code;  // none when Git did not exit normally
    std::string stdout;
    std::string stderr;
    std::int64_t duration_ms = 0;

    bool operator==(const GitRunResult&) const = default;
};

constexpr auto record_fields(const GitRunResult*) {
    using namespace records;
    using R = GitRunResult;
    return record<R>("GitRunResult", req("repo", &R::repo), req("args", &R::args), opt("exit_code", &R::exit_code),
                     req("stdout", &R::stdout), req("stderr", &R::stderr), req("duration_ms", &R::duration_ms));
}

// A `git gc` run with the size of the Git folder before and after it.
struct RepackResult {
    std::string repo;
    std::optional<std::int32_t> exit_code;
    std::string stdout;
    std::string stderr;
    std::int64_t duration_ms = 0;
    std::uint64_t size_before = 0;
    std::uint64_t size_after = 0;

    bool operator==(const RepackResult&) const = default;
};

constexpr auto record_fields(const RepackResult*) {
    using namespace records;
    using R = RepackResult;
    return record<R>("RepackResult", req("repo", &R::repo), opt("exit_code", &R::exit_code), req("stdout", &R::stdout),
                     req("stderr", &R::stderr), req("duration_ms", &R::duration_ms),
                     req("size_before", &R::size_before), req("size_after", &R::size_after));
}

// A repository's sparse checkout as its configuration and patterns file hold it.
struct SparseCheckoutReply {
    std::string repo;
    bool enabled = false;  // core.sparseCheckout is exactly "true"
    std::vector<std::string> patterns;  // in file order, comments and blank lines left out

    bool operator==(const SparseCheckoutReply&) const = default;
};

constexpr auto record_fields(const SparseCheckoutReply*) {
    using namespace records;
    using R = SparseCheckoutReply;
    return record<R>("SparseCheckoutReply", req("repo", &R::repo), req("enabled", &R::enabled),
                     req("patterns", &R::patterns));
}

}  // namespace qm::advanced
