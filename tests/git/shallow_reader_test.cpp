// The history reader of the insights and the analytics, and the activity views' walk from HEAD, on
// shallow clones made by git: the same commits git lists, the cut's commits without parents.
#include <gtest/gtest.h>

#include "git/history_index.hpp"
#include "git_env.hpp"
#include "git_repo.hpp"
#include "shallow_history.hpp"
#include "text.hpp"

namespace qm::git {
namespace {
using test::GitRepo;
using test::GitView;
using test::TempDir;
using test::trimmed;

TEST(ShallowReader, WalksHeadersBasesAndCountsStopAtTheCut) {
    TempDir dir("qm-shallow-reader");
    const GitRepo source(dir.path() / "source");
    test::make_history(source);
    for (int depth : {1, 50}) {
        const GitRepo repo(test::shallow_clone(source, dir.path(), depth));
        for (const char* how : {"shallow", "deepened"}) {
            SCOPED_TRACE(testing::Message() << "depth " << depth << ", " << how);
            const GitView git{repo};
            const std::string path = repo.path().string();
            const HistoryReader reader = HistoryReader::open(path);
            const std::string head = trimmed(repo.git({"rev-parse", "HEAD"}));
            for (WalkOrder order : {WalkOrder::newest_first, WalkOrder::library_default}) {
                std::vector<std::string> walked;
                reader.walk(head, std::nullopt, std::nullopt, [&](const std::string& oid) {
                    walked.push_back(oid);
                    return WalkControl::next;
                }, order);
                EXPECT_EQ(walked, git.lines({"rev-list", "HEAD"}));
            }
            for (const auto& id : git.shallow()) {
                const std::optional<CommitHeader> h = reader.header(id);
                ASSERT_TRUE(h) << id;
                EXPECT_EQ(h->parent_count, 0u) << id;
                EXPECT_FALSE(h->first_parent) << id;
            }
            // What an index run after the last one reads: the commits since a mark, as git lists
            // them, and whether HEAD descends from it.
            const std::vector<std::string> all = git.lines({"rev-list", "HEAD"});
            const std::string mark = all[all.size() / 2];
            std::vector<std::string> since;
            reader.walk(head, mark, std::nullopt, [&](const std::string& oid) {
                since.push_back(oid);
                return WalkControl::next;
            });
            EXPECT_EQ(since, git.lines({"rev-list", mark + "..HEAD"}));
            EXPECT_TRUE(reader.descends_from(head, mark));
            EXPECT_EQ(reader.descends_from(mark, head), mark == head);
            repo.git({"fetch", "-q", "--deepen=30"});
        }
    }
}

}  // namespace
}  // namespace qm::git
