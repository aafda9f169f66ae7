#pragma once
// The add-on catalogs and packages as the account service serves them: the signed catalog of the
// connected account and the packages it lists (signed requests, up to three sends), and the public
// catalog (a plain GET). The bytes come back whole and unread; the add-on host checks signatures
// and digests. Every body is bounded by the caller's limit.
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::account {

inline constexpr std::string_view kPublicCatalogPath = "/api/v1/extensions/catalog/public";
inline constexpr std::string_view kAccountCatalogPath = "/api/v1/account/extensions/catalog";
inline constexpr std::string_view kPackagesPathPrefix = "/api/v1/account/extensions/packages/";
inline constexpr std::uint64_t kCatalogDownloadLimit = 4ull << 20;
inline constexpr std::uint64_t kPackageDownloadLimit = 64ull << 20;

// Throws AppError Invalid unless the path is one of the two catalogs or a package named by a
// canonical lower-case UUID.
void check_extension_resource_target(std::string_view target);

// The body of a GET of `target` signed with the connected account ("account:read"): at least one
// byte, at most `limit`. Throws AppError.
std::string download_extension_resource(std::string_view target, std::uint64_t limit);

// The public catalog's body, fetched without any account. Throws AppError.
std::string fetch_public_catalog(std::uint64_t limit);

}  // namespace qm::account
