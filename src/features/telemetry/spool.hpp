#pragma once
// The security-event spool: a folder of small JSON files, each a whole generation of the spool's
// state, written to a temporary file and renamed into place. Readers take the newest generation
// that reads, so a generation left half-written by a crash is passed over.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/fields.hpp"
#include "features/telemetry/spool_entry.hpp"

namespace qm::telemetry {

struct SpoolState {
    std::uint8_t contract_version = 1;
    std::uint64_t generation = 0;
    std::vector<SpoolEntry> events;  // oldest first
    std::uint64_t overflow_dropped_total = 0;
    std::optional<std::string> last_delivery_at;
    std::optional<std::string> last_error;

    // Not written: the generation this state was read from (none for a fresh or migrated state)
    // and the highest generation among the state files when it was read.
    std::optional<std::uint64_t> read_generation;
    std::uint64_t highest_generation = 0;
};

constexpr auto record_fields(const SpoolState*) {
    using namespace records;
    return record<SpoolState>("SpoolState", req("contract_version", &SpoolState::contract_version),
                              req("generation", &SpoolState::generation), req("events", &SpoolState::events),
                              req("overflow_dropped_total", &SpoolState::overflow_dropped_total),
                              opt("last_delivery_at", &SpoolState::last_delivery_at),
                              opt("last_error", &SpoolState::last_error));
}

struct SpoolPaths {
    std::filesystem::path dir;     // "event-spool" in "security" in "quillmoor" of the data folder
    std::filesystem::path legacy;  // "pending-events.json" in that folder
    std::size_t capacity = 256;
};

// The one lock every whole spool operation holds.
std::mutex& spool_lock();

// Throws AppError Other "The operating-system data directory is unavailable.".
SpoolPaths security_event_spool_paths();

// The (generation, path) of every "state-N.json" in the folder (N a decimal number, a leading "+"
// allowed). Throws AppError Io when the folder cannot be listed.
std::vector<std::pair<std::uint64_t, std::filesystem::path>> list_spool_state_files(const std::filesystem::path& dir);

// The newest generation that reads (contract version 1, generation equal to the file name's);
// a fresh state when there is none and no legacy file; a state migrated from the legacy file
// (which is then deleted) when there are no state files. Throws AppError: Io, Json (legacy file),
// Other "The local security event spool could not be read safely." (state files, none valid).
// Call with the spool lock held.
SpoolState read_security_event_spool(const SpoolPaths& paths);

// Writes the next generation of the state (records::atomic_replace, 0600) and removes every older
// one but the generation it was read from. Throws AppError Io or Json; the previous generation
// then stays current. Call with the spool lock held.
void write_security_event_spool_state(const std::filesystem::path& dir, SpoolState& state);

// Start-up: creates the spool folder (0700, with its parents), removes the temporary files of
// writes that a process now gone did not finish (records::sweep_interrupted_saves), and reads the
// state once (migrating the legacy file). Throws the AppError of creating or reading.
void recover_security_event_spool();

}  // namespace qm::telemetry
