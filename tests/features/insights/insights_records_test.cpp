// The insights cache file and the reports kept in it: what each reader refuses and with which
// text, what the writer produces, and how the cache file is loaded and saved.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "features/insights/cache_records.hpp"
#include "features/insights/report_records.hpp"
#include "files.hpp"
#include "log_capture.hpp"
#include "temp_env.hpp"

namespace qm::insights {
namespace {
namespace fs = std::filesystem;
using test::read_file;
using test::TempEnv;
using test::write_file;

// The bare reason a read fails with, or "reads" when it does not fail.
template <class T>
std::string read_error(std::string_view text) {
    try {
        (void)records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        // Leaves out the position that `what()` would add, so the long literals below can be
        // wrapped anew without changing the expected texts.
        return e.message();
    }
    return "reads";
}

// One text that has to be refused. The record type is hidden behind `read`, which lets cases for
// different records stand in one list.
struct BadInput {
    const char* what;
    // Run by `expect_errors`, not when the case is made.
    std::function<std::string()> read;
    const char* error;
};

// Names the record type once per case; everything else about the case is plain data.
template <class T>
BadInput bad(const char* what, const char* text, const char* error) {
    // The lambda keeps the pointer and not the characters, so the text has to live until the case
    // is run. Literals do. Text built with `std::string(...).c_str()` lives to the end of the full
    // expression, which is long enough because the list is passed straight to `expect_errors`.
    // Keeping the cases in a variable first would leave such pointers dangling.
    return {what, [text] { return read_error<T>(text); }, error};
}

// Runs the cases in order and carries on after a mismatch, with `what` telling which one it was.
void expect_errors(const std::vector<BadInput>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.read(), c.error) << c.what;
}

// Serves as input and, spliced into a larger text, as expected output. It therefore has to stay
// compact with its keys in declaration order, exactly as the writer gives them.
const char* kSignal = R"({"kind":"health_low","severity":"medium","label":"Docs below half","evidence":"docs touched 90d ago"})";
// An entry with both optional texts present; the round trip below sets it beside one that has
// neither.
const char* kLargeEntry =
    R"({"rel_path":"a.bin","size_bytes":10,"extension":"bin","is_binary":true,"suggest_lfs":true,)"
    R"("suggested_lfs_pattern":"*.bin","modified_ts":-5})";
const char* kDora =
    R"({"repo_path":"/r","window_days":30,"deployment_frequency_per_day":0.5,"deployment_count":15,)"
    R"("lead_time_median_secs":3600,"mttr_median_secs":60,"change_failure_rate":0.25,"change_failure_count":4,)"
    R"("total_commits":80,"tier_deployment_frequency":"Elite","tier_lead_time":"High","tier_mttr":"Medium",)"
    R"("tier_change_failure":"Low"})";
// Used for both windows of a comparison where their content does not matter, and as expected
// output, so its key order counts.
const char* kWindow = R"({"label":"this_week","start_ts":100,"commits":5,"additions":6,"deletions":7,"authors_unique":2})";

TEST(InsightsReports, HealthReportsRefuseWithTheReadingRulesTexts) {
    // The reader fails at the first problem it meets: a window of 30.0 is refused for its type
    // before the many absent keys are noticed. In the array form too few elements are a length
    // error, even where an optional value is among those left out, but one element too many is
    // "trailing characters".
    expect_errors({
        bad<TechDebtReport>("empty object", "{}", "missing field `repo_path`"),
        bad<TechDebtReport>("signals absent", R"({"repo_path":"/r","overall_severity":"low","generated_by":"h"})",
                            "missing field `signals`"),
        bad<TechDebtReport>("a signal without evidence",
                            R"({"repo_path":"/r","overall_severity":"low","signals":[{"kind":"k","severity":"s","label":"l"}],"generated_by":"h"})",
                            "missing field `evidence`"),
        bad<TechDebtReport>("signals null", R"({"repo_path":"/r","overall_severity":"low","signals":null,"generated_by":"h"})",
                            "invalid type: null, expected a sequence"),
        bad<TechDebtSignal>("a repeated key",
                            R"({"kind":"a","kind":"a","severity":"s","label":"l","evidence":"e"})",
                            "duplicate field `kind`"),
        bad<LargeFileEntry>("is_binary absent",
                            R"({"rel_path":"a","size_bytes":1,"suggest_lfs":false,"modified_ts":0})",
                            "missing field `is_binary`"),
        bad<LargeFileEntry>("a negative size",
                            R"({"rel_path":"a","size_bytes":-1,"is_binary":false,"suggest_lfs":false,"modified_ts":0})",
                            "invalid value: integer `-1`, expected u64"),
        bad<LargeFileEntry>("array form without the optional pattern's element",
                            R"(["a",1,null,false,false])", "invalid length 5, expected struct LargeFileEntry with 7 elements"),
        bad<LargeFilesReport>("an element past the last field", R"(["/r",1,1,1,1,1,[],"x"])", "trailing characters"),
        bad<HealthScore>("a text where the record stands", R"("A")",
                         "invalid type: string \"A\", expected struct HealthScore"),
        bad<HealthScore>("a dimension without note",
                         R"({"repo_path":"/r","total":1,"grade":"A","dimensions":[{"id":"d","label":"D","score":1,"max":2}]})",
                         "missing field `note`"),
        bad<DoraMetrics>("window written with a fraction",
                         R"({"repo_path":"/r","window_days":30.0})", "invalid type: floating point `30.0`, expected u32"),
        bad<DoraMetrics>("a tier given a number", R"(["/r",30,0.5,1,1,1,0.1,1,1,"Elite","High","Low",4])",
                         "invalid type: integer `4`, expected a string"),
    });
}

TEST(InsightsReports, HealthReportsReadWhatTheRulesAllow) {
    // Three allowances at once: the unknown key "x" is skipped with its value, the two optional
    // texts may be absent, and a time before 1970 is valid.
    auto entry = records::from_json<LargeFileEntry>(
        R"({"rel_path":"Makefile","size_bytes":3,"is_binary":false,"suggest_lfs":false,"modified_ts":-7,"x":[1]})");
    EXPECT_EQ(entry, (LargeFileEntry{"Makefile", 3, std::nullopt, false, false, std::nullopt, -7}));
    // The list may be empty, though leaving the key out is an error.
    EXPECT_EQ(records::from_json<TechDebtReport>(
                  R"({"repo_path":"/r","overall_severity":"low","signals":[],"generated_by":"heuristic"})")
                  .signals.size(),
              0u);

    auto dora = records::from_json<DoraMetrics>(kDora);
    // Swaps the four characters of 0.25 for a single 0. The position is looked up in a second
    // string with the same content, so it fits the first.
    EXPECT_EQ(records::from_json<DoraMetrics>(std::string(kDora).replace(std::string(kDora).find("0.25"), 4, "0"))
                  .change_failure_rate,
              0.0f)
        << "an integer reads into a floating-point field";
    // The lower-case spelling differs from the "Medium" in the sample, so a reader that checked
    // tiers against a fixed list would fail here.
    dora.tier_mttr = "medium";
    EXPECT_EQ(records::from_json<DoraMetrics>(records::to_json(dora)).tier_mttr, "medium") << "tiers are any text";

    // No relation between fields is checked, and the array form reads the same record.
    const char* object = R"({"repo_path":"/r","total":9,"grade":"F","dimensions":[{"id":"d","label":"D","score":9,"max":2,"note":"n"}]})";
    // The nested dimension is an array too: both forms may be used at every level of this record.
    // Its score of 9 is above its max of 2 and is read all the same.
    const char* array = R"(["/r",9,"F",[["d","D",9,2,"n"]]])";
    EXPECT_EQ(records::from_json<HealthScore>(object), records::from_json<HealthScore>(array));
    EXPECT_EQ(records::from_json<HealthScore>(array).dimensions.at(0).score, 9u);
}

TEST(InsightsReports, ActivityAndHotColdReportsRefuseWithTheReadingRulesTexts) {
    // The delta of 2147483648 is one above the largest signed 32-bit value. An empty window inside
    // a comparison reports the window's own first key, `label`. A hot file needs its
    // `last_touched_ts`, and null will not do, whereas a cold file may go without it; in the array
    // form even that optional element has to be written.
    expect_errors({
        bad<CompareLastWeek>("a window missing its label",
                             R"({"repo_path":"/r","this_week":{},"last_week":{},"delta_commits":0})",
                             "missing field `label`"),
        bad<CompareWindow>("a window with negative commits", R"(["w",0,-1,0,0,0])",
                           "invalid value: integer `-1`, expected u32"),
        bad<CompareLastWeek>("delta out of range", (std::string(R"({"repo_path":"/r","this_week":)") + kWindow +
                                                    R"(,"last_week":)" + kWindow + R"(,"delta_commits":2147483648})")
                                                       .c_str(),
                             "invalid value: integer `2147483648`, expected i32"),
        bad<TrendPoint>("negative commits", R"({"bucket_start_ts":-1,"commits":-1})",
                        "invalid value: integer `-1`, expected u32"),
        bad<TrendSeries>("an author row without last_ts",
                         R"({"repo_path":"/r","bucket":"week","points":[],"authors":[{"author":"a","email":"e","commits":1,"additions":1,"deletions":1,"first_ts":1}],"total_commits":0,"total_additions":0,"total_deletions":0})",
                         "missing field `last_ts`"),
        bad<TrendSeries>("array form cut short", R"(["/r","day",[],[]])",
                         "invalid length 4, expected struct TrendSeries with 7 elements"),
        bad<HotFile>("last_touched_ts absent", R"({"path":"a","touches":1,"additions":0,"deletions":0,"authors":[]})",
                     "missing field `last_touched_ts`"),
        bad<HotFile>("last_touched_ts null",
                     R"({"path":"a","touches":1,"additions":0,"deletions":0,"last_touched_ts":null,"authors":[]})",
                     "invalid type: null, expected i64"),
        bad<HotFile>("negative touches", R"(["a",-1,0,0,0,[]])", "invalid value: integer `-1`, expected u32"),
        bad<HotFile>("a number among the authors", R"(["a",1,0,0,0,[3]])", "invalid type: integer `3`, expected a string"),
        bad<ColdFile>("array form without the optional element", R"(["a"])",
                      "invalid length 1, expected struct ColdFile with 3 elements"),
        bad<HotColdReport>("cold absent", R"({"repo_path":"/r","window_days":1,"hot":[],"scanned_commits":0,"tracked_files":0})",
                           "missing field `cold`"),
    });
}

TEST(InsightsReports, ActivityAndHotColdReportsReadWhatTheRulesAllow) {
    // A window in array form inside a comparison in object form reads as its object form.
    auto compare = records::from_json<CompareLastWeek>(std::string(R"({"repo_path":"/r","this_week":)") + kWindow +
                                                       R"(,"last_week":["last_week",-3,1,2,3,4],"delta_commits":-5,)"
                                                       R"("delta_additions":0,"delta_deletions":99})");
    // The array lists label, start, commits, additions, deletions and authors in that order, the
    // same values as in `kWindow`.
    EXPECT_EQ(compare.this_week, records::from_json<CompareWindow>(R"(["this_week",100,5,6,7,2])"));
    // The start may be negative while the counts may not: times are signed, counts unsigned.
    EXPECT_EQ(compare.last_week, (CompareWindow{"last_week", -3, 1, 2, 3, 4}));
    EXPECT_EQ(compare.delta_commits, -5);
    EXPECT_EQ(compare.delta_deletions, 99) << "deltas are not checked against the windows";

    // The bucket is free text to the reader. "fortnight" reads like "week" or "day", so code that
    // uses a series read from text cannot rely on a known bucket name.
    auto empty = records::from_json<TrendSeries>(
        R"({"repo_path":"/r","bucket":"fortnight","points":[],"authors":[],"total_commits":0,"total_additions":0,"total_deletions":0})");
    EXPECT_EQ(empty.bucket, "fortnight");
    EXPECT_TRUE(empty.points.empty() && empty.authors.empty());
    // One day before the epoch, in array form.
    EXPECT_EQ(records::from_json<TrendPoint>("[-86400,0,0,0,0]").bucket_start_ts, -86400);

    // One value for three spellings: key absent, key null, and null as an array element. The
    // negative `days_cold` shows that the number is not limited to ages that make sense.
    ColdFile cold{"old.txt", std::nullopt, -2};
    EXPECT_EQ(records::from_json<ColdFile>(R"({"path":"old.txt","days_cold":-2})"), cold);
    EXPECT_EQ(records::from_json<ColdFile>(R"({"path":"old.txt","last_touched_ts":null,"days_cold":-2})"), cold);
    EXPECT_EQ(records::from_json<ColdFile>(R"(["old.txt",null,-2])"), cold);
    EXPECT_TRUE(records::from_json<HotFile>(R"(["a",1,0,0,5,[]])").authors.empty());
    // Empty lists on both sides are valid, and the two closing counts still have to be there.
    EXPECT_EQ(records::from_json<HotColdReport>(R"(["/r",7,[],[],0,0])"), (HotColdReport{"/r", 7, {}, {}, 0, 0}));
}

// Each report is written compactly, keys in declaration order, absent values as null, and reads
// back as itself.
TEST(InsightsReports, ReportsAreWrittenInDeclarationOrderAndReadBack) {
    // Checks the exact text and then the value read from it. Either check alone would miss
    // something: a renamed key could be written and read back without loss, and a correct text
    // says nothing about the reader. The type is taken from the report itself, so the same lambda
    // serves every record here.
    auto round_trip = [](const auto& report, const std::string& expected) {
        using T = std::remove_cvref_t<decltype(report)>;
        std::string text = records::to_json(report);
        EXPECT_EQ(text, expected);
        EXPECT_EQ(records::from_json<T>(text), report);
    };
    round_trip(TechDebtReport{"/r", "medium", {records::from_json<TechDebtSignal>(kSignal)}, "heuristic"},
               std::string(R"({"repo_path":"/r","overall_severity":"medium","signals":[)") + kSignal +
                   R"(],"generated_by":"heuristic"})");
    // The second entry leaves its extension and pattern empty with `{}`, and both have to appear
    // as null rather than be left out.
    round_trip(LargeFilesReport{"/r", 1048576, 3, 1, 1, 4096,
                                {records::from_json<LargeFileEntry>(kLargeEntry), {"README", 2, {}, false, false, {}, 9}}},
               std::string(R"({"repo_path":"/r","threshold_bytes":1048576,"scanned_files":3,"binary_count":1,)"
                           R"("over_threshold_count":1,"total_size_bytes":4096,"entries":[)") +
                   kLargeEntry +
                   R"(,{"rel_path":"README","size_bytes":2,"extension":null,"is_binary":false,"suggest_lfs":false,)"
                   R"("suggested_lfs_pattern":null,"modified_ts":9}]})");
    round_trip(HealthScore{"/r", 72, "C", {{"docs", "Docs", 5, 10, "no coverage report"}}},
               R"({"repo_path":"/r","total":72,"grade":"C","dimensions":[{"id":"docs","label":"Docs","score":5,"max":10,"note":"no coverage report"}]})");
    // Starts from text instead of a value, so a field that the reader dropped or the writer
    // reordered would show up as a difference.
    round_trip(records::from_json<DoraMetrics>(kDora), kDora);
    // An author with an empty email is kept as written, with "" and not null, since the email is a
    // required text.
    round_trip(TrendSeries{"/r", "week", {{604800, 3, 10, 2, 1}}, {{"anonymous", "", 3, 10, 2, -1, 5}}, 3, 10, 2},
               R"({"repo_path":"/r","bucket":"week","points":[{"bucket_start_ts":604800,"commits":3,"additions":10,)"
               R"("deletions":2,"authors_unique":1}],"authors":[{"author":"anonymous","email":"","commits":3,)"
               R"("additions":10,"deletions":2,"first_ts":-1,"last_ts":5}],"total_commits":3,"total_additions":10,)"
               R"("total_deletions":2})");
    CompareWindow last{"last_week", 0, 1, 1, 1, 1};
    // The deltas are written as they are given. 5 - 1 commits is 4 and 6 - 1 additions is 5, but
    // -6 is not the difference of the deletions; it is there to show that the sign survives.
    round_trip(CompareLastWeek{"/r", records::from_json<CompareWindow>(kWindow), last, 4, 5, -6},
               std::string(R"({"repo_path":"/r","this_week":)") + kWindow +
                   R"(,"last_week":{"label":"last_week","start_ts":0,"commits":1,"additions":1,"deletions":1,)"
                   R"("authors_unique":1},"delta_commits":4,"delta_additions":5,"delta_deletions":-6})");
    // Holds a cold file without a time next to one with a time, so null and number are both
    // written in the same list.
    round_trip(HotColdReport{"/r", 90, {{"src/a.c", 4, 9, 1, 77, {"amy", "bo"}}}, {{"old", std::nullopt, 400}, {"x", 3, 1}}, 12, 40},
               R"({"repo_path":"/r","window_days":90,"hot":[{"path":"src/a.c","touches":4,"additions":9,"deletions":1,)"
               R"("last_touched_ts":77,"authors":["amy","bo"]}],"cold":[{"path":"old","last_touched_ts":null,"days_cold":400},)"
               R"({"path":"x","last_touched_ts":3,"days_cold":1}],"scanned_commits":12,"tracked_files":40})");
}

// ---- the cache file ----

TEST(InsightsCacheRecords, TheReaderRefusesWithTheReadingRulesTexts) {
    // `value_json` is a text that happens to hold JSON. The cache reader does not look inside it.
    const char* entry = R"({"head_shas":{"/r":"abc"},"value_json":"{}","computed_at":5})";
    // An error deep in an entry surfaces with its bare reason, and the key of the entry is not
    // part of the text. One bad entry fails the whole file; there is no partial result.
    expect_errors({
        bad<CacheFile>("empty object", "{}", "missing field `schema_version`"),
        bad<CacheFile>("entries absent", R"({"schema_version":1})", "missing field `entries`"),
        bad<CacheFile>("entries null", R"({"schema_version":1,"entries":null})", "invalid type: null, expected a map"),
        bad<CacheFile>("a negative version", R"({"schema_version":-1,"entries":{}})",
                       "invalid value: integer `-1`, expected u32"),
        bad<CacheFile>("a version with a fraction", R"({"schema_version":1.5,"entries":{}})",
                       "invalid type: floating point `1.5`, expected u32"),
        bad<CacheFile>("an entry without computed_at",
                       R"({"schema_version":1,"entries":{"k":{"head_shas":{},"value_json":""}}})",
                       "missing field `computed_at`"),
        bad<CachedEntry>("an entry array of two", R"([{},""])",
                         "invalid length 2, expected struct CachedEntry with 3 elements"),
        bad<CachedEntry>("value_json null", R"({"head_shas":{},"value_json":null,"computed_at":1})",
                         "invalid type: null, expected a string"),
        bad<CachedEntry>("a commit id that is a number", R"({"head_shas":{"/r":1},"value_json":"","computed_at":1})",
                         "invalid type: integer `1`, expected a string"),
        bad<CacheFile>("a repeated key", (std::string(R"({"schema_version":1,"schema_version":1,"entries":{"k":)") + entry + "}}").c_str(),
                       "duplicate field `schema_version`"),
    });
}

TEST(InsightsCacheRecords, EntriesKeepTheirReportAsTextAndReadInBothForms) {
    // Entry "a" repeats a key inside `head_shas`, which is a map: there the later value wins,
    // while a repeated field of a record is refused. Entry "b" is written as an array inside a
    // file in object form.
    CacheFile cache = parse_insights_cache(
        R"({"schema_version":7,"entries":{
            "a":{"head_shas":{"/r":"111","/r":"222"},"value_json":"not json at all","computed_at":-4},
            "b":[{"/s":"333"},"{\"x\":1}",9]}})");
    // The parser does not judge the version; it is `insights_cache_load` that starts empty when
    // the schema is not the current one.
    EXPECT_EQ(cache.schema_version, 7u) << "any well-formed version reads";
    EXPECT_EQ(cache.entries.at("a"), (CachedEntry{{{"/r", "222"}}, "not json at all", -4})) << "the later commit id";
    // One level of escaping is removed, so the report's text comes out ready to be parsed by
    // itself.
    EXPECT_EQ(cache.entries.at("b"), (CachedEntry{{{"/s", "333"}}, R"({"x":1})", 9}));
    EXPECT_EQ(parse_insights_cache(R"({"schema_version":1,"entries":{}})").entries.size(), 0u);
}

TEST(InsightsCacheRecords, EntryKeysNameTheReportAndItsParameters) {
    // Two requests share an entry when their keys are equal, so each parameter that changes a
    // report has to show in its key. Cutoffs are written with two decimals: 30 gives 30.00 and
    // 12.345 gives 12.35, so values that agree to two decimals share one. Repository paths are
    // sorted by their bytes, capitals first, so the order in which they are passed does not
    // matter.
    const std::pair<std::string, std::string> cases[] = {
        {tech_debt_key(90), "tech_debt:90"},
        {large_files_key(1048576, 50), "large_files:1048576:50"},
        {health_score_key(""), "health_score:"},
        {health_score_key(R"({"coverage":0.5})"), R"(health_score:{"coverage":0.5})"},
        {dora_metrics_key(0), "dora_metrics:0"},
        {trends_series_key("week", 7776000, ""), "trends_series:week:7776000:"},
        {trends_series_key("day", -86400, "a@b.c"), "trends_series:day:-86400:a@b.c"},
        {std::string(kCompareLastWeekKey), "compare_last_week"},
        {hot_cold_key(30, 20), "hot_cold:30:20"},
        {bus_factor_key(365, 30), "bus_factor:365:30.00"},
        {bus_factor_key(365, 12.345f), "bus_factor:365:12.35"},
        {global_analytics_key(30, {"/b", "/a/x", "/a", "/B"}), "global_analytics:30:/B|/a|/a/x|/b"},
        {global_analytics_key(30, {}), "global_analytics:30:"},
    };
    for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// The warnings logged, one a line.
std::string warnings(const test::LogCapture& log) {
    std::string out;
    for (const auto& m : log.messages(spdlog::level::warn)) out += m + "\n";
    return out;
}

// Where the cache lives below the test's own configuration directory. Tests put files here before
// a load and look at them after a save.
fs::path cache_file(const TempEnv& env) { return env.config_home() / "quillmoor" / "analytics" / "cache.json"; }

// Seconds since the epoch, the unit of `computed_at`. Entries are aged by the real clock, so these
// tests cannot use a fixed time as the history tests do.
std::int64_t now_secs() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The doubled braces are how fmt writes a single one. The result for 5 is
// {"head_shas":{"/r":"abc"},"value_json":"{}","computed_at":5}.
std::string entry_text(std::int64_t computed_at) {
    return fmt::format(R"({{"head_shas":{{"/r":"abc"}},"value_json":"{{}}","computed_at":{}}})", computed_at);
}

TEST(InsightsCacheFile, LoadStartsEmptyWhereTheFileGivesNothingUsable) {
    // Read once for the whole table. "old" lies 60 seconds beyond the greatest age and "new" is 60
    // seconds old, which leaves room for a slow run. "neg", dated before 1970, is dropped as stale
    // too.
    const std::int64_t now = now_secs();
    const struct {
        const char* what;
        std::optional<std::string> file;  // none: no file
        // The keys that have to be left after loading. In the damaged case the list is empty
        // because one bad entry costs the whole file.
        std::vector<std::string> keys;
        const char* warning;  // the start of the one warning logged, or "" for none
    } cases[] = {
        {"no file", std::nullopt, {}, ""},
        {"blank", " \n\t\r\n", {}, ""},
        {"another schema", R"({"schema_version":2,"entries":{"k":)" + entry_text(now) + "}}", {}, ""},
        {"stale entries dropped, fresh kept",
         R"({"schema_version":1,"entries":{"old":)" + entry_text(now - kInsightsCacheMaxAgeSecs - 60) +
             R"(,"neg":)" + entry_text(-1) + R"(,"new":)" + entry_text(now - 60) + "}}",
         {"new"}, ""},
        {"damaged", R"({"schema_version":1,"entries":{"k":{"head_shas":{}}}})", {},
         "analytics cache parse failed, starting empty: missing field `value_json` at line 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new directory for each case, since loading a damaged file moves it and would leave
        // traces for the next one.
        TempEnv env;
        if (c.file) write_file(cache_file(env), *c.file);
        // Has to exist before the load, or the warning would be missed.
        test::LogCapture log;
        CacheFile cache = insights_cache_load();
        // Whatever version the file had, the cache in memory carries the current one, so a later
        // save writes the current schema.
        EXPECT_EQ(cache.schema_version, kInsightsCacheSchema);
        std::vector<std::string> keys;
        for (const auto& [k, _] : cache.entries) keys.push_back(k);
        EXPECT_EQ(keys, c.keys);
        // Holds for the damaged file as well: its bytes could be read, only not understood, so
        // saving stays allowed.
        EXPECT_FALSE(cache.unreadable);
        // Just the start is compared, because the text goes on with the column.
        if (*c.warning) EXPECT_TRUE(warnings(log).starts_with(c.warning)) << warnings(log);
        else EXPECT_EQ(warnings(log), "");
    }
}

TEST(InsightsCacheFile, ADamagedFileIsMovedAsideOnceAndNeverSavedOver) {
    TempEnv env;
    // Well-formed JSON whose entry is a number instead of a record, so it is the record reader
    // that refuses it, not the JSON syntax.
    const std::string damaged = R"({"schema_version":1,"entries":{"k":5}})";
    write_file(cache_file(env), damaged);
    CacheFile cache = insights_cache_load();
    EXPECT_TRUE(cache.entries.empty());
    // The file is moved and not copied, which clears the place for the next save while its content
    // is kept under another name.
    EXPECT_FALSE(fs::exists(cache_file(env)));
    EXPECT_EQ(read_file(cache_file(env).string() + ".invalid"), damaged);

    // A second damaged file does not replace the first copy set aside.
    write_file(cache_file(env), "{");
    (void)insights_cache_load();
    EXPECT_EQ(read_file(cache_file(env).string() + ".invalid"), damaged);
    // The name of the second copy is not fixed by the test, only its beginning, so copies are
    // counted by prefix.
    int copies = 0;
    for (const auto& e : fs::directory_iterator(cache_file(env).parent_path()))
        copies += e.path().filename().string().starts_with("cache.json.invalid");
    EXPECT_EQ(copies, 2);
}

TEST(InsightsCacheFile, AFileThatCannotBeReadMakesSavesFail) {
    TempEnv env;
    fs::create_directories(cache_file(env));  // something is there, but it cannot be read as a file
    test::LogCapture log;
    CacheFile cache = insights_cache_load();
    EXPECT_TRUE(cache.entries.empty());
    // The mark travels inside the returned cache to the save below. ASSERT stops the test here,
    // because without the mark the save would be free to go ahead.
    ASSERT_TRUE(cache.unreadable);
    EXPECT_TRUE(warnings(log).starts_with("analytics cache load failed, starting empty: io error:")) << warnings(log);
    // An empty cache that stands for "could not look" must not replace what is there, so the save
    // throws instead of writing.
    EXPECT_THROW(insights_cache_save(cache), AppError);
    EXPECT_TRUE(fs::is_directory(cache_file(env)));
}

TEST(InsightsCacheFile, SavesAreCompactPrivateAndReplaceTheFileInOneStep) {
    TempEnv env;
    CacheFile cache = empty_insights_cache();
    // Added in the order "z", "a", and below with "/s" before "/q", yet the text has both sorted.
    // The same content therefore gives the same file whatever the order of insertion.
    cache.entries["z"] = {{{"/r", "abc"}}, R"({"a":1})", now_secs()};
    cache.entries["a"] = {{{"/s", "1"}, {"/q", "2"}}, "", now_secs()};
    insights_cache_save(cache);
    std::string first = read_file(cache_file(env));
    // `{0}` is used twice so that one time fills both entries, and every brace that belongs to the
    // JSON is doubled.
    EXPECT_EQ(first, fmt::format(R"({{"schema_version":1,"entries":{{"a":{{"head_shas":{{"/q":"2","/s":"1"}},)"
                                 R"("value_json":"","computed_at":{0}}},"z":{{"head_shas":{{"/r":"abc"}},)"
                                 R"("value_json":"{{\"a\":1}}","computed_at":{0}}}}}}})",
                                 now_secs()));
    struct stat st {};
    // ASSERT, because `st` says nothing about the file if the call fails.
    ASSERT_EQ(::stat(cache_file(env).c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(insights_cache_load().entries, cache.entries);

    // The old file is never written in place: a link to it keeps the old text whole, so a save
    // cut off between writing and renaming leaves either the old file or the new one.
    fs::path link = cache_file(env).parent_path() / "old-link";
    // A second name for the same data on disk. Writing in place would change the text seen through
    // the link, while renaming a new file over the old name leaves it alone.
    fs::create_hard_link(cache_file(env), link);
    cache.entries.erase("z");
    insights_cache_save(cache);
    EXPECT_EQ(read_file(link), first);
    EXPECT_EQ(insights_cache_load().entries.size(), 1u);
    // Also shows that a finished save leaves no temporary file in the directory.
    EXPECT_EQ(test::names_in(cache_file(env).parent_path()), (std::vector<std::string>{"cache.json", "old-link"}));
}

TEST(InsightsCacheFile, TheProcessWideCacheStoresOnTopOfTheNewestFile) {
    TempEnv env;
    // The cache is shared by the whole process, so entries from a test that ran earlier could
    // answer here if it were not cleared.
    reset_insights_cache_for_tests();
    // There is no file yet, and asking for an entry is then simply a miss, not an error.
    EXPECT_FALSE(insights_cache_entry("k"));
    CachedEntry mine{{{"/r", "abc"}}, "{}", now_secs()};
    insights_cache_put("k", mine);
    EXPECT_EQ(insights_cache_entry("k"), mine);

    // Another process saves an entry of its own: the next read sees it and the next store keeps it.
    CacheFile theirs = insights_cache_load();
    // This copy was loaded after "k" was stored, so it holds "k" as well, and saving it adds
    // "other" without losing anything.
    theirs.entries["other"] = {{}, "[]", now_secs()};
    // Sets this save apart from the one made by `insights_cache_put`, so the two versions of the
    // file get different times where the file system records them finely enough.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    insights_cache_save(theirs);
    // The entry was never put through this process's cache, so finding it means the file was read
    // again.
    EXPECT_TRUE(insights_cache_entry("other"));
    insights_cache_put("k2", mine);
    // The three are "k", "other" and "k2". A store that wrote only what this process had put
    // itself would leave two and lose the other process's work.
    EXPECT_EQ(insights_cache_load().entries.size(), 3u);
    // Clears the shared state again, so that later tests do not see entries from a directory that
    // belongs to this one.
    reset_insights_cache_for_tests();
}

}  // namespace
}  // namespace qm::insights
