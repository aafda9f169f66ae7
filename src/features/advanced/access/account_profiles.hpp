#pragma once
// The appearance and regional preferences of each account, kept in "account-profiles.json" in
// the program's configuration folder. The values are the window's: only the identifier is checked.
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/records/fields.hpp"

namespace qm::advanced {

struct AccountProfile {
    std::string account_id;
    std::optional<std::string> theme;
    std::optional<std::string> density;
    std::optional<std::uint32_t> font_scale;
    std::optional<std::string> color_blind_palette;
    std::optional<std::string> layout_preset;
    std::optional<std::string> locale;
    std::optional<std::string> timezone;

    bool operator==(const AccountProfile&) const = default;
};

constexpr auto record_fields(const AccountProfile*) {
    using namespace records;
    using R = AccountProfile;
    return record<R>("AccountProfile", req("account_id", &R::account_id), opt("theme", &R::theme),
                     opt("density", &R::density), opt("font_scale", &R::font_scale),
                     opt("color_blind_palette", &R::color_blind_palette), opt("layout_preset", &R::layout_preset),
                     opt("locale", &R::locale), opt("timezone", &R::timezone));
}

struct AccountProfileStore {
    std::map<std::string, AccountProfile> profiles;  // by account_id, in byte order

    bool operator==(const AccountProfileStore&) const = default;
};

constexpr auto record_fields(const AccountProfileStore*) {
    using namespace records;
    return record<AccountProfileStore>("AccountProfileStore", def("profiles", &AccountProfileStore::profiles));
}

// The stored profiles; none when there is no file or folder. A file that does not read is set
// aside ("account-profiles.json.invalid") so that the next save keeps it for the user.
AccountProfileStore account_profile_list();
// Stores the profile whole under its identifier (taken as given), replacing any earlier one.
// Throws AppError Invalid "account_id is empty" for a blank identifier, or the save's.
AccountProfile account_profile_set(const AccountProfile& profile);
// Removes the profile stored under exactly `account_id`; one that is not there is no error.
void account_profile_remove(const std::string& account_id);

}  // namespace qm::advanced
