#pragma once
// The record source over an already parsed JSON value (command arguments, catalog payloads).
// Failures carry no position. A positional form longer than the record fails with "invalid
// length {}, expected fewer elements in array"; a key cannot repeat, the parse kept one value.
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/records/describe.hpp"
#include "core/records/read_error.hpp"
#include "core/records/source.hpp"

namespace qm::records {

class JsonValueSource {
public:
    explicit JsonValueSource(const nlohmann::json& value) : v_(&value) {}

    Shape shape() const {
        if (v_->is_object()) return Shape::object;
        if (v_->is_array()) return Shape::array;
        return Shape::other;
    }
    bool take_null() const { return v_->is_null(); }
    void read_string(std::string& out, std::string_view expected) const {
        if (!v_->is_string()) fail_invalid_type(expected);
        out = v_->get_ref<const std::string&>();
    }
    bool read_bool(std::string_view expected) const {
        if (!v_->is_boolean()) fail_invalid_type(expected);
        return v_->get<bool>();
    }
    template <class I>
    I read_int(std::string_view expected) const {
        if (v_->is_number_unsigned()) {
            auto n = v_->get<std::uint64_t>();
            if (n > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) fail_invalid_value(expected);
            return static_cast<I>(n);
        }
        if (!v_->is_number_integer()) fail_invalid_type(expected);
        auto n = v_->get<std::int64_t>();
        if (n < 0) {
            if constexpr (std::is_unsigned_v<I>) {
                fail_invalid_value(expected);
            } else if (n < static_cast<std::int64_t>(std::numeric_limits<I>::min())) {
                fail_invalid_value(expected);
            }
        } else if (static_cast<std::uint64_t>(n) > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
            fail_invalid_value(expected);
        }
        return static_cast<I>(n);
    }
    template <class F>
    F read_float(std::string_view expected) const {
        if (!v_->is_number()) fail_invalid_type(expected);
        double d = v_->get<double>();
        if constexpr (std::is_same_v<F, float>) {
            if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) fail_invalid_value(expected);
        }
        return static_cast<F>(d);
    }
    void read_any(nlohmann::json& out) const { out = *v_; }
    void skip_value() const {}
    std::size_t read_keyword(const KeywordInfo& info) const;

    [[noreturn]] void fail_invalid_type(std::string_view expected) const {
        throw ReadError(invalid_type_text(unexpected_of(*v_), expected));
    }
    [[noreturn]] void fail_invalid_value(std::string_view expected) const {
        throw ReadError(invalid_value_text(unexpected_of(*v_), expected));
    }
    [[noreturn]] void fail(std::string_view message) const { throw ReadError(std::string(message)); }

    class Object {
    public:
        explicit Object(const nlohmann::json& obj) : it_(obj.begin()), end_(obj.end()) {}
        bool next_key(std::string_view& key) {
            if (started_) ++it_;
            started_ = true;
            if (it_ == end_) return false;
            key = it_.key();
            return true;
        }
        JsonValueSource value() const { return JsonValueSource(*it_); }
        void skip_value() const {}
        [[noreturn]] void fail_key(std::string_view message) const { throw ReadError(std::string(message)); }

    private:
        nlohmann::json::const_iterator it_;
        nlohmann::json::const_iterator end_;
        bool started_ = false;
    };
    Object object() const { return Object(*v_); }

    class Array {
    public:
        explicit Array(const nlohmann::json& arr) : arr_(&arr) {}
        bool next() {
            if (started_) ++index_;
            started_ = true;
            return index_ < arr_->size();
        }
        JsonValueSource elem() const { return JsonValueSource((*arr_)[index_]); }
        void finish(std::size_t taken) const;

    private:
        const nlohmann::json* arr_;
        std::size_t index_ = 0;
        bool started_ = false;
    };
    Array array() const { return Array(*v_); }

    struct Mark {};
    Mark mark() const { return {}; }
    void reset(Mark) const {}

private:
    const nlohmann::json* v_;
};

}  // namespace qm::records
