#include <gtest/gtest.h>

#include "core/platform/text_case.hpp"

namespace qm::utf8 {
namespace {

TEST(TextCase, LowerCaseIsFullUnicode) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"GitLab.Example.COM", "gitlab.example.com"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},                      // ÉTÉ
        {"\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90", "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0"},  // МОСКВА
        {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},                         // İ becomes i and a combining dot
        {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ: final sigma
        {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                         // ΣΑ: not final
        {"\xCE\xA3", "\xCF\x83"},                                         // a lone Σ has no letter before it
        {"A\xFF" "B", "a\xFF" "b"},                                       // bytes that are not UTF-8 stay
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(to_lower(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qm::utf8
