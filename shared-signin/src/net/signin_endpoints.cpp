#include "net/signin_endpoints.h"

#include <nlohmann/json.hpp>
#include <optional>


namespace signin {
namespace {

using Json = nlohmann::json;

// A body that cannot be written as JSON (text that is not UTF-8) is a request that could not be
// formed: nothing is sent.
std::optional<std::string> compact(const Json& body) {
  try {
    return body.dump();
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

Json string_member(std::string_view text) { return Json(std::string(text)); }

// Sends one request and applies the rules that all replies share; gives the parsed body.
Result<Json, SigninNetError> call(HttpClient& client, std::string_view origin, const char* path, const Json& body,
                                  std::optional<std::string_view> bearer) {
  const auto text = compact(body);
  if (!text) return SigninNetError::Unreachable;
  std::string url(origin);
  url += path;
  auto reply = client.post_json(url, *text, bearer, BodyMode::IfSuccess);
  if (!reply) {
    return reply.error() == HttpFailure::NotSent ? SigninNetError::Unreachable : SigninNetError::BadReply;
  }
  const long status = reply->status;
  if (status == 401 || status == 403) return SigninNetError::Rejected;
  if (status < 200 || status > 299) return SigninNetError::Unreachable;
  // The parser would skip a byte-order mark, which JSON itself does not allow.
  if (std::string_view(reply->body).starts_with("\xEF\xBB\xBF")) return SigninNetError::BadReply;
  Json parsed = Json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return SigninNetError::BadReply;
  return parsed;
}

const std::string* string_at(const Json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return nullptr;
  return it->get_ptr<const std::string*>();
}

}  // namespace

std::string_view page_outcome_word(SigninNetError error) {
  switch (error) {
    case SigninNetError::Rejected: return "refused";
    case SigninNetError::Unreachable: return "unavailable";
    case SigninNetError::BadReply: return "bad-reply";
  }
  return "unavailable";
}

std::string_view startup_outcome_word(SigninNetError error) {
  switch (error) {
    case SigninNetError::Rejected: return "refused";
    case SigninNetError::Unreachable: return "offline";
    case SigninNetError::BadReply: return "offline";
  }
  return "offline";
}

Result<std::string, SigninNetError> mint_ticket(HttpClient& client, std::string_view access_token,
                                                std::string_view origin) {
  auto reply = call(client, origin, kTicketPath, Json{{"panel", kTicketPanel}}, access_token);
  if (!reply) return reply.error();
  const std::string* ticket = string_at(reply.value(), "ticket");
  if (ticket == nullptr || ticket->size() < kMinTicketBytes) return SigninNetError::BadReply;
  return *ticket;
}

Result<ClientSession, SigninNetError> redeem_ticket(HttpClient& client, std::string_view ticket,
                                                    std::string_view origin) {
  auto reply = call(client, origin, kClientSessionPath, Json{{"ticket", string_member(ticket)}}, std::nullopt);
  if (!reply) return reply.error();
  const Json& body = reply.value();
  if (!body.is_object()) return SigninNetError::BadReply;
  const auto user = body.find("user");
  if (user == body.end()) return SigninNetError::BadReply;
  const std::string* id = string_at(*user, "id");
  const std::string* token = string_at(body, "token");
  const std::string* refresh_token = string_at(body, "refreshToken");
  if (id == nullptr || id->empty() || token == nullptr || refresh_token == nullptr) return SigninNetError::BadReply;
  return ClientSession{*id, *token, *refresh_token};
}

Result<RefreshReply, SigninNetError> refresh(HttpClient& client, std::string_view refresh_token,
                                             std::string_view origin) {
  auto reply = call(client, origin, kRefreshPath, Json{{"refreshToken", string_member(refresh_token)}}, std::nullopt);
  if (!reply) return reply.error();
  const std::string* token = string_at(reply.value(), "token");
  const std::string* next_refresh = string_at(reply.value(), "refreshToken");
  if (token == nullptr || next_refresh == nullptr) return SigninNetError::BadReply;
  return RefreshReply{*token, *next_refresh};
}

void logout(HttpClient& client, std::string_view refresh_token, std::string_view origin) {
  const auto text = compact(Json{{"everywhere", true}, {"refreshToken", string_member(refresh_token)}});
  if (!text) return;
  std::string url(origin);
  url += kLogoutPath;
  (void)client.post_json(url, *text, std::nullopt, BodyMode::Never);
}

}  // namespace signin
