/*
 * Runs `git` in a repository, parses its plain-text output and turns it into stash labels,
 * previews, recommendations and settled conflicts. Most questions go through git_out, where a
 * `git` that cannot start looks like empty text; the conflict functions run it directly and let
 * that error reach the caller. Nothing about a repository is kept between calls, so each answer
 * reflects the state at that moment. Applying a conflict therefore classifies the file again
 * instead of relying on an earlier scan, then writes it, asks Git and stages it, in that order.
 */
#include "features/automation/smart/advice.hpp"

#include <filesystem>
#include <utility>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/store.hpp"
#include "features/automation/smart/support.hpp"
#include "git/repo_write/repo_write.hpp"
#include "git/index_lock.hpp"
#include "git/runner.hpp"
#include "git/staging.hpp"
#include "git/stash.hpp"

namespace qm::automation::smart {
namespace fs = std::filesystem;
namespace {

// Standard output of a run, empty when `git` could not be started.
std::string git_out(const std::string& repo, const std::vector<std::string>& args, const git::RunOptions& options = {}) {
    try {
        // The exit code is dropped here, so callers cannot tell a refusal, such as an unknown
        // revision, from an answer with nothing in it. Use this only where empty text is an
        // acceptable answer.
        return git::run_git(repo, args, options).stdout;
    } catch (const AppError&) {
        return {};
    }
}

// A log read in UTF-8, whatever encoding the user's settings would re-encode it to.
git::RunOptions utf8_log() { return {.config = {{"i18n.logOutputEncoding", "UTF-8"}}}; }

// Git reads an argument that begins with "-" as an option, and the revisions checked here are put
// at the start of an argument. Absent and empty values pass. A `head` needs no such check in
// strategy_facts, since there it always follows the base and its dots.
void refuse_option_like(const std::optional<std::string>& value, std::string_view what) {
    if (value && !value->empty() && value->front() == '-')
        throw AppError::invalid(fmt::format("{} must not begin with \"-\": {}", what, *value));
}

}  // namespace

// ---- ticket stash ------------------------------------------------------------------------------

TicketStashSuggestion detect_ticket_label(const std::string& repo) {
    TicketStashSuggestion s;
    // On a detached HEAD this prints the word "HEAD", which has no dash and digits and so matches
    // no ticket.
    s.branch = trimmed(git_out(repo, {"rev-parse", "--abbrev-ref", "HEAD"}));
    // Compiled once, on the first call. It wants at least two characters before the dash, the
    // first a capital letter: "feature/ABC-123-login" gives "ABC-123", while "A-1" and "abc-123"
    // give nothing.
    static const auto pattern = regex::Regex::compile(R"([A-Z][A-Z0-9]+-\d+)");
    if (pattern) {
        std::optional<std::string> first;
        pattern->for_each_match(s.branch, [&](const regex::Match& m) {
            // Later matches are ignored, so a branch naming two tickets is labelled with the
            // leftmost one.
            if (!first) first = s.branch.substr(m.begin, m.end - m.begin);
        });
        if (first) {
            s.detected_ticket = first;
            s.suggested_label = fmt::format("[{}] {}", *first, local_now_label());
        }
    }
    return s;
}

// Label choice goes from the caller's text, to the ticket label, to a plain dated one. A label of
// white space alone counts as absent, but a real one is used untrimmed. The chosen label is
// returned in each result, also when nothing was stashed.
TicketStashResult ticket_stash_apply(const std::string& repo, const std::optional<std::string>& label_override) {
    const TicketStashSuggestion s = detect_ticket_label(repo);
    std::string label;
    if (label_override && !utf8::trim_white_space(*label_override).empty()) label = *label_override;
    else if (s.suggested_label) label = *s.suggested_label;
    else label = fmt::format("Set aside {}", local_now_label());
    // The engine's own stash push (the work tree's one writer puts the tree back), answered in
    // the words `git stash push` prints for each outcome.
    try {
        git::auto_stash(repo, label, true);
    } catch (const AppError& e) {
        // A clean work tree arrives as a Git error, told apart only by its payload being equal to
        // this constant. It is tested before the general case below so that it reads as an
        // ordinary outcome and not as an error text.
        if (e.kind() == ErrorKind::Git && e.payload() == git::kNothingToStashMessage)
            return {false, label, "No local changes to save\n", ""};
        // Git's own refusals (no repository, no first commit, no identity) are an answer for the
        // window to show; a child that cannot start or a file that cannot be written is a failure.
        if (e.kind() != ErrorKind::Git && e.kind() != ErrorKind::RepoNotFound && e.kind() != ErrorKind::Invalid) throw;
        return {false, label, "", e.text() + "\n"};
    }
    // Reads the message back from the newest entry of the stash's reflog, so the answer shows what
    // Git recorded and not just the label passed in. It has to run after the push, or it would
    // name the previous stash.
    const std::string saved = trimmed(git_out(repo, {"log", "-g", "-1", "--format=%gs", "refs/stash"}, utf8_log()));
    return {true, label, fmt::format("Saved working directory and index state {}\n", saved), ""};
}

// ---- pull-request preview ----------------------------------------------------------------------

ai::PrDescriptionDraft pr_update_preview(const std::string& repo, const std::optional<std::string>& base_arg) {
    refuse_option_like(base_arg, "the base");
    // Applies only when the base is absent; an empty string is kept as given.
    const std::string base = base_arg.value_or("origin/main");
    ai::PrDescriptionDraft d;
    d.branch = trimmed(git_out(repo, {"rev-parse", "--abbrev-ref", "HEAD"}));
    // Three dots compare HEAD with its merge base, so changes made on the base since the branch
    // left it are not counted. The log below uses two dots, which for a log means the commits on
    // HEAD that the base lacks.
    const std::string stat = git_out(repo, {"diff", "--shortstat", base + "...HEAD"});
    d.diff_summary = trimmed(stat);
    const std::string log = git_out(repo, {"log", "--no-show-signature", "--pretty=%s", base + "..HEAD"}, utf8_log());
    std::string_view rest = stat;
    // Splits the summary at commas and takes the first word of each piece as its number: "3 files
    // changed, 10 insertions(+), 2 deletions(-)" gives 3, 10 and 2. Git leaves out a part that is
    // zero, and that count then keeps its default.
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string piece = trimmed(rest.substr(0, comma));
        std::size_t w = 0;
        while (w < piece.size() && utf8::white_space_at(piece, w) == 0) ++w;
        const std::string_view word = std::string_view(piece).substr(0, w);
        if (!word.empty()) {
            if (piece.find("file") != std::string::npos) d.file_count = read_count(word);
            else if (piece.find("insertion") != std::string::npos) d.line_count_added = read_count(word);
            else if (piece.find("deletion") != std::string::npos) d.line_count_removed = read_count(word);
        }
        // The last piece has no comma after it. Leaving here also keeps the addition below from
        // wrapping around on npos.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    std::string changes;
    int taken = 0;
    for (std::string_view line : split_lines(log)) {
        // At most 20 commits are listed, newest first as `git log` prints them; the counts above
        // still cover the whole range.
        if (taken++ == 20) break;
        if (!changes.empty()) changes += '\n';
        changes += "- " + trimmed(line);
    }
    d.proposed_description = fmt::format("## Summary\n\nUpdated {} file(s) (+{} / -{}).\n\n## Changes\n{}\n",
                                         d.file_count, d.line_count_added, d.line_count_removed, changes);
    return d;
}

// ---- strategy ----------------------------------------------------------------------------------

namespace {

// Gathers the facts both advisers decide on and leaves `strategy` and `rationale` for them to fill
// in.
StrategyAdvice strategy_facts(const std::string& repo, const std::string& base, const std::string& head) {
    refuse_option_like(base, "the base");
    StrategyAdvice a;
    // With --left-right --count, Git prints the commits only on the base, then those only on the
    // head. "3 5" therefore means 3 behind and 5 ahead; swapping the fields would turn the advice
    // around.
    const std::string counts = git_out(repo, {"rev-list", "--left-right", "--count", base + "..." + head});
    std::vector<std::string> fields;
    std::string_view rest = counts;
    // White-space split by hand. Each round drops the leading space and then one word, so the view
    // shrinks until it is empty; the line break at the end yields no field.
    while (!rest.empty()) {
        std::size_t i = 0;
        while (i < rest.size() && utf8::white_space_at(rest, i) != 0) i += utf8::white_space_at(rest, i);
        rest.remove_prefix(i);
        std::size_t j = 0;
        while (j < rest.size() && utf8::white_space_at(rest, j) == 0) ++j;
        if (j > 0) fields.emplace_back(rest.substr(0, j));
        rest.remove_prefix(j);
    }
    // Without output both counts are 0, which the advisers treat like a branch that has nothing
    // new.
    a.commit_count_behind = fields.size() > 0 ? read_count(fields[0]) : 0;
    a.commit_count_ahead = fields.size() > 1 ? read_count(fields[1]) : 0;
    const auto merges = read_u32(git_out(repo, {"rev-list", "--merges", "--count", base + ".." + head}));
    a.has_merge_commits = merges && *merges > 0;
    // Matches these local names exactly; "origin/main" does not count as shared.
    a.touches_shared_history = base == "main" || base == "master" || base == "develop";
    return a;
}

}  // namespace

// The first matching rule wins. One commit ahead is answered before merges are looked at, and zero
// commits ahead falls to the standard merge. Without merge commits, 7 ahead still gives "merge"
// and 8 gives "squash".
StrategyAdvice merge_strategy_advise(const std::string& repo, const std::string& base, const std::string& head) {
    StrategyAdvice a = strategy_facts(repo, base, head);
    if (a.commit_count_ahead == 1) {
        a.strategy = "merge";
        a.rationale = "Single commit - a fast-forward merge is the safest choice.";
    } else if (a.has_merge_commits) {
        a.strategy = "merge";
        a.rationale = "Merge commits in branch - preserve the merge graph with a no-ff merge.";
    } else if (a.commit_count_ahead < 8) {
        a.strategy = "merge";
        a.rationale = "Standard merge: a merge commit clearly records the integration point.";
    } else {
        a.strategy = "squash";
        a.rationale = "Many small commits without merges - squash-merge keeps base linear.";
    }
    return a;
}

// Unlike the merge advice, merge commits are tested before anything else, because a plain rebase
// flattens them. Size comes before the state of the base: 10 commits on a base that has not moved
// give "squash", not "rebase". The last two rules are reached only with 0 or 2 to 7 commits ahead
// and a base that has moved.
StrategyAdvice rebase_strategy_advise(const std::string& repo, const std::string& base, const std::string& head) {
    StrategyAdvice a = strategy_facts(repo, base, head);
    if (a.has_merge_commits) {
        a.strategy = "merge";
        a.rationale = "Branch contains merge commits already - a rebase would lose merge graph; merge into base instead.";
    } else if (a.commit_count_ahead == 1) {
        a.strategy = "rebase";
        a.rationale = "Single new commit on top of base - clean rebase keeps history linear.";
    } else if (a.commit_count_ahead >= 8) {
        a.strategy = "squash";
        a.rationale = "Many small commits - squashing keeps base history readable.";
    } else if (a.commit_count_behind == 0) {
        a.strategy = "rebase";
        a.rationale = "Base has no new commits since branch diverged - rebase is a no-op fast-forward.";
    } else if (a.touches_shared_history) {
        a.strategy = "rebase";
        a.rationale = "Linear shared base - rebase keeps the line clean.";
    } else {
        a.strategy = "merge";
        a.rationale = "Mixed signals - safe default is a merge commit preserving both lines.";
    }
    return a;
}

// ---- version bump ------------------------------------------------------------------------------

namespace {

// Removes every repeat of `c` from the chosen ends. The result is a view into the argument, so
// callers copy it into a string before they overwrite the text it came from.
std::string_view strip_chars(std::string_view s, char c, bool leading, bool trailing) {
    while (leading && !s.empty() && s.front() == c) s.remove_prefix(1);
    while (trailing && !s.empty() && s.back() == c) s.remove_suffix(1);
    return s;
}

}  // namespace

// Finds the version by file name and by scanning lines, without a JSON or TOML parser. A missing,
// unreadable or non-UTF-8 file and a name it does not know all give nullopt. In JSON and TOML
// files the first line that yields a value wins, whatever object or table it stands in.
std::optional<std::string> read_version_from_file(const fs::path& path) {
    std::optional<std::string> text;
    try {
        text = records::read_store_file(path);
    } catch (const AppError&) {
        return std::nullopt;
    }
    if (!text || !utf8::is_valid(*text)) return std::nullopt;
    const std::string name = path.filename().string();
    // The whole file is the version here, so a blank file gives an empty string and not nullopt.
    if (name == "VERSION") return trimmed(*text);
    const bool json = name == "package.json" || name == "tauri.conf.json";
    const bool toml = name.ends_with("Cargo.toml") || name == "pyproject.toml";
    if (!json && !toml) return std::nullopt;
    for (std::string_view raw : split_lines(*text)) {
        const std::string line = trimmed(raw);
        if (json) {
            // The closing quote is part of the test, so a key such as "versionCode" is passed
            // over. The key must begin its line, and the 9 skipped below is the length of the
            // quoted key.
            if (!line.starts_with("\"version\"")) continue;
            const std::string_view rest = std::string_view(line).substr(9);
            const std::size_t colon = rest.find(':');
            if (colon == std::string_view::npos) continue;
            std::string_view value = rest.substr(colon + 1);
            value = value.substr(0, value.find(':'));
            std::string v = trimmed(value);
            // The comma has to go before the quotes, since it stands outside them: `"1.2.3",`
            // becomes `"1.2.3"` and then `1.2.3`. The other way round, the closing quote would
            // stay.
            v = trimmed(strip_chars(v, ',', false, true));
            v = std::string(strip_chars(v, '"', true, true));
            if (!v.empty()) return v;
        } else {
            if (!line.starts_with("version")) continue;
            std::string v = trimmed(std::string_view(line).substr(7));
            v = trimmed(strip_chars(v, '=', true, false));
            v = std::string(strip_chars(strip_chars(v, '"', true, true), '\'', true, true));
            // Requiring a digit skips lines that merely begin with the same word. `version =
            // "0.4.1"` gives 0.4.1, while `version.workspace = true` leaves `.workspace = true`
            // and the search goes on.
            if (!v.empty() && v.front() >= '0' && v.front() <= '9') return v;
        }
    }
    return std::nullopt;
}

// Splits at the first two dots only, so the third part keeps the rest. "1.2.3-beta.4" gives 1, 2
// and "3-beta.4", whose leading digits make a patch bump 1.2.4; the suffix is dropped. A missing
// patch counts as 0, so "1.2" becomes 1.2.1. A bump other than "major" or "minor" is treated as a
// patch.
std::string bump_semver(std::string_view current, std::string_view bump) {
    std::vector<std::string_view> parts;
    std::string_view rest = current;
    for (int i = 0; i < 2; ++i) {
        const std::size_t dot = rest.find('.');
        if (dot == std::string_view::npos) break;
        parts.push_back(rest.substr(0, dot));
        rest.remove_prefix(dot + 1);
    }
    parts.push_back(rest);
    auto value = [](std::string_view part) -> std::uint32_t {
        std::size_t n = 0;
        while (n < part.size() && part[n] >= '0' && part[n] <= '9') ++n;
        return read_u32(part.substr(0, n)).value_or(0);
    };
    // Parts are read as 32-bit numbers but held in 64 bits, so adding one to the largest of them
    // cannot wrap to 0.
    std::uint64_t major = value(parts[0]);
    std::uint64_t minor = parts.size() > 1 ? value(parts[1]) : 0;
    std::uint64_t patch = parts.size() > 2 ? static_cast<std::uint64_t>(value(parts[2])) + 1 : 1;
    if (bump == "major") return fmt::format("{}.0.0", major + 1);
    if (bump == "minor") return fmt::format("{}.{}.0", major, minor + 1);
    return fmt::format("{}.{}.{}", major, minor, patch);
}

// Weighs two kinds of evidence, the commit subjects and the number of changed files, and the
// stronger one decides the bump. If Git cannot resolve the range, for instance when HEAD~10
// reaches past the first commit, both are empty and the advice is a patch.
VersionBumpAdvice version_bump_advise(const std::string& repo, const std::optional<std::string>& base_ref) {
    refuse_option_like(base_ref, "the base revision");
    const std::string range = base_ref.value_or("HEAD~10") + "..HEAD";
    const std::string log = git_out(repo, {"log", "--pretty=%s", range});
    // Looks through all subjects at once. "!:" catches the conventional mark for a breaking
    // change, as in "feat!: drop the old format" or "fix(api)!: rename".
    const bool breaking = log.find("breaking change") != std::string::npos || log.find("!:") != std::string::npos;
    bool feat = false;
    bool fix = false;
    for (std::string_view line : split_lines(log)) {
        feat = feat || line.starts_with("feat") || line.find("feat:") != std::string_view::npos;
        fix = fix || line.starts_with("fix") || line.find("fix:") != std::string_view::npos;
    }
    VersionBumpAdvice a;
    if (breaking) a.signals.push_back("breaking change keyword");
    if (feat) a.signals.push_back("feat: lines present");
    if (fix) a.signals.push_back("fix: lines present");
    const auto stat_lines = split_lines(git_out(repo, {"diff", "--stat", range}));
    std::uint32_t files = 0;
    if (!stat_lines.empty()) {
        // The last line of --stat is the summary, "12 files changed, ...", and its first word is
        // the count; the lines before it describe single files.
        std::string_view last = stat_lines.back();
        std::size_t i = 0;
        while (i < last.size() && utf8::white_space_at(last, i) != 0) i += utf8::white_space_at(last, i);
        std::size_t j = i;
        while (j < last.size() && utf8::white_space_at(last, j) == 0) ++j;
        files = read_count(last.substr(i, j - i));
    }
    if (files > 30) a.signals.push_back(fmt::format("{} files changed", files));
    // File count alone can raise the bump: 21 to 80 files make it at least minor, more than 80
    // major. The signal above starts at 31, so 25 files without a "feat" line give a minor bump
    // with no signal listed.
    a.bump = (breaking || files > 80) ? "major" : (feat || files >= 21) ? "minor" : "patch";
    static constexpr std::string_view kFiles[] = {"package.json", "Cargo.toml", "src-tauri/Cargo.toml",
                                                  "src-tauri/tauri.conf.json", "pyproject.toml", "VERSION"};
    // Order is priority: the first file that yields a version is used. One that exists without a
    // readable version does not stop the search, so a workspace manifest falls through to the next
    // name.
    for (auto rel : kFiles) {
        const fs::path p = fs::path(repo) / std::string(rel);
        std::error_code ec;
        if (!fs::exists(p, ec)) continue;
        if (auto v = read_version_from_file(p)) {
            a.current = v;
            break;
        }
    }
    a.suggested = a.current ? bump_semver(*a.current, a.bump)
                            : (a.bump == "major" ? "1.0.0" : a.bump == "minor" ? "0.1.0" : "0.0.1");
    // The order follows the strength of the evidence. The last branch is left for bumps decided by
    // size alone, so 25 files without "feat" read "25 files changed -> minor bump."
    if (breaking) a.rationale = "Breaking change keyword in commit log -> major bump.";
    else if (feat && a.bump == "minor") a.rationale = "feat: commits present -> minor bump.";
    else if (a.bump == "patch") a.rationale = "Only patches / fixes detected -> patch bump.";
    else a.rationale = fmt::format("{} files changed -> {} bump.", files, a.bump);
    return a;
}

// ---- conflicts ---------------------------------------------------------------------------------

namespace {

// Seven is Git's default marker length. Only the first seven characters are compared, so a label
// after them, or a longer run, still matches.
bool starts_with_seven(std::string_view line, char c) {
    if (line.size() < 7) return false;
    for (int i = 0; i < 7; ++i)
        if (line[static_cast<std::size_t>(i)] != c) return false;
    return true;
}

// Joins the words with single spaces, line breaks included, so sides that differ only in
// indentation or wrapping compare equal. Space inside an expression still matters: "a+b" is one
// word and "a + b" is three.
std::string normalized_words(std::string_view side) {
    std::string out;
    std::size_t i = 0;
    while (i < side.size()) {
        while (i < side.size() && utf8::white_space_at(side, i) != 0) i += utf8::white_space_at(side, i);
        std::size_t j = i;
        while (j < side.size() && utf8::white_space_at(side, j) == 0) ++j;
        if (j > i) {
            if (!out.empty()) out += ' ';
            out.append(side.substr(i, j - i));
        }
        i = j;
    }
    return out;
}

// One conflict with the lines of its two sides, markers left out. The views point into the text
// being classified and must not outlive it.
struct Block {
    std::size_t open = 0;   // line index of the opening marker
    std::size_t close = 0;  // line index of the closing marker, or the line count when unclosed
    std::vector<std::string_view> first;
    std::vector<std::string_view> second;
};

}  // namespace

// Works in three passes: collect the blocks, judge each one, then rebuild the text. It is all or
// nothing, since a single block whose words differ leaves `settled` empty for the whole file. Text
// without an opening marker is "no-conflict" and has no settled text either.
ClassifiedConflict classify_conflict_text(std::string_view text) {
    const auto lines = split_lines(text);
    // Each line's own ending as the file has it ("\r\n", "\n", or none for a last line without one),
    // so the settled text keeps the file's line ends.
    std::vector<std::string_view> endings;
    {
        std::size_t at = 0;
        for (std::string_view line : lines) {
            // The pointer difference relies on split_lines returning views into `text` itself;
            // copies would make the offset meaningless.
            at = static_cast<std::size_t>(line.data() - text.data()) + line.size();
            std::string_view end = text.substr(at, text.compare(at, 2, "\r\n") == 0 ? 2 : (at < text.size() ? 1 : 0));
            endings.push_back(end);
        }
    }
    std::vector<Block> blocks;
    std::vector<std::vector<std::size_t>> first_sides;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!starts_with_seven(lines[i], '<')) continue;
        Block b;
        b.open = i;
        std::vector<std::size_t> first_index;
        bool second = false;
        std::size_t j = i + 1;
        for (; j < lines.size(); ++j) {
            if (starts_with_seven(lines[j], '>')) break;
            if (starts_with_seven(lines[j], '=')) {
                second = true;
                continue;
            }
            if (second) {
                b.second.push_back(lines[j]);
            } else {
                b.first.push_back(lines[j]);
                // Line numbers are kept beside the text so that the rebuild can find each line's
                // own ending again.
                first_index.push_back(j);
            }
        }
        b.close = j;
        blocks.push_back(std::move(b));
        first_sides.push_back(std::move(first_index));
        // Continues after the closing marker, so the lines of a block are not searched for another
        // opening one.
        i = j;
    }
    if (blocks.empty()) return {std::nullopt, "no-conflict"};
    auto joined = [](const std::vector<std::string_view>& side) {
        std::string s;
        for (std::size_t k = 0; k < side.size(); ++k) {
            if (k) s += '\n';
            s.append(side[k]);
        }
        return s;
    };
    std::string kind;
    for (const Block& b : blocks) {
        const std::string a = joined(b.first);
        const std::string c = joined(b.second);
        // Sides are joined without their line endings, so CRLF against LF alone still counts as
        // "identical".
        if (a == c) kind = "identical";
        else if (normalized_words(a) == normalized_words(c)) kind = "whitespace";
        else return {std::nullopt, "complex"};
    }
    std::string settled;
    auto keep = [&](std::size_t k) {
        settled.append(lines[k]);
        settled.append(endings[k]);
    };
    std::size_t next = 0;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        for (; next < blocks[n].open; ++next) keep(next);
        for (std::size_t k : first_sides[n]) keep(k);
        next = blocks[n].close + 1;
    }
    for (; next < lines.size(); ++next) keep(next);
    return {settled, kind};
}

// Changes nothing; it reports what conflict_auto_apply could settle. A path that cannot be read,
// or is not there, is left out without ending the scan.
std::vector<AutoConflictEntry> conflict_auto_scan(const std::string& repo) {
    // NUL-separated, so a path with a space or a non-ASCII letter comes back as it is rather
    // than quoted (a quoted path names no file).
    const git::GitOutput status = git::run_git(repo, {"status", "--porcelain=v1", "-z"});
    std::vector<AutoConflictEntry> out;
    std::string_view rest = status.stdout;
    bool origin_follows = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\0');
        const std::string_view entry = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // A rename or copy is followed by the path it came from, which is no entry of its own.
        if (std::exchange(origin_follows, false)) continue;
        // An entry is two status letters, a space and the path; this keeps the indexing below
        // within bounds.
        if (entry.size() < 3) continue;
        if (entry[0] == 'R' || entry[0] == 'C') origin_follows = true;
        const std::string_view code = entry.substr(0, 3);
        // Takes paths changed, added or deleted on both sides. Other unmerged states, such as
        // changed on one side and deleted on the other, are not listed.
        if (code != "UU " && code != "AA " && code != "DD ") continue;
        const std::string path(entry.substr(3));
        std::optional<std::string> text;
        try {
            text = git::read_inside_repo(repo, path);
        } catch (const AppError&) {
            continue;
        }
        if (!text) continue;
        const ClassifiedConflict c = classify_conflict_text(*text);
        out.push_back({path, c.kind, c.settled.has_value(),
                       c.settled.value_or("(complex conflict; manual resolution needed)")});
    }
    return out;
}

AutoConflictApplyResult conflict_auto_apply(const std::string& repo, const std::string& path) {
    const std::optional<std::string> text = git::read_inside_repo(repo, path);
    // A missing file is an error here, although the scan passes over it, because the caller asked
    // for this very path.
    if (!text) throw AppError::io_errno(ENOENT);
    const ClassifiedConflict c = classify_conflict_text(*text);
    if (!c.settled) return {path, false, c.kind};
    // Written through the path gate: never a file of the Git folder, by name, through a link or
    // through a hard link.
    git::write_inside_repo(repo, path, *c.settled);
    // A path Git would not stage is not settled: its refusal is the answer, never "applied". Git's
    // add is only asked (a dry run stages nothing); what is staged is read through the path gate,
    // never by the name again: git reading it would follow a folder swapped for a link meanwhile
    // and stage what the link names.
    const git::GitOutput added = git::run_git_on_index(repo, {"add", "--dry-run", "--", path});
    // The settled text is already on disk at this point, so a refusal leaves the file rewritten
    // but not staged by this call.
    if (added.exit_code != 0) {
        std::string_view why = utf8::trim_white_space(added.stderr);
        throw AppError::git(std::string(why.empty() ? "git add failed" : why));
    }
    git::stage_paths(repo, {path});
    return {path, true, c.kind};
}

}  // namespace qm::automation::smart
