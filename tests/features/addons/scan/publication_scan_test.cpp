// The publication scan over package files: one row per finding kind with its place, the
// document rules of JSON and addon.toml, WebAssembly custom sections (nested ones included), the
// report's form, the failures that end the scan, and the patterns at their edges.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error/app_error.hpp"
#include "error_text.hpp"
#include "features/addons/scan/publication_patterns.hpp"
#include "features/addons/scan/publication_scan.hpp"
#include "wasm_sections.hpp"

namespace qm::test {
namespace {

using namespace addons;

std::vector<std::tuple<std::string, std::string, std::string>> findings_of(std::vector<PackageEntry> entries) {
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    for (const auto& f : collect_publication_findings(entries)) out.emplace_back(f.code, f.path, f.location);
    return out;
}

using Rows = std::vector<std::tuple<std::string, std::string, std::string>>;

TEST(PublicationScan, EachFindingKindAtItsPlace) {
    struct Case {
        PackageEntry entry;
        Rows rows;
    };
    const std::vector<Case> cases = {
        {{"dist/app.js.map", "{}\n"}, {{"package.source_map", "dist/app.js.map", "archive path"}}},
        {{"dist/app.JS.MAP", "x\n//# sourceMappingURL=app.js.map\n"},
         {{"package.source_map", "dist/app.JS.MAP", "archive path"},
          {"package.source_map_reference", "dist/app.JS.MAP", "UTF-8 payload line 2"}}},
        {{"lib/tool.pdb", std::string("\xff\xfe", 2)}, {{"package.debug_symbol", "lib/tool.pdb", "archive path"}}},
        {{"Assets/Thumbs.db", ""}, {{"package.private_metadata", "Assets/Thumbs.db", "archive path"}}},
        {{".git/.env", ""}, {{"package.private_metadata", ".git/.env", "archive path"}}},
        {{"config/.env.local", ""}, {{"package.private_metadata", "config/.env.local", "archive path"}}},
        {{"docs/id_rsa.pub", ""}, {}},
        {{"notes.txt", "C:\\Users\\ana\\build\\x\n"},
         {{"package.absolute_build_path", "notes.txt", "text line 1"}, {"package.local_username", "notes.txt", "text line 1"}}},
        {{"notes.txt", "ok\r\npassword: hunter2hunter2\r\n"}, {{"package.secret", "notes.txt", "text line 2"}}},
        {{"keys.md", "-----BEGIN OPENSSH PRIVATE KEY-----\n"}, {{"package.secret", "keys.md", "text line 1"}}},
        {{"ci.yml", "key: AKIAIOSFODNN7EXAMPLE\ntoken: ghp_" + std::string(36, 'a') + "\n"},
         {{"package.secret", "ci.yml", "text line 1"}, {"package.secret", "ci.yml", "text line 2"}}},
        {{"data.json", R"({"password":"x","count":{"password":3},"build_path":"/home/ana/src","list":["sk-)" + std::string(24, 'b') + R"("]})"},
         {{"package.absolute_build_path", "data.json", "document.build_path line 1"},
          {"package.local_username", "data.json", "document.build_path line 1"},
          {"package.private_metadata", "data.json", "document.build_path"},
          {"package.secret", "data.json", "document.list[0] line 1"},
          {"package.secret", "data.json", "document.password"}}},
        {{"signature.bundle.json", R"({"Signature":{"password":"abc"},"keyId":"k"})"}, {}},
        {{"Signature.Bundle.JSON", R"({"signature":{"password":"abc"}})"},
         {{"package.secret", "Signature.Bundle.JSON", "document.signature.password"}}},
        {{"addon.toml", "id = \"x\"\n[private]\nsource_root = \"/builds/x\"\n"},
         {{"package.absolute_build_path", "addon.toml", "document.private.source_root line 1"},
          {"package.private_metadata", "addon.toml", "document.private.source_root"}}},
        {{"ADDON.TOML", "password = \"abcdefghij\"\n"}, {{"package.secret", "ADDON.TOML", "text line 1"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(findings_of({c.entry}), c.rows) << c.entry.path;
}

TEST(PublicationScan, WebAssemblyCustomSectionsNestedOnesIncluded) {
    const std::string module = core_module(custom_section("name", "f") + wasm_section(1, std::string("\x00", 1)) +
                                           custom_section("target_features", "password=abcdefghij"));
    const std::string inner = component(custom_section("component-name", "") + custom_section("my.source_map", ""));
    const std::string binary =
        component(custom_section("producers", "language C /home/ana/x") + wasm_section(1, module) +
                  wasm_section(4, inner) + custom_section(".debug_info", "") + custom_section("component-type", "secret: abcdefghijk"));
    EXPECT_EQ(findings_of({{"component.wasm", binary}}),
              (Rows{{"package.absolute_build_path", "component.wasm", "WebAssembly custom section 1 'producers' data line 1"},
                    {"package.local_username", "component.wasm", "WebAssembly custom section 1 'producers' data line 1"},
                    {"wasm.debug_custom_section", "component.wasm", "WebAssembly custom section 2 'name'"},
                    {"wasm.debug_custom_section", "component.wasm", "WebAssembly custom section 4 'component-name'"},
                    {"wasm.debug_custom_section", "component.wasm", "WebAssembly custom section 6 '.debug_info'"},
                    {"wasm.private_custom_section", "component.wasm", "WebAssembly custom section 1 'producers'"},
                    {"wasm.private_custom_section", "component.wasm", "WebAssembly custom section 5 'my.source_map'"}}));
    // Stripped of its custom sections, the same component passes.
    const std::string stripped = strip_custom_sections(binary);
    EXPECT_LT(stripped.size(), binary.size());
    EXPECT_EQ(error_of([&] { publication_scan(std::vector<PackageEntry>{{"component.wasm", stripped}}); }), "no error");

    const std::vector<std::pair<std::string, std::string>> broken = {
        {"not wasm", "magic header not detected"},
        {component(wasm_section(1, "\0asm")), "magic header not detected"},
        {component(std::string("\x01\x05", 2)), "section size out of bounds at offset 8"},
        {component(std::string("\x63\x00", 2)), "malformed section id 99 at offset 8"},
    };
    for (const auto& [bytes, why] : broken)
        EXPECT_EQ(error_of([&] { publication_scan(std::vector<PackageEntry>{{"c.wasm", bytes}}); }),
                  "invalid argument: extension publication scan could not parse WebAssembly payload c.wasm: " + why);
}

TEST(PublicationScan, TheReportListsEachFindingOnceAndFailuresWinOverFindings) {
    const std::vector<PackageEntry> one = {{"a.map", ""}, {"a.map", ""}};
    EXPECT_EQ(error_of([&] { publication_scan(one); }),
              "invalid argument: extension publication scan rejected 1 unsafe finding\n- [package.source_map] a.map "
              "(archive path): Production source maps are not allowed in published extensions. Remediation: Exclude "
              "source maps from the production package and retain them in private build evidence.");
    const std::vector<PackageEntry> two = {{"a.map", ""}, {"b.pdb", ""}};
    EXPECT_TRUE(error_of([&] { publication_scan(two); }).starts_with("invalid argument: extension publication scan rejected 2 unsafe findings\n- [package.debug_symbol] b.pdb"));
    EXPECT_EQ(error_of([] { publication_scan({}); }), "no error");

    const std::vector<std::pair<std::vector<PackageEntry>, std::string>> failures = {
        {{{"a.map", ""}, {"notes.txt", "\xff"}}, "invalid argument: extension publication scan requires UTF-8 text in notes.txt"},
        {{{"addon.toml", "\xff"}}, "invalid argument: addon.toml must be UTF-8"},
    };
    for (const auto& [entries, text] : failures) EXPECT_EQ(error_of([&] { publication_scan(entries); }), text);
    EXPECT_TRUE(error_of([] { publication_scan(std::vector<PackageEntry>{{"x.json", "{"}}); })
                    .starts_with("invalid argument: extension publication scan could not parse x.json as JSON: "));
    EXPECT_EQ(app_error_of([] { publication_scan(std::vector<PackageEntry>{{"addon.toml", "id = "}}); }).kind(),
              ErrorKind::TomlDe);
    // Bytes that are not UTF-8 in a file of no text kind are not examined.
    EXPECT_EQ(error_of([] { publication_scan(std::vector<PackageEntry>{{"image.png", "\x89PNG\xff"}}); }), "no error");
}

TEST(PublicationPatterns, KeysValuesAndPathsAtTheirEdges) {
    for (const char* key : {"API_KEY", "api-key", "Access_Token", "clientSecret", "PASSWORD", "private_key"})
        EXPECT_TRUE(secret_key_pattern().matches(key)) << key;
    for (const char* key : {"apiKeyId", "my_password", "password\n"}) EXPECT_FALSE(secret_key_pattern().matches(key)) << key;
    for (const char* key : {"buildPath", "Source-Root", "LOCAL_USERNAME"})
        EXPECT_TRUE(private_metadata_key_pattern().matches(key)) << key;
    EXPECT_FALSE(private_metadata_key_pattern().matches("build_paths"));

    EXPECT_TRUE(secret_value_pattern().matches("password: 12345678"));
    EXPECT_FALSE(secret_value_pattern().matches("password: 1234567"));
    EXPECT_TRUE(secret_value_pattern().matches("ACCESS-TOKEN=abcdefgh"));
    EXPECT_TRUE(secret_value_pattern().matches("my_accesstoken=abcdefgh"));
    EXPECT_FALSE(secret_value_pattern().matches("token=abcdefghijkl"));
    EXPECT_TRUE(secret_value_pattern().matches("x glpat-" + std::string(20, 'Z') + " y"));
    EXPECT_FALSE(secret_value_pattern().matches("AKIAIOSFODNN7EXAMPL"));

    for (const char* line : {"/home/x", " /home/x", "\"/home/x", "'/home/x", "(/home/x", "=/home/x", "c:/tmp",
                             "\\\\server\\share", "\xe2\x80\x83/builds/x"})
        EXPECT_TRUE(absolute_path_pattern().matches(line)) << line;
    EXPECT_FALSE(absolute_path_pattern().matches("./home/x"));
    for (const char* line : {"/Users/ana", "at /home/ana/src", "d:\\Documents and Settings\\ana", "C:/users/ana/"})
        EXPECT_TRUE(user_path_pattern().matches(line)) << line;
    EXPECT_FALSE(user_path_pattern().matches("/home/"));
}

}  // namespace
}  // namespace qm::test
