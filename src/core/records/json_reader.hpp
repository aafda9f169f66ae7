#pragma once
// A strict pull reader for JSON text and the record source built on it.
//
// The reader walks the text once, in place: strings are decoded straight into the caller's
// string, keys without escapes are handed out as views into the text, numbers are classified
// without converting them until a reader asks. Failures carry " at line L column C": lines count
// from 1, the column is the number of bytes of that line read up to and including the offending
// byte (so an error at the end of an empty text is at line 1 column 0).
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "core/records/describe.hpp"
#include "core/records/source.hpp"

namespace qm::records {

class JsonReader {
public:
    // Nesting of arrays and objects deeper than this fails with kRecursionLimit. The check comes
    // as each level is entered, before anything is read inside it, so no recursive walk over the
    // text (reading, skipping, building a value) ever goes deeper than this.
    static constexpr int kMaxDepth = 128;
    static constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

    explicit JsonReader(std::string_view text) noexcept
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    // Skips whitespace; the next byte, or -1 at the end of the text.
    int peek() noexcept {
        while (p_ != end_ && is_space(*p_)) ++p_;
        return p_ == end_ ? -1 : static_cast<unsigned char>(*p_);
    }
    const char* cursor() const noexcept { return p_; }

    // Failures. `after` is just past the last byte read. fail_on names an offending byte, counted
    // as read; a line break found where it does not belong is shown at the end of its line.
    [[noreturn]] void fail_at(const char* after, std::string_view message) const;
    [[noreturn]] void fail_on(const char* byte, std::string_view message) const {
        fail_at(byte < end_ && *byte != '\n' ? byte + 1 : byte, message);
    }
    [[noreturn]] void fail_here(std::string_view message) const { fail_at(p_, message); }
    [[noreturn]] void fail_next(std::string_view message) const { fail_on(p_, message); }

    // Strings, at the opening quote. read_key hands out a view into the text when the key has no
    // escapes, otherwise a view of `scratch`.
    void read_string(std::string& out);
    std::string_view read_key(std::string& scratch);
    void skip_string();

    // Numbers, at "-" or a digit.
    struct Number {
        const char* begin = nullptr;
        const char* end = nullptr;
        std::uint64_t magnitude = 0;  // valid when `integer`
        bool negative = false;
        bool integer = false;  // no fraction or exponent, and within the i64/u64 ranges
        int scale = 0;         // the value is below 10^scale
    };
    Number read_number();
    // The nearest double; "number out of range" when the value exceeds every double.
    double to_double(const Number& n) const;
    // The nearest float; nullopt when the value exceeds every float (but maybe not every double).
    std::optional<float> to_float(const Number& n) const;
    Unexpected describe_number(const Number& n) const;

    // Literals, at their first letter.
    bool read_bool();
    void read_null();

    void skip_value();
    // Any well-formed value as a parsed JSON value (a key given twice keeps its last value).
    void read_any(nlohmann::json& out);
    // The same, but the first key met twice in one object (at any depth) is noted in `repeated`
    // when that is still empty; the value read last is kept. A caller reading text as it was sent
    // can then finish reading and refuse it with the key.
    void read_any(nlohmann::json& out, std::optional<std::string>& repeated);

    // Containers: enter at "[" or "{"; then next_element / next_key until they return false (the
    // closing bracket is then read). next_key stops at the key's opening quote; colon() reads
    // the separator before the value.
    void enter();
    bool next_element(bool& first);
    bool next_key(bool& first);
    void colon();

    // Only whitespace may follow the value.
    void finish();

    struct Mark {
        const char* p;
        int depth;
    };
    Mark mark() const noexcept { return {p_, depth_}; }
    void reset(Mark m) noexcept {
        p_ = m.p;
        depth_ = m.depth;
    }

private:
    static bool is_space(char c) noexcept { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    char string_run();
    template <bool Keep>
    void string_body(std::string* out);
    template <bool Keep>
    void escape(std::string* out);
    unsigned hex4();
    void utf8_sequence();
    void literal(std::string_view word);
    void check_range(const Number& n) const;
    void read_any_noting(nlohmann::json& out, std::optional<std::string>* repeated);

    const char* begin_;
    const char* p_;
    const char* end_;
    int depth_ = 0;
};

// The record source over JSON text: what the field tables' readers call.
class JsonTextSource {
public:
    explicit JsonTextSource(JsonReader& reader) : r_(&reader) {}

    Shape shape() {
        int c = r_->peek();
        if (c == '{') return Shape::object;
        if (c == '[') return Shape::array;
        return Shape::other;
    }
    bool take_null() {
        if (r_->peek() != 'n') return false;
        r_->read_null();
        return true;
    }
    void read_string(std::string& out, std::string_view expected) {
        if (r_->peek() != '"') fail_invalid_type(expected);
        r_->read_string(out);
    }
    bool read_bool(std::string_view expected) {
        int c = r_->peek();
        if (c != 't' && c != 'f') fail_invalid_type(expected);
        return r_->read_bool();
    }
    template <class I>
    I read_int(std::string_view expected);
    template <class F>
    F read_float(std::string_view expected);
    void read_any(nlohmann::json& out) { r_->read_any(out); }
    void skip_value() { r_->skip_value(); }
    // The index of the keyword's spelling: a string, or an object whose one key is the spelling
    // and whose value is null.
    std::size_t read_keyword(const KeywordInfo& info);

    [[noreturn]] void fail_invalid_type(std::string_view expected);
    [[noreturn]] void fail(std::string_view message) { r_->fail_here(message); }

    class Object {
    public:
        explicit Object(JsonTextSource& src) : src_(src) {}
        bool next_key(std::string_view& key) {
            if (!src_.r_->next_key(first_)) return false;
            key = src_.r_->read_key(src_.scratch_);
            key_end_ = src_.r_->cursor();
            return true;
        }
        JsonTextSource& value() {
            src_.r_->colon();
            return src_;
        }
        void skip_value() {
            src_.r_->colon();
            src_.r_->skip_value();
        }
        [[noreturn]] void fail_key(std::string_view message) { src_.r_->fail_at(key_end_, message); }

    private:
        JsonTextSource& src_;
        bool first_ = true;
        const char* key_end_ = nullptr;
    };
    Object object() {
        r_->enter();
        return Object(*this);
    }

    class Array {
    public:
        explicit Array(JsonTextSource& src) : src_(src) {}
        bool next() { return src_.r_->next_element(first_); }
        JsonTextSource& elem() { return src_; }
        // The reader took `taken` elements and wants no more: a further one is refused.
        void finish(std::size_t) {
            if (src_.r_->next_element(first_)) src_.r_->fail_next("trailing characters");
        }

    private:
        JsonTextSource& src_;
        bool first_ = true;
    };
    Array array() {
        r_->enter();
        return Array(*this);
    }

    using Mark = JsonReader::Mark;
    Mark mark() const { return r_->mark(); }
    void reset(Mark m) { r_->reset(m); }

private:
    [[noreturn]] void fail_number(const JsonReader::Number& n, std::string_view expected, bool out_of_range);

    JsonReader* r_;
    std::string scratch_;  // keys with escapes; strings described in failures
};

template <class I>
I JsonTextSource::read_int(std::string_view expected) {
    int c = r_->peek();
    if (c != '-' && (c < '0' || c > '9')) fail_invalid_type(expected);
    JsonReader::Number n = r_->read_number();
    if (!n.integer) fail_number(n, expected, false);
    if (n.negative) {
        if constexpr (std::is_signed_v<I>) {
            constexpr std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<I>::max()) + 1;
            if (n.magnitude <= limit) return static_cast<I>(static_cast<std::int64_t>(0 - n.magnitude));
        } else {
            if (n.magnitude == 0) return 0;
        }
        fail_number(n, expected, true);
    }
    if (n.magnitude > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) fail_number(n, expected, true);
    return static_cast<I>(n.magnitude);
}

template <class F>
F JsonTextSource::read_float(std::string_view expected) {
    int c = r_->peek();
    if (c != '-' && (c < '0' || c > '9')) fail_invalid_type(expected);
    JsonReader::Number n = r_->read_number();
    // Small integers convert exactly; everything else goes through the exact decimal parse.
    if (n.integer && n.magnitude <= (std::uint64_t{1} << 53)) {
        F v = static_cast<F>(n.magnitude);
        return n.negative ? -v : v;
    }
    if constexpr (std::is_same_v<F, float>) {
        if (auto v = r_->to_float(n)) return *v;
        (void)r_->to_double(n);  // beyond every double: "number out of range"
        fail_number(n, expected, true);
    } else {
        return r_->to_double(n);
    }
}

}  // namespace qm::records
