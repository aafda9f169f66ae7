// Signed catalogs as the maker's service would send them, signed by an independent python3
// signer: every check refuses its own fault with its own text, in order; strict Ed25519; the
// canonical bytes and labelled identities agree with python3; trust-root rotations.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include <nlohmann/json.hpp>

#include "addon_doubles.hpp"
#include "core/platform/base64.hpp"
#include "core/records/json_writer.hpp"
#include "error_text.hpp"
#include "features/addons/catalog/catalog_rules.hpp"
#include "features/addons/catalog/catalog_verification.hpp"
#include "features/addons/catalog/signer_set.hpp"
#include "features/addons/catalog/trust_root.hpp"
#include "python_signer.hpp"

namespace qm::test {
namespace {

using namespace addons;
using nlohmann::json;
using namespace std::chrono_literals;

// 2026-03-01T08:00:00Z
const time_text::UtcTime kNow = time_text::UtcTime(std::chrono::seconds(1772352000));
// The last path segment is a lower-case UUID with its hyphens. The cases further down that use
// upper case, drop the hyphens, add braces or append a segment are all refused, so this exact form
// is the one that passes.
const std::string kPackageTarget = "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e";

// Builds one release of an add-on. The digest letter is repeated 64 times to make a well-formed
// SHA-256 text, so 'a' and 'c' give two distinct packages; releases in one catalog need different
// letters, because a repeated digest is refused as a duplicate identity.
json version(const std::string& v, char digest = 'a') {
    // The source has no "path" member, which is how the tests reach the default of "." in the
    // verified package. The capability list is wrapped in json::array because a bare brace list of
    // pairs could be read as an object instead.
    return {{"version", v},
            {"compatibility", {{"minimum_qvx_version", "3.0.0"}, {"maximum_qvx_version", "3.9.9"}}},
            {"package_sha256", std::string(64, digest)},
            {"package_request_target", kPackageTarget},
            {"published_at", "2026-02-28T10:00:00Z"},
            {"source", {{"url", "https://code.example/owner/tool"}, {"revision", std::string(40, 'b')}}},
            {"capabilities", json::array({{{"name", "workspace.read"}, {"configuration", {{"required", true}, {"scopes", {"src"}}}}}})}};
}

// Visibility is fixed to "public" because it has to match the audience that payload() sets; a
// "private" entry in that catalog is refused.
json entry(const std::string& slug, json versions) {
    return {{"slug", slug}, {"name", "Tool"}, {"publisher", "Example"}, {"summary", "Checks things."},
            {"visibility", "public"}, {"versions", std::move(versions)}};
}

// The valid baseline that the tests change in one place at a time. It is generated at 07:00, one
// hour before kNow, its versions rise from 1.0.0 to 1.1.0 with different digests, and its
// revocation is already in effect. A new rule that this payload breaks would make the single-fault
// cases below fail with the wrong text.
json payload() {
    return {{"schema", "qvx.extension.catalog"}, {"schema_version", "1.0"}, {"audience", "public"}, {"sequence", 5},
            {"generated_at", "2026-03-01T07:00:00Z"},
            {"entries", json::array({entry("tool", json::array({version("1.0.0", 'a'), version("1.1.0", 'c')}))})},
            {"revocations", json::array({{{"addon_id", "tool"}, {"reason_code", "bug"}, {"reason", "Broken build"},
                                          {"version", "1.0.0"}, {"effective_at", "2026-02-28T00:00:00Z"}}})}};
}

// Runs the whole check against the pinned keys. A refusal leaves as an exception, so a returned
// catalog means that each check passed. The time is a parameter because the limit on future
// generation times depends on it, while the tests need a fixed clock.
VerifiedCatalog verify(const std::string& document, time_text::UtcTime now = kNow) {
    return verify_signed_catalog(pinned_catalog_keys(), document, now);
}

// Turns the exception from verify() into its text, at the fixed time kNow. A document that passes
// gives "no error", which the edge tests compare against.
std::string refusal(const std::string& document) {
    return error_of([&] { verify(document); });
}

TEST(SignedCatalog, AWellFormedCatalogVerifiesWithItsPackagesRevocationsAndExpiry) {
    const std::string document = python_sign_catalog(payload());
    const VerifiedCatalog catalog = verify(document);
    EXPECT_EQ(catalog.audience, "public");
    EXPECT_EQ(catalog.sequence, 5u);
    // Fourteen days after generated_at: 2026-03-01T07:00:00Z becomes 2026-03-15T07:00:00Z. The
    // revocation cases rely on this same instant as their limit.
    EXPECT_EQ(catalog.expires_at, *time_text::parse_rfc3339("2026-03-15T07:00:00Z"));
    ASSERT_EQ(catalog.packages.size(), 2u);
    // Packages keep the order of the versions in the payload, so index 1 is the second version,
    // built with digest letter 'c'.
    EXPECT_EQ(catalog.packages[1].version, "1.1.0");
    EXPECT_EQ(catalog.packages[1].package_sha256, std::string(64, 'c'));
    EXPECT_EQ(catalog.packages[1].source_path, ".");
    ASSERT_EQ(catalog.revocations.size(), 1u);
    EXPECT_EQ(catalog.revocations[0].version, "1.0.0");
    ASSERT_EQ(catalog.entries.size(), 1u);
    // The entry reports its highest version, 1.1.0, although 1.0.0 comes first in the payload.
    EXPECT_EQ(catalog.entries[0].latest_version.version, "1.1.0");
    EXPECT_TRUE(catalog.entries[0].compatible);
    EXPECT_EQ(catalog.signature.key_id, "qvx-test-catalog-2026");

    // The same data written with other member order and spacing verifies with the same signature.
    json doc = json::parse(document);
    // Puts the signature before the data and indents the data by two spaces, so the raw bytes
    // differ from those python3 wrote. It can only verify if the signature is checked over the
    // canonical text of the parsed data and not over the bytes received.
    const std::string respaced = "{ \"signature\" : " + doc["signature"].dump() + " ,\n \"data\" : " + doc["data"].dump(2) + " }";
    EXPECT_EQ(verify(respaced).packages, catalog.packages);
    // The expiry follows from the generation time alone.
    EXPECT_EQ(verify(document, kNow + 3h).expires_at, catalog.expires_at);
}

TEST(SignedCatalog, EachEnvelopeCheckRefusesInItsOrder) {
    const std::string document = python_sign_catalog(payload());
    const json good = json::parse(document);
    // The raw signature is 64 bytes: the point R in the first 32 and the scalar S in the last 32.
    // Two cases below are built from it, one cut to 63 bytes and one with a changed S.
    const auto signature_bytes = *base64::decode(good["signature"]["signature"].get<std::string>());
    // S + L: the same signature with its scalar not reduced.
    std::string unreduced = signature_bytes;
    {
        static const unsigned char L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                            0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                            0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
        // Adds L to S byte by byte, lowest byte first, starting at offset 32 so that R stays as it
        // was. Adding the group order does not change the curve equation, so a lax verifier would
        // still accept the result; strict rules demand a scalar below L.
        unsigned carry = 0;
        for (int i = 0; i < 32; ++i) {
            // The cast to unsigned char comes first because char may be signed, and a byte such as
            // 0xF0 would otherwise enter the sum as a negative number. The largest sum is 255 +
            // 255 + 1 = 511, so the carry is 0 or 1. For example, 0x20 + 0xed = 0x10d stores 0x0d
            // and carries 1.
            const unsigned sum = static_cast<unsigned char>(unreduced[32 + i]) + L[i] + carry;
            unreduced[32 + i] = static_cast<char>(sum & 0xFF);
            carry = sum >> 8;
        }
    }
    // Each case changes its own copy of the good document, so faults do not add up from one case
    // to the next. Nothing is signed again here: a change to the data leaves the old digest and
    // signature in place unless the case replaces them.
    const auto with = [&](const std::function<void(json&)>& change) {
        json doc = good;
        change(doc);
        return doc.dump();
    };
    struct Case {
        std::string name;
        std::string document;
        // Compared as a prefix, after "invalid argument: ". The JSON cases end in a colon and a
        // space because the parser's own detail follows.
        std::string text;
    };
    // A document may fail several checks, and the expected text shows which one runs first. Spaces
    // over the size limit are not JSON either, yet the size is reported. Changed data spoils both
    // digest and signature, yet the digest is reported. The last case is signed with another seed
    // under the pinned key ID, and it stops at the public key comparison before its signature is
    // tried.
    const std::vector<Case> cases = {
        {"empty", "", "signed catalog size is invalid"},
        {"over 4 MiB", std::string(kSignedCatalogMaxBytes + 1, ' '), "signed catalog size is invalid"},
        {"not JSON", "{\"data\":", "signed catalog JSON is invalid: "},
        {"unknown envelope member", with([](json& d) { d["extra"] = 1; }), "signed catalog JSON is invalid: "},
        {"unknown signature member", with([](json& d) { d["signature"]["extra"] = 1; }),
         "signed catalog JSON is invalid: "},
        {"lower-case algorithm", with([](json& d) { d["signature"]["algorithm"] = "ed25519"; }),
         "catalog signature algorithm must be Ed25519"},
        {"key id", with([](json& d) { d["signature"]["key_id"] = "bad id"; }), "catalog signer key ID is invalid"},
        {"upper-case digest", with([](json& d) {
             // Upper case denotes the same digest value, so this is refused for its spelling
             // alone, before the digest is compared with the data.
             auto s = d["signature"]["payload_sha256"].get<std::string>();
             for (char& c : s) c = static_cast<char>(std::toupper(c));
             d["signature"]["payload_sha256"] = s;
         }),
         "catalog SHA-256 digest must be lowercase hexadecimal"},
        {"changed data", with([](json& d) { d["data"]["entries"][0]["name"] = "Toot"; }),
         "signed catalog payload digest does not match"},
        {"unpinned key", with([](json& d) { d["signature"]["key_id"] = "someone-else"; }),
         "catalog signer key is not pinned by this QVX build"},
        {"unpadded public key", with([](json& d) {
             // A 32-byte key takes 44 Base64 characters, the last of them '='. Dropping it loses
             // no key bits, but the member no longer equals the pinned key's text and is reported
             // as a mismatch.
             auto s = d["signature"]["public_key"].get<std::string>();
             d["signature"]["public_key"] = s.substr(0, s.size() - 1);
         }),
         "catalog response public key does not match the pinned key"},
        {"86-character signature", with([](json& d) {
             // 64 bytes take 88 Base64 characters ending in "==". The first 86 hold all the data,
             // so only the missing padding is at fault. The next case encodes 63 bytes, which is
             // valid Base64 of 84 characters, and so gets past this check to the one on length.
             auto s = d["signature"]["signature"].get<std::string>();
             d["signature"]["signature"] = s.substr(0, 86);
         }),
         "catalog Ed25519 signature is not strict base64"},
        {"63-byte signature",
         with([&](json& d) { d["signature"]["signature"] = base64::encode(signature_bytes.substr(0, 63)); }),
         "catalog Ed25519 signature must contain 64 bytes"},
        {"changed data with its digest", with([](json& d) {
             // Changes the data and then recomputes the digest over its canonical text. The digest
             // check now passes, which leaves the signature as the only thing that can expose the
             // change.
             d["data"]["entries"][0]["name"] = "Toot";
             d["signature"]["payload_sha256"] = catalog_sha256_hex(addons::canonical_payload_text(d["data"]));
         }),
         "catalog Ed25519 signature verification failed"},
        {"scalar not reduced", with([&](json& d) { d["signature"]["signature"] = base64::encode(unreduced); }),
         "catalog Ed25519 signature verification failed"},
        {"signed by another key", python_sign_catalogs({payload()}, "qvx-test-catalog-2026", "catalog-signer-previous.seed").at(0),
         "catalog response public key does not match the pinned key"},
    };
    for (const auto& c : cases) {
        const std::string got = refusal(c.document);
        EXPECT_TRUE(got.starts_with("invalid argument: " + c.text)) << c.name << ": " << got;
    }
}

// Here the change is made before signing, so digest, key and signature are all in order and the
// refusal has to come from the payload rule itself.
TEST(SignedCatalog, EachPayloadRuleRefusesASignedCatalogWithItsText) {
    struct Case {
        std::string name;
        std::function<void(json&)> change;
        std::string text;
    };
    // The times are one second past their limits. 08:05:01 is 301 seconds after kNow. A
    // publication at 07:05:01 is 301 seconds after generated_at but still before kNow, so
    // publication is measured against the generation time. In "equal triples", 1.0.0-beta counts
    // as equal to 1.0.0 because the suffix plays no part in the comparison. The two duplicate
    // cases separate the parts of an identity: one repeats slug and version with a new digest, the
    // other repeats only the digest.
    const std::vector<Case> cases = {
        {"unknown member in a version", [](json& p) { p["entries"][0]["versions"][0]["extra"] = true; },
         "signed catalog payload is invalid: "},
        {"unknown member in a revocation", [](json& p) { p["revocations"][0]["extra"] = true; },
         "signed catalog payload is invalid: "},
        {"schema", [](json& p) { p["schema_version"] = "2.0"; }, "extension catalog schema is unsupported"},
        {"audience", [](json& p) { p["audience"] = "team"; }, "extension catalog audience is invalid"},
        {"sequence 0", [](json& p) { p["sequence"] = 0; }, "extension catalog sequence is stale"},
        {"generated_at", [](json& p) { p["generated_at"] = "yesterday"; }, "catalog generated_at timestamp is invalid"},
        {"generated 301 s ahead", [](json& p) { p["generated_at"] = "2026-03-01T08:05:01Z"; },
         "extension catalog generation time is in the future"},
        {"5001 entries",
         [](json& p) { p["entries"] = json::array(); for (int i = 0; i < 5001; ++i) p["entries"].push_back(entry("t", json::array())); },
         "extension catalog contains too many entries"},
        {"slug", [](json& p) { p["entries"][0]["slug"] = "tool!"; }, "catalog entry slug is invalid"},
        {"name", [](json& p) { p["entries"][0]["name"] = " Tool"; }, "catalog entry name is invalid"},
        {"summary control", [](json& p) { p["entries"][0]["summary"] = "a\u0085b"; }, "catalog entry summary is invalid"},
        {"visibility", [](json& p) { p["entries"][0]["visibility"] = "private"; },
         "extension catalog entry visibility does not match its audience"},
        {"no versions", [](json& p) { p["entries"][0]["versions"] = json::array(); },
         "extension catalog entry version count is invalid"},
        {"versions out of order",
         [](json& p) { p["entries"][0]["versions"] = json::array({version("1.0.0", 'a'), version("1.1.0", 'c'), version("1.0.5", 'd')}); },
         "extension catalog versions must be strictly increasing"},
        {"equal triples", [](json& p) { p["entries"][0]["versions"][1]["version"] = "1.0.0-beta"; },
         "extension catalog versions must be strictly increasing"},
        {"version text", [](json& p) { p["entries"][0]["versions"][0]["version"] = "1.0"; },
         "semantic version 1.0 is invalid"},
        {"range", [](json& p) { p["entries"][0]["versions"][0]["compatibility"]["maximum_qvx_version"] = "2.9.9"; },
         "catalog package minimum QVX version exceeds its maximum"},
        {"package digest", [](json& p) { p["entries"][0]["versions"][0]["package_sha256"] = std::string(64, 'A'); },
         "catalog SHA-256 digest must be lowercase hexadecimal"},
        {"package target", [](json& p) {
             // The same UUID as in kPackageTarget, in upper case: the check is on the spelling,
             // not on the value.
             p["entries"][0]["versions"][0]["package_request_target"] =
                 "/api/v1/account/extensions/packages/0F8FAD5B-D9CB-469F-A165-70867728950E";
         },
         "extension package request target is invalid"},
        {"published too late", [](json& p) { p["entries"][0]["versions"][0]["published_at"] = "2026-03-01T07:05:01Z"; },
         "extension catalog package publication time is in the future"},
        {"http source", [](json& p) { p["entries"][0]["versions"][0]["source"]["url"] = "http://code.example/owner/tool"; },
         "catalog source must use a credential-free HTTPS repository URL and immutable lowercase hexadecimal revision"},
        {"source path", [](json& p) { p["entries"][0]["versions"][0]["source"]["path"] = "../x"; },
         "catalog source path must be a normalized safe repository-relative path or ."},
        {"65 capabilities", [](json& p) {
             // The baseline version already has one capability, so 64 more make 65, one over the
             // limit. The edge test below shows that 64 pass.
             auto& caps = p["entries"][0]["versions"][0]["capabilities"];
             for (int i = 0; i < 64; ++i) caps.push_back({{"name", "git.read"}, {"configuration", nullptr}});
         },
         "catalog package requests too many capabilities"},
        {"unknown capability", [](json& p) { p["entries"][0]["versions"][0]["capabilities"][0]["name"] = "disk.erase"; },
         "unknown extension capability disk.erase"},
        {"duplicate identity", [](json& p) { p["entries"].push_back(entry("tool", json::array({version("1.0.0", 'e')}))); },
         "extension catalog contains duplicate package identities"},
        {"duplicate digest", [](json& p) { p["entries"].push_back(entry("other", json::array({version("2.0.0", 'a')}))); },
         "extension catalog contains duplicate package identities"},
        {"revocation after expiry", [](json& p) { p["revocations"][0]["effective_at"] = "2026-03-15T07:00:01Z"; },
         "catalog revocation cannot take effect after the catalog expires"},
        {"duplicate revocation", [](json& p) { p["revocations"].push_back(p["revocations"][0]); },
         "extension catalog contains duplicate revocations"},
    };
    // All payloads are collected first so that one call to the python3 signer signs the whole
    // batch.
    std::vector<json> payloads;
    for (const auto& c : cases) {
        json p = payload();
        c.change(p);
        payloads.push_back(std::move(p));
    }
    const auto documents = python_sign_catalogs(payloads);
    // Documents are matched to cases by index alone. A short answer from the signer must stop the
    // test here, before the loop reads past its end.
    ASSERT_EQ(documents.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string got = refusal(documents[i]);
        EXPECT_TRUE(got.starts_with("invalid argument: " + cases[i].text)) << cases[i].name << ": " << got;
    }
}

TEST(SignedCatalog, LimitsThatPassAtTheirEdge) {
    // Each of these sits exactly on a limit that a case above exceeds, or looks like a fault
    // without being one. The order matters: a later line picks the document at index 4.
    std::vector<std::function<void(json&)>> edges = {
        [](json& p) { p["generated_at"] = "2026-03-01T08:05:00Z"; },             // exactly 5 minutes ahead
        [](json& p) { p["revocations"][0]["effective_at"] = "2026-03-15T07:00:00Z"; },  // exactly at expiry
        [](json& p) {  // the same add-on revoked with and without a version
            // Not a duplicate of the baseline revocation, because the version is part of what
            // makes a revocation unique and this one has none. It also takes effect after kNow but
            // before the expiry on 15 March, which is allowed.
            p["revocations"].push_back({{"addon_id", "tool"}, {"reason_code", "bug"}, {"reason", "All"},
                                        {"effective_at", "2026-03-10T00:00:00Z"}});
        },
        [](json& p) { p["entries"].push_back(entry("tool", json::array({version("2.0.0", 'f')}))); },  // same slug
        [](json& p) {  // 64 capabilities, one with string scopes (none kept)
            // Version index 1 is the newest, 1.1.0, and its capabilities are the ones the catalog
            // entry shows. The check at the end of this test reads them there. One existing
            // capability plus 63 makes the permitted 64.
            auto& caps = p["entries"][0]["versions"][1]["capabilities"];
            // A bare string in place of a list is accepted, but it yields no scopes. A list
            // holding something other than a string is refused instead, as the field rules test
            // shows.
            caps[0]["configuration"]["scopes"] = "src";
            for (int i = 0; i < 63; ++i) caps.push_back({{"name", "git.read"}, {"configuration", 1}});
        },
        [](json& p) { p["entries"][0]["versions"][0]["package_request_target"] = "/api/v1/account/extensions/catalog"; },
        [](json& p) { p["sequence"] = 1; },
    };
    std::vector<json> payloads;
    for (const auto& e : edges) {
        json p = payload();
        e(p);
        payloads.push_back(std::move(p));
    }
    const auto documents = python_sign_catalogs(payloads);
    ASSERT_EQ(documents.size(), edges.size());
    for (std::size_t i = 0; i < documents.size(); ++i) EXPECT_EQ(refusal(documents[i]), "no error") << "edge " << i;
    // Index 4 is the edge with 64 capabilities. Inserting another edge before it would make this
    // line look at the wrong catalog.
    EXPECT_TRUE(verify(documents[4]).entries[0].capabilities[0].scopes.empty());
}

TEST(SignedCatalog, CanonicalTextAndLabelledIdentitiesAgreeWithPython) {
    // The first value tests member order, where "B" sorts before "a" and "a" before "ab". The
    // second tests escapes and number formats around the points where Python's float text changes
    // to an exponent: 1e16 is written 1e+16 and 1e-5 is written 1e-05. The last is a whole catalog
    // payload.
    const std::vector<json> values = {
        json::parse(R"({"b":1,"a":[true,null,"x"],"B":0,"ab":-1})"),
        json::parse(R"({"s":"tab\there \"q\" \u00e9 / \u007f \u001f","n":[1.0,1e2,0.1,1e16,1.5e16,0.000001,1e-5,-0.0,0.5,123.456]})"),
        payload(),
    };
    const auto python = python_signer({"canonical"}, values);
    ASSERT_EQ(python.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::string ours;
        records::write_canonical_json(ours, values[i]);
        // Each answer is the canonical text as a quoted JSON string, then a tab, then its digest.
        // The last tab is the separator, since a hexadecimal digest has none. Parsing the first
        // part removes the outer quoting before the comparison.
        const auto tab = python[i].rfind('\t');
        EXPECT_EQ(ours, json::parse(python[i].substr(0, tab)).get<std::string>());
        EXPECT_EQ(catalog_sha256_hex(ours), python[i].substr(tab + 1));
    }

    // Each set maps key IDs to seed files, from which python3 works out the public keys. One set
    // has a single signer and the other two, so the way several keys are joined is compared as
    // well.
    const json sets = json::array({
        {{"qvx-test-catalog-2026", test_key_file("catalog-signer.seed")}},
        {{"qvx-test-catalog-2026", test_key_file("catalog-signer.seed")},
         {"qvx-test-catalog-previous", test_key_file("catalog-signer-previous.seed")}},
    });
    const auto identities =
        python_signer({"trust", std::string(trust_root::trust_identity_label())}, {sets[0], sets[1]});
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_EQ(catalog_trust_identity(signer_set(test_catalog_signer())), identities[0]);
    // The keys go in with the previous signer first, the reverse of the order in the JSON set.
    // Equal identities therefore also show that insertion order does not matter.
    CatalogSignerSet both = signer_set(previous_catalog_signer());
    both.insert({test_catalog_signer().key_id, test_catalog_signer().public_key});
    EXPECT_EQ(catalog_trust_identity(both), identities[1]);
}

// The identities are parameters so that the cases can name a reversed or an unchanged transition.
// The reset sequence is 0, the only value a rotation may carry.
json rotation_payload(const std::string& previous, const std::string& next) {
    return {{"schema", "qvx.extension.catalog-trust-rotation"}, {"schema_version", "1.0"},
            {"catalog_identity", catalog_identity_digest()}, {"previous_trust_identity", previous},
            {"next_trust_identity", next}, {"reset_sequence_to", 0}};
}

TEST(SignedCatalog, ATrustRootRotationAuthorisesExactlyItsTransition) {
    // The old root holds only the previous signer and the new root only the pinned keys. A
    // rotation is checked against the old root, so the key being replaced has to approve its
    // successor.
    const CatalogSignerSet old_root = signer_set(previous_catalog_signer());
    const CatalogSignerSet new_root = pinned_catalog_keys();
    const std::string from = catalog_trust_identity(old_root), to = catalog_trust_identity(new_root);
    const std::string label(trust_root::trust_rotation_label());
    // Key ID and seed are passed separately so that a case can claim one signer while signing with
    // the other's key.
    const auto sign = [&](const json& p, const std::string& key_id, const std::string& seed, const std::string& l) {
        return python_signer({"rotation", key_id, test_key_file(seed), l}, {p}).at(0);
    };
    const std::string good = sign(rotation_payload(from, to), "qvx-test-catalog-previous", "catalog-signer-previous.seed", label);
    // Always asks for the same transition, old root to new root. Whatever differs in a case comes
    // from the document alone.
    const auto check = [&](const std::string& document) {
        return error_of([&] { verify_catalog_trust_rotation(old_root, document, catalog_identity_digest(), from, to); });
    };
    EXPECT_EQ(check(good), "no error");
    json reset = rotation_payload(from, to);
    reset["reset_sequence_to"] = 1;
    json upper = rotation_payload(from, to);
    upper["next_trust_identity"] = std::string(64, 'A');
    // The new root's own key is refused because it is not in the old root, so a new key cannot
    // approve itself. In the case after that, the key ID is right but the seed is not, and the
    // public key gives it away. The last case has the right key and payload but is signed in
    // catalog mode, without the rotation label, so a signature made for one purpose does not
    // verify for the other.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string(kTrustRotationMaxBytes + 1, ' '), "catalog trust-root rotation size is invalid"},
        {sign(rotation_payload(from, from), "qvx-test-catalog-previous", "catalog-signer-previous.seed", label),
         "catalog trust-root rotation must change the trust identity"},
        {sign(reset, "qvx-test-catalog-previous", "catalog-signer-previous.seed", label),
         "catalog trust-root rotation may reset the new identity only to sequence zero"},
        {sign(upper, "qvx-test-catalog-previous", "catalog-signer-previous.seed", label),
         "catalog next trust identity must be a lowercase SHA-256 digest"},
        {sign(rotation_payload(to, from), "qvx-test-catalog-previous", "catalog-signer-previous.seed", label),
         "catalog trust-root rotation does not authorize this exact transition"},
        {sign(rotation_payload(from, to), "qvx-test-catalog-2026", "catalog-signer.seed", label),
         "catalog trust-root rotation signer is not in the previous root"},
        {sign(rotation_payload(from, to), "qvx-test-catalog-previous", "catalog-signer.seed", label),
         "catalog trust-root rotation public key does not match the previous root"},
        {python_signer({"catalog", "qvx-test-catalog-previous", test_key_file("catalog-signer-previous.seed")},
                       {rotation_payload(from, to)}).at(0),
         "catalog Ed25519 signature verification failed"},
    };
    for (const auto& [document, text] : cases) EXPECT_EQ(check(document), "invalid argument: " + text);
}

TEST(CatalogRules, FieldRulesAtTheirEdges) {
    // A leading zero, a plus sign and a pre-release suffix are all tolerated, and each gives the
    // triple 1, 2, 3. Two versions that differ only in these ways therefore compare as equal.
    for (const char* ok : {"1.2.3", "01.2.3", "+1.2.3", "1.2.3-rc.1"})
        EXPECT_EQ(parse_version_triple(ok), (VersionTriple{1, 2, 3})) << ok;
    // Build metadata after a plus sign is refused, unlike a suffix after a hyphen. The last text
    // has 2^64 as its major number, one more than 64 bits can hold, and must be an error and not
    // wrap round to 0.
    for (const char* bad : {"1.2", "1.2.3.4", "1..3", "1.2.x", "1.2.3+meta", "18446744073709551616.0.0"})
        EXPECT_EQ(error_of([&] { parse_version_triple(bad); }), std::string("invalid argument: semantic version ") + bad + " is invalid");

    EXPECT_EQ(error_of([] { validate_catalog_token("entry slug", std::string(128, 'a')); }), "no error");
    // 129 characters is one over the limit that passes just above. An empty token, a space and a
    // letter outside ASCII are refused too.
    for (const std::string bad : {std::string(129, 'a'), std::string(), std::string("a b"), std::string("caf\xc3\xa9")})
        EXPECT_EQ(error_of([&] { validate_catalog_token("entry slug", bad); }), "invalid argument: catalog entry slug is invalid");
    EXPECT_EQ(error_of([] { validate_catalog_text("entry name", std::string(160, 'a'), 160); }), "no error");
    // The last two end in control characters: U+0085 written as two UTF-8 bytes, and DEL. The
    // limit of 160 comes from the caller, so 161 fails here only because of that argument.
    for (const std::string bad : {std::string(161, 'a'), std::string(" a"), std::string("a\xc2\x85"), std::string("a\x7f")})
        EXPECT_EQ(error_of([&] { validate_catalog_text("entry name", bad, 160); }), "invalid argument: catalog entry name is invalid");

    for (const std::string ok : {"/api/v1/extensions/catalog/public", "/api/v1/account/extensions/catalog",
                                 "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e"})
        EXPECT_EQ(error_of([&] { validate_extension_request_target(ok); }), "no error") << ok;
    // These start with the package path, so they get the package text for a bad UUID part. The
    // paths in the next loop match no permitted resource and get a different text.
    for (const std::string bad : {"/api/v1/account/extensions/packages/", "/api/v1/account/extensions/packages/0f8fad5bd9cb469fa16570867728950e",
                                  "/api/v1/account/extensions/packages/{0f8fad5b-d9cb-469f-a165-70867728950e}",
                                  "/api/v1/account/extensions/packages/0f8fad5b-d9cb-469f-a165-70867728950e/x"})
        EXPECT_EQ(error_of([&] { validate_extension_request_target(bad); }),
                  "invalid argument: extension package request target is invalid") << bad;
    for (const std::string bad : {"/api/v1/account/extensions/catalog/", "https://x/api/v1/account/extensions/catalog", "/etc/passwd"})
        EXPECT_EQ(error_of([&] { validate_extension_request_target(bad); }),
                  "invalid argument: extension resource request target is not allowed") << bad;

    const std::string long_text =
        "invalid argument: catalog source must use a credential-free HTTPS repository URL and immutable lowercase "
        "hexadecimal revision";
    const std::string rev(40, 'b');
    // The members of a source are path, revision and URL, in that order. Text that does not parse
    // as a URL has its own message, while a wrong scheme, a user name, a missing repository path,
    // a query and an upper-case revision all share the long one. In "a//b" the empty segment makes
    // the path not normalized.
    const std::vector<std::pair<addons::WebsiteSource, std::string>> sources = {
        {{std::nullopt, rev, "https://code.example/owner/name"}, "no error"},
        {{std::nullopt, rev, "not a url"}, "invalid argument: catalog source repository URL is invalid"},
        {{std::nullopt, rev, "http://code.example/owner/name"}, long_text},
        {{std::nullopt, rev, "https://me@code.example/owner/name"}, long_text},
        {{std::nullopt, rev, "https://code.example/"}, long_text},
        {{std::nullopt, rev, "https://code.example/owner/name?x=1"}, long_text},
        {{std::nullopt, std::string(40, 'B'), "https://code.example/owner/name"}, long_text},
        {{"a//b", rev, "https://code.example/owner/name"},
         "invalid argument: catalog source path must be a normalized safe repository-relative path or ."},
    };
    for (const auto& [source, text] : sources) EXPECT_EQ(error_of([&] { validate_catalog_source(source); }), text) << source.url;

    // The first scope is valid and the second is a number, so the check has to look past the first
    // element.
    const addons::WebsiteCatalogCapability numbered{json::parse(R"({"scopes":["a",1]})"), "git.read"};
    EXPECT_EQ(error_of([&] { parse_catalog_capability(numbered); }), "invalid argument: capability scope must be a string");
}

TEST(CatalogRules, StrictEd25519RefusesASmallOrderKey) {
    // The identity point as a key with the signature (R = identity, S = 0) verifies under lax
    // rules for every message; strict verification refuses it.
    std::string identity(32, '\0');
    // The identity point has x = 0 and y = 1, encoded lowest byte first, hence a single 1 followed
    // by zeros.
    identity[0] = 1;
    // The check S·B = R + k·A becomes identity = identity + k·identity, which holds whatever k is.
    // Since the message enters only through k, the equation alone would accept this signature for
    // any text.
    std::string signature = identity + std::string(32, '\0');
    EXPECT_FALSE(ed25519_verify_strict(identity, signature, "any message"));
    // The same key and signature through the Base64 wrapper: both have valid lengths, so the
    // refusal comes from the strict verification and has the same text as an ordinary bad
    // signature.
    EXPECT_EQ(error_of([&] { verify_ed25519_signature(identity, base64::encode(signature), "any message"); }),
              "invalid argument: catalog Ed25519 signature verification failed");
}

}  // namespace
}  // namespace qm::test
