#include "features/ai/redaction.hpp"

#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/platform/panic.hpp"
#include "core/platform/regex.hpp"
#include "core/platform/utf8.hpp"

namespace qm::ai {
namespace {

// How a match is replaced: by the label alone, or by the text of the pattern's first group
// followed by the label.
enum class Keep { nothing, url_scheme, assignment };

struct Rule {
    std::string_view name;
    std::string_view pattern;
    std::string_view label;
    Keep keep;
};

// The order is the order of application. The rules for vendor tokens follow the prefixes and
// lengths that each vendor documents; word boundaries are Unicode-aware.
constexpr std::array<Rule, 16> kRules = {{
    {"url_userinfo", R"((?i)\b([a-z][a-z0-9+.\-]*://)[^\s/?#"'<>]+@)", "[REDACTED:URL_LOGIN]@", Keep::url_scheme},
    {"aws_access_key", R"(\b(?:AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|ASCA)[A-Z0-9]{16}\b)",
     "[REDACTED:AWS_ACCESS_KEY]", Keep::nothing},
    // The value takes the whole run: a secret pasted into a longer run of the same characters
    // must not leave its tail behind.
    {"aws_secret", R"((?i)aws(.{0,20})?(secret|access).{0,5}[\s:=][\s"']*([A-Za-z0-9/+=]{40,}))",
     "[REDACTED:AWS_SECRET]", Keep::nothing},
    {"github_pat", R"(\b(?:ghp|gho|ghu|ghs|ghr)_[A-Za-z0-9]{36}\b)", "[REDACTED:GITHUB_PAT]", Keep::nothing},
    {"github_fine_grained", R"(\bgithub_pat_[A-Za-z0-9_]{82}\b)", "[REDACTED:GITHUB_FINE_GRAINED_PAT]",
     Keep::nothing},
    {"slack_token", R"(\bxox[abprs]-[A-Za-z0-9-]{10,}\b)", "[REDACTED:SLACK_TOKEN]", Keep::nothing},
    {"gitlab_pat", R"(\bglpat-[A-Za-z0-9_-]{20,}\b)", "[REDACTED:GITLAB_PAT]", Keep::nothing},
    {"anthropic_key", R"(\bsk-ant-[A-Za-z0-9_-]{32,}\b)", "[REDACTED:ANTHROPIC_KEY]", Keep::nothing},
    {"openai_key", R"(\bsk-[A-Za-z0-9_-]{32,}\b)", "[REDACTED:OPENAI_KEY]", Keep::nothing},
    {"stripe_key", R"(\b(?:sk_live|sk_test|rk_live|rk_test|pk_live)_[A-Za-z0-9]{20,}\b)", "[REDACTED:STRIPE_KEY]",
     Keep::nothing},
    {"google_key", R"(\bAIza[A-Za-z0-9_\-]{35}\b)", "[REDACTED:GOOGLE_API_KEY]", Keep::nothing},
    // PEM and PGP armour from its begin line to the nearest end line, at least one character
    // later; the kinds of the two lines need not agree. A block whose end line was cut off (a
    // truncated paste or log) runs to the end of the text rather than leaking its body. Only the
    // begin line is a pattern: the end is found by `private_key_blocks`, which stays linear on a
    // body of any length, where a lazy span in the pattern hits the engine's match limit on a
    // body of a few megabytes whenever the JIT is unavailable.
    {"private_key_block", R"(-----BEGIN (?:(?:RSA|EC|DSA|OPENSSH|PGP|ENCRYPTED) )?PRIVATE KEY(?: BLOCK)?-----)",
     "[REDACTED:PRIVATE_KEY_BLOCK]", Keep::nothing},
    // An optional "+" or "-" in front lets the lines of a diff count as assignments too.
    {"env_pair_high_entropy",
     R"((?m)^([+\-]?\s*(?:export\s+)?[A-Z][A-Z0-9_]{3,}\s*=\s*)["']?([A-Za-z0-9_/+\-=]{24,})["']?\s*$)",
     "[REDACTED:HIGH_ENTROPY]", Keep::assignment},
    {"bearer", R"((?i)bearer\s+[A-Za-z0-9_\-\.=]{20,})", "[REDACTED:BEARER]", Keep::nothing},
    {"basic_auth", R"((?i)basic\s+[A-Za-z0-9+/=]{16,})", "[REDACTED:BASIC_AUTH]", Keep::nothing},
    {"jwt", R"(\beyJ[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\.[A-Za-z0-9_-]{10,}\b)", "[REDACTED:JWT]", Keep::nothing},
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

}  // namespace

std::pair<std::string, RedactionStats> redact_secrets(std::string_view text) {
    if (text.size() < kShortestMatchWithoutUrl && text.find("://") == std::string_view::npos && utf8::is_valid(text))
        return {std::string(text), RedactionStats{}};
    std::string working = utf8::is_valid(text) ? std::string(text) : utf8::lossy(text);
    RedactionStats stats;
    const auto& codes = compiled();
    for (std::size_t r = 0; r < kRules.size(); ++r) {
        const Rule& rule = kRules[r];
        const Found found = rule.name == "private_key_block" ? private_key_blocks(codes.rules[r], working)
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
