// The catalog listing entry and the inspected database schema as written: camelCase keys in
// their fixed order, null for an add-on not installed here and for a column without a default.
#include <gtest/gtest.h>

#include <string>

#include "core/records/record.hpp"
#include "features/addons/catalog_listing_records.hpp"
#include "features/addons/database_schema_records.hpp"

namespace qm {
namespace {

// The comparisons are made on whole strings, so a renamed key, a moved key or a key left out for
// null makes the test fail.
TEST(ListingSchemaRecords, CatalogEntryWrittenForms) {
    // The members are filled by position, so reordering them in the struct would shift these
    // values. The two permission changes mirror each other: the added one has no previous
    // `required` and no previous scopes, the removed one has no present ones.
    addons::CatalogListingEntry entry{
        "acme.lint", "Lint", "Lints.", {"acme", "Acme"},
        {"1.2.0", "1.0.0", "2.0.0", "sha256:ab", "/p/acme.lint/1.2.0", "2026-12-01T00:00:00Z"},
        true, std::nullopt,
        {{addons::CapabilityId::GitRead, true, {"repo"}}},
        {{addons::CapabilityId::GitRead, "added", std::nullopt, true, {}, {"repo"}},
         {addons::CapabilityId::WorkspaceWrite, "removed", false, std::nullopt, {"docs"}, {}}},
        "https://example.invalid/acme.git", "lint", "abc123", "2026-12-02T00:00:00Z",
        addons::CatalogListingRevocation{"2026-12-03T00:00:00Z", "Leaked key.", "key_compromise"},
        "1.1.0", true, "enabled"};
    const std::string json =
        R"({"addonId":"acme.lint","name":"Lint","description":"Lints.","publisher":{"id":"acme","displayName":"Acme"},)"
        R"("latestVersion":{"version":"1.2.0","hostApiMinimum":"1.0.0","hostApiMaximum":"2.0.0",)"
        R"("packageDigest":"sha256:ab","packageRequestTarget":"/p/acme.lint/1.2.0","publishedAt":"2026-12-01T00:00:00Z"},)"
        R"("compatible":true,"compatibilityReason":null,"capabilities":[{"id":"git.read","required":true,"scopes":["repo"]}],)"
        R"("permissionChanges":[{"capabilityId":"git.read","change":"added","previousRequired":null,"required":true,)"
        R"("previousScopes":[],"scopes":["repo"]},{"capabilityId":"workspace.write","change":"removed",)"
        R"("previousRequired":false,"required":null,"previousScopes":["docs"],"scopes":[]}],)"
        R"("sourceRepositoryUrl":"https://example.invalid/acme.git","sourceRepositoryPath":"lint","sourceCommit":"abc123",)"
        R"("updatedAt":"2026-12-02T00:00:00Z","revocation":{"effectiveAt":"2026-12-03T00:00:00Z","reason":"Leaked key.",)"
        R"("reasonCode":"key_compromise"},"installedVersion":"1.1.0","updateAvailable":true,"localState":"enabled"})";
    EXPECT_EQ(records::to_json(entry), json);
    // Reading and writing again has to give the same text. A member that was written but not read
    // back would come out at its default and show up here, without the records themselves being
    // compared.
    EXPECT_EQ(records::to_json(records::from_json<addons::CatalogListingEntry>(json)), json);

    // Not installed here: the local keys are still written, as null and false.
    addons::CatalogListingEntry fresh = entry;
    // Clears the copy; `entry` has to stay as it was, because the listing below expects its full
    // text.
    fresh.permission_changes.clear();
    fresh.revocation.reset();
    fresh.installed_version.reset();
    fresh.update_available = false;
    fresh.local_state.reset();
    // Compares from "updatedAt" to the end, where the revocation and the local keys stand. The
    // emptied permission changes are written before that point and so play no part in the
    // comparison.
    const std::string tail = records::to_json(fresh).substr(records::to_json(fresh).find(R"("updatedAt")"));
    EXPECT_EQ(tail, R"("updatedAt":"2026-12-02T00:00:00Z","revocation":null,"installedVersion":null,)"
                    R"("updateAvailable":false,"localState":null})");

    // The listing: freshness first, entries last; an empty catalog writes "entries":[].
    addons::TrustedCatalogListing listing{"2026-12-01T00:00:00Z", "2026-12-08T00:00:00+00:00", false, false,
                                          std::nullopt, "k1", "signedCache", {}};
    // The times are plain text and are written as given: one ends in Z, the other in +00:00, and
    // neither is brought to the other's form.
    EXPECT_EQ(records::to_json(listing),
              R"({"generatedAt":"2026-12-01T00:00:00Z","expiresAt":"2026-12-08T00:00:00+00:00","expired":false,)"
              R"("accountPending":false,"refreshError":null,"signerKeyId":"k1","source":"signedCache","entries":[]})");
    listing.entries = {entry};
    const std::string with_entry = records::to_json(listing);
    // The entry's text is expected inside the listing exactly as it is written alone, and the
    // closing `]}` shows that no key follows the entries.
    EXPECT_EQ(with_entry.substr(with_entry.find(R"("entries")")), R"("entries":[)" + json + "]}");
}

TEST(ListingSchemaRecords, DatabaseSchemaWrittenForm) {
    // The second table has no columns, indexes or foreign keys, to show that these become empty
    // arrays and not null. The column `note` has no default, which does become null.
    addons::DatabaseSchema schema{
        "local", addons::DatabaseDriver::postgresql,
        {{"public", "orders", "BASE TABLE",
          {{"id", "integer", false, "nextval('orders_id_seq')"}, {"note", "text", true, std::nullopt}},
          {{"orders_pkey", "CREATE UNIQUE INDEX orders_pkey ON orders (id)", true}},
          {{"orders_customer_fk", {"customer_id"}, "customers", {"id"}}}},
         {"public", "empty", "VIEW", {}, {}, {}}}};
    // The raw strings need the delimiter `j` because the text itself contains a closing
    // parenthesis followed by a quote, as in `nextval('orders_id_seq')"`; a plain raw string would
    // end there.
    const std::string json =
        R"j({"profileName":"local","driver":"postgresql","tables":[{"schema":"public","name":"orders",)j"
        R"j("objectType":"BASE TABLE","columns":[{"name":"id","dataType":"integer","nullable":false,)j"
        R"j("defaultValue":"nextval('orders_id_seq')"},{"name":"note","dataType":"text","nullable":true,)j"
        R"j("defaultValue":null}],"indexes":[{"name":"orders_pkey",)j"
        R"j("definition":"CREATE UNIQUE INDEX orders_pkey ON orders (id)","unique":true}],)j"
        R"j("foreignKeys":[{"name":"orders_customer_fk","columns":["customer_id"],"referencedTable":"customers",)j"
        R"j("referencedColumns":["id"]}]},{"schema":"public","name":"empty","objectType":"VIEW","columns":[],)j"
        R"j("indexes":[],"foreignKeys":[]}]})j";
    EXPECT_EQ(records::to_json(schema), json);
    // The way back covers the driver name, the absent default and the empty lists, since each has
    // to be read correctly to be written the same again.
    EXPECT_EQ(records::to_json(records::from_json<addons::DatabaseSchema>(json)), json);
}

}  // namespace
}  // namespace qm
