#pragma once
// The maker's sign-in endpoints: hand-off tickets, client sessions, refresh and logout. Every
// call is one blocking POST of compact JSON (members in ascending byte order of their names)
// to `origin` + the endpoint's path; nothing is retried. Tokens and tickets are sent exactly as
// given and never appear in any error or log text.
//
// Threading: the thread that owns the client (see http_client.h); each call blocks for up to
// the client's head and body deadlines.
#include <string>
#include <string_view>

#include "build_settings.h"
#include "net/http_client.h"
#include "url/result.h"

namespace signin {

// The kinds of a failed call; each caller maps them to its own outcome words.
enum class SigninNetError {
  Rejected = 0,     // the server answered 401 or 403
  Unreachable = 1,  // no answer at all, or any other status outside 200..=299
  BadReply = 2,     // a 2xx answer whose body could not be read in time, is not JSON, or lacks a field
};

// The words of the mint and adopt jobs: "refused", "unavailable", "bad-reply".
std::string_view page_outcome_word(SigninNetError error);
// The words of the start-up decision: "refused", "offline", "offline".
std::string_view startup_outcome_word(SigninNetError error);

struct ClientSession {
  std::string user_id;
  std::string token;  // the access token
  std::string refresh_token;
};

struct RefreshReply {
  std::string token;
  std::string refresh_token;
};

inline constexpr const char* kTicketPath = "/api/sso/ticket";
inline constexpr const char* kClientSessionPath = "/api/sso/client-session";
inline constexpr const char* kRefreshPath = "/api/auth/refresh";
inline constexpr const char* kLogoutPath = "/api/auth/logout";
inline constexpr const char* kTicketPanel = "qiro-desktop";
inline constexpr std::size_t kMinTicketBytes = 16;

// POST /api/sso/ticket {"panel":"qiro-desktop"} with "Authorization: Bearer <access token>";
// gives the reply's `ticket` (a string of at least 16 bytes). An access token that cannot form
// a header value is Unreachable before anything is sent.
Result<std::string, SigninNetError> mint_ticket(HttpClient& client, std::string_view access_token,
                                                std::string_view origin = build_settings::kSigninOrigin);

// POST /api/sso/client-session {"ticket":...}; the reply needs `user.id` (a non-empty string),
// `token` and `refreshToken` (strings, possibly empty).
Result<ClientSession, SigninNetError> redeem_ticket(HttpClient& client, std::string_view ticket,
                                                    std::string_view origin = build_settings::kSigninOrigin);

// POST /api/auth/refresh {"refreshToken":...}; the reply needs `token` and `refreshToken`.
Result<RefreshReply, SigninNetError> refresh(HttpClient& client, std::string_view refresh_token,
                                             std::string_view origin = build_settings::kSigninOrigin);

// POST /api/auth/logout {"everywhere":true,"refreshToken":...}. Best effort: nothing of the
// reply is read and every outcome is ignored.
void logout(HttpClient& client, std::string_view refresh_token,
            std::string_view origin = build_settings::kSigninOrigin);

}  // namespace signin
