#pragma once
// python3's json and hashlib as an independent implementation to compare JSON bytes with. Each
// input text is parsed by json.loads (a repeated key keeps its last value, the others their
// order) and written back by json.dumps:
//  - canonical: sort_keys=True, separators=(",", ":"), ensure_ascii=False, the canonical form of
//    values without floats, beside the SHA-256 of those bytes;
//  - pretty: indent=2, ensure_ascii=False, keys in their order, the pretty form of our files.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/process.hpp"
#include "text.hpp"

namespace qm::test {

struct PythonJson {
    std::string text;
    std::string sha256;  // of `text`, lower-case hexadecimal
};

// One result per input text, in order. The texts must not hold a line feed outside their
// strings (one text per line); the results are escaped the same way.
inline std::vector<PythonJson> python_json(const std::vector<std::string>& texts, bool pretty) {
    static constexpr const char* kScript = R"PY(
import hashlib, json, sys
pretty = sys.argv[1] == "pretty"
for line in sys.stdin.buffer.read().split(b"\n"):
    if not line:
        continue
    value = json.loads(line.decode("utf-8"))
    if pretty:
        text = json.dumps(value, indent=2, ensure_ascii=False)
    else:
        text = json.dumps(value, sort_keys=True, separators=(",", ":"), ensure_ascii=False)
    text = text.encode("utf-8")
    # one result a line: the pretty form's line feeds travel as a NUL byte
    sys.stdout.buffer.write(text.replace(b"\n", b"\0") + b"\t" + hashlib.sha256(text).hexdigest().encode() + b"\n")
)PY";
    std::string input;
    for (const auto& t : texts) input += t + "\n";
    process::Command cmd{.program = "python3", .args = {"-c", kScript, pretty ? "pretty" : "canonical"}, .input = input};
    auto run = process::run(cmd);
    std::vector<PythonJson> out;
    if (!run || !run->success()) {
        ADD_FAILURE() << "python3 failed: " << (run ? run->err : std::string("not started"));
        return out;
    }
    for (const auto& line : split(run->out, '\n')) {
        auto tab = line.rfind('\t');
        std::string text = line.substr(0, tab);
        for (char& c : text)
            if (c == '\0') c = '\n';
        out.push_back({text, line.substr(tab + 1)});
    }
    return out;
}

inline std::vector<PythonJson> python_canonical(const std::vector<std::string>& texts) {
    return python_json(texts, false);
}

// The pretty form of one text.
inline std::string python_pretty(std::string_view text) {
    auto out = python_json({std::string(text)}, true);
    return out.empty() ? std::string() : out.front().text;
}

}  // namespace qm::test
