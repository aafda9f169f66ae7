#include "git/plain_log.hpp"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "git/blame.hpp"
#include "git/head_walk.hpp"
#include "git/history_index.hpp"
#include "git/log.hpp"
#include "git/tags.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
using test::GitRepo;
using test::split;
using test::TempDir;
using test::trimmed;

// Author lines git writes only when asked to store the text as it is, each as a commit of its own
// that adds one line to "f.txt" (so that blame gives each line to its commit), and what every view
// that shows a commit's author must show of it: what git log shows.
struct OddAuthor {
    std::string who;          // between "author " and the time
    std::string name, email;  // git log's %an and %ae
    std::string again;        // a second author line, which git log shows and git blame does not
};
const std::vector<OddAuthor> kOddAuthors = {
    {"  .Bob,  <b@example.com>", "  .Bob,", "b@example.com"},
    {"Bob <  .b@example.com, >", "Bob", "  .b@example.com, "},
    {"\"Quoted\" <'q@example.com'>", "\"Quoted\"", "'q@example.com'"},
    {" Ann ; < ann@example.com >", " Ann ;", " ann@example.com "},
    {"Tab\t <t@example.com>", "Tab", "t@example.com"},
    {"Glued<g@example.com>", "Glued", "g@example.com"},
    {"A <a> b <c@example.com>", "A", "a"},  // the first address
    {"<anon@example.com>", "", "anon@example.com"},
    {"First <f@example.com>", "Second", "s@example.com", "Second <s@example.com>"},
};

class OddAuthors : public ::testing::Test {
protected:
    void SetUp() override {
        std::string parent, body;
        for (std::size_t i = 0; i < kOddAuthors.size(); ++i) {
            body += "line " + std::to_string(i) + "\n";
            repo_.write("f.txt", body);
            repo_.git({"add", "f.txt"});
            const std::string tree = trimmed(repo_.git({"write-tree"}));
            std::string text = "tree " + tree + "\n";
            if (!parent.empty()) text += "parent " + parent + "\n";
            const std::string when = " " + std::to_string(1700000000 + i) + " +0000\n";
            text += "author " + kOddAuthors[i].who + when;
            if (!kOddAuthors[i].again.empty()) text += "author " + kOddAuthors[i].again + when;
            text += "committer C <c@example.com>" + when + "\ncase " +
                    std::to_string(i) + "\n";
            parent = trimmed(test::run_command({"git", "hash-object", "-t", "commit", "-w", "--stdin", "--literally"},
                                               repo_.path(), text).out);
            oids_.push_back(parent);
        }
        repo_.git({"update-ref", "HEAD", parent});
        repo_.git({"tag", "light"});
        for (const std::string& line : split(repo_.git({"log", "--format=%H%x1f%an%x1f%ae"}), '\n')) {
            auto c = split(line, '\x1f');
            c.resize(3);
            gits_[c[0]] = {c[1], c[2]};
        }
        // The oracle agrees with the table, so a failure below is the program's.
        for (std::size_t i = 0; i < oids_.size(); ++i)
            EXPECT_EQ(gits_[oids_[i]], std::make_pair(kOddAuthors[i].name, kOddAuthors[i].email)) << kOddAuthors[i].who;
    }
    std::string path() const { return repo_.path().string(); }
    std::size_t case_of(const std::string& oid) const {
        return static_cast<std::size_t>(std::find(oids_.begin(), oids_.end(), oid) - oids_.begin());
    }
    void expect_git(const std::string& oid, const std::string& name, const std::string& email) {
        SCOPED_TRACE(case_of(oid) < kOddAuthors.size() ? kOddAuthors[case_of(oid)].who : oid);
        EXPECT_EQ(std::make_pair(name, email), gits_.at(oid));
    }

    TempDir dir_{"qm-odd-authors"};
    GitRepo repo_{dir_.path() / "repo"};
    std::vector<std::string> oids_;
    std::map<std::string, std::pair<std::string, std::string>> gits_;
};

TEST_F(OddAuthors, HistoryViewsShowAuthorsAsGitLogShowsThem) {
    auto check_log = [&](const char* how) {
        SCOPED_TRACE(how);
        const std::vector<CommitInfo> log = repo_commit_log(path(), 100);
        ASSERT_EQ(log.size(), oids_.size());
        for (const CommitInfo& c : log) expect_git(c.oid, c.author_name, c.author_email);
        const std::vector<FileHistoryEntry> file = file_history_walk(path(), "f.txt", 100);
        ASSERT_EQ(file.size(), oids_.size());
        for (const FileHistoryEntry& e : file) expect_git(e.commit.oid, e.commit.author_name, e.commit.author_email);
    };
    check_log("read from the files");
    // A setting the plain reader does not know hands the reading to the library.
    repo_.git({"config", "include.path", "no-such-file"});
    check_log("read through the library");

    std::size_t walked = 0;
    ASSERT_TRUE(walk_head_history(path(), {}, [&](const WalkedCommit& c) {
        ++walked;
        expect_git(c.oid, c.author_name.value_or("(none)"), c.author_email.value_or("(none)"));
        return WalkControl::next;
    }));
    EXPECT_EQ(walked, oids_.size());

    const HistoryReader reader = HistoryReader::open(path());
    for (const std::string& oid : oids_) {
        const std::optional<CommitHeader> h = reader.header(oid);
        ASSERT_TRUE(h);
        expect_git(oid, h->author_name.value_or("(none)"), h->author_email.value_or("(none)"));
    }

    // A lightweight tag shows the author of its commit.
    const std::vector<TagInfo> tags = repo_tag_list(path());
    ASSERT_EQ(tags.size(), 1u);
    expect_git(oids_.back(), tags[0].tagger_name.value_or("(none)"), tags[0].tagger_email.value_or("(none)"));
}

TEST_F(OddAuthors, BlameShowsAuthorsAsGitBlameDoes) {
    // git blame --porcelain: "author NAME" and "author-mail <EMAIL>" for each commit's first line.
    std::map<std::string, std::pair<std::string, std::string>> blamed;
    std::string current;
    for (const std::string& line : split(repo_.git({"blame", "--porcelain", "HEAD", "--", "f.txt"}), '\n')) {
        if (line.size() > 40 && line[40] == ' ' && line.find_first_not_of("0123456789abcdef") == 40) current = line.substr(0, 40);
        else if (line.starts_with("author ")) blamed[current].first = line.substr(7);
        else if (line.starts_with("author-mail <") && line.ends_with(">")) blamed[current].second = line.substr(13, line.size() - 14);
    }
    ASSERT_EQ(blamed.size(), oids_.size());
    const std::vector<BlameLine> lines = blame_file(path(), "f.txt", std::nullopt);
    ASSERT_EQ(lines.size(), oids_.size());
    for (const BlameLine& line : lines) {
        SCOPED_TRACE(kOddAuthors[case_of(line.commit_oid)].who);
        EXPECT_EQ(std::make_pair(line.author_name, line.author_email), blamed.at(line.commit_oid));
    }
}

TEST_F(OddAuthors, SearchByAuthorFindsWhatGitLogShows) {
    // Texts only git's reading of the author holds (the library's trims them away); git's own
    // search by author is the oracle.
    for (const std::string query : {".bob,", ".b@example.com,", "\"quoted\"", "ann ;", "'q@example.com'"}) {
        SCOPED_TRACE(query);
        const std::vector<std::string> gits =
            split(repo_.git({"log", "-i", "--fixed-strings", "--author=" + query, "--format=%H"}), '\n');
        ASSERT_FALSE(gits.empty());
        std::vector<std::string> ours;
        for (const CommitInfo& c : search_commit_log(path(), query, "author", 0).commits) ours.push_back(c.oid);
        EXPECT_EQ(ours, gits);
    }
}

}  // namespace
}  // namespace qm::git
