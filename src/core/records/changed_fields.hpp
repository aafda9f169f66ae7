#pragma once
// What one writer changed in a record, applied to the record as another writer left it: the fields
// whose value differs between the copy the writer read (`base`) and the one it wants (`changed`)
// are set in `target`, every other field of `target` stays. A member that is itself a record (or
// an optional one present on all three sides) is compared field by field, so two writers that
// change two fields of one nested record both keep their change.
#include <optional>
#include <tuple>
#include <type_traits>

#include "core/records/fields.hpp"

namespace qm::records {

template <class T>
concept HasFieldTable = requires { record_fields(static_cast<const T*>(nullptr)); };

template <class T>
void apply_changed_fields(T& target, const T& base, const T& changed);

namespace detail {

template <class M>
void apply_changed_member(M& target, const M& base, const M& changed) {
    if (base == changed) return;
    if constexpr (HasFieldTable<M>) {
        apply_changed_fields(target, base, changed);
    } else if constexpr (is_optional_v<M>) {
        using V = typename M::value_type;
        if constexpr (HasFieldTable<V>) {
            if (target && base && changed) {
                apply_changed_fields(*target, *base, *changed);
                return;
            }
        }
        target = changed;
    } else {
        target = changed;
    }
}

}  // namespace detail

template <class T>
void apply_changed_fields(T& target, const T& base, const T& changed) {
    std::apply(
        [&](const auto&... field) {
            (detail::apply_changed_member(target.*(field.member), base.*(field.member), changed.*(field.member)), ...);
        },
        record_fields(static_cast<const T*>(nullptr)).fields);
}

}  // namespace qm::records
