/*
 * Reads workflow text into a JSON document and derives a short validation report from it. Text is
 * taken either as real JSON or through a small line reader that knows only top-level "key: value"
 * pairs and lists of plain texts. The report combines the parsed document, for the step count,
 * with a separate word search over the raw text, for the feature flags.
 */
#include "features/toolbox/automation/workflows.hpp"

#include <optional>
#include <utility>

#include "core/platform/utf8.hpp"
#include "core/records/read_error.hpp"
#include "core/records/record.hpp"

namespace qm::toolbox {
namespace {

std::string_view trim_end(std::string_view s) {
    while (!s.empty()) {
        // The last character is white space when a white-space sequence ends exactly there.
        std::size_t start = s.size() - 1;
        while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        // With a two-byte white-space character after "a", `start` steps back from 2 to 1 and the
        // lengths agree at 2, so both bytes go together.
        if (utf8::white_space_at(s, start) != s.size() - start) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

std::string_view trim_start(std::string_view s) {
    while (std::size_t n = utf8::white_space_at(s, 0)) s.remove_prefix(n);
    return s;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool has_any(const std::string& text, std::initializer_list<std::string_view> words) {
    for (std::string_view w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse_simple_yaml(std::string_view text) {
    const std::string_view trimmed = utf8::trim_white_space(text);
    // This is the one path that can return an error; the line reader below skips lines it cannot
    // use. It can also yield an array, so callers must check for an object.
    if (!trimmed.empty() && (trimmed.front() == '{' || trimmed.front() == '[')) {
        try {
            return records::from_json<nlohmann::json>(trimmed);
        } catch (const records::ReadError& e) {
            return std::unexpected(std::string(e.what()));
        }
    }
    nlohmann::json doc = nlohmann::json::object();
    std::optional<std::pair<std::string, nlohmann::json>> open;  // the key of the open list, its texts
    auto close = [&] {
        // A key with no items below it becomes an empty array, and a repeated key replaces the
        // earlier value.
        if (open) doc[open->first] = std::move(open->second);
        open.reset();
    };
    std::size_t at = 0;
    // At `at == size` the loop sees one empty line, which is skipped, and `at` then moves past the
    // end; empty text thus gives an empty object.
    while (at <= trimmed.size()) {
        std::size_t end = trimmed.find('\n', at);
        if (end == std::string_view::npos) end = trimmed.size();
        std::string_view line = trimmed.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::string_view e = trim_end(line);
        if (e.empty() || e.front() == '#') continue;
        const std::string_view t = trim_start(e);
        if (t.size() >= 2 && t[0] == '-' && t[1] == ' ' && open) {
            // The item stays plain text: "  - run: npm test" adds the string "run: npm test", not
            // a nested object.
            open->second.push_back(std::string(t.substr(2)));
            continue;
        }
        // Only the first colon splits, so "at: 10:30" gives the key "at" and the value "10:30".
        const std::size_t colon = e.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string key(utf8::trim_white_space(e.substr(0, colon)));
        const std::string_view value = utf8::trim_white_space(e.substr(colon + 1));
        // The previous list must be stored before `open` can take a new key, since emplace would
        // overwrite it.
        close();
        if (!value.empty()) {
            doc[key] = std::string(value);
        } else {
            open.emplace(key, nlohmann::json::array());
        }
    }
    close();
    return doc;
}

WorkflowValidation automation_workflow_validate(std::string_view yaml) {
    WorkflowValidation v;
    auto doc = parse_simple_yaml(yaml);
    if (!doc) {
        v.ok = false;
        v.errors.push_back("yaml parse: " + doc.error());
    } else if (doc->is_object()) {
        auto steps = doc->find("steps");
        if (steps != doc->end() && steps->is_array()) v.step_count = static_cast<std::uint32_t>(steps->size());
    }
    // The flags are searched in the raw text, so they are filled in even when parsing failed.
    const std::string folded = ascii_lower(yaml);
    v.has_conditions = has_any(folded, {"if:", "when:"});
    v.has_loops = has_any(folded, {"for:", "each:", "loop:"});
    v.has_variables = has_any(folded, {"vars:", "env:", "${"});
    v.uses_secrets = has_any(folded, {"secret:", "secrets:"});
    return v;
}

const std::vector<AutomationWorkflowTemplate>& builtin_pipeline_templates() {
    // Built once on the first call, so the returned reference stays valid for later callers.
    static const std::vector<AutomationWorkflowTemplate> templates = {
        {"tpl-deploy-demo", "Deploy demo", "deploy",
         "name: deploy-demo\nsteps:\n  - run: npm run build\n  - run: npm run deploy\n  - notify: slack\n"},
        {"tpl-nightly-bench", "Nightly benchmark", "test",
         "name: nightly-bench\nsteps:\n  - run: cargo bench\n  - run: bench_perf_record\n"},
        {"tpl-pr-checks", "PR checks", "build", "name: pr-checks\nsteps:\n  - run: npm test\n  - run: npm run lint\n"},
    };
    return templates;
}

}  // namespace qm::toolbox
