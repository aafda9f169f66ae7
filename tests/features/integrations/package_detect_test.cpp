// Package detection over real repositories: every source in its order, the shapes each source
// skips, and files that are not the repository's own regular files, also while a folder trades
// places with a link.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "features/integrations/registry/package_detect.hpp"
#include "git_repo.hpp"
#include "reader_race.hpp"
#include "temp_env.hpp"

namespace qm::integrations {
namespace {
namespace fs = std::filesystem;

using P = DetectedPackage;

// GoogleTest builds a new fixture object for each test, so each one starts with its own temporary
// folder and sees no files from another.
class PackageDetect : public ::testing::Test {
protected:
    test::TempDir dir_;
    // The folder name matters to the results, since detection reports it as the docker package and
    // builds the brew tap name from it.
    test::GitRepo repo(const std::string& name) {
        fs::create_directories(dir_.path() / name);
        return test::GitRepo(dir_.path() / name);
    }
};

// One repository satisfies all the sources at once, so the result shows their order: npm, pypi,
// cargo, docker, maven, brew, then ghcr.
TEST_F(PackageDetect, EverySourceInDetectionOrder) {
    auto r = repo("homebrew-tools");
    // The brew name takes its owner from this remote and its tap from the repository name without
    // the homebrew- prefix, which gives acme/tools/widget.
    r.git({"remote", "add", "origin", "git@github.com:acme/homebrew-tools.git"});
    r.write("package.json", R"({"name": "@acme/widget", "version": "2.1.0"})");
    // The [project] table wins over [tool.poetry], so "other" must not appear.
    r.write("pyproject.toml", "[project]\nname = \"widget\"\nversion = \"0.3\"\n[tool.poetry]\nname = \"other\"\n");
    // Here version is a table and not a string, so the crate is reported by name with no version.
    r.write("Cargo.toml", "[package]\nname = \"widget\"\nversion.workspace = true\n");
    r.write("Dockerfile", "FROM scratch\n");
    // The project has no groupId of its own, so the parent's is used. The blanks around the
    // artifact name are trimmed, giving org.acme:widget.
    r.write("pom.xml", "<project><parent><groupId>org.acme</groupId></parent><artifactId> widget </artifactId>"
                       "<version>1.4</version></project>");
    r.write("Formula/widget.rb", "class Widget < Formula\nend\n");
    // Neither of the next two files is a formula: the first has nothing before .rb, and the second
    // has its extension in capitals.
    r.write("Formula/.rb", "");
    r.write("Formula/upper.RB", "");
    // The tag is cut from the first image. The other two lines name none, as one lacks a
    // repository after the owner and the other continues with an expression.
    r.write(".github/workflows/a.yml", "image: ghcr.io/acme/app:1.2\n  x: ghcr.io/acme\n  y: ghcr.io/${{ github.repo }}\n");
    // The digest is cut, which makes this acme/app a duplicate that is reported once. The second
    // line loses its trailing slash, and the further image on that same line, acme/x, is not
    // reported.
    r.write(".github/workflows/b.yml", "- ghcr.io/acme/app@sha256:00\r\n- docker://ghcr.io/acme/tool/sub/ ghcr.io/acme/x\n");
    const auto found = package_detect(r.path().string());
    const std::vector<P> want = {
        {"npm", "@acme/widget", "2.1.0"},       {"pypi", "widget", "0.3"},
        {"cargo", "widget", std::nullopt},      {"docker", "homebrew-tools", std::nullopt},
        {"maven", "org.acme:widget", "1.4"},    {"brew", "acme/tools/widget", std::nullopt},
        {"ghcr", "acme/app", std::nullopt},     {"ghcr", "acme/tool/sub", std::nullopt},
    };
    // Workflow files come in the order the folder lists them.
    ASSERT_EQ(found.size(), want.size());
    // The size was asserted above because these iterators reach six places in. The first six
    // entries have a fixed order and are compared as they stand.
    EXPECT_EQ(std::vector<P>(found.begin(), found.begin() + 6), std::vector<P>(want.begin(), want.begin() + 6));
    // The two images are sorted by name, since their order depends on the folder listing. The tail
    // of want is already in that order.
    std::vector<P> images(found.begin() + 6, found.end());
    std::sort(images.begin(), images.end(), [](const P& a, const P& b) { return a.name < b.name; });
    EXPECT_EQ(images, std::vector<P>(want.begin() + 6, want.end()));
}

TEST_F(PackageDetect, SkipsShapesThatDeclareNoPackage) {
    struct Case {
        std::string file, content;
        std::vector<P> want;
    };
    // A package needs a string name, while a version of another type is merely dropped. When
    // [project] has no name, name and version both come from [tool.poetry], so the result is p 2
    // and not p 1. In a pom, a blank groupId or one written with an attribute counts as absent,
    // and then there is no package.
    const std::vector<Case> cases = {
        {"package.json", R"({"version": "1.0"})", {}},
        {"package.json", R"({"name": 7, "version": "1.0"})", {}},
        {"package.json", R"(["name"])", {}},
        {"package.json", R"({"name": "x", "version": 3})", {{"npm", "x", std::nullopt}}},
        {"package.json", "{not json", {}},
        {"pyproject.toml", "[project]\nversion = \"1\"\n[tool.poetry]\nname = \"p\"\nversion = \"2\"\n",
         {{"pypi", "p", "2"}}},
        {"pyproject.toml", "[project]\nname = \"d\"\ndynamic = [\"version\"]\n", {{"pypi", "d", std::nullopt}}},
        {"Cargo.toml", "[workspace]\nmembers = [\"a\"]\n", {}},
        {"pom.xml", "<project><groupId>  </groupId><artifactId>a</artifactId></project>", {}},
        {"pom.xml", "<project><groupId a=\"1\">g</groupId><artifactId>a</artifactId></project>", {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.content);
        // Each row gets a new folder, case0, case1 and so on, so a manifest from an earlier row
        // cannot add to the result.
        const fs::path root = dir_.path() / ("case" + std::to_string(n++));
        fs::create_directories(root);
        test::write_file(root / c.file, c.content);
        EXPECT_EQ(package_detect(root.string()), c.want);
    }
    // A root that is a file, or that does not exist, gives an empty list and not an error.
    test::write_file(dir_.path() / "file", "x");
    EXPECT_TRUE(package_detect((dir_.path() / "file").string()).empty());
    EXPECT_TRUE(package_detect((dir_.path() / "missing").string()).empty());
}

TEST_F(PackageDetect, ATapWithoutAGitHubRemoteIsLocal) {
    auto r = repo("tools");
    r.git({"remote", "add", "origin", "https://git.example.test/acme/tools.git"});
    // An empty formula is enough, because the name comes from the file. With a remote that is not
    // on GitHub the owner becomes "local".
    r.write("Formula/widget.rb", "");
    fs::create_directories(r.path() / "Dockerfile");  // a folder still counts
    EXPECT_EQ(package_detect(r.path().string()),
              (std::vector<P>{{"docker", "tools", std::nullopt}, {"brew", "local/tools/widget", std::nullopt}}));
}

// Each source here would yield a package or an image if it were followed, so an empty result shows
// that all of them were refused.
TEST_F(PackageDetect, ReadsOnlyTheRepositorysOwnRegularFiles) {
    const fs::path outside = dir_.path() / "outside";
    fs::create_directories(outside / "workflows");
    test::write_file(outside / "Cargo.toml", "[package]\nname = \"secret\"\n");
    test::write_file(outside / "workflows" / "w.yml", "ghcr.io/acme/hidden\n");
    auto r = repo("app");
    // Opening a FIFO for reading normally blocks until a writer comes, so a detector that simply
    // opened it would hang here.
    ASSERT_EQ(::mkfifo((r.path() / "package.json").c_str(), 0600), 0);  // never opened for reading
    fs::create_symlink(outside / "Cargo.toml", r.path() / "Cargo.toml");
    fs::create_directories(r.path() / ".github");
    fs::create_directory_symlink(outside / "workflows", r.path() / ".github" / "workflows");
    // The coordinates at the front are valid, but 1,048,576 blanks take the file past 1 MiB and it
    // is skipped for its size.
    test::write_file(r.path() / "pom.xml", "<groupId>g</groupId><artifactId>a</artifactId>" + std::string(1 << 20, ' '));
    EXPECT_TRUE(package_detect(r.path().string()).empty());
}

// The workflow folder is listed from its own descriptor and its files read from it: while it
// trades places with a link to a private folder, no image the private folder names shows.
TEST_F(PackageDetect, WorkflowsRacedByAFolderSwappedForALinkAreNeverReadThroughIt) {
    auto r = repo("app");
    r.write(".github/workflows/id_ed25519", "image: ghcr.io/acme/shown\n");
    const fs::path outside = dir_.path() / "private";
    // The private folder's own workflow names an image only it holds.
    test::write_file(outside / "w.yml", "image: ghcr.io/acme/" + std::string(test::kPrivateName) + "\n");
    const test::ReaderRace race = test::race_reader(r.path() / ".github" / "workflows", outside, [&] {
        // The names are joined into one text, so an image from the private folder would show up in
        // what the race helper inspects.
        std::string names;
        for (const P& p : package_detect(r.path().string())) names += p.name + "\n";
        return names;
    });
    // No leaks would prove little on its own: it would also hold if no swap happened or no read
    // gave an answer. The two checks after it rule that out.
    EXPECT_EQ(race.leaks, 0);
    EXPECT_GT(race.answered, 0);
    EXPECT_GT(race.swaps, 0u);
}

// Blank content counts as absent, which is why a pom with an empty groupId declares no package. An
// element that is never closed, or whose closing tag comes before the opening one, gives nothing.
TEST(XmlTagValue, FirstElementTrimmed) {
    EXPECT_EQ(xml_tag_value("<a> x </a><a>y</a>", "a"), "x");
    EXPECT_EQ(xml_tag_value("<a>x", "a"), std::nullopt);
    EXPECT_EQ(xml_tag_value("</a><a>", "a"), std::nullopt);
    EXPECT_EQ(xml_tag_value("<a>\n</a>", "a"), std::nullopt);
}

}  // namespace
}  // namespace qm::integrations
