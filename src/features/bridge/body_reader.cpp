/*
 * Decides whether a request body may be read as JSON and words the refusal when it may not. When
 * filling a record fails, the reader's line and column are turned into a byte offset, and a second
 * walk over the same text finds the key path of the value at that offset. That walk checks no
 * syntax of its own, so the syntax check has to pass first; syntax failures are answered without a
 * path for the same reason.
 */
#include "features/bridge/body_reader.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

#include <fmt/format.h>

#include "core/records/json_reader.hpp"

namespace qm::bridge {

namespace {

// Strips spaces and tabs only; the result views the same bytes as the argument and owns nothing.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The casts matter because std::tolower is undefined for a negative char. Comparing sizes first
// keeps std::equal from running past the end of b.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool iends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

// Walks a well-formed JSON document and notes the path of the innermost value whose bytes hold
// the target offset.
class PathFinder {
public:
    PathFinder(std::string_view text, std::size_t target) : s_(text), target_(target) {}

    std::string find() {
        std::string path;
        value(path);
        return found_ ? best_ : std::string();
    }

private:
    void ws() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
    }

    // Past the closing quote; the text with \" and \\ unescaped (enough to name a key).
    std::string string() {
        std::string out;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            if (s_[i_] == '\\' && i_ + 1 < s_.size()) {
                ++i_;
                char c = s_[i_];
                // An escape other than these three stays as written, backslash included, so a key
                // spelled a\n keeps both characters.
                out += (c == '"' || c == '\\' || c == '/') ? c : '\\';
                if (c != '"' && c != '\\' && c != '/') out += c;
                ++i_;
                continue;
            }
            out += s_[i_++];
        }
        ++i_;
        return out;
    }

    void value(const std::string& path) {
        ws();
        const std::size_t start = i_;
        if (i_ >= s_.size()) return;
        char c = s_[i_];
        if (c == '{') {
            ++i_;
            ws();
            if (i_ < s_.size() && s_[i_] == '}') ++i_;
            else
                for (;;) {
                    ws();
                    std::string key = string();
                    ws();
                    ++i_;  // ':'
                    value(path.empty() ? key : path + "." + key);
                    ws();
                    // The increment also steps over the closing brace, so the object's own range
                    // includes it when compared with the target below.
                    if (i_ < s_.size() && s_[i_++] == ',') continue;
                    break;
                }
        } else if (c == '[') {
            ++i_;
            ws();
            if (i_ < s_.size() && s_[i_] == ']') ++i_;
            else
                for (std::size_t n = 0;; ++n) {
                    // In {"a":[1,20]}, offset 9 is the 0 of 20 and yields a[1], while offset 7 is
                    // the comma between the elements and yields a.
                    value(fmt::format("{}[{}]", path, n));
                    ws();
                    if (i_ < s_.size() && s_[i_++] == ',') continue;
                    break;
                }
        } else if (c == '"') {
            string();
        } else {
            while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ']' && s_[i_] != ' ' &&
                   s_[i_] != '\n' && s_[i_] != '\r' && s_[i_] != '\t')
                ++i_;
        }
        // Children finish first, so the first value found holding the target is the innermost.
        if (!found_ && start <= target_ && target_ < i_) {
            found_ = true;
            best_ = path;
        }
    }

    // A view, so the body must outlive the finder.
    std::string_view s_;
    std::size_t target_;
    std::size_t i_ = 0;
    bool found_ = false;
    std::string best_;
};

}  // namespace

bool is_json_content_type(std::string_view content_type) {
    // With no ';', find gives npos and substr keeps the whole text. "Application/Problem+JSON;
    // charset=utf-8" is cut to its first part and passes by its suffix.
    std::string_view essence = trim(content_type.substr(0, content_type.find(';')));
    auto slash = essence.find('/');
    if (slash == std::string_view::npos) return false;
    std::string_view type = essence.substr(0, slash);
    std::string_view subtype = essence.substr(slash + 1);
    return iequals(type, "application") && (iequals(subtype, "json") || iends_with(subtype, "+json"));
}

BodyRejection unsupported_content_type() {
    return {415, "Expected request with `Content-Type: application/json`"};
}

BodyRejection body_not_received(std::string_view cause, bool length_limit_exceeded) {
    if (length_limit_exceeded) return {413, "Failed to buffer the request body: length limit exceeded"};
    return {400, fmt::format("Failed to buffer the request body: {}", cause)};
}

std::string json_path_at(std::string_view body, std::size_t line, std::size_t column) {
    if (line == 0 || column == 0) return {};
    std::size_t offset = 0;
    for (std::size_t l = 1; l < line; ++l) {
        auto nl = body.find('\n', offset);
        if (nl == std::string_view::npos) return {};
        offset = nl + 1;
    }
    offset += column - 1;
    // A failure at the very end of the input has no byte to look up, so it gets no path.
    if (offset >= body.size()) return {};
    return PathFinder(body, offset).find();
}

void check_json_syntax(std::string_view body) {
    records::JsonReader reader(body);
    reader.skip_value();
    reader.finish();
}

BodyRejection rejection_for(std::string_view body, const records::ReadError& error, bool syntax) {
    if (syntax) return {400, fmt::format("Failed to parse the request body as JSON: {}", error.what())};
    std::string path = json_path_at(body, error.line(), error.column());
    // Also empty when the offset lies in the outermost value but in none of its children, such as
    // on its closing brace.
    if (path.empty())
        return {422, fmt::format("Failed to deserialize the JSON body into the target type: {}", error.what())};
    return {422, fmt::format("Failed to deserialize the JSON body into the target type: {}: {}", path, error.what())};
}

}  // namespace qm::bridge
