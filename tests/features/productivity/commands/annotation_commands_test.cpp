// File annotations through the headless driver: the file they live in, what listing selects,
// concurrent changes, and a damaged file, which is moved aside once and reported.
#include <gtest/gtest.h>

#include "suite_driver.hpp"

namespace qm::test {
namespace {

class Annotations : public SuiteDriver {
protected:
    std::filesystem::path dir() const { return env_.program_config_dir() / "productivity"; }
    std::filesystem::path file() const { return dir() / "annotations.json"; }
    void write_annotations(const std::string& text) const {
        std::filesystem::create_directories(dir());
        write_file(file(), text);
    }
};

Json add(const std::string& repo, const std::string& f, int line, const std::string& body) {
    return {{"repoPath", repo}, {"file", f}, {"line", line}, {"body", body}};
}

std::vector<std::string> bodies(const Json& list) {
    std::vector<std::string> out;
    for (const auto& a : list) out.push_back(a["body"]);
    return out;
}

TEST_F(Annotations, AddedNotesAreListedByRepositoryAndFile) {
    EXPECT_TRUE(value("file_annotation_list", {{"repoPath", "/r"}}).empty());
    auto r = serve({
        {"file_annotation_add", add("/r", "src/a.rs", 3, "one")},
        {"file_annotation_add", add("/r", "src/a.rs", 3, "two")},
        {"file_annotation_add", add("/r", "b.md", 0, "")},
        {"file_annotation_add", add("/other", "src/a.rs", 1, "elsewhere")},
        {"file_annotation_list", {{"repoPath", "/r"}}},
        {"file_annotation_list", {{"repoPath", "/r"}, {"file", nullptr}}},
        {"file_annotation_list", {{"repoPath", "/r"}, {"file", "src/a.rs"}}},
        {"file_annotation_list", {{"repoPath", "/r/"}}},
    });
    Json first = r[0].value;
    EXPECT_TRUE(is_uuid_v4(first["id"])) << first;
    EXPECT_EQ(first["repo_path"], "/r");
    EXPECT_EQ(first["line"], 3);
    EXPECT_GT(first["created_ts"].get<std::int64_t>(), 1'600'000'000'000);
    EXPECT_EQ(bodies(r[4].value), (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(r[5].value, r[4].value);
    EXPECT_EQ(bodies(r[6].value), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(r[7].value.empty());

    // The file: pretty-printed, keys in order, only `items`.
    Json stored = Json::parse(read_file(file()));
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored["items"].size(), 4u);
    EXPECT_EQ(stored["items"][0], first);
    EXPECT_EQ(std::filesystem::status(file()).permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::none);

    // Removal takes every note with the id; an unknown id rewrites the same notes.
    std::string before = read_file(file());
    auto gone = serve({{"file_annotation_remove", {{"id", "nothing"}}}});
    EXPECT_EQ(gone[0].value, nullptr);
    EXPECT_EQ(read_file(file()), before);
    ASSERT_TRUE(call("file_annotation_remove", {{"id", first["id"]}}).ok);
    EXPECT_EQ(bodies(value("file_annotation_list", {{"repoPath", "/r"}})), (std::vector<std::string>{"two", ""}));
}

TEST_F(Annotations, ConcurrentAddsAndRemovesLoseNothing) {
    Json kept = value("file_annotation_add", add("/r", "f", 1, "kept"));
    Json doomed = value("file_annotation_add", add("/r", "f", 1, "doomed"));
    std::vector<Request> requests;
    for (int i = 0; i < 10; ++i) requests.push_back({"file_annotation_add", add("/r", "f", i, "n" + std::to_string(i))});
    requests.push_back({"file_annotation_remove", {{"id", doomed["id"]}}});
    std::vector<Reply> other;
    std::thread second([&] {
        std::vector<Request> more;
        for (int i = 0; i < 10; ++i) more.push_back({"file_annotation_add", add("/r", "g", i, "m" + std::to_string(i))});
        other = serve_concurrently(more);
    });
    auto replies = serve_concurrently(requests);
    second.join();
    for (const Reply& r : replies) EXPECT_TRUE(r.ok) << r.error;
    for (const Reply& r : other) EXPECT_TRUE(r.ok) << r.error;
    Json all = value("file_annotation_list", {{"repoPath", "/r"}});
    EXPECT_EQ(all.size(), 21u);
    for (const auto& a : all) EXPECT_NE(a["body"], "doomed");
    EXPECT_EQ(all[0], kept);
}

TEST_F(Annotations, BlankDamagedAndLegacyFiles) {
    // Blank (Unicode white space included) reads as empty; the next add writes a proper file.
    write_annotations(" \n\t\u3000");
    EXPECT_TRUE(value("file_annotation_list", {{"repoPath", "/r"}}).empty());
    value("file_annotation_add", add("/r", "f", 1, "x"));
    EXPECT_EQ(Json::parse(read_file(file()))["items"].size(), 1u);

    // A file that does not read: every command reports it once, the text is kept aside, and the
    // next command starts afresh instead of failing for ever.
    const struct {
        const char* cmd;
        Json args;
    } commands[] = {{"file_annotation_add", add("/r", "f", 1, "x")},
                    {"file_annotation_list", {{"repoPath", "/r"}}},
                    {"file_annotation_remove", {{"id", "x"}}}};
    for (const auto& c : commands) {
        std::filesystem::remove_all(dir());
        write_annotations("{}");
        std::string err = error(c.cmd, c.args);
        EXPECT_NE(err.find("json error: missing field `items`"), std::string::npos) << c.cmd << ": " << err;
        EXPECT_NE(err.find("annotations.json.invalid"), std::string::npos) << err;
        EXPECT_EQ(read_file(file().string() + ".invalid"), "{}");
        EXPECT_TRUE(call(c.cmd, c.args).ok) << c.cmd;
        EXPECT_EQ(read_file(file().string() + ".invalid"), "{}");
    }

    // Not UTF-8: an io error, and the file is left alone.
    std::filesystem::remove_all(dir());
    write_annotations("{\"items\":[\xff]}");
    EXPECT_EQ(error("file_annotation_list", {{"repoPath", "/r"}}), "io error: stream did not contain valid UTF-8");
    EXPECT_FALSE(std::filesystem::exists(file().string() + ".invalid"));

    // The legacy folder is taken over with what it holds.
    std::filesystem::remove_all(dir());
    auto legacy = env_.program_config_dir() / "w9f";
    std::filesystem::create_directories(legacy);
    write_file(legacy / "annotations.json",
               R"({"items":[["id1","/r","f",2,"old",7]]})");
    Json listed = value("file_annotation_list", {{"repoPath", "/r"}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["body"], "old");
    EXPECT_FALSE(std::filesystem::exists(legacy));
}

}  // namespace
}  // namespace qm::test
