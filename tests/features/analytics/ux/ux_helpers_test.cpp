/*
 * Feeds the helpers literal text for stack frames, dropped payloads, blame output and rename
 * lists, and compares each answer with a written-out value. The blame, rename and quick-switch
 * helpers then run against small git repositories built in a temporary environment, so that parser
 * and command are checked together. The closed-tab test works on a list that outlives single calls
 * and is also saved to a file, which is why it needs a fixture that makes the process forget it
 * before and after. One test runs a blame while another party keeps swapping the folder being
 * read.
 */
#include "features/analytics/ux/ux_helpers.hpp"

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace std::string_literals;
using namespace qm::analytics;
using qm::test::GitRepo;
using qm::test::TempEnv;

namespace {

// The closed-tab list is held in the process as well as on disk, so it is forgotten at both ends
// of a test. Since env is a member, it exists before the constructor body runs and is destroyed
// after the destructor body, so both calls happen inside the temporary environment.
struct Fresh {
    TempEnv env;
    Fresh() { forget_delight_files(); }
    ~Fresh() { forget_delight_files(); }
    fs::path file() const { return env.program_data_dir() / "delight-analytics" / "ux_prefs.toml"; }
};

// Flattens a frame into one string so that a missing frame compares and prints like any other
// value.
std::string frame_text(const std::optional<UxStackFrame>& f) {
    return f ? fmt::format("{}|{}|{}", f->file, f->line, f->frame) : "none";
}

}  // namespace

TEST(UxHelpers, StackFrameLocations) {
    // The file is what stands before the first colon and needs a dot, so main:42 and the drive
    // letter in C:\work give nothing. The frame keeps its raw text, spaces included, while file
    // and line are trimmed. The largest line taken is 4294967295, the top of an unsigned 32-bit
    // number; one more gives none instead of wrapping to 0.
    const struct {
        std::string text;
        std::string want;
    } cases[] = {
        {"src/main.c:42:7", "src/main.c|42|src/main.c:42:7"},
        {"main:42", "none"},
        {"C:\\work\\app.py:10", "none"},
        {"  at run (lib/app.js:10:5)", "at run (lib/app.js|10|  at run (lib/app.js:10:5)"},
        {"app.py: 12 ", "app.py|12|app.py: 12 "},
        {"app.py:+7", "app.py|7|app.py:+7"},
        {"app.py:-7", "none"},
        {"app.py:4294967296", "none"},
        {"app.py:4294967295", "app.py|4294967295|app.py:4294967295"},
        {"app.py:", "none"},
        {"no colon here", "none"},
    };
    for (const auto& c : cases) EXPECT_EQ(frame_text(parse_frame_location(c.text)), c.want) << c.text;

    // Six lines go in and three frames come out. Unlike parse_frame_location, this drops the
    // indentation and cuts the file after the parenthesis, giving Foo.java and not "at
    // Foo.bar(Foo.java". The repeated app.ts line stays, because a recursive trace names the same
    // place more than once.
    const auto frames = paste_stacktrace(
        "Traceback:\r\n  src/app.ts:42:7\n\tat Foo.bar(Foo.java:42)\nMakefile:3\n\"a.py\", line 3\nsrc/app.ts:42:7\n");
    std::vector<std::string> got;
    for (const auto& f : frames) got.push_back(frame_text(f));
    EXPECT_EQ(got, (std::vector<std::string>{"src/app.ts|42|src/app.ts:42:7", "Foo.java|42|at Foo.bar(Foo.java:42)",
                                             "src/app.ts|42|src/app.ts:42:7"}));
}

TEST(UxHelpers, DropsMapToActionsBySurface) {
    const std::string oid(40, 'a');
    const struct {
        std::string payload, surface, action, note;
    } cases[] = {
        {"   ", "history", "noop", "empty payload"},
        {"https://forge.example/o/r/pull/7", "notes", "clone", "URL detected on surface notes"},
        {"git@forge.example:o/r.git", "changes", "clone", "URL detected on surface changes"},
        {"https://forge.example/g/r/-/merge_requests/3", "x", "clone", "URL detected on surface x"},
        {"https://example.org/page", "history", "open_url", "non-clone URL"},
        {"ssh://forge.example/o/r.git", "changes", "stage", "path-like payload"},
        {oid, "history", "checkout_commit", "commit oid on history surface"},
        {" ABCDEF1 ", "branches", "cherry_pick", "commit oid on branches surface"},
        {"abcdef1", "changes", "reveal_commit", "commit oid"},
        {"abcdef", "branches", "checkout", "ref-name guess"},
        {"src\\a.c", "files", "open_file", "path-like payload"},
        {"feature", "Branches", "search", "ref-name guess"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dnd_classify(c.payload, c.surface), (UxDropAction{c.action, c.note})) << c.payload << " " << c.surface;
}

TEST(UxHelpers, BlamePorcelainReader) {
    const std::string out =
        "0123456789abcdef0123456789abcdef01234567 3 3 1\nauthor Ann Lee\nauthor-mail <a@x>\nauthor-time 1715904000\n"
        "author-tz +0200\nsummary Fix the parser\nfilename a.c\n\tint x = 1;\r\n";
    // 1715904000 is midnight UTC on 2024-05-17. The carriage return at the end of the source line
    // is not part of the content.
    EXPECT_EQ(parse_blame_porcelain(out, 3),
              (UxBlameLine{"0123456789abcdef0123456789abcdef01234567", "Ann Lee", "2024-05-17", "Fix the parser", 3,
                           "int x = 1;"}));
    // A time of 0 gives an empty date, not 1970-01-01, and so does one that is no number. Without
    // a line starting with a tab the content stays empty, but the record still counts.
    auto zero = parse_blame_porcelain("abc 1 1\nauthor-time 0\nsummary s\n", 1);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->date, "");
    EXPECT_EQ(zero->content, "");
    EXPECT_EQ(parse_blame_porcelain("abc 1 1\nauthor-time x\n", 1)->date, "");
    EXPECT_FALSE(parse_blame_porcelain("", 1));
    EXPECT_FALSE(parse_blame_porcelain("\n\n", 1));
}

TEST(UxHelpers, BlameAtALineFromGit) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("a.txt", "first\nsecond\n", "add a");
    const std::string head = repo.git({"rev-parse", "HEAD"}).substr(0, 40);
    const UxBlameLine b = blame_line_porcelain(repo.path().string(), "a.txt", 0);
    EXPECT_EQ(b.commit, head);
    EXPECT_EQ(b.line_no, 1u);
    EXPECT_EQ(b.content, "first");
    EXPECT_EQ(b.author, "Test User");
    const UxBlameEaster e = blame_dev_easter(repo.path().string(), "a.txt", 2);
    EXPECT_EQ(e.joke, "Looks like Test User introduced this in " + head.substr(0, 7) + " ('add a'). Mistakes were made.");
    EXPECT_EQ(e.seed_prompt, "Explain why the change in " + repo.path().string() + " commit " + head +
                                 " (author Test User) may have caused a regression around a.txt:2. Suggest a safer rewrite.");
    // The third line is not committed, and git blames such lines on a commit id of forty zeros.
    repo.write("a.txt", "first\nsecond\nthird\n");
    EXPECT_EQ(blame_line_porcelain(repo.path().string(), "a.txt", 3).commit, std::string(40, '0'));
    EXPECT_TRUE(qm::test::error_of([&] { blame_line_porcelain(repo.path().string(), "a.txt", 9); })
                    .starts_with("git blame failed: fatal:"));
    // The leading dash makes the name look like an option; the call must still end as a failed
    // blame.
    EXPECT_TRUE(qm::test::error_of([&] { blame_line_porcelain(repo.path().string(), "-untracked", 1); })
                    .starts_with("git blame failed: "));
}

// The work-tree version git blames is the one read through the folders the path gate held: with
// a tracked folder trading places with a link to a private folder, no line of that folder's file
// is ever answered.
TEST(UxHelpers, BlameRacedByAFolderSwappedForALinkNeverShowsWhatTheLinkNames) {
    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("d/id_ed25519", "public\n", "base");
    const qm::test::ReaderRace race = qm::test::race_reader(
        repo.path() / "d", env.root() / "private",
        [&] { return blame_line_porcelain(repo.path().string(), "d/id_ed25519", 1).content; }, 150);
    // Zero leaks alone would also hold if every read failed or no swap took place, so the next two
    // checks are needed to give it meaning.
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

TEST(UxHelpers, RenamePairsAndQuickSwitch) {
    // The s suffix keeps the embedded NUL bytes; a plain literal would end at the first one. M
    // takes one path and R takes two, the unreadable score in Rx becomes 0, and the last R has no
    // paths left and is dropped.
    EXPECT_EQ(parse_rename_pairs("M\0README.md\0R100\0old.c\0new.c\0Rx\0a\0b\0R\0"s),
              (std::vector<UxRenamePair>{{"old.c", "new.c", 100}, {"a", "b", 0}}));
    EXPECT_EQ(parse_rename_pairs("M\0R1\0C75\0x\0y\0"s),
              (std::vector<UxRenamePair>{{"x", "y", 75}}));  // a path "R1" is never a status

    TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("old.txt", "one\ntwo\nthree\nfour\n", "base");
    // Five tags more than the index returns, so the count of 50 below shows the cap.
    for (int i = 0; i < 55; ++i) repo.git({"tag", fmt::format("t{:02}", i)});
    repo.git({"mv", "old.txt", "new.txt"});
    repo.git({"commit", "-q", "-m", "rename"});
    repo.git({"branch", "topic"});
    auto pairs = rename_pairs(repo.path().string(), "HEAD~1", "HEAD");
    EXPECT_EQ(pairs, (std::vector<UxRenamePair>{{"old.txt", "new.txt", 100}}));
    EXPECT_TRUE(rename_pairs(repo.path().string(), "HEAD", "HEAD").empty());
    // An unknown revision gives an empty list, while one that starts with a dash is rejected as an
    // argument.
    EXPECT_TRUE(rename_pairs(repo.path().string(), "nope", "HEAD").empty());
    EXPECT_EQ(qm::test::app_error_of([&] { rename_pairs(repo.path().string(), "-x", "HEAD"); }).kind(),
              qm::ErrorKind::Invalid);

    const auto items = quick_switch_index(repo.path().string());
    std::map<std::string, int> kinds;
    for (const auto& i : items) ++kinds[i.kind];
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"branch", 2}, {"commit", 2}, {"tag", 50}}));
    EXPECT_EQ(items[0].kind, "branch");
    EXPECT_EQ(items[0].label, "main");
    EXPECT_FALSE(items[0].detail.empty());
    EXPECT_EQ(items.back().detail, "base");
    repo.git({"checkout", "-q", "--detach", "HEAD"});
    EXPECT_TRUE(quick_switch_index(repo.path().string())[0].label.starts_with("(HEAD detached"));
    fs::create_directories(env.root() / "plain");
    EXPECT_TRUE(quick_switch_index((env.root() / "plain").string()).empty());
}

TEST(UxHelpers, ClosedTabsKeepTheNewestTwentyFive) {
    Fresh f;
    qm::test::write_file(f.file(), "mascot_enabled = true\n[branding]\naccent = \"#f00\"\n");
    // One push more than the list keeps: tab0 falls out and tab1 becomes the oldest.
    for (int i = 0; i < 26; ++i) closed_tabs_push("/r", "tab" + std::to_string(i), 1000 + i);
    auto list = closed_tabs_list();
    ASSERT_EQ(list.size(), kClosedTabsKept);
    EXPECT_EQ(list.front(), (ClosedTab{"/r", "tab25", 1025}));
    EXPECT_EQ(list.back().tab, "tab1");
    EXPECT_EQ(closed_tabs_pop(), (ClosedTab{"/r", "tab25", 1025}));
    EXPECT_EQ(closed_tabs_list().size(), 24u);
    // Each save has to carry over the settings that belong to others in the same file.
    const std::string text = qm::test::read_file(f.file());
    EXPECT_NE(text.find("mascot_enabled = true"), std::string::npos);
    EXPECT_NE(text.find("accent = \"#f00\""), std::string::npos);

    for (int i = 0; i < 24; ++i) closed_tabs_pop();
    fs::remove(f.file());
    EXPECT_EQ(closed_tabs_pop(), std::nullopt);
    EXPECT_TRUE(fs::exists(f.file()));  // written even with nothing to pop

    // A save that fails leaves the list as it was: nothing is lost from it, nothing half-added.
    closed_tabs_push("/r", "kept", 1);
    // A directory in the file's place makes the save fail, and the list can then come from memory
    // alone.
    fs::remove(f.file());
    fs::create_directory(f.file());
    EXPECT_EQ(qm::test::app_error_of([] { closed_tabs_push("/r", "lost", 2); }).kind(), qm::ErrorKind::Io);
    EXPECT_EQ(qm::test::app_error_of([] { closed_tabs_pop(); }).kind(), qm::ErrorKind::Io);
    EXPECT_EQ(closed_tabs_list(), (std::vector<ClosedTab>{{"/r", "kept", 1}}));
}
