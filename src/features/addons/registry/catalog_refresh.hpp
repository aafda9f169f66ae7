#pragma once
// The signed catalog entering the host: a downloaded document verified, held against the
// sequence floor (an older sequence, or the same sequence with other bytes, is refused), recorded
// and cached by audience; then the installed add-ons judged against it. An enabled signed add-on
// whose package no longer verifies is turned off while its catalog is current, or paused until
// a current one arrives; a paused add-on, or one that failed its integrity check, is verified
// again and restored when it passes.
#include <string>
#include <string_view>

#include "features/addons/catalog_listing_records.hpp"
#include "features/addons/registry/registry_core.hpp"

namespace qm::addons {

// The catalog view of the refreshed catalog (source "online") after both passes. Throws before
// anything is touched when the document is refused; a failure to save or audit a record ends the
// refresh with what was done before kept.
TrustedCatalogListing refresh_signed_catalog(RegistryCore& core, std::string_view document);

// Pauses one add-on until the signed extension list is refreshed: blocked, a catalog hold that
// turns it on again, handles revoked, saved and audited.
void check_catalog_freshness(RegistryCore& core, std::string_view addon_id);

// The catalog view of the newest verified catalog of the audience read back from the sequence
// floor (source "signedCache"), cached by its audience.
TrustedCatalogListing list_trusted_catalog(RegistryCore& core, std::string_view audience);

}  // namespace qm::addons
