// Reading a large JSON store into declared records, against parsing the same text into a
// generic JSON value. Prints throughput of both and their ratio; asserts nothing about time.
//
//   qm_records_bench [megabytes]   (default 20)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "core/records/store.hpp"

namespace bench {

struct Point {
    double x = 0;
    double y = 0;
    std::string label;
};
// The pointer parameter has no name and is never read. Its type alone selects this overload, so
// each record type can have its own field list.
constexpr auto record_fields(const Point*) {
    using namespace qm::records;
    return record<Point>("Point", req("x", &Point::x), req("y", &Point::y), def("label", &Point::label));
}

enum class State { open, closed, archived };
constexpr auto keyword_spellings(const State*) {
    return qm::records::keyword<State>("State", {
                                                    {State::open, "open"},
                                                    {State::closed, "closed"},
                                                    {State::archived, "archived"},
                                                });
}

// The members mix strings, integers, a double, a flag, an enum, an optional and nested lists, so
// one entry exercises many kinds of value. A new member needs a line in the field list below and a
// value in generate().
struct Entry {
    std::string id;
    std::string title;
    std::string repo_path;
    std::int64_t created_at = 0;
    std::uint32_t size = 0;
    double score = 0;
    bool pinned = false;
    State state = State::open;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    std::vector<Point> points;
    std::vector<std::int64_t> history;
};
constexpr auto record_fields(const Entry*) {
    using namespace qm::records;
    return record<Entry>("Entry",
                         req("id", &Entry::id),
                         req("title", &Entry::title),
                         req("repo_path", &Entry::repo_path),
                         req("created_at", &Entry::created_at),
                         def("size", &Entry::size),
                         def("score", &Entry::score),
                         def("pinned", &Entry::pinned),
                         def("state", &Entry::state),
                         opt("note", &Entry::note),
                         def("tags", &Entry::tags),
                         def("points", &Entry::points),
                         def("history", &Entry::history));
}

// Builds entries until their JSON reaches about target_bytes. The seed is fixed, so repeated runs
// of one build read the same data. Adding, removing or reordering a draw changes every value drawn
// after it.
std::vector<Entry> generate(std::size_t target_bytes) {
    std::mt19937_64 rng(42);
    auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
    // Quotes and a tab force escapes in the JSON, and the accented words and the euro sign add
    // multi-byte UTF-8. Every pick(15) relies on this list having 15 words.
    static const char* words[] = {"refactor", "parser", "commit", "branch", "merge", "review", "café", "release",
                                  "fix \"quoted\"", "tab\there", "línea", "build", "€uro", "feature", "docs"};
    auto sentence = [&](std::size_t n) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i) s += ' ';
            s += words[pick(15)];
        }
        return s;
    };
    std::vector<Entry> out;
    // Starts at 2 for the array's brackets; each entry then adds its own JSON length plus 1 for a
    // comma. A target of 0 therefore yields an empty list, and otherwise the loop stops with the
    // first entry that reaches the target.
    std::size_t approx = 2;
    for (std::size_t i = 0; approx < target_bytes; ++i) {
        Entry e;
        e.id = "ent-" + std::to_string(i) + "-" + std::to_string(rng() % 1000000007);
        e.title = sentence(3 + pick(8));
        e.repo_path = "/home/user/src/project-" + std::to_string(pick(500)) + "/module/" + words[pick(15)];
        e.created_at = 1700000000000 + static_cast<std::int64_t>(pick(100000000));
        e.size = static_cast<std::uint32_t>(pick(1u << 30));
        // Runs from -300 to about 703; dividing by 997 mostly leaves long fractions, which cost
        // more to print and parse than round numbers.
        e.score = static_cast<double>(rng() % 1000000) / 997.0 - 300.0;
        e.pinned = pick(2);
        // The bound must match the number of State enumerators, since the cast itself checks
        // nothing.
        e.state = static_cast<State>(pick(3));
        if (pick(3) == 0) e.note = sentence(10 + pick(20));
        for (std::size_t t = pick(6); t > 0; --t) e.tags.push_back(words[pick(15)]);
        // The count is drawn once, giving 0 to 4 points. A zero draw for y gives -0.0, so negative
        // zero can occur too.
        for (std::size_t p = pick(5); p > 0; --p)
            e.points.push_back({static_cast<double>(pick(100000)) / 7.0, -static_cast<double>(pick(1000)) * 1e-3,
                                pick(2) ? words[pick(15)] : ""});
        // The shift leaves 44 bits, so the value is never negative after the cast.
        for (std::size_t h = pick(12); h > 0; --h) e.history.push_back(static_cast<std::int64_t>(rng() >> 20));
        // Has to come before the move below, which empties the entry.
        approx += qm::records::to_json(e).size() + 1;
        out.push_back(std::move(e));
    }
    return out;
}

// Keeps the fastest run, because interruptions only ever add time. f returns nothing here; callers
// pass results out through captured variables.
template <class F>
double best_seconds(int runs, F&& f) {
    double best = 1e100;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        f();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

}  // namespace bench

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::size_t megabytes = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 20;

    // The store file lives in a private temporary folder for the run.
    std::string tmpl = (fs::temp_directory_path() / "qm-records-bench-XXXXXX").string();
    // mkdtemp writes the final name over the X's in tmpl, so dir can be taken from it only
    // afterwards.
    if (!::mkdtemp(tmpl.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::path dir = tmpl;
    fs::path file = dir / "store.json";
    qm::records::atomic_replace(file, qm::records::to_json(bench::generate(megabytes << 20)));
    std::string text = *qm::records::read_store_file(file);
    double mb = static_cast<double>(text.size()) / (1 << 20);

    std::size_t ours_count = 0;
    std::size_t theirs_count = 0;
    const int runs = 7;
    // The parsed vector is a temporary that dies inside the lambda, so freeing it is timed too, as
    // it is for the generic value below.
    double ours = bench::best_seconds(runs, [&] {
        ours_count = qm::records::from_json<std::vector<bench::Entry>>(text).size();
    });
    double theirs = bench::best_seconds(runs, [&] { theirs_count = nlohmann::json::parse(text).size(); });
    // Parsed once more outside the timer, so that the next measurement covers writing alone.
    auto entries = qm::records::from_json<std::vector<bench::Entry>>(text);
    std::size_t written = 0;
    double write = bench::best_seconds(runs, [&] { written = qm::records::to_json(entries).size(); });
    fs::remove_all(dir);

    // The text came from the same writer, so writing the parsed entries again must give the same
    // length.
    if (ours_count != theirs_count || written != text.size()) {
        std::fprintf(stderr, "record counts differ: %zu vs %zu\n", ours_count, theirs_count);
        return 1;
    }
    std::printf("store file: %.1f MB, %zu records (best of %d runs)\n", mb, ours_count, runs);
    std::printf("records reader (into declared records): %8.1f MB/s\n", mb / ours);
    std::printf("nlohmann::json::parse (generic value):  %8.1f MB/s\n", mb / theirs);
    // Times are inverted to compare speeds: 0.1 s against 0.3 s prints 3.00, so above 1 the
    // records reader is faster.
    std::printf("ratio records / nlohmann:                %8.2f\n", theirs / ours);
    std::printf("records writer (compact, same records):  %8.1f MB/s\n", mb / write);
    return 0;
}
