// The add-on state stores in real folders: the naming rule, the size limit at its edge, missing
// stores reading empty, private permissions, concurrent saves under the add-on's lock, removal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>

#include "error_text.hpp"
#include "features/addons/state/extension_state.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

// The mask keeps only the nine permission bits, so the result compares directly with 0700 or 0600
// whatever the file type. stat follows links, so for a link this is the mode of its target.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(ExtensionState, PlainNames) {
    for (const char* ok : {"com.example.addon", "a", "a-1.b"}) EXPECT_TRUE(is_plain_lowercase_identifier(ok)) << ok;
    // Each name breaks the rule in one way: empty, upper case, a first character that is no
    // letter, two dots in a row, an underscore, a slash, a letter outside ASCII, and one character
    // too many.
    for (const std::string bad : {std::string(), std::string("A"), std::string("1a"), std::string("-a"), std::string(".a"),
                                  std::string("a..b"), std::string("a_b"), std::string("a/b"), std::string("\xc3\xa9"),
                                  std::string(129, 'a')})
        EXPECT_FALSE(is_plain_lowercase_identifier(bad)) << bad;
    // 128 characters is the longest name accepted; the 129 in the list above is the first length
    // refused.
    EXPECT_TRUE(is_plain_lowercase_identifier(std::string(128, 'a')));
    // The path builder applies the same rule to the store name, so "../x" throws before it can
    // become a path that climbs out of the add-on's folder.
    EXPECT_EQ(error_of([] { extension_state_file_path("/s", "a", "../x"); }),
              "invalid argument: extension state names must be plain lowercase identifiers");
    EXPECT_EQ(extension_state_file_path("/s", "com.example.audit", "database-profiles"),
              fs::path("/s/com.example.audit/database-profiles.txt"));
}

TEST(ExtensionState, LimitsMissingStoresAndPermissions) {
    TempDir dir;
    const fs::path state = dir.path() / "extension-state";
    // A store never written reads as empty text, and reading must not create the state folder as a
    // side effect.
    EXPECT_EQ(read_extension_state(state, "acme", "history"), "");
    EXPECT_FALSE(fs::exists(state));

    // Exactly the limit is accepted and the return value is the number of bytes stored; one byte
    // more throws.
    EXPECT_EQ(write_extension_state(state, "acme", "history", std::string(kExtensionStateBytes, 'x')), kExtensionStateBytes);
    EXPECT_EQ(read_extension_state(state, "acme", "history").size(), kExtensionStateBytes);
    EXPECT_EQ(error_of([&] { write_extension_state(state, "acme", "history", std::string(kExtensionStateBytes + 1, 'x')); }),
              "invalid argument: This analysis returned more history than an extension may store.");
    // The folder and the file were both created by the write above, so these are the modes the
    // store itself sets: owner only.
    EXPECT_EQ(mode_of(state / "acme"), 0700u);
    EXPECT_EQ(mode_of(state / "acme" / "history.txt"), 0600u);

    // Written around the store, because write_extension_state would refuse this size; only so does
    // the reader's own limit check get exercised.
    write_file(state / "acme" / "big.txt", std::string(kExtensionStateBytes + 1, 'x'));
    EXPECT_EQ(error_of([&] { read_extension_state(state, "acme", "big"); }),
              "invalid argument: stored extension state is larger than the extension state limit");
    // The byte 0xff can occur nowhere in valid UTF-8, so this one-byte file must be refused rather
    // than returned.
    write_file(state / "acme" / "bad.txt", "\xff");
    EXPECT_EQ(error_of([&] { read_extension_state(state, "acme", "bad"); }),
              "extension state could not be read: stream did not contain valid UTF-8");
    // A folder where the store file should be makes the read itself fail. Only the prefix is
    // compared, since the rest is the system's reason.
    fs::create_directories(state / "acme" / "folder.txt");
    EXPECT_TRUE(error_of([&] { read_extension_state(state, "acme", "folder"); }).starts_with("extension state could not be read: "));

    remove_extension_state_dir(state, "acme");
    EXPECT_FALSE(fs::exists(state / "acme"));
    EXPECT_NO_THROW(remove_extension_state_dir(state, "acme"));
    // A link in the add-on's place is removed, its target kept.
    fs::create_directories(dir.path() / "target");
    write_file(dir.path() / "target" / "keep.txt", "k");
    fs::create_directory_symlink(dir.path() / "target", state / "linked");
    remove_extension_state_dir(state, "linked");
    // symlink_status looks at the link itself; a plain exists on the path would follow it to the
    // target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(state / "linked")));
    EXPECT_TRUE(fs::exists(dir.path() / "target" / "keep.txt"));
}

TEST(ExtensionState, ConcurrentSavesUnderTheLockAreAllKept) {
    TempDir dir;
    const fs::path state = dir.path() / "extension-state";
    constexpr int kThreads = 8, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                with_extension_state_lock(state, "acme", [&] {
                    // Read, append and write form one step under the lock. If two threads could
                    // both read the same text, the later write would drop the line the other had
                    // added.
                    std::string text = read_extension_state(state, "acme", "log");
                    text += std::to_string(t) + ":" + std::to_string(i) + "\n";
                    write_extension_state(state, "acme", "log", text);
                });
        });
    // The threads use state by reference, and the count is final only once all have ended.
    for (auto& th : threads) th.join();
    const std::string text = read_extension_state(state, "acme", "log");
    // Each save adds one line feed, so 8 threads with 25 saves must leave 200; a lost update would
    // show as a lower count.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), kThreads * kEach);
    // No temporary sibling is left behind.
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(state / "acme")) ++files;
    // The one entry is the log store itself.
    EXPECT_EQ(files, 1u);
}

}  // namespace
}  // namespace qm::test
