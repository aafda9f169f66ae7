// The add-on manifest's input-field records (TOML and JSON) and the signed catalog's version
// records (parsed JSON): strict keys, failure texts, positional forms and the written key order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/records/record.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "features/addons/catalog_version_records.hpp"
#include "features/addons/ui_field_records.hpp"

namespace qm::addons {
namespace {

// The `fields` list of a contribution, as a manifest holds it.
struct Fields {
    std::vector<UiField> fields;
};
// Describes Fields to the record reader. The pointer parameter has no name and is never read; it
// only picks this overload by type.
constexpr auto record_fields(const Fields*) {
    using namespace records;
    return record<Fields>("Fields", req("fields", &Fields::fields)).settings_rules();
}

// Returns the reader's message, or an empty string when the text was read without error. Only
// ReadError is caught, so another exception would escape and fail the test instead of passing for
// a message.
std::string toml_failure(const char* text) {
    try {
        (void)records::from_toml_text<Fields>(text);
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The same for parsed JSON and any record type. A mistake in the JSON text itself throws
// nlohmann's own exception, which is not caught here, so a broken test case cannot look like a
// refusal.
template <class T>
std::string value_failure(const char* json_text) {
    try {
        (void)records::from_value<T>(nlohmann::json::parse(json_text));
        return {};
    } catch (const records::ReadError& e) {
        return e.message();
    }
}

// The keys in declared order, as the reader lists them for an unknown field; adding or moving a
// field of UiField changes this text.
constexpr const char* kUiKeys = "one of `id`, `label`, `kind`, `required`, `options`";

TEST(UiFieldRecords, ManifestFailureTexts) {
    // The cases fix which failure is reported first. A table with only a label names `id`, the
    // first missing key in declared order. An unknown key wins over missing ones: `description` is
    // reported although label, kind, required and options are absent too. Keys and variants are
    // matched by exact case, so `Id` and `Select` are unknown. No field has a default: `options`
    // must be written even for a text field.
    const struct {
        const char* toml;
        std::string expected;
    } cases[] = {
        {"[[fields]]\nid = \"a\"\nlabel = \"A\"\nkind = \"text\"\nrequired = true\n", "missing field `options`"},
        {"[[fields]]\nid = \"a\"\nlabel = \"A\"\nkind = \"text\"\noptions = []\n", "missing field `required`"},
        {"[[fields]]\nlabel = \"A\"\n", "missing field `id`"},
        {"[[fields]]\nid = \"a\"\ndescription = \"d\"\n", std::string("unknown field `description`, expected ") + kUiKeys},
        {"[[fields]]\nId = \"a\"\n", std::string("unknown field `Id`, expected ") + kUiKeys},
        {"[[fields]]\nid = \"a\"\nlabel = \"A\"\nkind = \"Select\"\nrequired = true\noptions = []\n",
         "unknown variant `Select`, expected one of `text`, `multiline`, `checkbox`, `select`"},
        {"[[fields]]\nid = \"a\"\nlabel = \"A\"\nkind = \"multi_line\"\nrequired = true\noptions = []\n",
         "unknown variant `multi_line`, expected one of `text`, `multiline`, `checkbox`, `select`"},
        {"[[fields]]\nid = \"a\"\nlabel = \"A\"\nkind = \"select\"\nrequired = true\noptions = [[\"v\"]]\n",
         "invalid length 1, expected struct UiSelectOption with 2 elements"},
        {"[[fields]]\nid = \"a\"\nlabel = \"A\"\nkind = \"select\"\nrequired = true\noptions = [{ value = \"v\", label = \"V\", "
         "hint = \"h\" }]\n",
         "unknown field `hint`, expected `value` or `label`"},
        {"fields = [[\"a\", \"A\", \"text\", true]]\n", "invalid length 4, expected struct UiField with 5 elements"},
        {"[[fields]]\nid = \"a\"\nlabel = \"A\"\nkind = \"text\"\nrequired = \"false\"\noptions = []\n",
         "invalid type: string \"false\", expected a boolean"},
    };
    // The input is printed on failure, since several cases share an expected text.
    for (const auto& c : cases) EXPECT_EQ(toml_failure(c.toml), c.expected) << c.toml;
    // A date-time where a field stands is refused, never read as a field.
    EXPECT_NE(toml_failure("fields = [1979-05-27T07:32:00Z]\n"), "");
}

TEST(UiFieldRecords, TomlAndJsonFormsReadTheSameAndWriteInDeclaredOrder) {
    // The value that all the forms below must produce.
    const UiField select{"env", "Environment", UiFieldKind::select, true, {{"prod", "Production"}, {"dev", "Dev"}}};
    // One option is a positional pair and the other a table with its keys reversed, mixed in one
    // list: both are accepted, and the order of keys in a table does not matter.
    const auto from_toml = records::from_toml_text<Fields>(
        "[[fields]]\nid = \"env\"\nlabel = \"Environment\"\nkind = \"select\"\nrequired = true\n"
        "options = [[\"prod\", \"Production\"], { label = \"Dev\", value = \"dev\" }]\n");
    EXPECT_EQ(from_toml.fields, std::vector<UiField>{select});
    const std::string json = records::to_json(select);
    // Written keys follow the declaration, not the input: the second option was read with label
    // first but is written with value first. Options given as pairs come out as objects.
    EXPECT_EQ(json,
              R"({"id":"env","label":"Environment","kind":"select","required":true,)"
              R"("options":[{"value":"prod","label":"Production"},{"value":"dev","label":"Dev"}]})");
    EXPECT_EQ(records::from_json<UiField>(json), select);
    // A whole field may also be an array, its values in declared order; here the last one is the
    // empty options list.
    EXPECT_EQ(records::from_json<UiField>(R"(["n","Name","multiline",false,[]])"),
              (UiField{"n", "Name", UiFieldKind::multiline, false, {}}));
}

// A complete, valid version record that the tests read as it stands or change in one place. source
// has no `path`, which is optional, and `configuration` is null but present, which is not the same
// as missing.
constexpr const char* kVersion = R"({
  "capabilities": [{"configuration": null, "name": "net"}],
  "compatibility": {"maximum_qvx_version": "2.0.0", "minimum_qvx_version": "1.0.0"},
  "package_request_target": "/pkg/x-1.0.0",
  "package_sha256": "ab12",
  "published_at": "2025-01-01T00:00:00Z",
  "source": {"revision": "abc", "url": "https://git.example/x"},
  "version": "1.0.0"
})";

TEST(CatalogVersionRecords, FailureTexts) {
    // Parses a fresh copy on each call, so one case cannot affect the next.
    auto without = [](const char* key) {
        auto v = nlohmann::json::parse(kVersion);
        v.erase(key);
        return v.dump();
    };
    // Replaces the key if the record has it and adds it otherwise, which is how the unknown field
    // `changelog` gets in.
    auto with = [](const char* key, nlohmann::json value) {
        auto v = nlohmann::json::parse(kVersion);
        v[key] = std::move(value);
        return v.dump();
    };
    // Pairs of input and expected text. nlohmann's braces decide the shape: a list of pairs that
    // begin with a string becomes an object, so {{"name", "n"}} is a map, while one more pair of
    // braces makes it an array holding that map. A short array reports the position of the first
    // value it lacks: an empty source gives 1, not 0, because `path` at position 0 may be absent
    // and `revision` at 1 may not. An overlong array reports its full length, 4.
    const std::string cases[][2] = {
        {with("changelog", "x"),
         "unknown field `changelog`, expected one of `capabilities`, `compatibility`, `package_request_target`, "
         "`package_sha256`, `published_at`, `source`, `version`"},
        {without("published_at"), "missing field `published_at`"},
        {with("compatibility", "1.0"), "invalid type: string \"1.0\", expected struct WebsiteCompatibility"},
        {with("compatibility", {"2.0.0"}), "invalid length 1, expected struct WebsiteCompatibility with 2 elements"},
        {with("source", nlohmann::json::array()), "invalid length 1, expected struct WebsiteSource with 3 elements"},
        {with("source", {nullptr, "abc", "u", "extra"}), "invalid length 4, expected fewer elements in array"},
        {with("source", {{"revision", nullptr}, {"url", "u"}}), "invalid type: null, expected a string"},
        {with("source", {{"revision", "r"}, {"url", "u"}, {"branch", "b"}}),
         "unknown field `branch`, expected one of `path`, `revision`, `url`"},
        {with("capabilities", {{"name", "n"}}), "invalid type: map, expected a sequence"},
        {with("capabilities", {{{"name", "n"}}}), "missing field `configuration`"},
        {with("capabilities", {{{"name", "n"}, {"configuration", 1}, {"scope", "s"}}}),
         "unknown field `scope`, expected `configuration` or `name`"},
        {R"([[], ["2", "1"], "", "", "", [null, "r", "u"]])", "invalid length 6, expected struct WebsiteCatalogVersion with 7 elements"},
    };
    // The type is named explicitly because value_failure cannot deduce it from its argument.
    for (const auto& c : cases) EXPECT_EQ(value_failure<WebsiteCatalogVersion>(c[0].c_str()), c[1]) << c[0];
}

TEST(CatalogVersionRecords, ReadsEveryFormAndKeepsConfigurationUnchanged) {
    const auto v = records::from_value<WebsiteCatalogVersion>(nlohmann::json::parse(kVersion));
    ASSERT_EQ(v.capabilities.size(), 1u);
    // A null configuration is kept as a JSON null; it is neither refused nor replaced by an empty
    // object.
    EXPECT_TRUE(v.capabilities[0].configuration.is_null());
    EXPECT_EQ(v.source, (WebsiteSource{std::nullopt, "abc", "https://git.example/x"}));
    // The maximum comes first, as the keys are declared alphabetically. Both members are strings,
    // so swapping them would still compile.
    EXPECT_EQ(v.compatibility, (WebsiteCompatibility{"2.0.0", "1.0.0"}));

    // Every record is given by position here, down to the capability, whose configuration stands
    // before its name. The sequence is the alphabetical one of the keys.
    const auto positional = records::from_value<WebsiteCatalogVersion>(nlohmann::json::parse(
        R"([[[{"a":[1,true]},"fs"]],["2","1"],"/p","s","t",["sub","r","u"],"1.1"])"));
    // Compared as parsed JSON, so nested arrays and values must come through with their types
    // unchanged.
    EXPECT_EQ(positional.capabilities.at(0).configuration, nlohmann::json::parse(R"({"a":[1,true]})"));
    EXPECT_EQ(positional.source.path, "sub");
    // What was read by position is written as objects with keys. `path` is written here because
    // this source has one.
    EXPECT_EQ(records::to_json(positional),
              R"({"capabilities":[{"configuration":{"a":[1,true]},"name":"fs"}],)"
              R"("compatibility":{"maximum_qvx_version":"2","minimum_qvx_version":"1"},)"
              R"("package_request_target":"/p","package_sha256":"s","published_at":"t",)"
              R"("source":{"path":"sub","revision":"r","url":"u"},"version":"1.1"})");
}

}  // namespace
}  // namespace qm::addons
