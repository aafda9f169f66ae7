// axe-core run inside the window's page: its findings, whatever their impact, one line each
// ("impact rule: elements (what to fix)"). Empty where the page as it stands has none.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_env.hpp"
#include "webdriver.hpp"

namespace qm::test {

inline constexpr const char* kAxeRun = R"JS(
const done = arguments[arguments.length - 1];
window.axe.run(document, { resultTypes: ['violations'] }).then(
  (r) => done(r.violations.map((v) =>
    `${v.impact} ${v.id}: ${v.nodes.length} × ${v.nodes.slice(0, 4).map((n) => n.target.join(' ')).join(' | ')}` +
    (v.nodes[0] && v.nodes[0].failureSummary ? ` (${v.nodes[0].failureSummary.replace(/\s+/g, ' ').slice(0, 160)})` : ''))),
  (e) => done([`axe failed: ${e}`]));
)JS";

// Loads axe into the page once (it stays until the page is loaded again) and runs it; each
// finding is added to `findings` under `where`.
inline void axe_scan(WebDriver& wd, const std::string& where, std::vector<std::string>& findings) {
    if (wd.execute("return !!window.axe;") != true) {
        static const std::string source = [] {
            std::ifstream in(source_dir() / "frontend" / "node_modules" / "axe-core" / "axe.min.js", std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }();
        ASSERT_FALSE(source.empty()) << "axe-core is not installed under frontend/node_modules";
        wd.execute(source + "\n;return !!window.axe;");
        ASSERT_EQ(wd.execute("return !!window.axe;"), true);
    }
    const nlohmann::json found = wd.execute_async(kAxeRun);
    ASSERT_TRUE(found.is_array()) << found.dump();
    for (const auto& f : found) findings.push_back(where + ": " + f.get<std::string>());
}

// The findings as the failure message shows them.
inline std::string axe_listed(const std::vector<std::string>& findings) {
    std::string all = std::to_string(findings.size()) + " findings:";
    for (const auto& f : findings) all += "\n  " + f;
    return all;
}

}  // namespace qm::test
