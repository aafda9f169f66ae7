#pragma once
// Reading declared records from TOML. Only the code that reads TOML includes this header (it
// brings in the TOML parser); link tomlplusplus::tomlplusplus where it is used.
//
// The whole text is parsed first; tables are then read with their keys in the order they stand
// in the text. Every failure is framed with the failing value's line and column:
//
//   TOML parse error at line 3, column 13
//     |
//   3 | max_depth = "deep"
//     |             ^
//   invalid type: string "deep", expected u32
//
// Syntax errors get the same frame around the parser's own message.
//
// TOML integers stop at the largest signed 64-bit value, but unsigned 64-bit fields reach twice
// as far, and the writer writes such values as plain decimal digits. The parser refuses them, so
// a decimal integer above the signed range (up to the largest unsigned 64-bit value) is parsed in
// a copy of the text as a 0 padded with blanks to the same length, which keeps every position;
// reading that value looks its digits up in the original text. It then reads into an unsigned
// 64-bit field (or a floating-point field, or as any value) and is refused by every narrower field
// with the usual invalid-value text naming the integer.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <toml++/toml.h>

#include "core/records/describe.hpp"
#include "core/records/record.hpp"

namespace qm::records {

// The text a document was parsed from, for the failure frames.
class TomlText {
public:
    explicit TomlText(std::string_view text) : text_(text) {}
    // The framed failure text for a message at a line and column (both from 1).
    std::string frame(std::string_view message, std::size_t line, std::size_t column) const;
    [[noreturn]] void fail(std::string_view message, const toml::source_position& at) const;
    // The decimal integer above the signed 64-bit range written where `at` points, if any.
    std::optional<std::uint64_t> unsigned_integer_at(const toml::source_position& at) const;

private:
    std::string_view text_;
    mutable std::vector<std::size_t> line_starts_;  // built on first need
};

// Parses a whole TOML text; a syntax error throws ReadError framed around the parser's message.
toml::table parse_toml_document(std::string_view text);

// The record source over one TOML value.
class TomlSource {
public:
    TomlSource(const toml::node& node, const TomlText& doc, toml::source_position fallback = {1, 1});

    Shape shape() const {
        switch (n_->type()) {
            case toml::node_type::table: return Shape::object;
            case toml::node_type::array: return Shape::array;
            case toml::node_type::date:
            case toml::node_type::time:
            case toml::node_type::date_time: return Shape::datetime;
            default: return Shape::other;
        }
    }
    bool take_null() const { return false; }  // TOML has no null
    void read_string(std::string& out, std::string_view expected) const {
        const auto* s = n_->as_string();
        if (!s) fail_invalid_type(expected);
        out = s->get();
    }
    bool read_bool(std::string_view expected) const {
        const auto* b = n_->as_boolean();
        if (!b) fail_invalid_type(expected);
        return b->get();
    }
    template <class I>
    I read_int(std::string_view expected) const {
        const auto* i = n_->as_integer();
        if (!i) fail_invalid_type(expected);
        std::int64_t v = i->get();
        if (auto big = above_signed_range()) {
            if constexpr (std::is_unsigned_v<I> && sizeof(I) == sizeof(std::uint64_t)) return static_cast<I>(*big);
            fail_invalid_value(expected);
        }
        if (v < 0) {
            if constexpr (std::is_unsigned_v<I>) fail_invalid_value(expected);
            else if (v < static_cast<std::int64_t>(std::numeric_limits<I>::min())) fail_invalid_value(expected);
        } else if (static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
            fail_invalid_value(expected);
        }
        return static_cast<I>(v);
    }
    // A float, or an integer taken as a float.
    template <class F>
    F read_float(std::string_view expected) const {
        double d;
        if (const auto* f = n_->as_floating_point()) d = f->get();
        else if (auto big = above_signed_range()) d = static_cast<double>(*big);
        else if (const auto* i = n_->as_integer()) d = static_cast<double>(i->get());
        else fail_invalid_type(expected);
        if constexpr (std::is_same_v<F, float>) {
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max())
                fail_invalid_value(expected);
        }
        return static_cast<F>(d);
    }
    void read_any(nlohmann::json& out) const;
    void skip_value() const {}
    std::size_t read_keyword(const KeywordInfo& info) const;

    [[noreturn]] void fail_invalid_type(std::string_view expected) const;
    [[noreturn]] void fail_invalid_value(std::string_view expected) const;
    [[noreturn]] void fail(std::string_view message) const { doc_->fail(message, pos_); }

    class Object {
    public:
        explicit Object(const TomlSource& table);
        bool next_key(std::string_view& key) {
            if (started_) ++index_;
            started_ = true;
            if (index_ >= entries_.size()) return false;
            key = entries_[index_].first->str();
            return true;
        }
        TomlSource value() const { return TomlSource(*entries_[index_].second, *table_.doc_, table_.pos_); }
        void skip_value() const {}
        [[noreturn]] void fail_key(std::string_view message) const { value().fail(message); }

    private:
        const TomlSource& table_;
        std::vector<std::pair<const toml::key*, const toml::node*>> entries_;  // in document order
        std::size_t index_ = 0;
        bool started_ = false;
    };
    Object object() const { return Object(*this); }

    class Array {
    public:
        explicit Array(const TomlSource& arr) : src_(arr), arr_(arr.n_->as_array()) {}
        bool next() {
            if (started_) ++index_;
            started_ = true;
            return index_ < arr_->size();
        }
        TomlSource elem() const { return TomlSource(*arr_->get(index_), *src_.doc_, src_.pos_); }
        // Elements beyond the record's fields are ignored in TOML.
        void finish(std::size_t) const {}

    private:
        const TomlSource& src_;
        const toml::array* arr_;
        std::size_t index_ = 0;
        bool started_ = false;
    };
    Array array() const { return Array(*this); }

    struct Mark {};
    Mark mark() const { return {}; }
    void reset(Mark) const {}

    const toml::node& node() const { return *n_; }
    const TomlText& doc() const { return *doc_; }

private:
    Unexpected unexpected() const;
    // An integer written above the signed 64-bit range (see the top of this file).
    std::optional<std::uint64_t> above_signed_range() const;

    const toml::node* n_;
    const TomlText* doc_;
    toml::source_position pos_;
};

// Reads a value from one TOML value of a document parsed from `doc`.
template <class T>
T from_toml(const TomlSource& src) {
    TomlSource copy = src;
    T out{};
    Codec<T>::read(copy, out);
    return out;
}

template <class T>
T from_toml(const toml::node& node, const TomlText& doc) {
    return from_toml<T>(TomlSource(node, doc));
}

// Parses a whole TOML text and reads its top-level table as a T.
template <class T>
T from_toml_text(std::string_view text) {
    toml::table table = parse_toml_document(text);
    TomlText doc(text);
    return from_toml<T>(table, doc);
}

}  // namespace qm::records
