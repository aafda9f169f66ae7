/*
 * Declares plain structs and enums together with the constexpr tables that describe their JSON
 * form, as shared input for the record tests. Each table is an overload of keyword_spellings,
 * record_fields or tagged_variants whose unnamed pointer parameter selects it by type; the
 * pointer's value is never used. The tables name members through member pointers, so a member
 * without an entry is unknown to its table. Strict, settings and plain variants of similar shapes
 * stand side by side so that their rules can be compared.
 */
#pragma once
// Small declared records, keywords and tagged variants that exercise every reading rule.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"

namespace fixture {

using qm::records::def;
using qm::records::keyword;
using qm::records::opt;
using qm::records::record;
using qm::records::req;

enum class Direction { one_way, two_way };
// The first argument is the name given to the keyword, which need not match the C++ type:
// SettingsDirection below uses the same name and spellings, so the two differ only in their rules.
constexpr auto keyword_spellings(const Direction*) {
    return keyword<Direction>("MirrorDirection", {
                                                     {Direction::one_way, "one_way"},
                                                     {Direction::two_way, "two_way"},
                                                 });
}

// The same keyword under the settings-file rules (TOML table texts differ).
enum class SettingsDirection { one_way, two_way };
constexpr auto keyword_spellings(const SettingsDirection*) {
    return keyword<SettingsDirection>("MirrorDirection", {
                                                             {SettingsDirection::one_way, "one_way"},
                                                             {SettingsDirection::two_way, "two_way"},
                                                         })
        .settings_rules();
}

enum class Mode { beginner, pro, standard };
constexpr auto keyword_spellings(const Mode*) {
    // The third spelling is "default", a reserved word in C++ that no enumerator can be called,
    // hence Mode::standard. Text and enumerator names must not be assumed equal.
    return keyword<Mode>("mode", {
                                     {Mode::beginner, "beginner"},
                                     {Mode::pro, "pro"},
                                     {Mode::standard, "default"},
                                 });
}

enum class Single { only };
constexpr auto keyword_spellings(const Single*) { return keyword<Single>("Single", {{Single::only, "only"}}); }

struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Point&) const = default;
};
// The smallest mix of a required and a defaulted field: x is declared req, while y is def and
// starts at 0.
constexpr auto record_fields(const Point*) { return record<Point>("Point", req("x", &Point::x), def("y", &Point::y)); }

// A lenient record of the exchange family with one field of every common kind.
struct Item {
    // Must stay the first member: borrowed_test.cpp builds items as Item{"a"}, which fills members
    // in declaration order.
    std::string id;
    std::string title = "untitled";
    std::uint32_t count = 0;
    // Like title, this starts at a value other than the type's own zero, so a default that was
    // applied can be told from a member that was merely cleared.
    double score = 1.5;
    bool done = false;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    std::optional<Point> origin;
    Direction direction = Direction::one_way;
    std::map<std::string, std::int64_t> counters;
    bool operator==(const Item&) const = default;
};
constexpr auto record_fields(const Item*) {
    // The ordinary writer emits keys in the order of this table, not in the order of the struct's
    // members; sorted and canonical output ignore it.
    return record<Item>("Item",
                        req("id", &Item::id),
                        def("title", &Item::title),
                        req("count", &Item::count),
                        def("score", &Item::score),
                        def("done", &Item::done),
                        opt("note", &Item::note),
                        def("tags", &Item::tags),
                        opt("origin", &Item::origin),
                        def("direction", &Item::direction),
                        def("counters", &Item::counters));
}

// Strict records of one, two and three fields, and of none.
struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
};
constexpr auto record_fields(const Named*) { return record<Named>("Named", req("name", &Named::name)).strict(); }

// Has no operator==, so a test has to compare a and b one at a time.
struct Pair2 {
    std::string a;
    std::string b;
};
constexpr auto record_fields(const Pair2*) {
    return record<Pair2>("Pair2", req("a", &Pair2::a), req("b", &Pair2::b)).strict();
}

struct Source {
    // The optional field comes first here, ahead of two required ones, so leaving it out is not
    // the same as leaving off the end.
    std::optional<std::string> path;
    std::string revision;
    std::string url;
    bool operator==(const Source&) const = default;
};
constexpr auto record_fields(const Source*) {
    return record<Source>("WebsiteSource",
                          opt("path", &Source::path),
                          req("revision", &Source::revision),
                          req("url", &Source::url))
        .strict();
}

struct Nothing {};
constexpr auto record_fields(const Nothing*) { return record<Nothing>("Nothing").strict(); }

struct Capability {
    // Holds any JSON value, so strictness applies to the keys of the record and not to what lies
    // inside the configuration.
    nlohmann::json configuration;
    std::string name;
};
constexpr auto record_fields(const Capability*) {
    return record<Capability>("WebsiteCatalogCapability",
                              req("configuration", &Capability::configuration),
                              req("name", &Capability::name))
        .strict();
}

// The settings-file family: an optional field may be left off the end of the positional form.
struct Setting {
    std::string name;
    std::optional<std::string> label;
    std::uint32_t size = 3;
    bool operator==(const Setting&) const = default;
};
// Apart from the record's name, settings_rules() is the one difference from the table of Stored.
// Keep the fields of both in step, or the contrast no longer shows the effect of the rules alone.
constexpr auto record_fields(const Setting*) {
    return record<Setting>("Setting",
                           req("name", &Setting::name),
                           opt("label", &Setting::label),
                           def("size", &Setting::size))
        .settings_rules();
}

// The same fields under the exchange family, for contrast.
struct Stored {
    std::string name;
    std::optional<std::string> label;
    std::uint32_t size = 3;
};
constexpr auto record_fields(const Stored*) {
    return record<Stored>("Stored",
                          req("name", &Stored::name),
                          opt("label", &Stored::label),
                          def("size", &Stored::size));
}

// A renamed key, a default given in the table, and a field that is never written.
struct Renamed {
    // Read under its own key or under either of the two aliases, "legacy" and "older".
    std::string current;
    // Empty in a Renamed made in C++, but "blue" when the table's default is applied, so Renamed{}
    // does not equal a record read without a colour.
    std::string colour;
    // Lost on a round trip: a record with a secret, written and read back, holds nullopt here and
    // compares unequal to the first.
    std::optional<std::string> secret;
    std::optional<std::string> hint;
    bool operator==(const Renamed&) const = default;
};
constexpr auto record_fields(const Renamed*) {
    return record<Renamed>("Renamed",
                           req("current", &Renamed::current).alias("legacy", "older"),
                           def("colour", &Renamed::colour, "blue"),
                           opt("secret", &Renamed::secret).never_written(),
                           opt("hint", &Renamed::hint).omit_when_absent());
}

// Containers that are not records.
struct Bag {
    // Iteration order is unspecified, so text written from more than one entry should not be
    // compared byte by byte unless keys are sorted. Values stop at 255; 256 does not fit.
    std::unordered_map<std::string, std::uint8_t> sizes;
    std::pair<std::string, std::int64_t> pair;
    // Like pair, a fixed number of elements of different types, unlike the vectors, whose length
    // is free.
    std::tuple<bool, float, std::string> triple;
    std::vector<std::vector<std::int32_t>> grid;
    // std::vector<bool> packs its elements and hands out proxies, not bool references, so generic
    // code that fills elements in place needs another path for it.
    std::vector<bool> flags;
    std::optional<Single> single;
    Mode mode = Mode::standard;
    // A default-constructed json is null, not an empty object.
    nlohmann::json extra;
    bool operator==(const Bag&) const = default;
};
constexpr auto record_fields(const Bag*) {
    return record<Bag>("Bag",
                       def("sizes", &Bag::sizes),
                       def("pair", &Bag::pair),
                       def("triple", &Bag::triple),
                       def("grid", &Bag::grid),
                       def("flags", &Bag::flags),
                       opt("single", &Bag::single),
                       def("mode", &Bag::mode),
                       def("extra", &Bag::extra));
}

// An internally tagged enumeration.
struct BatchFetch {
    // An empty struct still needs this operator: comparing a std::variant requires every
    // alternative to be comparable, and RunBatch's own comparison goes through BatchOp.
    bool operator==(const BatchFetch&) const = default;
};
struct BatchPull {
    bool rebase = false;
    bool ff_only = false;
    bool operator==(const BatchPull&) const = default;
};
constexpr auto record_fields(const BatchPull*) {
    // Both fields are req, so the false initialisers above serve values made in C++, not keys
    // missing from the text. Unlike CommitPush below, this record is not strict.
    return record<BatchPull>("Pull", req("rebase", &BatchPull::rebase), req("ff_only", &BatchPull::ff_only));
}
struct BatchCommit {
    std::string message;
    bool operator==(const BatchCommit&) const = default;
};
constexpr auto record_fields(const BatchCommit*) {
    return record<BatchCommit>("CommitPush", req("message", &BatchCommit::message)).strict();
}
using BatchOp = std::variant<BatchFetch, BatchPull, BatchCommit>;
constexpr auto tagged_variants(const BatchOp*) {
    // The tag is stored under "kind" beside the alternative's own fields, as in
    // {"kind":"pull","rebase":true,"ff_only":false}. A row holds two strings and no C++ type, so
    // keep the rows in the order of the alternatives in BatchOp.
    return qm::records::tagged<BatchOp>("BatchOp", "kind", {
                                                               {"fetch", "Fetch"},
                                                               {"pull", "Pull"},
                                                               {"commit_push", "CommitPush"},
                                                           });
}

struct RunBatch {
    // Default construction picks the first alternative, so a fresh RunBatch holds a BatchFetch.
    BatchOp op;
    // The optional keeps an absent list apart from an empty one.
    std::optional<std::vector<std::string>> paths;
    bool operator==(const RunBatch&) const = default;
};
constexpr auto record_fields(const RunBatch*) {
    return record<RunBatch>("RunBatchBody", req("op", &RunBatch::op), opt("paths", &RunBatch::paths));
}

}  // namespace fixture
