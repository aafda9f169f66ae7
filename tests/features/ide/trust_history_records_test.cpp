// The IDE's local-history snapshot metadata and repository trust flags, and where trust is read.
#include <gtest/gtest.h>

#include "core/records/record.hpp"
#include "error_text.hpp"
#include "features/ide/trust_history_records.hpp"
#include "temp_env.hpp"

namespace qm::ide {
namespace {
namespace fs = std::filesystem;

// Folds both outcomes of a parse into one string, so a table row can expect either success or an
// exact error text. Only records::ReadError is caught; an exception of an unrelated type escapes
// and fails the test.
template <class T>
std::string read_failure(const std::string& text) {
    try {
        // The parsed value is dropped, since only whether the call throws matters here.
        records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

TEST(IdeRecords, SnapshotsAndTrustRecordsReadWithTheirTexts) {
    // The object is left open on purpose: each row appends its own ending, so "}" alone gives the
    // missing updated_at case and a second "trusted" key gives the duplicate case.
    const std::string trust_head = R"({"schema_version":1,"repo_path":"/r","trusted":true,"read_write_trusted":false)";
    struct Case {
        std::string text;
        // Each instantiation of read_failure has this same plain signature, which lets one table
        // mix both record types.
        std::string (*read)(const std::string&);
        const char* failure;
    } cases[] = {
        {trust_head + R"(,"updated_at":"t"})", read_failure<IdeTrustRecord>, "read"},
        {trust_head + R"(,"updated_at":"t","other":1})", read_failure<IdeTrustRecord>, "read"},
        {trust_head + "}", read_failure<IdeTrustRecord>, "missing field `updated_at`"},
        {R"({"trusted":true,"read_write_trusted":true})", read_failure<IdeTrustRecord>, "missing field `schema_version`"},
        {trust_head + R"(,"trusted":true,"updated_at":"t"})", read_failure<IdeTrustRecord>, "duplicate field `trusted`"},
        {R"({"schema_version":1,"repo_path":"/r","trusted":1,"read_write_trusted":true,"updated_at":"t"})",
         read_failure<IdeTrustRecord>, "invalid type: integer `1`, expected a boolean"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"t","byte_len":0,"content_sha256":"h"})",
         read_failure<IdeLocalHistorySnapshot>, "read"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"t","byte_len":-1,"content_sha256":"h"})",
         read_failure<IdeLocalHistorySnapshot>, "invalid value: integer `-1`, expected u64"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":5,"byte_len":1,"content_sha256":"h"})",
         read_failure<IdeLocalHistorySnapshot>, "invalid type: integer `5`, expected a string"},
        {R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"t","byte_len":1})",
         read_failure<IdeLocalHistorySnapshot>, "missing field `content_sha256`"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;

    // Initialised by position, and the neighbouring fields are all strings, so reordering the
    // struct's members would still compile but put values under the wrong keys.
    const IdeLocalHistorySnapshot snap{"s", "/r", "a.c", "2026-01-01T00:00:00+00:00", 12, "h"};
    EXPECT_EQ(records::to_json(snap),
              R"({"id":"s","repo_path":"/r","rel_path":"a.c","created_at":"2026-01-01T00:00:00+00:00","byte_len":12,"content_sha256":"h"})");
    EXPECT_EQ(records::to_json(IdeTrustRecord{1, "/r", true, true, "t"}, {.pretty = true}),
              "{\n  \"schema_version\": 1,\n  \"repo_path\": \"/r\",\n  \"trusted\": true,\n"
              "  \"read_write_trusted\": true,\n  \"updated_at\": \"t\"\n}");
    // The relative path is digested as a whole, so the slash in "src/a.c" adds no folder level:
    // the result is always two levels below "/h".
    EXPECT_EQ(local_history_folder("/h", "/r", "src/a.c"),
              fs::path("/h") / repo_path_digest("/r") / repo_path_digest("src/a.c"));
}

TEST(IdeTrust, TheAutomationLintReadsOnlyTheUsersOwnStore) {
    test::TempEnv env;
    const fs::path repo = env.root() / "repo";
    const std::string repo_path = repo.string();
    EXPECT_EQ(repo_path_digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(ide_trust_store_path(repo_path),
              env.program_config_dir() / "ide-trust" / (repo_path_digest(repo_path) + ".json"));

    // A repository cannot trust itself: its own trust file is never read.
    auto record = [&](const std::string& path, bool a, bool b) {
        return records::to_json(IdeTrustRecord{1, path, a, b, "2026-01-01T00:00:00+00:00"});
    };
    // This file grants both flags while the user's store is still empty, so a true answer below
    // could only come from the repository's own file.
    test::write_file(repo / ".qvx" / "ide-trust.json", record(repo_path, true, true));
    EXPECT_FALSE(ide_repo_write_trusted(repo_path));

    const fs::path own = ide_trust_store_path(repo_path);
    // Trust needs a readable record, a matching repo_path and read_write_trusted set. The third
    // row sits under the right file name yet is refused for the path inside it, and incomplete or
    // malformed text gives false instead of an exception.
    struct Case {
        std::string text;
        bool trusted;
    } cases[] = {
        {record(repo_path, true, true), true},
        {record(repo_path, true, false), false},
        {record(repo_path + "-copy", true, true), false},  // another repository's decision
        {R"({"trusted":true,"read_write_trusted":true})", false},
        {"{", false},
    };
    for (const Case& c : cases) {
        // Every row overwrites the same file, and the trusted row comes first, so the later false
        // answers also show that an earlier true is not remembered.
        test::write_file(own, c.text);
        EXPECT_EQ(ide_repo_write_trusted(repo_path), c.trusted) << c.text;
    }
}

}  // namespace
}  // namespace qm::ide
