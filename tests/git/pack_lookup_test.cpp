// Finding an id among the sorted ids of a pack index or a commit-graph file, by guessing its place
// from its bytes: every id present is found where it is, and an id missing is missing, whether
// the ids are spread evenly (as hashes are) or crowd together (as no hash would, but a broken or
// hand-made file may).
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "git/pack_reader.hpp"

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

}  // namespace
}  // namespace qm::git
