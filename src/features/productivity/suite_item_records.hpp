#pragma once
// The element records of the productivity-suite store ("productivity.json"): sticky notes, the
// digest's mail settings, tracked time, achievements across repositories, yearly summaries,
// palette actions, Stream Deck buttons, the snippet library and file-touch counters. Unlike the
// store around them, these records have required fields; a failing element fails the whole
// store's read. Keys are written in declaration order, an absent optional value as null. Time
// stamps the suite's commands take from the clock are Unix milliseconds.
//
// The digest's mail settings hold no password: a secret for the mail server belongs in the
// credential store, never in this file.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::productivity {

// A sticky note. `repo_path` and `anchor` may be left off the end of the array form.
struct Sticky {
    std::string id;
    std::string body;
    std::string color;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::int64_t created_ts = 0;
    std::int64_t updated_ts = 0;
    std::optional<std::string> repo_path;
    std::optional<std::string> anchor;

    bool operator==(const Sticky&) const = default;
};

constexpr auto record_fields(const Sticky*) {
    using namespace records;
    using R = Sticky;
    return record<R>("Sticky", req("id", &R::id), req("body", &R::body), req("color", &R::color), req("x", &R::x),
                     req("y", &R::y), req("w", &R::w), req("h", &R::h), req("created_ts", &R::created_ts),
                     req("updated_ts", &R::updated_ts), def("repo_path", &R::repo_path), def("anchor", &R::anchor));
}

// The digest's mail settings.
struct DigestSmtp {
    std::string host;
    std::uint16_t port = 0;
    std::string username;
    std::string from_addr;
    std::string to_addr;
    bool use_tls = false;

    bool operator==(const DigestSmtp&) const = default;
};

constexpr auto record_fields(const DigestSmtp*) {
    using namespace records;
    using R = DigestSmtp;
    return record<R>("DigestSmtp", req("host", &R::host), req("port", &R::port), req("username", &R::username),
                     req("from_addr", &R::from_addr), req("to_addr", &R::to_addr), req("use_tls", &R::use_tls));
}

// One tracked stretch of time.
struct TimeSession {
    std::string repo_path;
    std::int64_t started_ts = 0;
    std::int64_t ended_ts = 0;
    std::int64_t seconds = 0;

    bool operator==(const TimeSession&) const = default;
};

constexpr auto record_fields(const TimeSession*) {
    using namespace records;
    using R = TimeSession;
    return record<R>("TimeSession", req("repo_path", &R::repo_path), req("started_ts", &R::started_ts),
                     req("ended_ts", &R::ended_ts), req("seconds", &R::seconds));
}

// One achievement awarded across repositories. `detail` needs its element in the array form.
struct CrossRepoAchievement {
    std::string key;
    std::string label;
    std::int64_t awarded_ts = 0;
    std::optional<std::string> detail;

    bool operator==(const CrossRepoAchievement&) const = default;
};

constexpr auto record_fields(const CrossRepoAchievement*) {
    using namespace records;
    using R = CrossRepoAchievement;
    return record<R>("CrossRepoAchievement", req("key", &R::key), req("label", &R::label),
                     req("awarded_ts", &R::awarded_ts), opt("detail", &R::detail));
}

// A repository or a day with its commit count: a two-element array, the text first.
using CountedName = std::pair<std::string, std::uint32_t>;

// The summary of one year.
struct YearInGit {
    std::int32_t year = 0;
    std::int64_t generated_ts = 0;
    std::uint32_t commits = 0;
    std::uint32_t repos = 0;
    std::vector<CountedName> top_repos;
    std::vector<CountedName> top_days;
    std::uint32_t longest_streak = 0;  // days
    std::string summary_md;

    bool operator==(const YearInGit&) const = default;
};

constexpr auto record_fields(const YearInGit*) {
    using namespace records;
    using R = YearInGit;
    return record<R>("YearInGit", req("year", &R::year), req("generated_ts", &R::generated_ts),
                     req("commits", &R::commits), req("repos", &R::repos), req("top_repos", &R::top_repos),
                     req("top_days", &R::top_days), req("longest_streak", &R::longest_streak),
                     req("summary_md", &R::summary_md));
}

// One command-palette action.
struct PaletteAction {
    std::string id;
    std::string label;
    std::string command;
    std::string description;
    bool enabled = false;

    bool operator==(const PaletteAction&) const = default;
};

constexpr auto record_fields(const PaletteAction*) {
    using namespace records;
    using R = PaletteAction;
    return record<R>("PaletteAction", req("id", &R::id), req("label", &R::label), req("command", &R::command),
                     req("description", &R::description), req("enabled", &R::enabled));
}

// One Stream Deck button. `icon` needs its element in the array form.
struct StreamDeckButton {
    std::string id;
    std::string label;
    std::string command_id;
    std::optional<std::string> icon;

    bool operator==(const StreamDeckButton&) const = default;
};

constexpr auto record_fields(const StreamDeckButton*) {
    using namespace records;
    using R = StreamDeckButton;
    return record<R>("StreamDeckButton", req("id", &R::id), req("label", &R::label),
                     req("command_id", &R::command_id), opt("icon", &R::icon));
}

// One snippet of the snippet library; `tags` must be present even when empty.
struct LibrarySnippet {
    std::string id;
    std::string title;
    std::string language;
    std::string body;
    std::vector<std::string> tags;
    std::int64_t created_ts = 0;
    std::int64_t updated_ts = 0;

    bool operator==(const LibrarySnippet&) const = default;
};

constexpr auto record_fields(const LibrarySnippet*) {
    using namespace records;
    using R = LibrarySnippet;
    return record<R>("LibrarySnippet", req("id", &R::id), req("title", &R::title), req("language", &R::language),
                     req("body", &R::body), req("tags", &R::tags), req("created_ts", &R::created_ts),
                     req("updated_ts", &R::updated_ts));
}

// How often one file was touched, for file suggestions.
struct SmartTouch {
    std::string repo_path;
    std::string rel_path;
    std::int64_t ts = 0;
    std::uint32_t touches = 0;

    bool operator==(const SmartTouch&) const = default;
};

constexpr auto record_fields(const SmartTouch*) {
    using namespace records;
    using R = SmartTouch;
    return record<R>("SmartTouch", req("repo_path", &R::repo_path), req("rel_path", &R::rel_path), req("ts", &R::ts),
                     req("touches", &R::touches));
}

}  // namespace qm::productivity
