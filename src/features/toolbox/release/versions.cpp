/*
 * Parses versions by hand and commit headers by one regular expression, with no file access.
 * `semver_advise` picks a bump level from the commit messages, reads the current version through
 * `parse_semver_core` and `read_piece`, then formats all three candidates and copies one as its
 * recommendation. `commit_lint` stands apart from them: it judges one header line strictly,
 * whereas the advice uses loose text searches, so a message can fail the lint and still raise the
 * level.
 */
#include "features/toolbox/release/versions.hpp"

#include <charconv>

#include <fmt/format.h>

#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::toolbox {
namespace {

std::optional<std::uint32_t> read_piece(std::string_view piece) {
    // `std::from_chars` takes no leading plus, so one is removed here; "+" alone is then empty and
    // refused.
    if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
    if (piece.empty()) return std::nullopt;
    std::uint32_t value = 0;
    auto [end, err] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Demands that the whole piece was consumed: "3rc" stops at "r" and is refused, as is
    // 4294967296, which overflows.
    if (err != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SemverCore> parse_semver_core(std::string_view version) {
    version = utf8::trim_white_space(version);
    while (!version.empty() && version.front() == 'v') version.remove_prefix(1);
    // Cut before splitting, so dots after the dash never count: "v1.2.3-rc.1" becomes "1.2.3".
    version = version.substr(0, version.find('-'));
    std::uint32_t parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const std::size_t dot = version.find('.');
        // The third piece may end the text, but the first two need a dot after them: "1.2" fails
        // here at its second piece.
        if (i < 2 && dot == std::string_view::npos) return std::nullopt;
        auto value = read_piece(version.substr(0, dot));
        if (!value) return std::nullopt;
        parts[i] = *value;
        version = dot == std::string_view::npos ? std::string_view() : version.substr(dot + 1);
    }
    return SemverCore{parts[0], parts[1], parts[2]};
}

SemverAdvice semver_advise(const std::string& current, const std::vector<std::string>& commits) {
    enum class Level { patch, minor, major } level = Level::patch;
    std::string reason = "default patch bump";
    for (const std::string& message : commits) {
        const std::string lower = utf8::ascii_lower(message);
        if (lower.find("breaking change") != std::string::npos || message.find("!:") != std::string::npos) {
            level = Level::major;
            reason = "breaking change found in commits";
            // Nothing outranks major, so the search ends; a minor keeps looking, because a later
            // commit may still be breaking.
            break;
        }
        if (lower.starts_with("feat")) {
            level = Level::minor;
            reason = "feat: in commits";
        }
    }
    const SemverCore v = parse_semver_core(current).value_or(SemverCore{});
    // In 64 bits, so that the highest 32-bit number goes one further instead of round to 0.
    const std::uint64_t major = v.major, minor = v.minor, patch = v.patch;
    SemverAdvice advice;
    advice.current = current;
    advice.next_major = fmt::format("{}.0.0", major + 1);
    advice.next_minor = fmt::format("{}.{}.0", major, minor + 1);
    advice.next_patch = fmt::format("{}.{}.{}", major, minor, patch + 1);
    advice.recommended = level == Level::major   ? advice.next_major
                         : level == Level::minor ? advice.next_minor
                                                 : advice.next_patch;
    advice.reason = std::move(reason);
    return advice;
}

CommitLintResult commit_lint(const std::string& message) {
    CommitLintResult result;
    const std::string_view header = utf8::trim_white_space(std::string_view(message).substr(0, message.find('\n')));
    if (header.empty()) {
        result.reason = "empty header";
        return result;
    }
    // Compiled on the first call and kept. Groups are numbered in order of their opening: 1 type,
    // 2 scope, 3 bang, 4 subject.
    static const regex::Regex form = *regex::Regex::compile(
        "^(?P<type>feat|fix|chore|docs|style|refactor|perf|test|build|ci|revert)(?:\\((?P<scope>[^)]+)\\))?(?P<bang>!)?:"
        "\\s+(?P<subject>.+)$");
    auto groups = form.first_match(header);
    if (!groups) {
        result.reason =
            "expected `type(scope)?: subject` where type is one of "
            "feat/fix/chore/docs/style/refactor/perf/test/build/ci/revert";
        return result;
    }
    // Offsets count from the start of the trimmed header, not of `message`. "feat(ui)!: add tabs"
    // gives "feat", "ui", "!" and "add tabs"; a group that took no part gives nothing.
    auto text = [&](std::size_t i) -> std::optional<std::string> {
        if (i >= groups->size() || !(*groups)[i]) return std::nullopt;
        return std::string(header.substr((*groups)[i]->begin, (*groups)[i]->end - (*groups)[i]->begin));
    };
    result.ok = true;
    result.category = text(1);
    result.scope = text(2);
    result.breaking = text(3).has_value();
    result.subject = text(4);
    return result;
}

}  // namespace qm::toolbox
