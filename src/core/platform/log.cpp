/*
 * Keeps one logger per origin in a shared registry and derives its sinks and level from common
 * state. Initialising and adding or removing a sink change that state under its mutex, then run
 * configure over the existing loggers; a new logger is configured as it is made. A logger fetched
 * before initialisation therefore starts writing once that has happened, without being fetched
 * again.
 */
#include "core/platform/log.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include "core/platform/env.hpp"

namespace qm::log {
namespace {

// Letter case is ignored but blanks are not, so "target= debug" is refused although blanks around
// the whole directive are fine.
std::optional<spdlog::level::level_enum> parse_level(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "off") return spdlog::level::off;
    if (lower == "error") return spdlog::level::err;
    if (lower == "warn") return spdlog::level::warn;
    if (lower == "info") return spdlog::level::info;
    if (lower == "debug") return spdlog::level::debug;
    if (lower == "trace") return spdlog::level::trace;
    return std::nullopt;
}

// Accepts identifier segments joined by "::", where a hyphen may follow the first character.
// "a::b-c" passes; "a:b", "::a" and "a::" do not.
bool valid_target(std::string_view t) {
    if (t.empty()) return false;
    size_t i = 0;
    while (i < t.size()) {
        // one identifier segment
        if (!(std::isalpha(static_cast<unsigned char>(t[i])) || t[i] == '_')) return false;
        while (i < t.size() && (std::isalnum(static_cast<unsigned char>(t[i])) || t[i] == '_' || t[i] == '-')) ++i;
        if (i == t.size()) return true;
        if (t.substr(i, 2) != "::") return false;
        i += 2;
        if (i == t.size()) return false;
    }
    return true;
}

struct State {
    std::mutex mutex;
    bool installed = false;
    // Initialisation replaces this whole list, and until then configure ignores it.
    std::vector<Directive> filter{{"", spdlog::level::info}};
    spdlog::sink_ptr sink;
    std::vector<spdlog::sink_ptr> extra_sinks;
    // The transparent comparison lets logger() search by string_view without building a string.
    // Entries are never removed, which keeps the references it hands out valid.
    std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
};

State& state() {
    static State* s = new State();  // never destroyed: loggers stay usable during exit
    return *s;
}

// Call with the state's mutex held. The sink list is rebuilt from nothing, so repeated calls add
// no duplicates. Logging threads read that list without taking this mutex, which is why sinks may
// change only while no other thread logs.
void configure(spdlog::logger& lg, const State& s) {
    lg.sinks().clear();
    if (s.sink) lg.sinks().push_back(s.sink);
    for (const auto& extra : s.extra_sinks) lg.sinks().push_back(extra);
    // Extra sinks receive nothing before initialisation either, since the level stays off until
    // then.
    lg.set_level(s.installed ? level_for(s.filter, lg.name()) : spdlog::level::off);
    // Trace is the lowest level, so each record written is flushed at once.
    lg.flush_on(spdlog::level::trace);
}

// Takes the mutex itself, which is not recursive: a caller already holding it would deadlock.
bool state_installed() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.installed;
}

}  // namespace

std::optional<std::vector<Directive>> parse_filter(std::string_view text) {
    std::vector<Directive> out;
    if (text.empty()) return std::nullopt;
    size_t start = 0;
    // Equality lets the loop run once more after a trailing comma, so "info," meets an empty part
    // and is refused.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos : comma - start);
        // surrounding blanks are tolerated, an empty directive is not
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (part.empty()) return std::nullopt;
        size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            // Levels are tried first, so a bare "debug" sets the default, while a bare
            // "quillmoor_lib" opens that target at trace.
            if (auto lvl = parse_level(part)) {
                out.push_back({"", *lvl});
            } else if (valid_target(part)) {
                out.push_back({std::string(part), spdlog::level::trace});
            } else {
                return std::nullopt;
            }
        } else {
            auto target = part.substr(0, eq);
            auto lvl = parse_level(part.substr(eq + 1));
            if (!lvl || !valid_target(target)) return std::nullopt;
            out.push_back({std::string(target), *lvl});
        }
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

spdlog::level::level_enum level_for(const std::vector<Directive>& filter, std::string_view origin) {
    const Directive* best = nullptr;
    for (const auto& d : filter) {
        bool matches = d.target.empty() ||
                       (origin.starts_with(d.target) &&
                        (origin.size() == d.target.size() || origin.substr(d.target.size()).starts_with("::")));
        // On equal length the later directive wins: "info,debug" gives debug. The "::" boundary
        // keeps "quillmoor_lib" from matching "quillmoor_library".
        if (matches && (!best || d.target.size() >= best->target.size())) best = &d;
    }
    return best ? best->level : spdlog::level::off;
}

void init_from_env(spdlog::sink_ptr sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.installed) return;
    std::vector<Directive> filter{{"", spdlog::level::info}};
    if (auto rust_log = env::get_utf8("RUST_LOG")) {
        if (auto parsed = parse_filter(*rust_log)) filter = std::move(*parsed);
    }
    s.sink = std::move(sink);
    s.filter = std::move(filter);
    s.installed = true;
    for (auto& [name, lg] : s.loggers) configure(*lg, s);
}

void init_from_env(LogStream stream) {
    // Merely spares building a sink; the overload called at the end decides again under the lock.
    if (state_installed()) return;
    auto no_color = env::get_utf8("NO_COLOR");
    bool colour = !(no_color && !no_color->empty());
    auto mode = colour ? spdlog::color_mode::always : spdlog::color_mode::never;
    spdlog::sink_ptr sink;
    if (stream == LogStream::Stderr) {
        sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(mode);
    } else {
        sink = std::make_shared<spdlog::sinks::stdout_color_sink_mt>(mode);
    }
    // The Z is literal text, so the UTC setting must stay for the times to be true.
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%Y-%m-%dT%H:%M:%S.%fZ %^%l%$ %n: %v",
                                                                     spdlog::pattern_time_type::utc));
    init_from_env(std::move(sink));
}

void add_sink(spdlog::sink_ptr sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.extra_sinks.push_back(std::move(sink));
    for (auto& [name, lg] : s.loggers) configure(*lg, s);
}

void remove_sink(const spdlog::sink_ptr& sink) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    // Erases every occurrence, so a sink added twice goes with one call.
    std::erase(s.extra_sinks, sink);
    for (auto& [name, lg] : s.loggers) configure(*lg, s);
}

spdlog::logger& logger(std::string_view origin) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    auto it = s.loggers.find(origin);
    if (it != s.loggers.end()) return *it->second;
    auto lg = std::make_shared<spdlog::logger>(std::string(origin));
    configure(*lg, s);
    // Taken before the pointer is moved into the map; the logger itself stays where it is.
    auto& ref = *lg;
    s.loggers.emplace(std::string(origin), std::move(lg));
    return ref;
}

}  // namespace qm::log
