// The index by meaning built by `ai_semantic_refresh` against real repositories: the files it
// reads, its chunks and cache bytes, the manifest of indexed repositories, the chunk cap, and
// refreshes that race searches and each other; the search command on what a refresh wrote.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "command_call.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/files.hpp"
#include "features/ai/semantic/semantic_index.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

std::string lines(int count, const std::string& word = "alpha") {
    std::string text;
    for (int i = 1; i <= count; ++i) text += word + " " + std::to_string(i) + "\n";
    return text;
}

std::string read_all(const fs::path& path) {
    auto bytes = files::read_file(path);
    return bytes ? *bytes : std::string();
}

class SemanticIndexTest : public ::testing::Test {
protected:
    SemanticIndexTest() : repo_(env_.root() / "proj") {}

    Ordered refresh(const std::string& repo) { return result("ai_semantic_refresh", {{"req", {{"repo", repo}}}}); }
    std::vector<ai::CachedRow> rows(const std::string& repo) {
        return ai::parse_embeddings_cache(read_all(ai::embeddings_cache_path(repo)));
    }
    fs::path manifest() const { return env_.home() / ".qvx" / "embeddings.db"; }

    TempEnv env_;
    GitRepo repo_;
};

TEST_F(SemanticIndexTest, CodeFilesAreCutIntoChunksOf25Lines) {
    const std::string repo = repo_.path().string();
    // Nothing to index: the header and an empty file table.
    repo_.write("README.md", "# title\n");
    const Ordered empty = refresh(repo);
    EXPECT_EQ(empty["rows"], 0);
    EXPECT_EQ(read_all(ai::embeddings_cache_path(repo)).size(), 20u);
    EXPECT_EQ(ai::embeddings_cache_path(repo).filename().string(), ai::embeddings_cache_file_name(repo));
    // The folders the index made are the user's alone.
    for (const fs::path& dir : {manifest().parent_path(), manifest().parent_path() / "embeddings"})
        EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;

    repo_.write("src/a.rs", lines(25));
    repo_.write("src/b.ts", lines(26, "beta"));
    repo_.write("Main.RS", lines(60));
    repo_.write("App.TSX", "x\r\ny\r\n");
    repo_.write("empty.go", "");
    repo_.write("big.py", std::string(262145, 'a'));
    repo_.write("exact.py", std::string(262143, 'a') + "\n");
    for (const char* skipped : {".bashrc", "Makefile", "notes.md", "node_modules/m.js", "target/t.rs", ".idea/i.kt"})
        repo_.write(skipped, lines(3));
    repo_.write(".github/workflows/ci.js", lines(2));

    const Ordered status = refresh(repo);
    EXPECT_EQ(status.dump(), Ordered({{"repo", repo},
                                      {"rows", 1 + 2 + 3 + 1 + 1 + 1},
                                      {"dim", 256},
                                      {"version", 1},
                                      {"built_at", status["built_at"]}})
                                 .dump());
    std::map<std::string, std::vector<std::uint32_t>> starts;
    for (const auto& row : rows(repo)) starts[row.file].push_back(row.line);
    const std::map<std::string, std::vector<std::uint32_t>> expected = {
        {"src/a.rs", {1}},          {"src/b.ts", {1, 26}}, {"Main.RS", {1, 26, 51}},
        {"App.TSX", {1}},           {"exact.py", {1}},     {".github/workflows/ci.js", {1}}};
    EXPECT_EQ(starts, expected);

    // The empty file took an id: the file table holds seven entries, read back by its count.
    const std::string bytes = read_all(ai::embeddings_cache_path(repo));
    std::size_t pos = 16 + 9 * (12 + 4 * 256);
    EXPECT_EQ(ai::read_cache_u32(bytes, pos), 7u);

    // The same tree gives the same bytes.
    refresh(repo);
    EXPECT_EQ(read_all(ai::embeddings_cache_path(repo)), bytes);

    // The window's text loses the path to the error scrubber; the error itself holds it.
    const std::string gone = (env_.root() / "gone").string();
    EXPECT_EQ(failure("ai_semantic_refresh", {{"req", {{"repo", gone}}}}), "repo not found at");
    try {
        (void)ai::build_embeddings_index(gone);
        ADD_FAILURE() << "a missing folder was indexed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "repo not found at " + gone);
    }
    EXPECT_EQ(failure("ai_semantic_refresh", {{"req", Ordered::object()}}),
              "invalid args `req` for command `ai_semantic_refresh`: missing field `repo`");
}

TEST_F(SemanticIndexTest, TheManifestKeepsOneLinePerRepositoryText) {
    const std::string repo = repo_.path().string();
    repo_.write("a.rs", lines(3));
    fs::create_directories(manifest().parent_path());
    test::write_file(manifest(), "not json\n{\"repo\":\"/other\",\"rows\":1,\"dim\":256,\"version\":1,\"built_at\":3}\n");
    refresh(repo);
    refresh(repo + "/");
    const Ordered last = refresh(repo);
    // The damaged line is gone, the repository refreshed last stands last, once.
    std::vector<std::string> repos;
    std::istringstream text(read_all(manifest()));
    for (std::string line; std::getline(text, line);) repos.push_back(Ordered::parse(line)["repo"]);
    EXPECT_EQ(repos, (std::vector<std::string>{"/other", repo + "/", repo}));
    EXPECT_TRUE(read_all(manifest()).ends_with(last.dump() + "\n"));
    // Two caches for the two texts; the manifest file is private.
    EXPECT_NE(ai::embeddings_cache_path(repo), ai::embeddings_cache_path(repo + "/"));
    EXPECT_EQ(fs::status(manifest()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // A manifest that is not UTF-8 is replaced by the one line just written.
    test::write_file(manifest(), "\xff\xfe\n");
    refresh(repo);
    const std::string replaced = read_all(manifest());
    EXPECT_EQ(std::count(replaced.begin(), replaced.end(), '\n'), 1);
    EXPECT_TRUE(replaced.starts_with("{\"repo\":\"" + repo + "\","));
}

TEST_F(SemanticIndexTest, AtMost20000ChunksAreWritten) {
    // Four files of 131072 two-byte lines: 5243 chunks each, 20972 in all.
    std::string text;
    for (int i = 0; i < 131072; ++i) text += "x\n";
    for (const char* name : {"a.c", "b.c", "c.c", "d.c", "e.c"}) repo_.write(name, text);
    const std::string repo = repo_.path().string();
    EXPECT_EQ(refresh(repo)["rows"], 20000);
    std::set<std::string> files;
    for (const auto& row : rows(repo)) files.insert(row.file);
    EXPECT_EQ(files.size(), 4u);  // the fifth file is not read
}

TEST_F(SemanticIndexTest, SearchesNeverReadAHalfWrittenCache) {
    const std::string repo = repo_.path().string();
    for (int i = 0; i < 40; ++i) repo_.write("src/f" + std::to_string(i) + ".rs", lines(200, "needle"));
    refresh(repo);
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 15; ++i) (void)ai::build_embeddings_index(repo);
        done = true;
    });
    std::thread other([&] {
        for (int i = 0; i < 15; ++i) (void)ai::build_embeddings_index(repo + "/");
    });
    int searches = 0;
    while (!done) {
        EXPECT_FALSE(ai::semantic_search(repo, "needle", 5).empty());
        ++searches;
    }
    writer.join();
    other.join();
    EXPECT_GT(searches, 0);
    // Both repositories' lines survived the refreshes racing on the manifest.
    const std::string text = read_all(manifest());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST_F(SemanticIndexTest, TheSearchCommandAnswersTheNearestChunks) {
    const std::string repo = repo_.path().string();
    auto search = [&](Ordered req) { return result("ai_semantic_search", {{"req", req}}); };
    EXPECT_EQ(failure("ai_semantic_search", {{"req", {{"repo", repo}, {"query", "needle"}}}}),
              "no embeddings cache for this repo");

    // 60 chunks that all mention the word, and one file that is deleted after the refresh.
    for (int i = 0; i < 30; ++i) repo_.write("src/f" + std::to_string(i) + ".rs", lines(50, "needle"));
    repo_.write("src/gone.rs", "fn gone() { needle }\n");
    refresh(repo);
    fs::remove(repo_.path() / "src/gone.rs");

    const std::pair<Ordered, std::size_t> counts[] = {
        {{{"repo", repo}, {"query", "needle"}}, 20},
        {{{"repo", repo}, {"query", "needle"}, {"top_k", 0}}, 1},
        {{{"repo", repo}, {"query", "needle"}, {"top_k", 500}}, 50},
        {{{"repo", repo}, {"query", "needle"}, {"top_k", 1ULL << 40}}, 50},
        {Ordered::array({repo, "needle", 3}), 3},
        {Ordered::array({repo, "needle"}), 20},
        {{{"repo", repo}, {"query", ""}}, 0},
        {{{"repo", repo}, {"query", "a . b"}}, 0},
    };
    for (const auto& [req, n] : counts) EXPECT_EQ(search(req).size(), n) << req.dump();

    const Ordered hits = search({{"repo", repo}, {"query", "needle gone"}, {"top_k", 50}});
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(keys_of(hits[0]), (std::vector<std::string>{"repo", "file", "line", "preview", "score"}));
    EXPECT_EQ(hits[0]["repo"], repo);
    EXPECT_EQ(hits[0]["file"], "src/gone.rs");
    EXPECT_EQ(hits[0]["line"], 1);
    EXPECT_EQ(hits[0]["preview"], "");  // the file is gone; the hit stays
    EXPECT_GT(hits[0]["score"].get<double>(), 0.0);
    EXPECT_TRUE(hits[1]["preview"].get<std::string>().starts_with("needle ")) << hits[1];

    EXPECT_EQ(failure("ai_semantic_search", {{"req", {{"repo", repo + "/"}, {"query", "needle"}}}}),
              "no embeddings cache for this repo");
    EXPECT_EQ(failure("ai_semantic_search", {{"req", {{"repo", repo}}}}),
              "invalid args `req` for command `ai_semantic_search`: missing field `query`");
    EXPECT_TRUE(failure("ai_semantic_search", {{"req", {{"repo", repo}, {"query", "x"}, {"top_k", -1}}}})
                    .starts_with("invalid args `req` for command `ai_semantic_search`"));
}

}  // namespace
}  // namespace qm::test
