// Remote URLs of every form, and the forge entry whose token serves a host.
#include <gtest/gtest.h>

#include "features/forge/forge_hosts.hpp"
#include "features/forge/remote_url.hpp"
#include "core/records/record.hpp"

namespace qm::forge {
namespace {

using K = RemoteForgeKind;

TEST(ParseRemoteUrl, EveryFormGivesHostProjectAndAddresses) {
    struct Case {
        std::string url;
        std::vector<std::string> gitlab_hosts;
        std::string host, base_url, project, web_url;
        K kind;
    } cases[] = {
        {"git@github.com:owner/repo.git", {}, "github.com", "https://api.github.com", "owner/repo",
         "https://github.com/owner/repo", K::git_hub},
        {"  https://github.com/owner/repo.git/  ", {}, "github.com", "https://api.github.com", "owner/repo",
         "https://github.com/owner/repo", K::git_hub},
        {"https://gitlab.com/group/sub/project.git/", {}, "gitlab.com", "https://gitlab.com", "group/sub/project",
         "https://gitlab.com/group/sub/project", K::git_lab},
        {"https://gitlab.com/group/project.git.git", {}, "gitlab.com", "https://gitlab.com", "group/project",
         "https://gitlab.com/group/project", K::git_lab},
        {"http://gitlab.com/g/p", {}, "gitlab.com", "https://gitlab.com", "g/p", "https://gitlab.com/g/p", K::git_lab},
        {"https://gitlab.corp:443/g/p.git", {"gitlab.corp"}, "gitlab.corp", "https://gitlab.corp", "g/p",
         "https://gitlab.corp/g/p", K::git_lab},
        {"https://gitlab.corp:8443/g/p.git", {"gitlab.corp"}, "gitlab.corp:8443", "https://gitlab.corp:8443", "g/p",
         "https://gitlab.corp:8443/g/p", K::git_lab},
        {"ssh://git@gitlab.corp:2222/group/project.git", {"gitlab.corp"}, "gitlab.corp:2222",
         "https://gitlab.corp:2222", "group/project", "https://gitlab.corp:2222/group/project", K::git_lab},
        {"ssh://git@gitlab.corp:+22/g/p", {"gitlab.corp"}, "gitlab.corp:22", "https://gitlab.corp:22", "g/p",
         "https://gitlab.corp:22/g/p", K::git_lab},
        {"ssh://git@gitlab.corp:abc/g/p.git", {"gitlab.corp"}, "gitlab.corp:abc", "https://gitlab.corp:abc", "g/p",
         "https://gitlab.corp:abc/g/p", K::git_lab},
        {"ssh://git@gitlab.corp:65536/g/p", {"gitlab.corp"}, "gitlab.corp:65536", "https://gitlab.corp:65536", "g/p",
         "https://gitlab.corp:65536/g/p", K::git_lab},
        {"ssh://git@github.com:443/o/r.git", {}, "github.com", "https://api.github.com", "o/r",
         "https://github.com/o/r", K::git_hub},
        {"ssh://git@gitlab.corp:443/g/p.git", {"gitlab.corp"}, "gitlab.corp:443", "https://gitlab.corp:443", "g/p",
         "https://gitlab.corp:443/g/p", K::git_lab},
        {"ssh://git@git.example.org/g/p", {}, "git.example.org", "https://git.example.org", "g/p",
         "https://git.example.org/g/p", K::unknown},
        // Credentials play no part; the host is lower-cased by the URL rules.
        {"https://user:secret@GitLab.Corp.example/g/p.git", {"GITLAB.corp.example:8443"}, "gitlab.corp.example",
         "https://gitlab.corp.example", "g/p", "https://gitlab.corp.example/g/p", K::git_lab},
        {"https://tok@git.corp:8443/g/p", {"git.corp:8443"}, "git.corp:8443", "https://git.corp:8443", "g/p",
         "https://git.corp:8443/g/p", K::git_lab},
        {"https://git.corp/g/p", {" GIT.CORP "}, "git.corp", "https://git.corp", "g/p", "https://git.corp/g/p",
         K::git_lab},
        {"https://git.self.host/g/p.git", {"other.host"}, "git.self.host", "https://git.self.host", "g/p",
         "https://git.self.host/g/p", K::unknown},
        // Plain substring tests: longer names that embed a public host take its kind.
        {"https://github.com.evil.example/o/r", {}, "github.com.evil.example", "https://api.github.com", "o/r",
         "https://github.com.evil.example/o/r", K::git_hub},
        {"git@mygitlab.com.example:g/p.git", {}, "mygitlab.com.example", "https://mygitlab.com.example", "g/p",
         "https://mygitlab.com.example/g/p", K::git_lab},
        {"git@GitHub.com:o/r.git", {}, "GitHub.com", "https://api.github.com", "o/r", "https://GitHub.com/o/r",
         K::git_hub},
    };
    for (const auto& c : cases) {
        auto info = parse_remote_url(c.url, c.gitlab_hosts);
        ASSERT_TRUE(info) << c.url;
        EXPECT_EQ(*info, (RemoteForgeInfo{c.host, c.base_url, c.project, c.web_url, c.kind})) << c.url;
        EXPECT_EQ(records::to_json(*info).find("secret"), std::string::npos);
    }
}

TEST(ParseRemoteUrl, UnrecognisedFormsGiveNothing) {
    for (const char* url : {"ssh://git@github.com", "git@github.com", "alice@github.com:o/r.git", "file:///srv/repo.git",
                            "/srv/plain/path", "", "https://", "mailto:someone"})
        EXPECT_FALSE(parse_remote_url(url, {})) << url;
}

TEST(ParseRemoteUrl, WrittenWithKindFirst) {
    auto info = parse_remote_url("git@gitlab.com:g/p.git", {});
    EXPECT_EQ(records::to_json(*info),
              R"({"kind":"git_lab","host":"gitlab.com","base_url":"https://gitlab.com","project_path":"g/p","web_url":"https://gitlab.com/g/p"})");
}

TEST(FindForgeHost, TokensServeOnlyTheHostAndPortTheyWereSavedFor) {
    state::AppConfig config;
    config.forge_hosts = {
        {"gitlab.corp", state::ForgeKind::gitlab, true, std::nullopt},        // 0
        {"gitlab.corp:8443", state::ForgeKind::gitlab, true, std::nullopt},   // 1
        {"GitLab.Old.example", state::ForgeKind::gitlab, true, std::nullopt}, // 2: folded in from an older file
        {"notoken.example", state::ForgeKind::gitlab, false, std::nullopt},   // 3
        {"dual.example:443", state::ForgeKind::gitea, true, std::nullopt},    // 4
        {"dual.example", state::ForgeKind::gitea, true, std::nullopt},        // 5
        {"github.com", state::ForgeKind::github, true, std::nullopt},         // 6
    };
    struct Case {
        std::string host;
        int entry;  // -1: none
    } cases[] = {
        {"gitlab.corp", 0},         {" GITLAB.corp ", 0},      {"gitlab.corp:443", 0},   {"gitlab.corp:8443", 1},
        {"gitlab.corp:2222", -1},   {"gitlab.corp:", 0},       {"gitlab.old.example", 2}, {"notoken.example", -1},
        {"dual.example", 5},        {"dual.example:443", 4},   {"github.com", 6},         {"api.github.com", 6},
        {"github.com:22", 6},       {"unknown.example", -1},
    };
    for (const auto& c : cases) {
        const state::ForgeHost* found = find_forge_host(config, c.host);
        if (c.entry < 0) {
            EXPECT_EQ(found, nullptr) << c.host;
        } else {
            EXPECT_EQ(found, &config.forge_hosts[static_cast<std::size_t>(c.entry)]) << c.host;
        }
    }
}

TEST(FindForgeHost, NormalisesWithUnicodeLowerCase) {
    EXPECT_EQ(normalize_forge_host("  \xC3\x89XAMPLE.Corp\t"), "\xC3\xA9xample.corp");
    EXPECT_EQ(normalize_forge_host(" \n "), "");
}

}  // namespace
}  // namespace qm::forge
