#pragma once
// Process-wide logging to standard output with a level filter taken from RUST_LOG.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

namespace qm::log {

struct Directive {
    std::string target;  // empty: applies to every origin
    spdlog::level::level_enum level;
};

// Parses filter directives ("info", "quillmoor_lib=debug,warn", ...). Nothing when any part is
// not accepted: the whole value is then refused.
std::optional<std::vector<Directive>> parse_filter(std::string_view text);

// The level a filter gives an origin: the longest matching target wins, "off" when none matches.
spdlog::level::level_enum level_for(const std::vector<Directive>& filter, std::string_view origin);

// Installs the process-wide writer: filter from RUST_LOG ("info" when absent or refused),
// colour unless NO_COLOR holds non-empty text. A second call is ignored.
// Standard error serves programs whose standard output carries data (the headless driver).
enum class LogStream { Stdout, Stderr };
void init_from_env(LogStream stream = LogStream::Stdout);
// The same with `sink` as the process-wide writer (a helper process hands its records to the
// program that started it that way).
void init_from_env(spdlog::sink_ptr sink);

// Sends every record that passes the filter to `sink` as well as to the process-wide writer.
// Tests capture log lines with it; add and remove sinks only while no other thread logs.
void add_sink(spdlog::sink_ptr sink);
void remove_sink(const spdlog::sink_ptr& sink);

// The logger of one origin ("quillmoor_lib::app", ...); works before init (writes nothing).
spdlog::logger& logger(std::string_view origin);

}  // namespace qm::log
