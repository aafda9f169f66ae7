#include "features/security/audit.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <thread>

#include <gtest/gtest.h>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "temp_env.hpp"
#include "files.hpp"
#include "clock.hpp"

namespace qm::security {
namespace {
namespace fs = std::filesystem;
using test::today;
using Json = nlohmann::json;

class AuditTrail : public ::testing::Test {
protected:
    fs::path dir() const { return env_.program_data_dir() / "audit"; }
    fs::path day_file(const std::string& day) const { return dir() / (day + ".jsonl"); }
    void write_day(const std::string& day, const std::string& text) const { test::write_file(day_file(day), text); }

    test::TempEnv env_;
};

TEST_F(AuditTrail, AnAppendIsOnePrivateLine) {
    append_security_audit("policy", std::nullopt, "push", "blocked");
    append_security_audit("enforce", "/r", "ForcePush", "blocked", Json{{"reasons", {"a"}}});

    EXPECT_EQ(test::expect_mode_of(dir(), 0777), 0700u);
    EXPECT_EQ(test::expect_mode_of(day_file(today()), 0777), 0600u);
    std::string text = test::read_file(day_file(today()));
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    ASSERT_TRUE(text.ends_with("\n"));

    std::string first = text.substr(0, text.find('\n'));
    auto parsed = nlohmann::ordered_json::parse(first);
    std::vector<std::string> keys;
    for (const auto& [k, v] : parsed.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"ts", "day", "kind", "repo", "actor", "action", "outcome", "detail"}));
    EXPECT_TRUE(parsed["ts"].is_number_integer());
    EXPECT_EQ(first.substr(first.find(",\"day\"")),
              ",\"day\":\"" + today() + "\",\"kind\":\"policy\",\"repo\":null,\"actor\":\"quillmoor\",\"action\":\"push\","
              "\"outcome\":\"blocked\",\"detail\":null}");

    auto entries = read_security_audit_day(today(), 10);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].repo, "/r");
    EXPECT_EQ(entries[1].detail, (Json{{"reasons", {"a"}}}));
}

// A detail goes out with its keys in its own order (a record's fields as declared), nested
// objects too; it reads back as the same value.
TEST_F(AuditTrail, ADetailKeepsItsKeyOrder) {
    const nlohmann::ordered_json detail = {{"zeta", 1}, {"alpha", {{"y", true}, {"b", nullptr}}}, {"mid", {3, "x"}}};
    append_security_audit("policy", "/r", "push", "blocked", detail);
    std::string text = test::read_file(day_file(today()));
    EXPECT_TRUE(text.ends_with(R"(,"detail":{"zeta":1,"alpha":{"y":true,"b":null},"mid":[3,"x"]}})"
                               "\n"))
        << text;
    auto entries = read_security_audit_day(today(), 10);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].detail, (Json{{"alpha", {{"b", nullptr}, {"y", true}}}, {"mid", {3, "x"}}, {"zeta", 1}}));
}

TEST_F(AuditTrail, ReadersPassOverDamagedLines) {
    const std::string good_a = R"({"ts":1,"day":"2026-03-07","kind":"policy","repo":"/r","actor":"quillmoor","action":"push","outcome":"blocked","detail":{"x":1}})";
    const std::string good_b = R"({"ts":2,"day":"2026-03-07","kind":"enforce","actor":"quillmoor","action":"Push","outcome":"blocked"})";
    const std::string no_actor = R"({"ts":3,"day":"2026-03-07","kind":"policy","action":"push","outcome":"blocked"})";
    const std::string bad_utf8 = "{\"ts\":4,\"day\":\"2026-03-07\",\"kind\":\"p\xff\",\"actor\":\"quillmoor\",\"action\":\"a\",\"outcome\":\"o\"}";
    write_day("2026-03-07", good_a + "\n" + "   \n" + "not json\n" + no_actor + "\n" + bad_utf8 + "\n" + good_b + "\r\n" +
                                "{\"ts\":");
    auto kinds = [](const std::vector<SecurityAuditEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.kind);
        return out;
    };
    EXPECT_EQ(kinds(read_security_audit_day("2026-03-07", 2000)), (std::vector<std::string>{"policy", "enforce"}));
    // The limit keeps the newest entries; damaged and blank lines are no entries and do not count.
    EXPECT_EQ(kinds(read_security_audit_day("2026-03-07", 1)), (std::vector<std::string>{"enforce"}));
    EXPECT_EQ(kinds(read_security_audit_day("2026-03-07", 5)), (std::vector<std::string>{"policy", "enforce"}));
    EXPECT_TRUE(read_security_audit_day("2026-03-07", 0).empty());
    EXPECT_EQ(kinds(read_whole_audit_day("2026-03-07")), (std::vector<std::string>{"policy", "enforce"}));
    // Missing repo and detail read like null ones.
    auto entries = read_security_audit_day("2026-03-07", 2000);
    EXPECT_EQ(entries[1].repo, std::nullopt);
    EXPECT_EQ(entries[1].detail, std::nullopt);

    EXPECT_TRUE(read_security_audit_day("2026-03-08", 10).empty());
    EXPECT_TRUE(read_security_audit_day("../audit/2026-03-07", 10).empty());
}

TEST_F(AuditTrail, DaysAreListedNewestFirst) {
    EXPECT_TRUE(list_audit_days().empty());
    for (const char* name : {"2026-03-07.jsonl", "2026-03-08.jsonl", "notes.txt", "2026-03-09.json", "2026-03-10.JSONL", ".jsonl"})
        test::write_file(dir() / name, "");
    EXPECT_EQ(list_audit_days(), (std::vector<std::string>{"2026-03-08", "2026-03-07"}));
}

TEST_F(AuditTrail, AnExportReplacesItsDestinationOnlyOnceItHasEverything) {
    write_day("2026-03-07", "a1\na2\n");
    write_day("2026-03-08", "b1");  // no final line feed
    test::write_file(dir() / "notes.txt", "ignored\n");
    fs::path dest = env_.root() / "out" / "nested" / "audit.jsonl";

    EXPECT_EQ(export_security_audit(std::nullopt, dest.string()), 8u);
    EXPECT_EQ(test::read_file(dest), "b1\na1\na2\n");
    EXPECT_EQ(test::expect_mode_of(dest, 0777), 0600u);
    // A file already there is written over only when the request says so.
    EXPECT_EQ(test::error_of([&] { export_security_audit("2026-03-07", dest.string()); }),
              "invalid argument: the file already exists: choose another name, or allow replacing it to write over it (" +
                  dest.string() + ")");
    EXPECT_EQ(test::read_file(dest), "b1\na1\na2\n");
    EXPECT_EQ(export_security_audit("2026-03-07", dest.string(), true), 6u);
    EXPECT_EQ(test::read_file(dest), "a1\na2\n");
    EXPECT_EQ(export_security_audit("2026-01-01", dest.string(), true), 0u);
    EXPECT_EQ(test::read_file(dest), "");

    // A day file that cannot be read fails the export and leaves the destination as it was.
    test::write_file(dest, "kept\n");
    fs::create_directories(day_file("2026-03-09"));
    EXPECT_TRUE(test::error_of([&] { export_security_audit(std::nullopt, dest.string(), true); }).starts_with("io error: "));
    EXPECT_EQ(test::read_file(dest), "kept\n");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dest.parent_path())) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"audit.jsonl"});
}

TEST_F(AuditTrail, AnExportThroughASymbolicLinkWritesItsTargetWhenAskedToReplace) {
    write_day("2026-03-07", "a1\n");
    fs::path target = env_.root() / "kept" / "audit.jsonl";
    test::write_file(target, "old content that is longer\n");
    fs::path link = env_.root() / "link.jsonl";
    fs::create_symlink(target, link);

    EXPECT_TRUE(test::error_of([&] { export_security_audit(std::nullopt, link.string()); }).starts_with(
        "invalid argument: the file already exists"));  // a link standing there counts as a file
    EXPECT_EQ(test::read_file(target), "old content that is longer\n");
    EXPECT_EQ(export_security_audit(std::nullopt, link.string(), true), 3u);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), target);
    EXPECT_EQ(test::read_file(target), "a1\n");
    EXPECT_EQ(test::expect_mode_of(target, 0777), 0600u);

    // A link to a file that does not exist yet creates it.
    fs::path dangling = env_.root() / "dangling.jsonl";
    fs::create_symlink(env_.root() / "kept" / "new.jsonl", dangling);
    EXPECT_EQ(export_security_audit("2026-03-07", dangling.string(), true), 3u);
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(test::read_file(env_.root() / "kept" / "new.jsonl"), "a1\n");
}

TEST_F(AuditTrail, TheSizeCapDropsOldDaysButNeverToday) {
    auto sized = [&](const std::string& day, std::uintmax_t size) {
        write_day(day, "");
        fs::resize_file(day_file(day), size);  // sparse: no real disk use
    };
    sized("2020-01-01", kAuditCapBytes / 2);
    sized("2020-01-02", kAuditCapBytes / 4);
    sized(today(), kAuditCapBytes - kAuditCapBytes / 2 - kAuditCapBytes / 4);
    enforce_audit_cap();
    EXPECT_EQ(list_audit_days().size(), 3u);  // exactly at the cap

    fs::resize_file(day_file("2020-01-02"), kAuditCapBytes / 4 + 1);
    enforce_audit_cap();
    EXPECT_EQ(list_audit_days(), (std::vector<std::string>{today(), "2020-01-02"}));

    // Today's file alone over the cap stays.
    fs::remove(day_file("2020-01-02"));
    fs::resize_file(day_file(today()), kAuditCapBytes + 1);
    append_security_audit("policy", std::nullopt, "push", "blocked");
    EXPECT_EQ(list_audit_days(), std::vector<std::string>{today()});
}

TEST_F(AuditTrail, ConcurrentAppendsNeverInterleave) {
    const std::string filler(6000, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 100; ++i)
                append_security_audit("policy", fmt::format("/repo/{}", t), "push", "blocked", Json{{"pad", filler}});
        });
    }
    for (auto& th : threads) th.join();
    std::string text = test::read_file(day_file(today()));
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 800);
    EXPECT_EQ(read_whole_audit_day(today()).size(), 800u);
}

}  // namespace
}  // namespace qm::security
