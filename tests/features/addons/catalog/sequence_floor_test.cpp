// The sequence floor in real folders: the history read and verified anew, what a write keeps,
// the lock another process holds, the snapshot migration, and a change of trust root with and
// without a signed rotation authorisation.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "addon_doubles.hpp"
#include "background.hpp"
#include "core/error/app_error.hpp"
#include "core/platform/base64.hpp"
#include "core/platform/digest.hpp"
#include "core/platform/runtime.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/sequence_floor.hpp"
#include "features/addons/catalog/trust_root_change.hpp"
#include "temp_env.hpp"

namespace qm::test {
namespace {

using namespace addons;
namespace fs = std::filesystem;

class SequenceFloor : public ::testing::Test {
protected:
    TempDir dir;
    TestHostServices doubles;
    CatalogTrustContext context = make(signer_set(test_catalog_signer()));

    CatalogTrustContext make(CatalogSignerSet signers, std::optional<std::string> rotation = std::nullopt) {
        return CatalogTrustContext::make(dir.path() / "catalog", std::move(signers), std::move(rotation), doubles.catalog,
                                         doubles.clock);
    }
    std::string document(const std::string& audience, std::uint64_t sequence,
                         const TestSigner& signer = test_catalog_signer()) {
        return sign_catalog(catalog_payload(audience, sequence, doubles.clock->now()), signer);
    }
    void persist(const CatalogTrustContext& ctx, const std::string& doc, std::uint64_t sequence) {
        persist_catalog_floor(ctx, doc, sequence, digest::sha256_hex(doc));
    }
    fs::path history(const CatalogTrustContext& ctx) { return floor_history_dir(ctx.catalog_dir, ctx.trust_identity); }
    std::optional<std::uint64_t> newest(const std::optional<std::string>& audience = std::nullopt) {
        auto floor = latest_floor_for_current_root(context, audience);
        return floor ? std::optional(floor->sequence) : std::nullopt;
    }
    std::string read_error(const std::optional<std::string>& audience = std::nullopt) {
        return error_of([&] { latest_floor_for_current_root(context, audience); }, "reads");
    }
};

TEST_F(SequenceFloor, HistoryIsReadAndVerifiedEachTime) {
    EXPECT_FALSE(newest());
    persist(context, document("public", 7), 7);
    EXPECT_TRUE(fs::is_regular_file(history(context) / "00000000000000000007.json"));
    write_file(history(context) / (".next-" + std::string(36, 'a') + ".json"), "partial");
    EXPECT_EQ(newest(), 7u);
    EXPECT_EQ(newest("public"), 7u);
    EXPECT_FALSE(newest("private"));
    EXPECT_FALSE(fs::exists(history(context) / (".next-" + std::string(36, 'a') + ".json")));

    // The record's bytes: pretty, no final line feed, the signers as padded Base64.
    const std::string record = read_file(history(context) / "00000000000000000007.json");
    EXPECT_TRUE(record.starts_with("{\n  \"catalogIdentity\": \""));
    EXPECT_EQ(record.back(), '}');
    EXPECT_NE(record.find(base64::encode(test_catalog_signer().public_key)), std::string::npos);

    // Renamed to another sequence's name.
    fs::rename(history(context) / "00000000000000000007.json", history(context) / "00000000000000000008.json");
    EXPECT_EQ(read_error(), "invalid argument: catalog sequence-floor filename does not match its signed sequence");
    fs::rename(history(context) / "00000000000000000008.json", history(context) / "00000000000000000007.json");

    // Anything else in the folder.
    for (const char* name : {"notes.txt", ".json"}) {
        write_file(history(context) / name, "x");
        EXPECT_EQ(read_error(), "invalid argument: catalog sequence-floor directory contains an unexpected entry") << name;
        fs::remove(history(context) / name);
    }
    fs::create_directories(history(context) / "sub.json");
    EXPECT_EQ(read_error(), "invalid argument: catalog sequence-floor directory contains an unexpected entry");
    fs::remove(history(context) / "sub.json");

    // An edited payload: its digest gives it away, or, edited consistently, its signature.
    const fs::path file = history(context) / "00000000000000000007.json";
    auto parsed = addons::parse_floor_record(record);
    const std::string forged = document("public", 7, previous_catalog_signer());
    parsed.signed_catalog = base64::encode(forged);
    write_file(file, addons::write_floor_record(parsed));
    EXPECT_EQ(read_error(), "invalid argument: catalog sequence-floor payload digest does not match");
    parsed.catalog_sha256 = digest::sha256_hex(forged);
    write_file(file, addons::write_floor_record(parsed));
    EXPECT_EQ(read_error(), "invalid argument: catalog signer key is not pinned by this QVX build");

    // A record made under another signer set, copied into this root's history.
    const auto other = make(signer_set(previous_catalog_signer()));
    persist(other, document("public", 7, previous_catalog_signer()), 7);
    fs::copy_file(history(other) / "00000000000000000007.json", file, fs::copy_options::overwrite_existing);
    EXPECT_EQ(read_error(), "invalid argument: catalog sequence-floor identity does not match its trust scope");
}

TEST_F(SequenceFloor, WritesAndTheirLimits) {
    const std::string seven = document("public", 7);
    persist(context, seven, 7);
    const auto before = fs::last_write_time(history(context) / "00000000000000000007.json");
    persist(context, seven, 7);  // the same bytes again: nothing written
    EXPECT_EQ(fs::last_write_time(history(context) / "00000000000000000007.json"), before);
    EXPECT_EQ(error_of([&] { persist(context, document("private", 7), 7); }),
              "invalid argument: signed catalog sequence 7 conflicts with an existing floor record");

    // 10,001 record files are refused before any is read.
    fs::remove_all(history(context));
    fs::create_directories(history(context));
    for (int i = 0; i < 10001; ++i) write_file(history(context) / fmt::format("{:020}.json", i), "");
    EXPECT_EQ(read_error(), "invalid argument: catalog sequence-floor history exceeds its safety limit");
}

TEST_F(SequenceFloor, AWriteKeepsTheNewestRecordsAndEachAudiencesFloor) {
    persist(context, document("private", 1), 1);
    // A full history written straight into the folder (writing each through the store would
    // flush each), then the writes that go past what is kept.
    for (std::uint64_t s = 2; s <= kFloorHistoryKept; ++s) {
        const auto record = addons::new_floor_record(document("public", s), s, catalog_identity_digest(),
                                                         context.trust_identity, collect_trusted_signers(context.signers));
        write_file(history(context) / addons::floor_file_name(s), addons::write_floor_record(record));
    }
    const std::uint64_t last = kFloorHistoryKept + 30;
    for (std::uint64_t s = kFloorHistoryKept + 1; s <= last; ++s) persist(context, document("public", s), s);
    std::size_t records = 0;
    for (const auto& e : fs::directory_iterator(history(context))) records += e.path().extension() == ".json";
    EXPECT_EQ(records, kFloorHistoryKept + 1);
    EXPECT_EQ(newest("public"), last);
    EXPECT_EQ(newest("private"), 1u);
    EXPECT_FALSE(fs::exists(history(context) / "00000000000000000030.json"));
    EXPECT_TRUE(fs::exists(history(context) / "00000000000000000031.json"));
}

TEST_F(SequenceFloor, LoadingFromTheFloorAndTheSnapshot) {
    // A snapshot that does not verify stays and its error is returned.
    fs::create_directories(context.catalog_dir);
    write_file(context.catalog_dir / "snapshot.json", document("public", 4, previous_catalog_signer()));
    EXPECT_EQ(error_of([&] { load_catalog_floor(context, std::nullopt); }),
              "invalid argument: catalog signer key is not pinned by this QVX build");
    EXPECT_TRUE(fs::exists(context.catalog_dir / "snapshot.json"));

    // One that does is migrated into the empty history and goes, whichever audience was asked for.
    write_file(context.catalog_dir / "snapshot.json", document("public", 4));
    EXPECT_EQ(load_catalog_floor(context, std::string("private")), std::nullopt);
    EXPECT_FALSE(fs::exists(context.catalog_dir / "snapshot.json"));
    EXPECT_EQ(load_catalog_floor(context, std::nullopt)->sequence, 4u);
    EXPECT_EQ(load_catalog_floor(context, std::string("public"))->sequence, 4u);

    // With a history, another audience without a floor is absent and a snapshot stays unread.
    write_file(context.catalog_dir / "snapshot.json", document("private", 5));
    EXPECT_EQ(load_catalog_floor(context, std::string("private")), std::nullopt);
    EXPECT_TRUE(fs::exists(context.catalog_dir / "snapshot.json"));

    // Every audience at once, from one read: the newest of each.
    persist(context, document("private", 6), 6);
    persist(context, document("public", 7), 7);
    persist(context, document("private", 8), 8);
    const auto floors = load_catalog_floors(context);
    ASSERT_EQ(floors.size(), 2u);
    EXPECT_EQ(floors.at("private").sequence, 8u);
    EXPECT_EQ(floors.at("public").sequence, 7u);
}

TEST_F(SequenceFloor, EveryAudienceAtOnceMigratesASnapshotIntoAnEmptyHistory) {
    EXPECT_TRUE(load_catalog_floors(context).empty());
    fs::create_directories(context.catalog_dir);
    write_file(context.catalog_dir / "snapshot.json", document("private", 4));
    const auto floors = load_catalog_floors(context);
    ASSERT_EQ(floors.size(), 1u);
    EXPECT_EQ(floors.at("private").sequence, 4u);
    EXPECT_FALSE(fs::exists(context.catalog_dir / "snapshot.json"));
}

TEST_F(SequenceFloor, TheLockWaitsForAnotherProcess) {
    persist(context, document("public", 3), 3);
    const fs::path ready = dir.path() / "ready", go = dir.path() / "go";
    // Another process holds the lock, and writes the record of sequence 9 before it lets go.
    const std::string nine = document("public", 9);
    const fs::path prepared = dir.path() / "nine.json";
    write_file(prepared, addons::write_floor_record(addons::new_floor_record(
                             nine, 9, catalog_identity_digest(), context.trust_identity,
                             collect_trusted_signers(context.signers))));
    BackgroundProcess holder({"flock", (context.catalog_dir / "sequence-floor.lock").string(), "sh", "-c",
                              "touch \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.01; done; mv \"$2\" \"$3\"",
                              ready.string(), go.string(), prepared.string(),
                              (history(context) / "00000000000000000009.json").string()},
                             dir.path() / "holder.out");
    for (int i = 0; i < 500 && !fs::exists(ready); ++i) rt::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(ready));

    std::atomic<bool> locked{false};
    std::optional<std::uint64_t> seen;
    std::thread reader([&] {
        auto lock = take_floor_lock(context);
        locked = true;
        seen = newest("public");
    });
    rt::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(locked) << "the floor lock was taken while another process held it";
    write_file(go, "");
    reader.join();
    EXPECT_EQ(holder.wait_exit(std::chrono::seconds(10)), 0);
    EXPECT_EQ(seen, 9u);
}

TEST_F(SequenceFloor, ATrustRootChangeNeedsASignedRotation) {
    // The previous root has a history; the current one none.
    const auto previous = make(signer_set(previous_catalog_signer()));
    persist(previous, document("public", 12, previous_catalog_signer()), 12);
    EXPECT_EQ(list_other_trust_roots(context), std::vector<std::string>{previous.trust_identity});
    EXPECT_EQ(error_of([&] { load_catalog_floor(context, std::nullopt); }),
              "invalid argument: catalog trust root changed without an explicit signed rotation authorization");

    // A rotation that names the previous root and this one: authorised, and the new history
    // starts empty.
    const auto rotated = make(context.signers, sign_trust_rotation(previous_catalog_signer(), context.signers));
    EXPECT_EQ(load_catalog_floor(rotated, std::nullopt), std::nullopt);
    persist(rotated, document("public", 1), 1);
    EXPECT_EQ(load_catalog_floor(rotated, std::nullopt)->sequence, 1u);
    fs::remove_all(history(context));

    // One that names another next root is not scoped to this change.
    const auto elsewhere = make(context.signers, sign_trust_rotation(previous_catalog_signer(), signer_set(test_package_signer())));
    EXPECT_EQ(error_of([&] { load_catalog_floor(elsewhere, std::nullopt); }),
              "invalid argument: catalog trust-root rotation is not scoped to the persisted floor");

    // A previous root whose newest record's signers do not hash to its name.
    const fs::path renamed = floor_history_dir(context.catalog_dir, std::string(64, 'e'));
    fs::create_directories(renamed);
    fs::copy_file(history(previous) / "00000000000000000012.json", renamed / "00000000000000000012.json");
    EXPECT_EQ(error_of([&] { previous_root_signers(rotated, std::string(64, 'e')); }),
              "invalid argument: previous catalog trust-root record does not match its identity");
    fs::remove(renamed / "00000000000000000012.json");
    write_file(renamed / (".next-" + std::string(36, 'b') + ".json"), "x");
    EXPECT_EQ(error_of([&] { previous_root_signers(rotated, std::string(64, 'e')); }),
              "invalid argument: previous catalog trust root has no persisted floor record");

    // Anything but root folders beside the roots.
    write_file(history(previous).parent_path() / "stray", "x");
    EXPECT_EQ(error_of([&] { list_other_trust_roots(context); }),
              "invalid argument: catalog sequence-floor catalog directory contains an unexpected entry");
}

}  // namespace
}  // namespace qm::test
