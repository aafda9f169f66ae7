// The add-on registry file and the catalog sequence-floor files: their exact bytes, how they
// read back from real files, what a stored add-on tolerates and what the documents refuse, and
// the lifecycle record an update or rollback changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "core/records/record.hpp"
#include "core/records/store.hpp"
#include "features/addons/catalog_floor_records.hpp"
#include "features/addons/registry_document_records.hpp"
#include "git_repo.hpp"
#include "python_json.hpp"
#include "read_failure.hpp"
#include "temp_env.hpp"
#include "text.hpp"

namespace qm::addons {
namespace {

using test::json_read_failure;

// A commit of a repository with 64-digit object names, as a manifest's source names it.
std::string sha256_commit(const std::filesystem::path& dir) {
    // The sha256 object format makes git name objects with 64 hex digits instead of the usual 40.
    // The command also creates dir, so the caller needs no directory beforehand.
    test::run_command({"git", "init", "-q", "--object-format=sha256", dir.string()});
    // The identity is passed with -c so the commit does not depend on the git configuration of the
    // machine, and --allow-empty is needed because nothing has been added to the new repository.
    auto r = test::run_command({"git", "-c", "user.name=Q", "-c", "user.email=q@example.test", "commit", "-q",
                                "--allow-empty", "-m", "source"},
                               dir);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // rev-parse ends its output with a line feed, which has to go before the name can stand inside
    // a JSON string.
    return test::trimmed(test::run_command({"git", "rev-parse", "HEAD"}, dir).out);
}

// Builds a manifest in which only the id and the commit vary. The expected text further down
// spells out these same values, so a change here has to be made there too.
AddonManifest manifest(std::string id, std::string commit) {
    AddonManifest m;
    m.schema_version = "1.0.0";
    m.id = id;
    m.name = "Tool";
    m.version = "1.2.0";
    m.publisher_id = "com.example";
    m.description = "Checks things.";
    m.compatibility = {"1.0.0", "1.0.0"};
    m.entry_component = "component.wasm";
    m.platforms = {SupportedPlatform::Linux};
    m.capabilities = {{CapabilityId::WorkspaceRead, true, {}}};
    // The command id is derived from the add-on's id, so "com.example.alpha" declares
    // "com.example.alpha.scan". The capability it requires is the one declared on the line above.
    m.commands = {{id + ".scan", "Scan", "Scans.", true, {CapabilityId::WorkspaceRead},
                   WorkspaceSource{"files", {"src/**"}}}};
    // The last use of commit, so it can be moved; id is copied throughout because several fields
    // need it.
    m.source = {"https://example.test/tool", ".", std::move(commit)};
    m.license = {"MIT", "LICENSE"};
    m.privacy_url = "https://example.test/privacy";
    m.support_url = "https://example.test/support";
    m.files = {{"component.wasm", std::string(64, 'c')}};
    return m;
}

// A disabled entry with no failure, package or rollback set. Tests switch these on where they need
// them, so what is left unset here also shows how an absent value is written.
AddonRegistryEntry entry(std::string id, std::string commit) {
    AddonRegistryEntry e;
    e.id = id;
    // The manifest gets the same id as the entry, and the path on the next line repeats the id and
    // the manifest's version 1.2.0.
    e.manifest = manifest(id, std::move(commit));
    e.manifest_path = "/x/installed/" + id + "/1.2.0/addon.toml";
    e.state = AddonState::Disabled;
    e.approved_capabilities = {CapabilityId::WorkspaceRead};
    // The empty last value is the reason, which an add-on found compatible does not have; it is
    // written as null rather than left out.
    e.compatibility = {true, "1.0.0", SupportedPlatform::Linux, std::nullopt};
    e.installed_at = "2025-01-31T12:00:00.000Z";
    e.updated_at = "2025-02-01T08:30:00.000Z";
    return e;
}

TEST(RegistryDocument, EmptyFileIsThreeLinesWithoutAFinalLineFeed) {
    // An empty list stays on one line as [], so the document has three lines, and nothing follows
    // the closing brace.
    EXPECT_EQ(write_registry_document({}), "{\n  \"addons\": []\n}");
    // Reading is more lenient than writing: a line feed after the closing brace is accepted.
    EXPECT_EQ(parse_registry_document("{\n  \"addons\": []\n}\n"), RegistryDocument{});
}

TEST(RegistryDocument, FullFileHasItsExactBytesAndReadsBackFromDisk) {
    test::TempEnv env;
    const std::string commit = sha256_commit(env.root() / "source");
    // Stops the test here when git gave no 64-digit name, for instance an empty one after a failed
    // command, instead of letting the long text comparisons below fail.
    ASSERT_EQ(commit.size(), 64u);

    // The plain case: no hold, no failure, no package and no migrations. In the text the missing
    // failure appears as null, while the catalogHold and package keys are absent.
    StoredAddon imported{entry("com.example.alpha", commit), AddonOrigin::ImportedManifest, std::nullopt,
                         new_lifecycle_metadata("1.2.0")};
    // The counterpart with every optional part present: a hold, one recorded migration from 1.1.0
    // to 1.2.0 and, set below, a failure, a package and a rollback.
    StoredAddon installed{entry("com.example.beta", commit), AddonOrigin::InstalledPackage, CatalogHold{true},
                          {1, "1.2.0", {{"1.1.0", "1.2.0", "2025-02-01T08:30:00.000Z"}}}};
    installed.entry.state = AddonState::Blocked;
    installed.entry.failure = AddonFailure{"interrupted_runtime_session", "Stopped.", true, "2025-02-01T08:00:00.000Z"};
    // The two digests use different letters so that a swap of packageDigest and contentDigest
    // would show in the text.
    installed.entry.package = AddonPackageMetadata{std::string(64, 'a'), std::string(64, 'b'), PackageTrust::Signed,
                                                   "release-2025"};
    installed.entry.rollback_available = true;
    const RegistryDocument doc{{imported, installed}};
    const std::string text = write_registry_document(doc);

    // Kept apart from the rest of the entry because it is the deepest part of the layout. The
    // indentation already counts the levels around it: document, list, add-on and entry put the
    // manifest key at eight spaces.
    const std::string alpha_manifest_lines =
        "        \"manifest\": {\n"
        "          \"schemaVersion\": \"1.0.0\",\n"
        "          \"id\": \"com.example.alpha\",\n"
        "          \"name\": \"Tool\",\n"
        "          \"version\": \"1.2.0\",\n"
        "          \"publisherId\": \"com.example\",\n"
        "          \"description\": \"Checks things.\",\n"
        "          \"compatibility\": {\n"
        "            \"minimumHostApi\": \"1.0.0\",\n"
        "            \"maximumHostApi\": \"1.0.0\"\n"
        "          },\n"
        "          \"entryComponent\": \"component.wasm\",\n"
        "          \"platforms\": [\n"
        "            \"linux\"\n"
        "          ],\n"
        "          \"capabilities\": [\n"
        "            {\n"
        "              \"id\": \"workspace.read\",\n"
        "              \"required\": true,\n"
        "              \"scopes\": []\n"
        "            }\n"
        "          ],\n"
        "          \"commands\": [\n"
        "            {\n"
        "              \"id\": \"com.example.alpha.scan\",\n"
        "              \"title\": \"Scan\",\n"
        "              \"description\": \"Scans.\",\n"
        "              \"acceptsInput\": true,\n"
        "              \"requiredCapabilities\": [\n"
        "                \"workspace.read\"\n"
        "              ],\n"
        "              \"workspaceSource\": {\n"
        "                \"argument\": \"files\",\n"
        "                \"include\": [\n"
        "                  \"src/**\"\n"
        "                ]\n"
        "              }\n"
        "            }\n"
        "          ],\n"
        "          \"uiContributions\": [],\n"
        "          \"source\": {\n"
        "            \"repositoryUrl\": \"https://example.test/tool\",\n"
        "            \"repositoryPath\": \".\",\n"
        "            \"commit\": \"" + commit + "\"\n"
        "          },\n"
        "          \"license\": {\n"
        "            \"spdx\": \"MIT\",\n"
        "            \"file\": \"LICENSE\"\n"
        "          },\n"
        "          \"privacyUrl\": \"https://example.test/privacy\",\n"
        "          \"supportUrl\": \"https://example.test/support\",\n"
        "          \"files\": [\n"
        "            {\n"
        "              \"path\": \"component.wasm\",\n"
        "              \"sha256\": \"" + std::string(64, 'c') + "\"\n"
        "            }\n"
        "          ]\n"
        "        },\n";
    // The whole first add-on without the comma after it, since that comma belongs to the list and
    // is added in the check below. The key enabled is written as false beside the state disabled,
    // though entry() sets only the state.
    const std::string alpha =
        "    {\n"
        "      \"entry\": {\n"
        "        \"id\": \"com.example.alpha\",\n" +
        alpha_manifest_lines +
        "        \"manifestPath\": \"/x/installed/com.example.alpha/1.2.0/addon.toml\",\n"
        "        \"state\": \"disabled\",\n"
        "        \"enabled\": false,\n"
        "        \"approvedCapabilities\": [\n"
        "          \"workspace.read\"\n"
        "        ],\n"
        "        \"compatibility\": {\n"
        "          \"compatible\": true,\n"
        "          \"hostApiVersion\": \"1.0.0\",\n"
        "          \"currentPlatform\": \"linux\",\n"
        "          \"reason\": null\n"
        "        },\n"
        "        \"failure\": null,\n"
        "        \"installedAt\": \"2025-01-31T12:00:00.000Z\",\n"
        "        \"updatedAt\": \"2025-02-01T08:30:00.000Z\",\n"
        "        \"rollbackAvailable\": false\n"
        "      },\n"
        "      \"origin\": \"importedManifest\",\n"
        "      \"lifecycle\": {\n"
        "        \"stateSchemaVersion\": 1,\n"
        "        \"activeExtensionVersion\": \"1.2.0\",\n"
        "        \"migrations\": []\n"
        "      }\n"
        "    }";
    // Fixes the file from its first byte through the first add-on and into the opening of the
    // second, which also proves that the add-ons keep the order they were given in.
    ASSERT_TRUE(text.starts_with("{\n  \"addons\": [\n" + alpha + ",\n    {\n")) << text;
    // The second add-on: the same manifest lines for its own id, then the parts the first lacks.
    const std::string beta_tail =
        "        \"failure\": {\n"
        "          \"code\": \"interrupted_runtime_session\",\n"
        "          \"message\": \"Stopped.\",\n"
        "          \"recoverable\": true,\n"
        "          \"occurredAt\": \"2025-02-01T08:00:00.000Z\"\n"
        "        },\n"
        "        \"package\": {\n"
        "          \"packageDigest\": \"" + std::string(64, 'a') + "\",\n"
        "          \"contentDigest\": \"" + std::string(64, 'b') + "\",\n"
        "          \"trust\": \"signed\",\n"
        "          \"signerKeyId\": \"release-2025\"\n"
        "        },\n"
        "        \"installedAt\": \"2025-01-31T12:00:00.000Z\",\n"
        "        \"updatedAt\": \"2025-02-01T08:30:00.000Z\",\n"
        "        \"rollbackAvailable\": true\n"
        "      },\n"
        "      \"origin\": \"installedPackage\",\n"
        "      \"catalogHold\": {\n"
        "        \"resumeEnabled\": true\n"
        "      },\n"
        "      \"lifecycle\": {\n"
        "        \"stateSchemaVersion\": 1,\n"
        "        \"activeExtensionVersion\": \"1.2.0\",\n"
        "        \"migrations\": [\n"
        "          {\n"
        "            \"fromVersion\": \"1.1.0\",\n"
        "            \"toVersion\": \"1.2.0\",\n"
        "            \"migratedAt\": \"2025-02-01T08:30:00.000Z\"\n"
        "          }\n"
        "        ]\n"
        "      }\n"
        "    }\n"
        "  ]\n"
        "}";
    // Fixes the bytes from the second add-on's failure to the end of the file, including the
    // missing final line feed. The stretch between the two checks is left to the next two
    // expectations.
    EXPECT_TRUE(text.ends_with(beta_tail)) << text;
    // The first add-on is disabled, so this line can only come from the second one.
    EXPECT_NE(text.find("        \"state\": \"blocked\",\n"), std::string::npos);
    // The same layout as python3's indent=2 writer, independently.
    EXPECT_EQ(text, test::python_pretty(records::to_json(doc)));

    // Writes and reads through the store functions rather than comparing strings in memory.
    // Equality of the whole document then shows that the absent parts of the first add-on come
    // back absent and those of the second come back whole.
    const auto path = env.root() / "registry.json";
    records::atomic_replace(path, text);
    EXPECT_EQ(parse_registry_document(*records::read_store_file(path)), doc);
}

TEST(RegistryDocument, StoredAddonsTolerateWhatTheDocumentRefuses) {
    // The entry is valid in every case, so each result depends on what follows it. A 40-digit
    // commit is used here, which reads as well as the 64-digit one above.
    const std::string e = records::to_json(entry("com.example.alpha", std::string(40, 'f')));
    // Puts rest directly after the entry's value, so a rest that is not empty has to begin with a
    // comma. With an empty rest the add-on holds its entry alone and the origin is reported
    // missing.
    auto stored = [&](const std::string& rest) { return R"({"addons":[{"entry":)" + e + rest + "}]}"; };
    // A failure of "read" means the text was accepted. Unknown keys pass only beside the entry;
    // inside the hold, the lifecycle or the document itself they are refused. The number
    // 4294967296 is one more than a u32 can hold, and it is reported as soon as it is read, before
    // the reader gets to the end of the text.
    struct Case {
        std::string text;
        std::string failure;
    } cases[] = {
        {stored(R"(,"origin":"importedManifest")"), "read"},
        {stored(R"(,"origin":"importedManifest","note":{"any":[1]})"), "read"},
        {stored(R"(,"origin":"importedManifest","catalogHold":null)"), "read"},
        {stored(R"(,"origin":{"installedPackage":null})"), "read"},
        {stored(R"(,"origin":"InstalledPackage")"),
         "unknown variant `InstalledPackage`, expected one of `builtinDiagnostics`, `importedManifest`, "
         "`installedPackage`"},
        {stored(R"(,"origin":"importedManifest","origin":"importedManifest")"), "duplicate field `origin`"},
        {stored(""), "missing field `origin`"},
        {stored(R"(,"origin":"importedManifest","catalogHold":{})"), "missing field `resumeEnabled`"},
        {stored(R"(,"origin":"importedManifest","catalogHold":{"resumeEnabled":true,"until":1})"),
         "unknown field `until`, expected `resumeEnabled`"},
        {stored(R"(,"origin":"importedManifest","lifecycle":{"stateSchemaVersion":1,"activeExtensionVersion":"1",)"
                R"("migrations":[],"x":1})"),
         "unknown field `x`, expected one of `stateSchemaVersion`, `activeExtensionVersion`, `migrations`"},
        {stored(R"(,"origin":"importedManifest","lifecycle":{"stateSchemaVersion":4294967296)"),
         "invalid value: integer `4294967296`, expected u32"},
        {R"({"addons":[],"version":2})", "unknown field `version`, expected `addons`"},
        {R"({"addons":[],"addons":[]})", "duplicate field `addons`"},
        {R"({})", "missing field `addons`"},
        {R"({"addons":[]} {})", "trailing characters"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_read_failure<RegistryDocument>(c.text), c.failure) << c.text;

    // No hold, absent or null, reads alike and is left out when written; no lifecycle reads as
    // the default record and is written; an unknown key is gone.
    const auto absent = parse_registry_document(stored(R"(,"origin":"importedManifest","note":1)"));
    const auto null = parse_registry_document(stored(R"(,"origin":"importedManifest","catalogHold":null)"));
    EXPECT_EQ(absent, null);
    EXPECT_EQ(absent.addons.at(0).lifecycle, AddonLifecycleMetadata{});
    // Both sides are compact JSON, and the entry inside stored() came from the same writer, so
    // this compares bytes: the entry is unchanged, the note is gone, and the lifecycle appears
    // with schema 0 and an empty version.
    EXPECT_EQ(records::to_json(absent), stored(R"(,"origin":"importedManifest","lifecycle":)"
                                               R"({"stateSchemaVersion":0,"activeExtensionVersion":"","migrations":[]})"));
}

TEST(AddonLifecycle, EachVersionChangeIsRecordedOnceKeepingTheNewest32) {
    auto lifecycle = AddonLifecycleMetadata{};
    // The version already active: nothing recorded, but the schema is now 1.
    EXPECT_FALSE(record_lifecycle_version(lifecycle, "", "t0"));
    EXPECT_EQ(lifecycle, (AddonLifecycleMetadata{1, "", {}}));
    EXPECT_EQ(new_lifecycle_metadata("1.0.0"), (AddonLifecycleMetadata{1, "1.0.0", {}}));

    lifecycle = new_lifecycle_metadata("1.0.0");
    // The return value tells whether a migration was added. Its from version is taken from the
    // active version, which then moves on to the new one.
    EXPECT_TRUE(record_lifecycle_version(lifecycle, "1.1.0", "t1"));
    EXPECT_FALSE(record_lifecycle_version(lifecycle, "1.1.0", "t2"));
    EXPECT_TRUE(record_lifecycle_version(lifecycle, "1.0.0", "t3"));  // a rollback is a change too
    // Two records for three calls: the repeated 1.1.0 left no trace, so the time t2 appears
    // nowhere.
    EXPECT_EQ(lifecycle.migrations,
              (std::vector<AddonMigrationRecord>{{"1.0.0", "1.1.0", "t1"}, {"1.1.0", "1.0.0", "t3"}}));
    // Adds 39 changes to the 2 already there, 41 in all. With 32 kept, the oldest 9 fall out: the
    // two above and those to 2.2 through 2.8, which leaves the change to 2.9 in front.
    for (int i = 2; i <= 40; ++i) record_lifecycle_version(lifecycle, "2." + std::to_string(i), "t");
    ASSERT_EQ(lifecycle.migrations.size(), kLifecycleMigrationLimit);
    EXPECT_EQ(lifecycle.migrations.front().to_version, "2.9");
    // The last change starts from 2.39, so dropping old records does not disturb the chain from
    // one version to the next.
    EXPECT_EQ(lifecycle.migrations.back().from_version, "2.39");
    EXPECT_EQ(lifecycle.migrations.back().to_version, "2.40");
    EXPECT_EQ(lifecycle.active_extension_version, "2.40");
}

}  // namespace
}  // namespace qm::addons

namespace qm::addons {
namespace {

using test::json_read_failure;

// Two different fill digits, so that swapping the catalog identity and the trust identity would
// change both the text and the directory path below.
const std::string kIdentity(64, '1');
const std::string kTrust(64, '2');

TEST(CatalogFloor, FileNamedBySequenceWithSignersSortedAndEveryKeyWritten) {
    // The sequence is padded with zeros to 20 digits, the length of the largest 64-bit value, so
    // names sorted as text are also in sequence order.
    EXPECT_EQ(floor_file_name(42), "00000000000000000042.json");
    EXPECT_EQ(floor_file_name(7), "00000000000000000007.json");
    EXPECT_EQ(floor_file_name(0), "00000000000000000000.json");
    // The largest u64 fills all 20 digits and gets no padding.
    EXPECT_EQ(floor_file_name(18446744073709551615ull), "18446744073709551615.json");

    test::TempEnv env;
    const std::string catalog = R"({"data":{"sequence":42},"signature":{}})";
    // The sequence is passed beside the catalog text and matches the one inside it. The signers
    // are given with zeta first so that the sorted order in the file is not just the order of
    // input.
    const auto record = new_floor_record(catalog, 42, kIdentity, kTrust,
                                         {{"zeta", "WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlo="},
                                          {"alpha", "QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUE="}});
    EXPECT_EQ(base64::decode(record.signed_catalog), catalog);
    // The digest is taken over the catalog's own bytes, not over the base64 form that the record
    // stores.
    EXPECT_EQ(record.catalog_sha256, digest::sha256_hex(catalog));
    const std::string text = write_floor_record(record);
    // The keys stand in alphabetical order at both levels, and as with the registry there is no
    // final line feed.
    EXPECT_EQ(text, "{\n"
                    "  \"catalogIdentity\": \"" + kIdentity + "\",\n"
                    "  \"catalogSha256\": \"" + digest::sha256_hex(catalog) + "\",\n"
                    "  \"schema\": \"qvx.extension.catalog-sequence-floor\",\n"
                    "  \"schemaVersion\": 1,\n"
                    "  \"sequence\": 42,\n"
                    "  \"signedCatalog\": \"" + base64::encode(catalog) + "\",\n"
                    "  \"trustIdentity\": \"" + kTrust + "\",\n"
                    "  \"trustedSigners\": {\n"
                    "    \"alpha\": \"QUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUE=\",\n"
                    "    \"zeta\": \"WlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlpaWlo=\"\n"
                    "  }\n"
                    "}");
    const auto dir = env.root() / "catalog" / "sequence-floors" / kIdentity / kTrust;
    std::filesystem::create_directories(dir);
    // The file is written under the name computed from the record and read back below under the
    // literal name, which ties the two together.
    records::atomic_replace(dir / floor_file_name(record.sequence), text);
    EXPECT_EQ(parse_floor_record(*records::read_store_file(dir / "00000000000000000042.json")), record);

    auto top = record;
    // The largest u64 has to survive writing and reading digit for digit; a reader that went
    // through a double would round it up to 18446744073709551616.
    top.sequence = 18446744073709551615ull;
    EXPECT_EQ(parse_floor_record(write_floor_record(top)).sequence, top.sequence);
}

TEST(CatalogFloor, RecordsRefuseEverythingButTheirEightKeys) {
    // The head ends with a comma and the tail begins with a key, so each middle passed to with()
    // has to end with a comma of its own.
    const std::string head = R"({"catalogIdentity":"c","catalogSha256":"d","schema":"s",)";
    const std::string tail = R"("signedCatalog":"e30=","trustIdentity":"t","trustedSigners":{}})";
    auto with = [&](const std::string& middle) { return head + middle + tail; };
    // Numbers have to be written as integers: 1.0 and 7e0 are refused although their values are
    // whole, and the message shows 7e0 as 7.0. Negative and oversized integers are reported as
    // invalid values instead of invalid types. The last two cases spell out their own ending
    // because the shared tail would supply the trustedSigners they need to leave out or replace.
    struct Case {
        std::string text;
        std::string failure;
    } cases[] = {
        {with(R"("schemaVersion":1,"sequence":7,)"), "read"},
        {with(R"("schemaVersion":"1","sequence":7,)"), "invalid type: string \"1\", expected u32"},
        {with(R"("schemaVersion":1.0,"sequence":7,)"), "invalid type: floating point `1.0`, expected u32"},
        {with(R"("schemaVersion":-1,"sequence":7,)"), "invalid value: integer `-1`, expected u32"},
        {with(R"("schemaVersion":4294967296,"sequence":7,)"), "invalid value: integer `4294967296`, expected u32"},
        {with(R"("schemaVersion":1,"sequence":7e0,)"), "invalid type: floating point `7.0`, expected u64"},
        {with(R"("schemaVersion":1,"sequence":-7,)"), "invalid value: integer `-7`, expected u64"},
        {with(R"("schemaVersion":1,"sequence":7,"note":"x",)"),
         "unknown field `note`, expected one of `catalogIdentity`, `catalogSha256`, `schema`, `schemaVersion`, "
         "`sequence`, `signedCatalog`, `trustIdentity`, `trustedSigners`"},
        {with(R"("schemaVersion":1,"sequence":7,"sequence":8,)"), "duplicate field `sequence`"},
        {head + R"("schemaVersion":1,"sequence":7,"signedCatalog":"e30=","trustIdentity":"t"})",
         "missing field `trustedSigners`"},
        {head + R"("schemaVersion":1,"sequence":7,"signedCatalog":"e30=","trustIdentity":"t","trustedSigners":[]})",
         "invalid type: sequence, expected a map"},
    };
    for (const auto& c : cases) EXPECT_EQ(json_read_failure<CatalogSequenceFloorRecord>(c.text), c.failure) << c.text;

    // A key id given twice keeps its last key, and the map is written once, sorted.
    const auto r = parse_floor_record(head + R"("schemaVersion":1,"sequence":7,"signedCatalog":"e30=",)"
                                             R"("trustIdentity":"t","trustedSigners":{"b":"1","a":"x","a":"y"}})");
    // Unlike the record's own fields, where a second sequence is an error, keys inside the signers
    // map may repeat: "a" is read as "x" and then replaced by "y".
    EXPECT_EQ(r.trusted_signers, (std::map<std::string, std::string>{{"a", "y"}, {"b", "1"}}));
    EXPECT_TRUE(write_floor_record(r).ends_with("\"trustedSigners\": {\n    \"a\": \"y\",\n    \"b\": \"1\"\n  }\n}"));
}

}  // namespace
}  // namespace qm::addons
