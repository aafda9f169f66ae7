// Remote addresses taken apart, the names of repository windows and notes files, and opening a
// repository window through a window shell that records what it is asked.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/productivity/navigation_store.hpp"
#include "features/productivity/navigation_views.hpp"
#include "features/productivity/repo_notes.hpp"
#include "temp_env.hpp"

namespace qm::productivity {
namespace {

TEST(ParseRemote, AddressFormsAndTheirParts) {
    using O = std::optional<std::string>;
    // Owner and repo are the last two parts of the path, so "group/sub/app.git" gives "sub" and
    // "app". An address without a path has an empty repo, while an unknown one has none at all. A
    // port stays with the host, and http is reported as "https".
    const struct {
        const char* text;
        O host, owner, repo;
        const char* kind;
    } cases[] = {
        {"git@gitserver:team/app.git", "gitserver", "team", "app", "ssh"},
        {"https://user:pw@gitserver/group/sub/app.git/", "gitserver", "sub", "app", "https"},
        {"http://gitserver/app", "gitserver", std::nullopt, "app", "https"},
        {"ssh://git@gitserver:2222/team/app", "gitserver:2222", "team", "app", "ssh"},
        {"git://gitserver/team/app", "gitserver", "team", "app", "git"},
        {"https://gitserver", "gitserver", std::nullopt, "", "https"},
        {"https://h/a//b/", "h", "", "b", "https"},        // empty segments are kept
        {"https://h/x/app.git.git", "h", "x", "app.git", "https"},  // one ".git" goes
        {"https://h/a@b/c", "b", std::nullopt, "c", "https"},   // up to the first "@" goes, wherever it is
        {"me git@host:x/y", std::nullopt, std::nullopt, std::nullopt, "unknown"},
        {"git@host-without-colon", std::nullopt, std::nullopt, std::nullopt, "unknown"},
        {"HTTPS://h/a/b", std::nullopt, std::nullopt, std::nullopt, "unknown"},
    };
    for (const auto& c : cases) {
        // The padding checks that blanks around the address are cut off before it is parsed, and
        // that `raw` holds the trimmed text.
        ParsedRemote p = parse_remote(std::string("  ") + c.text + "\t");
        EXPECT_EQ(p.raw, c.text);
        EXPECT_EQ(p.host, c.host) << c.text;
        EXPECT_EQ(p.owner, c.owner) << c.text;
        EXPECT_EQ(p.repo, c.repo) << c.text;
        EXPECT_EQ(p.suggested_folder, c.repo) << c.text;
        EXPECT_EQ(p.kind, c.kind) << c.text;
    }
    // Absent parts are written as null, never left out.
    EXPECT_EQ(records::to_json(parse_remote("x git@y")),
              R"({"raw":"x git@y","host":null,"owner":null,"repo":null,"suggested_folder":null,"kind":"unknown"})");
}

TEST(ClassifyDrop, KindsFollowTheCounts) {
    // A real folder is needed, because a path counts as a folder only if it exists:
    // "/no/such/place" below is not counted.
    test::TempDir dir;
    const std::string folder = dir.path().string();
    // Blank lines count for nothing, and both line endings separate entries. Two entries make
    // "multi" whether or not they are of the same kind. The last case shows a looser test than
    // parse_remote: "me git@h:x" counts as a url although parsing it gives kind "unknown".
    const struct {
        std::string payload;
        const char* kind;
        std::size_t urls, folders;
    } cases[] = {
        {"", "unknown", 0, 0},
        {"\n \r\n\t", "unknown", 0, 0},
        {"https://h/a/b", "url", 1, 0},
        {folder, "folder", 0, 1},
        {"https://h/a/b\r\n" + folder, "multi", 1, 1},
        {"https://h/a\nssh://h/b", "multi", 2, 0},
        {"me git@h:x\n/no/such/place\nrelative-nothing", "url", 1, 0},
    };
    for (const auto& c : cases) {
        DropClassification d = classify_drop(c.payload);
        EXPECT_EQ(d.kind, c.kind) << c.payload;
        EXPECT_EQ(d.urls.size(), c.urls) << c.payload;
        // Each url has its parsed form beside it, even one that could not be taken apart.
        EXPECT_EQ(d.parsed.size(), c.urls) << c.payload;
        EXPECT_EQ(d.folders.size(), c.folders) << c.payload;
    }
}

TEST(RepoWindows, LabelsPagesAndTitles) {
    // A null label means only the title is checked. The title is the last named part of the path,
    // so a trailing "/" or "/." is ignored; where there is none, as in "/srv/..", the whole path
    // is shown.
    const struct {
        const char* path;
        const char* label;
        const char* title;
    } cases[] = {
        {"abc", "repo-e16801510db89efd", "QVX - abc"},
        {"/srv/app", "repo-73d69e5e13557471", "QVX - app"},
        {"", "repo-14650fb0739d0383", "QVX - "},
        {"/", nullptr, "QVX - /"},
        {"/srv/app/", nullptr, "QVX - app"},
        {"/srv/app/./", nullptr, "QVX - app"},
        {"/srv/..", nullptr, "QVX - /srv/.."},
        {"./.", nullptr, "QVX - ./."},
    };
    for (const auto& c : cases) {
        if (c.label) {
            EXPECT_EQ(repo_window_label(c.path), c.label) << c.path;
        }
        EXPECT_EQ(repo_window_title(c.path), c.title) << c.path;
    }
    // The label comes from the path as written, so a trailing slash makes a different window
    // although both titles read "QVX - app".
    EXPECT_NE(repo_window_label("/srv/app"), repo_window_label("/srv/app/"));
    EXPECT_EQ(repo_window_page("/srv/my app"), "index.html?repo=%2Fsrv%2Fmy%20app");
    // Letters, "-", ".", "_" and "~" stay as they are; any other byte is escaped by itself, so the
    // two UTF-8 bytes of one letter become %C3%A9.
    EXPECT_EQ(repo_window_page("a-b.c_d~\xc3\xa9"), "index.html?repo=a-b.c_d~%C3%A9");
}

TEST(RepoNotes, FileKeysKeepSixteenDigits) {
    // The window label of the same text "abc" ends in other digits, so the two names are not
    // interchangeable.
    EXPECT_EQ(hash_hex(fnv1a64("abc")), "e71fa2190541574b");
    // Small values are padded with zeros on the left, which keeps every key at 16 characters.
    EXPECT_EQ(hash_hex(0x1F), "000000000000001f");
}

// Plays the window system in memory: `open` holds the labels of existing windows, `asked` logs
// each call in order, and `failure`, once set, makes every creation fail with that text.
class FakeShell : public RepoWindowShell {
public:
    std::vector<std::string> open;
    std::vector<std::string> asked;
    std::optional<std::string> failure;

    // True only for a window created earlier; this answer decides whether open_repo_window goes on
    // to create one.
    bool focus_window(const std::string& label) override {
        asked.push_back("focus " + label);
        return std::find(open.begin(), open.end(), label) != open.end();
    }
    // An empty result means success. A failed creation is logged but not added to `open`, so a
    // later focus on that label still finds nothing.
    std::optional<std::string> create_window(const std::string& label, const std::string& page,
                                             const std::string& title) override {
        asked.push_back("create " + label + " " + page + " " + title);
        if (failure) return failure;
        open.push_back(label);
        return std::nullopt;
    }
};

TEST(RepoWindows, OpeningTwiceMakesOneWindowAndOneEntry) {
    test::TempEnv env;
    // The reset comes after the temporary environment is set up, so the store starts empty there
    // and takes nothing over from earlier tests.
    reset_navigation_store_for_tests();
    FakeShell shell;
    EXPECT_EQ(open_repo_window(shell, "/srv/app"), "repo-73d69e5e13557471");
    // The second opening finds the window by its label and only focuses it, so no second window or
    // entry appears.
    EXPECT_EQ(open_repo_window(shell, "/srv/app"), "repo-73d69e5e13557471");
    open_repo_window(shell, "/srv/app/");
    EXPECT_EQ(shell.open.size(), 2u);
    // asked[0] is the focus attempt that failed, so the creation is the second call of the log.
    EXPECT_EQ(shell.asked[1], "create repo-73d69e5e13557471 index.html?repo=%2Fsrv%2Fapp QVX - app");
    WindowState w = productivity_window_get();
    EXPECT_EQ(w.multi_window_open, (std::vector<std::string>{"/srv/app", "/srv/app/"}));
    EXPECT_EQ(w.last_main_repo, "/srv/app/");

    shell.failure = "no display";
    try {
        open_repo_window(shell, "/other");
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "window build failed: no display");
    }
    // The path is recorded only when its window exists: after the failed "/other" there are still
    // two entries.
    EXPECT_EQ(productivity_window_get().multi_window_open.size(), 2u);
    reset_navigation_store_for_tests();
}

}  // namespace
}  // namespace qm::productivity
