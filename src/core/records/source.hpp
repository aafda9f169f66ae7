#pragma once
// The vocabulary the three readers (JSON text, parsed JSON value, TOML value) share with the
// field tables: the shape of the value at hand, the rule family of a record or keyword, and
// what a keyword reader needs to know.
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::records {

// What a record reader finds where a record is expected.
enum class Shape : std::uint8_t {
    object,    // JSON object, TOML table or inline table
    array,     // JSON array, TOML array or array of tables
    datetime,  // TOML date, time or date-time: read as a table without any of the record's keys
    other,     // anything else: refused as a wrong type
};

// Two families of reading rules that differ in a few places.
//  - exchange: JSON stores, exchanged records, keywords of the store files. In the positional
//    form an optional field that is not defaulted needs its element (null or a value). A TOML
//    keyword table without a key fails with "expected table with exactly 1 entry, found empty
//    table".
//  - settings: TOML settings files and the records read like them. In the positional form an
//    optional field may be left off the end (none). A TOML keyword table without a key fails with
//    "wanted exactly 1 element, found 0 elements".
enum class Family : std::uint8_t { exchange, settings };

// A keyword's accepted spellings, in the order the "unknown variant" text lists them.
struct KeywordInfo {
    std::string_view name;
    Family family = Family::exchange;
    std::span<const std::string_view> spellings;
};

}  // namespace qm::records
