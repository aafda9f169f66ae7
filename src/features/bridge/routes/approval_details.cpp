/*
 * Lists a request's query and body as name and value lines for a person to read. Query pairs and
 * JSON members share one walk, which flattens nesting into names such as "a.b[0]", hides plain
 * values under secret names and shows folders in canonical form. Lines beyond the limit are
 * counted instead of kept, and the count closes the list.
 */
#include "features/bridge/routes/approval_details.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "core/call/repo_path.hpp"
#include "core/platform/utf8.hpp"
#include "features/bridge/query_records.hpp"
#include "features/bridge/routes/confinement.hpp"
#include "features/bridge/routes/replies.hpp"

namespace qm::bridge {
namespace {

using Json = nlohmann::ordered_json;

// Bounds the recursion: the body starts at depth 0, so a container at depth 6 shows as "{…}" or
// "[…]", even an empty one.
constexpr int kMaxDepth = 6;

// Characters that would let a value hide or reorder what surrounds it on screen.
bool is_hidden_control(char32_t c) {
    // Line breaks and tabs lie below 0x20 too, so a value of several lines is shown as one.
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool is_secret_name(std::string_view key) {
    for (std::string_view s : {"token", "access_token", "refresh_token", "client_secret", "password", "secret", "api_key",
                               "private_key", "github_token"})
        if (key == s) return true;
    return false;
}

// Members whose text names a folder of this machine.
bool is_folder_key(std::string_view key) {
    for (std::string_view k : kRepoTextKeys)
        if (key == k) return true;
    for (std::string_view k : kRepoListKeys)
        if (key == k) return true;
    return key == "destination" || key == "dest" || key == "root" || key == "extra";
}

class Collector {
public:
    std::vector<McpActionDetail> lines;
    std::size_t left_out = 0;

    void add(std::string name, const std::string& value) {
        if (lines.size() >= kDetailLimit) {
            ++left_out;
            return;
        }
        lines.push_back(McpActionDetail{shown_text(name), shown_text(value)});
    }

    // `key` is the member name the value sits under (a list's elements keep their list's).
    void walk(const std::string& name, std::string_view key, const Json& value, int depth) {
        if (value.is_object()) {
            if (depth >= kMaxDepth) return add(name, "{…}");
            if (value.empty()) return add(name, "{}");
            for (auto it = value.begin(); it != value.end(); ++it)
                walk(name.empty() ? it.key() : name + "." + it.key(), it.key(), it.value(), depth + 1);
        } else if (value.is_array()) {
            if (depth >= kMaxDepth) return add(name, "[…]");
            if (value.empty()) return add(name, "[]");
            // The index goes into the name but the key stays the list's, so {"token": ["x"]} gives
            // "token[0]" with its value hidden.
            for (std::size_t i = 0; i < value.size(); ++i) walk(fmt::format("{}[{}]", name, i), key, value[i], depth + 1);
        } else if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            // An empty secret stays visibly empty, which tells the reader that none was sent.
            if (is_secret_name(key)) return add(name, text.empty() ? "" : "(hidden)");
            add(name, redact_bridge_text(is_folder_key(key) ? call::canonical_repo_path(text) : text));
        } else if (is_secret_name(key) && !value.is_null()) {
            add(name, "(hidden)");
        } else {
            add(name, value.dump());
        }
    }
};

}  // namespace

std::string shown_text(std::string_view text) {
    const std::string valid = utf8::lossy(text);
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < valid.size();) {
        const auto cp = utf8::decode_at(valid, i);
        // A byte that does not decode counts as length 1, so the loop always advances.
        const std::size_t n = cp ? cp->length : 1;
        if (!cp || !is_hidden_control(cp->value)) {
            // Tested before appending, so a text of exactly the limit gets no "…"; dropped
            // controls do not count.
            if (chars == kDetailValueLimit) {
                out += "…";
                break;
            }
            out.append(valid, i, n);
            ++chars;
        }
        i += n;
    }
    return out;
}

std::vector<McpActionDetail> describe_pending_details(std::string_view query, std::string_view body) {
    Collector c;
    query_detail::each_pair(query, [&](const std::string& key, const std::string& value) -> std::optional<std::string> {
        c.walk(key, key, Json(value), 0);
        return std::nullopt;
    });
    if (!body.empty()) {
        // The `false` makes malformed JSON come back as a discarded value instead of an exception.
        const Json value = Json::parse(body, nullptr, false);
        if (value.is_discarded()) c.add("body", std::string(body));
        else if (value.is_object() || value.is_array()) c.walk("", "", value, 0);
        else c.add("body", value.dump());
    }
    // Pushed directly, because add() would count this line as left out too once the list is full.
    if (c.left_out) c.lines.push_back(McpActionDetail{"…", fmt::format("{} more not shown", c.left_out)});
    // `c.lines` is a member, which a plain return would copy.
    return std::move(c.lines);
}

}  // namespace qm::bridge
