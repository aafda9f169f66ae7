// Finding an id among the sorted ids of a pack index or a commit-graph file, by guessing its place
// from its bytes: every id present is found where it is, and an id missing is missing, whether
// the ids are spread evenly (as hashes are) or crowd together (as no hash would, but a broken or
// hand-made file may).
#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "git/pack_reader.hpp"
#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

#include <fstream>
#include <sys/stat.h>

namespace qm::git {
namespace {

std::vector<git_oid> sorted(std::vector<git_oid> ids) {
    std::sort(ids.begin(), ids.end(), [](const git_oid& a, const git_oid& b) { return std::memcmp(a.id, b.id, 20) < 0; });
    ids.erase(std::unique(ids.begin(), ids.end(), [](const git_oid& a, const git_oid& b) { return same_oid(a, b); }),
              ids.end());
    return ids;
}

void expect_found_and_missing(const std::vector<git_oid>& ids, const std::vector<git_oid>& missing, const char* how) {
    std::vector<unsigned char> table;
    for (const git_oid& id : ids) table.insert(table.end(), id.id, id.id + 20);
    // The range of one first byte, as the fan-out gives it.
    auto range = [&](unsigned char first) {
        std::uint32_t lo = 0, hi = 0;
        while (lo < ids.size() && ids[lo].id[0] < first) ++lo;
        for (hi = lo; hi < ids.size() && ids[hi].id[0] == first;) ++hi;
        return std::pair{lo, hi};
    };
    for (std::uint32_t i = 0; i < ids.size(); ++i) {
        const auto [lo, hi] = range(ids[i].id[0]);
        ASSERT_EQ(find_hashed_id(table.data(), lo, hi, ids[i]), i) << how << ", id " << i;
    }
    for (const git_oid& id : missing) {
        if (std::binary_search(ids.begin(), ids.end(), id,
                               [](const git_oid& a, const git_oid& b) { return std::memcmp(a.id, b.id, 20) < 0; })) {
            continue;
        }
        const auto [lo, hi] = range(id.id[0]);
        EXPECT_EQ(find_hashed_id(table.data(), lo, hi, id), UINT32_MAX) << how;
    }
}

TEST(PackLookup, FindsEveryIdAndNoneThatIsMissing) {
    std::mt19937_64 random(7);
    auto random_id = [&] {
        git_oid id;
        for (unsigned char& b : id.id) b = static_cast<unsigned char>(random());
        return id;
    };
    std::vector<git_oid> even, missing;
    for (int i = 0; i < 20000; ++i) even.push_back(random_id());
    for (int i = 0; i < 2000; ++i) missing.push_back(random_id());
    // Next to ids present: one bit off at the end, and at the bytes the guess is made from.
    for (int i = 0; i < 200; ++i) {
        git_oid near = even[i * 7];
        near.id[19] ^= 1;
        missing.push_back(near);
        near = even[i * 7 + 1];
        near.id[3] ^= 0x10;
        missing.push_back(near);
    }
    expect_found_and_missing(sorted(even), missing, "even ids");

    // Crowded: ids that agree on the first eight bytes, or sit at both ends of a byte's range.
    std::vector<git_oid> crowded;
    for (int i = 0; i < 3000; ++i) {
        git_oid id = random_id();
        if (i % 3 == 0) std::memset(id.id + 1, 0x42, 7);
        if (i % 3 == 1) std::memset(id.id + 1, i % 2 ? 0x00 : 0xff, 7);
        id.id[0] = static_cast<unsigned char>(i % 4);
        crowded.push_back(id);
    }
    std::vector<git_oid> crowded_missing;
    for (git_oid id : crowded) {
        id.id[19] ^= 0x80;
        crowded_missing.push_back(id);
    }
    expect_found_and_missing(sorted(crowded), crowded_missing, "crowded ids");

    // A range of one id, and an empty one.
    const std::vector<git_oid> one = sorted({random_id()});
    expect_found_and_missing(one, {random_id()}, "one id");
    EXPECT_EQ(find_hashed_id(nullptr, 0, 0, one[0]), UINT32_MAX);
}

// Every object of a pack reads as git gives it, bases and chains of deltas too; an object whose
// stream gives more or fewer bytes than its entry says does not read at all.
TEST(PackReading, ObjectsReadAsGitGivesThemAndAWrongSizeFails) {
    test::TempDir dir("qm-pack-read");
    test::GitRepo repo(dir.path() / "packed");
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "line " + std::to_string(i * 7) + " of a file that grows a little with every commit\n";
        repo.commit_file("notes/file.txt", text, "Edit " + std::to_string(i));
        repo.commit_file("other-" + std::to_string(i % 5) + ".txt", text.substr(text.size() / 2), "Other " + std::to_string(i));
    }
    repo.git({"gc", "-q", "--aggressive"});
    const std::string objects = (repo.path() / ".git/objects").string();
    std::string idx;
    for (const auto& e : std::filesystem::directory_iterator(repo.path() / ".git/objects/pack")) {
        if (e.path().extension() == ".idx") idx = e.path().string();
    }
    ASSERT_FALSE(idx.empty());
    // id, type, size, size in pack, offset [, depth, base]
    const std::vector<std::string> lines = test::split(repo.git({"verify-pack", "-v", idx}), '\n');
    int deltas = 0;
    std::string blob_offset;
    struct Expected {
        git_oid id;
        std::string type, bytes;
    };
    std::vector<Expected> every;
    {
        PackReader reader(objects);
        for (const std::string& line : lines) {
            std::istringstream fields(line);
            std::string id, type, size, packed, offset, depth;
            if (!(fields >> id >> type >> size >> packed >> offset) || id.size() != 40) continue;
            if (fields >> depth) ++deltas;
            else if (type == "blob" && blob_offset.empty()) blob_offset = offset;
            git_oid oid;
            ASSERT_EQ(git_oid_fromstr(&oid, id.c_str()), 0);
            std::shared_ptr<const std::string> bytes;
            git_object_t kind = GIT_OBJECT_INVALID;
            ASSERT_TRUE(reader.read(oid, bytes, kind)) << id;
            EXPECT_STREQ(git_object_type2string(kind), type.c_str()) << id;
            every.push_back({oid, type, repo.git({"cat-file", type, id})});
            EXPECT_EQ(*bytes, every.back().bytes) << id;
        }
    }
    EXPECT_GT(deltas, 10);  // chains of deltas were read, not whole objects alone
    ASSERT_FALSE(blob_offset.empty());

    // Readers that keep less give the same bytes: one that keeps only the last object, and ones
    // whose budget is smaller than some objects (which are read, not kept), each on a thread of
    // its own, all at once, every one reading the objects in an order of its own.
    {
        struct Keeping {
            bool cache_bases;
            std::size_t budget;
        };
        const std::vector<Keeping> readers = {{false, PackReader::kDefaultCacheBudget}, {true, 1}, {true, 1024},
                                              {true, 4096}, {true, PackReader::kDefaultCacheBudget}};
        std::vector<std::string> wrong(readers.size());
        std::vector<std::thread> threads;
        for (std::size_t r = 0; r < readers.size(); ++r) {
            threads.emplace_back([&, r] {
                PackReader reader(objects, readers[r].cache_bases, readers[r].budget);
                for (std::size_t k = 0; k < every.size() * 2; ++k) {
                    const Expected& e = every[(k * (2 * r + 1) + r) % every.size()];
                    std::shared_ptr<const std::string> bytes;
                    git_object_t kind = GIT_OBJECT_INVALID;
                    if (!reader.read(e.id, bytes, kind) || *bytes != e.bytes || e.type != git_object_type2string(kind)) {
                        wrong[r] = oid_hex(&e.id);
                        return;
                    }
                }
            });
        }
        for (auto& t : threads) t.join();
        for (std::size_t r = 0; r < readers.size(); ++r) EXPECT_EQ(wrong[r], "") << "reader " << r;
    }

    // The blob's entry made to say one byte fewer, then one more, than its stream holds.
    const std::string pack = idx.substr(0, idx.size() - 4) + ".pack";
    ::chmod(pack.c_str(), 0644);
    const auto at = static_cast<std::streamoff>(std::stoll(blob_offset));
    std::string blob_id;
    for (const std::string& line : lines) {
        if (line.find(" " + blob_offset) != std::string::npos && line.find(" blob ") != std::string::npos) blob_id = line.substr(0, 40);
    }
    git_oid oid;
    ASSERT_EQ(git_oid_fromstr(&oid, blob_id.c_str()), 0);
    char first = 0;
    {
        std::ifstream in(pack, std::ios::binary);
        in.seekg(at);
        in.get(first);
    }
    for (const int change : {-1, +1}) {
        const int low = (first & 15) + change;
        if (low < 0 || low > 15) continue;  // the size's low bits would carry: not this blob's case
        std::fstream file(pack, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(at);
        file.put(static_cast<char>((first & ~15) | low));
        file.close();
        PackReader reader(objects);
        std::shared_ptr<const std::string> bytes;
        git_object_t kind = GIT_OBJECT_INVALID;
        EXPECT_FALSE(reader.read(oid, bytes, kind)) << "size changed by " << change;
    }
}

}  // namespace
}  // namespace qm::git
