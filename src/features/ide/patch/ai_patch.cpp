/*
 * Turns an assistant's reply into parsed hunks and applies them to one file's text, all in memory.
 * The intended path is extract_ai_patch_text, then parse_ai_patch, then apply_patch_hunks per file
 * section; parsing moves one shared line index forward through nested loops. Parsed sections own
 * their strings, while the helpers pass views that are valid only as long as the text they were
 * cut from. Any misfit throws, so a caller gets either a complete new text or none.
 */
#include "features/ide/patch/ai_patch.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "core/error/app_error.hpp"
#include "core/platform/utf8.hpp"
#include "features/ide/workspace_scan.hpp"

namespace qm::ide {
namespace {

constexpr std::string_view kFence = "```";

// Being noreturn lets callers use the checked value right after the call, and lets the switch in
// parse_hunk leave its kind unset in the default case.
[[noreturn]] void refuse(std::string message) { throw AppError::invalid(std::move(message)); }

// Only ASCII is tested, without the locale, so the bytes of a multi-byte UTF-8 character never
// split a word.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The words of a text split at white space.
std::vector<std::string_view> words_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_ascii_space(text[i])) ++i;
        // Leading, trailing and repeated white space gives no empty words. The views point into
        // the argument.
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// An optional "+" and ASCII digits that fit in 32 bits.
std::optional<std::uint32_t> read_number(std::string_view text) {
    // std::from_chars does not accept a leading "+", so one is removed here; "++3" still fails the
    // digit test.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow: "4294967296" is one past the 32-bit limit and yields
    // nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    for_each_line(text, [&](std::string_view line, std::uint32_t) { out.push_back(line); });
    return out;
}

// A hunk ends at the next hunk, the next file header or the next git section. A context line
// holding "@@" does not match, since it begins with its space marker.
bool ends_hunk(std::string_view line) {
    return (line.size() >= 2 && line.starts_with("@@")) || line.starts_with("--- ") || line.starts_with("diff --git ");
}

// The hunk whose header is lines[at]; `at` is left on the line that ended it.
AiPatchHunk parse_hunk(const std::vector<std::string_view>& lines, std::size_t& at) {
    const std::string_view header = lines[at];
    // The search starts behind the opening "@@". For "@@ -1,2 +1,3 @@ f()" it stops at index 13,
    // leaving the words "-1,2" and "+1,3"; text after the closing marker is kept only in the
    // header.
    const std::size_t close = header.find("@@", 2);
    if (close == std::string_view::npos) refuse(fmt::format("invalid AI patch hunk header '{}'", header));
    const std::vector<std::string_view> words = words_of(header.substr(2, close - 2));
    if (words.empty()) refuse("AI patch hunk is missing old range");
    if (words.size() < 2) refuse("AI patch hunk is missing new range");
    AiPatchHunk hunk;
    hunk.header = std::string(header);
    std::tie(hunk.old_start, hunk.old_count) = parse_hunk_range(words[0], '-');
    std::tie(hunk.new_start, hunk.new_count) = parse_hunk_range(words[1], '+');
    // Stepping over the header first means that the caller's loop moves on even when the hunk has
    // no body.
    for (++at; at < lines.size() && !ends_hunk(lines[at]); ++at) {
        const std::string_view line = lines[at];
        // The marker is dropped, not recorded: whether the result ends with a line end is decided
        // in apply_patch_hunks from the file's text.
        if (line.starts_with("\\ No newline at end of file")) continue;
        // A line without any marker character is taken as an empty context line, as when the
        // single space was trimmed away.
        if (line.empty()) {
            hunk.lines.push_back({AiPatchLine::Kind::Context, {}});
            continue;
        }
        AiPatchLine::Kind kind;
        switch (line.front()) {
        case ' ': kind = AiPatchLine::Kind::Context; break;
        case '+': kind = AiPatchLine::Kind::Added; break;
        case '-': kind = AiPatchLine::Kind::Removed; break;
        default: refuse(fmt::format("AI patch hunk has invalid line '{}'", line));
        }
        hunk.lines.push_back({kind, std::string(line.substr(1))});
    }
    return hunk;
}

}  // namespace

// Counted from the parsed lines, not taken from new_count, which also covers context lines.
std::uint32_t AiPatchHunk::additions() const {
    return static_cast<std::uint32_t>(
        std::count_if(lines.begin(), lines.end(), [](const AiPatchLine& l) { return l.kind == AiPatchLine::Kind::Added; }));
}

std::uint32_t AiPatchHunk::deletions() const {
    return static_cast<std::uint32_t>(std::count_if(
        lines.begin(), lines.end(), [](const AiPatchLine& l) { return l.kind == AiPatchLine::Kind::Removed; }));
}

std::string extract_ai_patch_text(std::string_view raw) {
    std::string text(raw);
    // Done before anything is searched, so the lines compared later carry no "\r" from CRLF line
    // ends.
    utf8::replace_all(text, "\r\n", "\n");
    const std::string_view all = text;
    if (std::size_t open = all.find(kFence); open != std::string_view::npos) {
        std::string_view rest = all.substr(open + kFence.size());
        // Drops the rest of the opening fence line, such as the word "diff" after the backticks.
        if (std::size_t nl = rest.find('\n'); nl != std::string_view::npos) rest.remove_prefix(nl + 1);
        if (std::size_t close = rest.find(kFence); close != std::string_view::npos) {
            std::string_view candidate = utf8::trim_white_space(rest.substr(0, close));
            // Only the first block is tried. If it is unclosed or holds no "@@", the whole text is
            // used, and parse_ai_patch skips the prose in front of the first "--- " line. The
            // result is a copy because the views point into the local text.
            if (candidate.find("@@") != std::string_view::npos) return std::string(candidate);
        }
    }
    std::string_view whole = utf8::trim_white_space(all);
    if (whole.find("@@") != std::string_view::npos) return std::string(whole);
    refuse("AI patch must contain a unified diff hunk");
}

std::vector<AiPatchFile> parse_ai_patch(std::string_view patch) {
    const std::vector<std::string_view> lines = lines_of(patch);
    std::vector<AiPatchFile> files;
    std::size_t at = 0;
    while (at < lines.size()) {
        if (!lines[at].starts_with("--- ")) {
            ++at;
            continue;
        }
        AiPatchFile file;
        file.old_path = parse_patch_header_path(lines[at].substr(4));
        // The "+++ " line must follow directly; nothing may stand between the two header lines.
        if (at + 1 >= lines.size() || !lines[at + 1].starts_with("+++ ")) refuse("AI patch file header is missing +++ path");
        file.new_path = parse_patch_header_path(lines[at + 1].substr(4));
        at += 2;
        while (at < lines.size()) {
            const std::string_view line = lines[at];
            // Leaves the line unconsumed, so the outer loop sees a "--- " as the start of the next
            // section.
            if (line.starts_with("diff --git ") || line.starts_with("--- ")) break;
            if (line.starts_with("@@")) {
                file.hunks.push_back(parse_hunk(lines, at));
                // No step forward here: parse_hunk has already left the index on the line that
                // ended the hunk, which may be another "@@".
                continue;
            }
            ++at;
        }
        // A section without hunks is kept with a message rather than refused, so that the preview
        // can report it against its file.
        if (file.hunks.empty()) file.messages.emplace_back("AI patch file has no hunks");
        files.push_back(std::move(file));
    }
    return files;
}

std::optional<std::string> parse_patch_header_path(std::string_view text) {
    const std::vector<std::string_view> words = words_of(utf8::trim_white_space(text));
    // Taking the first word drops a timestamp after a tab. An empty header gives the same result
    // as "/dev/null".
    if (words.empty() || words.front() == "/dev/null") return std::nullopt;
    std::string_view path = words.front();
    while (path.starts_with('"')) path.remove_prefix(1);
    while (path.ends_with('"')) path.remove_suffix(1);
    // Quotes have to go first, or the prefix would be hidden behind them. Only one prefix is
    // removed: "a/a/x.c" gives "a/x.c", and "a/" alone gives nothing.
    if (path.size() >= 2 && (path.starts_with("a/") || path.starts_with("b/"))) path.remove_prefix(2);
    if (path.empty()) return std::nullopt;
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::pair<std::uint32_t, std::uint32_t> parse_hunk_range(std::string_view token, char sign) {
    if (token.empty() || token.front() != sign) refuse(fmt::format("AI patch hunk range '{}' is invalid", token));
    const std::string_view rest = token.substr(1);
    const std::size_t comma = rest.find(',');
    // Without a comma, substr takes everything after the sign. "-3,2" gives {3, 2}, "+3" gives {3,
    // 1}, "-3," fails on its empty count.
    auto start = read_number(rest.substr(0, comma));
    if (!start) refuse(fmt::format("AI patch range '{}' has no start", token));
    if (comma == std::string_view::npos) return {*start, 1};
    auto count = read_number(rest.substr(comma + 1));
    if (!count) refuse(fmt::format("AI patch range '{}' has bad count", token));
    return {*start, *count};
}

std::string apply_patch_hunks(std::string_view text, const std::vector<AiPatchHunk>& hunks) {
    const std::string_view ending = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const bool ends_with_newline = text.ends_with('\n');
    // Holds views into the text and, after hunks are applied, into the hunks' own strings; both
    // must stay unchanged until the output is built.
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t nl = text.find('\n', start);
        std::string_view piece = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Dropping the "\r" lets a CRLF file match patch lines that end in a bare "\n".
        if (piece.ends_with('\r')) piece.remove_suffix(1);
        lines.push_back(piece);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    // An empty text does not end in a newline, so it keeps its one empty piece. Inserting "a" and
    // "b" in front of that piece gives "a\nb\n", which is how a created file gets its final line
    // end.
    if (ends_with_newline) lines.pop_back();  // the empty piece after the last line end

    // Bottom-up, so that a change never shifts the lines a hunk above it names.
    std::vector<const AiPatchHunk*> order;
    for (const AiPatchHunk& h : hunks) order.push_back(&h);
    std::stable_sort(order.begin(), order.end(),
                     [](const AiPatchHunk* a, const AiPatchHunk* b) { return a->old_start > b->old_start; });
    for (const AiPatchHunk* hunk : order) {
        std::vector<std::string_view> old_lines, new_lines;
        for (const AiPatchLine& l : hunk->lines) {
            // Context lines go to both sides: the old side is what the file must hold, the new
            // side what replaces it.
            if (l.kind != AiPatchLine::Kind::Added) old_lines.push_back(l.text);
            if (l.kind != AiPatchLine::Kind::Removed) new_lines.push_back(l.text);
        }
        if (hunk->old_count != 0 && hunk->old_count != old_lines.size())
            refuse(fmt::format("AI patch hunk old count mismatch at line {}", hunk->old_start));
        if (hunk->new_count != 0 && hunk->new_count != new_lines.size())
            refuse(fmt::format("AI patch hunk new count mismatch at line {}", hunk->new_start));
        const std::size_t position =
            hunk->old_count == 0 ? hunk->old_start : (hunk->old_start == 0 ? 0 : hunk->old_start - 1);
        // Must come before the comparison and the iterator arithmetic, which rely on the range
        // being inside the vector. A position equal to the line count is allowed for a pure
        // insertion at the end.
        if (position > lines.size() || position + old_lines.size() > lines.size())
            refuse(fmt::format("AI patch hunk range starts outside the file at line {}", hunk->old_start));
        for (std::size_t i = 0; i < old_lines.size(); ++i)
            if (old_lines[i] != lines[position + i])
                refuse(fmt::format("AI patch hunk context no longer matches at line {}", hunk->old_start));
        const auto first = lines.begin() + static_cast<std::ptrdiff_t>(position);
        lines.erase(first, first + static_cast<std::ptrdiff_t>(old_lines.size()));
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(position), new_lines.begin(), new_lines.end());
    }

    std::string out;
    std::size_t size = 0;
    for (std::string_view l : lines) size += l.size() + ending.size();
    out.reserve(size);
    // Line ends go between lines, and one more follows only if the text had one. A text with mixed
    // line ends comes out with "\r\n" throughout.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += ending;
        out += lines[i];
    }
    if (ends_with_newline) out += ending;
    return out;
}

// The header is repeated as written, not recomputed, and an empty context line gets its space
// marker back.
std::string render_patch_hunk(const AiPatchHunk& hunk) {
    std::string out = hunk.header;
    for (const AiPatchLine& l : hunk.lines) {
        out += '\n';
        out += l.kind == AiPatchLine::Kind::Context ? ' ' : l.kind == AiPatchLine::Kind::Added ? '+' : '-';
        out += l.text;
    }
    return out;
}

// A replaced line counts twice, once as removed and once as added.
std::uint32_t count_patch_line_edits(const std::vector<AiPatchHunk>& hunks) {
    std::uint32_t total = 0;
    for (const AiPatchHunk& h : hunks) total += h.additions() + h.deletions();
    return total;
}

}  // namespace qm::ide
