// The sync manifest's lines and the resume crumbs: their readers' texts, the newest entries of a
// manifest with damaged lines, and the crumb file names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "core/records/record.hpp"
#include "features/sync/manifest_records.hpp"
#include "features/sync/resume_crumb_records.hpp"
#include "temp_env.hpp"

namespace qm::sync {
namespace {
namespace fs = std::filesystem;

// Reads the text as a T and hands back only the reader's message, so a table row can compare it
// with one string. An empty result means the text was accepted. An exception of another type is
// not caught here and fails the test on its own.
template <class T>
std::string read_error(std::string_view text) {
    try {
        (void)records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "";
}

// Left without its closing brace, so that a case can append either the brace alone or further
// members and then the brace.
constexpr const char* kEntry =
    R"({"ts":1,"repo_path":"/r","destination_id":"d","engine":"restic","key":"k","bytes":5,"sha256_hex":"ab","ok":true)";

// The engine is pasted in as raw JSON, so the caller brings any quotes: "Restic" in quotes gives a
// string, 1 gives a number and {"bundle":null} gives an object.
std::string entry_with(std::string_view engine) {
    return std::string(R"({"ts":1,"repo_path":"/r","destination_id":"d","engine":)") + std::string(engine) +
           R"(,"key":"k","bytes":5,"sha256_hex":"","ok":false,"error":"x"})";
}

// Both the object form and the array form are read. In an array the values go by position and the
// trailing error may be left out: eight values pass and seven are refused, though that message
// still speaks of 9 elements. The unknown member "other" is passed over.
TEST(ManifestRecords, Texts) {
    struct Case {
        std::string text;
        const char* expected;
    } cases[] = {
        {std::string(kEntry).append("}"), ""},
        {std::string(kEntry).append(R"(,"error":null,"other":1})"), ""},
        {entry_with(R"("Restic")"),
         "unknown variant `Restic`, expected one of `bundle`, `bare_mirror`, `restic`, `borg`, `rsync`, `tarball`"},
        {entry_with(R"({"bundle":null})"), ""},
        {entry_with("1"), "expected value"},
        {entry_with(R"({"bundle":null,"borg":null})"), "expected value"},
        {R"([1,"/r","d","borg","k",0,"",true])", ""},
        {R"([1,"/r","d","borg","k",0,"",true,null])", ""},
        {R"([1,"/r","d","borg","k",0,""])", "invalid length 7, expected struct ManifestEntry with 9 elements"},
        {R"({"ts":1,"repo_path":"/r","destination_id":"d","engine":"borg","sha256_hex":"","ok":true})",
         "missing field `key`"},
        {R"([1,"/r","d","borg","k",-1,"",true])", "invalid value: integer `-1`, expected u64"},
        {R"([1.5,"/r","d","borg","k",0,"",true])", "invalid type: floating point `1.5`, expected i64"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<ManifestEntry>(c.text), c.expected) << c.text;
}

// The newest entries are the ones at the end of the file; damaged lines never hide the others.
TEST(ManifestRecords, NewestEntriesSkipDamagedLines) {
    auto line = [](int ts) {
        return R"({"ts":)" + std::to_string(ts) +
               R"(,"repo_path":"/r","destination_id":"d","engine":"bundle","key":"k","bytes":1,"sha256_hex":"","ok":true})";
    };
    // Four good lines stand among an empty line, a line of blanks, a cut-off object and plain
    // words, with both kinds of line ending. The last line is damaged, so counting raw lines from
    // the end would come up short.
    const std::string text = line(1) + "\n" + line(2) + "\r\n\n  \n{\"ts\":\n" + line(3) + "\n" + line(4) + "\r\nnot json\n";
    auto ts_of = [](const std::vector<ManifestEntry>& entries) {
        std::vector<std::int64_t> out;
        for (const auto& e : entries) out.push_back(e.ts);
        return out;
    };
    // The entries are picked from the end but returned in file order, so a limit of 2 gives 3 and
    // then 4.
    EXPECT_EQ(ts_of(newest_manifest_entries(text, 2)), (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(ts_of(newest_manifest_entries(text, 10)), (std::vector<std::int64_t>{1, 2, 3, 4}));
    EXPECT_TRUE(newest_manifest_entries(text, 0).empty());

    test::TempEnv env;
    // No manifest has been written in this environment yet, and that reads as an empty list, not
    // as an error.
    EXPECT_TRUE(read_manifest_entries(5).empty());
    for (int ts : {10, 11, 12}) {
        ManifestEntry e = records::from_json<ManifestEntry>(line(ts));
        // Only entry 11 gets an error text, so that both a text and a null pass through the file.
        e.error = ts == 11 ? std::optional<std::string>("disk full") : std::nullopt;
        append_manifest_entry(e);
    }
    auto entries = read_manifest_entries(2);
    EXPECT_EQ(ts_of(entries), (std::vector<std::int64_t>{11, 12}));
    EXPECT_EQ(entries[0].error, "disk full");
    // Cut at the first line break, which leaves entry 10. It fixes the member order and that an
    // absent error is written as null.
    const std::string written = test::read_file(env.program_data_dir() / "sync" / "manifest.jsonl");
    EXPECT_EQ(written.substr(0, written.find('\n')),
              R"({"ts":10,"repo_path":"/r","destination_id":"d","engine":"bundle","key":"k","bytes":1,"sha256_hex":"","ok":true,"error":null})");
}

TEST(ResumeCrumbRecords, TextsAndFiles) {
    // Chunk 3 of 2 is accepted, since the reader does not weigh the two counts against each other.
    // The bytes are 2^32, one more than 32 bits can hold, and the time may be negative.
    const char* full = R"({"job_id":"j","snapshot_key":"s","chunk_index":3,"total_chunks":2,"bytes_uploaded":4294967296,"updated_ms":-1,"destination":"x"})";
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {full, ""},
        {R"(["j","s",1,2,3,4])", ""},
        {R"(["j","s",1,2,3])", "invalid length 5, expected struct SyncResumeCrumb with 6 elements"},
        {R"({"job_id":"j","snapshot_key":"s","chunk_index":1,"total_chunks":2,"bytes_uploaded":3})", "missing field `updated_ms`"},
        {R"({"snapshot_key":"s"})", "missing field `job_id`"},
        {R"(["j","s",4294967296,2,3,4])", "invalid value: integer `4294967296`, expected u32"},
        {R"(["j","s",1,2,-1,4])", "invalid value: integer `-1`, expected u64"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<SyncResumeCrumb>(c.text), c.expected) << c.text;

    test::TempEnv env;
    // The ten letters are parted by nine characters, and each of those becomes one underscore. The
    // slash is among them, so this id makes a single file name and no subfolder.
    fs::path path = sync_resume_crumb_path(R"(a/b\c*d:e?f<g>h|i"j)");
    EXPECT_EQ(path, env.program_data_dir() / "sync" / "resume" / "a_b_c_d_e_f_g_h_i_j.json");
    EXPECT_FALSE(load_resume_crumb("job").has_value());
    test::write_file(sync_resume_crumb_path("job"), full);
    // The file is named for "job" while its job_id says "j": the crumb comes back as the file
    // holds it.
    EXPECT_EQ(load_resume_crumb("job"), (SyncResumeCrumb{"j", "s", 3, 2, 4294967296ULL, -1}));
    // An incomplete crumb gives no value, just as a missing file does, so a caller cannot tell the
    // two apart.
    test::write_file(sync_resume_crumb_path("bad"), R"({"job_id":"j"})");
    EXPECT_FALSE(load_resume_crumb("bad").has_value());
}

}  // namespace
}  // namespace qm::sync
