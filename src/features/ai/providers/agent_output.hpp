#pragma once
// Reading the answer of a local agent that prints JSON (the Claude and Grok agents): the whole
// output as one JSON value first, then its lines from the last to the first (an agent that
// streams events prints the final one last), and plain text when nothing in it is an answer.
// Each agent says by its own extractor which members hold the answer and the token counts.
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "features/ai/provider_reply_records.hpp"
#include "features/ai/providers/provider.hpp"

namespace qm::ai {

// An answer taken from an agent's output.
struct AgentAnswer {
    std::string text;
    Usage usage;

    bool operator==(const AgentAnswer&) const = default;
};

using AgentExtractor = std::function<std::optional<AgentAnswer>(const nlohmann::json&)>;

// The output bytes (invalid UTF-8 made U+FFFD, trimmed): the extractor's answer from the whole
// text read as one JSON value, else from the last line that reads as JSON and gives one, else
// the trimmed text itself with no usage. A blank output is Decode "{label} returned no final
// result".
std::expected<AgentAnswer, AiError> parse_agent_output(std::string_view stdout_bytes, std::string_view label,
                                                        const AgentExtractor& extract);

// The "answer" of an agent's health payload read from a JSON text; none when the text is no
// such payload.
using HealthAnswerReader = std::optional<std::string> (*)(std::string_view json_text);

// The answer of a connection test: the payload's trimmed "answer" when the trimmed text is one,
// else that of the slice from the first "{" to the last "}" (prose or a code fence around the
// JSON), else the trimmed text itself. A blank text is refused with "{label} returned an empty
// connection-test response".
std::expected<std::string, std::string> extract_agent_test_answer(std::string_view text, std::string_view label,
                                                                  HealthAnswerReader read_answer);

// One JSON text read whole (nesting bounded like every JSON read of the program); none when it
// does not read.
std::optional<nlohmann::json> read_agent_json(std::string_view text);

// The member `key` of an object; nothing for another value or an absent key.
const nlohmann::json* agent_member(const nlohmann::json& value, std::string_view key);

// The member of the first of `names` the object holds, whatever its value; nothing when it
// holds none of them (or is no object).
const nlohmann::json* agent_first_member(const nlohmann::json& value, std::initializer_list<std::string_view> names);

// The text an answer source holds: a string as it is; an array as its strings and the string
// "text" members of its objects, joined without separator; anything else empty.
std::string agent_source_text(const nlohmann::json* source);

// The answer one object of the output holds: the text (agent_source_text, trimmed) of the first
// of `text_keys` present, whatever its value, else of "message"."content"; the counts of the
// first of `input_keys` and of `output_keys` present under "usage". None when the text is blank.
std::optional<AgentAnswer> agent_answer_of(const nlohmann::json& value,
                                           std::initializer_list<std::string_view> text_keys,
                                           std::initializer_list<std::string_view> input_keys,
                                           std::initializer_list<std::string_view> output_keys);

// A token count: a non-negative integer capped at the 32-bit maximum, anything else 0.
std::uint32_t agent_token_count(const nlohmann::json* value);

// Usage of two counts, the total capped at the 32-bit maximum.
Usage agent_usage(std::uint32_t prompt_tokens, std::uint32_t completion_tokens);

// Text from the bytes of a child's output: invalid UTF-8 made U+FFFD.
std::string agent_text(std::string_view bytes);

}  // namespace qm::ai
