/*
 * Decides whether a changed path may be staged by testing it against lists of patterns in a fixed
 * order. Each test normalises the path and trims the pattern, then picks folder, wildcard or plain
 * comparison by the pattern's form. Wildcards go to a backtracking walk that remembers failed
 * states.
 */
#include "features/autocommit/stage_rules.hpp"

#include <string>
#include <vector>

#include "core/platform/utf8.hpp"

namespace qm::autocommit {
namespace {

// The wildcard walk with a memo of the (text, pattern, restarted) states already known to fail,
// so that many stars against a long path stay linear in the states rather than exponential.
class WildcardWalk {
public:
    WildcardWalk(std::string_view text, std::string_view pattern)
        : text_(text), pattern_(pattern), failed_((text.size() + 1) * (pattern.size() + 1) * 2, false) {}

    bool run() { return walk(0, 0, false); }

private:
    bool walk(std::size_t t, std::size_t p, bool restarted) {
        // Each state has its own slot: with a 3-byte pattern, t = 2, p = 1 and restarted give (2 *
        // 4 + 1) * 2 + 1 = 19. Only failures are stored, since a success ends the whole walk.
        std::size_t slot = ((t * (pattern_.size() + 1)) + p) * 2 + (restarted ? 1 : 0);
        if (failed_[slot]) return false;
        bool result = step(t, p, restarted);
        if (!result) failed_[slot] = true;
        return result;
    }

    bool step(std::size_t t, std::size_t p, bool restarted) {
        for (;;) {
            if (t == text_.size()) {
                // Stars can match nothing, so they are all that may remain once the text is used
                // up.
                for (std::size_t i = p; i < pattern_.size(); ++i)
                    if (pattern_[i] != '*') return false;
                return true;
            }
            if (p == pattern_.size()) return false;
            const char c = pattern_[p];
            if (c == '?') {
                ++t;
                ++p;
                continue;
            }
            if (c == '*') {
                // The bound is inclusive, so the star can also take all the remaining text.
                for (std::size_t from = t; from <= text_.size(); ++from)
                    if (walk(from, p + 1, restarted)) return true;
                return false;
            }
            if (c == text_[t]) {
                ++t;
                ++p;
                continue;
            }
            // A differing byte: start again on the last component of what is left, once.
            if (restarted) return false;
            std::string_view rest = text_.substr(t);
            std::size_t slash = rest.rfind('/');
            if (slash == std::string_view::npos) return false;
            // "src/.env.local" against ".env.*" differs at byte 0; the slash is at 3, so the whole
            // pattern is tried again from byte 4 and matches.
            return walk(t + slash + 1, 0, true);
        }
    }

    std::string_view text_;
    std::string_view pattern_;
    std::vector<bool> failed_;
};

}  // namespace

bool autocommit_wildcard_match(std::string_view text, std::string_view pattern) {
    return WildcardWalk(text, pattern).run();
}

bool autocommit_glob_match(std::string_view path, std::string_view pattern) {
    std::string normalised(path);
    for (char& c : normalised)
        if (c == '\\') c = '/';
    const std::string_view pat = utf8::trim_white_space(pattern);
    if (pat.empty()) return false;
    const std::string_view p = normalised;
    if (pat.back() == '/') {
        // "build/" matches "build/x.o", where byte 5 is "/", but not "builder/x", where it is "e".
        const std::string_view folder = pat.substr(0, pat.size() - 1);
        return p == folder || (p.size() > folder.size() && p.starts_with(folder) && p[folder.size()] == '/');
    }
    if (pat.find_first_of("*?") != std::string_view::npos) return autocommit_wildcard_match(p, pat);
    const std::size_t slash = p.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (last == pat || p == pat) return true;
    return p.size() > pat.size() && p.starts_with(pat) && p[pat.size()] == '/';
}

// The fixed list comes first, so an `always` pattern cannot bring back a path that it holds.
StageDecision is_never_autostaged(std::string_view rel_path, const AutoStageRules& rules) {
    for (std::string_view pattern : kNeverStaged)
        if (autocommit_glob_match(rel_path, pattern)) return StageDecision::never;
    for (const std::string& pattern : rules.never)
        if (autocommit_glob_match(rel_path, pattern)) return StageDecision::never;
    if (rules.always.empty()) return StageDecision::no_rule;
    for (const std::string& pattern : rules.always)
        if (autocommit_glob_match(rel_path, pattern)) return StageDecision::always;
    return StageDecision::no_rule;
}

}  // namespace qm::autocommit
