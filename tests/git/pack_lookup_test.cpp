// Finding an id among the sorted ids of a pack index or a commit-graph file, by guessing its place
// from its bytes: every id present is found where it is, and an id missing is missing, whether
// the ids are spread evenly (as hashes are) or crowd together (as no hash would, but a broken or
// hand-made file may).
#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/platform/mapped_file.hpp"
#include "git/history_index.hpp"
#include "git/pack_backend.hpp"
#include "git/pack_reader.hpp"
#include "git/tree_lookup.hpp"
#include <fmt/format.h>

#include "git_repo.hpp"
#include "temp_env.hpp"
#include "text.hpp"

#include <fstream>
#include <functional>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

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

// An object's size and type read from headers alone agree with `git cat-file -s` and `-t` for
// every way an object is stored: loose, whole in a pack, a delta by offset and a delta by id (and
// a chain of them), through our reader, the stored-object reader over it and the library's
// header read with our reader in front. The entry kinds are read from the pack itself, so the
// table is known to hold each.
TEST(PackReading, HeaderSizesAgreeWithGitForEveryWayAnObjectIsStored) {
    test::TempDir dir("qm-pack-header");
    // The same history twice: packed with deltas by offset, and with deltas by id.
    std::vector<std::unique_ptr<test::GitRepo>> repos;
    for (const char* name : {"by-offset", "by-id"}) {
        auto repo = std::make_unique<test::GitRepo>(dir.path() / name);
        std::string text;
        for (int i = 0; i < 30; ++i) {
            text += "line " + std::to_string(i * 13) + " of a file that every commit makes a little longer\n";
            repo->commit_file("notes/file.txt", text, "Edit " + std::to_string(i));
        }
        const bool by_id = std::string(name) == "by-id";
        repo->git({"-c", std::string("repack.useDeltaBaseOffset=") + (by_id ? "false" : "true"), "repack", "-a", "-d", "-f",
                   "-q", "--depth=50", "--window=50"});
        repo->write("loose.txt", "a loose object, written after the pack\n");
        repo->git({"hash-object", "-w", "loose.txt"});
        repos.push_back(std::move(repo));
    }
    std::set<int> kinds_seen;  // pack entry kinds; 0 for a loose object
    int checked = 0;
    for (const auto& repo : repos) {
        const std::string objects = (repo->path() / ".git/objects").string();
        std::string pack_path, idx;
        for (const auto& e : std::filesystem::directory_iterator(repo->path() / ".git/objects/pack")) {
            if (e.path().extension() == ".idx") idx = e.path().string();
        }
        ASSERT_FALSE(idx.empty());
        pack_path = idx.substr(0, idx.size() - 4) + ".pack";
        std::ifstream pack(pack_path, std::ios::binary);
        // id and the kind of its entry (0: loose)
        std::vector<std::pair<std::string, int>> table;
        for (const std::string& line : test::split(repo->git({"verify-pack", "-v", idx}), '\n')) {
            std::istringstream fields(line);
            std::string id, type, size, packed, offset;
            if (!(fields >> id >> type >> size >> packed >> offset) || id.size() != 40) continue;
            pack.seekg(std::stoll(offset));
            const int kind = (pack.get() >> 4) & 7;
            table.emplace_back(id, kind);
        }
        table.emplace_back(test::trimmed(repo->git({"hash-object", "loose.txt"})), 0);

        Repository lib = open_repo(repo->path().string());
        ASSERT_TRUE(read_packs_first(lib.get()));
        git_odb* odb = nullptr;
        ASSERT_EQ(git_repository_odb(&odb, lib.get()), 0);
        PackReader reader(objects);
        PackReader warm(objects);  // one that read each object whole first: its caches answer
        StoredObjects stored(lib.get());
        for (const auto& [id, kind] : table) {
            git_oid oid;
            ASSERT_EQ(git_oid_fromstr(&oid, id.c_str()), 0);
            const std::size_t want_size = std::stoull(test::trimmed(repo->git({"cat-file", "-s", id})));
            const std::string want_type = test::trimmed(repo->git({"cat-file", "-t", id}));
            kinds_seen.insert(kind);
            std::size_t size = 0;
            git_object_t type = GIT_OBJECT_INVALID;
            if (kind != 0) {
                ASSERT_TRUE(reader.read_header(oid, size, type)) << id << " kind " << kind;
                EXPECT_EQ(size, want_size) << id << " kind " << kind;
                EXPECT_STREQ(git_object_type2string(type), want_type.c_str()) << id << " kind " << kind;
                std::shared_ptr<const std::string> bytes;
                ASSERT_TRUE(warm.read(oid, bytes, type));
                size = 0, type = GIT_OBJECT_INVALID;
                ASSERT_TRUE(warm.read_header(oid, size, type)) << id;
                EXPECT_EQ(size, want_size) << id << " after a read";
                EXPECT_STREQ(git_object_type2string(type), want_type.c_str()) << id << " after a read";
            } else {
                EXPECT_FALSE(reader.read_header(oid, size, type)) << "a loose object is no pack's";
            }
            size = 0, type = GIT_OBJECT_INVALID;
            ASSERT_TRUE(stored.read_header(oid, size, type)) << id;
            EXPECT_EQ(size, want_size) << id << " kind " << kind;
            EXPECT_STREQ(git_object_type2string(type), want_type.c_str()) << id << " kind " << kind;
            size_t lib_size = 0;
            type = GIT_OBJECT_INVALID;
            ASSERT_EQ(git_odb_read_header(&lib_size, &type, odb, &oid), 0) << id;
            EXPECT_EQ(lib_size, want_size) << id << " kind " << kind;
            EXPECT_STREQ(git_object_type2string(type), want_type.c_str()) << id << " kind " << kind;
            ++checked;
        }
        git_odb_free(odb);
        git_oid missing;
        ASSERT_EQ(git_oid_fromstr(&missing, "0123456789abcdef0123456789abcdef01234567"), 0);
        std::size_t size = 0;
        git_object_t type = GIT_OBJECT_INVALID;
        EXPECT_FALSE(reader.read_header(missing, size, type));
        EXPECT_FALSE(stored.read_header(missing, size, type));
    }
    for (const int kind : {0, 1, 2, 3, 6, 7}) EXPECT_TRUE(kinds_seen.count(kind)) << "no entry of kind " << kind;
    EXPECT_GT(checked, 60);
}

// ---------------------------------------------------------------------------------------------
// Packs written by hand, whose entries say what they like about their size.

// One entry: its header says `says` bytes, whatever its stream (`bytes`, deflated) holds. A delta
// (type 6) is a delta of the entry `base` before it.
struct HandEntry {
    git_oid id;
    int type;
    std::uint64_t says;
    std::string bytes;
    std::size_t base = 0;
};

std::string deflated(const std::string& bytes) {
    uLongf size = compressBound(bytes.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), 6) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

// A delta's two sizes, as a delta starts.
std::string delta_sizes(std::uint64_t base, std::uint64_t result) {
    std::string out;
    for (std::uint64_t v : {base, result}) {
        do {
            out += static_cast<char>((v & 0x7f) | (v > 0x7f ? 0x80 : 0));
            v >>= 7;
        } while (v);
    }
    return out;
}

// Writes the entries as pack-hand.pack and its version-2 index into `pack_dir`, and gives their
// offsets. The checksums are left zero: no reader here checks them.
std::vector<std::uint64_t> write_hand_pack(const std::filesystem::path& pack_dir, const std::vector<HandEntry>& entries) {
    std::string pack = "PACK";
    put32(pack, 2);
    put32(pack, static_cast<std::uint32_t>(entries.size()));
    std::vector<std::uint64_t> offsets;
    for (const HandEntry& e : entries) {
        offsets.push_back(pack.size());
        std::uint64_t size = e.says;
        unsigned char c = static_cast<unsigned char>(e.type << 4 | (size & 15));
        size >>= 4;
        while (size) {
            pack += static_cast<char>(c | 0x80);
            c = size & 0x7f;
            size >>= 7;
        }
        pack += static_cast<char>(c);
        if (e.type == 6) {
            std::uint64_t back = offsets.back() - offsets[e.base];
            std::string distance(1, static_cast<char>(back & 0x7f));
            while (back >>= 7) distance.insert(distance.begin(), static_cast<char>(0x80 | (--back & 0x7f)));
            pack += distance;
        }
        pack += deflated(e.bytes);
    }
    pack.append(20, '\0');
    std::vector<std::size_t> order(entries.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return std::memcmp(entries[a].id.id, entries[b].id.id, 20) < 0; });
    std::string idx = "\xfftOc";
    put32(idx, 2);
    for (int first = 0; first < 256; ++first) {
        put32(idx, static_cast<std::uint32_t>(std::count_if(entries.begin(), entries.end(), [&](const HandEntry& e) { return e.id.id[0] <= first; })));
    }
    for (std::size_t i : order) idx.append(reinterpret_cast<const char*>(entries[i].id.id), 20);
    for (std::size_t i = 0; i < order.size(); ++i) put32(idx, 0);  // the entries' checksums
    for (std::size_t i : order) put32(idx, static_cast<std::uint32_t>(offsets[i]));
    idx.append(40, '\0');
    test::write_file(pack_dir / "pack-hand.pack", pack);
    test::write_file(pack_dir / "pack-hand.idx", idx);
    return offsets;
}

git_oid hand_id(unsigned char b) {
    git_oid id;
    std::memset(id.id, b, sizeof id.id);
    return id;
}

// Runs `job` in a child process whose address space may grow by at most `room` bytes past what it
// holds when it starts, and gives what the job answered ("out of memory" when it could not have
// that much).
std::string in_small_child(const std::function<std::string()>& job, std::size_t room = std::size_t{256} << 20) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::string answer;
        std::size_t pages = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%zu", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlimit limit{pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) + room, RLIM_INFINITY};
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) {
            answer = "no limit";
        } else {
            try {
                answer = job();
            } catch (const std::bad_alloc&) {
                answer = "out of memory";
            } catch (const std::exception& e) {
                answer = std::string("threw: ") + e.what();
            }
        }
        for (std::size_t at = 0; at < answer.size();) {
            const ssize_t n = ::write(pipe_ends[1], answer.data() + at, answer.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return answer;
}

// An entry that says it holds far more than its stream (or a delta more than it makes) is refused
// with a text saying so, within a small address space, whether the pack could hold that much or
// not; a large object that does hold what it says reads whole, its buffer grown as it inflates.
TEST(PackReading, AnEntrySayingMoreThanItHoldsIsRefusedWithoutItsMemory) {
    constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
    const std::string hello = "hello\n";
    std::mt19937 random(5);
    std::string noise(2 << 20, '\0');  // what no stream makes smaller: a pack large enough to back 2 GiB
    for (char& c : noise) c = static_cast<char>(random());
    std::string big;  // some 9 MiB that deflate well
    for (int i = 0; big.size() < (9u << 20); ++i) big += "line " + std::to_string(i) + " of a large file\n";
    const HandEntry padding{hand_id(0xee), 3, noise.size(), noise};
    const std::string copy_all(std::string("\x91\x00\x06", 3));  // the base's 6 bytes from its start
    // What the stream of "hello\n" leaves after its two-byte header.
    const std::string held = std::to_string(deflated(hello).size() - 2);
    const struct {
        const char* what;
        std::vector<HandEntry> entries;
        std::string answer;  // of the read of entry 0x11: its bytes' size, or the fault ({} its offset)
    } cases[] = {
        {"a blob that says 1 GiB in a small pack", {{hand_id(0x11), 3, kGiB, hello}},
         "a pack file is damaged: its object at offset {} says it holds 1073741824 bytes, more than the " + held +
             " bytes after it can inflate to"},
        {"a blob that says 1 GiB in a pack that could hold it", {{hand_id(0x11), 3, kGiB, hello}, padding},
         "a pack file is damaged: its object at offset {} does not inflate to the 1073741824 bytes it says"},
        {"a large blob that says less than it holds", {{hand_id(0x11), 3, 5u << 20, big}, padding},
         "a pack file is damaged: its object at offset {} does not inflate to the 5242880 bytes it says"},
        {"a delta that says it makes 1 GiB", {{hand_id(0x22), 3, 6, hello}, {hand_id(0x11), 6, 0, delta_sizes(6, kGiB) + copy_all, 0}, padding},
         "a pack file is damaged: its object at offset {} is a delta that does not make what it says from its base of 6 bytes"},
        {"a delta whose stream says 1 GiB", {{hand_id(0x22), 3, 6, hello}, {hand_id(0x11), 6, kGiB, delta_sizes(6, 6) + copy_all, 0}, padding},
         "a pack file is damaged: its object at offset {} does not inflate to the 1073741824 bytes it says"},
        {"a large blob that holds what it says", {{hand_id(0x11), 3, big.size(), big}, padding}, std::to_string(big.size())},
        {"a delta that makes what it says", {{hand_id(0x22), 3, 6, hello}, {hand_id(0x11), 6, 0, delta_sizes(6, 12) + copy_all + copy_all, 0}},
         "12"},
    };
    for (const auto& c : cases) {
        test::TempDir dir("qm-hand-pack");
        std::filesystem::create_directories(dir.path() / "pack");
        std::vector<HandEntry> entries = c.entries;
        for (HandEntry& e : entries)
            if (e.type == 6 && e.says == 0) e.says = e.bytes.size();
        const std::vector<std::uint64_t> offsets = write_hand_pack(dir.path() / "pack", entries);
        const std::uint64_t offset = offsets[entries[0].id.id[0] == 0x11 ? 0 : 1];
        const std::string answer = in_small_child([&] {
            PackReader reader(dir.path().string());
            std::shared_ptr<const std::string> bytes;
            git_object_t type = GIT_OBJECT_INVALID;
            if (!reader.read(hand_id(0x11), bytes, type)) return reader.damage();
            return std::to_string(bytes->size());
        });
        EXPECT_EQ(answer, fmt::format(fmt::runtime(c.answer), offset)) << c.what;
    }
}

// Through the history's readers, what the user sees: the file's contents cannot be read, and why.
TEST(PackReading, ADamagedEntryIsTheReadersFailureInWordsThatSayWhy) {
    test::TempDir dir("qm-hand-history");
    test::GitRepo repo(dir.path() / "r");
    const std::string commit = repo.commit_file("a.txt", "hello\n", "one").substr(0, 40);
    const std::string tree = repo.git({"rev-parse", "HEAD^{tree}"}).substr(0, 40), blob = repo.git({"rev-parse", "HEAD:a.txt"}).substr(0, 40);
    std::vector<HandEntry> entries;
    for (const auto& [hex, type, name] : {std::tuple{commit, 1, "commit"}, {tree, 2, "tree"}, {blob, 3, "blob"}}) {
        git_oid id;
        ASSERT_EQ(git_oid_fromstr(&id, hex.c_str()), 0);
        const std::string bytes = repo.git({"cat-file", name, hex});
        entries.push_back({id, type, type == 3 ? std::uint64_t{1} << 30 : bytes.size(), bytes});
        std::filesystem::remove(repo.path() / ".git/objects" / hex.substr(0, 2) / hex.substr(2));
    }
    write_hand_pack(repo.path() / ".git/objects/pack", entries);
    const std::string answer = in_small_child([&] {
        const HistoryReader reader = HistoryReader::open(repo.path().string());
        reader.line_counts(reader.tree_changes(commit));
        return std::string("read");
    });
    EXPECT_TRUE(answer.starts_with("threw: git error: cannot read the contents of a.txt: a pack file is damaged: its object at offset "))
        << answer;
    EXPECT_TRUE(answer.ends_with(fmt::format(" says it holds 1073741824 bytes, more than the {} bytes after it can inflate to",
                                             deflated("hello\n").size() - 2)))
        << answer;
}

}  // namespace
// In a process that leaves its mappings for the exit (a one-shot command), a reader made after
// the last reader of the same packs went maps nothing again: the mapping left in place is used,
// so the pages both read are counted once (an index after the walk that listed its commits).
TEST(PackReading, ALaterReaderInAOneShotProcessUsesThePacksAlreadyMapped) {
    test::TempDir dir("qm-pack-kept");
    test::GitRepo repo(dir.path() / "r");
    for (int i = 0; i < 5; ++i) repo.commit_file("f.txt", "version " + std::to_string(i) + "\n", "Edit");
    repo.git({"gc", "-q"});
    const std::string objects = (repo.path() / ".git/objects").string();
    git_oid head;
    ASSERT_EQ(git_oid_fromstr(&head, test::trimmed(repo.git({"rev-parse", "HEAD"})).c_str()), 0);
    const std::string answer = in_small_child([&] {
        files::keep_mappings_until_exit();
        auto read_once = [&] {
            PackReader reader(objects);
            std::shared_ptr<const std::string> bytes;
            git_object_t type = GIT_OBJECT_INVALID;
            return reader.read(head, bytes, type);
        };
        if (!read_once() || !read_once() || !read_once()) return std::string("not read");
        std::ifstream maps("/proc/self/maps");
        int mapped = 0;
        for (std::string line; std::getline(maps, line);) mapped += line.ends_with(".pack");
        return std::to_string(mapped);
    });
    EXPECT_EQ(answer, "1");
}

}  // namespace qm::git
