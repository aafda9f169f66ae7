#pragma once
// What one writer changed in a record, applied to the record as another writer left it: the fields
// whose value differs between the copy the writer read (`base`) and the one it wants (`changed`)
// are set in `target`, every other field of `target` stays. A member that is itself a record (or
// an optional one present on all three sides) is compared field by field, so two writers that
// change two fields of one nested record both keep their change. A list is merged entry by
// entry: what the writer added to it and removed from it since `base` is applied to the list
// `target` holds, so two writers that each add an entry both keep theirs.
#include <algorithm>
#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "core/records/fields.hpp"

namespace qm::records {

template <class T>
concept HasFieldTable = requires { record_fields(static_cast<const T*>(nullptr)); };

template <class T>
void apply_changed_fields(T& target, const T& base, const T& changed);

namespace detail {

template <class M>
struct is_vector : std::false_type {};
template <class E, class A>
struct is_vector<std::vector<E, A>> : std::true_type {};

// The entries added since `base` are appended to `target` in the writer's order (an entry that
// `target` already holds as often as the writer wants it is not added again), and those removed
// are taken out of it; an entry the writer neither added nor removed stays where `target` has it.
// When nobody else changed the list since `base`, the writer's list is taken as it is, order and
// all.
template <class E, class A>
void merge_list(std::vector<E, A>& target, const std::vector<E, A>& base, const std::vector<E, A>& changed) {
    if (target == base) {
        target = changed;
        return;
    }
    auto count = [](const std::vector<E, A>& list, const E& entry) {
        return static_cast<std::ptrdiff_t>(std::count(list.begin(), list.end(), entry));
    };
    std::vector<E, A> seen;
    auto each_once = [&](const std::vector<E, A>& list, auto&& step) {
        for (const E& entry : list) {
            if (std::find(seen.begin(), seen.end(), entry) != seen.end()) continue;
            seen.push_back(entry);
            step(entry);
        }
    };
    // Removals first, so that an entry moved out and in again counts once.
    each_once(base, [&](const E& entry) {
        const std::ptrdiff_t dropped = count(base, entry) - count(changed, entry);
        if (dropped <= 0) return;
        // Another writer that took the same copies out already leaves fewer to take.
        std::ptrdiff_t removed = std::min(dropped, std::max<std::ptrdiff_t>(0, count(target, entry) - count(changed, entry)));
        for (auto it = target.end(); removed > 0 && it != target.begin();) {
            --it;
            if (*it == entry) {
                it = target.erase(it);
                --removed;
            }
        }
    });
    seen.clear();
    each_once(changed, [&](const E& entry) {
        const std::ptrdiff_t added = count(changed, entry) - count(base, entry);
        if (added <= 0) return;
        // Another writer that added the same entry already leaves fewer to add.
        std::ptrdiff_t missing = std::min(added, std::max<std::ptrdiff_t>(0, count(changed, entry) - count(target, entry)));
        for (; missing > 0; --missing) target.push_back(entry);
    });
}

template <class M>
void apply_changed_member(M& target, const M& base, const M& changed) {
    if (base == changed) return;
    if constexpr (is_vector<M>::value) {
        merge_list(target, base, changed);
    } else if constexpr (HasFieldTable<M>) {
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
