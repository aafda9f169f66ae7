// Diagram sources found in a folder through the headless driver: whole files and fenced blocks,
// the folders passed over, the depth, file and record limits, and that nothing outside the
// folder (through a link) or larger than 4 MiB is read.
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../workspace/commands/driver.hpp"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

class Diagrams : public WorkspaceDriver {
protected:
    fs::path repo() const { return env_.root() / "repo"; }
    void put(const std::string& rel, const std::string& text) const {
        fs::create_directories((repo() / rel).parent_path());
        write_file(repo() / rel, text);
    }
    // file -> sources, in answer order per file.
    std::map<std::string, std::vector<std::string>> found(const char* cmd, const fs::path& where) {
        std::map<std::string, std::vector<std::string>> out;
        for (const auto& d : value(cmd, {{"repo", where.string()}})) out[d["file"]].push_back(d["source"]);
        return out;
    }
};

using Found = std::map<std::string, std::vector<std::string>>;

TEST_F(Diagrams, WholeFilesAndFencedBlocksAreFound) {
    put("docs/arch.md", "intro\n```PlantUML title here\nA -> B\n```\ntext ```plantuml\r\nC -> D\r\n```\n");
    put("uml/seq.puml", "@startuml\nX\n@enduml\n");
    put("UPPER.PUML", "u");
    put(".puml", "no extension");
    put("..puml", "two dots");
    put(".hidden/h.plantuml", "h");
    put("notes.txt", "```plantuml\nfirst\n```plantuml\nsecond\n```");
    put("open.rst", "```plantuml\nruns to the end");
    put("last.markdown", "text ```plantuml");
    put("README.MD", "```plantuml\nR\n```");
    put("other.c", "```plantuml\nignored\n```");
    Json all = value("plantuml_extract", {{"repo", repo().string()}});
    for (const auto& d : all) EXPECT_EQ(d["kind"], "plantuml");
    EXPECT_EQ(found("plantuml_extract", repo()), (Found{
                                                     {"docs/arch.md", {"A -> B\n", "C -> D\r\n"}},
                                                     {"uml/seq.puml", {"@startuml\nX\n@enduml\n"}},
                                                     {"UPPER.PUML", {"u"}},
                                                     {"..puml", {"two dots"}},
                                                     {".hidden/h.plantuml", {"h"}},
                                                     // The second opener's fence closes the first block.
                                                     {"notes.txt", {"first\n"}},
                                                     {"open.rst", {"runs to the end"}},
                                                     {"last.markdown", {""}},
                                                     {"README.MD", {"R\n"}},
                                                 }));

    // Graphviz: every graphviz block of a file before its dot blocks; "```dotnet" opens a dot block.
    put("g.md", "```dot\nD1\n```\n```graphviz\nG1\n```\n```dotnet x\nD2\n```");
    put("g/a.gv", "digraph{}");
    put("g/b.DOT", "graph{}");
    EXPECT_EQ(found("graphviz_extract", repo()),
              (Found{{"g.md", {"G1\n", "D1\n", "D2\n"}}, {"g/a.gv", {"digraph{}"}}, {"g/b.DOT", {"graph{}"}}}));
}

TEST_F(Diagrams, TheWalkPassesOverBuildFoldersDepthAndWhatIsNotText) {
    std::string deep = "d1/d2/d3/d4/d5/d6/d7";
    put(deep + "/seen.puml", "8");
    put(deep + "/d8/unseen.puml", "9");
    for (const char* skipped : {".git", "dist", "target", "node_modules", "a/target", "b/c/node_modules"})
        put(std::string(skipped) + "/x.puml", "skipped");
    put("bad.puml", std::string("\xff\xfe"));
    put("big.puml", std::string(4 * 1024 * 1024 + 1, 'a'));
    put("edge.puml", std::string(4 * 1024 * 1024, 'b'));
    // Links below the root are neither entered nor read, so nothing outside the folder is.
    fs::path outside = env_.root() / "outside";
    fs::create_directories(outside);
    write_file(outside / "secret.puml", "secret");
    fs::create_directory_symlink(outside, repo() / "out");
    fs::create_symlink(outside / "secret.puml", repo() / "secret.puml");

    Found got = found("plantuml_extract", repo());
    std::vector<std::string> files;
    for (const auto& [file, sources] : got) files.push_back(file);
    EXPECT_EQ(files, (std::vector<std::string>{deep + "/seen.puml", "edge.puml"}));

    // A root that is itself a link is resolved; a root named like a build folder gives nothing; a
    // single file is its own root.
    fs::create_directory_symlink(repo(), env_.root() / "via-link");
    EXPECT_EQ(found("plantuml_extract", env_.root() / "via-link").size(), 2u);
    EXPECT_TRUE(value("plantuml_extract", {{"repo", (repo() / "a" / "target").string()}}).empty());
    EXPECT_EQ(found("plantuml_extract", repo() / "edge.puml").begin()->first, "");
    // (The path itself is taken out of the text the front end gets.)
    EXPECT_EQ(error("plantuml_extract", {{"repo", (env_.root() / "none").string()}}).rfind("repo not found at", 0), 0u);
}

TEST_F(Diagrams, AnswersAndFilesExaminedAreCapped) {
    for (int i = 0; i < 250; ++i) put("many/" + std::to_string(i) + ".puml", "x");
    EXPECT_EQ(value("plantuml_extract", {{"repo", repo().string()}}).size(), 200u);
    // One file of blocks alone also stops at 200.
    std::string text;
    for (int i = 0; i < 300; ++i) text += "```plantuml\nb\n```\n";
    fs::remove_all(repo());
    put("one.md", text);
    EXPECT_EQ(value("plantuml_extract", {{"repo", repo().string()}}).size(), 200u);
}

}  // namespace
}  // namespace qm::test
