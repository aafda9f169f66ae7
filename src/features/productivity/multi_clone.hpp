#pragma once
// Cloning many repositories into one root folder in one step, a few at a time, each URL with an
// outcome of its own. Nothing is stored.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

struct MultiCloneReq {
    std::vector<std::string> urls;
    std::string root;
    std::uint32_t parallelism = 3;

    bool operator==(const MultiCloneReq&) const = default;
};

constexpr auto record_fields(const MultiCloneReq*) {
    using namespace records;
    using R = MultiCloneReq;
    return record<R>("MultiCloneReq", req("urls", &R::urls), req("root", &R::root),
                     def("parallelism", &R::parallelism));
}

struct MultiCloneOutcome {
    std::string url;          // trimmed, without credentials
    bool ok = false;          // git ran and exited with 0
    std::string destination;  // root joined with the folder name
    std::optional<std::string> error;

    bool operator==(const MultiCloneOutcome&) const = default;
};

constexpr auto record_fields(const MultiCloneOutcome*) {
    using namespace records;
    using R = MultiCloneOutcome;
    return record<R>("MultiCloneOutcome", req("url", &R::url), req("ok", &R::ok),
                     req("destination", &R::destination), opt("error", &R::error));
}

struct MultiCloneSummary {
    std::uint64_t ok_count = 0;
    std::uint64_t error_count = 0;
    std::vector<MultiCloneOutcome> outcomes;  // in the order of the (non-blank) URLs

    bool operator==(const MultiCloneSummary&) const = default;
};

constexpr auto record_fields(const MultiCloneSummary*) {
    using namespace records;
    using R = MultiCloneSummary;
    return record<R>("MultiCloneSummary", req("ok_count", &R::ok_count), req("error_count", &R::error_count),
                     req("outcomes", &R::outcomes));
}

// At most this many clones run at once, whatever is asked; 0 asks for one at a time.
inline constexpr std::uint32_t kMaxCloneParallelism = 8;

// The sub-folder a URL is cloned into: its last segment after "/" or ":" (trailing "/" ignored),
// without a ".git" suffix; "clone" when that leaves nothing.
std::string clone_folder_name(std::string_view url);

// Makes sure the root exists as a folder, creating it and its parents when missing. Throws
// AppError Invalid "clone root must be a directory" or Io.
void ensure_clone_root(const std::string& root);

// Clones every URL (a refused one, or one git fails, only fails its own outcome). Throws AppError
// Invalid for an empty root or no URL, and ensure_clone_root's errors.
MultiCloneSummary multi_clone(const MultiCloneReq& req);

}  // namespace qm::productivity
