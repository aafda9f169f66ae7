#pragma once
// Resume crumbs: how far the chunked upload of one snapshot of a sync job had come, one JSON file
// per job in the "resume" folder of the sync data folder. The job list reads them; a crumb that
// cannot be read counts as none.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/fields.hpp"

namespace qm::sync {

struct SyncResumeCrumb {
    std::string job_id;
    std::string snapshot_key;
    std::uint32_t chunk_index = 0;  // not compared with total_chunks
    std::uint32_t total_chunks = 0;
    std::uint64_t bytes_uploaded = 0;
    std::int64_t updated_ms = 0;  // milliseconds since the Unix epoch

    bool operator==(const SyncResumeCrumb&) const = default;
};

constexpr auto record_fields(const SyncResumeCrumb*) {
    using namespace records;
    using C = SyncResumeCrumb;
    return record<C>("SyncResumeCrumb",
                     req("job_id", &C::job_id),
                     req("snapshot_key", &C::snapshot_key),
                     req("chunk_index", &C::chunk_index),
                     req("total_chunks", &C::total_chunks),
                     req("bytes_uploaded", &C::bytes_uploaded),
                     req("updated_ms", &C::updated_ms));
}

// Reads a crumb from the whole text of its file. Throws records::ReadError.
SyncResumeCrumb parse_resume_crumb(std::string_view text);

// The crumb file of a job: "<id>.json" in the "resume" folder of the sync data folder (created
// when missing), each of / \ * : ? < > | and the double quote in the id replaced by "_". Throws
// AppError when the folder cannot be had or made.
std::filesystem::path sync_resume_crumb_path(std::string_view job_id);

// The job's crumb; none when the file is missing, cannot be read or is not a crumb. Throws the
// AppError of sync_resume_crumb_path.
std::optional<SyncResumeCrumb> load_resume_crumb(std::string_view job_id);

}  // namespace qm::sync
