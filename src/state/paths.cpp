/*
 * Resolves the program's per-user paths and keeps two small diagnostics there: a crash marker and
 * an updater trace log. Every path starts from a platform base folder, and a missing base is
 * thrown as an AppError. The path functions let that error through, while the two diagnostic
 * writers swallow it, since they are noexcept. The panic hook ties the marker to a crash by
 * writing it before the earlier hook runs.
 */
#include "state/paths.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "error/app_error.hpp"
#include "platform/dirs.hpp"
#include "platform/env.hpp"
#include "platform/panic.hpp"
#include "state/folders.hpp"

namespace qm::state {
namespace fs = std::filesystem;
namespace {

constexpr const char* kNoConfigDir = "could not resolve OS config dir";
constexpr const char* kNoDataDir = "could not resolve OS data dir";

// Decodes the code point that starts at s[i]; nothing for a malformed sequence.
std::optional<std::pair<char32_t, size_t>> decode_at(std::string_view s, size_t i) {
    auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return std::pair{char32_t(b0), size_t{1}};
    // The lead byte alone gives the length. A continuation byte (0x80 to 0xBF) yields 0, so
    // decoding cannot start in the middle of a character.
    size_t len = b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : b0 >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return std::nullopt;
    // The mask keeps the lead byte's payload bits. For E2 80 89, len is 3, E2 & 0x0F gives 2, and
    // the two 6-bit steps give 0x80 and then 0x2009.
    char32_t cp = b0 & (0x7F >> len);
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return std::pair{cp, len};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Removes Unicode white space at both ends of valid UTF-8 text.
std::string_view trim_white_space(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        auto d = decode_at(s, begin);
        if (!d || !is_white_space(d->first)) break;
        begin += d->second;
    }
    size_t end = s.size();
    while (end > begin) {
        // Going backwards, the start of the last character is found by stepping over its
        // continuation bytes. The decoded length must then reach exactly to end, or trimming
        // stops.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        auto d = decode_at(s, start);
        if (!d || start + d->second != end || !is_white_space(d->first)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

bool updater_trace_enabled() {
    auto value = env::get_utf8("QVX_UPDATER_TRACE");
    if (!value) return false;
    auto v = trim_white_space(*value);
    // The match is exact apart from surrounding white space, so "True" or "On" leaves tracing off.
    return v == "1" || v == "true" || v == "TRUE" || v == "yes" || v == "YES" || v == "on" || v == "ON";
}

}  // namespace

fs::path config_file_path() {
    auto base = dirs::config_dir();
    if (!base) throw AppError::other(kNoConfigDir);
    return *base / "quillmoor" / "config.toml";
}

fs::path crash_marker_path() { return config_file_path().replace_filename("last-run-panicked"); }

void install_panic_hook() {
    // The earlier hook has to be taken before the new one is set, because the new one owns it and
    // calls it.
    auto previous = panic::take_hook();
    panic::set_hook([previous = std::move(previous)](const panic::PanicInfo& info) {
        // The marker comes first, so it exists even if the earlier hook does not return.
        write_crash_marker();
        previous(info);
    });
}

void write_crash_marker() noexcept {
    try {
        fs::path marker = crash_marker_path();
        // The file's existence is the whole message; O_TRUNC leaves it empty however often it is
        // written.
        int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd >= 0) ::close(fd);
    } catch (...) {
    }
}

fs::path program_data_dir() {
    auto base = dirs::data_dir();
    if (!base) throw AppError::other(kNoDataDir);
    return *base / "zorvharbor" / "quillmoor";
}

fs::path app_cache_dir() {
    fs::path dir = program_data_dir() / "cache";
    create_folder_all(dir);
    return dir;
}

fs::path sync_state_dir() {
    fs::path dir = program_data_dir() / "sync";
    // Whatever stands there already (even a file) is left for the callers to trip over.
    create_folder_if_absent(dir);
    return dir;
}

void updater_trace_log(std::string_view message) noexcept {
    try {
        if (!updater_trace_enabled()) return;
        fs::path dir = program_data_dir();
        std::error_code ec;
        // The error code is not examined, because a folder that could not be made shows up as a
        // failed open just below.
        fs::create_directories(dir, ec);
        int fd = ::open((dir / "updater.log").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) return;
        auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count();
        // A clock set before 1970 gives a negative count, which is logged as 0 instead of wrapping
        // to a huge unsigned number.
        std::string line = fmt::format("[{}][pid={}] {}\n", ms < 0 ? std::uint64_t{0} : std::uint64_t(ms),
                                       ::getpid(), message);
        // One write call: an O_APPEND write lands whole after whatever other writers added.
        ssize_t ignored = ::write(fd, line.data(), line.size());
        (void)ignored;
        ::close(fd);
    } catch (...) {
    }
}

}  // namespace qm::state
