/*
 * Runs `git` and turns its text output into records, keeps the list of recently closed tabs in the
 * interface preferences, and classifies pasted or dropped text. Blame and rename detection each
 * pair a function that runs `git` with a parser that sees only text, so the parsers work without a
 * repository. The closed tabs are the only state shared between calls, and each change to them
 * goes through `change_ux_prefs`.
 */
#include "features/analytics/ux/ux_helpers.hpp"

#include <ctime>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "features/analytics/git_text.hpp"
#include "git/diff.hpp"
#include "git/runner.hpp"

namespace qm::analytics {
namespace {

// "%Y-%m-%d" of a positive Unix time in UTC; "" otherwise.
std::string utc_date(std::int64_t t) {
    // Zero is also what the blame parser holds when it found no readable author time, so an
    // unknown date comes out empty instead of as 1970-01-01.
    if (t <= 0) return {};
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    if (!gmtime_r(&tt, &tm)) return {};
    char buf[32];
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm) == 0) return {};
    return buf;
}

// An optional sign and digits; anything unreadable counts as 0.
std::int64_t signed_or_zero(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+') || text.starts_with('-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // The limit of INT64_MAX keeps both the cast and the negation below in range. "-120" gives
    // -120 and "abc" gives 0.
    auto v = parse_plus_decimal(text, static_cast<std::uint64_t>(INT64_MAX));
    if (!v) return 0;
    return negative ? -static_cast<std::int64_t>(*v) : static_cast<std::int64_t>(*v);
}

UxDropAction drop(std::string action, std::string note) { return {std::move(action), std::move(note)}; }

// True for empty text as well, so the caller checks the length first.
bool all_hex(std::string_view t) {
    for (char c : t)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

}  // namespace

void closed_tabs_push(const std::string& repo, const std::string& tab, std::int64_t now) {
    change_ux_prefs([&](UxPrefsFile& p) {
        // The newest goes to the front, so the resize cuts the oldest: with 25 tabs stored, a push
        // drops the last one. A tab closed twice is listed twice.
        p.recently_closed.insert(p.recently_closed.begin(), ClosedTab{repo, tab, now});
        if (p.recently_closed.size() > kClosedTabsKept) p.recently_closed.resize(kClosedTabsKept);
    });
}

std::optional<ClosedTab> closed_tabs_pop() {
    std::optional<ClosedTab> removed;
    change_ux_prefs([&](UxPrefsFile& p) {
        // Clears what an earlier run of this callback may have taken, so the result always matches
        // the list this run saw.
        removed.reset();
        if (p.recently_closed.empty()) return;
        // Copied out before the erase, which would invalidate the reference.
        removed = p.recently_closed.front();
        p.recently_closed.erase(p.recently_closed.begin());
    });
    return removed;
}

std::vector<ClosedTab> closed_tabs_list() { return ux_prefs().recently_closed; }

std::vector<UxQuickSwitchItem> quick_switch_index(const std::string& repo) {
    std::vector<UxQuickSwitchItem> items;
    // A tab cannot occur in a ref name, so it separates name and date without doubt. `--no-column`
    // keeps one branch per line whatever the user's column setting.
    auto branches = git::run_git(repo, {"branch", "--no-column", "--format=%(refname:short)\t%(committerdate:relative)"});
    if (succeeded(branches)) {
        for (std::string_view line : output_lines(branches.stdout)) {
            const auto pieces = split_all(line, '\t');
            items.push_back({"branch", std::string(trimmed(pieces[0])), pieces.size() > 1 ? std::string(pieces[1]) : ""});
        }
    }
    auto tags = git::run_git(repo, {"tag", "--no-column", "--sort=-creatordate"});
    if (succeeded(tags)) {
        auto lines = output_lines(tags.stdout);
        // The tags arrive newest first, so cutting the tail keeps the newest 50.
        if (lines.size() > 50) lines.resize(50);
        for (std::string_view line : lines) {
            std::string_view name = trimmed(line);
            if (!name.empty()) items.push_back({"tag", std::string(name), ""});
        }
    }
    auto log = git::run_git(repo, {"log", "--no-show-signature", "--pretty=%h%x09%s", "-n", "20"}, plain_read_options());
    if (succeeded(log)) {
        for (std::string_view line : output_lines(log.stdout)) {
            // Splits at the first tab only, so a subject that contains tabs stays whole.
            const std::size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            items.push_back({"commit", std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
        }
    }
    return items;
}

// The first line opens with the commit id, then come "key value" lines, then the source line
// behind a tab. "author " is matched with its space, so "author-mail" is not taken for the name.
// Unknown keys are skipped.
std::optional<UxBlameLine> parse_blame_porcelain(std::string_view output, std::uint32_t line) {
    std::optional<std::string> commit;
    UxBlameLine b;
    std::int64_t author_time = 0;
    for (std::string_view l : output_lines(output)) {
        if (!commit) {
            std::string_view first = l.substr(0, l.find(' '));
            if (!first.empty()) commit = std::string(first);
            continue;
        }
        if (l.starts_with("author ")) b.author = std::string(l.substr(7));
        else if (l.starts_with("author-time ")) author_time = signed_or_zero(l.substr(12));
        else if (l.starts_with("summary ")) b.summary = std::string(l.substr(8));
        else if (l.starts_with('\t')) {
            // The tab marks file content, so source text that reads like "summary x" is never
            // taken for a header. It ends the entry, and only one line is wanted.
            b.content = std::string(l.substr(1));
            break;
        }
    }
    if (!commit) return std::nullopt;
    b.commit = *commit;
    b.date = utc_date(author_time);
    // The number the caller asked for, not the one in the header line.
    b.line_no = line;
    return b;
}

UxBlameLine blame_line_porcelain(const std::string& repo, const std::string& file, std::uint32_t line) {
    const std::uint32_t n = line == 0 ? 1 : line;
    // The work-tree version is read here, through the folders the path gate held, and handed to
    // git as the contents to blame: git reading it by its name would follow a folder swapped for a
    // link to whatever the link names.
    const std::optional<std::string> contents = git::file_bytes_in_workdir(repo, file);
    if (!contents) {
        // Nothing readable at the name: a path HEAD holds was removed or replaced in the work tree;
        // for any other path git's own answer (no such path in HEAD) is given below, from empty
        // contents, so git never reads the name itself.
        auto in_head = git::run_git(repo, {"rev-parse", "--verify", "--quiet", "HEAD:" + file});
        if (succeeded(in_head))
            throw AppError::other(fmt::format("git blame failed: cannot read '{}' in the work tree", file));
    }
    git::RunOptions options = plain_read_options();
    options.input = contents.value_or(std::string());
    auto out = git::run_git(repo, {"blame", "--porcelain", "--contents", "-", fmt::format("-L{},{}", n, n), "--", file},
                            options);
    if (!succeeded(out)) throw AppError::other(fmt::format("git blame failed: {}", trimmed(out.stderr)));
    auto b = parse_blame_porcelain(out.stdout, n);
    // Reached when git succeeded but its output named no commit.
    if (!b) throw AppError::other("no blame entry returned (empty file or out-of-range line)");
    return *b;
}

UxBlameEaster blame_dev_easter(const std::string& repo, const std::string& file, std::uint32_t line) {
    const UxBlameLine b = blame_line_porcelain(repo, file, line);
    UxBlameEaster e;
    e.culprit = b.author;
    e.commit = b.commit;
    e.joke = fmt::format("Looks like {} introduced this in {} ('{}'). Mistakes were made.", b.author,
                         b.commit.substr(0, 7), b.summary);
    e.seed_prompt = fmt::format(
        "Explain why the change in {} commit {} (author {}) may have caused a regression around {}:{}. Suggest a "
        "safer rewrite.",
        repo, b.commit, b.author, file, line);
    return e;
}

// Walks NUL-separated tokens: a rename or copy is a status and two paths, any other entry a status
// and one path. "R087", "old", "new", "M", "file" gives old to new with 87, moves on by 3 to "M",
// then by 2 to the empty token after the last NUL, which is skipped.
std::vector<UxRenamePair> parse_rename_pairs(std::string_view output) {
    std::vector<UxRenamePair> pairs;
    const auto tokens = split_all(output, '\0');
    std::size_t i = 0;
    while (i < tokens.size()) {
        const std::string_view status = tokens[i];
        if (status.empty()) {
            ++i;
            continue;
        }
        if ((status[0] == 'R' || status[0] == 'C') && i + 2 < tokens.size()) {
            // The cap of 255 makes the cast to eight bits lossless; a missing or unreadable score
            // counts as 0.
            const auto score = parse_plus_decimal(status.substr(1), 255);
            pairs.push_back({std::string(tokens[i + 1]), std::string(tokens[i + 2]),
                             static_cast<std::uint8_t>(score.value_or(0))});
            i += 3;
        } else if (status[0] == 'R' || status[0] == 'C') {
            // A record cut short at the end gives no pair; stepping on still ends the loop.
            ++i;
        } else {
            i += 2;
        }
    }
    return pairs;
}

std::vector<UxRenamePair> rename_pairs(const std::string& repo, const std::string& base, const std::string& head) {
    // `base` opens the range argument, so with a leading dash git would read the whole range as an
    // option.
    refuse_option_like_revision("base", base);
    refuse_option_like_revision("head", head);
    auto out = git::run_git(repo, {"diff", "--find-renames", "--name-status", "-z", fmt::format("{}..{}", base, head)});
    if (!succeeded(out)) return {};
    return parse_rename_pairs(out.stdout);
}

std::optional<UxStackFrame> parse_frame_location(std::string_view text) {
    const auto pieces = split_all(text, ':');
    if (pieces.size() < 2) return std::nullopt;
    const std::string_view file = trimmed(pieces[0]);
    if (file.empty() || file.find_first_of("./\\") == std::string_view::npos) return std::nullopt;
    const auto line = parse_u32(trimmed(pieces[1]));
    if (!line) return std::nullopt;
    return UxStackFrame{std::string(file), *line, std::string(text)};
}

std::vector<UxStackFrame> paste_stacktrace(std::string_view text) {
    std::vector<UxStackFrame> frames;
    for (std::string_view raw : output_lines(text)) {
        const std::string_view t = trimmed(raw);
        if (t.empty()) continue;
        if (auto whole = parse_frame_location(t)) {
            frames.push_back(std::move(*whole));
            continue;
        }
        const std::size_t open = t.rfind('('), close = t.rfind(')');
        if (open == std::string_view::npos || close == std::string_view::npos || open >= close) continue;
        if (auto inner = parse_frame_location(t.substr(open + 1, close - open - 1))) {
            // The parser put only the inner text here; the frame should show the full trimmed
            // line.
            inner->frame = std::string(t);
            frames.push_back(std::move(*inner));
        }
    }
    return frames;
}

// The order of the tests matters: a URL also contains slashes, so it must be recognised before the
// path test. The first match decides.
UxDropAction dnd_classify(std::string_view payload, std::string_view surface) {
    const std::string_view t = trimmed(payload);
    if (t.empty()) return drop("noop", "empty payload");
    if (t.starts_with("http://") || t.starts_with("https://") || t.starts_with("git@")) {
        if (t.ends_with(".git") || t.find("/pull/") != std::string_view::npos ||
            t.find("/-/merge_requests/") != std::string_view::npos) {
            return drop("clone", fmt::format("URL detected on surface {}", surface));
        }
        return drop("open_url", "non-clone URL");
    }
    // Seven hex digits or more count as a commit id, so "deadbeef" is one even if a branch bears
    // that name, while "abc123" falls through to the last guess.
    if (t.size() >= 7 && all_hex(t)) {
        if (surface == "history") return drop("checkout_commit", "commit oid on history surface");
        if (surface == "branches") return drop("cherry_pick", "commit oid on branches surface");
        return drop("reveal_commit", "commit oid");
    }
    if (t.find_first_of("/\\") != std::string_view::npos)
        return drop(surface == "changes" ? "stage" : "open_file", "path-like payload");
    // No slash is left at this point: "main" means a checkout on the branches surface and a search
    // elsewhere.
    return drop(surface == "branches" ? "checkout" : "search", "ref-name guess");
}

}  // namespace qm::analytics
