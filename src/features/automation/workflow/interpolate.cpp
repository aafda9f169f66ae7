#include "features/automation/workflow/interpolate.hpp"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include <locale.h>

#include "core/platform/text_case.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"

namespace qm::automation {
namespace {

using Json = nlohmann::json;

// An array index: decimal digits, optionally after one "+"; nothing past 64 bits.
std::optional<std::uint64_t> index_of(std::string_view segment) {
    if (!segment.empty() && segment.front() == '+') segment.remove_prefix(1);
    if (segment.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : segment) {
        if (c < '0' || c > '9') return std::nullopt;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

const locale_t& c_locale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return loc;
}

}  // namespace

std::optional<double> decimal_number(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::string word = utf8::ascii_lower(s.substr(i));
    bool ok = word == "inf" || word == "infinity" || word == "nan";
    if (!ok) {
        std::size_t digits = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
        if (i < s.size() && s[i] == '.') {
            ++i;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
        }
        if (digits == 0) return std::nullopt;
        if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
            std::size_t exp = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
            if (exp == 0) return std::nullopt;
        }
        ok = i == s.size();
    }
    if (!ok) return std::nullopt;
    const std::string text(s);
    return ::strtod_l(text.c_str(), nullptr, c_locale());
}

std::string replace_placeholders(std::string_view text, const PlaceholderFn& render) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '$' && i + 2 < text.size() && text[i + 1] == '{') {
            const std::size_t close = text.find('}', i + 2);
            if (close != std::string_view::npos) {
                out += render(text.substr(i + 2, close - i - 2));
                i = close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

std::string render_placeholder(std::string_view content, const WorkflowVars& vars) {
    const std::size_t dot = content.find('.');
    const std::string name(content.substr(0, dot));
    auto it = vars.find(name);
    if (it == vars.end()) return {};
    const Json* current = &it->second;
    Json length;  // holds an array's length once asked for
    if (dot != std::string_view::npos) {
        std::string_view path = content.substr(dot + 1);
        while (true) {
            const std::size_t next = path.find('.');
            const std::string_view segment = path.substr(0, next);
            if (current->is_object()) {
                auto member = current->find(std::string(segment));
                if (member == current->end()) return {};
                current = &*member;
            } else if (current->is_array()) {
                if (auto index = index_of(segment)) {
                    if (*index >= current->size()) return {};
                    current = &(*current)[static_cast<std::size_t>(*index)];
                } else if (segment == "length") {
                    length = Json(static_cast<std::uint64_t>(current->size()));
                    current = &length;
                } else {
                    return {};
                }
            } else {
                return {};
            }
            if (next == std::string_view::npos) break;
            path.remove_prefix(next + 1);
        }
    }
    if (current->is_string()) return current->get<std::string>();
    if (current->is_null()) return {};
    return records::to_json(*current);
}

std::string interpolate_vars(std::string_view text, const WorkflowVars& vars) {
    return replace_placeholders(text, [&](std::string_view content) { return render_placeholder(content, vars); });
}

Json replace_placeholders_in(const Json& value, const PlaceholderFn& render) {
    if (value.is_string()) return Json(replace_placeholders(value.get_ref<const std::string&>(), render));
    if (value.is_array()) {
        Json out = Json::array();
        for (const auto& item : value) out.push_back(replace_placeholders_in(item, render));
        return out;
    }
    if (value.is_object()) {
        Json out = Json::object();
        for (auto it = value.begin(); it != value.end(); ++it) out[it.key()] = replace_placeholders_in(it.value(), render);
        return out;
    }
    return value;
}

Json interpolate_value(const Json& value, const WorkflowVars& vars) {
    return replace_placeholders_in(value,
                                   [&](std::string_view content) { return render_placeholder(content, vars); });
}

bool compare_values(std::string_view condition) {
    const std::string_view text = utf8::trim_white_space(condition);
    if (text.empty()) return false;
    static constexpr std::string_view kOperators[] = {"==", "!=", ">=", "<=", ">", "<"};
    for (std::string_view op : kOperators) {
        const std::size_t at = text.find(op);
        if (at == std::string_view::npos) continue;
        const std::string_view left = utf8::trim_white_space(text.substr(0, at));
        const std::string_view right = utf8::trim_white_space(text.substr(at + op.size()));
        const auto a = decimal_number(left);
        const auto b = decimal_number(right);
        if (a && b) {
            constexpr double kEpsilon = 2.220446049250313e-16;
            const double diff = std::fabs(*a - *b);
            if (op == "==") return diff < kEpsilon;
            if (op == "!=") return diff >= kEpsilon;
            if (op == ">=") return *a >= *b;
            if (op == "<=") return *a <= *b;
            if (op == ">") return *a > *b;
            return *a < *b;
        }
        if (op == "==") return left == right;
        if (op == "!=") return left != right;
        return false;
    }
    return !(text == "0" || utf8::ascii_lower(text) == "false");
}

ShellLine shell_line_with_env(std::string_view text, const PlaceholderFn& render) {
    ShellLine result;
    std::map<std::string, std::string, std::less<>> by_content;
    result.line = replace_placeholders(text, [&](std::string_view content) {
        auto it = by_content.find(content);
        if (it == by_content.end()) {
            std::string name = "QVX_V" + std::to_string(result.env.size() + 1);
            result.env.emplace_back(name, render(content));
            it = by_content.emplace(std::string(content), std::move(name)).first;
        }
        return "${" + it->second + "}";
    });
    return result;
}

}  // namespace qm::automation
