#pragma once
// A finder for one literal byte string, built once and used over many texts. It looks for two of
// the needle's bytes that are rare in source text, sixteen positions at a time, and compares the
// whole needle only where both stand; a needle of one byte is a plain byte search.
#include <cstddef>
#include <string>
#include <string_view>

namespace qm::ide {

class LiteralFinder {
public:
    explicit LiteralFinder(std::string_view needle);

    // Where the needle first stands in `hay` at or after `from`; npos when nowhere (and for an
    // empty needle).
    std::size_t find(std::string_view hay, std::size_t from = 0) const;

    std::string_view needle() const { return needle_; }

private:
    std::string needle_;
    // The positions in the needle of the rarest byte and of the next rarest at another position.
    std::size_t rare1_ = 0, rare2_ = 0;
};

}  // namespace qm::ide
