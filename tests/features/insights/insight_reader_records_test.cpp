// Reading back what the insights keep as text: the bus-factor and fleet reports of the cache
// entries, and the cells of a Jupyter notebook for the notebook comparison.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "features/insights/fleet_records.hpp"
#include "features/insights/notebook_reader_records.hpp"

namespace qm::insights {
namespace {

// Gives the bare message without line and column, so the JSON built by `with` can change its
// layout without touching the expected texts. "read" stands for success.
template <class T>
std::string read_failure(const std::string& text) {
    try {
        records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

// `base` with `key` set to the JSON `value`, or left out when `value` is empty.
std::string with(const char* base, const char* key, const char* value) {
    // The ordered kind of JSON object keeps the keys as they stand in `base`, where the default
    // kind would sort them. A changed key stays in its place and a new one goes to the end.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(base);
    // `value` is parsed, so it has to be complete JSON: a text needs its own quotes, as in
    // "\"1\"", and "null" sets a null instead of removing the key.
    if (*value) doc[key] = nlohmann::ordered_json::parse(value);
    else doc.erase(key);
    return doc.dump();
}

// A complete row, from which the cases take away or spoil one key at a time. The whole number in
// `share_pct` and the negative `first_ts` are both valid.
constexpr const char* kRow =
    R"({"author":"Amy","email":"a@x","commits":3,"additions":10,"deletions":2,"first_ts":-5,"last_ts":9,"share_pct":75})";
// A complete report with whole numbers in some of its floating-point fields, which have to read as
// well as 75.5 does.
constexpr const char* kReport =
    R"({"repo_path":"/r","window_days":90,"total_commits":4,"contributors":[],"bus_factor":1,"bus_factor_cutoff_pct":50,"gini":0,"top1_share_pct":75.5,"top3_share_pct":100})";

TEST(BusFactorReportReader, ReadsTheCachedTextWithItsTexts) {
    const auto report = records::from_json<BusFactorReport>(with(kReport, "contributors", (std::string("[") + kRow + "]").c_str()));
    EXPECT_EQ(report.contributors.at(0), (ContributorRow{"Amy", "a@x", 3, 10, 2, -5, 9, 75.0f}));
    EXPECT_EQ(report.gini, 0.0f);
    EXPECT_EQ(report.top1_share_pct, 75.5f);

    struct Case {
        std::string text;
        // A pointer to one instance of `read_failure`, so that a single table can hold cases for
        // different record types.
        std::string (*read)(const std::string&);
        // The window is refused on both sides of its range: -1, and 4294967296, one above the
        // largest 32-bit value. A count written 1.0 is refused although it is whole. A report may
        // also be an array of its fields in order, but then the number of elements has to match: 8
        // of 9 is an error even though no key is named.
        const char* failure;
    } cases[] = {
        {kReport, read_failure<BusFactorReport>, "read"},
        {with(kReport, "extra", "[1]"), read_failure<BusFactorReport>, "read"},
        {with(kReport, "gini", ""), read_failure<BusFactorReport>, "missing field `gini`"},
        {with(kReport, "repo_path", ""), read_failure<BusFactorReport>, "missing field `repo_path`"},
        {with(kReport, "window_days", "-1"), read_failure<BusFactorReport>, "invalid value: integer `-1`, expected u32"},
        {with(kReport, "window_days", "4294967296"), read_failure<BusFactorReport>,
         "invalid value: integer `4294967296`, expected u32"},
        {with(kRow, "share_pct", ""), read_failure<ContributorRow>, "missing field `share_pct`"},
        {with(kRow, "commits", "1.0"), read_failure<ContributorRow>, "invalid type: floating point `1.0`, expected u32"},
        {R"(["/r",90,4,[],1,50,0,75])", read_failure<BusFactorReport>,
         "invalid length 8, expected struct BusFactorReport with 9 elements"},
        {R"(["Amy","a@x",3,10,2,-5,9])", read_failure<ContributorRow>,
         "invalid length 7, expected struct ContributorRow with 8 elements"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;
}

// A card with every optional field filled in, the counterpart of `bare` below.
constexpr const char* kCard =
    R"({"repo_path":"/r","name":"r","health_score":80,"health_grade":"B","commits_window":1,"additions_window":2,"deletions_window":3,"hot_top_file":"a.c","deployment_frequency_per_day":0.5,"change_failure_rate":0,"large_files_over_threshold":2})";
// Spells out the default value of the record, so reading it must equal a fresh
// `GlobalAnalytics{}`.
constexpr const char* kGlobal =
    R"({"repos":0,"total_commits_window":0,"total_additions_window":0,"total_deletions_window":0,"mean_health_score":0,"worst_health_repo":null,"worst_health_score":0,"best_health_repo":null,"best_health_score":0,"repos_with_lfs_suggestions":0,"per_repo":[]})";

TEST(GlobalAnalyticsReader, ReadsTheCachedTextWithItsTexts) {
    EXPECT_EQ(records::from_json<GlobalAnalytics>(kGlobal), GlobalAnalytics{});
    EXPECT_EQ(records::from_json<GlobalAnalytics>(with(kGlobal, "mean_health_score", "72")).mean_health_score, 72.0f);
    // The count of 5 beside two cards is accepted: the reader checks fields one by one, not
    // against each other.
    const auto five = records::from_json<GlobalAnalytics>(
        with(with(kGlobal, "repos", "5").c_str(), "per_repo", (std::string("[") + kCard + "," + kCard + "]").c_str()));
    EXPECT_EQ(five.repos, 5u);
    EXPECT_EQ(five.per_repo.size(), 2u);

    const char* bare = R"({"repo_path":"/r","name":"r","commits_window":1,"additions_window":2,"deletions_window":3})";
    EXPECT_EQ(records::from_json<RepoCard>(bare), (RepoCard{"/r", "r", std::nullopt, std::nullopt, 1, 2, 3}));
    // The null is added as the last key, so this shows two things: null reads like an absent key,
    // and keys may come in any order.
    EXPECT_EQ(records::from_json<RepoCard>(with(bare, "health_score", "null")), records::from_json<RepoCard>(bare));
    // In the array form the position alone tells the field, so reordering the members of
    // `RepoCard` would change what such text means.
    EXPECT_EQ(records::from_json<RepoCard>(R"(["/r","r",80,"B",1,2,3,"a.c",0.5,0,2])"), records::from_json<RepoCard>(kCard));

    struct Case {
        std::string text;
        // Errors from inside a nested card come out unchanged, so `name` is reported with no hint
        // that a card in `per_repo` lacks it. The array of 10 elements lacks just the last,
        // optional field, and is still refused: leaving out an optional value works in the object
        // form, while an array has to write null.
        std::string (*read)(const std::string&);
        const char* failure;
    } cases[] = {
        {with(kGlobal, "per_repo", ""), read_failure<GlobalAnalytics>, "missing field `per_repo`"},
        {with(kGlobal, "worst_health_score", "72.5"), read_failure<GlobalAnalytics>,
         "invalid type: floating point `72.5`, expected u32"},
        {with(kGlobal, "repos", "null"), read_failure<GlobalAnalytics>, "invalid type: null, expected u32"},
        {with(kGlobal, "total_commits_window", "\"1\""), read_failure<GlobalAnalytics>,
         "invalid type: string \"1\", expected u32"},
        {with(kGlobal, "per_repo", R"([{"repo_path":"/r"}])"), read_failure<GlobalAnalytics>, "missing field `name`"},
        {R"({"repo_path":"/r","additions_window":2,"deletions_window":3})", read_failure<RepoCard>,
         "missing field `name`"},
        {with(kCard, "large_files_over_threshold", "-1"), read_failure<RepoCard>,
         "invalid value: integer `-1`, expected u32"},
        {R"(["/r","r",80,"B",1,2,3,"a.c",0.5,0])", read_failure<RepoCard>,
         "invalid length 10, expected struct RepoCard with 11 elements"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;
}

TEST(NotebookReader, TakesTheCellsKindsAndSourcesOnly) {
    EXPECT_EQ(records::from_json<Notebook>("{}"), Notebook{});
    // Unlike the reports, which insist on their full length, a notebook may be an array with
    // nothing in it.
    EXPECT_EQ(records::from_json<Notebook>("[]"), Notebook{});
    // Cells nested in worksheets are not collected; the reader looks for `cells` at the top level
    // alone.
    EXPECT_EQ(records::from_json<Notebook>(R"({"worksheets":[{"cells":[{"cell_type":"code"}]}],"nbformat":3})"),
              Notebook{});
    // The delimiter J is needed because the text contains `)"` after print(a, which would end a
    // plain raw string there. The \n inside is a JSON escape, decoded by the reader.
    const auto nb = records::from_json<Notebook>(R"J({"metadata":{"kernelspec":{"name":"python3"}},"nbformat":4,
        "cells":[{"cell_type":"code","source":["a = 1\n","print(a)"],"outputs":[{"text":"1"}],"execution_count":3,
                  "id":"x","metadata":{}},
                 {"cell_type":"markdown","source":"# Title"},
                 {"source":"only source"},
                 {"cell_type":"raw"},
                 {"cell_type":"raw","source":null},
                 [],
                 {"cell_type":"code","source":{"odd":[1,2]}}]})J");
    // No cell is dropped, not even the empty array, so positions in the result match those in the
    // notebook.
    ASSERT_EQ(nb.cells.size(), 7u);
    // The source stays the JSON value it was: a list of lines is not joined and a single text is
    // not split. Code that compares cells has to handle both shapes.
    EXPECT_EQ(nb.cells[0], (Cell{"code", nlohmann::json::array({"a = 1\n", "print(a)"})}));
    EXPECT_EQ(nb.cells[1], (Cell{"markdown", "# Title"}));
    EXPECT_EQ(nb.cells[2], (Cell{"", "only source"}));
    // An absent source is null, not an empty text, and one written as null gives an equal cell.
    EXPECT_EQ(nb.cells[3], (Cell{"raw", nullptr}));
    EXPECT_EQ(nb.cells[4], nb.cells[3]);
    EXPECT_EQ(nb.cells[5], Cell{});
    // A source of an unexpected shape is kept as it stands; the reader passes no judgement on it.
    EXPECT_EQ(nb.cells[6].source, nlohmann::json::parse(R"({"odd":[1,2]})"));

    struct Case {
        const char* text;
        // Being absent and being null differ here: a notebook without `cells` is empty, but
        // `cells` set to null is refused. The same goes for `cell_type`, while `source` takes
        // null.
        const char* failure;
    } cases[] = {
        {R"("a notebook")", "invalid type: string \"a notebook\", expected struct Notebook"},
        {"42", "invalid type: integer `42`, expected struct Notebook"},
        {R"({"cells":null})", "invalid type: null, expected a sequence"},
        {R"({"cells":[1]})", "invalid type: integer `1`, expected struct Cell"},
        {R"({"cells":[{"cell_type":null}]})", "invalid type: null, expected a string"},
        {R"({"cells":[{"source":"a","source":"b"}]})", "duplicate field `source`"},
        {R"({"cells":[],"cells":[]})", "duplicate field `cells`"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_failure<Notebook>(c.text), c.failure) << c.text;

    // Builds 200 nested arrays under a key the reader does not keep. Skipped values count towards
    // the nesting limit too, so such a document is an error instead of exhausting the stack.
    std::string deep(200, '[');
    deep += std::string(200, ']');
    EXPECT_EQ(read_failure<Notebook>(std::string(R"({"metadata":)") + deep + "}"), "recursion limit exceeded");
    // `fmt::runtime` has the constant checked as a format string when the test runs. The line
    // fixes the wording and its single placeholder for the reason.
    EXPECT_EQ(fmt::format(fmt::runtime(kNotNotebookText), "x"), "not a valid .ipynb document: x");
}

}  // namespace
}  // namespace qm::insights
