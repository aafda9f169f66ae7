// The release cut against real repositories with bare origins.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/security/policy_set.hpp"
#include "features/security/gate/push_gate.hpp"
#include "features/release/release_cut.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::release {
namespace {
namespace fs = std::filesystem;
using security::RepoPolicy;
using security::reset_policy_cache_for_tests;
using security::reset_push_confirmations_for_tests;
using security::update_repo_policy;
using test::GitRepo;

class ReleaseCut : public ::testing::Test {
protected:
    ReleaseCut() : origin_(env_.root() / "origin.git", true), repo_(env_.root() / "work") {
        reset_policy_cache_for_tests();
        reset_push_confirmations_for_tests();
        repo_.commit_file("README", "hello\n", "first");
        repo_.git({"remote", "add", "origin", origin_.path().string()});
        repo_.git({"push", "-q", "origin", "main"});
    }
    ~ReleaseCut() override { reset_policy_cache_for_tests(); }
    autocommit::ReleaseCutResult cut(const std::string& version, bool push, std::optional<std::string> notes = std::nullopt) {
        autocommit::CutReleaseReq req;
        req.repo = repo_.path().string();
        req.version = version;
        req.notes = std::move(notes);
        req.push = push;
        ReleaseCutContext context;
        context.utc_date = "2026-03-07";
        context.emit = [this](std::string_view event, const nlohmann::json& payload) {
            events_.push_back(std::string(event) + " " + payload.dump());
        };
        return cut_release(req, context);
    }
    fs::path changelog() const { return repo_.path() / "CHANGELOG.md"; }

    test::TempEnv env_;
    GitRepo origin_;
    GitRepo repo_;
    std::vector<std::string> events_;
};

TEST(ReleaseTexts, TagsAndMessages) {
    std::pair<std::string, std::string> tags[] = {{"1.4.0", "v1.4.0"}, {"v2", "v2"}, {"version-2", "version-2"}, {"V2", "vV2"}, {"", "v"}};
    for (const auto& [version, tag] : tags) EXPECT_EQ(release_tag(version), tag) << version;
    EXPECT_EQ(release_message(std::nullopt, "v1"), "Release v1");
    EXPECT_EQ(release_message("  \n", "v1"), "Release v1");
    EXPECT_EQ(release_message(" notes ", "v1"), " notes ");
    EXPECT_EQ(changelog_entry("v1", "2026-03-07", "m"), "## v1 - 2026-03-07\n\nm\n\n");
}

TEST_F(ReleaseCut, ChangelogCommitAndTagWithoutPush) {
    test::write_file(changelog(), "# Changes\n");
    ::chmod(changelog().c_str(), 0664);
    auto r = cut("1.0.0", false);
    EXPECT_EQ(r.tag, "v1.0.0");
    EXPECT_FALSE(r.pushed);
    EXPECT_EQ(r.changelog_path, changelog().string());
    EXPECT_FALSE(r.release_url);
    EXPECT_FALSE(r.release_error);
    EXPECT_EQ(test::read_file(changelog()), "## v1.0.0 - 2026-03-07\n\nRelease v1.0.0\n\n# Changes\n");
    struct stat st {};
    ::stat(changelog().c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_EQ(repo_.git({"log", "-1", "--format=%s"}), "Changelog for v1.0.0\n");
    EXPECT_EQ(repo_.git({"cat-file", "-t", "v1.0.0"}), "tag\n");
    EXPECT_EQ(repo_.git({"status", "--porcelain"}), "");
    EXPECT_EQ(events_, (std::vector<std::string>{R"(autocommit::release_cut {"pushed":false,"repo":")" +
                                                 repo_.path().string() + R"(","tag":"v1.0.0"})"}));

    // The same tag again: the changelog commit is made, the tag is refused.
    EXPECT_EQ(test::error_of([&] { cut("v1.0.0", false); }),
              "Git did not make the tag v1.0.0. A tag with that name may already exist.");
    EXPECT_EQ(repo_.git({"rev-list", "--count", "HEAD"}), "3\n");
}

TEST_F(ReleaseCut, NoChangelogWhenThePolicySaysSoAndNoneYet) {
    auto fresh = cut("0.1", false, "First cut");
    EXPECT_EQ(test::read_file(changelog()), "## v0.1 - 2026-03-07\n\nFirst cut\n\n");
    EXPECT_EQ(repo_.git({"tag", "-l", "--format=%(contents:subject)", "v0.1"}), "First cut\n");

    repo_.commit_file(".qvx-auto.toml", "auto_changelog_on_tag = false\n", "policy");
    const std::string head = repo_.git({"rev-parse", "HEAD"});
    auto r = cut("0.2", false);
    EXPECT_FALSE(r.changelog_path);
    EXPECT_EQ(repo_.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(repo_.git({"rev-parse", "v0.2^{commit}"}), head);
}

// A changelog that exists but cannot be read stops the cut before anything is written.
TEST_F(ReleaseCut, AnUnreadableChangelogStopsTheCut) {
    fs::create_directory(changelog());
    const std::string head = repo_.git({"rev-parse", "HEAD"});
    EXPECT_EQ(test::app_error_of([&] { cut("1.0", false); }).kind(), ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(changelog()));
    EXPECT_EQ(repo_.git({"rev-parse", "HEAD"}), head);
    EXPECT_EQ(repo_.git({"tag", "-l"}), "");
    EXPECT_TRUE(events_.empty());
}

// A changelog committed as a link is neither read nor written through: the linked file's text
// never reaches the repository or the remote, and no tag is made.
TEST_F(ReleaseCut, AChangelogLinkIsNeverFollowed) {
    const fs::path secret = env_.root() / "private.txt";
    test::write_file(secret, "ghp_" + std::string(36, 'k') + "\n");
    for (const std::string& target : {std::string("../private.txt"), secret.string(), std::string("README")}) {
        SCOPED_TRACE(target);
        fs::remove(changelog());
        fs::create_symlink(target, changelog());
        repo_.git({"add", "CHANGELOG.md"});
        repo_.git({"commit", "-q", "-m", "link"});
        const std::string head = repo_.git({"rev-parse", "HEAD"});

        EXPECT_EQ(test::error_of([&] { cut("3.0", true); }),
                  "invalid argument: CHANGELOG.md is a symbolic link or a special file, so the release cut neither "
                  "read nor wrote it and made no tag. Put the changelog itself there, or turn off the changelog on tags.");
        EXPECT_TRUE(fs::is_symlink(changelog()));
        EXPECT_EQ(fs::read_symlink(changelog()), target);
        EXPECT_EQ(test::read_file(secret), "ghp_" + std::string(36, 'k') + "\n");
        EXPECT_EQ(repo_.git({"rev-parse", "HEAD"}), head);
        EXPECT_EQ(repo_.git({"tag", "-l"}), "");
        EXPECT_EQ(origin_.git({"tag", "-l"}), "");
        EXPECT_TRUE(events_.empty());
    }
}

TEST_F(ReleaseCut, PushedTagsRejectedTagsAndTheHostedRelease) {
    auto r = cut("1.0", true);
    EXPECT_TRUE(r.pushed);
    EXPECT_EQ(origin_.git({"tag", "-l"}), "v1.0\n");
    EXPECT_FALSE(r.release_error);  // the policy asks for no hosted release

    // The remote refuses tags: the tag stays local, no release is tried.
    test::write_file(origin_.path() / "hooks" / "pre-receive",
                     "#!/bin/sh\nwhile read old new ref; do case $ref in refs/tags/*) echo no tags >&2; exit 1;; esac; done\n");
    ::chmod((origin_.path() / "hooks" / "pre-receive").c_str(), 0755);
    repo_.commit_file(".qvx-auto.toml", "auto_release_on_tag = true\n", "policy");
    auto refused = cut("1.1", true);
    EXPECT_FALSE(refused.pushed);
    EXPECT_FALSE(refused.release_error);
    EXPECT_EQ(repo_.git({"tag", "-l", "v1.1"}), "v1.1\n");
    EXPECT_EQ(origin_.git({"tag", "-l"}), "v1.0\n");

    // Pushed, and no Git host can be found for "origin": the release is reported, not thrown.
    fs::remove(origin_.path() / "hooks" / "pre-receive");
    auto released = cut("1.2", true);
    EXPECT_TRUE(released.pushed);
    EXPECT_FALSE(released.release_url);
    EXPECT_EQ(released.release_error,
              "The tag is on the Git host, but the release could not be made there. Make it by hand on the Git host.");
}

TEST_F(ReleaseCut, ThePushGateRefusesALockedRepository) {
    RepoPolicy locked;
    locked.locked = true;
    update_repo_policy(repo_.path().string(), locked);
    EXPECT_TRUE(test::error_of([&] { cut("2.0", true); }).starts_with("push blocked by security policy: "));
    EXPECT_EQ(repo_.git({"tag", "-l", "v2.0"}), "v2.0\n");
    EXPECT_EQ(origin_.git({"tag", "-l"}), "");
    EXPECT_TRUE(events_.empty());
}

}  // namespace
}  // namespace qm::release
