/*
 * Scans a repository's source files line by line for marker words and reports the finds with a
 * Markdown summary. scan_release_blockers drives the work: it walks the files, hands each line to
 * release_blocker_in_line and adds the file and line number that function leaves unset. The
 * summary is built last, since it counts the finished list.
 */
#include "features/ai/assist/release_blockers.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "features/ai/assist/repo_source_files.hpp"

namespace qm::ai {
namespace {

// The marker word alone: the text after it is picked by hand below, the same way the pattern
// "[:\s\-]*([^\r\n]*)" would take it.
const regex::Regex& marker_word() {
    static const regex::Regex re =
        std::move(regex::Regex::compile(R"((?i)\b(?:TODO|FIXME|XXX|WIP|DO\s*NOT\s*MERGE|DONOTMERGE)\b)").value());
    return re;
}

}  // namespace

std::optional<ReleaseBlocker> release_blocker_in_line(std::string_view line) {
    std::optional<regex::Match> first;
    marker_word().for_each_match(line, [&](const regex::Match& m) {
        if (!first) first = m;
    });
    if (!first) return std::nullopt;
    ReleaseBlocker blocker;
    blocker.kind = utf8::to_upper(line.substr(first->begin, first->end - first->begin));
    // "do not merge" becomes DO_NOT_MERGE while "donotmerge" becomes DONOTMERGE, so the summary
    // counts them as two kinds.
    std::ranges::replace(blocker.kind, ' ', '_');
    std::size_t at = first->end;
    // Skips any mix of colons, hyphens and white space after the marker: "WIP - : parser" leaves
    // "parser". A marker at the end of the line leaves an empty text.
    while (at < line.size()) {
        if (line[at] == ':' || line[at] == '-') {
            ++at;
        } else if (auto ws = utf8::white_space_at(line, at)) {
            at += ws;
        } else {
            break;
        }
    }
    auto rest = line.substr(at);
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    blocker.text = std::string(utf8::trim_white_space(rest));
    return blocker;
}

std::string release_blockers_summary(const std::string& repo, const std::vector<ReleaseBlocker>& blockers) {
    std::string out = fmt::format("# Release blockers in {}\n\n", repo);
    if (blockers.empty()) return out + "None found.\n";
    out += fmt::format("Found {} markers across the working tree.\n\n", blockers.size());
    std::map<std::string, std::size_t> counts;  // kinds in ascending byte order
    for (const auto& b : blockers) ++counts[b.kind];
    for (const auto& [kind, count] : counts) out += fmt::format("- {} x {}\n", count, kind);
    out += "\n";
    // The counts above cover every blocker passed in, the list only the first 40: with 60 finds
    // the header says 60 and 40 lines follow.
    for (std::size_t i = 0; i < blockers.size() && i < kReleaseBlockerSummaryLimit; ++i) {
        const auto& b = blockers[i];
        out += fmt::format("- `{}:{}` {}: {}\n", b.file, b.line, b.kind, b.text);
    }
    return out;
}

ReleaseBlockersReport scan_release_blockers(const std::string& repo) {
    struct stat st{};
    // Checked up front because the walk returns an empty list for a root it cannot resolve, which
    // would read as "None found."
    if (::stat(repo.c_str(), &st) != 0) throw AppError::repo_not_found(repo);
    ReleaseBlockersReport report{repo, {}, {}};
    auto& blockers = report.blockers;
    for (const auto& file : walk_source_files(repo, kReleaseBlockerFileSizeLimit)) {
        if (blockers.size() >= kReleaseBlockerLimit) break;
        const auto text = read_source_text(file, kReleaseBlockerFileSizeLimit);
        // A file that cannot be read, has grown past the limit or is not valid UTF-8 is passed
        // over without an error.
        if (!text) continue;
        const auto lines = text_lines(*text);
        for (std::size_t i = 0; i < lines.size() && blockers.size() < kReleaseBlockerLimit; ++i) {
            auto found = release_blocker_in_line(lines[i]);
            if (!found) continue;
            found->file = file.rel;
            std::ranges::replace(found->file, '\\', '/');
            found->file = utf8::lossy(found->file);
            found->line = static_cast<std::uint32_t>(i + 1);
            blockers.push_back(std::move(*found));
        }
    }
    report.summary_markdown = release_blockers_summary(repo, blockers);
    return report;
}

}  // namespace qm::ai
