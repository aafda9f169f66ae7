#pragma once
// Moving a repository to another owner: the checklist shown before (new owner given, protected
// branches and webhooks that travel with it, local clones to re-point), and the transfer itself
// on GitHub or GitLab, made only when the request confirms it.
#include <string>
#include <string_view>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::forge {

struct TransferCheckItem {
    std::string id;
    std::string label;
    std::string state;  // "ok", "warn" or "fail"
    std::string detail;

    bool operator==(const TransferCheckItem&) const = default;
};

constexpr auto record_fields(const TransferCheckItem*) {
    using namespace records;
    using R = TransferCheckItem;
    return record<R>("TransferCheckItem", req("id", &R::id), req("label", &R::label), req("state", &R::state),
                     req("detail", &R::detail));
}

class ForgeRequestContext;

// "new-owner-set", on GitHub "protected-branches" and "webhooks" when the forge answered their
// listing, then "local-remote". Only a request that cannot be sent is left out silently too; the
// checklist fails only for a repository name the checked encoder refuses (Invalid, nothing sent).
std::vector<TransferCheckItem> transfer_checklist(const ForgeRequestContext& ctx, std::string_view repo,
                                                  std::string_view new_owner);

// Transfers the repository and answers its new full name "{new_owner}/{last segment of repo}".
// Throws Invalid "transfer only supported on GitHub and GitLab" for other kinds, Invalid for a
// name the checked encoder refuses (nothing sent), Other "transfer failed: {status} {body}" when
// refused, Other when the request cannot be sent.
std::string transfer_repository(const ForgeRequestContext& ctx, std::string_view repo, std::string_view new_owner);

}  // namespace qm::forge
