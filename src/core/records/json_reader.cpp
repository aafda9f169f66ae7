/*
 * Reads JSON text in one forward pass, with p_ as the cursor between begin_ and end_ and no token
 * list in between. A caller peeks at the next byte, picks the matching read or skip method, and
 * each of these leaves p_ just past what it took. Containers are opened by enter and then stepped
 * through with next_element or next_key until they answer false, which also gives back the level
 * counted in depth_. JsonTextSource sits on top and turns type mismatches and keywords into the
 * record readers' texts. Every failure is thrown, so no method hands back a half-read value.
 */
#include "core/records/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/records/json_scan.hpp"
#include "core/records/read_error.hpp"

namespace qm::records {
namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofString = "EOF while parsing a string";
constexpr std::string_view kEofObject = "EOF while parsing an object";
constexpr std::string_view kEofList = "EOF while parsing a list";
constexpr std::string_view kExpectedValue = "expected value";
constexpr std::string_view kExpectedIdent = "expected ident";
constexpr std::string_view kInvalidNumber = "invalid number";
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8 in string";

// Characters below '0' wrap to huge unsigned values, so one comparison checks both ends of the
// range.
bool is_digit(char c) { return static_cast<unsigned>(c - '0') < 10; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void JsonReader::fail_at(const char* after, std::string_view message) const {
    std::size_t line = 1;
    const char* line_start = begin_;
    for (const char* q = begin_; q < after;) {
        const void* nl = std::memchr(q, '\n', static_cast<std::size_t>(after - q));
        if (!nl) break;
        ++line;
        q = static_cast<const char*>(nl) + 1;
        line_start = q;
    }
    std::size_t column = static_cast<std::size_t>(after - line_start);
    throw ReadError(std::string(message), fmt::format("{} at line {} column {}", message, line, column), line,
                    column);
}

// ---- strings ---------------------------------------------------------------------------

void JsonReader::utf8_sequence() {
    const auto avail = static_cast<std::size_t>(end_ - p_);
    utf8::SequenceCheck c = utf8::check_sequence(reinterpret_cast<const unsigned char*>(p_), avail);
    if (c.length != 0) {
        p_ += c.length;
        return;
    }
    // When all the bytes left are a good beginning of a sequence, the text was cut short and is
    // not malformed: a lone 0xC3 at the end reports the end of the string, while 0xC3 followed by
    // "(" reports invalid UTF-8 at the "(".
    if (c.valid >= avail) fail_at(end_, kEofString);
    fail_on(p_ + c.valid, kInvalidUtf8);  // the lead byte (valid 0) or the continuation byte that broke it
}

// Reads exactly four digits, highest first, in either case: 00e9 gives 14, then 14 * 16 + 9 = 233.
// On a bad digit p_ still stands on it, so the failure points there.
unsigned JsonReader::hex4() {
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
        if (p_ == end_) fail_here(kEofString);
        int h = hex_value(*p_);
        if (h < 0) fail_next("invalid escape");
        v = (v << 4) | static_cast<unsigned>(h);
        ++p_;
    }
    return v;
}

// Takes one escape, from the backslash p_ stands on to just past its last character. With Keep
// false the same checks run but nothing is stored, so `out` may be null.
template <bool Keep>
void JsonReader::escape(std::string* out) {
    ++p_;  // the backslash
    if (p_ == end_) fail_here(kEofString);
    char c = *p_++;
    char plain;
    switch (c) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
            std::uint32_t cp = hex4();
            if (cp >= 0xD800 && cp <= 0xDBFF) {
                if (p_ == end_) fail_here(kEofString);
                if (*p_ != '\\') fail_here("lone leading surrogate in hex escape");
                ++p_;
                if (p_ == end_) fail_here(kEofString);
                if (*p_ != 'u') fail_next("unexpected end of hex escape");
                ++p_;
                std::uint32_t low = hex4();
                if (low < 0xDC00 || low > 0xDFFF) fail_here("lone leading surrogate in hex escape");
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                // A trailing surrogate with no leading one before it is no code point that UTF-8
                // can encode.
                fail_here("invalid unicode code point");
            }
            if constexpr (Keep) utf8::append(*out, cp);
            return;
        }
        default: fail_here("invalid escape");
    }
    if constexpr (Keep) *out += plain;
}

// Passes over the plain bytes and well-formed sequences of a string up to its closing quote or
// its next backslash, and answers which of the two it stopped at.
inline char JsonReader::string_run() {
    for (;;) {
        // A shortcut over plain text; the byte it stops at still goes through every check below.
        p_ = detail::skip_plain_words(p_, end_);
        if (p_ == end_) fail_here(kEofString);
        // Unsigned, because where char is signed the bytes from 0x80 up would be negative and pass
        // for control characters.
        auto c = static_cast<unsigned char>(*p_);
        if (c == '"' || c == '\\') return static_cast<char>(c);
        if (c < 0x20) fail_next("control character (\\u0000-\\u001F) found while parsing a string");
        if (c >= 0x80) {
            utf8_sequence();
            continue;
        }
        ++p_;
    }
}

// Expects p_ just past the opening quote and leaves it just past the closing one. Text between
// escapes is appended as whole runs: for a\nb the run "a" goes out, then the decoded newline, then
// the run "b".
template <bool Keep>
void JsonReader::string_body(std::string* out) {
    const char* start = p_;
    for (;;) {
        char stop = string_run();
        // The run must go out before the escape behind it is decoded, or the characters would
        // change order.
        if constexpr (Keep) out->append(start, p_);
        if (stop == '"') {
            ++p_;
            return;
        }
        escape<Keep>(out);
        start = p_;
    }
}

// p_ must be on the opening quote, which is stepped over without a check. Earlier content of `out`
// is dropped, so one buffer can serve many strings.
void JsonReader::read_string(std::string& out) {
    out.clear();
    ++p_;
    string_body<true>(&out);
}

// Holds the string to the same rules as read_string, so a bad escape or bad UTF-8 fails even in a
// value nobody wants.
void JsonReader::skip_string() {
    ++p_;
    string_body<false>(nullptr);
}

// A key without escapes comes back as a view into the JSON text itself, with no copy. One with
// escapes is a view of `scratch`, good only until that buffer is next changed.
std::string_view JsonReader::read_key(std::string& scratch) {
    const char* open = p_;
    const char* start = ++p_;
    if (string_run() == '"') {
        std::string_view key(start, static_cast<std::size_t>(p_ - start));
        ++p_;
        return key;
    }
    // Escapes: decode into the scratch buffer.
    p_ = open;
    // Starts over from the opening quote, since read_string wants p_ there and decodes the whole
    // key, including the part already passed.
    read_string(scratch);
    return scratch;
}

// ---- numbers and literals -------------------------------------------------------------

JsonReader::Number JsonReader::read_number() {
    // Checks the number's grammar and collects what is needed to classify it; conversion to
    // floating point waits until a caller asks for it. p_ must be on a byte of the text, as it is
    // read at once.
    Number n;
    n.begin = p_;
    if (*p_ == '-') {
        n.negative = true;
        ++p_;
        if (p_ == end_) fail_here(kEofValue);
    }
    std::uint64_t m = 0;
    bool overflow = false;
    int int_digits = 0;
    if (*p_ == '0') {
        ++p_;
        int_digits = 1;
        // A leading zero must stand alone before the point or exponent: 0 and 0.5 pass, 01 fails.
        if (p_ != end_ && is_digit(*p_)) fail_next(kInvalidNumber);
    } else if (is_digit(*p_)) {
        do {
            auto d = static_cast<unsigned>(*p_ - '0');
            if (!overflow) {
                // After an overflow m is meaningless and no longer updated, but digits are still
                // passed over and counted. 18446744073709551615 fits; one more overflows, and the
                // number then counts as not an integer.
                if (__builtin_mul_overflow(m, 10u, &m) || __builtin_add_overflow(m, d, &m)) overflow = true;
            }
            ++int_digits;
            ++p_;
        } while (p_ != end_ && is_digit(*p_));
    } else {
        fail_next(kInvalidNumber);
    }
    bool integral = true;
    if (p_ != end_ && *p_ == '.') {
        integral = false;
        ++p_;
        if (p_ == end_) fail_here(kEofValue);
        if (!is_digit(*p_)) fail_next(kInvalidNumber);
        while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    int exponent = 0;
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        integral = false;
        ++p_;
        bool negative_exponent = false;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) {
            negative_exponent = *p_ == '-';
            ++p_;
        }
        if (p_ == end_) fail_here(kEofValue);
        if (!is_digit(*p_)) fail_next(kInvalidNumber);
        while (p_ != end_ && is_digit(*p_)) {
            // Further digits are passed over but not added once the exponent reaches a million, so
            // it stays below ten million and the int cannot overflow.
            if (exponent < 1000000) exponent = exponent * 10 + (*p_ - '0');
            ++p_;
        }
        if (negative_exponent) exponent = -exponent;
    }
    n.end = p_;
    n.magnitude = m;
    // A negative magnitude may go up to 2^63, the size of the lowest 64-bit signed integer:
    // -9223372036854775808 is an integer, -9223372036854775809 is not.
    n.integer = integral && !overflow && (!n.negative || m <= (std::uint64_t{1} << 63));
    // Digits before the point plus the exponent, so the value is below ten to this power: 1.5e300
    // gives 1 + 300 = 301.
    n.scale = int_digits + exponent;
    return n;
}

// Converts the number's original characters rather than the collected magnitude, so fraction and
// exponent count in full.
double JsonReader::to_double(const Number& n) const {
    double v = 0;
    auto res = std::from_chars(n.begin, n.end, v);
    if (res.ec == std::errc::result_out_of_range) {
        // from_chars uses one error for too large and too small, and leaves v alone in both cases.
        // 1e400 has scale 401 and fails; 1e-400 has scale -399 and becomes a zero that keeps its
        // sign.
        if (n.scale > 0) fail_at(n.end, "number out of range");
        return n.negative ? -0.0 : 0.0;  // below the smallest subnormal
    }
    return v;
}

// Converts straight from the text, as going through double would round twice. Where to_double
// throws, this answers nullopt and leaves the failure to the caller: 1e39 is a fine double but too
// large for a float.
std::optional<float> JsonReader::to_float(const Number& n) const {
    float v = 0;
    auto res = std::from_chars(n.begin, n.end, v);
    if (res.ec == std::errc::result_out_of_range) {
        if (n.scale > 0) return std::nullopt;
        return n.negative ? -0.0f : 0.0f;
    }
    return v;
}

// Lets a skipped 1e400 fail as a read one does. With a scale of 300 or less the value is below
// 1e300, well inside the range of a double, so the conversion is spared.
void JsonReader::check_range(const Number& n) const {
    if (!n.integer && n.scale > 300) (void)to_double(n);
}

Unexpected JsonReader::describe_number(const Number& n) const {
    if (n.integer) {
        // The subtraction is unsigned and wraps, which gives the right bits even for 2^63, whose
        // positive value does not fit a signed integer.
        if (n.negative) return Unexpected::of_int(static_cast<std::int64_t>(0 - n.magnitude));
        return Unexpected::of_uint(n.magnitude);
    }
    // May itself throw: for 1e400 the range failure comes out instead of a description.
    return Unexpected::of_float(to_double(n));
}

// Starts at the second letter because the caller chose the word by its first. p_ moves only after
// a full match, and what follows the word is left to the next step: truex reads as true, and the x
// fails later.
void JsonReader::literal(std::string_view word) {
    for (std::size_t i = 1; i < word.size(); ++i) {
        if (p_ + i >= end_) fail_at(end_, kEofValue);
        if (p_[i] != word[i]) fail_on(p_ + i, kExpectedIdent);
    }
    p_ += word.size();
}

bool JsonReader::read_bool() {
    // Anything but a t is taken for the start of false, so the caller must already have seen a t
    // or an f.
    if (*p_ == 't') {
        literal("true");
        return true;
    }
    literal("false");
    return false;
}

void JsonReader::read_null() { literal("null"); }

// ---- containers ------------------------------------------------------------------------

void JsonReader::enter() {
    // The level is given back where next_element or next_key meets the closing bracket, so a
    // container has to be stepped through to its end. The limit also bounds the recursion of
    // skip_value and read_any_noting on deeply nested text.
    if (++depth_ > kMaxDepth) fail_next(kRecursionLimit);
    ++p_;
}

// The caller sets `first` to true after enter and then leaves it alone. True means an element
// starts here and must be read or skipped before the next call; false means the closing bracket
// has been taken. For [1,2] the answers are true, true, false.
bool JsonReader::next_element(bool& first) {
    int c = peek();
    if (first) {
        first = false;
        if (c == ']') {
            ++p_;
            --depth_;
            return false;
        }
        if (c == -1) fail_here(kEofList);
        return true;
    }
    if (c == ',') {
        ++p_;
        c = peek();
        // Checked here because the caller would otherwise try to read the bracket as a value: [1,]
        // fails, while [] was accepted above.
        if (c == ']') fail_next("trailing comma");
        if (c == -1) fail_here(kEofValue);
        return true;
    }
    if (c == ']') {
        ++p_;
        --depth_;
        return false;
    }
    if (c == -1) fail_here(kEofList);
    fail_next("expected `,` or `]`");
}

// Works as next_element does, for objects. When it answers true p_ is on the key's opening quote,
// and the caller has to take the key, the colon and the value before calling again.
bool JsonReader::next_key(bool& first) {
    int c = peek();
    if (first) {
        first = false;
        if (c == '}') {
            ++p_;
            --depth_;
            return false;
        }
        if (c == -1) fail_here(kEofObject);
    } else if (c == ',') {
        ++p_;
        c = peek();
        if (c == '}') fail_next("trailing comma");
        if (c == -1) fail_here(kEofValue);
    } else if (c == '}') {
        ++p_;
        --depth_;
        return false;
    } else if (c == -1) {
        fail_here(kEofObject);
    } else {
        fail_next("expected `,` or `}`");
    }
    // Shared by the first key and later ones; read_string, skip_string and read_key rely on it, as
    // they step over the quote unchecked.
    if (c != '"') fail_next("key must be a string");
    return true;
}

void JsonReader::colon() {
    int c = peek();
    if (c == ':') {
        ++p_;
        return;
    }
    if (c == -1) fail_here(kEofObject);
    fail_next("expected `:`");
}

// Called once the outermost value has been read, so that {} followed by more text is refused.
void JsonReader::finish() {
    if (peek() != -1) fail_next("trailing characters");
}

// Passes over one whole value, nested ones included, storing nothing but still checking its
// grammar, so broken JSON fails even under a key that is ignored.
void JsonReader::skip_value() {
    int c = peek();
    switch (c) {
        case '"': skip_string(); return;
        case '{': {
            enter();
            bool first = true;
            while (next_key(first)) {
                skip_string();
                colon();
                skip_value();
            }
            return;
        }
        case '[': {
            enter();
            bool first = true;
            while (next_element(first)) skip_value();
            return;
        }
        case 't': literal("true"); return;
        case 'f': literal("false"); return;
        case 'n': literal("null"); return;
        case -1: fail_here(kEofValue);
        default:
            if (c == '-' || is_digit(static_cast<char>(c))) {
                check_range(read_number());
                return;
            }
            fail_next(kExpectedValue);
    }
}

void JsonReader::read_any(nlohmann::json& out) { read_any_noting(out, nullptr); }

// `repeated` receives the first key found twice in the same object at any depth, as the bare key
// without a path. A value already in it is kept.
void JsonReader::read_any(nlohmann::json& out, std::optional<std::string>& repeated) {
    read_any_noting(out, &repeated);
}

void JsonReader::read_any_noting(nlohmann::json& out, std::optional<std::string>* repeated) {
    int c = peek();
    switch (c) {
        case '"': {
            std::string s;
            read_string(s);
            out = std::move(s);
            return;
        }
        case '{': {
            enter();
            // Set before the loop, so that {} gives an empty object and not null.
            out = nlohmann::json::object();
            bool first = true;
            std::string key;
            while (next_key(first)) {
                read_string(key);
                colon();
                // Has to come before out[key], which inserts the key and would make every key look
                // repeated.
                if (repeated && !*repeated && out.contains(key)) *repeated = key;
                // A later value replaces an earlier one: {"a":1,"a":2} gives 2 for a.
                read_any_noting(out[key], repeated);
            }
            return;
        }
        case '[': {
            enter();
            out = nlohmann::json::array();
            bool first = true;
            while (next_element(first)) {
                // Adds a null and fills it in place, which saves moving a finished element into
                // the array.
                out.emplace_back();
                read_any_noting(out.back(), repeated);
            }
            return;
        }
        case 't':
        case 'f': out = read_bool(); return;
        case 'n':
            read_null();
            out = nullptr;
            return;
        case -1: fail_here(kEofValue);
        default:
            if (c == '-' || is_digit(static_cast<char>(c))) {
                Number n = read_number();
                // Integers beyond 64 bits land here too and become doubles, with the loss of
                // precision that brings.
                if (!n.integer) {
                    out = to_double(n);
                } else if (n.negative) {
                    out = static_cast<std::int64_t>(0 - n.magnitude);
                } else {
                    out = n.magnitude;
                }
                return;
            }
            fail_next(kExpectedValue);
    }
}

// ---- the record source -----------------------------------------------------------------

void JsonTextSource::fail_invalid_type(std::string_view expected) {
    // A scalar is read in full before failing, so that the text can name it and the position falls
    // behind it. If the value is itself malformed, that failure is thrown instead.
    int c = r_->peek();
    Unexpected found;
    switch (c) {
        case '"':
            // `found` only views scratch_, which must stay unchanged until the text is built at
            // the end.
            r_->read_string(scratch_);
            found = Unexpected::of_string(scratch_);
            break;
        case 't':
        case 'f': found = Unexpected::of_bool(r_->read_bool()); break;
        case 'n':
            r_->read_null();
            found = Unexpected::null();
            break;
        // Arrays and objects are named by kind alone, so they fail at their opening bracket
        // without being read.
        case '[': r_->fail_next(invalid_type_text(Unexpected::sequence(), expected));
        case '{': r_->fail_next(invalid_type_text(Unexpected::map(), expected));
        case -1: r_->fail_here(kEofValue);
        default:
            if (c == '-' || is_digit(static_cast<char>(c))) {
                found = r_->describe_number(r_->read_number());
                break;
            }
            r_->fail_next(kExpectedValue);
    }
    r_->fail_here(invalid_type_text(found, expected));
}

// For a number already read that does not suit the target: out_of_range says "invalid value", for
// the right kind but the wrong size, otherwise it is "invalid type".
void JsonTextSource::fail_number(const JsonReader::Number& n, std::string_view expected, bool out_of_range) {
    Unexpected found = r_->describe_number(n);
    r_->fail_here(out_of_range ? invalid_value_text(found, expected) : invalid_type_text(found, expected));
}

// Accepts a keyword as a plain string or as an object with that one key and null, so "fetch" and
// {"fetch":null} mean the same. Answers the position in info.spellings, compared exactly and in
// order.
std::size_t JsonTextSource::read_keyword(const KeywordInfo& info) {
    auto lookup = [&](std::string_view text) -> std::size_t {
        for (std::size_t i = 0; i < info.spellings.size(); ++i)
            if (info.spellings[i] == text) return i;
        r_->fail_here(unknown_variant_text(text, info.spellings));
    };
    int c = r_->peek();
    if (c == '"') {
        r_->read_string(scratch_);
        return lookup(scratch_);
    }
    if (c == '{') {
        r_->enter();
        bool first = true;
        // An empty object names no keyword.
        if (!r_->next_key(first)) r_->fail_here(kExpectedValue);
        // Turned into an index at once, since the key may be a view of scratch_, which a failure
        // further down can overwrite.
        std::size_t index = lookup(r_->read_key(scratch_));
        r_->colon();
        if (!take_null())
            fail_invalid_type(fmt::format("unit variant {}::{}", info.name, info.spellings[index]));
        // Refuses a second key; with none, this call takes the closing brace and gives back the
        // level.
        if (r_->next_key(first)) r_->fail_next(kExpectedValue);
        return index;
    }
    if (c == -1) r_->fail_here(kEofValue);
    r_->fail_next(kExpectedValue);
}

}  // namespace qm::records
