#include "core/platform/mapped_file.hpp"

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "core/platform/digest.hpp"
#include "core/platform/files.hpp"
#include "fifo_guard.hpp"
#include "temp_env.hpp"

namespace qm::files {
namespace {
namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string_view view(const MappedFile& file) { return {reinterpret_cast<const char*>(file.data()), file.size()}; }

// Whether an address lies in one of the process's mappings.
bool mapped_at(const void* address) {
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    if (!maps) return false;
    const auto at = reinterpret_cast<unsigned long>(address);
    unsigned long from = 0, to = 0;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, maps)) {
        found = std::sscanf(line, "%lx-%lx", &from, &to) == 2 && at >= from && at < to;
    }
    std::fclose(maps);
    return found;
}

// Every reader of a named file opens it without waiting and takes only a regular file: a FIFO
// (or a link to one) is refused at once, a folder answers EISDIR (read_regular_file counts it as
// no regular file), and a regular file reads as before.
TEST(FileReaders, RefuseWhatIsNoRegularFileWithoutWaiting) {
    test::TempDir dir;
    const fs::path fifo = test::make_fifo(dir.path() / "pipe");
    fs::create_symlink(fifo, dir.path() / "to-pipe");
    write_file(dir.path() / "plain", "abc");
    struct Case {
        fs::path path;
        int read_error;  // 0: read
        int regular_error;
    };
    for (const Case& c : std::vector<Case>{
             {fifo, kNotRegularFile, kNotRegularFile},
             {dir.path() / "to-pipe", kNotRegularFile, kNotRegularFile},
             {dir.path(), EISDIR, kNotRegularFile},
             {dir.path() / "plain", 0, 0},
         }) {
        SCOPED_TRACE(c.path);
        const auto read = test::without_hanging({fifo}, [&] { return read_file(c.path); });
        const auto regular = test::without_hanging({fifo}, [&] { return read_regular_file(c.path, 100); });
        const auto digest = test::without_hanging({fifo}, [&] { return digest::file_sha256(c.path); });
        MappedFile mapped;
        EXPECT_EQ(test::without_hanging({fifo}, [&] { return mapped.open(c.path); }), c.read_error == 0);
        if (c.read_error == 0) {
            EXPECT_EQ(read, std::string("abc"));
            EXPECT_EQ(regular, std::string("abc"));
            EXPECT_TRUE(digest.has_value());
            continue;
        }
        EXPECT_EQ(read.error(), c.read_error);
        EXPECT_EQ(regular.error(), c.regular_error);
        EXPECT_EQ(digest.error(), c.read_error);
    }
}

// A reader handed a buffer that still holds an earlier, longer file keeps exactly the bytes it
// read: a file bigger than the size it was told grows the buffer as often as needed, and an
// empty file leaves it empty.
TEST(FileReaders, ReadIntoAReusedBufferKeepsExactlyTheFilesBytes) {
    test::TempDir dir;
    std::string big;
    for (int i = 0; big.size() < 70000; ++i) big += std::to_string(i) + (i % 7 == 0 ? "\n" : " ");
    write_file(dir.path() / "big", big);
    write_file(dir.path() / "small", "tail");
    write_file(dir.path() / "empty", "");
    struct Case {
        const char* name;
        std::size_t told;  // the size the reader is told to expect
        std::string bytes;
    };
    std::string buffer(200000, 'x');
    for (const Case& c : std::vector<Case>{{"big", 10, big}, {"small", 4, "tail"}, {"empty", 0, ""},
                                           {"big", big.size(), big}, {"small", 100000, "tail"}}) {
        SCOPED_TRACE(c.name);
        UniqueFd fd(::open((dir.path() / c.name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd.valid());
        ASSERT_TRUE(read_to_end_into(fd.get(), buffer, c.told).has_value());
        EXPECT_EQ(buffer, c.bytes);
    }
}

TEST(MappedFile, MapsTheWholeFileAndKeepsWhatItMappedWhenANewFileIsRenamedOverIt) {
    test::TempDir dir;
    std::string bytes(70'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    write_file(dir.path() / "pack", bytes);
    MappedFile file;
    ASSERT_TRUE(file.open(dir.path() / "pack"));
    EXPECT_EQ(view(file), bytes);

    write_file(dir.path() / "pack.new", "replaced");
    fs::rename(dir.path() / "pack.new", dir.path() / "pack");
    EXPECT_EQ(view(file), bytes);

    // Opened again, it maps the file now at the path.
    ASSERT_TRUE(file.open(dir.path() / "pack"));
    EXPECT_EQ(view(file), "replaced");
}

TEST(MappedFile, MapsNothingForAnEmptyMissingOrUnreadableFile) {
    test::TempDir dir;
    write_file(dir.path() / "empty", "");
    fs::create_directory(dir.path() / "folder");
    for (const char* name : {"empty", "missing", "folder"}) {
        MappedFile file;
        EXPECT_FALSE(file.open(dir.path() / name)) << name;
        EXPECT_FALSE(file) << name;
        EXPECT_EQ(file.data(), nullptr) << name;
        EXPECT_EQ(file.size(), 0u) << name;
    }
    // A failed open leaves nothing of an earlier mapping behind.
    write_file(dir.path() / "full", "bytes");
    MappedFile file;
    ASSERT_TRUE(file.open(dir.path() / "full"));
    EXPECT_FALSE(file.open(dir.path() / "missing"));
    EXPECT_FALSE(file);
}

TEST(MappedFile, AMovedMappingIsUnmappedOnceByItsLastOwner) {
    test::TempDir dir;
    write_file(dir.path() / "file", std::string(10'000, 'x'));
    const unsigned char* address = nullptr;
    {
        MappedFile first;
        ASSERT_TRUE(first.open(dir.path() / "file"));
        address = first.data();
        MappedFile second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.data(), address);
        MappedFile third;
        third = std::move(second);
        EXPECT_EQ(third.data(), address);
        EXPECT_TRUE(mapped_at(address));
    }
    EXPECT_FALSE(mapped_at(address));
}

// Process-wide and for good, so it runs in a child process of its own.
TEST(MappedFile, AProcessThatEndsAfterItsWorkLeavesItsMappingsToTheExit) {
    test::TempDir dir;
    write_file(dir.path() / "file", std::string(10'000, 'x'));
    EXPECT_EXIT(
        {
            keep_mappings_until_exit();
            const unsigned char* address = nullptr;
            {
                MappedFile file;
                if (!file.open(dir.path() / "file")) std::_Exit(2);
                address = file.data();
            }
            std::_Exit(mapped_at(address) && address[9'999] == 'x' ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qm::files
