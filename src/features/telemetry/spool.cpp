/*
 * Keeps the queue of security events on disk, the whole queue in one JSON file whose name carries
 * a generation number. An operation takes spool_lock, reads the newest usable file, changes the
 * state in memory and, if something changed, writes it under the next number; no state is cached
 * between calls. The file that was read stays beside the new one as a fallback, and older ones are
 * removed. Listing, reading and writing take no lock themselves and rely on the caller's. The
 * mutex is not recursive, so one locked operation must not call another.
 */
#include "features/telemetry/spool.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/log.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/config/folders.hpp"
#include "features/telemetry/time_text.hpp"

namespace qm::telemetry {
namespace fs = std::filesystem;
namespace {

// Also serves as a signal: read_state_or_set_aside compares an error's text with this one, so it
// must be thrown only when state files exist and none is usable.
constexpr const char* kUnreadable = "The local security event spool could not be read safely.";

// Private to the user (0700), as every folder of the program's own.
void create_dir(const fs::path& dir) { state::create_folder_all(dir); }

// The generation a state file name carries.
std::optional<std::uint64_t> generation_of(std::string_view name) {
    constexpr std::string_view prefix = "state-", suffix = ".json";
    // The length check leaves at least one character between prefix and suffix. "state-7.json"
    // gives 7 and so does "state-+7.json"; "state-.json", "state-7.json.damaged" and a number too
    // large for 64 bits give nothing, and such files are ignored by every listing.
    if (!utf8::is_valid(name) || name.size() <= prefix.size() + suffix.size()) return std::nullopt;
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    std::string_view digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

constexpr std::size_t kBatchSize = 10;
constexpr std::int64_t kMinDelay = 5, kMaxDelay = 300;
constexpr std::int64_t kLastWritableSecond = 253402300800;  // 10000-01-01T00:00:00Z

spdlog::logger& lg() { return log::logger("quillmoor_lib::telemetry"); }

// Whether the file holds a state the spool can use under that generation. Throws the AppError of
// reading when the file cannot be read at all.
bool holds_valid_state(const fs::path& path, std::uint64_t generation) {
    auto text = records::read_store_file(path);
    if (!text) return true;  // gone meanwhile: nothing to set aside
    try {
        auto state = records::from_json<SpoolState>(*text);
        return state.contract_version == 1 && state.generation == generation;
    } catch (const records::ReadError&) {
        return false;
    } catch (const AppError&) {
        return false;
    }
}

// Renames every state file that reads but does not parse to "<name>.damaged", keeping it for
// inspection out of every listing. A file that cannot be read is left: that may pass.
void set_aside_damaged(const fs::path& dir) {
    for (const auto& [gen, path] : list_spool_state_files(dir)) {
        bool valid = true;
        try {
            valid = holds_valid_state(path, gen);
        } catch (const AppError&) {
            continue;
        }
        if (valid) continue;
        fs::path aside = path;
        // The longer name no longer ends in ".json", so generation_of refuses it and the file
        // drops out of later reads and clean-ups.
        aside += ".damaged";
        std::error_code ec;
        fs::rename(path, aside, ec);
        // Going on would only meet the same damaged file again, so the operation ends with the
        // system's error.
        if (ec) throw AppError::io_errno(ec.value());
        lg().warn("security event spool file {} is damaged and was moved aside", path.filename().string());
    }
}

// The read of every public operation: a spool whose every state file is damaged goes on from a
// fresh state once those files are set aside, rather than failing every later operation.
SpoolState read_state_or_set_aside(const SpoolPaths& paths) {
    try {
        return read_security_event_spool(paths);
    } catch (const AppError& e) {
        // Errors of the folder, the listing or the older file pass through untouched, as moving
        // state files would not help them.
        if (e.text() != kUnreadable) throw;
    }
    set_aside_damaged(paths.dir);
    // With no state file left this starts from the older file or from an empty state. If a file
    // that could not be read remains, the same error comes again and reaches the caller.
    return read_security_event_spool(paths);
}

}  // namespace

// Guards the files as well as the memory: a read and the write that follows it must happen under
// one hold, or a change made in between would be lost. A delivery pass takes it while holding its
// own lock, so code that holds this one must not start a pass.
std::mutex& spool_lock() {
    static auto* lock = new std::mutex();  // never destroyed: delivery may run at exit
    return *lock;
}

SpoolPaths security_event_spool_paths() {
    auto base = dirs::data_dir();
    if (!base) throw AppError::other("The operating-system data directory is unavailable.");
    fs::path dir = *base / "quillmoor" / "security" / "event-spool";
    return {dir, dir / "pending-events.json", 256};
}

std::vector<std::pair<std::uint64_t, fs::path>> list_spool_state_files(const fs::path& dir) {
    std::vector<std::pair<std::uint64_t, fs::path>> out;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (auto gen = generation_of(it->path().filename().native())) out.emplace_back(*gen, it->path());
    }
    // A listing cut short is an error, not a shorter list: the part not seen could hold the newest
    // generation.
    if (ec) throw AppError::io_errno(ec.value());
    return out;
}

SpoolState read_security_event_spool(const SpoolPaths& paths) {
    create_dir(paths.dir);
    auto files = list_spool_state_files(paths.dir);
    if (!files.empty()) {
        // Newest first, as the directory gives no order. If the newest file is unusable the next
        // older one is taken, which undoes the last change: an event just marked delivered can be
        // back in the queue.
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [gen, path] : files) {
            try {
                auto text = records::read_store_file(path);
                if (!text) continue;
                auto state = records::from_json<SpoolState>(*text);
                // The number inside must match the name, so a copied or renamed file is not taken
                // for a newer state.
                if (state.contract_version != 1 || state.generation != gen) continue;
                state.read_generation = gen;
                // Remembers the highest number seen even when that file was skipped. With files 5
                // and a damaged 6, the state comes from 5 and the next write becomes 7, which
                // outranks 6; the clean-up then keeps 5 and 7.
                state.highest_generation = files.front().first;
                return state;
            } catch (const AppError&) {
            } catch (const records::ReadError&) {
            }
        }
        throw AppError::other(kUnreadable);
    }

    std::error_code ec;
    // With nothing stored yet the answer is an empty state, and no file is made until something
    // changes.
    if (!fs::exists(paths.legacy, ec)) return SpoolState{};

    auto text = records::read_store_file(paths.legacy);
    if (!text) throw AppError::io_errno(ENOENT);
    std::vector<SecurityEventPayload> payloads;
    try {
        payloads = records::from_json<std::vector<SecurityEventPayload>>(*text);
    } catch (const records::ReadError& e) {
        throw AppError::json(e.what());
    }
    SpoolState state;
    for (auto& p : payloads) {
        // Keeps the end of the list, the latest entries: of 300 payloads with room for 256, the
        // first 44 go and are counted. The counter stops at its maximum instead of wrapping to
        // zero. The capacity must be at least one.
        while (state.events.size() >= paths.capacity) {
            state.events.erase(state.events.begin());
            if (state.overflow_dropped_total != UINT64_MAX) ++state.overflow_dropped_total;
        }
        state.events.push_back(SpoolEntry{std::move(p), 0, 0});
    }
    // The new file is in place before the old one is deleted. A crash between the two, or a failed
    // deletion, leaves both, and then the state file wins because the older file is read only when
    // there is none.
    write_security_event_spool_state(paths.dir, state);
    fs::remove(paths.legacy, ec);
    return state;
}

void write_security_event_spool_state(const fs::path& dir, SpoolState& state) {
    create_dir(dir);
    std::uint64_t base = std::max(state.generation, state.highest_generation);
    // At the largest number the count stays where it is, and the write replaces the file of that
    // name.
    std::uint64_t next = base == UINT64_MAX ? base : base + 1;

    // Works on a copy, so when encoding or saving throws, the caller's state still carries the
    // numbers of the file it came from.
    SpoolState written = state;
    written.generation = next;
    std::string text;
    try {
        text = records::to_json(written);
    } catch (const records::WriteError& e) {
        throw AppError::json(e.what());
    }

    // Through the one atomic write, whose temporary file the start-up recovery knows to sweep when
    // a crash leaves it.
    records::atomic_replace(dir / fmt::format("state-{}.json", next), text, records::kPrivateFileMode);

    // Taken before the fields are overwritten, since the clean-up below needs to know which file
    // to spare.
    std::optional<std::uint64_t> predecessor = state.read_generation;
    state.generation = next;
    state.read_generation = next;
    state.highest_generation = next;
    // The new state is already saved, so a failure here is ignored; files left over have lower
    // numbers and the next write tries again.
    try {
        for (const auto& [gen, path] : list_spool_state_files(dir)) {
            if (gen == next || (predecessor && gen == *predecessor)) continue;
            std::error_code ec;
            fs::remove(path, ec);
        }
    } catch (const AppError&) {
    }
}

// The state is read only for its effects: damaged files are set aside and an older file is taken
// over before the first event arrives. Holding the lock keeps this process from saving while
// interrupted saves are swept.
void recover_security_event_spool() {
    std::lock_guard guard(spool_lock());
    SpoolPaths paths = security_event_spool_paths();
    create_dir(paths.dir);
    // The start-up sweeps the program's other folders; this one lies outside them.
    (void)records::sweep_interrupted_saves(paths.dir, 0);
    (void)read_state_or_set_aside(paths);
}

void enqueue_security_event(const SecurityEventPayload& payload) {
    std::lock_guard guard(spool_lock());
    SpoolPaths paths = security_event_spool_paths();
    SpoolState state = read_state_or_set_aside(paths);
    for (const auto& e : state.events)
        if (e.payload.event_id == payload.event_id) return;
    // A full spool gives up its oldest events, so a new one is always accepted.
    while (state.events.size() >= paths.capacity) {
        state.events.erase(state.events.begin());
        if (state.overflow_dropped_total != UINT64_MAX) ++state.overflow_dropped_total;
    }
    // The two zeros mean no attempt so far and due at once.
    state.events.push_back(SpoolEntry{payload, 0, 0});
    write_security_event_spool_state(paths.dir, state);
}

// Only reads: events stay queued until one of the marks changes them, so a crash during sending
// loses none. An event still waiting for its retry is passed over and does not hold up those
// behind it.
std::vector<SecurityEventPayload> take_security_event_batch() {
    std::lock_guard guard(spool_lock());
    std::int64_t now = unix_now();
    SpoolState state = read_state_or_set_aside(security_event_spool_paths());
    std::vector<SecurityEventPayload> out;
    for (const auto& e : state.events) {
        if (out.size() == kBatchSize) break;
        if (e.next_attempt_at <= now) out.push_back(e.payload);
    }
    return out;
}

bool mark_security_events_delivered(const std::string& event_id) {
    std::lock_guard guard(spool_lock());
    std::string now = utc_seconds_text(unix_now());
    SpoolPaths paths = security_event_spool_paths();
    SpoolState state = read_state_or_set_aside(paths);
    // An unknown id, perhaps pushed out by overflow during the request, changes nothing and writes
    // no file.
    if (std::erase_if(state.events, [&](const SpoolEntry& e) { return e.payload.event_id == event_id; }) == 0)
        return false;
    state.last_delivery_at = std::move(now);
    // A success clears the earlier error, so the status does not go on showing a problem that has
    // passed.
    state.last_error.reset();
    write_security_event_spool_state(paths.dir, state);
    return true;
}

bool mark_security_events_dropped(const std::string& event_id) {
    std::lock_guard guard(spool_lock());
    SpoolPaths paths = security_event_spool_paths();
    SpoolState state = read_state_or_set_aside(paths);
    auto removed = std::erase_if(state.events, [&](const SpoolEntry& e) { return e.payload.event_id == event_id; });
    if (removed == 0) return false;
    // Adds only as much as still fits, so the total stops at its maximum instead of wrapping.
    std::uint64_t room = UINT64_MAX - state.undelivered_dropped_total;
    state.undelivered_dropped_total += std::min<std::uint64_t>(room, removed);
    write_security_event_spool_state(paths.dir, state);
    return true;
}

std::int64_t security_event_retry_delay(const std::string& event_id, std::uint32_t attempts) {
    // The wait doubles from 5 seconds: attempts 1, 2 and 3 give 5, 10 and 20, attempt 10 gives
    // 2560, and from 11 on 5120 is cut to 3600. Limiting the shift keeps large counts from
    // overflowing.
    std::uint32_t shift = std::min<std::uint32_t>(attempts == 0 ? 0 : attempts - 1, 10);
    std::int64_t base = std::min<std::int64_t>(std::int64_t{5} << shift, 3600);
    std::string bytes = event_id;
    // Adds the count byte by byte, lowest first, so the hash is the same on every machine.
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((attempts >> (8 * i)) & 0xff));
    const std::string hash = digest::sha256(bytes);
    std::uint32_t n = static_cast<unsigned char>(hash[0]) | (std::uint32_t(static_cast<unsigned char>(hash[1])) << 8);
    // Spreads events that failed together. The extra is at most a quarter of the wait and at most
    // 300 seconds: 5 becomes 5 or 6, and 3600 becomes 3600 to 3900. It comes from the id and the
    // count, not from chance, so the same failure always gives the same delay.
    std::int64_t jitter = n % (std::min<std::int64_t>(base / 4, 300) + 1);
    return base + jitter;
}

bool mark_security_events_failed(const std::string& event_id, const std::optional<std::string>& error) {
    std::lock_guard guard(spool_lock());
    std::int64_t now = unix_now();
    SpoolPaths paths = security_event_spool_paths();
    SpoolState state = read_state_or_set_aside(paths);
    auto it = std::find_if(state.events.begin(), state.events.end(),
                           [&](const SpoolEntry& e) { return e.payload.event_id == event_id; });
    if (it == state.events.end()) return false;
    // Counted before the delay is worked out, so a first failure waits 5 or 6 seconds. There is no
    // limit on attempts; an event that keeps failing ends when a pass finds it stale.
    if (it->attempts != UINT32_MAX) ++it->attempts;
    it->next_attempt_at = now + security_event_retry_delay(event_id, it->attempts);
    if (error) state.last_error = *error;
    write_security_event_spool_state(paths.dir, state);
    return true;
}

std::int64_t security_event_next_delay() {
    std::lock_guard guard(spool_lock());
    SpoolState state = read_state_or_set_aside(security_event_spool_paths());
    if (state.events.empty()) return kMaxDelay;
    std::int64_t earliest = state.events.front().next_attempt_at;
    for (const auto& e : state.events) earliest = std::min(earliest, e.next_attempt_at);
    std::int64_t now = unix_now();
    std::int64_t wait = earliest < now ? 0 : earliest - now;
    // An event due in 2 seconds gives 5, one in 40 gives 40, and one in 3900 gives 300. The lower
    // bound keeps the delivery loop from spinning when an event stays due.
    return std::clamp<std::int64_t>(wait, kMinDelay, kMaxDelay);
}

bool security_event_spool_check(const std::string& event_id) {
    std::lock_guard guard(spool_lock());
    SpoolState state = read_state_or_set_aside(security_event_spool_paths());
    return std::any_of(state.events.begin(), state.events.end(),
                       [&](const SpoolEntry& e) { return e.payload.event_id == event_id; });
}

SecurityEventSpoolStatus security_event_spool_status_text() noexcept {
    // Taking the lock can throw too, so it stands inside the try; an exception leaving this
    // noexcept function would end the process.
    try {
        std::lock_guard guard(spool_lock());
        std::int64_t now = unix_now();
        SpoolState state = read_state_or_set_aside(security_event_spool_paths());
        SecurityEventSpoolStatus s;
        s.pending = state.events.size();
        s.retrying = std::count_if(state.events.begin(), state.events.end(),
                                   [](const SpoolEntry& e) { return e.attempts != 0; });
        s.overflow_dropped_total = state.overflow_dropped_total;
        s.undelivered_dropped_total = state.undelivered_dropped_total;
        for (const auto& e : state.events) {
            if (e.next_attempt_at > now) {
                // Years past 9999 do not fit the text's form.
                if (e.next_attempt_at < kLastWritableSecond) s.next_retry_at = utc_seconds_text(e.next_attempt_at);
                break;
            }
        }
        s.last_delivery_at = state.last_delivery_at;
        s.last_error = state.last_error;
        // Comes last because the summary is made from the fields filled above.
        s.summary = spool_status_summary(s);
        return s;
    } catch (...) {
        return unavailable_spool_status();
    }
}

}  // namespace qm::telemetry
