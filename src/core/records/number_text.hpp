#pragma once
// Shortest round-trip texts of floating-point numbers, shared by the writers and failure texts.
#include <string>

namespace qm::records {

// Appends a finite value in the shortest text that reads back to the same value: plain decimal
// when its decimal exponent lies within [-5, max_plain_exponent] (a whole number carries ".0"),
// otherwise one digit, an optional fraction and "e" with the exponent, without leading zeros
// and, unless `signed_exponent`, without "+" ("1e21", "1.5e-7"; signed: "1e+21"). Negative
// values, -0.0 included, start with "-".
void append_shortest(std::string& out, double value, int max_plain_exponent, bool signed_exponent = false);
void append_shortest(std::string& out, float value, int max_plain_exponent, bool signed_exponent = false);

// The writers' range: 0.0004, 123.5, 1e16 as 10000000000000000.0, 1e17 as 1e17.
inline constexpr int kWriterMaxPlainExponent = 16;
// The canonical form's range, with signed exponents: 1e15 as 1000000000000000.0, 1e16 as 1e+16.
inline constexpr int kCanonicalMaxPlainExponent = 15;

}  // namespace qm::records
