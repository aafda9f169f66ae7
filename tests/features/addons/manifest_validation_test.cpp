// Whether the host accepts a manifest: every code in the order its rule runs (each change alone
// gives its code; with every later change applied too, still its code, so the order is the
// validation's), the interface contributions' checks, the shared rules' edges, and addon.toml.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/error/app_error.hpp"
#include "core/records/toml_writer.hpp"
#include "error_text.hpp"
#include "features/addons/manifest_toml.hpp"
#include "features/addons/manifest_validation.hpp"

namespace qm::addons {
namespace {

using C = CapabilityId;

// 64 lowercase hex characters, the written length of a SHA-256 digest; the checksum case fails by
// being one character shorter.
const std::string kDigest(64, 'a');

// acme.tools with a command that declares every source and a form bound to it.
AddonManifest valid_manifest() {
    // This manifest has to pass as it stands, because the cases below change a fresh copy and
    // blame the result on their change. Its parts refer to each other: ids, capabilities and file
    // names used in one place are declared in another, so edit them together.
    AddonManifest m;
    m.schema_version = "1.0.0";
    m.id = "acme.tools";
    m.name = "Acme Tools";
    m.version = "1.2.3";
    m.publisher_id = "com.acme";
    m.description = "Tools of Acme.";
    // Both ends equal the host API version 1.0.0 that the messages name. The cases expect ranges
    // reaching down to 0.9.0 or up to 2.0.0 to be refused, so this cannot be widened freely.
    m.compatibility = {"1.0.0", "1.0.0"};
    m.entry_component = "lib/component.wasm";
    m.platforms = {SupportedPlatform::Linux, SupportedPlatform::Macos};
    // WorkspaceRead stands first because one row inserts a second copy of the first request. The
    // scopes suit their capability: driver names for the database, exact lowercase domains for the
    // network. EvidenceWrite has none, which is allowed for it but not for GitRead.
    m.capabilities = {{C::WorkspaceRead, true, {"selected-repository"}},
                      {C::GitRead, false, {"selected-repository"}},
                      {C::TaskRun, false, {"selected-repository"}},
                      {C::DatabaseConnect, false, {"sqlite", "postgresql"}},
                      {C::NetworkDomain, false, {"api.example.com", "localhost"}},
                      {C::SecretUse, false, {"http-contract"}},
                      {C::EvidenceWrite, false, {}}};
    CommandContribution c;
    c.id = "acme.tools.run";
    c.title = "Run";
    c.description = "Runs the tools.";
    c.accepts_input = true;
    // Names the same seven capabilities that are requested above. Taking one out of the requests
    // alone would leave the command relying on something undeclared.
    c.required_capabilities = {C::WorkspaceRead, C::GitRead,   C::TaskRun,      C::NetworkDomain,
                               C::DatabaseConnect, C::SecretUse, C::EvidenceWrite};
    // Each of the six sources gets an argument name of its own, from "files" to "database", so
    // that no two of them would fill the same argument.
    c.workspace_source = WorkspaceSource{"files", {"src/**/*.rs"}};
    c.changed_source = ChangedSource{"changedFiles", ChangedAgainst::WorkingTree};
    c.task_source = TaskSource{"tests", {TaskProfile::CargoTest}, {TaskRunSelection::All}};
    c.state_source = StateSource{"history", "run-state"};
    c.http_source = HttpSource{"request", "requests"};
    c.database_source = DatabaseSource{"database"};
    m.commands = {c};
    UiContribution form;
    // Contribution ids start with the add-on's id and share one namespace with the commands:
    // giving the form the command's id is reported as a duplicate.
    form.id = "acme.tools.form";
    form.kind = UiContributionKind::Form;
    form.title = "Run form";
    form.placement = UiPlacement::RightPanel;
    // Has to name a declared command when it is set; it may also be left out.
    form.command_id = "acme.tools.run";
    // One field of each sort for the option rules: the select must have options with distinct ids,
    // and the text field must have none.
    form.fields = {{"target", "Target", addons::UiFieldKind::select, true, {{"all", "All"}, {"one", "One"}}},
                   {"note", "Note", addons::UiFieldKind::text, false, {}}};
    m.ui_contributions = {form};
    m.source = {"https://source.example.com/acme/tools", "addons/tools", std::string(40, 'b')};
    m.license = {"Apache-2.0", "LICENSE"};
    m.privacy_url = "https://www.example.com/privacy";
    m.support_url = "https://www.example.com/support";
    // The entry component and the licence file are both looked up in this list, so their paths
    // have to match those above exactly.
    m.files = {{"LICENSE", kDigest}, {"lib/component.wasm", kDigest}};
    return m;
}

// Finds the request by its id, so rows need not know its position. The reference points into the
// manifest's vector and is good only until that vector grows or is rebuilt, so rows use it at
// once.
CapabilityRequest& request(AddonManifest& m, C id) {
    for (auto& r : m.capabilities)
        if (r.id == id) return r;
    // A row that names a capability absent from valid_manifest stops here instead of quietly
    // changing nothing.
    throw std::logic_error("no such request");
}

// A ValidationResult that holds something is a refusal, and an empty one means accepted, which is
// the reverse of how a truthy result is often read. The refusal becomes "code: message", so each
// case checks both parts.
std::string describe(const ValidationResult& r) { return r ? validation_text(*r) : "passes"; }

// A change edits the manifest in place, and `expected` is the text that describe gives afterwards.
struct Row {
    std::function<void(AddonManifest&)> change;
    std::string expected;
};

// One change per code of the manifest's own fields, in the order their rules run.
const std::vector<Row>& manifest_rows() {
    // The order of the rows is itself under test: a row for a new rule belongs where that rule
    // runs, not at the end. Some rows touch the same member, for example the three that set the
    // entry component, and the test below relies on applying them in reverse.
    static const std::vector<Row> rows = {
        {[](auto& m) { m.schema_version = "1.0"; }, "unsupported_schema_version: manifest schema 1.0 is not supported"},
        {[](auto& m) { m.publisher_id = "Publisher"; },
         "invalid_identifier: publisherId must be a lowercase dotted identifier"},
        {[](auto& m) { m.description.clear(); }, "invalid_text: description must contain 1 through 500 display characters"},
        {[](auto& m) { m.version = "01.0.0"; }, "invalid_semantic_version: version contains an invalid numeric component"},
        {[](auto& m) { m.compatibility = {"1.0.0", "2.0.0"}; },
         "unsupported_host_range: host API 1.0.0 is outside supported range 1.0.0 through 2.0.0"},
        {[](auto& m) { m.entry_component = "lib//component.wasm"; },
         "invalid_package_path: entryComponent contains an unsafe package path"},
        {[](auto& m) { m.entry_component = "lib/component.WASM"; },
         "invalid_entry_component: entryComponent must name a .wasm package file"},
        {[](auto& m) { m.platforms.clear(); }, "collection_limit: platforms must contain 1 through 3 items"},
        {[](auto& m) { m.platforms = {SupportedPlatform::Linux, SupportedPlatform::Linux}; },
         "duplicate_value: platforms contains duplicate values"},
        {[](auto& m) { m.source.repository_url = "http://source.example.com/acme/tools"; },
         "invalid_url: source.repositoryUrl must be an HTTPS URL without embedded credentials"},
        {[](auto& m) { m.source.repository_path = "addons/.hidden"; },
         "invalid_repository_path: source.repositoryPath must be a normalized safe repository-relative path or ."},
        {[](auto& m) { m.source.commit = std::string(40, 'B'); },
         "invalid_source_commit: source.commit must be a lowercase 40 or 64 character digest"},
        {[](auto& m) { m.license.spdx = "MIT OR Apache-2.0"; }, "invalid_license: license.spdx contains unsupported characters"},
        {[](auto& m) { m.capabilities.insert(m.capabilities.begin() + 1, m.capabilities[0]); },
         "duplicate_capability: capability workspace.read is requested more than once"},
        {[](auto& m) { request(m, C::GitRead).scopes.clear(); },
         "missing_capability_scope: capability git.read requires at least one exact scope"},
        {[](auto& m) { request(m, C::TaskRun).scopes = {" selected-repository"}; },
         "invalid_capability_scope: capability task.run contains an invalid or duplicate scope"},
        {[](auto& m) { request(m, C::DatabaseConnect).scopes = {"sqlite", "postgres"}; },
         "invalid_database_driver: database scope postgres is not a supported driver"},
        {[](auto& m) { request(m, C::NetworkDomain).scopes = {"*.example.com"}; },
         "invalid_network_domain: network scope *.example.com is not an exact lowercase domain"},
        {[](auto& m) { m.commands[0].id = "other.tools.run"; },
         "invalid_contribution_id: contribution other.tools.run must be namespaced to the add-on"},
        {[](auto& m) { m.ui_contributions[0].command_id = "acme.tools.missing"; },
         "unknown_command: UI contribution acme.tools.form references undeclared command acme.tools.missing"},
        {[](auto& m) { m.files.insert(m.files.begin() + 1, m.files[0]); },
         "duplicate_package_path: package path LICENSE is duplicated"},
        {[](auto& m) { m.files.back().sha256 = std::string(63, 'a'); },
         "invalid_checksum: package path lib/component.wasm has an invalid SHA-256 digest"},
        {[](auto& m) { m.entry_component = "lib/other.wasm"; },
         "missing_entry_component: entryComponent is not declared in files"},
        {[](auto& m) { m.license.file = "NOTICE"; }, "missing_license_file: license.file is not declared in files"},
    };
    return rows;
}

TEST(ManifestValidation, EachCodeInTheOrderItsRuleRuns) {
    // Stops the test at once when the starting manifest is refused, since each result after it
    // would then be misleading.
    ASSERT_EQ(describe(validate_addon_manifest(valid_manifest())), "passes");
    const auto& rows = manifest_rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A new manifest for each row, so no change carries over from the row before.
        AddonManifest alone = valid_manifest();
        rows[i].change(alone);
        EXPECT_EQ(describe(validate_addon_manifest(alone)), rows[i].expected) << "alone, row " << i;

        // Every later row's change too: the earliest rule still decides.
        AddonManifest all = valid_manifest();
        // Runs from the last row down to row i itself: with 24 rows and i at 22, j takes 23 and
        // then 22. Going backwards makes row i's change the last one applied, so a later row
        // cannot overwrite it. For the unsafe path, the entry component is set to
        // "lib/other.wasm", then "lib/component.WASM", and finally "lib//component.wasm", whose
        // code is expected.
        for (std::size_t j = rows.size(); j-- > i;) rows[j].change(all);
        // The manifest now breaks several rules at once, yet only one code comes back: validation
        // stops at the first rule that fails.
        EXPECT_EQ(describe(validate_addon_manifest(all)), rows[i].expected) << "with the later changes, row " << i;
    }
}

TEST(ManifestValidation, InterfaceContributionChecks) {
    struct Case {
        std::function<void(UiContribution&)> change;
        const char* expected;
    };
    // Here each change stands alone. The field limit case still tells something about order:
    // resize fills the list from 2 to 65 with copies of `note`, so ids repeat as well, and the
    // expected code shows that the count is checked before the duplicates. The title of 81
    // characters is one over its limit.
    const Case cases[] = {
        {[](auto& u) { u.id = "acme.tools.run"; }, "duplicate_contribution_id: contribution ID acme.tools.run is duplicated"},
        {[](auto& u) { u.title = std::string(81, 't'); },
         "invalid_text: uiContribution.title must contain 1 through 80 display characters"},
        {[](auto& u) { u.required_capabilities = {C::AiRequest}; },
         "undeclared_capability: contribution acme.tools.form requires undeclared capability ai.request"},
        {[](auto& u) { u.fields[0].id = "target.name"; }, "invalid_ui_field_id: UI field target.name has an invalid identifier"},
        {[](auto& u) { u.fields[1].id = "target"; }, "duplicate_ui_field: UI field target is duplicated"},
        {[](auto& u) { u.fields[0].options.clear(); }, "missing_select_options: select field target has no options"},
        {[](auto& u) {
             // Turning the text field into a checkbox shows that the ban on options covers more
             // than text fields.
             u.fields[1].kind = addons::UiFieldKind::checkbox;
             u.fields[1].options = {{"on", "On"}};
         },
         "unexpected_select_options: non-select field note has options"},
        {[](auto& u) { u.fields[0].options[1] = {"all", "Everything"}; },
         "duplicate_select_option: select field target has duplicate option all"},
        {[](auto& u) { u.fields.resize(65, u.fields[1]); },
         "collection_limit: uiContribution.fields must contain 0 through 64 items"},
    };
    for (const auto& c : cases) {
        AddonManifest m = valid_manifest();
        // The form is the manifest's one interface contribution, so index 0 is the whole list.
        c.change(m.ui_contributions[0]);
        EXPECT_EQ(describe(validate_addon_manifest(m)), c.expected);
    }
    // A contribution without a command, and a command's id shared by nothing else, pass.
    AddonManifest m = valid_manifest();
    // The lookup among the declared commands applies only when an id is present;
    // "acme.tools.missing" fails, no id at all passes.
    m.ui_contributions[0].command_id.reset();
    EXPECT_EQ(describe(validate_addon_manifest(m)), "passes");
}

TEST(ManifestValidation, SharedRuleEdges) {
    struct Case {
        std::function<void(AddonManifest&)> change;
        const char* expected;
    };
    // Passing values stand beside near misses, so a rule made looser or tighter shows. A zero
    // alone is a valid pre-release part, while "01" is not. 18446744073709551616 is 2 to the power
    // 64, one more than an unsigned 64-bit number holds. The long support address has 24 + 2030 =
    // 2054 characters. The bytes C2 85 are U+0085, a control character outside ASCII.
    const Case cases[] = {
        // Versions: leading zeros only in build metadata; pre-release plays no part in the range.
        {[](auto& m) { m.version = "1.0.0-0.alpha+build.01"; }, "passes"},
        {[](auto& m) { m.version = "1.0"; }, "invalid_semantic_version: version contains an invalid numeric component"},
        {[](auto& m) { m.version = "1.0.0.0"; }, "invalid_semantic_version: version must contain major.minor.patch"},
        {[](auto& m) { m.version = "1.0.0-01"; }, "invalid_semantic_version: version contains an invalid version identifier"},
        {[](auto& m) { m.version = "1.0.0-"; }, "invalid_semantic_version: version contains an invalid version identifier"},
        {[](auto& m) { m.version = std::string(65, '1'); }, "invalid_semantic_version: version is not a bounded semantic version"},
        {[](auto& m) { m.version = "18446744073709551616.0.0"; },
         "invalid_semantic_version: version exceeds semantic version limits"},
        {[](auto& m) { m.compatibility = {"1.0.0-beta", "1.0.0"}; }, "passes"},
        {[](auto& m) { m.compatibility = {"0.9.0", "1.0.0"}; },
         "unsupported_host_range: host API 1.0.0 is outside supported range 0.9.0 through 1.0.0"},
        {[](auto& m) { m.compatibility = {"1.1.0", "1.2.0"}; },
         "unsupported_host_range: host API 1.0.0 is outside supported range 1.1.0 through 1.2.0"},
        // Texts count characters; control characters are refused.
        {[](auto& m) {
             // The name is emptied first because the loop appends. Each round adds one character
             // of three bytes, so a limit counted in bytes would refuse this name at a third of
             // its allowed length.
             m.name.clear();
             for (int i = 0; i < 80; ++i) m.name += "\xE6\xBC\xA2";  // 80 characters, 240 bytes
         },
         "passes"},
        {[](auto& m) { m.name = "Acme\xC2\x85"; }, "invalid_text: name must contain 1 through 80 display characters"},
        // Web addresses.
        {[](auto& m) { m.privacy_url = "https://user@www.example.com/privacy"; },
         "invalid_url: privacyUrl must be an HTTPS URL without embedded credentials"},
        {[](auto& m) { m.support_url = "https://www.example.com/" + std::string(2030, 'x'); },
         "invalid_url: supportUrl exceeds the URL length limit"},
        {[](auto& m) { m.support_url = "not a url"; }, "invalid_url: supportUrl is not a valid URL"},
        // Repository paths, commits, licences, scopes.
        {[](auto& m) { m.source.repository_path = "."; }, "passes"},
        {[](auto& m) { m.source.repository_path = "a//b"; },
         "invalid_repository_path: source.repositoryPath must be a normalized safe repository-relative path or ."},
        {[](auto& m) { m.source.commit = std::string(64, 'c'); }, "passes"},
        {[](auto& m) { m.license.spdx = "GPL-2.0+"; }, "passes"},
        {[](auto& m) { request(m, C::EvidenceWrite).scopes = {}; }, "passes"},
        {[](auto& m) { request(m, C::NetworkDomain).scopes = {"example"}; },
         "invalid_network_domain: network scope example is not an exact lowercase domain"},
        {[](auto& m) { request(m, C::NetworkDomain).scopes = {"1api.example.com"}; },
         "invalid_network_domain: network scope 1api.example.com is not an exact lowercase domain"},
        // The commands' own checks run inside.
        {[](auto& m) { m.commands[0].http_source->history_key = "Requests"; },
         "invalid_http_history_key: command acme.tools.run declares an invalid HTTP history key"},
    };
    for (const auto& c : cases) {
        // Starts afresh for each case, since some changes set a member that others rely on being
        // valid.
        AddonManifest m = valid_manifest();
        c.change(m);
        EXPECT_EQ(describe(validate_addon_manifest(m)), c.expected);
    }
}

TEST(ManifestToml, ReadsTheManifestAndRefusesTooManyTables) {
    const AddonManifest m = valid_manifest();
    // Writes the manifest as TOML and reads it again; the comparison covers the whole record,
    // including the optional sources and the nested field options.
    EXPECT_EQ(read_manifest_toml(records::to_toml(m)), m);
    // A key without a value is broken TOML, so this fails in the syntax, before any manifest rule
    // could apply.
    EXPECT_EQ(test::app_error_of([] { read_manifest_toml("schemaVersion = "); }).kind(), ErrorKind::TomlDe);

    // Starts from text that reads well, so that the headers added next are what causes the
    // refusal.
    std::string many = records::to_toml(m);
    // The added headers alone reach the limit, and the manifest's own come on top. Double brackets
    // matter: `[[extra]]` may be repeated, as each one adds an element to an array, while a
    // repeated `[extra]` would be a syntax error of its own.
    for (std::size_t i = 0; i < kManifestTableHeaderLimit; ++i) many += "[[extra]]\n";
    const AppError e = test::app_error_of([&] { read_manifest_toml(many); });
    EXPECT_EQ(e.kind(), ErrorKind::TomlDe);
    // The kind is the same as for broken syntax, so the message is what proves that the limit was
    // met. The number is spelled out here, while the loop uses the constant: changing
    // kManifestTableHeaderLimit means changing this text too.
    EXPECT_EQ(e.payload(), "addon.toml holds more than 16384 table headers");
}

}  // namespace
}  // namespace qm::addons
