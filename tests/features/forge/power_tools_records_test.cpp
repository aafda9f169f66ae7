/*
 * Checks how the forge tool settings are read from TOML, written back and kept on disk. The record
 * tests only turn text into a store and back, while the store tests load, change and save inside a
 * temporary configuration folder. The loaded store is remembered by the process, so it is
 * forgotten around every test that touches the disk and again wherever a fresh read is wanted.
 * Together they fix the rule that a file which can't be read or a save which fails must not cost
 * the user the old contents.
 */
#include "features/forge/power_tools_records.hpp"

#include "core/error/app_error.hpp"
#include "core/records/record.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm::forge;
using qm::state::ForgeKind;
using qm::test::read_file;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

// This gives the reader's message, or "ok" if the text is accepted. Only ReadError is caught, so
// an error of another type fails the test instead of passing for a message.
std::string failure_of(const std::string& doc) {
    try {
        (void)qm::records::from_toml_text<ForgePowerToolsStore>(doc);
    } catch (const qm::records::ReadError& e) {
        return e.message();
    }
    return "ok";
}

// The folder is created before the constructor forgets the store, and the destructor forgets it
// while the folder still exists, so no settings remembered from one folder are seen in the next.
struct Fresh {
    TempEnv env;
    Fresh() { forget_forge_tools_store(); }
    ~Fresh() { forget_forge_tools_store(); }
    fs::path file() const { return env.program_config_dir() / "forge-tools.toml"; }
    fs::path legacy() const { return env.program_config_dir() / "d9o_forge.toml"; }
};

// The provider is left out on purpose. The text ends inside the open [[saved_queries]] entry, so a
// test can append a provider line and have it belong to this query.
const std::string kQuery = "[[saved_queries]]\nid = \"q-1\"\nname = \"n\"\nquery = \"{ viewer }\"\nvariables = \"\"\n";

}  // namespace

TEST(ForgeToolsRecords, BadValuesFailTheWholeFileWithTheReadersText) {
    // One bad value rejects the whole document; nothing is replaced by a default. Provider names
    // are case-sensitive, and a query written as a plain array must have all five elements, so
    // four are reported as a wrong length.
    const struct {
        std::string doc;
        std::string error;
    } cases[] = {
        {kQuery, "missing field `provider`"},
        {"[[saved_queries]]\nid = \"q\"\nprovider = \"github\"\n", "missing field `name`"},
        {kQuery + "provider = \"GitHub\"\n",
         "unknown variant `GitHub`, expected one of `gitlab`, `github`, `gitea`, `bitbucket`, `custom`"},
        {kQuery + "provider = 1\n", "wanted string or table"},
        {"saved_queries = [[\"q\", \"n\", \"{}\", \"\"]]\n",
         "invalid length 4, expected struct GraphQlSavedQuery with 5 elements"},
        {"proxy = { http_proxy = true }\n", "invalid type: boolean `true`, expected a string"},
        {"trusted_hosts = \"example.com\"\n", "invalid type: string \"example.com\", expected a sequence"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of(c.doc), c.error) << c.doc;
}

TEST(ForgeToolsRecords, DefaultsAndTheWrittenForm) {
    EXPECT_EQ(qm::records::from_toml_text<ForgePowerToolsStore>(""), ForgePowerToolsStore{});
    EXPECT_EQ(qm::records::from_toml_text<ForgePowerToolsStore>("[proxy]\nno_proxy = \"localhost\"\n").proxy,
              (ProxyConfig{.no_proxy = "localhost"}));
    EXPECT_EQ(qm::records::from_value<ProxyConfig>(nlohmann::json::object()), ProxyConfig{});
    // Reading keeps spaces, capitals and duplicates as they stand in the file, so loading alone
    // never alters the user's list.
    EXPECT_EQ(qm::records::from_toml_text<ForgePowerToolsStore>("trusted_hosts = [\" A.example \", \"a\", \"a\"]\n")
                  .trusted_hosts,
              (std::vector<std::string>{" A.example ", "a", "a"}));

    ForgePowerToolsStore store{.saved_queries = {{"q-1", "mine", "{ viewer { login } }", "", ForgeKind::github}},
                               .proxy = {.https_proxy = "http://127.0.0.1:3128", .pac_url = "http://p/pac"},
                               .trusted_hosts = {"git.local"}};
    const std::string text = qm::records::to_toml(store);
    // The list of hosts is written first although it is the last member: in TOML a plain key after
    // a table header would belong to that table. Empty proxy fields are written out too.
    EXPECT_EQ(text,
              "trusted_hosts = [\"git.local\"]\n"
              "\n"
              "[[saved_queries]]\n"
              "id = \"q-1\"\n"
              "name = \"mine\"\n"
              "query = \"{ viewer { login } }\"\n"
              "variables = \"\"\n"
              "provider = \"github\"\n"
              "\n"
              "[proxy]\n"
              "http_proxy = \"\"\n"
              "https_proxy = \"http://127.0.0.1:3128\"\n"
              "no_proxy = \"\"\n"
              "pac_url = \"http://p/pac\"\n");
    EXPECT_EQ(qm::records::from_toml_text<ForgePowerToolsStore>(text), store);
}

// The older file is taken over once, by a load or a save; with both present only the new one counts.
TEST(ForgeToolsStore, TheOlderFileIsMovedOnce) {
    {
        // Each block has its own Fresh, so the second starts in a new folder with nothing
        // remembered from the first.
        Fresh f;
        write_file(f.legacy(), "trusted_hosts = [\"old\"]\n");
        EXPECT_EQ(load_forge_power_tools_store().trusted_hosts, std::vector<std::string>{"old"});
        EXPECT_FALSE(fs::exists(f.legacy()));
        // The new file has the older one's exact text, so taking it over does not add the defaults
        // that a normal save writes.
        EXPECT_EQ(read_file(f.file()), "trusted_hosts = [\"old\"]\n");
    }
    {
        Fresh f;
        write_file(f.legacy(), "trusted_hosts = [\"old\"]\n");
        write_file(f.file(), "trusted_hosts = [\"new\"]\n");
        // With both files there the change builds on "new", and the older file is neither merged
        // nor removed.
        change_forge_tools_store([](ForgePowerToolsStore& s) { s.trusted_hosts.push_back("more"); });
        EXPECT_EQ(forge_tools_store().trusted_hosts, (std::vector<std::string>{"new", "more"}));
        EXPECT_EQ(read_file(f.legacy()), "trusted_hosts = [\"old\"]\n");
    }
}

TEST(ForgeToolsStore, DamagedFileIsSetAsideAndUnreadableOneIsKept) {
    Fresh f;
    // This is well-formed TOML, but the query lacks its provider, and that is enough to count as
    // damaged. The valid proxy setting does not survive in the loaded store; it is kept only in
    // the ".invalid" copy.
    const std::string damaged = kQuery + "[proxy]\nno_proxy = \"x\"\n";
    write_file(f.file(), damaged);
    EXPECT_EQ(forge_tools_store(), ForgePowerToolsStore{});
    EXPECT_EQ(read_file(fs::path(f.file().string() + ".invalid")), damaged);
    forge_tools_store_save(ForgePowerToolsStore{.trusted_hosts = {"h"}});
    EXPECT_EQ(load_forge_power_tools_store().trusted_hosts, std::vector<std::string>{"h"});

    fs::remove(f.file());
    // A folder in the file's place can't be read at all, which is not the same as damaged. Loading
    // falls back to defaults, and saving must report the error without moving the folder away.
    fs::create_directory(f.file());
    forget_forge_tools_store();
    EXPECT_EQ(forge_tools_store(), ForgePowerToolsStore{});
    EXPECT_EQ(qm::test::app_error_of([] { forge_tools_store_save({}); }).kind(), qm::ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(f.file()));
}

TEST(ForgeToolsStore, AnInterruptedSaveLeavesTheOldFileWhole) {
    Fresh f;
    forge_tools_store_save(ForgePowerToolsStore{.trusted_hosts = {"h"}});
    const std::string before = read_file(f.file());
    // The byte 0xC3 opens a two-byte UTF-8 sequence that never ends, so the text can't be written
    // as TOML. The failure comes from building the text, before the file is replaced.
    auto err = qm::test::app_error_of([] { forge_tools_store_save({.trusted_hosts = {std::string("\xc3", 1)}}); });
    EXPECT_EQ(err.kind(), qm::ErrorKind::TomlSer);
    EXPECT_EQ(read_file(f.file()), before);
}
