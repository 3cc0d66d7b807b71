// The sign-in endpoints against a scripted HTTPS server on loopback (tests/fixtures/
// signin_server.py), reached as the real sign-in origin through the CONNECT proxy named in
// https_proxy (tests/fixtures/connect_proxy.py), or directly at 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "build_settings.h"
#include "net/signin_endpoints.h"
#include "test_process.h"

namespace signin {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using signin_test::Child;
using signin_test::SpawnOptions;
using signin_test::TempDir;
using signin_test::read_file;
using signin_test::write_file;
using Steady = std::chrono::steady_clock;

const std::string kFixtures = VEXLO_FIXTURES_DIR;

// Launches a Python fixture script and reads the port it listens on from the first line it prints.
// The port becomes 0 when no line arrives within 20 s or the line does not start with a number,
// and SetUp turns that into a failure. Both stdin and stdout are piped, so the returned Child
// holds the write end of the script's stdin for as long as it lives.
Child start_fixture(const std::vector<std::string>& args, int& port) {
  std::vector<std::string> argv{PYTHON3_EXECUTABLE};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back("--stdin-lifeline");
  Child child(argv, SpawnOptions{true, true, -1});
  const auto line = child.read_line(20s);
  port = line ? std::atoi(line->c_str()) : 0;
  return child;
}

// Gives each test its own server, proxy, temporary directory and request log. The server has to
// start first, because the proxy is told the server's port on its command line. A test scripts
// replies with routes() or reply(), makes a call through a client, then checks requests() and
// proxy_log() to see what really travelled.
class Endpoints : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also skips the test body, and it happens before any child process is started.
    if (build_settings::kTestTrustCa.empty()) GTEST_SKIP() << "this build trusts no test CA (VEXLO_TEST_TRUST_CA)";
    server_.emplace(start_fixture({kFixtures + "/signin_server.py", "--routes", routes_path().string(), "--log",
                                   log_path().string()},
                                  server_port_));
    // A fatal assertion in SetUp keeps the test body from running, so no test sees a port of 0.
    ASSERT_GT(server_port_, 0) << "signin_server.py did not start";
    proxy_.emplace(start_fixture({kFixtures + "/connect_proxy.py", "--target-port", std::to_string(server_port_),
                                  "--log", proxy_log_path().string()},
                                 proxy_port_));
    ASSERT_GT(proxy_port_, 0) << "connect_proxy.py did not start";
    // Proxy variables inherited from the developer's shell could redirect or bypass the fixture
    // proxy, so only https_proxy is left set. The environment belongs to the whole process and is
    // not restored afterwards. A test that unsets https_proxy does no harm to the next one,
    // because SetUp runs again and sets it to the new port.
    for (const char* name : {"HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      ::unsetenv(name);
    }
    ::setenv("https_proxy", ("http://127.0.0.1:" + std::to_string(proxy_port_)).c_str(), 1);
  }

  std::filesystem::path routes_path() const { return tmp_.path() / "routes.json"; }
  std::filesystem::path log_path() const { return tmp_.path() / "requests.jsonl"; }
  std::filesystem::path proxy_log_path() const { return tmp_.path() / "proxy.log"; }
  std::string direct_origin() const { return "https://127.0.0.1:" + std::to_string(server_port_); }

  // Replaces the scripted replies; the server re-reads the file when it is replaced.
  void routes(const Json& table) {
    // The table is written beside the real file and then renamed over it. A rename within one
    // directory is atomic, so the server reads either the old table or the new one, never half of
    // one.
    const auto tmp = tmp_.path() / "routes.json.new";
    write_file(tmp, table.dump());
    std::filesystem::rename(tmp, routes_path());
  }
  // Installs a table with this single POST route, which drops every route set before it.
  void reply(const char* path, const Json& r) { routes(Json{{std::string("POST ") + path, r}}); }

  // Parses the whole log again on each call, one JSON object per line. The log is not cleared
  // between replies, so counts add up over a test. A log that does not exist yet reads as empty
  // text and gives an empty list, which is what the tests expecting no request rely on.
  std::vector<Json> requests() const {
    std::vector<Json> out;
    std::istringstream in(read_file(log_path()));
    std::string line;
    while (std::getline(in, line)) out.push_back(Json::parse(line));
    return out;
  }

  std::string proxy_log() const { return read_file(proxy_log_path()); }

  // Finds the first header with this name, ignoring case, in a list of [name, value] pairs. The
  // lengths are compared first because std::equal is given no end for the second range. An absent
  // header gives nullopt, so a test can tell it from one with an empty value.
  static std::optional<std::string> header(const Json& request, const std::string& name) {
    for (const auto& h : request["headers"]) {
      std::string n = h[0];
      if (n.size() == name.size() &&
          std::equal(n.begin(), n.end(), name.begin(), [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
        return h[1].get<std::string>();
      }
    }
    return std::nullopt;
  }

  // Starts from the default HttpClientOptions, not from the settings of signin_http_client(), and
  // shortens only the two deadlines so that the timeout tests finish quickly.
  static HttpClient short_deadlines() {
    HttpClientOptions o;
    o.head_timeout = 400ms;
    o.body_timeout = 400ms;
    return HttpClient(o);
  }

  // Members are destroyed in reverse order, so the directory declared first goes last, after both
  // child processes that write their logs into it have been killed.
  TempDir tmp_;
  std::optional<Child> server_;
  std::optional<Child> proxy_;
  int server_port_ = 0;
  int proxy_port_ = 0;
  // Constructed before SetUp sets https_proxy. The tests therefore depend on the proxy variable
  // being read when a request is made, not when the client is built.
  HttpClient client_ = signin_http_client();
};

// Exactly 16 bytes, the shortest ticket the cases below accept; the same text without its last
// byte is refused.
const std::string kTicket16 = "0123456789abcdef";

struct MintCase {
  const char* name;
  Json reply;
  std::optional<SigninNetError> error;  // nullopt: success with kTicket16
};

// The status decides first: 401 and 403 are Rejected and the other non-2xx codes here are
// Unreachable, even when the body holds a good ticket. Only with a 2xx status does the body count,
// and then anything but an object with a string ticket of at least 16 bytes is a BadReply.
TEST_F(Endpoints, MintTicketReplyRules) {
  // In nlohmann::json a braced list becomes an object when every element is a pair starting with a
  // string, and an array otherwise. So {{"ticket", x}} is an object, while {x} in the "array body"
  // case is a one-element array.
  const MintCase cases[] = {
      {"16-byte ticket", {{"json", {{"ticket", kTicket16}}}}, std::nullopt},
      {"201 is a success too", {{"status", 201}, {"json", {{"ticket", kTicket16}, {"x", 1}}}}, std::nullopt},
      {"15-byte ticket", {{"json", {{"ticket", "0123456789abcde"}}}}, SigninNetError::BadReply},
      {"ticket is a number", {{"json", {{"ticket", 1234567890123456789}}}}, SigninNetError::BadReply},
      {"no ticket", {{"json", {{"tickets", kTicket16}}}}, SigninNetError::BadReply},
      {"array body", {{"json", {kTicket16}}}, SigninNetError::BadReply},
      {"HTML with 200", {{"body", "<html><body>ok</body></html>"}, {"headers", {{"Content-Type", "text/html"}}}},
       SigninNetError::BadReply},
      {"empty 200", {{"status", 200}, {"body", ""}}, SigninNetError::BadReply},
      {"byte-order mark", {{"body", "\xEF\xBB\xBF{\"ticket\":\"0123456789abcdef\"}"}}, SigninNetError::BadReply},
      {"401", {{"status", 401}, {"json", {{"ticket", kTicket16}}}}, SigninNetError::Rejected},
      {"403", {{"status", 403}}, SigninNetError::Rejected},
      {"404", {{"status", 404}}, SigninNetError::Unreachable},
      {"500", {{"status", 500}, {"json", {{"ticket", kTicket16}}}}, SigninNetError::Unreachable},
      {"302 is not followed", {{"status", 302}, {"headers", {{"Location", "/api/sso/ticket2"}}}}, SigninNetError::Unreachable},
  };
  for (const auto& c : cases) {
    // The second route answers with a good ticket, so a client that followed the 302 would succeed
    // and would also log a second request. Both checks below would catch it.
    routes(Json{{"POST /api/sso/ticket", c.reply}, {"POST /api/sso/ticket2", {{"json", {{"ticket", kTicket16}}}}}});
    // The log keeps growing over the cases, so each case compares against the count taken just
    // before its own call.
    const auto before = requests().size();
    const auto got = mint_ticket(client_, "access-token");
    if (c.error) {
      // Fatal, because the next line reads error(), which has a meaning only for a failed result.
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(got.ok()) << c.name;
      EXPECT_EQ(got.value(), kTicket16) << c.name;
    }
    EXPECT_EQ(requests().size(), before + 1) << c.name << ": exactly one request";
  }
}

// The connection ends at a loopback server, yet the request must look as if it went to the real
// origin: the Host header carries the panel host, and the proxy log shows a CONNECT to that host
// on port 443.
TEST_F(Endpoints, MintTicketRequestGoesThroughTheProxyAsTheSigninOrigin) {
  reply("/api/sso/ticket", {{"json", {{"ticket", kTicket16}}}});
  // The tab inside the token is deliberate: it is legal within a header value and must arrive
  // unchanged, unlike the control characters refused in the next test.
  ASSERT_TRUE(mint_ticket(client_, "acc.ess-Token_1\tx").ok());
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  const Json& r = sent[0];
  EXPECT_EQ(r["method"], "POST");
  EXPECT_EQ(r["target"], "/api/sso/ticket");
  // Compared as text, not as parsed JSON, so key names, order and spacing are all pinned.
  EXPECT_EQ(r["body"], R"({"panel":"qiro-desktop"})");
  EXPECT_EQ(header(r, "Authorization"), "Bearer acc.ess-Token_1\tx");
  EXPECT_EQ(header(r, "Content-Type"), "application/json");
  EXPECT_EQ(header(r, "User-Agent"), "VexloDesktop-Signin/0.1.0");
  EXPECT_EQ(header(r, "Host"), std::string(build_settings::kPanelHost));
  // An Expect header would announce that the client waits for an interim reply before it sends the
  // body.
  EXPECT_EQ(header(r, "Expect"), std::nullopt);
  EXPECT_NE(proxy_log().find("CONNECT " + std::string(build_settings::kPanelHost) + ":443"), std::string::npos)
      << proxy_log();
}

struct TokenCase {
  const char* name;
  // A std::string rather than a C string, because one token has a NUL in the middle. Its length is
  // passed explicitly as 7 (3 + 1 + 3); without it the token would end at "abc".
  std::string token;
};

// These tokens are refused locally and reported as Unreachable, the same error as a network
// failure, so callers need no extra case for them.
TEST_F(Endpoints, AccessTokenThatCannotBeAHeaderFailsBeforeSending) {
  const TokenCase cases[] = {
      {"newline (header injection)", "abc\r\nX-Injected: 1"},
      {"NUL", std::string("abc\0def", 7)},
      {"escape", "abc\x1b"},
      {"DEL", "abc\x7f"},
  };
  // A good reply is scripted on purpose: if a token did get through, the call would succeed and
  // ASSERT_FALSE would fail.
  reply("/api/sso/ticket", {{"json", {{"ticket", kTicket16}}}});
  for (const auto& c : cases) {
    const auto got = mint_ticket(client_, c.token);
    ASSERT_FALSE(got.ok()) << c.name;
    EXPECT_EQ(got.error(), SigninNetError::Unreachable) << c.name;
  }
  EXPECT_TRUE(requests().empty());
  EXPECT_EQ(proxy_log(), "");  // not even a connection
}

struct RedeemCase {
  const char* name;
  Json body;
  std::optional<ClientSession> session;  // nullopt: BadReply
};

// user.id must be a non-empty string. token and refreshToken must be present as strings but may be
// empty, so a caller that needs them filled has to check for itself. Additional fields such as
// user.name are ignored, and the key must be spelled refreshToken.
TEST_F(Endpoints, RedeemTicketReplyRules) {
  const RedeemCase cases[] = {
      {"complete", {{"user", {{"id", "u1"}, {"name", "Ana"}}}, {"token", "at"}, {"refreshToken", "rt"}},
       ClientSession{"u1", "at", "rt"}},
      {"empty refreshToken is fine here", {{"user", {{"id", "u1"}}}, {"token", "at"}, {"refreshToken", ""}},
       ClientSession{"u1", "at", ""}},
      {"empty token is fine here", {{"user", {{"id", "u1"}}}, {"token", ""}, {"refreshToken", "rt"}},
       ClientSession{"u1", "", "rt"}},
      {"empty id", {{"user", {{"id", ""}}}, {"token", "at"}, {"refreshToken", "rt"}}, std::nullopt},
      {"numeric id", {{"user", {{"id", 7}}}, {"token", "at"}, {"refreshToken", "rt"}}, std::nullopt},
      {"user not an object", {{"user", "u1"}, {"token", "at"}, {"refreshToken", "rt"}}, std::nullopt},
      {"no user", {{"token", "at"}, {"refreshToken", "rt"}}, std::nullopt},
      {"no token", {{"user", {{"id", "u1"}}}, {"refreshToken", "rt"}}, std::nullopt},
      {"token not a string", {{"user", {{"id", "u1"}}}, {"token", 1}, {"refreshToken", "rt"}}, std::nullopt},
      {"no refreshToken", {{"user", {{"id", "u1"}}}, {"token", "at"}}, std::nullopt},
      {"refresh_token spelled the stored way", {{"user", {{"id", "u1"}}}, {"token", "at"}, {"refresh_token", "rt"}},
       std::nullopt},
  };
  for (const auto& c : cases) {
    reply("/api/sso/client-session", {{"json", c.body}});
    const auto got = redeem_ticket(client_, kTicket16);
    if (c.session) {
      ASSERT_TRUE(got.ok()) << c.name;
      EXPECT_EQ(got->user_id, c.session->user_id) << c.name;
      EXPECT_EQ(got->token, c.session->token) << c.name;
      EXPECT_EQ(got->refresh_token, c.session->refresh_token) << c.name;
    } else {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), SigninNetError::BadReply) << c.name;
    }
  }
  // The status rules are the same as for minting: 403 is a refusal, while 503 counts as not
  // reached.
  reply("/api/sso/client-session", {{"status", 403}});
  EXPECT_EQ(redeem_ticket(client_, kTicket16).error(), SigninNetError::Rejected);
  reply("/api/sso/client-session", {{"status", 503}});
  EXPECT_EQ(redeem_ticket(client_, kTicket16).error(), SigninNetError::Unreachable);
}

TEST_F(Endpoints, RedeemSendsTheTicketExactlyWithJsonEscaping) {
  reply("/api/sso/client-session", {{"json", {{"user", {{"id", "u"}}}, {"token", "t"}, {"refreshToken", "r"}}}});
  const std::string ticket = " a\"b\\c\x01/\xc3\xa9+ ";
  ASSERT_TRUE(redeem_ticket(client_, ticket).ok());
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["target"], "/api/sso/client-session");
  EXPECT_EQ(sent[0]["body"], "{\"ticket\":\" a\\\"b\\\\c\\u0001/\xc3\xa9+ \"}");
  // Unlike minting, redeeming sends no bearer token; the ticket in the body is all that is
  // presented.
  EXPECT_EQ(header(sent[0], "Authorization"), std::nullopt);
  EXPECT_EQ(header(sent[0], "Content-Type"), "application/json");
}

// The byte 0xff never occurs in valid UTF-8, so the ticket cannot be put into a JSON body. The
// call fails as Unreachable before a request is made.
TEST_F(Endpoints, TextThatIsNotUtf8CannotBeSent) {
  reply("/api/sso/client-session", {{"json", {{"user", {{"id", "u"}}}, {"token", "t"}, {"refreshToken", "r"}}}});
  EXPECT_EQ(redeem_ticket(client_, "ab\xff").error(), SigninNetError::Unreachable);
  EXPECT_TRUE(requests().empty());
}

struct RefreshCase {
  const char* name;
  Json reply;
  std::optional<SigninNetError> error;
};

// A successful refresh must bring both tokens as strings. A null refreshToken is a BadReply, not a
// sign to keep the old one.
TEST_F(Endpoints, RefreshReplyRules) {
  const RefreshCase cases[] = {
      {"complete", {{"json", {{"token", "new-at"}, {"refreshToken", "new-rt"}}}}, std::nullopt},
      {"no token", {{"json", {{"refreshToken", "new-rt"}}}}, SigninNetError::BadReply},
      {"refreshToken null", {{"json", {{"token", "new-at"}, {"refreshToken", nullptr}}}}, SigninNetError::BadReply},
      {"401", {{"status", 401}}, SigninNetError::Rejected},
      {"403", {{"status", 403}}, SigninNetError::Rejected},
      {"500", {{"status", 500}}, SigninNetError::Unreachable},
      {"HTML", {{"body", "<!doctype html>"}}, SigninNetError::BadReply},
  };
  for (const auto& c : cases) {
    reply("/api/auth/refresh", c.reply);
    const auto got = refresh(client_, "stored-refresh-token");
    if (c.error) {
      ASSERT_FALSE(got.ok()) << c.name;
      EXPECT_EQ(got.error(), *c.error) << c.name;
    } else {
      ASSERT_TRUE(got.ok()) << c.name;
      EXPECT_EQ(got->token, "new-at");
      EXPECT_EQ(got->refresh_token, "new-rt");
    }
  }
  // Every case sends the same request, so checking the first logged one is enough.
  const auto sent = requests();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0]["target"], "/api/auth/refresh");
  EXPECT_EQ(sent[0]["body"], R"({"refreshToken":"stored-refresh-token"})");
}

TEST_F(Endpoints, LogoutBodyAndHeadersAreExact) {
  reply("/api/auth/logout", {{"status", 204}});
  logout(client_, "stored/refresh+token=");
  const auto sent = requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["target"], "/api/auth/logout");
  // The slash, plus and equals sign must go out unescaped, and the keys in exactly this order. The
  // Content-Length check below uses the same string.
  const std::string body = R"({"everywhere":true,"refreshToken":"stored/refresh+token="})";
  EXPECT_EQ(sent[0]["body"], body);
  EXPECT_EQ(header(sent[0], "Content-Length"), std::to_string(body.size()));
  EXPECT_EQ(header(sent[0], "Content-Type"), "application/json");
  EXPECT_EQ(header(sent[0], "User-Agent"), "VexloDesktop-Signin/0.1.0");
  EXPECT_EQ(header(sent[0], "Authorization"), std::nullopt);
}

// logout() gives the caller no result to inspect, so the test can only check that it returns in
// time and that each request was sent.
TEST_F(Endpoints, LogoutIgnoresEveryOutcome) {
  HttpClient quick = short_deadlines();
  // Covers refusals, a body that is not JSON, a late head and a stalled body. The two slow replies
  // last 5 s, while the client's deadlines add up to at most 800 ms, so the 2 s limit fails if
  // either deadline is not applied.
  for (const Json& r : {Json{{"status", 500}}, Json{{"status", 401}}, Json{{"body", "not json"}},
                        Json{{"delay_head_ms", 5000}}, Json{{"stall_body_ms", 5000}, {"body", "0123456789"}}}) {
    reply("/api/auth/logout", r);
    const auto start = Steady::now();
    logout(quick, "rt");
    EXPECT_LT(Steady::now() - start, 2s) << r.dump();
  }
  logout(quick, "rt", "https://127.0.0.1:1");  // nothing listens there
  // One request for each of the five scripted replies, including the two the client gave up on.
  // The call to port 1 adds none, and a retry would push the count above five.
  EXPECT_EQ(requests().size(), 5u);
}

// The lower bound shows that the client really waited out its 400 ms, and the upper bound that it
// did not wait for the 10 s head.
TEST_F(Endpoints, HeadDeadline) {
  HttpClient quick = short_deadlines();
  reply("/api/sso/ticket", {{"delay_head_ms", 10000}, {"json", {{"ticket", kTicket16}}}});
  const auto start = Steady::now();
  const auto got = mint_ticket(quick, "at");
  const auto elapsed = Steady::now() - start;
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), SigninNetError::Unreachable);
  EXPECT_GE(elapsed, 400ms);
  EXPECT_LT(elapsed, 1500ms);
}

// The error tells which phase failed: once a good head has arrived, a stalled body is a BadReply,
// whereas a missing head is Unreachable. One deadline shared by both phases would end at 400 ms
// and break the 700 ms lower bound.
TEST_F(Endpoints, BodyDeadlineStartsAgainAfterTheHead) {
  HttpClient quick = short_deadlines();
  // The head comes after 300 ms (inside the head deadline), then the body stalls.
  reply("/api/sso/ticket", {{"delay_head_ms", 300}, {"stall_body_ms", 10000}, {"json", {{"ticket", kTicket16}}}});
  const auto start = Steady::now();
  const auto got = mint_ticket(quick, "at");
  const auto elapsed = Steady::now() - start;
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error(), SigninNetError::BadReply);
  EXPECT_GE(elapsed, 700ms);  // 300 ms to the head, then the whole 400 ms body deadline
  EXPECT_LT(elapsed, 1800ms);
  // A head that is slow but in time, followed by a prompt body, succeeds.
  reply("/api/sso/ticket", {{"delay_head_ms", 300}, {"json", {{"ticket", kTicket16}}}});
  EXPECT_TRUE(mint_ticket(quick, "at").ok());
}

// The limit applies to the whole body. With the few bytes of JSON around it, the 2000-character
// ticket is well over 1000 and the 900-character one stays under, so the second call shows that a
// long ticket is fine in itself.
TEST_F(Endpoints, OversizedBodyIsABadReply) {
  HttpClientOptions o;
  o.max_body_bytes = 1000;
  HttpClient small(o);
  reply("/api/sso/ticket", {{"json", {{"ticket", std::string(2000, 't')}}}});
  EXPECT_EQ(mint_ticket(small, "at").error(), SigninNetError::BadReply);
  reply("/api/sso/ticket", {{"json", {{"ticket", std::string(900, 't')}}}});
  EXPECT_TRUE(mint_ticket(small, "at").ok());
}

// Removing the variable affects client_ although it already exists. The empty proxy log proves
// that the connection went straight to the server.
TEST_F(Endpoints, DirectOriginWithoutTheProxy) {
  ::unsetenv("https_proxy");
  reply("/api/sso/ticket", {{"json", {{"ticket", kTicket16}}}});
  ASSERT_TRUE(mint_ticket(client_, "at", direct_origin()).ok());
  EXPECT_EQ(requests().size(), 1u);
  EXPECT_EQ(proxy_log(), "");
}

struct UnreachableCase {
  const char* name;
  std::string origin;
};

// The proxy is taken out so that each failure comes from the origin itself. The plain http case
// aims at the port where the server really listens, so the empty request log shows that nothing
// was served over it.
TEST_F(Endpoints, NoAnswerIsUnreachable) {
  ::unsetenv("https_proxy");
  reply("/api/sso/ticket", {{"json", {{"ticket", kTicket16}}}});
  const UnreachableCase cases[] = {
      {"closed port", "https://127.0.0.1:1"},
      {"plain http is never spoken", "http://127.0.0.1:" + std::to_string(server_port_)},
      {"not a URL", "::"},
  };
  for (const auto& c : cases) EXPECT_EQ(mint_ticket(client_, "at", c.origin).error(), SigninNetError::Unreachable) << c.name;
  EXPECT_TRUE(requests().empty());
}

// The TLS handshake fails before any HTTP is exchanged, so the good ticket scripted here is never
// requested. The result is Unreachable, not Rejected.
TEST_F(Endpoints, CertificateOutsideTheTrustedSetIsRefused) {
  HttpClientOptions o;
  o.ca_file = "/etc/ssl/certs/ca-certificates.crt";  // the system's CAs, which never signed the fixture
  HttpClient strict(o);
  reply("/api/sso/ticket", {{"json", {{"ticket", kTicket16}}}});
  EXPECT_EQ(mint_ticket(strict, "at").error(), SigninNetError::Unreachable);
  EXPECT_TRUE(requests().empty());
}

// A 403 from the proxy must not be taken for a 403 from the sign-in server, which would be
// Rejected and read as a refusal of the user's credentials.
TEST_F(Endpoints, ProxyThatRefusesTheTunnelIsUnreachable) {
  // The fixture proxy refuses hosts outside .test: this origin's CONNECT gets 403.
  EXPECT_EQ(mint_ticket(client_, "at", "https://example.com").error(), SigninNetError::Unreachable);
  EXPECT_NE(proxy_log().find("REFUSED example.com:443"), std::string::npos);
  EXPECT_TRUE(requests().empty());
}

// A plain TEST without the fixture: it needs no servers and runs even in builds where the
// Endpoints tests are skipped.
TEST(SigninHttpClient, HasTheSigninSettings) {
  const HttpClient client = signin_http_client();
  EXPECT_EQ(client.options().user_agent, "VexloDesktop-Signin/0.1.0");
  EXPECT_EQ(client.options().connect_timeout, 4s);
  EXPECT_EQ(client.options().head_timeout, 8s);
  EXPECT_EQ(client.options().body_timeout, 8s);
  EXPECT_EQ(client.options().ca_file, std::string(build_settings::kTestTrustCa));
}

struct WordCase {
  SigninNetError error;
  int kind;
  const char* page;
  const char* startup;
};

// Pins the numeric values as well as the words, so reordering the enum fails here. The page keeps
// the three errors apart, while startup merges Unreachable and BadReply into "offline".
TEST(SigninNetError, KindsAndOutcomeWords) {
  const WordCase cases[] = {
      {SigninNetError::Rejected, 0, "refused", "refused"},
      {SigninNetError::Unreachable, 1, "unavailable", "offline"},
      {SigninNetError::BadReply, 2, "bad-reply", "offline"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.error), c.kind) << c.page;
    EXPECT_EQ(page_outcome_word(c.error), c.page);
    EXPECT_EQ(startup_outcome_word(c.error), c.startup);
  }
}

}  // namespace
}  // namespace signin
