// The charts of a repository's tree, folder and branches against git and the file system:
// languages, the size breakdown, the Mermaid graph (accepted by Mermaid's own parser), the word
// cloud, submodules, the branch graph and the notebook comparison.
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "fast_history.hpp"
#include "core/platform/time_text.hpp"
#include "features/insights/charts/languages.hpp"
#include "features/insights/charts/mermaid_graph.hpp"
#include "features/insights/charts/notebook_diff.hpp"
#include "features/insights/charts/repo_structure.hpp"
#include "features/insights/charts/size_breakdown.hpp"
#include "features/insights/charts/word_cloud.hpp"
#include "temp_env.hpp"

namespace qm::insights::charts {
namespace {
namespace fs = std::filesystem;
using test::FakeCommit;
using test::GitRepo;

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

TEST(Languages, NamesAndColoursFromFileNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"src/Main.RS", "Rust"},     {"docs/README.MD", "Markdown"}, {"Dockerfile", "Dockerfile"},
        {"build/prod.dockerfile", "Dockerfile"}, {"DOCKERFILE", "Dockerfile"}, {"Dockerfile.dev", ".dev"},
        {"Makefile", "Makefile"},    {"rules.mk", "Makefile"},       {"GNUmakefile", "Other"},
        {"Cargo.toml", "Rust (manifest)"}, {"sub/Cargo.lock", "Rust (manifest)"}, {"bin/run", "Other"},
        {".gitignore", ".gitignore"}, {"archive.tar.gz", "Archive"}, {"a\\b.py", "Python"},
        {"notes.", "."},             {"x.TSX", "TypeScript"},        {"ÄB.Cpp", "C++"},
    };
    for (auto [path, lang] : cases) EXPECT_EQ(classify_file_language(path), lang) << path;
    EXPECT_EQ(language_color("Rust"), "#dea584");
    EXPECT_EQ(language_color("Go"), "#00ADD8");
    EXPECT_EQ(language_color("Rust (manifest)"), "#6b7280");
    EXPECT_EQ(language_color(".dev"), "#6b7280");
}

TEST(Languages, HeadTreeSumsAgreeWithGitLsTree) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    EXPECT_TRUE(language_breakdown(repo.path().string()).languages.empty()) << "unborn HEAD";
    repo.write("src/Main.RS", std::string(3000, 'x'));
    repo.write("Cargo.toml", "[package]\n");
    repo.write("a/b/c.py", "print(1)\n");
    repo.write("d.py", "pass\n");
    repo.write("README", "hello\n");
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "files"});
    const auto tip = trim(repo.git({"rev-parse", "HEAD"}));
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + tip + ",sub"});
    repo.git({"commit", "-q", "-m", "gitlink"});

    auto lb = language_breakdown(repo.path().string());
    std::uint64_t bytes = 0, files = 0;
    std::istringstream in(repo.git({"ls-tree", "-r", "-l", "HEAD"}));
    for (std::string mode, type, oid, size, path; in >> mode >> type >> oid >> size >> path;)
        if (type == "blob") bytes += std::stoull(size), ++files;
    EXPECT_EQ(lb.total_bytes, bytes);
    EXPECT_EQ(lb.file_count, files);
    EXPECT_EQ(files, 5u) << "the submodule is no file";
    ASSERT_FALSE(lb.languages.empty());
    EXPECT_EQ(lb.languages[0].language, "Rust");
    EXPECT_EQ(lb.languages[0].color, "#dea584");
    EXPECT_EQ(lb.languages[0].bytes, 3000u);
    std::map<std::string, std::uint64_t> by;
    for (const auto& l : lb.languages) by[l.language] = l.files;
    EXPECT_EQ(by, (std::map<std::string, std::uint64_t>{{"Rust", 1}, {"Rust (manifest)", 1}, {"Python", 2}, {"Other", 1}}));
}

TEST(SizeBreakdown, EntriesTotalsAndLinks) {
    test::TempEnv env;
    const fs::path root = env.root() / "r";
    GitRepo repo(root);
    repo.write("src/a.bin", std::string(2000, 'a'));
    repo.write("src/deep/b.bin", std::string(500, 'b'));
    repo.write("README.md", std::string(100, 'r'));
    repo.write("odd (excluded).txt", std::string(7, 'o'));
    repo.write(".GIT", std::string(3, 'g'));
    fs::create_directory_symlink("/", root / "to-root");
    fs::create_directory_symlink(root / "src", root / "to-src");
    fs::create_directory_symlink(root, root / "self");
    fs::create_directory_symlink("..", root / "src/deep/up");  // a loop inside a measured folder
    fs::create_symlink(root / "src/a.bin", root / "file-link");

    auto sb = size_breakdown(root.string());
    std::map<std::string, std::pair<std::uint64_t, bool>> got;
    for (const auto& e : sb.entries) got[e.name] = {e.bytes, e.is_dir};
    EXPECT_EQ(got.at("src"), std::pair(std::uint64_t{2500}, true));
    EXPECT_EQ(got.at("to-src"), std::pair(std::uint64_t{2500}, true)) << "a link into the tree is the folder";
    EXPECT_EQ(got.at("to-root"), std::pair(std::uint64_t{1}, false)) << "a link out of the repository is a link";
    EXPECT_EQ(got.at("self"), std::pair(static_cast<std::uint64_t>(root.string().size()), false));
    EXPECT_EQ(got.at("file-link").second, false);
    EXPECT_LT(got.at("file-link").first, 2000u);
    EXPECT_EQ(got.at("README.md"), std::pair(std::uint64_t{100}, false));
    EXPECT_EQ(got.at(".GIT").first, 3u);
    EXPECT_TRUE(got.at(".git (excluded)").second);
    EXPECT_GT(got.at(".git (excluded)").first, 0u);
    std::uint64_t total = 0;
    for (const auto& e : sb.entries)
        if (e.name != ".git (excluded)" && e.name != "odd (excluded).txt") total += e.bytes;
    EXPECT_EQ(sb.total_bytes, total);

    EXPECT_TRUE(size_breakdown((env.root() / "none").string()).entries.empty());
    fs::create_directory(env.root() / "many");
    for (int i = 0; i < 45; ++i) std::ofstream(env.root() / "many" / fmt::format("f{}", i)) << std::string(i, 'x');
    auto many = size_breakdown((env.root() / "many").string());
    ASSERT_EQ(many.entries.size(), 40u);
    EXPECT_EQ(many.entries.back().bytes, 5u);
    EXPECT_EQ(many.total_bytes, (44 * 45 / 2) - (0 + 1 + 2 + 3 + 4));
}

TEST(Mermaid, SanitisingTable) {
    const std::pair<std::string, std::string> cases[] = {
        {"Fix: handle \"quoted\" paths (#12)", "Fix handle quoted paths 12"},
        {"feature/über", "feature/ ber"},
        {std::string(60, 'a'), std::string(48, 'a') + "..."},
        {std::string(48, 'b'), std::string(48, 'b')},
        {"  tab\there\nline  ", "tab here line"},
        {"ü", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(mermaid_sanitize(in, 48), out) << in;
}

class MermaidRepo : public ::testing::Test {
protected:
    // Runs Mermaid's parser over the sources; "ok" per source when accepted.
    std::string parse_all(const std::vector<std::string>& sources) {
        std::vector<std::string> argv = {"node", std::string(std::getenv("QM_SOURCE_DIR")) + "/tests/support/npm/mermaid_parse.mjs"};
        for (std::size_t i = 0; i < sources.size(); ++i) {
            auto f = env_.root() / fmt::format("g{}.mmd", i);
            std::ofstream(f) << sources[i];
            argv.push_back(f.string());
        }
        auto r = test::run_command(argv);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        return r.out;
    }
    test::TempEnv env_;
    GitRepo repo_{env_.root() / "r"};
};

TEST_F(MermaidRepo, EmptyLinearAndBranchTips) {
    const auto p = repo_.path().string();
    auto empty = mermaid_commit_graph(p, 30);
    EXPECT_EQ(empty.source, "%%{init: {'theme':'dark'} }%%\ngitGraph\n   commit id: \"empty\"\n");
    EXPECT_EQ(empty.source.size(), 61u);
    EXPECT_EQ(empty.commits_included, 0u);
    EXPECT_EQ(empty.branches_seen, 0u);

    const auto a = repo_.commit_file("a", "1", "A");
    repo_.git({"branch", "feature/parse"});
    const auto b = repo_.commit_file("a", "2", "B");
    repo_.git({"branch", "-f", "feature/parse", "HEAD"});
    const auto c = repo_.commit_file("a", "3", "C");
    auto g = mermaid_commit_graph(p, 0);
    auto s7 = [](const std::string& id) { return trim(id).substr(0, 7); };
    EXPECT_EQ(g.source, "%%{init: {'theme':'dark'} }%%\ngitGraph\n   commit id: \"start\"\n"
                        "   commit id: \"" + s7(a) + "\" tag: \"A\"\n"
                        "   branch \"feature/parse\"\n"
                        "   commit id: \"" + s7(b) + "\" tag: \"B\"\n"
                        "   checkout \"main\"\n"
                        "   commit id: \"" + s7(c) + "\" tag: \"C\"\n");
    EXPECT_EQ(g.commits_included, 3u);
    EXPECT_EQ(g.branches_seen, 2u);
    EXPECT_EQ(parse_all({empty.source, g.source}), "ok\nok\n");
}

TEST_F(MermaidRepo, CapsAndOddNamesStayParseable) {
    const std::int64_t now = time_text::unix_now();
    std::vector<FakeCommit> commits;
    for (int i = 0; i < 210; ++i)
        commits.push_back({now - 300'000 + i * 60, "Ann", {fmt::format("M f {}", i)}, i % 7 ? "Fix: \"x\" [y] {z}" : "ü"});
    test::fast_history(repo_, commits);
    const auto p = repo_.path().string();
    repo_.git({"branch", "feature/über", "HEAD~3"});
    repo_.git({"branch", "äö", "HEAD~5"});  // sanitised to nothing
    repo_.git({"branch", "x-at-same-1", "HEAD~9"});
    repo_.git({"branch", "x-at-same-2", "HEAD~9"});
    std::vector<std::string> sources;
    for (std::uint64_t n : {0ull, 1ull, 5ull, 6ull, 1000ull}) {
        auto g = mermaid_commit_graph(p, n);
        EXPECT_EQ(g.commits_included, n <= 5 ? 5u : n == 6 ? 6u : 200u) << n;
        sources.push_back(g.source);
    }
    EXPECT_EQ(parse_all(sources), "ok\nok\nok\nok\nok\n");
    auto g = mermaid_commit_graph(p, 200);
    EXPECT_NE(g.source.find("   branch \"feature/ ber\"\n"), std::string::npos);
    EXPECT_NE(g.source.find("   branch \"\"\n"), std::string::npos);
    EXPECT_EQ(g.source.find("x-at-same-2"), std::string::npos) << "one name a commit";
    EXPECT_EQ(g.branches_seen, 4u) << "main, x-at-same-1, the empty name and feature/ ber";
}

TEST(WordCloud, WordsStopWordsAndCaps) {
    EXPECT_EQ(cloud_words("Fix: update parser for the new API (utf8) #123"),
              (std::vector<std::string>{"parser", "new", "api", "utf8"}));
    EXPECT_EQ(cloud_words("Refactor_config-loader"), (std::vector<std::string>{"refactor", "config", "loader"}));
    EXPECT_EQ(cloud_words("README ok ün 2024 1st"), (std::vector<std::string>{"readme", "ün", "1st"}));

    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    EXPECT_EQ(word_cloud(repo.path().string(), 180).total_messages, 0u);
    const std::int64_t now = time_text::unix_now();
    std::vector<FakeCommit> commits;
    commits.push_back({now - 30 * 86'400, "Ann", {"M a 0"}, "ancient history"});
    for (int i = 0; i < 85; ++i) commits.push_back({now - 3600 + i, "Ann", {fmt::format("M a {}", i + 1)}, fmt::format("word{} parser", i)});
    test::fast_history(repo, commits);
    auto wc = word_cloud(repo.path().string(), 3);
    EXPECT_EQ(wc.total_messages, 85u) << "3 days count as 7";
    ASSERT_EQ(wc.words.size(), 80u);
    EXPECT_EQ(wc.words[0].word, "parser");
    EXPECT_EQ(wc.words[0].count, 85u);
    EXPECT_EQ(word_cloud(repo.path().string(), 40).total_messages, 86u);
}

TEST(RepoStructure, SubmodulesInitialisedOrNotWithoutCredentials) {
    test::TempEnv env;
    GitRepo lib(env.root() / "lib");
    lib.commit_file("l.txt", "l\n", "lib");
    GitRepo repo(env.root() / "r");
    repo.commit_file("a", "1", "one");
    EXPECT_TRUE(submodule_tree(repo.path().string()).modules.empty());
    repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", lib.path().string(), "libs/lib"});
    repo.git({"commit", "-q", "-m", "add lib"});
    repo.git({"config", "-f", ".gitmodules", "submodule.ghost.path", "ghost"});
    repo.git({"config", "-f", ".gitmodules", "submodule.ghost.url", "https://user:secret@example.com/g.git"});
    const auto tip = trim(lib.git({"rev-parse", "HEAD"}));
    repo.git({"update-index", "--add", "--cacheinfo", "160000," + tip + ",ghost"});
    repo.git({"add", ".gitmodules"});
    repo.git({"commit", "-q", "-m", "ghost"});

    auto t = submodule_tree(repo.path().string());
    ASSERT_EQ(t.modules.size(), 2u);
    std::map<std::string, SubmoduleTreeEntry> by;
    for (auto& m : t.modules) by[m.name] = m;
    EXPECT_TRUE(by.at("libs/lib").initialized);
    EXPECT_EQ(by.at("libs/lib").head_oid, tip);
    EXPECT_EQ(by.at("libs/lib").url, lib.path().string());
    EXPECT_FALSE(by.at("ghost").initialized);
    EXPECT_EQ(by.at("ghost").head_oid, tip);
    EXPECT_EQ(by.at("ghost").url, "https://example.com/g.git");
}

TEST(RepoStructure, BranchGraphAgreesWithGit) {
    test::TempEnv env;
    GitRepo origin(env.root() / "o", true);
    GitRepo repo(env.root() / "r");
    EXPECT_TRUE(branch_dep_graph(repo.path().string()).nodes.empty());
    repo.commit_file("a", "1", "one");
    repo.git({"branch", "feature"});
    repo.git({"branch", "trunk"});
    repo.git({"branch", "same"});
    repo.commit_file("a", "2", "two");
    repo.git({"checkout", "-q", "feature"});
    repo.commit_file("f", "1", "f1");
    repo.commit_file("f", "2", "f2");
    repo.git({"checkout", "-q", "--orphan", "alone"});
    repo.commit_file("z", "1", "unrelated");
    repo.git({"checkout", "-q", "main"});
    repo.git({"remote", "add", "origin", origin.path().string()});
    repo.git({"push", "-q", "-u", "origin", "main"});
    repo.commit_file("a", "3", "three");

    auto g = branch_dep_graph(repo.path().string());
    std::map<std::string, BranchDepNode> nodes;
    for (auto& n : g.nodes) nodes[n.name] = n;
    ASSERT_EQ(nodes.size(), 5u);
    for (auto& [name, n] : nodes) EXPECT_EQ(n.head_oid, trim(repo.git({"rev-parse", name}))) << name;
    EXPECT_TRUE(nodes.at("main").is_head);
    EXPECT_EQ(trim(repo.git({"rev-list", "--left-right", "--count", "main...origin/main"})),
              fmt::format("{}\t{}", nodes.at("main").ahead, nodes.at("main").behind));
    EXPECT_EQ(nodes.at("main").ahead, 1u);
    EXPECT_EQ(nodes.at("feature").ahead, 0u) << "no upstream";

    std::map<std::string, BranchDepEdge> edges;
    for (auto& e : g.edges) {
        EXPECT_EQ(e.from, "main");
        edges[e.to] = e;
    }
    EXPECT_EQ(edges.size(), 3u) << "alone shares no history";
    for (const char* b : {"feature", "trunk", "same"}) {
        EXPECT_EQ(edges.at(b).merge_base, trim(repo.git({"merge-base", "main", b}))) << b;
        EXPECT_EQ(std::to_string(edges.at(b).commits_ahead), trim(repo.git({"rev-list", "--count", std::string("main..") + b}))) << b;
    }
    EXPECT_EQ(edges.at("feature").commits_ahead, 2u);
    EXPECT_EQ(edges.at("same").merge_base, nodes.at("same").head_oid);
    repo.git({"checkout", "-q", "--detach"});
    for (auto& n : branch_dep_graph(repo.path().string()).nodes) EXPECT_FALSE(n.is_head) << n.name;
}

TEST(NotebookDiff, CellsByPosition) {
    auto nb = [](const std::string& cells) { return R"({"nbformat":4,"metadata":{},"cells":[)" + cells + "]}"; };
    const std::string md_two = R"({"cell_type":"markdown","source":["# A\n","text"],"outputs":[],"execution_count":1})";
    const std::string md_one = R"({"cell_type":"markdown","source":"# A\ntext"})";
    const std::string code_one = R"({"cell_type":"code","source":"# A\ntext"})";
    const std::string c = R"({"cell_type":"code","source":"x = 1"})";

    auto same = notebook_diff("{}", "{}");
    ASSERT_TRUE(same);
    EXPECT_TRUE(same->cells.empty() && same->identical);

    auto d = notebook_diff(nb(md_two + "," + c + "," + c), nb(md_one + "," + c));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->cells.size(), 3u);
    EXPECT_EQ(d->cells[0].kind, "unchanged") << "an array of lines is the same text as one string";
    EXPECT_EQ(d->cells[1].kind, "unchanged");
    EXPECT_EQ(d->cells[2].kind, "removed");
    EXPECT_EQ(d->cells[2].source_a, "x = 1");
    EXPECT_EQ(d->cells[2].source_b, "");
    EXPECT_FALSE(d->identical);

    auto t = notebook_diff(nb(md_one), nb(code_one + "," + c));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->cells[0].kind, "modified");
    EXPECT_EQ(t->cells[0].cell_type, "markdown -> code");
    EXPECT_EQ(t->cells[1].kind, "added");
    EXPECT_EQ(t->cells[1].source_b, "x = 1");

    for (const char* bad : {"not json", "{} tail", "[1,2"}) {
        auto e = notebook_diff("{}", bad);
        ASSERT_FALSE(e) << bad;
        EXPECT_TRUE(e.error().starts_with("not a valid .ipynb document: ")) << e.error();
    }
    EXPECT_EQ(notebook_diff("x", "[").error(), parse_notebook("x").error()) << "a's failure first";
}

}  // namespace
}  // namespace qm::insights::charts
