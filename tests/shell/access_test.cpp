/*
 * Tests who may call which command. glob_match compares one label or address with one pattern,
 * resolve_facility_access uses such patterns to pick the grants of a key that fit the caller, and
 * check_call turns the outcome into a refusal text or nothing. The ResolveTest fixture fills one
 * table of allowed and denied keys that its tests share as a starting point. Mind the opposite
 * senses: a value from resolve means access, a value from check_call means refusal.
 */
#include <gtest/gtest.h>

#include "shell/context.hpp"

namespace qm::shell {
namespace {

struct GlobCase {
    // Views are enough here, since the cases are string literals, which live as long as the
    // program.
    std::string_view pattern;
    std::string_view text;
    bool matches;
};

TEST(GlobMatch, Cases) {
    const GlobCase cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "mai", false},
        {"main", "mainx", false},
        {"main", "", false},
        {"", "", true},
        {"", "a", false},
        {"*", "", true},
        {"*", "any label at all", true},
        {"m*n", "main", true},
        {"m*n", "mainx", false},
        {"a*b*c", "aXbYbZc", true},
        {"a*b*c", "aXbYbZ", false},
        {"*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"?ain", "main", true},
        {"?ain", "ain", false},
        {"?", "\xc3\xa9", true},   // one character, two bytes
        {"??", "\xc3\xa9", false},
        {"[abc]x", "bx", true},
        {"[abc]x", "Bx", false},
        {"[!abc]x", "bx", false},
        {"[!abc]x", "dx", true},
        {"[a-c]", "b", true},
        {"[a-c]", "d", false},
        {"[!a-c]", "d", true},
        {"[]]", "]", true},
        {"[!]]", "]", false},
        {"[a-]", "-", true},
        {"[abc", "[abc", true},    // never closed: "[" is itself
        {"[abc", "a", false},
        {"*.example.test", "a.b.example.test", true},
        {"https://*.example.test/*", "https://app.example.test/x/y", true},
        {"https://*.example.test/*", "https://example.test/x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(glob_match(c.pattern, c.text), c.matches) << "pattern '" << c.pattern << "' text '" << c.text << "'";
    }
}

// Builds the commonest entry of these tables: local origin, one window pattern, no web view
// pattern.
FacilityGrant local_window(std::string pattern) {
    return {.origin = OriginKind::Local, .window_patterns = {std::move(pattern)}};
}

class ResolveTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so a test may change authority without
    // affecting the others.
    void SetUp() override {
        auto& allowed = authority.allowed;
        allowed["plugin:a|one"] = {local_window("main")};
        allowed["plugin:a|remote"] = {
            {.origin = OriginKind::Remote, .remote_url_pattern = "https://*.example.test/*", .window_patterns = {"main"}},
            local_window("main"),
        };
        // The one key with a web view pattern. Its window pattern "other" differs from it, so a
        // test can make either one match alone.
        allowed["plugin:a|web"] = {{.origin = OriginKind::Local, .window_patterns = {"other"}, .webview_patterns = {"wv-*"}}};
        allowed["plugin:a|two"] = {local_window("m*"), local_window("x"), local_window("main")};
        allowed["plugin:a|blocked"] = {local_window("main")};
        // The same entry stands in both tables, so the denied one has to decide.
        authority.denied["plugin:a|blocked"] = {local_window("main")};
    }

    std::optional<std::vector<FacilityGrant>> resolve(std::string_view key, std::string_view window,
                                                      std::string_view webview, const CallOrigin& origin) const {
        return resolve_facility_access(authority, key, window, webview, origin);
    }

    AccessAuthority authority;
    // The tests count on a default CallOrigin being a local one.
    CallOrigin local{};
};

TEST_F(ResolveTest, KeyIsLookedUpExactly) {
    EXPECT_TRUE(resolve("plugin:a|one", "main", "main", local));
    // Near misses of a real key: changed case, added blanks or a line break, a cut end, a lost
    // prefix, nothing at all. None may be trimmed or folded into a match.
    for (std::string_view key : {"plugin:A|one", "plugin:a|One", "plugin:a|one ", " plugin:a|one", "plugin:a|on",
                                 "plugin:a|one\n", "plugin:a| one", "a|one", ""}) {
        EXPECT_FALSE(resolve(key, "main", "main", local)) << key;
    }
}

TEST_F(ResolveTest, DeniedTableWins) {
    EXPECT_FALSE(resolve("plugin:a|blocked", "main", "main", local));
    // True here means refused: check_call returned a message.
    EXPECT_TRUE(check_call(authority, "plugin:a|blocked", "main", "main", local));
}

TEST_F(ResolveTest, OriginKindsMustAgree) {
    // A local call sees only the local entry of a key that also has a remote one.
    const auto from_local = resolve("plugin:a|remote", "main", "main", local);
    ASSERT_TRUE(from_local);
    ASSERT_EQ(from_local->size(), 1u);
    EXPECT_EQ(from_local->front().origin, OriginKind::Local);

    const CallOrigin matching{OriginKind::Remote, "https://app.example.test/page"};
    const auto from_remote = resolve("plugin:a|remote", "main", "main", matching);
    ASSERT_TRUE(from_remote);
    ASSERT_EQ(from_remote->size(), 1u);
    EXPECT_EQ(from_remote->front().origin, OriginKind::Remote);

    // The window fits, but the address lies outside the remote entry's URL pattern, and the local
    // entry for "main" must not step in.
    EXPECT_FALSE(resolve("plugin:a|remote", "main", "main", {OriginKind::Remote, "https://elsewhere.test/page"}));
    // A remote page never matches a local entry.
    EXPECT_FALSE(resolve("plugin:a|one", "main", "main", matching));
    // The window must still match for a remote entry.
    EXPECT_FALSE(resolve("plugin:a|remote", "other", "other", matching));
}

TEST_F(ResolveTest, WebviewPatternOrWindowPattern) {
    EXPECT_TRUE(resolve("plugin:a|web", "nope", "wv-1", local));   // web view label alone
    EXPECT_TRUE(resolve("plugin:a|web", "other", "nope", local));  // window label alone
    EXPECT_FALSE(resolve("plugin:a|web", "nope", "nope", local));
    // "main" would fit the window pattern of this entry, but it is passed as the web view label,
    // and the window is "Main".
    EXPECT_FALSE(resolve("plugin:a|one", "Main", "main", local));  // the web view label is not the window's
}

TEST_F(ResolveTest, MatchingEntriesComeBackInTableOrder) {
    const auto result = resolve("plugin:a|two", "main", "main", local);
    ASSERT_TRUE(result);
    // Of the entries "m*", "x" and "main", the middle one does not fit window "main" and drops
    // out. A match does not end the search, so the later "main" is returned too.
    ASSERT_EQ(result->size(), 2u);
    EXPECT_EQ((*result)[0].window_patterns, std::vector<std::string>{"m*"});
    EXPECT_EQ((*result)[1].window_patterns, std::vector<std::string>{"main"});
}

TEST_F(ResolveTest, CheckCallDecides) {
    const CallOrigin remote{OriginKind::Remote, "https://outside.test/"};
    struct Case {
        std::string_view name;
        std::string_view window;
        CallOrigin origin;
        bool passes;
    };
    // "list_repos" is in no table, yet passes from a local page whatever the window label, and
    // fails from a remote one. kChannelDataCommand passes from both origins, even from window
    // "Main", which no grant names.
    const Case cases[] = {
        {"plugin:a|one", "main", local, true},
        {"plugin:a|one", "Main", local, false},
        {"plugin:a|missing", "main", local, false},
        {"list_repos", "main", local, true},    // the program's own command from its own page
        {"list_repos", "Main", local, true},
        {"list_repos", "main", remote, false},
        {"plugin:a|one", "main", remote, false},
        {kChannelDataCommand, "main", local, true},
        {kChannelDataCommand, "main", remote, true},
        {kChannelDataCommand, "Main", remote, true},
    };
    for (const auto& c : cases) {
        // The window label also serves as the web view label. None of the keys used here has a web
        // view pattern, so this does not affect the outcome.
        const auto refusal = check_call(authority, c.name, c.window, c.window, c.origin);
        if (c.passes) {
            EXPECT_FALSE(refusal) << c.name << " from " << c.window;
        } else {
            // ASSERT, not EXPECT, because the next line reads *refusal, which must not be done on
            // an empty optional.
            ASSERT_TRUE(refusal) << c.name << " from " << c.window;
            EXPECT_EQ(*refusal, "Command " + std::string(c.name) + " not allowed by ACL");
        }
    }
}

TEST_F(ResolveTest, AppGrantsSendProgramCommandsThroughTheTable) {
    authority.app_grants = true;
    // With app_grants set, being local is no longer enough: the same call that passes in
    // CheckCallDecides is refused until its key gets an entry. The refusal has to be checked
    // before that entry is added.
    EXPECT_EQ(check_call(authority, "list_repos", "main", "main", local), "Command list_repos not allowed by ACL");
    authority.allowed["list_repos"] = {local_window("main")};
    EXPECT_FALSE(check_call(authority, "list_repos", "main", "main", local));
}

// With both tables empty, a "plugin:" name has no grant to find and is refused, while the other
// two names do not depend on a grant.
TEST(CheckCall, EmptyAuthorityRefusesFacilityCallsOnly) {
    const AccessAuthority empty;
    EXPECT_EQ(check_call(empty, "plugin:window|show", "main", "main", {}),
              "Command plugin:window|show not allowed by ACL");
    EXPECT_FALSE(check_call(empty, "list_repos", "main", "main", {}));
    EXPECT_FALSE(check_call(empty, kChannelDataCommand, "", "", {OriginKind::Remote, "https://outside.test/"}));
}

}  // namespace
}  // namespace qm::shell
