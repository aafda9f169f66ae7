// The add-on keywords, the add-on audit log's entries and listing, and a signed catalog's
// version records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "core/records/toml_reader.hpp"
#include "features/addons/audit_records.hpp"
#include "features/addons/catalog_version_records.hpp"
#include "features/addons/keyword_records.hpp"
#include "temp_env.hpp"

namespace qm::addons {

// Holders for reading one keyword from a TOML table's `value`.
struct ChangedHolder {
    ChangedAgainst value = ChangedAgainst::WorkingTree;
};
constexpr auto record_fields(const ChangedHolder*) {
    return records::record<ChangedHolder>("ChangedHolder", records::req("value", &ChangedHolder::value));
}
struct SelectionHolder {
    TaskRunSelection value = TaskRunSelection::All;
};
constexpr auto record_fields(const SelectionHolder*) {
    return records::record<SelectionHolder>("SelectionHolder", records::req("value", &SelectionHolder::value));
}

namespace {
namespace fs = std::filesystem;

template <class T>
std::string read_failure(const std::string& text) {
    try {
        records::from_json<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

template <class T>
std::string toml_failure(const std::string& text) {
    try {
        records::from_toml_text<T>(text);
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

template <class T>
std::string value_failure(const std::string& text) {
    try {
        records::from_value<T>(nlohmann::json::parse(text));
    } catch (const records::ReadError& e) {
        return e.message();
    }
    return "read";
}

template <class E>
std::string written(E value) {
    return records::to_json(value);
}

TEST(AddonKeywords, EachReadsOnlyItsOwnWordsExactly) {
    struct Case {
        const char* text;
        std::string (*read)(const std::string&);
        const char* failure;
    } cases[] = {
        {R"("success")", read_failure<AddonAuditOutcome>, "read"},
        {R"({"blocked":null})", read_failure<AddonAuditOutcome>, "read"},
        {R"("Success")", read_failure<AddonAuditOutcome>,
         "unknown variant `Success`, expected one of `success`, `blocked`, `failed`"},
        {R"("")", read_failure<AddonAuditOutcome>, "unknown variant ``, expected one of `success`, `blocked`, `failed`"},
        {"1", read_failure<AddonAuditOutcome>, "expected value"},
        {"true", read_failure<AddonAuditOutcome>, "expected value"},
        {"null", read_failure<AddonAuditOutcome>, "expected value"},
        {R"(["success"])", read_failure<AddonAuditOutcome>, "expected value"},
        {R"({"success":null,"failed":null})", read_failure<AddonAuditOutcome>, "expected value"},
        {R"("installedPackage")", read_failure<AddonOrigin>, "read"},
        {R"("installed_package")", read_failure<AddonOrigin>,
         "unknown variant `installed_package`, expected one of `builtinDiagnostics`, `importedManifest`, "
         "`installedPackage`"},
        {R"("developerUnsigned")", read_failure<PackageTrust>, "read"},
        {R"("SIGNED")", read_failure<PackageTrust>, "unknown variant `SIGNED`, expected `signed` or `developerUnsigned`"},
        {R"("developer-unsigned")", read_failure<PackageTrust>,
         "unknown variant `developer-unsigned`, expected `signed` or `developerUnsigned`"},
        {R"("linux")", read_failure<SupportedPlatform>, "read"},
        {R"("Windows")", read_failure<SupportedPlatform>,
         "unknown variant `Windows`, expected one of `windows`, `macos`, `linux`"},
        {R"("macOS")", read_failure<SupportedPlatform>,
         "unknown variant `macOS`, expected one of `windows`, `macos`, `linux`"},
        {R"("failed")", read_failure<TaskRunSelection>, "read"},
        {R"("success")", read_failure<TaskRunSelection>, "unknown variant `success`, expected one of `all`, `failed`, `file`"},
        {R"("workingTree")", read_failure<ChangedAgainst>, "read"},
        {R"("working_tree")", read_failure<ChangedAgainst>,
         "unknown variant `working_tree`, expected `workingTree` or `upstream`"},
        {R"("worktree")", read_failure<ChangedAgainst>, "unknown variant `worktree`, expected `workingTree` or `upstream`"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;

    EXPECT_EQ(records::from_json<AddonOrigin>(R"({"builtinDiagnostics":null})"), AddonOrigin::BuiltinDiagnostics);
    EXPECT_EQ(written(AddonOrigin::ImportedManifest), R"("importedManifest")");
    EXPECT_EQ(written(PackageTrust::DeveloperUnsigned), R"("developerUnsigned")");
    EXPECT_EQ(written(SupportedPlatform::Macos), R"("macos")");
    EXPECT_EQ(written(TaskRunSelection::File), R"("file")");
    EXPECT_EQ(written(ChangedAgainst::Upstream), R"("upstream")");
    EXPECT_EQ(written(AddonAuditOutcome::Blocked), R"("blocked")");
}

TEST(AddonKeywords, ManifestKeywordsReadFromToml) {
    struct Case {
        const char* text;
        std::string (*read)(const std::string&);
        const char* failure;
    } cases[] = {
        {R"(value = "upstream")", toml_failure<ChangedHolder>, "read"},
        {"[value]\nworkingTree = 1\n", toml_failure<ChangedHolder>, "read"},
        {"value = {}", toml_failure<ChangedHolder>, "expected table with exactly 1 entry, found empty table"},
        {"value = 3", toml_failure<ChangedHolder>, "wanted string or table"},
        {"value = true", toml_failure<ChangedHolder>, "wanted string or table"},
        {"value = 1979-05-27", toml_failure<ChangedHolder>, "wanted string or table"},
        {R"(value = ["upstream"])", toml_failure<ChangedHolder>, "wanted string or table"},
        {R"(value = "Upstream")", toml_failure<ChangedHolder>,
         "unknown variant `Upstream`, expected `workingTree` or `upstream`"},
        {R"(value = "all")", toml_failure<SelectionHolder>, "read"},
        {R"(value = { file = "tests/a.php" })", toml_failure<SelectionHolder>, "read"},
        {R"(value = "All")", toml_failure<SelectionHolder>,
         "unknown variant `All`, expected one of `all`, `failed`, `file`"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.read(c.text), c.failure) << c.text;
    EXPECT_EQ(records::from_toml_text<SelectionHolder>(R"(value = { failed = [] })").value, TaskRunSelection::Failed);
}

constexpr const char* kEntry =
    R"({"id":"e1","addonId":"a","addonName":"A","action":"blocked","outcome":"blocked","message":"m","occurredAt":"t"})";

TEST(AddonAuditEntries, ReadWithTheirTexts) {
    EXPECT_EQ(records::from_json<AddonAuditEntry>(kEntry),
              (AddonAuditEntry{"e1", "a", "A", AddonAuditAction::Blocked, AddonAuditOutcome::Blocked, "m", "t"}));
    struct Case {
        const char* text;
        const char* failure;
    } cases[] = {
        {R"({"occurredAt":"t","message":"m","outcome":{"success":null},"action":"httpRequest","addonName":"A","addonId":"a","id":"e","note":1})",
         "read"},
        {R"({"id":"e","addonId":"a","addonName":"A","action":"gitRead","outcome":"success","occurredAt":"t"})",
         "missing field `message`"},
        {R"({"addonName":"A","action":"gitRead","outcome":"success"})", "missing field `id`"},
        {R"({"id":"e","addon_id":"a","addonName":"A","action":"gitRead","outcome":"success","message":"m","occurredAt":"t"})",
         "missing field `addonId`"},
        {R"({"id":"e","addonId":"a","addonName":"A","action":"gitRead","outcome":"Success","message":"m","occurredAt":"t"})",
         "unknown variant `Success`, expected one of `success`, `blocked`, `failed`"},
        {R"({"id":"e","addonId":"a","addonName":"A","action":"success","outcome":"success","message":"m","occurredAt":"t"})",
         "unknown variant `success`, expected one of `imported`, `installed`, `updated`, `rolledBack`, "
         "`permissionsChanged`, `enabled`, `disabled`, `blocked`, `failed`, `recovered`, `quarantined`, `migrated`, "
         "`startupRecovered`, `supportBundleGenerated`, `cacheCleaned`, `removed`, `workspaceRead`, "
         "`workspaceNavigate`, `gitRead`, `fleetRead`, `taskRun`, `stateWrite`, `httpEnvironment`, `httpSecret`, "
         "`httpRequest`, `databaseProfile`, `databaseSecret`, `databaseSchema`, `databaseQuery`, `databaseExport`"},
        {R"({"id":"e","addonId":"a","addonName":"A","action":"gitRead","outcome":null,"message":"m","occurredAt":"t"})",
         "expected value"},
        {R"({"id":"e","addonId":"a","addonName":"A","action":"gitRead","outcome":{"success":1},"message":"m","occurredAt":"t"})",
         "invalid type: integer `1`, expected unit variant AddonAuditOutcome::success"},
        {R"({"id":5,"addonId":"a","addonName":"A","action":"gitRead","outcome":"success","message":"m","occurredAt":"t"})",
         "invalid type: integer `5`, expected a string"},
        {R"({"id":"e","id":"e","addonId":"a","addonName":"A","action":"gitRead","outcome":"success","message":"m","occurredAt":"t"})",
         "duplicate field `id`"},
        {R"(["e","a","A","gitRead","success","m"])", "invalid length 6, expected struct AddonAuditEntry with 7 elements"},
        {R"(["e","a","A","gitRead","success","m","t"])", "read"},
    };
    for (const Case& c : cases) EXPECT_EQ(read_failure<AddonAuditEntry>(c.text), c.failure) << c.text;
    EXPECT_EQ(records::to_json(records::from_json<AddonAuditEntry>(kEntry)), kEntry);
}

TEST(AddonAuditEntries, TheListingGivesTheNewestEntriesAndPassesOverDamagedLines) {
    auto line = [](const char* id, const char* addon) {
        return fmt::format(R"({{"id":"{}","addonId":"{}","addonName":"N","action":"installed","outcome":"success","message":"","occurredAt":"t"}})",
                           id, addon);
    };
    const std::string text = line("1", "a") + "\n" + line("2", "b") + "\r\n\n  \n{\"id\":\"broken\"\n" + line("3", "a") +
                             "\nnot json\n" + line("4", "a") + "\n";
    auto ids = [](const std::vector<AddonAuditEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries) out.push_back(e.id);
        return out;
    };
    EXPECT_EQ(ids(newest_addon_audit_entries(text, std::nullopt, 10)), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(ids(newest_addon_audit_entries(text, std::nullopt, 2)), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(ids(newest_addon_audit_entries(text, std::string("a"), 2)), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(ids(newest_addon_audit_entries(text, std::string("b"), 5)), (std::vector<std::string>{"2"}));
    EXPECT_TRUE(newest_addon_audit_entries(text, std::nullopt, 0).empty());

    test::TempDir dir;
    EXPECT_TRUE(read_addon_audit_log(dir.path() / "audit.jsonl", std::nullopt, 5).empty());
    EXPECT_TRUE(read_addon_audit_log(dir.path(), std::nullopt, 5).empty());  // not a regular file
    test::write_file(dir.path() / "audit.jsonl", text);
    EXPECT_EQ(ids(read_addon_audit_log(dir.path() / "audit.jsonl", std::string("a"), 1)), std::vector<std::string>{"4"});
}

}  // namespace
}  // namespace qm::addons

namespace qm::addons {
namespace {

using addons::value_failure;

constexpr const char* kVersion = R"({"capabilities":[{"configuration":null,"name":"git.read"}],
    "compatibility":{"maximum_qvx_version":"2.0.0","minimum_qvx_version":"1.0.0"},
    "package_request_target":"/p","package_sha256":"ab","published_at":"2026-01-01T00:00:00Z",
    "source":{"path":null,"revision":"r","url":"https://example.invalid/x"},"version":"1.2.3"})";

TEST(CatalogVersionRecords, ReadFromTheParsedPayloadWithTheirTexts) {
    auto version = records::from_value<WebsiteCatalogVersion>(nlohmann::json::parse(kVersion));
    EXPECT_EQ(version.capabilities.at(0).configuration, nullptr);
    EXPECT_EQ(version.source.path, std::nullopt);

    auto with = [](const char* key, nlohmann::json value) {
        nlohmann::json doc = nlohmann::json::parse(kVersion);
        if (value.is_discarded()) doc.erase(key);
        else doc[key] = std::move(value);
        return doc.dump();
    };
    const nlohmann::json drop(nlohmann::json::value_t::discarded);
    struct Case {
        std::string text;
        std::string failure;
    } cases[] = {
        {with("channel", "beta"),
         "unknown field `channel`, expected one of `capabilities`, `compatibility`, `package_request_target`, "
         "`package_sha256`, `published_at`, `source`, `version`"},
        {with("source", nlohmann::json::parse(R"({"revision":"r","url":"u","branch":"main"})")),
         "unknown field `branch`, expected one of `path`, `revision`, `url`"},
        {with("source", nlohmann::json::parse(R"({"revision":"r","url":"u"})")), "read"},
        {with("source", nlohmann::json::parse(R"({"path":"p","url":"u"})")), "missing field `revision`"},
        {with("source", "u"), "invalid type: string \"u\", expected struct WebsiteSource"},
        {with("capabilities", nlohmann::json::array()), "read"},
        {with("capabilities", nlohmann::json::parse(R"([{"name":"x"}])")), "missing field `configuration`"},
        {with("capabilities", nlohmann::json::parse(R"([[{"a":1},"x"]])")), "read"},
        {R"({"version":"1"})", "missing field `capabilities`"},
        {with("compatibility", nlohmann::json::parse(R"(["2.0.0","1.0.0"])")), "read"},
        {with("compatibility", nlohmann::json::parse(R"(["2.0.0"])")),
         "invalid length 1, expected struct WebsiteCompatibility with 2 elements"},
        {with("compatibility", nlohmann::json::parse(R"(["2","1","0"])")),
         "invalid length 3, expected fewer elements in array"},
        {with("compatibility", 2), "invalid type: integer `2`, expected struct WebsiteCompatibility"},
        {with("package_sha256", 5), "invalid type: integer `5`, expected a string"},
        {with("published_at", nullptr), "invalid type: null, expected a string"},
        {with("version", drop), "missing field `version`"},
    };
    for (const Case& c : cases) EXPECT_EQ(value_failure<WebsiteCatalogVersion>(c.text), c.failure) << c.text;

    nlohmann::json doc = nlohmann::json::parse(kVersion);
    doc["compatibility"] = nlohmann::json::parse(R"(["9.0.0","1.0.0"])");
    auto positional = records::from_value<WebsiteCatalogVersion>(doc);
    EXPECT_EQ(positional.compatibility, (WebsiteCompatibility{"9.0.0", "1.0.0"}));
}

}  // namespace
}  // namespace qm::addons
