// The bill of materials and the licence audit over real repository folders.
#include <set>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "fifo_guard.hpp"
#include "reader_race.hpp"
#include "features/security/scans/licence.hpp"
#include "features/security/scans/sbom.hpp"
#include "temp_env.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;

using Entry = std::tuple<std::string, std::string, std::string, std::string>;

// Turns each entry into a tuple of name, version, ecosystem and source, which compares field by
// field without further code. The order of collect_sbom is kept, so the tests that compare whole
// lists fix that order too.
std::vector<Entry> entries_of(const fs::path& repo) {
    std::vector<Entry> out;
    for (const auto& e : collect_sbom(repo.string())) out.emplace_back(e.name, e.version, e.ecosystem, e.source);
    return out;
}

TEST(VersionConstraint, OperatorsTriedInFixedOrder) {
    using P = std::pair<std::string, std::string>;
    // The text is split at the first operator of the fixed list that occurs in it, not at the
    // leftmost one: in pkg>1,<=2 the <= is found before > is tried, so the name becomes "pkg>1,".
    // The version keeps its operator and all that follows, a marker included. Text without an
    // operator comes back whole as the name, with the spaces around it trimmed.
    struct Case {
        std::string text;
        P expected;
    } cases[] = {
        {"requests>=2.31", {"requests", ">=2.31"}},
        {"pkg>1,<=2", {"pkg>1,", "<=2"}},
        {"pkg[extra]>=1.0; python_version<'3.8'", {"pkg[extra]", ">=1.0; python_version<'3.8'"}},
        {"pkg===1.0", {"pkg", "===1.0"}},
        {"==1.0", {"", "==1.0"}},
        {"  beta  ", {"beta", ""}},
        {"-r other.txt", {"-r other.txt", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_version_constraint(c.text), c.expected) << c.text;
}

TEST(Sbom, EachManifestKindAsWritten) {
    // Within a JSON or Cargo section the names come out sorted, while requirements.txt and go.mod
    // keep the order of their lines. A name found in two sections is listed twice, as zeta is. A
    // version that is not text, or a Cargo table without one, gives an empty version but keeps the
    // entry; a section of the wrong type, such as the [] for peerDependencies, adds nothing.
    // Comments and blank lines are dropped, and a manifest that does not parse, like the one with
    // x given twice, yields an empty list instead of an error.
    struct Case {
        std::string file;
        std::string text;
        std::vector<Entry> expected;
    } cases[] = {
        {"package.json",
         R"({"dependencies":{"zeta":"^1.0","alpha":{"x":1}},"devDependencies":{"zeta":"2"},"peerDependencies":[]})",
         {{"alpha", "", "npm", "package.json"}, {"zeta", "^1.0", "npm", "package.json"}, {"zeta", "2", "npm", "package.json"}}},
        {"requirements.txt", "alpha>=2.31  # web client\r\n   \r\n# only a comment\r\nbeta",
         {{"alpha", ">=2.31", "pypi", "requirements.txt"}, {"beta", "", "pypi", "requirements.txt"}}},
        {"pyproject.toml", "[project]\ndependencies = [\"httpx>=0.27\", 5]\n",
         {{"httpx", ">=0.27", "pypi", "pyproject.toml"}}},
        {"Cargo.toml",
         "[dependencies]\nzeta = \"1.37\"\nbeta = { version = \"1\" }\nalpha = { path = \"../a\" }\n[dev-dependencies]\nx = 3\n",
         {{"alpha", "", "crates.io", "Cargo.toml"}, {"beta", "1", "crates.io", "Cargo.toml"},
          {"zeta", "1.37", "crates.io", "Cargo.toml"}, {"x", "", "crates.io", "Cargo.toml"}}},
        {"composer.json", R"({"require":{"php":">=8.1"},"require-dev":{"phpunit/phpunit":"^10"}})",
         {{"php", ">=8.1", "packagist", "composer.json"}, {"phpunit/phpunit", "^10", "packagist", "composer.json"}}},
        {"go.mod",
         "module x\n\nrequire (\n\tgolang.org/x/text v0.14.0\n\tgithub.com/a/b v1.2.3 // indirect\n)\nrequire example.com/c v0.1.0\n"
         "require(\n\tno.example/d v1\n)\n",
         {{"golang.org/x/text", "v0.14.0", "go", "go.mod"}, {"github.com/a/b", "v1.2.3", "go", "go.mod"},
          {"example.com/c", "v0.1.0", "go", "go.mod"}}},
        {"package.json", "{not json", {}},
        {"Cargo.toml", "[dependencies]\nx = 1\nx = 2\n", {}},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh folder; package.json and Cargo.toml come up twice, and a manifest
        // left from another row would add its entries.
        test::TempDir dir("qm-sbom");
        test::write_file(dir.path() / c.file, c.text);
        EXPECT_EQ(entries_of(dir.path()), c.expected) << c.file << ": " << c.text;
    }
}

TEST(Sbom, ManifestOrderAndFailures) {
    test::TempDir dir("qm-sbom");
    const fs::path root = dir.path();
    EXPECT_TRUE(entries_of(root).empty());
    // The files are written in the reverse of the expected order, so that order can come only from
    // the fixed sequence of manifest kinds. The broken Cargo.toml adds nothing and does not keep
    // the others from being read.
    test::write_file(root / "go.mod", "require a.example/x v1\n");
    test::write_file(root / "Cargo.toml", "not = = toml");
    test::write_file(root / "composer.json", R"({"require":{"p":"1"}})");
    test::write_file(root / "package.json", R"({"dependencies":{"n":"1"}})");
    EXPECT_EQ(entries_of(root), (std::vector<Entry>{{"n", "1", "npm", "package.json"},
                                                    {"p", "1", "packagist", "composer.json"},
                                                    {"a.example/x", "v1", "go", "go.mod"}}));

    // A manifest that cannot be read as text fails the whole call; nothing is at the path: Invalid.
    test::write_file(root / "requirements.txt", "ok\n\xFF\n");
    // Broken syntax is passed over, but a file that is not valid UTF-8 throws, even with sound
    // manifests beside it. The same holds below for a folder in the manifest's place.
    EXPECT_EQ(test::app_error_of([&] { collect_sbom(root.string()); }).kind(), ErrorKind::Io);
    // The file has to go first, since create_directory does not replace one.
    fs::remove(root / "requirements.txt");
    fs::create_directory(root / "requirements.txt");
    EXPECT_EQ(test::app_error_of([&] { collect_sbom(root.string()); }).kind(), ErrorKind::Io);
    EXPECT_EQ(test::error_of([&] { collect_sbom((root / "gone").string()); }),
              "invalid argument: path '" + (root / "gone").string() + "' does not exist");
}

// A clone can carry its manifests as links: one staying in the repository is read, one leading
// out of it (to a manifest of another project of the user) counts as absent, and a FIFO in a
// manifest's place fails the call at once rather than waiting on it.
TEST(Sbom, ManifestsAreReadOnlyWhereTheyLieInTheRepository) {
    test::TempDir dir("qm-sbom");
    // The repository lies one level down, so that a link can climb out of it and still end inside
    // the temporary folder.
    const fs::path root = dir.path() / "r";
    const fs::path outside = dir.path() / "outside";
    // This name occurs only in the manifests outside, so an entry that carries it would show that
    // a link was followed out of the repository.
    const std::string secret(test::kPrivateName);
    test::write_file(outside / "package.json", R"({"dependencies":{")" + secret + R"(":"1"}})");
    test::write_file(outside / "requirements.txt", secret + "==1\n");
    // One link leaves by an absolute path and one by a relative path, which counts from the folder
    // holding the link: ../outside from r leads to the folder beside it.
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        std::vector<Entry> expected;
    } cases[] = {
        {"package.json leading out", "package.json", (outside / "package.json").string(), {}},
        {"requirements climbing out", "requirements.txt", "../outside/requirements.txt", {}},
        {"go.mod linked inside", "go.mod", "build/go.mod", {{"a.example/x", "v1", "go", "go.mod"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all deletes a link itself and not what it points to, so the manifests outside are
        // still there for the next row.
        fs::remove_all(root);
        // build/go.mod is there in each row but counts only in the last, where a link at the root
        // leads to it. The empty lists before it show that manifests are looked for at the root
        // alone.
        test::write_file(root / "build/go.mod", "require a.example/x v1\n");
        fs::create_symlink(c.target, root / c.at);
        EXPECT_EQ(entries_of(root), c.expected);
    }
    fs::remove_all(root);
    fs::create_directories(root);
    // Opening a FIFO for reading normally blocks until a writer comes, and this test starts none.
    // The call must return with an error instead, which is why it runs under without_hanging.
    const std::vector<fs::path> fifos = {test::make_fifo(root / "package.json")};
    EXPECT_EQ(test::without_hanging(fifos, [&] { return test::error_of([&] { collect_sbom(root.string()); }); }),
              "io error: not a regular file");
}

TEST(LicenceText, MarkerRowsInOrder) {
    using P = std::pair<std::string, std::string>;
    // The rows are tried in a fixed order and the first that fits wins, wherever its words stand:
    // a text naming Version 2 first and Version 3 later is still GPL-3.0. Letter case does not
    // matter. A text that fits no row, the empty one too, is Unknown with low confidence. In the
    // last row the marker follows 4000 other characters, which is beyond the part looked at.
    struct Case {
        std::string text;
        P expected;
    } cases[] = {
        {"Permission is hereby granted, free of charge, to any person", {"MIT", "high"}},
        {"GNU Lesser General Public License ... GNU General Public License version 3", {"GPL-3.0", "high"}},
        {"GNU GENERAL PUBLIC LICENSE Version 2 ... or Version 3", {"GPL-3.0", "high"}},
        {"GNU General Public License, version 2", {"GPL-2.0", "high"}},
        {"Apache License\nVersion 2.0, January 2004", {"Apache-2.0", "high"}},
        {"BSD licence. Redistribution and use", {"BSD-3-Clause", "medium"}},
        {"Mozilla Public License", {"MPL-2.0", "high"}},
        {"This is free and unencumbered software. The Unlicense", {"Unlicense", "high"}},
        {"isc license", {"ISC", "high"}},
        {"Copyright 2024. All rights reserved.", {"Proprietary", "medium"}},
        {"", {"Unknown", "low"}},
        {std::string(4000, 'x') + "MIT License", {"Unknown", "low"}},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_license_text(c.text), c.expected) << c.text.substr(0, 60);
}

TEST(LicenceAudit, FilesWithinThreeLevelsAndDeclaredLicences) {
    test::TempDir dir("qm-licence");
    const fs::path root = dir.path();
    // Levels count the file itself: LICENSE is at level 1, docs/COPYING at 2, libs/x/LICENSE.md at
    // 3, and the one under deep at 4 is left out. LICENCE and MIT-LICENSE are not among the names
    // looked for, and the link at libs/LICENSE is not followed. A file whose marker lies too far
    // in is still listed, as Unknown.
    test::write_file(root / "LICENSE", "Apache License Version 2.0");
    test::write_file(root / "docs" / "COPYING", "MIT License");
    test::write_file(root / "libs" / "x" / "LICENSE.md", "MIT License");
    test::write_file(root / "libs" / "y" / "License-MIT", std::string(70'000, ' ') + "MIT License");  // beyond 64 KiB
    test::write_file(root / "libs" / "x" / "deep" / "LICENSE", "MIT License");  // depth 4
    test::write_file(root / "LICENCE", "MIT License");
    test::write_file(root / "MIT-LICENSE", "MIT License");
    fs::create_symlink(root / "docs" / "COPYING", root / "libs" / "LICENSE");
    test::write_file(root / "package.json", R"({"name":"web-app","license":"MIT"})");
    // Here the licence is a table and not a text, so this manifest declares nothing and adds no
    // entry.
    test::write_file(root / "Cargo.toml", "[package]\nname = \"c\"\nlicense = { workspace = true }\n");

    LicenseReport r = audit_licenses(root.string());
    // A map drops the order and would merge two entries for one path. The counts further down add
    // up to 5, the number of paths here, and so rule out such a double.
    std::map<std::string, std::string> seen;
    for (const auto& e : r.entries) seen[fs::path(e.source_path).lexically_relative(root).string()] = e.guessed_spdx + "/" + e.confidence;
    EXPECT_EQ(seen, (std::map<std::string, std::string>{{"LICENSE", "Apache-2.0/high"},
                                                        {"docs/COPYING", "MIT/high"},
                                                        {"libs/x/LICENSE.md", "MIT/high"},
                                                        {"libs/y/License-MIT", "Unknown/low"},
                                                        {"package.json", "MIT/declared"}}));
    // Declared licences follow the licence files, so the one from package.json is last and carries
    // the package's name.
    EXPECT_EQ(r.entries.back().package, "web-app");
    // The three MIT are docs/COPYING, libs/x/LICENSE.md and the declaration in package.json;
    // against one Apache-2.0 and one Unknown, that makes MIT the primary licence.
    EXPECT_EQ(r.counts, (std::map<std::string, std::uint32_t>{{"Apache-2.0", 1}, {"MIT", 3}, {"Unknown", 1}}));
    EXPECT_EQ(r.primary, "MIT");

    LicenseReport none = audit_licenses((root / "gone").string());
    // A missing folder gives an empty report without a primary licence, where collect_sbom throws
    // for one.
    EXPECT_FALSE(none.primary);
    EXPECT_TRUE(none.counts.empty());
    EXPECT_TRUE(none.entries.empty());
}

// The declared licences come only from manifests lying in the repository: one that is a link
// leading out adds nothing, one linked inside is read, and a FIFO is never waited on.
TEST(LicenceAudit, DeclaredLicencesAreReadOnlyWhereTheyLieInTheRepository) {
    test::TempDir dir("qm-licence");
    const fs::path root = dir.path() / "r";
    const fs::path outside = dir.path() / "outside";
    test::write_file(outside / "package.json", R"({"name":"private","license":"MIT"})");
    test::write_file(outside / "Cargo.toml", "[package]\nname = \"private\"\nlicense = \"MIT\"\n");
    // Renders each entry as file=package/licence, such as package.json=web/ISC. The folders of
    // this test hold no licence files, so an entry can come only from a manifest.
    auto declared = [&] {
        std::vector<std::string> out;
        for (const auto& e : audit_licenses(root.string()).entries)
            out.push_back(fs::path(e.source_path).filename().string() + "=" + e.package.value_or("") + "/" + e.guessed_spdx);
        return out;
    };
    // The manifests outside declare MIT and the one inside ISC, so the result tells which was
    // read. web/package.json is there in each row but counts only through a link at the root, so
    // the first two rows expect nothing.
    const struct {
        const char* what;
        const char* at;      // where the link stands
        std::string target;  // its text
        std::vector<std::string> expected;
    } cases[] = {
        {"package.json leading out", "package.json", (outside / "package.json").string(), {}},
        {"Cargo.toml climbing out", "Cargo.toml", "../outside/Cargo.toml", {}},
        {"package.json linked inside", "package.json", "web/package.json", {"package.json=web/ISC"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(root);
        test::write_file(root / "web/package.json", R"({"name":"web","license":"ISC"})");
        fs::create_symlink(c.target, root / c.at);
        EXPECT_EQ(declared(), c.expected);
    }
    fs::remove_all(root);
    fs::create_directories(root);
    // Both manifest places hold a FIFO at once. Unlike collect_sbom, which fails on one, the audit
    // passes over them and returns without entries.
    const std::vector<fs::path> fifos = {test::make_fifo(root / "package.json"), test::make_fifo(root / "Cargo.toml")};
    EXPECT_TRUE(test::without_hanging(fifos, declared).empty());
}

}  // namespace
}  // namespace qm::security
