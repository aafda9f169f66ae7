#pragma once
// How the front end's published view state and the operation log read and write as JSON: the
// field tables of `McpUiState` and `LogEntry`. The structs live with the bridge's shared state;
// the tables sit here so the state header stays free of the records layer. Include this header
// wherever either record is read or written.
#include "core/records/fields.hpp"
#include "features/bridge/state.hpp"

namespace qm::bridge {

// Every key absent when missing; written with all twelve keys, null for what is absent. The
// positional form needs all twelve elements (null for none).
constexpr auto record_fields(const McpUiState*) {
    using namespace records;
    using S = McpUiState;
    return record<S>("McpUiState",
                     opt("view", &S::view),
                     opt("selected_repo", &S::selected_repo),
                     opt("selected_repo_name", &S::selected_repo_name),
                     opt("current_tab", &S::current_tab),
                     opt("search", &S::search),
                     opt("status_filter", &S::status_filter),
                     opt("log_open", &S::log_open),
                     opt("settings_open", &S::settings_open),
                     opt("help_open", &S::help_open),
                     opt("palette_open", &S::palette_open),
                     opt("batch_running", &S::batch_running),
                     opt("last_updated", &S::last_updated));
}

// `ts` is whatever time stamp the front end sends; the bridge's own entries carry milliseconds
// since the Unix epoch.
constexpr auto record_fields(const LogEntry*) {
    using namespace records;
    using L = LogEntry;
    return record<L>("LogEntry",
                     req("id", &L::id),
                     req("ts", &L::ts),
                     req("repo", &L::repo),
                     req("op", &L::op),
                     req("stage", &L::stage),
                     req("stdout", &L::stdout_text),
                     req("stderr", &L::stderr_text),
                     opt("exit_code", &L::exit_code),
                     opt("error", &L::error));
}

}  // namespace qm::bridge
