// The IDE's local-history snapshot metadata and repository trust flags, and where trust is read.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/ide/trust_history_records.hpp"
#include "temp_env.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

template <class T>
std::string read_failure(const std::string& text) {
    try {
        records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

TEST(IdeRecords, SnapshotsAndTrustFlagsReadWithTheirTexts) {
    struct Case {
        const char* text;
        std::string (*read)(const std::string&);
        const char* failure;
    } cases[] = {
        {R"({"schema_version":1,"repo_path":"/r","trusted":true,"read_write_trusted":false,"updated_at":"t"})",
         read_failure<IdeTrustRecord>, "read"},
        {R"({"trusted":true})", read_failure<IdeTrustRecord>, "missing field `read_write_trusted`"},
        {R"({"trusted":1,"read_write_trusted":true})", read_failure<IdeTrustRecord>,
         "invalid type: integer `1`, expected a boolean"},
        {"[true,true]", read_failure<IdeTrustRecord>, "read"},
        {"[true]", read_failure<IdeTrustRecord>, "invalid length 1, expected struct IdeTrustRecord with 2 elements"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"t","byte_len":0,"content_sha256":"h"})",
         read_failure<IdeLocalHistorySnapshot>, "read"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"t","byte_len":-1,"content_sha256":"h"})",
         read_failure<IdeLocalHistorySnapshot>, "invalid value: integer `-1`, expected u64"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"t","byte_len":1.5,"content_sha256":"h"})",
         read_failure<IdeLocalHistorySnapshot>, "invalid type: floating point `1.5`, expected u64"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":5,"byte_len":1,"content_sha256":"h"})",
         read_failure<IdeLocalHistorySnapshot>, "invalid type: integer `5`, expected a string"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"t","byte_len":1})",
         read_failure<IdeLocalHistorySnapshot>, "missing field `content_sha256`"},
        {R"(["s","/r","a.c","t",1])", read_failure<IdeLocalHistorySnapshot>,
         "invalid length 5, expected struct IdeLocalHistorySnapshot with 6 elements"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;

    const IdeLocalHistorySnapshot snap{"s", "/r", "a.c", "2026-01-01T00:00:00Z", 12, "h"};
    EXPECT_EQ(records::to_json(snap),
              R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"2026-01-01T00:00:00Z","byte_len":12,"content_sha256":"h"})");
    EXPECT_EQ(records::to_json(IdeTrustRecord{true, false}), R"({"trusted":true,"read_write_trusted":false})");
}

TEST(IdeTrust, IsReadOnlyFromTheUsersOwnStore) {
    test::TempEnv env;
    const fs::path repo = env.root() / "repo";
    const std::string repo_path = repo.string();
    EXPECT_EQ(repo_path_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ide_trust_store_path(repo_path),
              env.program_config_dir() / "ide-trust" / (repo_path_digest(repo_path) + ".json"));

    // A repository cannot trust itself: its own trust file is never read.
    const char* both = R"({"trusted":true,"read_write_trusted":true})";
    test::write_file(repo / ".qvx" / "ide-trust.json", both);
    EXPECT_FALSE(ide_repo_write_trusted(repo_path));

    const fs::path own = ide_trust_store_path(repo_path);
    struct Case {
        const char* text;
        bool trusted;
    } cases[] = {
        {both, true},
        {R"({"trusted":true,"read_write_trusted":false})", false},
        {R"({"trusted":true})", false},
        {"{", false},
    };
    for (const Case& c : cases) {
        test::write_file(own, c.text);
        EXPECT_EQ(ide_repo_write_trusted(repo_path), c.trusted) << c.text;
    }
    // Another repository's file is not this one's.
    EXPECT_FALSE(ide_repo_write_trusted(repo_path + "/"));
}

TEST(IdeLocalHistory, ListingPassesOverDamagedAndForeignSnapshotsAndReadingByIdReportsThem) {
    test::TempDir root;
    const fs::path folder = local_history_folder(root.path(), "/r", "src/a.c");
    EXPECT_EQ(folder, root.path() / repo_path_digest("/r") / repo_path_digest("src/a.c"));
    EXPECT_TRUE(list_local_history_snapshots(root.path(), "/r", "src/a.c").empty());

    auto snapshot = [](const char* id, const char* repo, const char* rel) {
        return records::to_json(IdeLocalHistorySnapshot{id, repo, rel, "t", 3, "h"});
    };
    test::write_file(folder / "b.json", snapshot("b", "/r", "src/a.c"));
    test::write_file(folder / "a.json", snapshot("a", "/r", "src/a.c"));
    test::write_file(folder / "c.json", R"({"id":"c","repo_path":"/r","rel_path":"src/a.c","created_at":1})");
    test::write_file(folder / "d.json", snapshot("d", "/other", "src/a.c"));
    test::write_file(folder / "e.json", snapshot("e", "/r", "src/b.c"));
    test::write_file(folder / "a.content", "abc");

    std::vector<std::string> ids;
    for (const auto& s : list_local_history_snapshots(root.path(), "/r", "src/a.c")) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b"}));

    EXPECT_EQ(read_local_history_snapshot(root.path(), "/r", "src/a.c", "b").id, "b");
    struct Case {
        const char* id;
        const char* error;
    } cases[] = {
        {"c", "json error: invalid type: integer `1`, expected a string at line 1 column 62"},
        {"zz", "local-history snapshot zz not found"},
        {"../x", "invalid argument: the snapshot id must be a plain file name"},
        {"..", "invalid argument: the snapshot id must be a plain file name"},
        {"", "invalid argument: the snapshot id must be a plain file name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::error_of([&] { read_local_history_snapshot(root.path(), "/r", "src/a.c", c.id); }), c.error)
            << c.id;
}

}  // namespace
}  // namespace qm::ide
