#include "features/ai/redaction.hpp"

#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/platform/panic.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"

namespace qm::ai {
namespace {

// How a match is replaced: by the label alone, or by the text of the pattern's first group
// followed by the label.
enum class Keep { nothing, url_scheme, assignment, diff_marker };

struct Rule {
    std::string_view name;
    std::string_view pattern;
    std::string_view label;
    Keep keep;
    // What every match of the pattern holds (in lower case where the pattern ignores case): a
    // text without it is spared the search. A rule added below names what its matches hold.
    std::string_view needs;
    bool ignores_case = false;
};

// The order is the order of application. The rules for vendor tokens follow the prefixes and
// lengths that each vendor documents; word boundaries are Unicode-aware.
constexpr std::array<Rule, 17> kRules = {{
    {"url_userinfo", R"((?i)\b([a-z][a-z0-9+.\-]*://)[^\s/?#"'<>]+@)", "[REDACTED:URL_LOGIN]@", Keep::url_scheme,
     "://"},
    {"aws_access_key", R"(\b(?:AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|ASCA)[A-Z0-9]{16}\b)",
     "[REDACTED:AWS_ACCESS_KEY]", Keep::nothing, "A"},
    // The value takes the whole run: a secret pasted into a longer run of the same characters
    // must not leave its tail behind.
    {"aws_secret", R"((?i)aws(.{0,20})?(secret|access).{0,5}[\s:=][\s"']*([A-Za-z0-9/+=]{40,}))",
     "[REDACTED:AWS_SECRET]", Keep::nothing, "aws", true},
    {"github_pat", R"(\b(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36}\b)", "[REDACTED:GITHUB_PAT]", Keep::nothing, "gh"},
    {"github_fine_grained", R"(\bgithub_pat_[A-Za-z0-9_]{82}\b)", "[REDACTED:GITHUB_FINE_GRAINED_PAT]",
     Keep::nothing, "github_pat_"},
    {"slack_token", R"(\bxox[abprs]-[A-Za-z0-9-]{10,}\b)", "[REDACTED:SLACK_TOKEN]", Keep::nothing, "xox"},
    {"gitlab_pat", R"(\bglpat-[A-Za-z0-9_-]{20,}\b)", "[REDACTED:GITLAB_PAT]", Keep::nothing, "glpat-"},
    {"anthropic_key", R"(\bsk-ant-[A-Za-z0-9_-]{32,}\b)", "[REDACTED:ANTHROPIC_KEY]", Keep::nothing, "sk-ant-"},
    {"openai_key", R"(\bsk-[A-Za-z0-9_-]{32,}\b)", "[REDACTED:OPENAI_KEY]", Keep::nothing, "sk-"},
    {"stripe_key", R"(\b(?:sk_live|sk_test|rk_live|rk_test|pk_live)_[A-Za-z0-9]{20,}\b)", "[REDACTED:STRIPE_KEY]",
     Keep::nothing, "k_"},
    {"google_key", R"(\bAIza[A-Za-z0-9_\-]{35}\b)", "[REDACTED:GOOGLE_API_KEY]", Keep::nothing, "AIza"},
    // PEM and PGP armour from its begin line to the nearest end line, at least one character
    // later; the kinds of the two lines need not agree. A block whose end line was cut off (a
    // truncated paste or log) runs to the end of the text rather than leaking its body. Only the
    // begin line is a pattern: the end is found by `private_key_blocks`, which stays linear on a
    // body of any length, where a lazy span in the pattern hits the engine's match limit on a
    // body of a few megabytes whenever the JIT is unavailable.
    {"private_key_block", R"(-----BEGIN (?:(?:RSA|EC|DSA|OPENSSH|PGP|ENCRYPTED) )?PRIVATE KEY(?: BLOCK)?-----)",
     "[REDACTED:PRIVATE_KEY_BLOCK]", Keep::nothing, "-----BEGIN "},
    // The lines of a key file changed in place reach a diff without their armour lines: in a diff,
    // every hunk line of a file whose path or content marks it as a key, and any hunk line that is
    // one long base64 run, lose their text (the diff's +/- stays). Found by `private_key_lines`;
    // the pattern is the per-line base64 test.
    {"private_key_file", R"(\A[A-Za-z0-9+/]{40,}={0,2}\z)", "[REDACTED:PRIVATE_KEY_LINE]", Keep::diff_marker,
     "diff --git "},
    // An optional "+" or "-" in front lets the lines of a diff count as assignments too.
    {"env_pair_high_entropy",
     R"((?m)^([+\-]?\s*(?:export\s+)?[A-Z][A-Z0-9_]{3,}\s*=\s*)["']?([A-Za-z0-9_/+\-=]{24,})["']?\s*$)",
     "[REDACTED:HIGH_ENTROPY]", Keep::assignment, "="},
    {"bearer", R"((?i)bearer\s+[A-Za-z0-9_\-\.=]{20,})", "[REDACTED:BEARER]", Keep::nothing, "bearer", true},
    {"basic_auth", R"((?i)basic\s+[A-Za-z0-9+/=]{16,})", "[REDACTED:BASIC_AUTH]", Keep::nothing, "basic", true},
    {"jwt", R"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)", "[REDACTED:JWT]", Keep::nothing,
     "eyJ"},
}};

// No rule but the URL login matches fewer than this many bytes (the shortest: a Slack token's
// prefix and ten characters); a shorter text without "://" is left as it is without running them.
// A rule added above with a shorter match lowers this.
constexpr std::size_t kShortestMatchWithoutUrl = 15;

// The first group of the assignment rule, matched again on its own at the start of a match: the
// variable name can hold no "=" and the value no white space, so this prefix ends exactly where
// the group does.
constexpr std::string_view kAssignmentHead = R"(\A[+\-]?\s*(?:export\s+)?[A-Z][A-Z0-9_]{3,}\s*=\s*)";

regex::Regex compile_or_die(std::string_view name, std::string_view pattern) {
    // Only valid UTF-8 reaches the rules (see redact_secrets).
    auto re = regex::Regex::compile(pattern, {.subjects_are_valid_utf8 = true});
    if (!re) panic::panic(fmt::format("redaction rule {} does not compile: {}", name, re.error().message));
    return std::move(*re);
}

constexpr std::string_view kPrivateKeyEnd =
    R"(-----END (?:(?:RSA|EC|DSA|OPENSSH|PGP|ENCRYPTED) )?PRIVATE KEY(?: BLOCK)?-----)";

struct Compiled {
    std::vector<regex::Regex> rules;
    regex::Regex assignment_head;
    regex::Regex private_key_end;
};

// Built once by the first caller (later callers wait for it), then only read; never freed, so
// callers late in process exit stay safe.
const Compiled& compiled() {
    static const Compiled* codes = [] {
        std::vector<regex::Regex> rules;
        rules.reserve(kRules.size());
        for (const Rule& rule : kRules) rules.push_back(compile_or_die(rule.name, rule.pattern));
        return new Compiled{std::move(rules), compile_or_die("env_pair_high_entropy head", kAssignmentHead),
                            compile_or_die("private_key_block end", kPrivateKeyEnd)};
    }();
    return *codes;
}

// The text that a match keeps in front of its label.
std::string_view kept_part(const Rule& rule, std::string_view match) {
    switch (rule.keep) {
        case Keep::nothing: return {};
        case Keep::url_scheme: {
            // The scheme's characters hold no ":", so the first "://" closes the group.
            std::size_t at = match.find("://");
            return at == std::string_view::npos ? std::string_view{} : match.substr(0, at + 3);
        }
        case Keep::diff_marker: return match.substr(0, 1);
        case Keep::assignment: {
            std::optional<std::size_t> end;
            (void)compiled().assignment_head.for_each_match(match, [&](const regex::Match& m) {
                if (!end && m.begin == 0) end = m.end;
            });
            return match.substr(0, end.value_or(0));
        }
    }
    return {};
}

struct Found {
    std::vector<regex::Match> matches;
    bool rest_unsearched = false;  // the last entry is the part the engine gave up on
};

// The spans of a rule's matches, leftmost first and without overlap. Should the engine ever give
// up part-way, the rest of the text counts as one more match, replaced by the label alone: what
// was not searched is not sent.
Found matches_of(const regex::Regex& re, std::string_view text) {
    Found found;
    if (!re.for_each_match(text, [&](const regex::Match& m) { found.matches.push_back(m); })) {
        std::size_t from = found.matches.empty() ? 0 : found.matches.back().end;
        if (from < text.size()) {
            found.matches.push_back({from, text.size()});
            found.rest_unsearched = true;
        }
    }
    return found;
}

// Private key blocks: each begin line not inside an earlier block, through the first end line
// that starts at least one character after it, or through the end of the text.
Found private_key_blocks(const regex::Regex& begin, std::string_view text) {
    const Found begins = matches_of(begin, text);
    if (begins.matches.empty()) return {};
    const Found ends = matches_of(compiled().private_key_end, text);
    // Should either search give up, everything from the first begin line on is withheld.
    if (begins.rest_unsearched || ends.rest_unsearched)
        return Found{{{begins.matches.front().begin, text.size()}}, true};
    Found blocks;
    std::size_t next_end = 0;
    for (const regex::Match& b : begins.matches) {
        if (!blocks.matches.empty() && b.begin < blocks.matches.back().end) continue;
        if (b.end >= text.size()) break;  // nothing follows the begin line
        while (next_end < ends.matches.size() && ends.matches[next_end].begin < b.end + 1) ++next_end;
        blocks.matches.push_back({b.begin, next_end < ends.matches.size() ? ends.matches[next_end].end : text.size()});
    }
    return blocks;
}

// Whether a path in a diff names a key file: an SSH key ("id_..." but not its ".pub"), or a file
// of a key or key-store type.
bool key_file_path(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string name = utf8::ascii_lower(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (name.starts_with("id_") && !name.ends_with(".pub")) return true;
    static constexpr std::string_view kKeyTypes[] = {".pem", ".key", ".ppk", ".p12", ".pfx", ".p8", ".jks", ".keystore"};
    for (std::string_view type : kKeyTypes)
        if (name.ends_with(type)) return true;
    return false;
}

// Text that marks a file's content as a private key (the armour, or what an earlier rule left of it).
bool marks_a_key(std::string_view line) {
    return line.find("PRIVATE KEY") != std::string_view::npos || line.find("PuTTY-User-Key-File") != std::string_view::npos ||
           line.find("[REDACTED:PRIVATE_KEY_BLOCK]") != std::string_view::npos;
}

struct DiffLine {
    std::size_t begin = 0, end = 0;  // without the line break
};

// The hunk lines of a diff to withhold, as spans from each line's start (its +, - or blank marker
// included) to its end. A diff's files start at "diff --git " lines; within one, the lines after
// an "@@" line are its hunks. Text without them has none.
Found private_key_lines(const regex::Regex& base64_line, std::string_view text) {
    Found found;
    std::vector<DiffLine> hunk_lines;  // of the current file
    bool key_file = false, in_file = false, in_hunk = false;
    auto close_file = [&] {
        for (const DiffLine& l : hunk_lines) {
            std::string_view body = text.substr(l.begin + 1, l.end - l.begin - 1);
            bool base64_run = false;
            (void)base64_line.for_each_match(body, [&](const regex::Match&) { base64_run = true; });
            if (key_file ? l.end > l.begin + 1 : base64_run) found.matches.push_back({l.begin, l.end});
        }
        hunk_lines.clear();
        key_file = in_hunk = false;
    };
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        const std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.starts_with("diff --git ")) {
            close_file();
            in_file = true;
            // "diff --git a/PATH b/PATH": the new path is the last word.
            key_file = key_file_path(line.substr(line.rfind(' ') + 1));
        } else if (in_file && !in_hunk && (line.starts_with("+++ ") || line.starts_with("--- "))) {
            key_file = key_file || key_file_path(line.substr(4));
        } else if (in_file && line.starts_with("@@")) {
            in_hunk = true;
        } else if (in_hunk && !line.empty() && (line[0] == '+' || line[0] == '-' || line[0] == ' ')) {
            hunk_lines.push_back({at, at + line.size()});
        }
        if (in_file && marks_a_key(line)) key_file = true;
        at = nl == std::string_view::npos ? text.size() : nl + 1;
    }
    close_file();  // files and their lines come in order: the spans are ascending already
    return found;
}

bool is_ascii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// What the rules that ignore case look at: whether the text is all ASCII, found once for all of
// them when the first asks (only there does no other character fold to a letter they need).
struct FoldedText {
    bool made = false;
    bool ascii = false;
};

// The needs of the rules that ignore case are written in lower case: the look for them compares
// each ASCII letter of the text lower-cased, with no lower-cased copy of the text made.
constexpr bool needs_are_lower_case() {
    for (const Rule& rule : kRules)
        if (rule.ignores_case) {
            if (rule.needs.empty()) return false;
            for (char c : rule.needs)
                if (c >= 'A' && c <= 'Z') return false;
        }
    return true;
}
static_assert(needs_are_lower_case(), "a rule that ignores case names what it needs, in lower case");

char ascii_lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text` holds `lower` (lower case, not empty) with the ASCII letters of `text` compared
// lower-cased.
bool holds_folded(std::string_view text, std::string_view lower) {
    if (lower.size() > text.size()) return false;
    const char first = lower.front();
    const char first_upper = first >= 'a' && first <= 'z' ? static_cast<char>(first - 'a' + 'A') : first;
    for (std::size_t at = 0; at + lower.size() <= text.size(); ++at) {
        if (text[at] != first && text[at] != first_upper) continue;
        std::size_t i = 1;
        while (i < lower.size() && ascii_lower_char(text[at + i]) == lower[i]) ++i;
        if (i == lower.size()) return true;
    }
    return false;
}

// Whether `rule` can match `text` at all: false only when the text lacks what every match of the
// rule holds. A rule with the case ignored gets the benefit only on ASCII text, where no other
// character folds to a letter of what it needs.
bool may_match(const Rule& rule, std::string_view text, FoldedText& folded) {
    if (!rule.ignores_case) return text.find(rule.needs) != std::string_view::npos;
    if (!folded.made) {
        folded.made = true;
        folded.ascii = is_ascii(text);
    }
    if (!folded.ascii) return true;
    return holds_folded(text, rule.needs);
}

}  // namespace

bool may_hold_secret(std::string_view text) {
    if (text.find("://") != std::string_view::npos || !utf8::is_valid(text)) return true;
    if (text.size() < kShortestMatchWithoutUrl) return false;
    FoldedText folded;
    for (const Rule& rule : kRules)
        if (may_match(rule, text, folded)) return true;
    return false;
}

std::pair<std::string, RedactionStats> redact_secrets(std::string_view text) {
    if (text.size() < kShortestMatchWithoutUrl && text.find("://") == std::string_view::npos && utf8::is_valid(text))
        return {std::string(text), RedactionStats{}};
    std::string working = utf8::is_valid(text) ? std::string(text) : utf8::lossy(text);
    RedactionStats stats;
    const auto& codes = compiled();
    FoldedText folded;  // of `working`, once a rule asks; made again when `working` changes
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        const Rule& rule = kRules[r];
        if (!may_match(rule, working, folded)) continue;
        const Found found = rule.name == "private_key_block"  ? private_key_blocks(codes.rules[r], working)
                            : rule.name == "private_key_file" ? private_key_lines(codes.rules[r], working)
                                                              : matches_of(codes.rules[r], working);
        if (found.matches.empty()) continue;
        std::string next;
        std::size_t copied = 0;
        for (std::size_t i = 0; i < found.matches.size(); ++i) {
            const regex::Match& m = found.matches[i];
            const bool unsearched = found.rest_unsearched && i + 1 == found.matches.size();
            next.append(working, copied, m.begin - copied);
            if (!unsearched) next += kept_part(rule, std::string_view(working).substr(m.begin, m.end - m.begin));
            next += rule.label;
            copied = m.end;
        }
        next.append(working, copied, std::string::npos);
        working = std::move(next);
        folded = {};
        const auto count = static_cast<std::uint32_t>(found.matches.size());
        stats.by_pattern[std::string(rule.name)] += count;
        stats.total_matches += count;
    }
    return {std::move(working), std::move(stats)};
}

void add_redaction_stats(RedactionStats& into, const RedactionStats& more) {
    into.total_matches += more.total_matches;
    for (const auto& [name, count] : more.by_pattern) into.by_pattern[name] += count;
}

}  // namespace qm::ai
