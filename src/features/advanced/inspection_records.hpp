#pragma once
// What the repository storage inspections answer: the pack files of the object database, a sample
// of loose objects, the disk-usage report with its largest folders and extensions, the findings
// about submodule URLs, and the voice command list.
//
// All written only, keys in declaration order, every key always, an absent optional value as
// null. The measuring itself belongs to the inspection commands.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::advanced {

// One pack file of a repository's object database.
struct PackFile {
    std::string name;
    std::uint64_t bytes = 0;
    std::optional<std::uint64_t> objects;  // absent when the pack's index could not be read
};

constexpr auto record_fields(const PackFile*) {
    using namespace records;
    using R = PackFile;
    return record<R>("PackFile", req("name", &R::name), req("bytes", &R::bytes), opt("objects", &R::objects));
}

// The result of `pack_mmap_status`.
struct PackMmapStatus {
    std::string repo;
    bool mmap_enabled = false;
    std::uint64_t pack_count = 0;
    std::uint64_t total_bytes = 0;
    std::vector<PackFile> packs;
};

constexpr auto record_fields(const PackMmapStatus*) {
    using namespace records;
    using R = PackMmapStatus;
    return record<R>("PackMmapStatus", req("repo", &R::repo), req("mmap_enabled", &R::mmap_enabled),
                     req("pack_count", &R::pack_count), req("total_bytes", &R::total_bytes), req("packs", &R::packs));
}

// One loose object of the sample `odb_summary` lists.
struct LooseObjectSample {
    std::string sha;
    std::uint64_t bytes = 0;
};

constexpr auto record_fields(const LooseObjectSample*) {
    using namespace records;
    using R = LooseObjectSample;
    return record<R>("LooseObjectSample", req("sha", &R::sha), req("bytes", &R::bytes));
}

// The result of `odb_summary`; the sample comes last.
struct OdbSummary {
    std::string repo;
    std::uint64_t loose_objects = 0;
    std::uint64_t loose_bytes = 0;
    std::uint64_t packed_objects = 0;
    std::uint64_t packed_bytes = 0;
    std::uint64_t pack_count = 0;
    std::vector<LooseObjectSample> sample_loose;
};

constexpr auto record_fields(const OdbSummary*) {
    using namespace records;
    using R = OdbSummary;
    return record<R>("OdbSummary", req("repo", &R::repo), req("loose_objects", &R::loose_objects),
                     req("loose_bytes", &R::loose_bytes), req("packed_objects", &R::packed_objects),
                     req("packed_bytes", &R::packed_bytes), req("pack_count", &R::pack_count),
                     req("sample_loose", &R::sample_loose));
}

// One of the largest folders of a working tree.
struct DiskUsageDir {
    std::string name;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};

constexpr auto record_fields(const DiskUsageDir*) {
    using namespace records;
    using R = DiskUsageDir;
    return record<R>("DiskUsageDir", req("name", &R::name), req("bytes", &R::bytes), req("files", &R::files));
}

// One of the file extensions that take the most room.
struct DiskUsageExt {
    std::string ext;
    std::uint64_t bytes = 0;
    std::uint64_t files = 0;
};

constexpr auto record_fields(const DiskUsageExt*) {
    using namespace records;
    using R = DiskUsageExt;
    return record<R>("DiskUsageExt", req("ext", &R::ext), req("bytes", &R::bytes), req("files", &R::files));
}

// The result of `disk_usage_analyze`; the two lists stand between the working tree's size and
// the count of folders left out.
struct DiskUsageReport {
    std::string path;
    std::uint64_t total_bytes = 0;
    std::uint64_t total_files = 0;
    std::uint64_t git_dir_bytes = 0;
    std::uint64_t working_tree_bytes = 0;
    std::vector<DiskUsageDir> top_dirs;
    std::vector<DiskUsageExt> top_extensions;
    std::uint64_t skipped_dirs = 0;
};

constexpr auto record_fields(const DiskUsageReport*) {
    using namespace records;
    using R = DiskUsageReport;
    return record<R>("DiskUsageReport", req("path", &R::path), req("total_bytes", &R::total_bytes),
                     req("total_files", &R::total_files), req("git_dir_bytes", &R::git_dir_bytes),
                     req("working_tree_bytes", &R::working_tree_bytes), req("top_dirs", &R::top_dirs),
                     req("top_extensions", &R::top_extensions), req("skipped_dirs", &R::skipped_dirs));
}

// One finding about a submodule's URL.
struct SubmoduleUrlWarning {
    std::string path;
    std::string url;
    std::string severity;
    std::string reason;  // the finding as a sentence
};

constexpr auto record_fields(const SubmoduleUrlWarning*) {
    using namespace records;
    using R = SubmoduleUrlWarning;
    return record<R>("SubmoduleUrlWarning", req("path", &R::path), req("url", &R::url),
                     req("severity", &R::severity), req("reason", &R::reason));
}

// The result of `submodule_url_validate`.
struct SubmoduleUrlReport {
    std::string repo;
    std::uint64_t total = 0;
    std::vector<SubmoduleUrlWarning> warnings;
};

constexpr auto record_fields(const SubmoduleUrlReport*) {
    using namespace records;
    using R = SubmoduleUrlReport;
    return record<R>("SubmoduleUrlReport", req("repo", &R::repo), req("total", &R::total),
                     req("warnings", &R::warnings));
}

// One entry of the list `voice_intents` answers.
struct VoiceCommand {
    std::string id;
    std::vector<std::string> phrases;
    std::string label;
    std::string command;
};

constexpr auto record_fields(const VoiceCommand*) {
    using namespace records;
    using R = VoiceCommand;
    return record<R>("VoiceCommand", req("id", &R::id), req("phrases", &R::phrases), req("label", &R::label),
                     req("command", &R::command));
}

}  // namespace qm::advanced
