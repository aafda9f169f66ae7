// The sign-up challenge's window, the parts that need no display: which addresses it may show,
// the token it hands back, and the page it is given.
#include <gtest/gtest.h>

#include "shell/challenge_view.hpp"

namespace qm::shell {
namespace {

TEST(ChallengeView, ItShowsOnlyItsPageAndTheChallengeServiceAndHandsBackAToken) {
    const std::string back(kChallengeTokenUri);
    // The step and the token are separate answers: an address can be recognised as the token
    // address and still yield no token.
    struct Case {
        std::string uri;
        ChallengeStep step;
        std::optional<std::string> token;
    };
    // The host has to match in full and the scheme has to be https, so a longer name that merely
    // begins with the service's host is refused. Behind the token address, 2048 characters are
    // accepted and 2049 are not; an empty token, a percent escape or an "&" gives none either.
    const std::vector<Case> cases = {
        {"quillmoor://localhost/challenge", ChallengeStep::show, std::nullopt},
        {"https://challenges.cloudflare.com/cdn-cgi/challenge-platform/x", ChallengeStep::show, std::nullopt},
        {"about:blank", ChallengeStep::show, std::nullopt},
        {"https://challenges.cloudflare.com.evil.example/", ChallengeStep::refuse, std::nullopt},
        {"http://challenges.cloudflare.com/", ChallengeStep::refuse, std::nullopt},
        {"quillmoor://localhost/index.html", ChallengeStep::refuse, std::nullopt},
        {"https://www.cloudflare.com/privacypolicy/", ChallengeStep::refuse, std::nullopt},
        {back + "0.AbC-d_e~f", ChallengeStep::token, "0.AbC-d_e~f"},
        {back + std::string(2048, 'a'), ChallengeStep::token, std::string(2048, 'a')},
        {back + std::string(2049, 'a'), ChallengeStep::token, std::nullopt},
        {back, ChallengeStep::token, std::nullopt},
        {back + "a%2Fb", ChallengeStep::token, std::nullopt},
        {back + "a&x=<script>", ChallengeStep::token, std::nullopt},
    };
    // Messages show only the first 80 characters, since some addresses carry over 2000.
    for (const auto& c : cases) {
        EXPECT_EQ(challenge_step(c.uri), c.step) << c.uri.substr(0, 80);
        EXPECT_EQ(challenge_token(c.uri), c.token) << c.uri.substr(0, 80);
    }
}

TEST(ChallengeView, ThePageCarriesTheSiteKeyOnlyWhenItCannotBreakOut) {
    auto page = challenge_page("0x4AAAAAAA_key-1", "n0nce");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("sitekey:'0x4AAAAAAA_key-1'"), std::string::npos);
    EXPECT_NE(page->find("script-src 'nonce-n0nce' https://challenges.cloudflare.com;"), std::string::npos);
    EXPECT_NE(page->find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page->find(std::string(kChallengeTokenUri)), std::string::npos);
    // The key stands inside a quoted script string, where a quote would end the string and
    // "</script>" the whole element. The last key is a two-byte UTF-8 letter, so non-ASCII text is
    // refused as well.
    for (const char* key : {"", "a'b", "a</script>", "k y", "\xc3\xa9"})
        EXPECT_FALSE(challenge_page(key, "n")) << key;
    // The longest key accepted is 256 characters.
    EXPECT_FALSE(challenge_page(std::string(257, 'k'), "n"));
    EXPECT_TRUE(challenge_page(std::string(256, 'k'), "n"));
}

}  // namespace
}  // namespace qm::shell
