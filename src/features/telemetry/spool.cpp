#include "features/telemetry/spool.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <system_error>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/dirs.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "core/config/folders.hpp"

namespace qm::telemetry {
namespace fs = std::filesystem;
namespace {

// Private to the user (0700), as every folder of the program's own.
void create_dir(const fs::path& dir) { state::create_folder_all(dir); }

// The generation a state file name carries.
std::optional<std::uint64_t> generation_of(std::string_view name) {
    constexpr std::string_view prefix = "state-", suffix = ".json";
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

}  // namespace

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
    if (ec) throw AppError::io_errno(ec.value());
    return out;
}

SpoolState read_security_event_spool(const SpoolPaths& paths) {
    create_dir(paths.dir);
    auto files = list_spool_state_files(paths.dir);
    if (!files.empty()) {
        std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [gen, path] : files) {
            try {
                auto text = records::read_store_file(path);
                if (!text) continue;
                auto state = records::from_json<SpoolState>(*text);
                if (state.contract_version != 1 || state.generation != gen) continue;
                state.read_generation = gen;
                state.highest_generation = files.front().first;
                return state;
            } catch (const AppError&) {
            } catch (const records::ReadError&) {
            }
        }
        throw AppError::other("The local security event spool could not be read safely.");
    }

    std::error_code ec;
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
        while (state.events.size() >= paths.capacity) {
            state.events.erase(state.events.begin());
            if (state.overflow_dropped_total != UINT64_MAX) ++state.overflow_dropped_total;
        }
        state.events.push_back(SpoolEntry{std::move(p), 0, 0});
    }
    write_security_event_spool_state(paths.dir, state);
    fs::remove(paths.legacy, ec);
    return state;
}

void write_security_event_spool_state(const fs::path& dir, SpoolState& state) {
    create_dir(dir);
    std::uint64_t base = std::max(state.generation, state.highest_generation);
    std::uint64_t next = base == UINT64_MAX ? base : base + 1;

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

    std::optional<std::uint64_t> predecessor = state.read_generation;
    state.generation = next;
    state.read_generation = next;
    state.highest_generation = next;
    try {
        for (const auto& [gen, path] : list_spool_state_files(dir)) {
            if (gen == next || (predecessor && gen == *predecessor)) continue;
            std::error_code ec;
            fs::remove(path, ec);
        }
    } catch (const AppError&) {
    }
}

void recover_security_event_spool() {
    std::lock_guard guard(spool_lock());
    SpoolPaths paths = security_event_spool_paths();
    create_dir(paths.dir);
    // The start-up sweeps the program's other folders; this one lies outside them.
    (void)records::sweep_interrupted_saves(paths.dir, 0);
    (void)read_security_event_spool(paths);
}

}  // namespace qm::telemetry
