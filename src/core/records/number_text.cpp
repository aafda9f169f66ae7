/*
 * Turns a finite float or double into its shortest round-trip text and appends it to the caller's
 * string. std::to_chars first yields the shortest scientific form of the magnitude; its digits and
 * exponent are then pulled apart and laid out again as plain decimal or with an exponent. The sign
 * and zero are settled before that step, so the layout code sees positive values.
 */
#include "core/records/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace qm::records {
namespace {

// `sci` is the shortest scientific form "d[.ddd]e±XX" of a positive value.
void layout(std::string& out, std::string_view sci, int max_plain_exponent, bool signed_exponent) {
    std::size_t e_pos = sci.find('e');
    char digits[32];
    int length = 0;
    for (char c : sci.substr(0, e_pos))
        if (c != '.') digits[length++] = c;
    int exp10 = 0;
    std::string_view exp_text = sci.substr(e_pos + 1);
    // std::from_chars accepts "-" but not a leading "+", so the plus of "1e+21" has to go first.
    if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exp10);

    if (exp10 >= -5 && exp10 <= max_plain_exponent) {
        // Whole number: "1.5e+02" gives digits 15 and exponent 2, so one zero is added: 150.0.
        if (exp10 >= length - 1) {
            out.append(digits, static_cast<std::size_t>(length));
            out.append(static_cast<std::size_t>(exp10 - (length - 1)), '0');
            out += ".0";
        } else if (exp10 >= 0) {
            out.append(digits, static_cast<std::size_t>(exp10 + 1));
            out += '.';
            // "1.235e+02" splits after exponent + 1 = 3 digits: 123.5.
            out.append(digits + exp10 + 1, static_cast<std::size_t>(length - exp10 - 1));
        } else {
            out += "0.";
            // "4e-04" puts three zeros after the point: 0.0004.
            out.append(static_cast<std::size_t>(-exp10 - 1), '0');
            out.append(digits, static_cast<std::size_t>(length));
        }
        return;
    }
    out += digits[0];
    if (length > 1) {
        out += '.';
        out.append(digits + 1, static_cast<std::size_t>(length - 1));
    }
    out += 'e';
    if (signed_exponent && exp10 >= 0) out += '+';
    char buf[8];
    auto res = std::to_chars(buf, buf + sizeof buf, exp10);
    out.append(buf, res.ptr);
}

template <class F>
void append_any(std::string& out, F value, int max_plain_exponent, bool signed_exponent) {
    // signbit also catches -0.0, which a comparison with zero would miss.
    if (std::signbit(value)) out += '-';
    F magnitude = std::fabs(value);
    if (magnitude == 0) {
        out += "0.0";
        return;
    }
    char buf[64];
    // Formatting in type F matters: 0.1f widened to double would come out as 0.10000000149011612.
    auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific);
    layout(out, std::string_view(buf, static_cast<std::size_t>(res.ptr - buf)), max_plain_exponent, signed_exponent);
}

}  // namespace

void append_shortest(std::string& out, double value, int max_plain_exponent, bool signed_exponent) {
    append_any(out, value, max_plain_exponent, signed_exponent);
}

void append_shortest(std::string& out, float value, int max_plain_exponent, bool signed_exponent) {
    append_any(out, value, max_plain_exponent, signed_exponent);
}

}  // namespace qm::records
