// Two versions of a binary file side by side: which versions each mode reads, the refused paths,
// MIME types from names, and pixel sizes from the headers of hand-made images.
#include "features/insights/charts/binary_pair.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fast_history.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/image_header.hpp"
#include "temp_env.hpp"

namespace qm::insights::charts {
namespace {
using test::GitRepo;

// The length is given because the bytes contain zeros, and a plain C string would end at the first
// one.
const std::string kPng3x2("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x03\x00\x00\x00\x02\x08\x02\x00\x00\x00\x12\x16\xf1\x4d\x00\x00\x00\x10\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x41\x0c\x70\x16\x00\x41\xd2\x05\xfb\x87\xf0\xb9\x48\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 73);
const std::string kPng1x1("\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x02\x00\x00\x00\x90\x77\x53\xde\x00\x00\x00\x0c\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x00\x03\x01\x01\x00\xc9\xfe\x92\xef\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82", 69);

TEST(ImageHeader, PixelSizesFromHeadersOnly) {
    using image::Dimensions;
    // Low byte first: 640 is 0x0280 and becomes 0x80, 0x02. le32 builds on this, low half first.
    auto le16 = [](unsigned v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto le32 = [&](unsigned v) { return le16(v & 0xFFFF) + le16(v >> 16); };
    const std::string gif = "GIF89a" + le16(640) + le16(480) + std::string(8, '\0');
    // A BMP stores a negative height when its rows run from top to bottom; the size reported must
    // be the plain 5.
    std::string bmp = "BM" + std::string(16, '\0') + le32(7) + le32(static_cast<unsigned>(-5)) + std::string(8, '\0');
    // JPEG puts the height before the width, so 0x20 then 0x40 must be read as 64 wide and 32
    // high.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC4\x00\x02\xFF\xC0\x00\x11\x08\x00\x20\x00\x40\x03", 22) +
                             std::string(12, '\0');
    // One byte cannot hold 256, so an icon writes that width as 0.
    const std::string ico = std::string("\0\0\1\0\1\0", 6) + std::string("\x00\x10", 2) + std::string(14, '\0');
    // The width is stored as a 16-bit value and the height as a 32-bit one, as TIFF allows either;
    // an unrelated entry between them has to be stepped over.
    const std::string tiff = std::string("II*\0\x08\0\0\0", 8) + le16(2) + le16(256) + le16(3) + le32(1) + le16(9) + le16(0) +
                             le16(257) + le16(4) + le32(1) + le32(11) + std::string(4, '\0');
    // This WebP form stores each side less one: 0x63 is 99 for a width of 100, 0x31 is 49 for a
    // height of 50.
    const std::string webp = "RIFF" + le32(30) + "WEBPVP8X" + le32(10) + std::string(4, '\0') + std::string("\x63\0\0\x31\0\0", 6) +
                             std::string(4, '\0');
    // The last three have no size to give: 20 bytes of a PNG end just before its height, an SVG
    // has no pixel header, and empty input must not be read past its end.
    const std::pair<std::string, std::optional<Dimensions>> cases[] = {
        {kPng3x2, Dimensions{3, 2}}, {gif, Dimensions{640, 480}}, {bmp, Dimensions{7, 5}}, {jpeg, Dimensions{64, 32}},
        {ico, Dimensions{256, 16}},  {tiff, Dimensions{9, 11}},   {webp, Dimensions{100, 50}},
        {kPng3x2.substr(0, 20), std::nullopt}, {"<svg width='3'/>", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(image::image_dimensions(bytes), want) << bytes.substr(0, 4);
}

TEST(BinaryPair, StagedAndUnstagedVersions) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    const auto p = repo.path().string();
    repo.write("img/pic.png", kPng1x1);
    repo.git({"add", "."});
    repo.git({"commit", "-q", "-m", "pic"});
    repo.write("img/pic.png", kPng3x2);
    repo.git({"add", "img/pic.png"});

    // The commit holds the 1x1 image and the index the 3x2 one; staged mode compares those two.
    auto staged = read_binary_pair(p, "img/pic.png", true);
    EXPECT_EQ(staged.original_base64, base64::encode(kPng1x1));
    EXPECT_EQ(staged.modified_base64, base64::encode(kPng3x2));
    EXPECT_EQ(staged.original_size, 69u);
    EXPECT_EQ(staged.modified_size, 73u);
    EXPECT_EQ(staged.original_width, 1u);
    EXPECT_EQ(staged.modified_width, 3u);
    EXPECT_EQ(staged.modified_height, 2u);
    EXPECT_TRUE(staged.differs);
    EXPECT_EQ(staged.mime, "image/png");

    // Unstaged mode compares the index with the working tree, and the file has not changed since
    // it was added.
    auto unstaged = read_binary_pair(p, "img/pic.png", false);
    EXPECT_TRUE(unstaged.identical);
    EXPECT_EQ(unstaged.original_base64, unstaged.modified_base64);

    repo.write("new.dat", kPng3x2);
    repo.git({"add", "new.dat"});
    // The file is in the index but in no commit, so the old side is absent: no content, no width
    // and a size of 0.
    auto added = read_binary_pair(p, "new.dat", true);
    EXPECT_FALSE(added.original_base64);
    EXPECT_EQ(added.original_size, 0u);
    EXPECT_FALSE(added.original_width);
    EXPECT_EQ(added.modified_width, 3u) << "the content, not the name, says PNG";
    EXPECT_EQ(added.mime, "application/octet-stream");
    EXPECT_TRUE(added.differs);

    std::filesystem::remove(repo.path() / "new.dat");
    // The index still has the file while the working tree does not, so here the new side is the
    // absent one.
    auto deleted = read_binary_pair(p, "new.dat", false);
    EXPECT_TRUE(deleted.original_base64);
    EXPECT_FALSE(deleted.modified_base64);

    // Absent on both sides counts as identical, not as an error.
    auto nowhere = read_binary_pair(p, "none.png", false);
    EXPECT_TRUE(nowhere.identical);
    EXPECT_FALSE(nowhere.differs);

    // A link in the working tree to a file outside it is its link text, not that file.
    std::filesystem::create_symlink("/etc/hostname", repo.path() / "link.png");
    EXPECT_EQ(read_binary_pair(p, "link.png", false).modified_size, std::string("/etc/hostname").size());

    for (const char* bad : {"docs/../photo.png", "/etc/hosts", ".git/index"}) {
        try {
            // The repository path does not exist either, yet the error is about the file path,
            // which shows that the path is checked before the repository is looked at.
            read_binary_pair((env.root() / "not-a-repo").string(), bad, false);
            ADD_FAILURE() << bad;
        } catch (const AppError& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Invalid) << bad;
            EXPECT_EQ(e.text(), "invalid argument: path traversal rejected") << bad;
        }
    }
    // Only the part after the last dot decides, whatever its letter case, so "archive.tar.gz" is
    // judged by "gz". A name without a dot is looked up whole, which is why plain "png" is an
    // image and "Makefile" gets the default.
    const std::pair<const char*, const char*> mimes[] = {{"Logo.PNG", "image/png"}, {"archive.tar.gz", "application/octet-stream"},
                                                         {"png", "image/png"}, {"Makefile", "application/octet-stream"},
                                                         {"x.svg", "image/svg+xml"}, {"a.JPEG", "image/jpeg"}};
    for (auto [f, m] : mimes) EXPECT_EQ(binary_mime(f), m) << f;
}

TEST(BinaryPair, OnlyTheTreesOwnFilesAreRead) {
    test::TempEnv env;
    GitRepo repo(env.root() / "r");
    repo.commit_file("x.png", "png", "start");
    const std::string p = repo.path().string();
    // The first path would lead back to x.png, which does exist, and is refused all the same: any
    // ".." is enough. The .git folder is refused at any depth and in any letter case.
    for (const char* bad : {"docs/../x.png", "../x.png", "/etc/passwd", ".git/config", "sub/.GIT/HEAD"}) {
        try {
            (void)read_binary_pair(p, bad, false);
            ADD_FAILURE() << bad;
        } catch (const AppError& e) {
            EXPECT_EQ(e.text(), "invalid argument: path traversal rejected") << bad;
        }
    }

    // A link is compared as the text Git stores for it, never as the file it leads to.
    test::write_file(env.root() / "secret.txt", "outside");
    std::filesystem::create_symlink(env.root() / "secret.txt", repo.path() / "out.lnk");
    auto link = read_binary_pair(p, "out.lnk", false);
    ASSERT_TRUE(link.modified_base64.has_value());
    // The link was made with an absolute target, so its stored text is that full path; "outside"
    // here would mean the link had been followed.
    EXPECT_EQ(base64::decode(*link.modified_base64), std::optional<std::string>((env.root() / "secret.txt").string()));

    // A FIFO in the working tree is no version, and does not hold the call.
    ASSERT_EQ(::mkfifo((repo.path() / "pipe.png").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here, so a
    // reader that did not look at the file type first would hang the test.
    EXPECT_EQ(read_binary_pair(p, "pipe.png", false).modified_base64, std::nullopt);

    // The limit itself is still accepted; only one byte more is refused.
    test::write_file(repo.path() / "big.bin", std::string(kMaxComparedBytes, 'a'));
    EXPECT_EQ(read_binary_pair(p, "big.bin", false).modified_size, kMaxComparedBytes);
    test::write_file(repo.path() / "big.bin", std::string(kMaxComparedBytes + 1, 'a'));
    try {
        (void)read_binary_pair(p, "big.bin", false);
        ADD_FAILURE() << "32 MiB + 1 was compared";
    } catch (const AppError& e) {
        EXPECT_EQ(e.text(), "invalid argument: file too large to compare");
    }
}

}  // namespace
}  // namespace qm::insights::charts
