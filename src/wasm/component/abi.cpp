#include "wasm/component/abi.hpp"

#include <algorithm>

namespace qm::wasm::component {

namespace {

using K = CType::Kind;

// The payload types of a variant-like type, in case order (null for a case without one).
std::vector<const CType*> cases_of(const CType& t) {
    switch (t.kind) {
        case K::Variant: {
            std::vector<const CType*> out;
            for (const auto& c : t.named) out.push_back(c.second.get());
            return out;
        }
        case K::Enum: return std::vector<const CType*>(t.labels.size(), nullptr);
        case K::Option: return {nullptr, t.items[0].get()};
        case K::Result: return {t.ok.get(), t.err.get()};
        default: return {};
    }
}

std::vector<const CType*> fields_of(const CType& t) {
    std::vector<const CType*> out;
    if (t.kind == K::Record)
        for (const auto& f : t.named) out.push_back(f.second.get());
    else
        for (const auto& i : t.items) out.push_back(i.get());
    return out;
}

std::uint32_t max_case_alignment(const std::vector<const CType*>& cases) {
    std::uint32_t a = 1;
    for (const CType* c : cases)
        if (c) a = std::max(a, alignment(*c));
    return a;
}

std::uint32_t flags_size(std::size_t n) { return n <= 8 ? 1 : n <= 16 ? 2 : 4; }

}  // namespace

std::uint32_t discriminant_size(std::size_t cases) { return cases <= 256 ? 1 : cases <= 65536 ? 2 : 4; }

std::uint32_t alignment(const CType& t) {
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::Bool:
                case Prim::S8:
                case Prim::U8: return 1;
                case Prim::S16:
                case Prim::U16: return 2;
                case Prim::S64:
                case Prim::U64:
                case Prim::F64: return 8;
                default: return 4;  // 32-bit numbers, char, and a string's pointer and length
            }
        case K::List:
        case K::Own:
        case K::Borrow: return 4;
        case K::Record:
        case K::Tuple: {
            std::uint32_t a = 1;
            for (const CType* f : fields_of(t)) a = std::max(a, alignment(*f));
            return a;
        }
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            const auto cases = cases_of(t);
            return std::max(discriminant_size(cases.size()), max_case_alignment(cases));
        }
        case K::Flags: return flags_size(t.labels.size());
        default: return 1;
    }
}

std::vector<std::uint32_t> field_offsets(const CType& t) {
    std::vector<std::uint32_t> out;
    std::uint32_t s = 0;
    for (const CType* f : fields_of(t)) {
        s = align_to(s, alignment(*f));
        out.push_back(s);
        s += elem_size(*f);
    }
    return out;
}

std::uint32_t payload_offset(const CType& t) {
    const auto cases = cases_of(t);
    return align_to(discriminant_size(cases.size()), max_case_alignment(cases));
}

std::uint32_t elem_size(const CType& t) {
    switch (t.kind) {
        case K::Prim:
            switch (t.prim) {
                case Prim::String: return 8;
                default: return alignment(t);
            }
        case K::List: return 8;
        case K::Own:
        case K::Borrow: return 4;
        case K::Record:
        case K::Tuple: {
            const auto fields = fields_of(t);
            if (fields.empty()) return 0;
            const auto offsets = field_offsets(t);
            return align_to(offsets.back() + elem_size(*fields.back()), alignment(t));
        }
        case K::Variant:
        case K::Enum:
        case K::Option:
        case K::Result: {
            std::uint32_t largest = 0;
            for (const CType* c : cases_of(t))
                if (c) largest = std::max(largest, elem_size(*c));
            return align_to(payload_offset(t) + largest, alignment(t));
        }
        case K::Flags: return flags_size(t.labels.size());
        default: return 0;
    }
}

}  // namespace qm::wasm::component
