// Project file templates through the headless driver: the catalogues, their rendering, and the
// write into a project folder, which never leaves the folder's real location.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "invoke.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using TemplateCommands = InvokeTest;

// Splits text at each newline and drops the newlines. A final newline adds no empty last entry,
// because the loop ends once start reaches the size: "a\n\nb\n" gives "a", "", "b". Empty text
// gives an empty list, so callers that use front() or back() need text with content.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        // Without a further newline nl is npos, and npos - start is still at least the length
        // left, so substr stops at the end of the text.
        out.push_back(text.substr(start, nl - start));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return out;
}

// Collects the ids in list order and checks on the way that each entry has exactly three keys. The
// check is an EXPECT, so a bad entry is reported and the rest are still read.
std::vector<std::string> ids_of(const Json& list) {
    std::vector<std::string> ids;
    for (const auto& e : list) {
        EXPECT_EQ(e.size(), 3u) << e;
        ids.push_back(e["id"].get<std::string>());
    }
    return ids;
}

// The year is taken in UTC, not local time. The clock value is floored to whole days first because
// year_month_day is built from a day count.
int this_year() {
    const std::chrono::year_month_day today{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now())};
    return static_cast<int>(today.year());
}

// The order of the ids is part of what is checked, since the vectors are compared element by
// element.
TEST_F(TemplateCommands, CataloguesInOrder) {
    EXPECT_EQ(ids_of(invoke("multiforge_template_readme_list").value),
              (std::vector<std::string>{"minimal", "standard", "library", "app"}));
    auto licenses = invoke("multiforge_template_license_list").value;
    EXPECT_EQ(ids_of(licenses), (std::vector<std::string>{"mit", "apache-2.0", "bsd-3-clause", "gpl-3.0", "agpl-3.0",
                                                          "mpl-2.0", "unlicense", "proprietary"}));
    // Index 4 is the fifth id in the list above. With ordered_json the comparison also covers the
    // order of the keys: id, name, category.
    EXPECT_EQ(licenses[4], (Json{{"id", "agpl-3.0"}, {"name", "GNU AGPL v3.0"}, {"category", "Copyleft"}}));
    auto ignores = invoke("multiforge_template_gitignore_list").value;
    EXPECT_EQ(ids_of(ignores), (std::vector<std::string>{"node", "python", "rust", "go", "java", "dotnet", "php",
                                                         "swift", "windows", "macos", "linux"}));
    EXPECT_EQ(ignores[0], (Json{{"id", "node"}, {"name", "Node.js"}, {"category", "JavaScript / TypeScript"}}));
}

// A project made of blanks counts as absent and becomes "My Project", but " Tool " keeps its
// spaces, so its heading has two spaces after the "#". A null holder and a missing one both fall
// back to "Your Name".
TEST_F(TemplateCommands, ReadmeRendering) {
    struct Case {
        Json req;
        std::string first;
        std::string last;
    } cases[] = {
        {{{"id", "minimal"}, {"project", "   "}}, "# My Project", "Copyright (c) Your Name. See [LICENSE](LICENSE)."},
        {{{"id", "standard"}, {"project", " Tool "}, {"holder", nullptr}}, "#  Tool ",
         "Copyright (c) Your Name. See [LICENSE](LICENSE)."},
        // Replacements run one after the other: a project naming "{holder}" gets the holder.
        {{{"id", "app"}, {"project", "{holder} app"}, {"holder", "Ann"}}, "# Ann app",
         "Copyright (c) Ann. See [LICENSE](LICENSE)."},
    };
    for (const auto& c : cases) {
        auto got = invoke("multiforge_template_readme_get", Json{{"req", c.req}});
        ASSERT_EQ(got.exit_code, 0) << got.value;
        const std::string content = got.value["content"];
        ASSERT_EQ(content.back(), '\n');
        auto lines = lines_of(content);
        EXPECT_EQ(lines.front(), c.first) << c.req;
        EXPECT_EQ(lines.back(), c.last) << c.req;
        // None of the three templates used here contains a brace of its own, so a single "{" in
        // the result means a placeholder was left unfilled.
        EXPECT_EQ(content.find('{'), std::string::npos) << content;
    }
    // With only an id given, project and holder both take their defaults. The whole text is
    // compared here, while the loop looks at the first and last lines.
    auto minimal = invoke("multiforge_template_readme_get", Json{{"req", {{"id", "minimal"}}}}).value;
    EXPECT_EQ(minimal["id"], "minimal");
    EXPECT_EQ(minimal["name"], "Minimal");
    EXPECT_EQ(minimal["content"],
              "# My Project\n\nA short, one-line description of what this project does.\n\n## Quick start\n\n"
              "```bash\n# install\n# run\n```\n\n## License\n\nCopyright (c) Your Name. See [LICENSE](LICENSE).\n");

    // Ids are matched with their case, so "Minimal", which is the display name, is unknown. A
    // failure arrives as exit code 1 with the message as a plain string in value.
    auto unknown = invoke("multiforge_template_readme_get", Json{{"req", {{"id", "Minimal"}}}});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.value, "invalid argument: unknown readme template `Minimal`");
}

TEST_F(TemplateCommands, LicenceRendering) {
    auto mit = invoke("multiforge_template_license_get", Json{{"req", {{"id", "mit"}, {"holder", "Ann Lee"}, {"year", 1999}}}});
    ASSERT_EQ(mit.exit_code, 0) << mit.value;
    EXPECT_EQ(mit.value["name"], "MIT License");
    // Index 2 is the third line of the licence, where year and holder are filled in.
    EXPECT_EQ(lines_of(mit.value["content"])[2], "Copyright (c) 1999 Ann Lee");

    auto now = invoke("multiforge_template_license_get", Json{{"req", {{"id", "mit"}, {"holder", " "}}}});
    EXPECT_EQ(lines_of(now.value["content"])[2], "Copyright (c) " + std::to_string(this_year()) + " <copyright holder>");

    // The record can also be sent as an array, read by position as id, holder, year. Null counts
    // as no holder, and a negative year is accepted and printed as it is.
    auto bsd = invoke("multiforge_template_license_get", Json{{"req", Json::parse(R"(["bsd-3-clause", null, -12])")}});
    ASSERT_EQ(bsd.exit_code, 0) << bsd.value;
    EXPECT_NE(bsd.value["content"].get<std::string>().find("\nCopyright (c) -12, <copyright holder>\nAll rights reserved.\n"),
              std::string::npos);

    // This template names the holder three times, so the comparison shows that every occurrence is
    // replaced and not just the first.
    const std::string proprietary =
        invoke("multiforge_template_license_get", Json{{"req", {{"id", "proprietary"}, {"holder", "Acme"}, {"year", 2020}}}})
            .value["content"];
    EXPECT_EQ(proprietary,
              "Copyright (c) 2020 Acme\n\nAll rights reserved.\n\n"
              "This source code is the proprietary and confidential property of Acme.\n"
              "No part of this codebase may be copied, modified, distributed, or used in\n"
              "any form, in whole or in part, without the prior written permission of\nAcme.\n\n"
              "Unauthorized copying of this file, via any medium, is strictly prohibited.\n");

    // The unlicense text uses neither holder nor year, so giving them must change nothing.
    auto plain = invoke("multiforge_template_license_get", Json{{"req", {{"id", "unlicense"}}}}).value["content"];
    auto held = invoke("multiforge_template_license_get", Json{{"req", {{"id", "unlicense"}, {"holder", "X"}, {"year", 1}}}})
                    .value["content"];
    EXPECT_EQ(plain, held);

    // Every licence fills both placeholders and stays within 80 columns.
    for (const auto& entry : invoke("multiforge_template_license_list").value) {
        // A holder of one letter and a year of one digit add almost nothing to a line, so the
        // width check below measures the template's own text.
        const std::string content =
            invoke("multiforge_template_license_get", Json{{"req", {{"id", entry["id"]}, {"holder", "H"}, {"year", 7}}}})
                .value["content"];
        EXPECT_EQ(content.find("{year}"), std::string::npos) << entry;
        EXPECT_EQ(content.find("{holder}"), std::string::npos) << entry;
        EXPECT_EQ(content.back(), '\n') << entry;
        // size() counts bytes without the newline, so the longest line allowed is 79 bytes.
        for (const auto& line : lines_of(content)) EXPECT_LT(line.size(), 80u) << entry << ": " << line;
    }

    // The two kinds of failure have different prefixes. "MIT" reads well but names no template,
    // hence "invalid argument". A year of 2147483648, one above the largest 32-bit signed value,
    // or a missing id fails while the record is read, and that message names the argument and the
    // command.
    struct Refused {
        Json req;
        std::string error;
    } refused[] = {
        {{{"id", "MIT"}}, "invalid argument: unknown license template `MIT`"},
        {{{"id", "mit"}, {"year", 2147483648LL}},
         "invalid args `req` for command `multiforge_template_license_get`: invalid value: integer `2147483648`, expected i32"},
        {{{"holder", "x"}}, "invalid args `req` for command `multiforge_template_license_get`: missing field `id`"},
    };
    for (const auto& r : refused) {
        auto got = invoke("multiforge_template_license_get", Json{{"req", r.req}});
        EXPECT_EQ(got.exit_code, 1) << r.req;
        EXPECT_EQ(got.value, r.error) << r.req;
    }
}

// This command takes the id directly as its argument, not inside a "req" record as the readme and
// licence ones do.
TEST_F(TemplateCommands, IgnoreFiles) {
    // The trailing underscore avoids the macro named linux that GNU compilers predefine on that
    // platform.
    auto linux_ = invoke("multiforge_template_gitignore_get", Json{{"id", "linux"}}).value;
    EXPECT_EQ(linux_, (Json{{"id", "linux"}, {"name", "Linux"}, {"content", "*~\n.fuse_hidden*\n.directory\n.Trash-*\n.nfs*\n"}}));
    const std::string rust = invoke("multiforge_template_gitignore_get", Json{{"id", "rust"}}).value["content"];
    // Only the part before the "# Backup" section is compared, so later sections can change
    // without touching this test.
    EXPECT_EQ(rust.substr(0, rust.find("\n\n# Backup")),
              "# Generated by Cargo\n/target/\n**/target/\n\n"
              "# Lockfile policy: keep Cargo.lock for binaries, ignore for libraries\n"
              "# Uncomment the next line if this is a library crate:\n# Cargo.lock");
    // The id is not trimmed: a leading space makes it unknown, and the message repeats it with the
    // space.
    EXPECT_EQ(invoke("multiforge_template_gitignore_get", Json{{"id", " node"}}).value,
              "invalid argument: unknown gitignore template ` node`");
}

// Gives each test a project folder and a sibling folder outside it, both under base_, so a write
// that escapes the project can be seen on disk.
class TemplateWrite : public InvokeTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, before base_ is used to build the two paths.
        InvokeTest::SetUp();
        project_ = base_ / "project";
        outside_ = base_ / "outside";
        fs::create_directories(project_);
        fs::create_directories(outside_);
    }
    // Sends one write request. An unset overwrite leaves the key out of the request, which tests
    // the command's default, and an unset folder means project_.
    Invoked<Json> write(const std::string& filename, const std::string& body, std::optional<bool> overwrite = {},
                        std::optional<std::string> folder = {}) {
        Json req{{"repo_path", folder.value_or(project_.string())}, {"filename", filename}, {"body", body}};
        if (overwrite) req["overwrite"] = *overwrite;
        return invoke("multiforge_template_write", Json{{"req", req}});
    }
    fs::path project_;
    fs::path outside_;
};

TEST_F(TemplateWrite, WritesAndRefusesToClobber) {
    auto first = write("LICENSE", "one\n");
    ASSERT_EQ(first.exit_code, 0) << first.value;
    // Success returns the full path of the written file, not the name that was asked for.
    EXPECT_EQ(first.value, (project_ / "LICENSE").string());
    EXPECT_EQ(read_file(project_ / "LICENSE"), "one\n");

    auto again = write("LICENSE", "two\n");
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.value,
              "invalid argument: LICENSE already exists in this project. Tick Overwrite to replace it, or keep the current file.");
    EXPECT_EQ(read_file(project_ / "LICENSE"), "one\n");

    ::chmod((project_ / "LICENSE").c_str(), 0640);
    // The body is written byte for byte: "{holder}" is not filled in and no final newline is
    // added.
    auto replaced = write("LICENSE", "two {holder}", true);
    ASSERT_EQ(replaced.exit_code, 0) << replaced.value;
    EXPECT_EQ(read_file(project_ / "LICENSE"), "two {holder}");
    // The struct keyword is needed because stat is also the name of a function.
    struct stat st {};
    ASSERT_EQ(::stat((project_ / "LICENSE").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // an overwrite keeps the file's permissions

    // The subfolder is made first because the command does not create it.
    // FolderAndFileSystemErrors covers the case where it is absent.
    fs::create_directories(project_ / "docs");
    auto nested = write("docs/README.md", "# x\n");
    EXPECT_EQ(nested.value, (project_ / "docs/README.md").string());
    EXPECT_EQ(read_file(project_ / "docs/README.md"), "# x\n");

    // Only the written file is left: no temporary sibling stays behind.
    std::vector<std::string> names;
    // The iterator gives entries in no fixed order, hence the sort, and it does not go down into
    // docs.
    for (const auto& e : fs::directory_iterator(project_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"LICENSE", "docs"}));
}

TEST_F(TemplateWrite, FolderAndFileSystemErrors) {
    write_file(base_ / "plain.txt", "x");
    struct Case {
        // A blank folder means no project was chosen, while a plain file and a path that does not
        // exist share one message.
        std::optional<std::string> folder;
        std::string filename;
        std::optional<bool> overwrite;
        std::string error;
    } cases[] = {
        {std::string("  "), "README.md", {}, "invalid argument: Choose a project first, then add the file again."},
        {(base_ / "plain.txt").string(), "README.md", {},
         "invalid argument: The project folder could not be found. It may have been moved or deleted."},
        {(base_ / "gone").string(), "README.md", {},
         "invalid argument: The project folder could not be found. It may have been moved or deleted."},
    };
    for (const auto& c : cases) {
        auto got = write(c.filename, "x", c.overwrite, c.folder);
        EXPECT_EQ(got.exit_code, 1) << c.error;
        EXPECT_EQ(got.value, c.error);
    }
    auto missing_sub = write("nope/README.md", "x");
    EXPECT_EQ(missing_sub.exit_code, 1);
    // rfind with position 0 can only match at the start, so this tests the prefix and leaves the
    // system's own wording open.
    EXPECT_EQ(missing_sub.value.get<std::string>().rfind("io error: ", 0), 0u) << missing_sub.value;
    fs::create_directories(project_ / "dir");
    // Overwrite replaces files only. A folder of that name gives an error and stays a folder.
    auto onto_folder = write("dir", "x", true);
    EXPECT_EQ(onto_folder.value.get<std::string>().rfind("io error: ", 0), 0u) << onto_folder.value;
    EXPECT_TRUE(fs::is_directory(project_ / "dir"));
}

TEST_F(TemplateWrite, NeverLeavesTheProjectFolder) {
    write_file(outside_ / "LICENSE", "outside\n");
    // One link stands for the target file itself and the other for a folder on the way to it, as
    // these are two separate ways out of the project.
    fs::create_symlink(outside_ / "LICENSE", project_ / "LICENSE");
    fs::create_symlink(outside_, project_ / "linked");

    // A link standing where the file goes is refused without overwrite, and with it too: the
    // write would put a file where the link was, and never writes through it.
    auto kept = write("LICENSE", "mine\n");
    EXPECT_EQ(kept.exit_code, 1);
    auto refused = write("LICENSE", "mine\n", true);
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.value,
              "invalid argument: LICENSE is a symbolic link in this project. Remove the link, or write the file it "
              "points to.");
    EXPECT_EQ(read_file(outside_ / "LICENSE"), "outside\n");
    EXPECT_TRUE(fs::is_symlink(project_ / "LICENSE"));

    // The text begins with a space so that it can follow a name. Where the message shows no name,
    // for an empty or an absolute one, substr(1) removes that space.
    const std::string refusal = " must be a file name inside the project folder.";
    struct Case {
        std::string name;
        std::string error;  // as the user sees it: the sanitiser drops an absolute path
    } cases[] = {
        {"../x", "../x" + refusal},
        {"docs/../../x", "docs/../../x" + refusal},
        {(outside_ / "abs.txt").string(), refusal.substr(1)},
        {"linked/new.txt", "linked/new.txt" + refusal},
        {"linked/LICENSE", "linked/LICENSE" + refusal},
        {"", refusal.substr(1)},
        {"./", "./" + refusal},
        {"sub/.", "sub/." + refusal},
    };
    for (const auto& c : cases) {
        // Overwrite is on so that an existing file cannot be the reason for the refusal:
        // linked/LICENSE exists and must still be refused for its location.
        auto got = write(c.name, "evil\n", true);
        EXPECT_EQ(got.exit_code, 1) << c.name;
        EXPECT_EQ(got.value, "invalid argument: " + c.error) << c.name;
    }
    EXPECT_EQ(read_file(outside_ / "LICENSE"), "outside\n");
    // Both "../x" and "docs/../../x" would end up at this path.
    EXPECT_FALSE(fs::exists(base_ / "x"));
    EXPECT_FALSE(fs::exists(outside_ / "abs.txt"));
    EXPECT_FALSE(fs::exists(outside_ / "new.txt"));

    // A project folder reached through a link is its real folder.
    fs::create_symlink(project_, base_ / "alias");
    // The file is written through the alias and read back through the real folder.
    auto through_alias = write("NOTES", "n\n", {}, (base_ / "alias").string());
    ASSERT_EQ(through_alias.exit_code, 0) << through_alias.value;
    EXPECT_EQ(read_file(project_ / "NOTES"), "n\n");
}

}  // namespace
}  // namespace qm::test
