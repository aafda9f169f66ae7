#pragma once
// Requests to the REST API of the forge that hosts a repository (GitHub or GitLab), and the
// three ways such a request fails, each named after the operation ("github list PRs"):
//   "{op} failed: {}"            the request could not be sent or no answer came
//   "{op} returned {}: {}"       a status outside 200-299, with its reason phrase and the body
//   "{op} parse error: {}"       a 2xx body that is not the JSON it should be
// Every function here blocks: call it from a runtime task or a blocking job.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/platform/http_client.hpp"

namespace qm::forge {

// The User-Agent version and the time limit of a whole exchange with a forge.
inline constexpr std::string_view kForgeClientVersion = "0.1.0";
inline constexpr std::chrono::seconds kForgeTimeout{30};

// A platform client whose User-Agent carries `version`. Throws AppError Other "http client init
// failed: {}".
http::Client make_forge_client(std::string_view version);

class ForgeHttpClient {
public:
    // Throws AppError Other "http client init failed: {}".
    ForgeHttpClient();

    // Sends one request; `json_body`, when given, goes out as application/json. Throws AppError
    // Other "{op} failed: {}" when there is no answer. Any status is an answer.
    http::Response send(std::string_view op, std::string method, std::string url, std::vector<http::Header> headers,
                        std::optional<std::string> json_body = std::nullopt) const;

private:
    http::Client client_;
};

// A new client for one command call.
ForgeHttpClient forge_http_client();

// The headers of every GitHub request: the bearer token, GitHub's JSON media type, the API
// version.
std::vector<http::Header> github_headers(std::string_view token);
// The one header of every GitLab request: the bare token.
std::vector<http::Header> gitlab_headers(std::string_view token);

// A GitLab project path as one path segment: ASCII letters, digits and "-._~" stay, every
// other byte is written "%XX" (upper-case hex), so "group/sub/app" is "group%2Fsub%2Fapp".
std::string encode_project_path(std::string_view path);

// Throws AppError Other "{op} returned {status and reason}: {body}" unless the status is 2xx.
// The body is read as UTF-8, invalid sequences replaced.
void expect_success(std::string_view op, const http::Response& response);

// The body as any JSON value; throws AppError Other "{op} parse error: {}".
nlohmann::json decode_json(std::string_view op, const http::Response& response);
// The body as a JSON array; throws AppError Other "{op} parse error: {}" for anything else.
std::vector<nlohmann::json> decode_array(std::string_view op, const http::Response& response);

}  // namespace qm::forge
