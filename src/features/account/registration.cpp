#include "features/account/registration.hpp"

#include <set>

#include <fmt/format.h>

#include "core/platform/http_client.hpp"
#include "core/platform/http_status.hpp"
#include "core/platform/text_case.hpp"
#include "core/platform/url.hpp"
#include "core/platform/utf8.hpp"
#include "core/records/record.hpp"
#include "features/account/endpoint.hpp"

namespace qm::account {

namespace {

constexpr std::string_view kNameRule = "Enter a name between 2 and 120 characters.";
constexpr std::string_view kEmailRule = "Enter a valid email address.";
constexpr std::string_view kPasswordRule = "Use at least 12 characters with uppercase, lowercase, a number, and a symbol.";
constexpr std::string_view kConfirmationRule = "The password confirmation does not match.";
constexpr std::string_view kTermsRule = "Accept the QVX Terms of Service and Privacy Policy to create an account.";
constexpr std::string_view kIdentityRule = "Choose Human or AI agent / LLM for this account.";
constexpr std::string_view kNoPersonRule =
    "AI agents must list at least one responsible person with a full name, email, and phone number.";
constexpr std::string_view kTooManyPeopleRule = "List at most 10 responsible people.";
constexpr std::string_view kPersonNameRule = "Enter each responsible person's full name (first and last).";
constexpr std::string_view kPersonEmailRule = "Enter a valid email address for each responsible person.";
constexpr std::string_view kDistinctEmailRule = "Each responsible person must use a distinct email address.";
constexpr std::string_view kPhoneRule = "Enter a real phone number with 10 to 15 digits for each responsible person.";
constexpr std::string_view kInvalidResponse = "The QVX account service returned an invalid registration response.";
constexpr std::string_view kOversized = "The QVX account service returned an oversized registration response.";

[[noreturn]] void rule(std::string_view text) { throw AppError::invalid(std::string(text)); }

// The text's characters; bytes that are not UTF-8 count as one replacement character each.
std::u32string chars_of(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        if (auto cp = utf8::decode_at(text, i)) {
            out += cp->value;
            i += cp->length;
        } else {
            out += U'\uFFFD';
            ++i;
        }
    }
    return out;
}

bool is_control(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

bool has_control(const std::u32string& chars) {
    for (char32_t c : chars)
        if (is_control(c)) return true;
    return false;
}

bool password_reads(std::string_view password) {
    const std::u32string chars = chars_of(password);
    if (chars.size() < 12 || chars.size() > 1024) return false;
    bool upper = false, lower = false, digit = false, symbol = false;
    for (char32_t c : chars) {
        upper = upper || utf8::is_uppercase(c);
        lower = lower || utf8::is_lowercase(c);
        digit = digit || (c >= U'0' && c <= U'9');
        symbol = symbol || (!utf8::is_alphabetic(c) && !utf8::is_numeric(c) && !utf8::is_white_space(c));
    }
    return upper && lower && digit && symbol;
}

std::string normalized_email(std::string_view email) { return utf8::to_lower(utf8::trim_white_space(email)); }

// At least two of the name's white-space-separated words have two or more characters.
bool full_name_reads(std::string_view trimmed) {
    const std::u32string chars = chars_of(trimmed);
    if (chars.size() < 5 || chars.size() > 120) return false;
    int long_words = 0;
    std::size_t word = 0;
    for (char32_t c : chars + U' ') {
        if (utf8::is_white_space(c)) {
            if (word >= 2) ++long_words;
            word = 0;
        } else {
            ++word;
        }
    }
    return long_words >= 2;
}

void check_person(const WebsiteAccountResponsiblePerson& person, std::set<std::string>& emails) {
    if (!full_name_reads(utf8::trim_white_space(person.full_name))) rule(kPersonNameRule);
    const std::string email = normalized_email(person.email);
    if (email.empty() || email.find('@') == std::string::npos || chars_of(email).size() > 255) rule(kPersonEmailRule);
    if (!emails.insert(email).second) rule(kDistinctEmailRule);
    std::size_t digits = 0;
    for (char c : person.phone) digits += c >= '0' && c <= '9';
    if (digits < 10 || digits > 15) rule(kPhoneRule);
}

bool blank(std::string_view s) { return utf8::trim_white_space(s).empty(); }

// The request with the account client's settings; a failed exchange worded by `failure_template`,
// an answer over the request's cap by `oversized`.
http::Response send_anonymous(const http::Request& request, std::string_view failure_template,
                              std::string_view oversized = {}) {
    try {
        return account_http_client().send(request);
    } catch (const http::TransportError& e) {
        if (e.kind() == http::TransportError::Kind::too_large && !oversized.empty())
            throw AppError::other(std::string(oversized));
        throw AppError::other(fmt::format(fmt::runtime(failure_template), e.text()));
    } catch (const std::exception& e) {
        throw AppError::other(fmt::format(fmt::runtime(failure_template), e.what()));
    }
}

}  // namespace

WebsiteAccountRegistrationRequest validate_registration_request(WebsiteAccountRegistrationRequest r) {
    r.name = std::string(utf8::trim_white_space(r.name));
    r.email = normalized_email(r.email);
    const std::u32string name = chars_of(r.name);
    if (name.size() < 2 || name.size() > 120 || has_control(name)) rule(kNameRule);
    const std::u32string email = chars_of(r.email);
    if (email.empty() || email.size() > 254 || has_control(email) || r.email.find('@') == std::string::npos)
        rule(kEmailRule);
    if (!password_reads(r.password)) rule(kPasswordRule);
    if (r.password_confirmation != r.password) rule(kConfirmationRule);
    if (!r.accept_terms || !r.accept_privacy) rule(kTermsRule);
    if (blank(r.identity_type)) r.identity_type = "human";
    if (r.identity_type != "human" && r.identity_type != "ai_agent") rule(kIdentityRule);
    if (r.identity_type == "human") {
        r.responsible_people.clear();
        return r;
    }
    if (r.responsible_people.empty()) rule(kNoPersonRule);
    if (r.responsible_people.size() > 10) rule(kTooManyPeopleRule);
    std::set<std::string> emails;
    for (const auto& person : r.responsible_people) check_person(person, emails);
    return r;
}

AppError registration_http_error(long status, std::string_view body) {
    std::optional<RegistrationError> error;
    try {
        error = records::from_json<RegistrationError>(body);
    } catch (const std::exception&) {
    }
    if (error) {
        std::string joined;
        if (error->errors)
            for (const auto& [field, messages] : *error->errors)
                for (const auto& m : messages)
                    if (!blank(m)) joined += (joined.empty() ? "" : " ") + m;
        if (!joined.empty()) return AppError::invalid(joined);
        const std::optional<std::string>* first = error->error_description ? &error->error_description
                                                  : error->message          ? &error->message
                                                                            : &error->error;
        if (*first && !blank(**first)) return AppError::other(**first);
    }
    if (status == 422) return AppError::invalid("Please correct the account registration fields.");
    if (status == 429) return AppError::other("Too many account attempts. Wait a few minutes and try again.");
    return AppError::other(fmt::format("QVX account registration returned HTTP {}.", http::status_text(status)));
}

bool registration_link_matches(std::string_view link, std::string_view origin, std::string_view path) {
    auto l = url::parse(link);
    auto o = url::parse(origin);
    if (!l || !o) return false;
    auto port_of = [](const url::Url& u) { return u.port ? u.port : url::default_port(u.scheme); };
    return l->scheme == o->scheme && l->host == o->host && port_of(*l) == port_of(*o) && l->username.empty() &&
           l->password.empty() && l->path == path && !l->query && !l->fragment;
}

void check_registration_result(const WebsiteAccountRegistrationResult& r, std::string_view sent_email,
                               std::string_view origin) {
    const std::u32string message = chars_of(r.message);
    const bool ok = r.status == "email_verification_required" && r.email == sent_email && !blank(r.message) &&
                    message.size() <= 500 && !has_control(message) &&
                    registration_link_matches(r.account_url, origin, "/account") &&
                    registration_link_matches(r.terms_url, origin, "/terms") &&
                    registration_link_matches(r.privacy_url, origin, "/privacy");
    if (!ok) throw AppError::other(std::string(kInvalidResponse));
}

WebsiteAccountBotCheck account_bot_check() {
    http::Request r = account_http_request("GET", join_account_url(account_api_origin(), kBotCheckPath));
    r.headers = {{"Accept", "application/json"}};
    const http::Response answer = send_anonymous(r, "QVX bot check failed: {}");
    if (answer.status != 200)
        throw AppError::other(fmt::format("QVX bot check returned HTTP {}.", http::status_text(answer.status)));
    try {
        return records::from_json<WebsiteAccountBotCheck>(answer.body);
    } catch (const std::exception&) {
        throw AppError::other("The QVX account service returned invalid bot-check data.");
    }
}

WebsiteAccountRegistrationResult register_account(WebsiteAccountRegistrationRequest request) {
    const WebsiteAccountRegistrationRequest form = validate_registration_request(std::move(request));
    const std::string origin(account_api_origin());
    http::Request r = account_http_request("POST", join_account_url(origin, kRegistrationsPath));
    r.headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}};
    r.body = records::to_json(form);
    // An announced longer answer is refused before its body is read; a longer one stops here.
    r.max_body_bytes = kRegistrationAnswerCap;
    const http::Response answer = send_anonymous(r, "QVX account registration failed: {}", kOversized);
    if (answer.status != 201) throw registration_http_error(answer.status, answer.body);
    WebsiteAccountRegistrationResult result;
    try {
        result = records::from_json<WebsiteAccountRegistrationResult>(answer.body);
    } catch (const std::exception&) {
        throw AppError::other("The QVX account service returned invalid registration data.");
    }
    check_registration_result(result, form.email, origin);
    return result;
}

}  // namespace qm::account
