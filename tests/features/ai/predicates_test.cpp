// Provider availability, lint findings and smart-staging path membership.
#include <gtest/gtest.h>

#include <stdexcept>

#include "features/ai/predicates.hpp"

namespace qm::ai {
namespace {
using nlohmann::json;
using K = ProviderKind;

// Runs each row under three lookups: one that finds an empty key, one that finds none and one that
// throws. The throwing lookup shares the expected value of the empty-handed one, so a key store
// that fails must count as "no key" and its exception must not escape.
TEST(ProviderAvailability, FlagsForLocalKindsKeysForTheRest) {
    std::vector<K> asked;
    auto stored = [&](K kind) -> std::optional<std::string> {
        // Captured by reference, so the calls made by the whole table pile up in `asked`.
        asked.push_back(kind);
        return std::string();  // an empty key still counts
    };
    auto none = [](K) -> std::optional<std::string> { return std::nullopt; };
    auto broken = [](K) -> std::optional<std::string> { throw std::runtime_error("keyring locked"); };
    struct Case {
        K kind;
        ProviderAvailabilityFlags flags;
        bool with_key, without_key;
    };
    const ProviderAvailabilityFlags off{};
    // The first two flags must both be set to free `zorv_ai_core` from needing a key: {true, true}
    // passes with no key, while {true, false} falls back to the key. The `open_ai` row sets every
    // flag and still fails without a key.
    const std::vector<Case> cases = {
        {K::zorv_ai_core, {true, true, false, false, false}, true, true},
        {K::zorv_ai_core, {true, false, false, false, false}, true, false},
        {K::zorv_ai_core, off, true, false},
        {K::codex_local, {false, false, true, false, false}, true, true},
        {K::claude_local, {false, false, true, false, false}, false, false},  // another kind's flag
        {K::grok_local, off, false, false},                                   // a key does not help
        {K::grok_local, {false, false, false, false, true}, true, true},
        {K::open_ai, {true, true, true, true, true}, true, false},
        {K::anthropic, off, true, false},
        {K::azure_open_ai, off, true, false},
        {K::lm_studio, off, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(provider_is_available(c.kind, c.flags, stored), c.with_key) << static_cast<int>(c.kind);
        EXPECT_EQ(provider_is_available(c.kind, c.flags, none), c.without_key) << static_cast<int>(c.kind);
        EXPECT_EQ(provider_is_available(c.kind, c.flags, broken), c.without_key) << static_cast<int>(c.kind);
    }
    // Emptied because the loop above also used `stored`. Both results are dropped on purpose, as
    // only the lookups count here: one call is settled as unavailable by its flags, the other as
    // available.
    asked.clear();
    provider_is_available(K::claude_local, off, stored);
    provider_is_available(K::zorv_ai_core, {true, true, false, false, false}, stored);
    EXPECT_TRUE(asked.empty());  // no key looked up where the flags decide
}

TEST(LintFinding, NeedsAnObjectWithAMessage) {
    using Finding = std::optional<std::pair<std::string, std::string>>;
    struct Case {
        const char* element;
        Finding want;
    };
    // A severity that is absent or not a string, such as 2, becomes "warn", but an empty string is
    // kept as it is. The message has no fallback: absent, empty or not a string, it drops the
    // finding.
    const std::vector<Case> cases = {
        {R"({"severity":"error","message":"subject too long","line":1})", Finding{{"error", "subject too long"}}},
        {R"({"severity":2,"message":"m"})", Finding{{"warn", "m"}}},
        {R"({"severity":"","message":"m"})", Finding{{"", "m"}}},
        {R"({"message":"m"})", Finding{{"warn", "m"}}},
        {R"({"severity":"error"})", std::nullopt},
        {R"({"severity":"error","message":""})", std::nullopt},
        {R"({"message":["m"]})", std::nullopt},
        {R"("subject too long")", std::nullopt},
        {R"([{"message":"m"}])", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(lint_finding_from_json(json::parse(c.element)), c.want) << c.element;
}

TEST(KnownPath, ComparesBytesExactly) {
    const std::set<std::string> known = {"src/a.c", "Docs/Read Me.md"};
    EXPECT_TRUE(is_known_path(known, "src/a.c"));
    EXPECT_TRUE(is_known_path(known, "Docs/Read Me.md"));
    // Each entry is a near miss that some normalisation would accept: trailing slash, leading
    // "./", other case, backslash, leading blank. The empty path is no member either.
    for (const char* other : {"src/a.c/", "./src/a.c", "SRC/a.c", "src\\a.c", " src/a.c", ""})
        EXPECT_FALSE(is_known_path(known, other)) << other;
}

}  // namespace
}  // namespace qm::ai
