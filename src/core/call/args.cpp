#include "core/call/args.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/call/repo_path.hpp"
#include "core/platform/utf8.hpp"

namespace qm::call {

const Json& Args::lookup(std::string_view key, bool required) const {
    static const Json kAbsent;  // null: an optional key that was left out
    if (call_ && call_->payload.is_bytes()) {
        fail(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                              call_->name, key));
    }
    const Json& body = call_ ? call_->payload.json() : *object_;
    // A payload that is not an object holds no keys at all.
    if (body.is_object()) {
        auto it = body.find(key);
        if (it != body.end()) return *it;
    }
    if (required) fail(key, call_ ? fmt::format("command {} missing required key {}", call_->name, key) : "");
    return kAbsent;
}

namespace {

// A member's place with its list positions left out ("edits[2].text" -> "edits[].text"): the
// form in which a body names the places whose control characters it judges.
std::string place_form(std::string_view place) {
    std::string out;
    for (std::size_t i = 0; i < place.size(); ++i) {
        out += place[i];
        if (place[i] != '[') continue;
        while (i + 1 < place.size() && place[i + 1] != ']') ++i;
    }
    return out;
}

std::string member_place(std::string_view outer, std::string_view inner) {
    if (outer.empty()) return std::string(inner);
    if (!inner.empty() && inner.front() == '[') return fmt::format("{}{}", outer, inner);
    return fmt::format("{}.{}", outer, inner);
}

// Where in `v` a text holds a NUL character: "" for `v` itself, else the member's place
// ("branch", "edits[2].text"); nothing when no text does. Texts at a `judged` place are passed
// over.
std::optional<std::string> nul_place(const Json& v, const std::string& here, std::span<const std::string_view> judged) {
    auto skipped = [&](const std::string& place) {
        return std::ranges::find(judged, std::string_view(place_form(place))) != judged.end();
    };
    if (v.is_string()) {
        if (has_nul(v.get_ref<const std::string&>()) && !skipped(here)) return here;
        return std::nullopt;
    }
    if (v.is_array()) {
        for (std::size_t i = 0; i < v.size(); ++i)
            if (auto inner = nul_place(v[i], member_place(here, fmt::format("[{}]", i)), judged)) return inner;
        return std::nullopt;
    }
    if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it) {
            const std::string place = member_place(here, utf8::lossy(it.key()));
            if (has_nul(it.key())) return place;
            if (auto inner = nul_place(it.value(), place, judged)) return inner;
        }
    }
    return std::nullopt;
}

}  // namespace

void Args::refuse_nul(std::string_view key, const Json& v, std::span<const std::string_view> judged) const {
    auto place = nul_place(v, std::string(), judged);
    if (!place) return;
    if (place->empty()) fail(key, "a text cannot contain a NUL character");
    std::string shown;
    for (char c : *place) shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    fail(key, fmt::format("`{}` cannot contain a NUL character", shown));
}

std::optional<std::string> Args::opt_content(std::string_view key) const {
    const Json& v = lookup(key, /*required=*/false);
    if (v.is_null()) return std::nullopt;
    return convert<std::string>(key, v);
}

std::string Args::failure_text(const Call* call, std::string_view key, std::string_view detail) {
    // A facility's page wrapper shows the text as it stands: it names the key only.
    if (!call) return fmt::format("missing or invalid argument {}", key);
    return fmt::format("invalid args `{}` for command `{}`: {}", key, call->name, detail);
}

const std::string& Args::path_in(std::string_view key, const std::string& value) const {
    if (has_nul(value)) fail(key, "a path cannot contain a NUL character");
    return value;
}

const std::vector<std::string>& Args::paths_in(std::string_view key, const std::vector<std::string>& values) const {
    for (const auto& value : values) path_in(key, value);
    return values;
}

const std::string& Args::ref_name_in(std::string_view key, const std::string& value) const {
    if (has_nul(value)) fail(key, "a reference name cannot contain a NUL character");
    return value;
}

std::optional<std::string> Args::opt_ref_name(std::string_view key) const { return opt_checked(key, &Args::ref_name_in); }

std::vector<std::string> Args::ref_names(std::string_view key) const { return list_checked(key, &Args::ref_name_in); }

std::optional<std::string> Args::opt_checked(std::string_view key, Check check) const {
    const Json& v = lookup(key, /*required=*/false);
    if (v.is_null()) return std::nullopt;
    auto value = convert<std::string>(key, v);
    (this->*check)(key, value);
    return value;
}

std::vector<std::string> Args::list_checked(std::string_view key, Check check) const {
    auto values = req_as_sent<std::vector<std::string>>(key);
    for (const auto& value : values) (this->*check)(key, value);
    return values;
}

const std::string& Args::abs_path_in(std::string_view key, const std::string& value) const {
    path_in(key, value);
    // Taken from the working folder, a relative path would name a place nobody chose (the
    // program's working folder is wherever it was started from).
    // Judged without the blanks around it, which the bodies drop; a blank text names nothing,
    // and the body refuses it in its own words.
    const std::string_view text = utf8::trim_white_space(value);
    if (!text.empty() && text.front() != '/') fail(key, "the path must be absolute (start with /)");
    return value;
}

const std::optional<std::string>& Args::opt_abs_path_in(std::string_view key,
                                                        const std::optional<std::string>& value) const {
    if (value) abs_path_in(key, *value);
    return value;
}

const std::vector<std::string>& Args::abs_paths_in(std::string_view key, const std::vector<std::string>& values) const {
    for (const auto& value : values) abs_path_in(key, value);
    return values;
}

std::string Args::repo_in(std::string_view key, const std::string& value) const {
    return canonical_repo_path(abs_path_in(key, value));
}

std::optional<std::string> Args::opt_repo_in(std::string_view key, const std::optional<std::string>& value) const {
    if (!value) return std::nullopt;
    return repo_in(key, *value);
}

std::vector<std::string> Args::repos_in(std::string_view key, std::vector<std::string> values) const {
    for (auto& value : values) value = repo_in(key, value);
    return values;
}

std::optional<std::string> Args::opt_repo(std::string_view key) const {
    const Json& v = lookup(key, /*required=*/false);
    if (v.is_null()) return std::nullopt;
    return repo_in(key, convert<std::string>(key, v));
}

std::vector<std::string> Args::repos(std::string_view key) const {
    return repos_in(key, req_as_sent<std::vector<std::string>>(key));
}

std::optional<std::string> Args::opt_abs_path(std::string_view key) const { return opt_checked(key, &Args::abs_path_in); }

std::vector<std::string> Args::abs_paths(std::string_view key) const { return list_checked(key, &Args::abs_path_in); }

std::optional<std::string> Args::opt_path(std::string_view key) const { return opt_checked(key, &Args::path_in); }

std::vector<std::string> Args::paths(std::string_view key) const { return list_checked(key, &Args::path_in); }

void Args::fail(std::string_view key, std::string_view detail) const {
    throw ArgError(failure_text(call_, key, detail));
}

std::optional<std::string> Args::unreadable_failure(const Call& call) {
    if (!call.payload.unreadable) return std::nullopt;
    return failure_text(&call, call.payload.unreadable->key, call.payload.unreadable->reason);
}

std::optional<std::string> Args::unreadable_failure(const Payload& facility_payload) {
    if (!facility_payload.unreadable) return std::nullopt;
    return failure_text(nullptr, facility_payload.unreadable->key, facility_payload.unreadable->reason);
}

}  // namespace qm::call
