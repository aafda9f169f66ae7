// Navigable findings an add-on returns, checked against the repositories the invocation read:
// "../x", a link on the way, an undeclared or unknown repository, positions, texts, limits.
#include <gtest/gtest.h>

#include "features/addons/gates/gates.hpp"
#include "features/addons/sources/result_locations.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// Builds findings by hand and checks how they are tied to real files, one at a time through
// resolve_result_location and then as whole results through validate_result_locations. at()
// supplies valid defaults, so a case differs from a good location only in what it names, and
// with() sets the list beside a text value and a message that must come through unchanged. The
// fixture lays out two repositories with links and computes the labels by which locations name
// them.
SourceLocation at(std::string path, std::string repository = "", std::uint32_t line = 1, std::uint32_t column = 1) {
    return {std::move(repository), std::move(path), line, column, LocationSeverity::Warning, "label", "why"};
}

CommandResult with(std::vector<SourceLocation> locations) {
    return {{{"findings", FieldValue::locations(std::move(locations))}, {"note", FieldValue::text("kept")}}, "done"};
}

class ResultLocations : public ::testing::Test {
protected:
    TempDir dir;
    fs::path repo = dir.path() / "alpha";
    fs::path other = dir.path() / "beta";
    std::string label, other_label;

    void SetUp() override {
        write_file(repo / "src" / "a.ts", "a");
        write_file(other / "b.ts", "b");
        write_file(dir.path() / "outside.ts", "x");
        // This link stays inside the repository and the next one leads out of it. Both are refused
        // below, so a link is blocked wherever it points.
        fs::create_symlink(repo / "src", repo / "linked");
        fs::create_symlink(dir.path() / "outside.ts", repo / "escape.ts");
        label = repository_audit_label(repo);
        other_label = repository_audit_label(other);
    }
    std::string code(const SourceLocation& l) {
        auto r = resolve_result_location(repo, label, l);
        return r ? "ok" : r.error().code;
    }
};

TEST_F(ResultLocations, EachLocationRuleWithItsCode) {
    SourceLocation long_label = at("src/a.ts");
    long_label.label = std::string(501, 'x');
    SourceLocation edge_label = at("src/a.ts");
    edge_label.label = std::string(500, 'x');
    // A location without a repository means the selected one, but "alpha" is only the folder's
    // name and not its label, so it is refused. Lines and columns start at 1. "src" exists but is
    // a folder, and gets the same code as a file that is gone.
    const std::vector<std::pair<SourceLocation, std::string>> cases = {
        {at("src/a.ts"), "ok"},
        {at("src/a.ts", "alpha"), "location_stale_repository"},
        {at("src/a.ts", "", 0, 1), "location_invalid_position"},
        {at("src/a.ts", "", 1, 0), "location_invalid_position"},
        {at("../outside.ts"), "location_invalid_path"},
        {at("src/./a.ts"), "location_invalid_path"},
        {at("src/"), "location_invalid_path"},
        {at("src\\a.ts"), "location_invalid_path"},
        {long_label, "location_text_too_long"},
        {edge_label, "ok"},
        {at("linked/a.ts"), "location_symlink_blocked"},
        {at("escape.ts"), "location_symlink_blocked"},
        {at("src"), "location_missing_file"},
        {at("src/gone.ts"), "location_missing_file"},
    };
    for (const auto& [location, want] : cases) EXPECT_EQ(code(location), want) << location.path;
    EXPECT_EQ(resolve_result_location(repo, label, at("src/gone.ts")).error().message,
              "That file is not in the selected repository any more.");
    // The answer is the canonical path, so the expected one is made canonical too; the temporary
    // folder may itself be reached through a link.
    EXPECT_EQ(*resolve_result_location(repo, label, at("src/a.ts")), fs::canonical(repo / "src" / "a.ts"));
}

TEST_F(ResultLocations, ResultsNameTheirRepositoryByLabel) {
    // No fleet repositories, just a selected one. The location names no repository, and validation
    // fills in the selected label.
    const LocationScope selected{{}, repo, label};
    const auto checked = validate_result_locations(with({at("src/a.ts")}), selected);
    ASSERT_TRUE(checked);
    EXPECT_EQ(std::get<std::vector<SourceLocation>>(checked->values[0].value.content)[0].repository, label);
    EXPECT_EQ(checked->values[1].value, FieldValue::text("kept"));
    EXPECT_EQ(checked->message, "done");

    // Nothing read: locations are refused, other results pass.
    EXPECT_EQ(validate_result_locations(with({at("src/a.ts")}), {}).error().code, "location_undeclared_repository");
    EXPECT_TRUE(validate_result_locations(CommandResult{{{"note", FieldValue::text("x")}}, std::nullopt}, {}));

    // Exactly 500 findings pass; one more refuses the whole result, although each of them is valid
    // by itself.
    std::vector<SourceLocation> many(500, at("src/a.ts"));
    EXPECT_TRUE(validate_result_locations(with(many), selected));
    many.push_back(at("src/a.ts"));
    EXPECT_EQ(validate_result_locations(with(many), selected).error().message,
              "An add-on result may carry at most 500 navigable findings.");

    // A fleet command: only saved repositories' labels, a selected one notwithstanding.
    const LocationScope fleet{{{repo, label}, {other, other_label}}, repo, label};
    const auto both = validate_result_locations(with({at("src/a.ts", label), at("b.ts", other_label)}), fleet);
    ASSERT_TRUE(both) << both.error().code;
    // In a fleet the folder name "beta" does not stand in for the label. An empty name is refused
    // as well, since it is no longer filled in from the selected repository.
    EXPECT_EQ(validate_result_locations(with({at("b.ts", "beta")}), fleet).error().code, "location_unknown_repository");
    EXPECT_EQ(validate_result_locations(with({at("b.ts", "")}), fleet).error().code, "location_unknown_repository");
}

}  // namespace
}  // namespace qm::test
