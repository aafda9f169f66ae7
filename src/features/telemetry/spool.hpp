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
#include "features/telemetry/spool_status_records.hpp"

namespace qm::telemetry {

struct SpoolState {
    std::uint8_t contract_version = 1;
    std::uint64_t generation = 0;
    std::vector<SpoolEntry> events;  // oldest first
    std::uint64_t overflow_dropped_total = 0;
    std::optional<std::string> last_delivery_at;
    std::optional<std::string> last_error;
    // Events removed without delivery: too old to send, or refused by the service for good. Only
    // grows (saturating); a state written before the count existed reads as 0.
    std::uint64_t undelivered_dropped_total = 0;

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
                              opt("last_error", &SpoolState::last_error),
                              def("undelivered_dropped_total", &SpoolState::undelivered_dropped_total));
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
// state once (migrating the legacy file, setting damaged state files aside as the operations
// below do). Throws the AppError of creating or reading.
void recover_security_event_spool();

// The operations below each hold the spool lock for their whole run and read the newest state.
// When state files exist but none of them parses, the damaged files are moved aside (renamed with
// the suffix ".damaged", which no listing counts) and the spool goes on from a fresh state above
// their generations: a damaged file never stops delivery for good. A file that cannot be read at
// all (an I/O error) is left alone and the operation fails.

// Appends the event (attempts 0, due at once); discards the oldest while the spool is full,
// counting them. An event id already queued changes nothing and writes nothing.
void enqueue_security_event(const SecurityEventPayload& payload);

// Copies of the payloads due now, oldest first, at most 10. Writes nothing.
std::vector<SecurityEventPayload> take_security_event_batch();

// The service accepted the event: removes it, sets last_delivery_at and clears last_error.
// False (and nothing written) when it is not queued.
bool mark_security_events_delivered(const std::string& event_id);

// The event was removed without delivery (too old, or refused by the service for good): removes
// it and counts it in undelivered_dropped_total; last_delivery_at stays as it was. False when it
// is not queued.
bool mark_security_events_dropped(const std::string& event_id);

// One more failed attempt: the event waits 5 s doubled per attempt (at most 3600 s) plus a
// jitter fixed by its id and attempt number; `error` (when given) becomes last_error. False
// when it is not queued.
bool mark_security_events_failed(const std::string& event_id, const std::optional<std::string>& error);

// Seconds until the earliest event is due, between 5 and 300; 300 when the spool is empty.
std::int64_t security_event_next_delay();

// Whether an event with that id is queued.
bool security_event_spool_check(const std::string& event_id);

// The status the front end shows; the unavailable status when the spool cannot be read.
SecurityEventSpoolStatus security_event_spool_status_text() noexcept;

// The delay an event waits after its `attempts`-th failure (base plus jitter), in seconds.
std::int64_t security_event_retry_delay(const std::string& event_id, std::uint32_t attempts);

}  // namespace qm::telemetry
