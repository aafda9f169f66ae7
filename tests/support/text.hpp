#pragma once
// Small text and list helpers shared by tests: the output of git without its line ends, split
// into lines or fields, the keys of a JSON object in the order they were written, and the ids of
// a list of records.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace qm::test {

// Without its trailing line ends ("\n" and "\r").
inline std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Without its trailing "\n"s only: a "\r" before them stays.
inline std::string chomp(std::string s) {
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

// Splits on `sep`, dropping one trailing empty piece.
inline std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The records of a `git log` whose format ends each record in %x1e and parts its fields with %x1f,
// without the line ends git puts between records; each has at least `fields` fields.
inline std::vector<std::vector<std::string>> log_records(const std::string& text, std::size_t fields) {
    std::vector<std::vector<std::string>> records;
    for (std::string record : split(text, '\x1e')) {
        record.erase(0, record.find_first_not_of('\n'));
        if (record.empty()) continue;
        records.push_back(split(record, '\x1f'));
        records.back().resize(std::max(records.back().size(), fields));
    }
    return records;
}

// The lines of a text as std::getline reads them.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

inline std::string first_line(const std::string& text) {
    auto lines = split_lines(text);
    return lines.empty() ? std::string() : lines.front();
}

// What follows the first `fields` space-separated fields of a line (the path of a record of
// `git status --porcelain=v2`).
inline std::string after_fields(const std::string& line, int fields) {
    size_t at = 0;
    for (int i = 0; i < fields; ++i) at = line.find(' ', at) + 1;
    return line.substr(at);
}

// The keys of a JSON object in its iteration order: the written order for an ordered_json.
template <class J>
std::vector<std::string> keys_of(const J& object) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : object.items()) keys.push_back(k);
    return keys;
}

// The `oid` of each record, in order.
template <class List>
std::vector<std::string> oids(const List& records) {
    std::vector<std::string> ids;
    for (const auto& r : records) ids.push_back(r.oid);
    return ids;
}

}  // namespace qm::test
