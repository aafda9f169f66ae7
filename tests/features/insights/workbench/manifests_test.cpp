// The dependency graph across repositories: what each manifest contributes, what is skipped, and
// how the records of several folders are joined into edges.
#include "features/insights/workbench/manifests.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "fifo_guard.hpp"
#include "temp_env.hpp"

namespace qm::insights::workbench {
namespace {
namespace fs = std::filesystem;

// Writes small manifests into temporary folders, scans them and checks the records, then joins the
// records of several folders into a graph. The scanning tests go through a helper that starts from
// an empty list, so a count of records is the count for that one folder. What is skipped shows as
// a missing record, not as an error, which is why bad manifests often sit beside a good one that
// must still be found. The last test works on folder paths directly, since edges name repositories
// by path.
void put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// The scanner appends to the list it is given; a new list per call keeps earlier results out of
// the count.
std::vector<RepoDepNode> scan(const fs::path& dir) {
    std::vector<RepoDepNode> out;
    scan_repo_manifests(dir.string(), out);
    return out;
}

using Names = std::vector<std::string>;

TEST(RepoManifests, EachManifestGivesItsNameAndDependenciesInKeyOrder) {
    test::TempEnv env;
    // One manifest and the record expected from it. A manifest whose content has the wrong shape
    // still yields a record: the JSON array [1,2] gives the folder's name and no dependencies.
    struct Case {
        const char* file;
        std::string text;
        std::string name;  // "" for the folder's name
        // Sections come one after another, each sorted by key, and repeats across sections stay:
        // axios, zod, then axios again from devDependencies. The pyproject array keeps its own
        // order instead; its number 3 is dropped, while " x" gives an empty name because no name
        // starts at its first character. In go.mod the bare x, which has no version, is left out.
        Names deps;
    } cases[] = {
        {"package.json", R"({"name":"web","dependencies":{"zod":"1","axios":"2"},"devDependencies":{"axios":"3"}})", "web",
         {"axios", "zod", "axios"}},
        {"package.json", R"({"name":3,"peerDependencies":{"react":"*"},"dependencies":[1]})", "", {"react"}},
        {"package.json", R"([1,2])", "", {}},
        {"Cargo.toml", "[package]\nname = \"core\"\n[dependencies]\nserde = \"1\"\nanyhow = { version = \"1\" }\n"
                       "[build-dependencies]\ncc = \"1\"\n[target.x.dependencies]\nwinapi = \"1\"\n", "core",
         {"anyhow", "serde", "cc"}},
        {"Cargo.toml", "[package]\nname.workspace = true\n", "", {}},
        {"pyproject.toml", "[project]\nname = \"svc\"\ndependencies = [\"requests>=2.31\", \"Django[argon2]\", 3, \" x\", \"zope.interface\"]\n",
         "svc", {"requests", "Django", "", "zope.interface"}},
        {"pyproject.toml", "[tool.poetry]\nname = \"po\"\n[tool.poetry.dependencies]\npython = \"^3.11\"\nflask = \"*\"\n", "po",
         {"flask", "python"}},
        {"go.mod", "module example.com/api\r\n\ngo 1.22\nrequire (\n\tgithub.com/a/b v1.0.0 // indirect\n\tx\n)\n"
                   "require golang.org/x/text v0.1.0\nreplace a => b\n", "example.com/api",
         {"github.com/a/b", "golang.org/x/text"}},
        {"go.mod", "go 1.22\nrequire  spaced v1\n", "", {""}},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own folder, since several use the same file name and the folder's name
        // is itself an expected value.
        const fs::path dir = env.root() / ("repo" + std::to_string(n++));
        put(dir / c.file, c.text);
        auto records = scan(dir);
        ASSERT_EQ(records.size(), 1u) << c.file << " " << c.text;
        EXPECT_EQ(records[0].repo_path, dir.string());
        EXPECT_EQ(records[0].manifest, c.file);
        // A name that is absent or not a string falls back to the folder: {"name":3} in the second
        // case must give "repo1".
        EXPECT_EQ(records[0].repo_name, !c.name.empty() ? c.name : dir.filename().string()) << c.text;
        EXPECT_EQ(records[0].depends_on, c.deps) << c.text;
    }
}

TEST(RepoManifests, UnreadableManifestsAreSkippedAndSeveralKeepTheirOrder) {
    test::TempEnv env;
    const fs::path dir = env.root() / "multi";
    put(dir / "go.mod", "module m\n");
    put(dir / "Cargo.toml", "[package]\nname = \"r\"\n");
    put(dir / "package.json", "{\"name\":\"n\"}");
    // Broken TOML costs only this manifest; the other three are still reported.
    put(dir / "pyproject.toml", "not = [toml");
    auto records = scan(dir);
    ASSERT_EQ(records.size(), 3u);
    // Written as go, Cargo, package.json but reported as node, rust, go, so the order is the
    // scanner's own and not that of creation.
    EXPECT_EQ(records[0].language, "node");
    EXPECT_EQ(records[1].language, "rust");
    EXPECT_EQ(records[2].language, "go");

    const fs::path odd = env.root() / "odd";
    fs::create_directories(odd / "package.json");  // a folder
    // The byte 0xff cannot occur in UTF-8, which TOML requires, so this file is skipped too and
    // only go.mod counts.
    put(odd / "Cargo.toml", std::string("[package]\nname = \"\xff\"\n"));
    put(odd / "go.mod", "module ok\n");
    EXPECT_EQ(scan(odd).size(), 1u);

    // A package.json of exactly 4 MiB is read, one byte more is not.
    const fs::path big = env.root() / "big";
    std::string json = "{\"name\":\"big\",\"x\":\"";
    // The 2 is for the closing quote and brace: 19 bytes of opening, 4194283 of filler and 2 of
    // ending make 4194304, exactly 4 MiB.
    json += std::string((4u << 20) - json.size() - 2, 'a') + "\"}";
    put(big / "package.json", json);
    EXPECT_EQ(scan(big).size(), 1u);
    // A trailing space is valid JSON, so only the size can be the reason for the refusal.
    put(big / "package.json", json + " ");
    EXPECT_TRUE(scan(big).empty());
    // 3 MiB: too large for pyproject.toml, not for Cargo.toml.
    const fs::path sized = env.root() / "sized";
    // The padding is a single TOML comment, so both files stay well-formed and differ only in the
    // limit applied to them.
    const std::string pad = "# " + std::string(3u << 20, 'p') + "\n";
    put(sized / "pyproject.toml", pad + "[project]\nname = \"p\"\n");
    put(sized / "Cargo.toml", pad + "[package]\nname = \"c\"\n");
    ASSERT_EQ(scan(sized).size(), 1u);
    EXPECT_EQ(scan(sized)[0].repo_name, "c");
    // A folder that does not exist gives an empty result and no exception.
    EXPECT_TRUE(scan(env.root() / "absent").empty());
}

// A manifest is read where the path gate judged it: a link that stays in the repository is
// followed, one leading out of it (a clone can carry one to any file of the user) is skipped as
// unreadable, and a FIFO in a manifest's place is never waited on.
TEST(RepoManifests, ALinkIsFollowedOnlyWhileItStaysInTheRepository) {
    test::TempEnv env;
    // Both outside files are valid manifests, so if a link to them were followed, the name
    // "outside" would turn up in the results.
    put(env.root() / "elsewhere.json", "{\"name\":\"outside\"}");
    put(env.root() / "elsewhere.toml", "[package]\nname = \"outside\"\n");
    const struct {
        const char* what;
        const char* manifest;
        std::string target;  // the link's text
        Names names;         // the repositories' names found
    } cases[] = {
        {"link inside", "package.json", "sub/inside.json", {"inside"}},
        {"absolute link out", "package.json", (env.root() / "elsewhere.json").string(), {}},
        {"relative link out", "Cargo.toml", "../elsewhere.toml", {}},
        {"link inside that climbs out again", "package.json", "sub/out.json", {}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = env.root() / ("linked" + std::to_string(n++));
        put(dir / "sub/inside.json", "{\"name\":\"inside\"}");
        // Relative to sub, this leads to elsewhere.json in the root. A package.json linked to
        // sub/out.json therefore has a target inside the repository and leaves it only at the
        // second hop, so the whole chain has to be resolved before judging.
        fs::create_symlink("../../elsewhere.json", dir / "sub/out.json");
        fs::create_symlink(c.target, dir / c.manifest);
        Names names;
        for (const RepoDepNode& r : scan(dir)) names.push_back(r.repo_name);
        EXPECT_EQ(names, c.names);
    }
    const fs::path piped = env.root() / "piped";
    fs::create_directories(piped);
    // Opening a FIFO for reading normally blocks until a writer appears, so the scan runs under a
    // guard that is told about this one. The single record expected is go.mod's.
    const fs::path fifo = test::make_fifo(piped / "package.json");
    put(piped / "go.mod", "module ok\n");
    EXPECT_EQ(test::without_hanging({fifo}, [&] { return scan(piped); }).size(), 1u);
}

TEST(RepoManifests, FallbackNameIsTheLastComponent) {
    // A trailing slash is ignored; where no usable last component exists, as in "/" or "a/..", the
    // path is returned whole. The explicit pair in the first element gives the list its type,
    // which the braced ones then take.
    for (auto [path, name] : {std::pair{"/x/api/", "api"}, {"/x/api", "api"}, {"/", "/"}, {".", "."}, {"a/..", "a/.."}})
        EXPECT_EQ(repo_dir_name(path), name) << path;
}

TEST(CrossRepoGraph, LinksDependenciesToTheRepositoryDeclaringThem) {
    test::TempEnv env;
    const fs::path web = env.root() / "web", lib = env.root() / "lib", lib2 = env.root() / "lib2";
    put(web / "package.json", R"({"name":"web","dependencies":{"lib":"1","web":"1","left-pad":"1"}})");
    // A second manifest in the same folder, depending on the package declared by the first. The
    // names differ but the repository is the same, so this must not become an edge either.
    put(web / "Cargo.toml", "[package]\nname = \"webcore\"\n[dependencies]\nweb = \"1\"\n");
    put(lib / "package.json", R"({"name":"lib"})");
    put(lib2 / "package.json", R"({"name":"lib","dependencies":{"web":"1"}})");

    CrossRepoGraph one = cross_repo_graph({web.string(), lib.string()});
    // One node per manifest, not per folder: web contributes two and lib one.
    EXPECT_EQ(one.repos.size(), 3u);
    ASSERT_EQ(one.edges.size(), 1u);  // not to itself, not to an unknown package
    EXPECT_EQ(one.edges[0].from_repo, web.string());
    EXPECT_EQ(one.edges[0].to_repo, lib.string());
    EXPECT_EQ(one.edges[0].dep_name, "lib");

    CrossRepoGraph two = cross_repo_graph({web.string(), lib.string(), lib2.string()});
    ASSERT_EQ(two.edges.size(), 2u);
    // Edges go to one declaring repository per name, so the first lib gets none here.
    EXPECT_EQ(two.edges[0].to_repo, lib2.string());  // the later of two "lib"s
    EXPECT_EQ(two.edges[1].from_repo, lib2.string());
    EXPECT_EQ(two.edges[1].to_repo, web.string());

    // No folders is a valid request and gives an empty graph.
    CrossRepoGraph none = cross_repo_graph({});
    EXPECT_TRUE(none.repos.empty() && none.edges.empty());
}

}  // namespace
}  // namespace qm::insights::workbench
