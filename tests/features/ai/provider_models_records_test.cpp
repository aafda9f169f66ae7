/*
 * Checks how the saved choice of provider and models is turned into TOML and back, and how that
 * file behaves on disk. The record tests work on text alone and pin exact error messages and
 * output. The store tests use a temporary data directory, because change_provider_models and
 * save_provider_models_file write a real file there that load_provider_models_file reads back. The
 * store also keeps state between calls, so it has to be cleared around each test.
 */
#include "features/ai/provider_models_records.hpp"

#include "core/error/app_error.hpp"
#include "core/records/toml_reader.hpp"
#include "core/records/toml_writer.hpp"
#include "error_text.hpp"
#include "files.hpp"
#include "temp_env.hpp"

namespace fs = std::filesystem;
using namespace qm::ai;
using qm::test::read_file;
using qm::test::TempEnv;
using qm::test::write_file;

namespace {

// Gives the reader's message, or ok when the text was accepted. Exceptions of other types pass
// through and fail the calling test.
std::string failure_of(const std::string& doc) {
    try {
        (void)qm::records::from_toml_text<ProviderModelsFile>(doc);
    } catch (const qm::records::ReadError& e) {
        return e.message();
    }
    return "ok";
}

// The temporary environment is a member, so it exists before the constructor clears the store and
// is still there when the destructor clears it again. No value from one test's directory is
// carried into the next.
struct Fresh {
    TempEnv env;
    Fresh() { forget_provider_models(); }
    ~Fresh() { forget_provider_models(); }
    fs::path file() const { return env.program_data_dir() / "ai" / "provider_models.toml"; }
};

}  // namespace

TEST(ProviderModelsRecords, ReadingAndWriting) {
    const struct {
        std::string doc;
        std::string error;
    } cases[] = {
        {"rr_counter = -1\n", "invalid value: integer `-1`, expected u64"},
        {"rr_counter = 1.0\n", "invalid type: floating point `1.0`, expected u64"},
        {"[selected]\nopenai = 4\n", "invalid type: integer `4`, expected a string"},
        {"default_provider = { a = 1 }\n", "invalid type: map, expected a string"},
        {"selected = [\"a\"]\n", "invalid type: sequence, expected a map"},
    };
    for (const auto& c : cases) EXPECT_EQ(failure_of(c.doc), c.error) << c.doc;

    // Unknown keys are skipped and missing ones take their defaults.
    EXPECT_EQ(qm::records::from_toml_text<ProviderModelsFile>("other = 1\n"), ProviderModelsFile{});
    auto read = qm::records::from_toml_text<ProviderModelsFile>(
        "default_provider = \"\"\nrr_counter = 9223372036854775807\n[selected]\nnot_a_provider = \"m\"\n");
    // An empty default_provider stays distinct from an absent one. The counter is 2^63 - 1, the
    // largest integer TOML must support, and a provider name the program does not know is kept as
    // it is.
    EXPECT_EQ(read.default_provider, std::optional<std::string>(""));
    EXPECT_EQ(read.rr_counter, 9223372036854775807ull);
    EXPECT_EQ(read.selected.at("not_a_provider"), "m");

    // Sorted providers; no default_provider key when there is none.
    ProviderModelsFile file{.selected = {{"openai", "gpt"}, {"anthropic", "claude"}}, .rr_counter = 3};
    EXPECT_EQ(qm::records::to_toml(file),
              "rr_counter = 3\n\n[selected]\nanthropic = \"claude\"\nopenai = \"gpt\"\n");
    file.default_provider = "ollama";
    const std::string text = qm::records::to_toml(file);
    EXPECT_EQ(text, "default_provider = \"ollama\"\nrr_counter = 3\n\n[selected]\nanthropic = \"claude\"\nopenai = \"gpt\"\n");
    EXPECT_EQ(qm::records::from_toml_text<ProviderModelsFile>(text), file);
}

TEST(ProviderModelsStore, ChangesAreSavedAndADamagedFileIsSetAside) {
    Fresh f;
    EXPECT_EQ(provider_models(), ProviderModelsFile{});
    change_provider_models([](ProviderModelsFile& p) { p.rr_counter += 1; });
    // Reads the file again, which shows that the change reached the disk.
    EXPECT_EQ(load_provider_models_file().rr_counter, 1u);

    const std::string damaged = "rr_counter = -3\n[selected]\nopenai = \"gpt\"\n";
    write_file(f.file(), damaged);
    // One bad value discards the whole file, including the valid openai entry. The original text
    // is kept beside it under .invalid, so the user can recover it.
    EXPECT_EQ(load_provider_models_file(), ProviderModelsFile{});
    EXPECT_EQ(read_file(fs::path(f.file().string() + ".invalid")), damaged);

    // A file there that cannot be read: the load fails, the value is the defaults, saves fail.
    fs::remove(f.file());
    // A directory under the file's name makes both reading and writing fail. It cannot be created
    // while a regular file stands there, hence the remove before it.
    fs::create_directory(f.file());
    // Without this, provider_models() could still answer with a value from before the directory
    // was put there.
    forget_provider_models();
    EXPECT_EQ(qm::test::app_error_of([] { load_provider_models_file(); }).kind(), qm::ErrorKind::Io);
    EXPECT_EQ(provider_models(), ProviderModelsFile{});
    EXPECT_EQ(qm::test::app_error_of([] { save_provider_models_file({.rr_counter = 9}); }).kind(),
              qm::ErrorKind::Io);
    EXPECT_TRUE(fs::is_directory(f.file()));
}

TEST(ProviderModelsStore, AnInterruptedSaveLeavesTheOldFileWhole) {
    Fresh f;
    save_provider_models_file({.selected = {{"openai", "gpt"}}});
    const std::string before = read_file(f.file());
    // The byte 0xFE never occurs in UTF-8, which TOML text must be, so the record cannot be
    // written out. The error must come before the old file is touched.
    auto err = qm::test::app_error_of([] { save_provider_models_file({.default_provider = std::string("\xfe", 1)}); });
    EXPECT_EQ(err.kind(), qm::ErrorKind::TomlSer);
    EXPECT_EQ(read_file(f.file()), before);
}
