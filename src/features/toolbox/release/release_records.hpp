/*
 * Pairs each plain answer struct with a constexpr `record_fields` overload that ties key names to
 * member pointers. The overload is picked by the type of an unnamed pointer, so no object is
 * needed to ask for a struct's fields. Members that are `std::optional` are listed with `opt`, the
 * rest with `req`. A member added to a struct must be added to its list by hand as well, as
 * nothing here links the two. Several tools fill these structs by position in braces, so
 * reordering members can swap two values of the same type without a compile error.
 */
#pragma once
// The answers of the toolbox's release tools: dependency-bot and release-tool setups, pending
// change notes, version advice, a commit header's lint and a managed Git hook's status. Keys are
// written in declaration order; an absent optional value as null.
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::toolbox {

struct DependencyBotStatus {
    std::string source;  // "renovate", "dependabot", or "none" in the one record for nothing found
    bool config_present = false;
    std::optional<std::string> path;  // relative to the repository

    bool operator==(const DependencyBotStatus&) const = default;
};

constexpr auto record_fields(const DependencyBotStatus*) {
    using namespace records;
    using R = DependencyBotStatus;
    return record<R>("DependencyBotStatus", req("source", &R::source), req("config_present", &R::config_present),
                     opt("path", &R::path));
}

// Filled by `changesets_status`: a note "---\na: minor\n---\nFix x" gives the front matter "a:
// minor" and the body "Fix x", both trimmed. Without an opening and a closing "---" the front
// matter is empty and the whole text is the body.
struct ChangesetEntry {
    // Empty when the name on disk is not UTF-8; the note is still listed.
    std::string file;  // the note's file name
    std::string front_matter;
    std::string body;

    bool operator==(const ChangesetEntry&) const = default;
};

constexpr auto record_fields(const ChangesetEntry*) {
    using namespace records;
    using R = ChangesetEntry;
    return record<R>("ChangesetEntry", req("file", &R::file), req("front_matter", &R::front_matter),
                     req("body", &R::body));
}

struct ReleasePleaseStatus {
    bool config_present = false;
    bool manifest_present = false;
    std::string repo;

    bool operator==(const ReleasePleaseStatus&) const = default;
};

constexpr auto record_fields(const ReleasePleaseStatus*) {
    using namespace records;
    using R = ReleasePleaseStatus;
    return record<R>("ReleasePleaseStatus", req("config_present", &R::config_present),
                     req("manifest_present", &R::manifest_present), req("repo", &R::repo));
}

// `recommended` repeats one of the three next versions. `current` is the caller's text untouched,
// even when it could not be read: "abc" stays "abc" beside a next patch of "0.0.1".
struct SemverAdvice {
    std::string current;
    std::string next_major;
    std::string next_minor;
    std::string next_patch;
    std::string recommended;
    std::string reason;

    bool operator==(const SemverAdvice&) const = default;
};

constexpr auto record_fields(const SemverAdvice*) {
    using namespace records;
    using R = SemverAdvice;
    return record<R>("SemverAdvice", req("current", &R::current), req("next_major", &R::next_major),
                     req("next_minor", &R::next_minor), req("next_patch", &R::next_patch),
                     req("recommended", &R::recommended), req("reason", &R::reason));
}

// `ok` tells which members to read: when true, `category` and `subject` are set and `reason` is
// absent; when false, only `reason` is set.
struct CommitLintResult {
    bool ok = false;
    std::optional<std::string> category;
    std::optional<std::string> scope;
    bool breaking = false;
    std::optional<std::string> subject;
    std::optional<std::string> reason;

    bool operator==(const CommitLintResult&) const = default;
};

constexpr auto record_fields(const CommitLintResult*) {
    using namespace records;
    using R = CommitLintResult;
    return record<R>("CommitLintResult", req("ok", &R::ok), opt("category", &R::category), opt("scope", &R::scope),
                     req("breaking", &R::breaking), opt("subject", &R::subject), opt("reason", &R::reason));
}

struct ManagedHookStatus {
    std::string repo;
    std::string hook;
    // True for a symbolic link too, even one whose target is gone.
    bool installed = false;
    // False for a link whatever it points to, since the marker counts only in a hook that is not a
    // link.
    bool managed = false;
    std::optional<std::string> content_preview;  // none when not installed

    bool operator==(const ManagedHookStatus&) const = default;
};

constexpr auto record_fields(const ManagedHookStatus*) {
    using namespace records;
    using R = ManagedHookStatus;
    return record<R>("ManagedHookStatus", req("repo", &R::repo), req("hook", &R::hook), req("installed", &R::installed),
                     req("managed", &R::managed), opt("content_preview", &R::content_preview));
}

}  // namespace qm::toolbox
