#include "features/ai/providers/agent_output.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"

namespace qm::ai {

namespace {

constexpr std::uint64_t kCountMax = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::string agent_text(std::string_view bytes) { return utf8::lossy(bytes); }

std::optional<nlohmann::json> read_agent_json(std::string_view text) {
    try {
        return records::from_json<nlohmann::json>(text);
    } catch (const records::ReadError&) {
        return std::nullopt;
    }
}

const nlohmann::json* agent_member(const nlohmann::json& value, std::string_view key) {
    if (!value.is_object()) return nullptr;
    auto it = value.find(key);
    return it == value.end() ? nullptr : &*it;
}

const nlohmann::json* agent_first_member(const nlohmann::json& value, std::initializer_list<std::string_view> names) {
    for (auto name : names)
        if (const auto* m = agent_member(value, name)) return m;
    return nullptr;
}

std::string agent_source_text(const nlohmann::json* source) {
    if (!source) return {};
    if (source->is_string()) return source->get<std::string>();
    std::string out;
    if (!source->is_array()) return out;
    for (const auto& element : *source) {
        if (element.is_string()) {
            out += element.get_ref<const std::string&>();
        } else if (const auto* text = agent_member(element, "text"); text && text->is_string()) {
            out += text->get_ref<const std::string&>();
        }
    }
    return out;
}

std::optional<AgentAnswer> agent_answer_of(const nlohmann::json& value,
                                           std::initializer_list<std::string_view> text_keys,
                                           std::initializer_list<std::string_view> input_keys,
                                           std::initializer_list<std::string_view> output_keys) {
    const nlohmann::json* source = agent_first_member(value, text_keys);
    if (!source)
        if (const auto* message = agent_member(value, "message")) source = agent_member(*message, "content");
    const std::string text = agent_source_text(source);
    const std::string_view trimmed = utf8::trim_white_space(text);
    if (trimmed.empty()) return std::nullopt;

    std::uint32_t input = 0;
    std::uint32_t output = 0;
    if (const auto* usage = agent_member(value, "usage")) {
        // A later spelling only when the earlier ones are absent: a count of the wrong type is 0.
        input = agent_token_count(agent_first_member(*usage, input_keys));
        output = agent_token_count(agent_first_member(*usage, output_keys));
    }
    return AgentAnswer{std::string(trimmed), agent_usage(input, output)};
}

std::uint32_t agent_token_count(const nlohmann::json* value) {
    // Negative integers parse as signed; every non-negative one as unsigned.
    if (!value || !value->is_number_unsigned()) return 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), kCountMax));
}

Usage agent_usage(std::uint32_t prompt_tokens, std::uint32_t completion_tokens) {
    std::uint64_t total = std::uint64_t{prompt_tokens} + completion_tokens;
    return Usage{prompt_tokens, completion_tokens, static_cast<std::uint32_t>(std::min(total, kCountMax))};
}

std::expected<AgentAnswer, AiError> parse_agent_output(std::string_view stdout_bytes, std::string_view label,
                                                        const AgentExtractor& extract) {
    const std::string decoded = agent_text(stdout_bytes);
    const std::string_view text = utf8::trim_white_space(decoded);
    if (text.empty()) return std::unexpected(AiError::decode(fmt::format("{} returned no final result", label)));

    if (auto whole = read_agent_json(text))
        if (auto answer = extract(*whole)) return *answer;

    std::string_view rest = text;
    while (!rest.empty()) {
        std::size_t cut = rest.rfind('\n');
        std::string_view line = cut == std::string_view::npos ? rest : rest.substr(cut + 1);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(0, cut);
        line = utf8::trim_white_space(line);
        if (line.empty()) continue;
        if (auto value = read_agent_json(line))
            if (auto answer = extract(*value)) return *answer;
    }
    return AgentAnswer{std::string(text), Usage{}};
}

std::expected<std::string, std::string> extract_agent_test_answer(std::string_view text, std::string_view label,
                                                                  HealthAnswerReader read_answer) {
    const std::string_view trimmed = utf8::trim_white_space(text);
    auto usable = [&](std::string_view json_text) -> std::optional<std::string> {
        auto answer = read_answer(json_text);
        if (!answer) return std::nullopt;
        std::string_view t = utf8::trim_white_space(*answer);
        if (t.empty()) return std::nullopt;
        return std::string(t);
    };
    if (auto answer = usable(trimmed)) return *answer;
    std::size_t open = trimmed.find('{');
    std::size_t close = trimmed.rfind('}');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open)
        if (auto answer = usable(trimmed.substr(open, close - open + 1))) return *answer;
    if (!trimmed.empty()) return std::string(trimmed);
    return std::unexpected(fmt::format("{} returned an empty connection-test response", label));
}

}  // namespace qm::ai
