// Exchanges that span several requests of one client: keep-alive, cookies,
// redirects, the lasting authorization headers, and calls that must not connect.
#include <gtest/gtest.h>

#include <utility>

#include "HttpTestSupport.h"
#include "runtime/Exception.h"
#include "support/ExpectRaises.h"
#include "support/ScriptedServer.h"
#include "support/TestCertificates.h"
#include "support/TlsFront.h"

namespace {

const char kOk[] = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";

class Scenario : public ::testing::Test {
 protected:
  void SetUp() override { ConfigureHttpClient(http); }
  // From here on the server is reached over TLS, through a front that ends the server's
  // closes with or without close_notify.
  void UseTls(bool closeNotify) {
    front = std::make_unique<TlsFront>(server.Port(), closeNotify);
    http.SetTLSCAFile(TestCertificates::Shared().CA());
  }
  std::string Url(const std::string& path) {
    if (front) return "https://127.0.0.1:" + std::to_string(front->Port()) + path;
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
  }
  std::string Fetch(const std::string& path) {
    TMemoryStream s;
    http.FetchUrl(Url(path), s);
    return StreamText(s);
  }
  template <typename E>
  E FetchRaises(const std::string& path) {
    TMemoryStream s;
    try {
      http.FetchUrl(Url(path), s);
    } catch (const E& e) {
      EXPECT_EQ(s.Size(), 0);
      return e;
    }
    ADD_FAILURE() << "no exception";
    return E(0, "", "");
  }

  // The server closes (or resets) the kept connection after its first answer; the second
  // fetch notices before it writes and connects anew.
  void ExpectDroppedConnectionReplaced(bool reset = false) {
    ConnectionScript first;
    first.ExpectRequest().Send(kOk);
    if (reset) {
      first.Reset();
    } else {
      first.Close();
    }
    server.AddConnection(first.SignalGate("closed"));
    server.AddConnection(ConnectionScript().ExpectRequest().Send(kOk).WaitClientClose());
    server.Start();
    EXPECT_EQ(Fetch("/a"), "ok");
    ASSERT_TRUE(server.WaitGate("closed", 2000));
    if (front) {
      ASSERT_TRUE(front->WaitEnded(1, 2000));
    }
    EXPECT_EQ(Fetch("/b"), "ok");
    http.CloseConnection();
    server.Stop();
    EXPECT_EQ(server.AcceptedCount(), 2u);
  }

  // One kept connection that gives each request the next answer, then waits for the
  // client to close it.
  void Serve(std::initializer_list<std::string> answers) {
    ConnectionScript script;
    for (const auto& answer : answers) script.ExpectRequest().Send(answer);
    server.AddConnection(script.WaitClientClose());
    server.Start();
  }
  void Finish() {
    http.CloseConnection();
    server.Stop();
  }

  ScriptedServer server;
  std::unique_ptr<TlsFront> front;
  TNetHTTP http;
};

TEST_F(Scenario, KeepAliveReusesTheConnectionAndSendsStoredCookiesAfterUserAgent) {
  Serve({"HTTP/1.1 200 OK\r\nSet-Cookie: SID=abc; path=/\r\nContent-Length: 2\r\n\r\nok", kOk});
  EXPECT_EQ(Fetch("/TavroMP3LiveUpdate2/TavroMP3LiveUpdate.ini"), "ok");
  EXPECT_EQ(Fetch("/TavroMP3LiveUpdate2/TavroMP3LiveUpdate.ini"), "ok");
  Finish();
  EXPECT_EQ(server.AcceptedCount(), 1u);
  EXPECT_EQ(server.Request(0, 0), CatalogueRequest(server.Port()));
  EXPECT_EQ(server.Request(0, 1), CatalogueRequest(server.Port(), "Cookie: SID=abc\r\n"));
}

TEST_F(Scenario, ConnectionCloseMakesTheNextFetchReconnect) {
  server.AddConnection(
      ConnectionScript().ExpectRequest().Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"));
  Serve({kOk});
  EXPECT_EQ(Fetch("/a"), "ok");
  EXPECT_FALSE(http.IsConnected());
  EXPECT_EQ(Fetch("/b"), "ok");
  Finish();
  EXPECT_EQ(server.AcceptedCount(), 2u);
}

TEST_F(Scenario, ServerClosingAKeptConnectionIsNoticedBeforeReuse) { ExpectDroppedConnectionReplaced(); }
TEST_F(Scenario, ServerResettingAKeptConnectionIsNoticedBeforeReuse) { ExpectDroppedConnectionReplaced(true); }

// Nothing was being read when the server dropped the idle connection, so nothing can
// have been cut: it is replaced without an error although close_notify never came.
TEST_F(Scenario, KeptTLSConnectionDroppedWithoutCloseNotifyIsReplacedQuietly) {
  UseTls(false);
  ExpectDroppedConnectionReplaced();
}

TEST_F(Scenario, CookiesOfErrorAnswersAreKeptAndNotSentWhenCookiesAreOff) {
  Serve({"HTTP/1.1 404 Not Found\r\nSet-Cookie: A=1; path=/\r\nContent-Length: 0\r\n\r\n", kOk});
  EXPECT_EQ(FetchRaises<ENetHTTPProtocolException>("/x").ErrorCode(), 404);
  EXPECT_EQ(Fetch("/x"), "ok");
  Finish();
  EXPECT_NE(server.Request(0, 1).find("\r\nCookie: A=1\r\n"), std::string::npos);

  TNetHTTP off;
  off.SetAllowCookies(false);
  ScriptedServer s2;
  s2.AddConnection(ConnectionScript()
                       .ExpectRequest()
                       .Send("HTTP/1.1 200 OK\r\nSet-Cookie: A=1; path=/\r\nContent-Length: 0\r\n\r\n")
                       .ExpectRequest()
                       .Send(kOk)
                       .WaitClientClose());
  s2.Start();
  TMemoryStream m;
  off.FetchUrl("http://127.0.0.1:" + std::to_string(s2.Port()) + "/", m);
  off.FetchUrl("http://127.0.0.1:" + std::to_string(s2.Port()) + "/", m);
  EXPECT_EQ(off.CookieManager(), nullptr);
  off.CloseConnection();
  s2.Stop();
  EXPECT_EQ(s2.Request(0, 1).find("Cookie"), std::string::npos);
}

TEST_F(Scenario, RedirectsAreFollowedWithHandleRedirectsUpToTheFourteenth) {
  ConnectionScript script;
  script.ExpectRequest().Send("HTTP/1.1 302 Found\r\nLocation: next.htm\r\nContent-Length: 3\r\n\r\nabc");
  script.ExpectRequest().Send(kOk);
  for (int i = 0; i < 15; ++i)
    script.ExpectRequest().Send("HTTP/1.1 301 Moved\r\nLocation: /loop/" + std::to_string(i) +
                                "\r\nContent-Length: 0\r\n\r\n");
  script.WaitClientClose();
  server.AddConnection(script);
  server.Start();
  http.SetHandleRedirects(true);
  std::vector<int> seen;
  http.OnRedirect = [&](TObject*, AnsiString&, int& n, bool&, TNetHTTPMethod&) { seen.push_back(n); };
  EXPECT_EQ(Fetch("/dir/start.htm"), "ok");
  EXPECT_EQ(http.RedirectCount(), 0);
  EXPECT_EQ(Fetch("/loop/start"), "");
  EXPECT_EQ(http.Response().Location, "/loop/14");
  EXPECT_EQ(http.ResponseCode(), 301);
  Finish();
  EXPECT_EQ(server.Request(0, 1).substr(0, 30), "GET /dir/next.htm HTTP/1.1\r\nCo");
  EXPECT_EQ(server.RequestCount(0), 17u);
  ASSERT_EQ(seen.size(), 16u);
  EXPECT_EQ(seen.back(), 15);
}

TEST_F(Scenario, BasicChallengesLeaveLastingAuthorizationLines) {
  Serve({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"u\"\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 407 Proxy Authentication Required\r\n"
         "Proxy-Authenticate: Basic realm=\"p\"\r\nContent-Length: 0\r\n\r\n",
         kOk});
  EXPECT_EQ(FetchRaises<ENetHTTPProtocolException>("/a").ErrorCode(), 401);
  EXPECT_EQ(FetchRaises<ENetHTTPProtocolException>("/a").ErrorCode(), 407);
  EXPECT_EQ(Fetch("/a"), "ok");
  Finish();
  EXPECT_EQ(server.Request(0, 0).find("Authorization"), std::string::npos);
  EXPECT_NE(server.Request(0, 1).find("\r\nAuthorization: Basic Og==\r\n"), std::string::npos);
  EXPECT_EQ(server.Request(0, 1).find("Proxy-Authorization"), std::string::npos);
  EXPECT_NE(server.Request(0, 2).find("\r\nAuthorization: Basic Og==\r\nProxy-Authorization: Basic Og==\r\n"),
            std::string::npos);
}

TEST_F(Scenario, ChallengeOfAnUnknownSchemeLeavesNoAuthorization) {
  Serve({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"u\"\r\nContent-Length: 0\r\n\r\n", kOk});
  EXPECT_EQ(FetchRaises<ENetHTTPProtocolException>("/a").ErrorCode(), 401);
  EXPECT_EQ(Fetch("/a"), "ok");
  Finish();
  EXPECT_EQ(server.Request(0, 1).find("Authorization"), std::string::npos);
}

TEST_F(Scenario, AuthorizationHandlerSuppliesCredentials) {
  Serve({"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"u\"\r\nContent-Length: 4\r\n\r\ndeny", kOk});
  http.SetHTTPOptions(hoInProcessAuth);
  http.OnAuthorization = [](TObject*, TNetAuthentication& a, bool& handled) {
    a.SetUsername("Aladdin");
    a.SetPassword("open sesame");
    handled = true;
  };
  EXPECT_EQ(Fetch("/a"), "ok");
  Finish();
  EXPECT_NE(server.Request(0, 1).find("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="), std::string::npos);
}

TEST_F(Scenario, SecondFetchInsideTheFirstRaisesAndLeavesTheFirstIntact) {
  std::string body(200000, 'b');
  server.AddConnection(ConnectionScript()
                           .ExpectRequest()
                           .Send("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + body, 16384, 1)
                           .WaitClientClose());
  server.Start();
  std::string inner;
  http.OnWork = [&](TObject*, TWorkMode, int32_t) {
    if (!inner.empty()) return;
    TMemoryStream other;
    try {
      http.FetchUrl(Url("/other"), other);
      inner = "no exception";
    } catch (const ENetException& e) {
      inner = e.Message();
    }
  };
  EXPECT_EQ(Fetch("/big"), body);
  EXPECT_EQ(inner, "Request already in progress");
  Finish();
  EXPECT_EQ(server.RequestCount(0), 1u);
}

TEST_F(Scenario, ProxyGetsTheAbsoluteUrlAndTheOriginHost) {
  Serve({kOk});
  http.ProxyParams().SetProxyServer("127.0.0.1");
  http.ProxyParams().SetProxyPort(server.Port());
  TMemoryStream s;
  http.FetchUrl("http://update.example/TavroMP3LiveUpdate2/a.ini", s);
  Finish();
  EXPECT_EQ(StreamText(s), "ok");
  EXPECT_EQ(server.Request(0, 0).rfind("GET http://update.example:80/TavroMP3LiveUpdate2/a.ini HTTP/1.1\r\n", 0), 0u);
  EXPECT_NE(server.Request(0, 0).find("\r\nHost: update.example\r\n"), std::string::npos);
}

// A server on ::1 alone, reached by its literal address, and as the proxy of an origin
// named by its IPv6 address: the address stands in brackets wherever it meets a port.
struct LiteralCase {
  const char* name;
  bool proxy;
  const char* url;  // PORT: the server's
  const char* requestLine;
  const char* host;
};

class LiteralIPv6 : public Scenario, public ::testing::WithParamInterface<LiteralCase> {};

TEST_P(LiteralIPv6, StandsInBracketsBeforeItsPort) {
  const LiteralCase& c = GetParam();
  server.ListenOn("::1");
  Serve({kOk});
  const auto withPort = [this](std::string text) {
    const size_t at = text.find("PORT");
    return at == std::string::npos ? text : text.replace(at, 4, std::to_string(server.Port()));
  };
  if (c.proxy) {
    http.ProxyParams().SetProxyServer("::1");
    http.ProxyParams().SetProxyPort(server.Port());
  }
  TMemoryStream s;
  http.FetchUrl(withPort(c.url), s);
  Finish();
  EXPECT_EQ(StreamText(s), "ok");
  EXPECT_EQ(server.Request(0, 0).rfind(withPort(c.requestLine) + " HTTP/1.1\r\n", 0), 0u) << server.Request(0, 0);
  EXPECT_NE(server.Request(0, 0).find("\r\nHost: " + withPort(c.host) + "\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LiteralIPv6,
    ::testing::Values(LiteralCase{"Direct", false, "http://[::1]:PORT/a.ini", "GET /a.ini", "[::1]:PORT"},
                      // The zone picks this machine's interface; the server never sees it.
                      LiteralCase{"WithAZone", false, "http://[::1%25lo]:PORT/a.ini", "GET /a.ini", "[::1]:PORT"},
                      LiteralCase{"ThroughAProxyOnIPv6", true, "http://[2001:db8::5]:8080/a.ini",
                                  "GET http://[2001:db8::5]:8080/a.ini", "[2001:db8::5]:8080"}),
    [](const auto& info) { return std::string(info.param.name); });

// 400 bytes of a 3400-byte body at once; the rest in 200-byte pieces 40 ms apart (the
// body lasts four windows: the newest arrivals count, not the first), or never while the
// connection stays open. The rule: 100 bytes in any 150 ms.
class Silence : public Scenario, public ::testing::WithParamInterface<bool> {};

TEST_P(Silence, ABodyThatStopsArrivingRaisesWhereASlowOneCompletes) {
  const bool silent = GetParam();
  ConnectionScript script;
  script.ExpectRequest().Send("HTTP/1.1 200 OK\r\nContent-Length: 3400\r\n\r\n" + std::string(400, 'a'));
  if (!silent) script.Send(std::string(3000, 'b'), 200, 40);
  server.AddConnection(script.WaitClientClose());
  server.Start();
  http.SetSilenceLimit(100, 150);
  TMemoryStream s;
  if (silent) {
    ExpectRaises<ENetConnectionSilent>([&] { http.FetchUrl(Url("/p.zip"), s); },
                                       "Connection silent: fewer than 100 bytes arrived in 150 ms.");
    EXPECT_EQ(StreamText(s), std::string(400, 'a'));
    EXPECT_FALSE(http.IsConnected());
  } else {
    http.FetchUrl(Url("/p.zip"), s);
    EXPECT_EQ(StreamText(s), std::string(400, 'a') + std::string(3000, 'b'));
  }
  Finish();
}

INSTANTIATE_TEST_SUITE_P(Server, Silence, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Silent" : "SlowButSteady"; });

TEST_F(Scenario, CancelDuringTheBodyEndsTheFetchWithoutHarm) {
  server.AddConnection(ConnectionScript()
                           .ExpectRequest()
                           .Send("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(300000, 'c'), 8192, 2)
                           .WaitClientClose());
  server.Start();
  bool ended = false;
  int32_t last = 0;
  http.OnWork = [&](TObject*, TWorkMode, int32_t n) {
    last = n;
    if (n > 100000) http.CloseConnection();
  };
  http.OnWorkEnd = [&](TObject*, TWorkMode) { ended = true; };
  TMemoryStream s;
  try {
    http.FetchUrl(Url("/big.zip"), s);
  } catch (const ENetNotConnected&) {
  }
  server.Stop();
  EXPECT_TRUE(ended);
  EXPECT_FALSE(http.IsConnected());
  EXPECT_LT(last, 1000000);
  EXPECT_LE(s.Size(), last);
}

TEST_F(Scenario, AnotherPortOfTheSameHostGetsItsOwnConnection) {
  Serve({kOk});
  ScriptedServer other;
  other.AddConnection(ConnectionScript().ExpectRequest().Send(kOk).WaitClientClose());
  other.Start();
  EXPECT_EQ(Fetch("/a"), "ok");
  TMemoryStream s;
  http.FetchUrl("http://127.0.0.1:" + std::to_string(other.Port()) + "/b", s);
  EXPECT_EQ(StreamText(s), "ok");
  http.CloseConnection();
  other.Stop();
  server.Stop();
  EXPECT_EQ(server.RequestCount(0), 1u);
  EXPECT_EQ(other.RequestCount(0), 1u);
}

TEST_F(Scenario, RequestLineEncodesOnlyBlanksControlBytesAndDel) {
  Serve({kOk});
  EXPECT_EQ(Fetch("/Firmware/A B/\xD6\xD0\tx\x7F%41.zip#part"), "ok");
  Finish();
  EXPECT_EQ(server.Request(0, 0).substr(0, server.Request(0, 0).find("\r\n")),
            "GET /Firmware/A%20B/\xD6\xD0%09x%7F%41.zip HTTP/1.1");
}

TEST_F(Scenario, ARaisingWorkHandlerLeavesTheWorkBracketBalanced) {
  server.AddConnection(ConnectionScript().ExpectRequest().Send(kOk).WaitClientClose());
  Serve({kOk});
  EventLog log;
  log.Attach(http);
  const TWorkBeginEvent record = http.OnWorkBegin;
  bool raise = true;
  http.OnWorkBegin = [&](TObject* sender, TWorkMode mode, int32_t max) {
    if (std::exchange(raise, false)) throw Exception("handler failed");
    record(sender, mode, max);
  };
  EXPECT_THROW(Fetch("/a"), Exception);
  EXPECT_EQ(http.WorkDepth(wmRead), 0);
  log.Work.clear();
  EXPECT_EQ(Fetch("/b"), "ok");
  EXPECT_EQ(log.Work, "B2 E2");
  EXPECT_EQ(http.WorkDepth(wmRead), 0);
  Finish();
}

TEST(HttpWithoutServer, UnknownProtocolsAndPortsPast16BitsRaiseBeforeConnecting) {
  TMemoryStream s;
  // A fresh client starts from port 80, which names no protocol's default for ftp.
  TNetHTTP fresh;
  ExpectRaises<ENetUnknownProtocol>([&] { fresh.FetchUrl("ftp://127.0.0.1/file", s); }, "");
  EXPECT_FALSE(fresh.IsConnected());
  // A port past 16 bits would be cut to the server's own port.
  ScriptedServer server;
  server.Start();
  const std::string cut = std::to_string(65536 + server.Port());
  ExpectRaises<ENetInvalidPort>([&] { fresh.FetchUrl("http://127.0.0.1:" + cut + "/x", s); },
                                "Invalid port " + cut + ": a port is a number from 0 to 65535.");
  EXPECT_EQ(server.AcceptedCount(), 0u);
}

// PrepareTarget is the step that turns a URL into the request target and Host value.
class TargetProbe : public TNetHTTP {
 public:
  void Prepare(const AnsiString& url) {
    Request().URL = url;
    PrepareTarget();
  }
};

TEST(HttpTarget, PortsHostHeaderAndRequestTargetFollowTheLocation) {
  TargetProbe p;
  p.Prepare("http://localhost/TavroMP3LiveUpdate2/TavroMP3LiveUpdate.ini");
  EXPECT_EQ(p.Request().URL, "/TavroMP3LiveUpdate2/TavroMP3LiveUpdate.ini");
  EXPECT_EQ(p.Request().Host, "localhost");
  p.Request().WriteHeaders();
  EXPECT_EQ(p.Request().HeaderLines.Text(),
            "Content-Type: text/html\r\nHost: localhost\r\nAccept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Tavro Net Library)\r\n");
  p.Prepare("http://host:8080/a");
  EXPECT_EQ(p.Request().Host, "host:8080");
  p.Prepare("http://other/b");
  EXPECT_EQ(p.Request().Host, "other:8080");
  p.Prepare("http://host/a/b=c/d");
  EXPECT_EQ(p.Request().URL, "/a/b=c/d");
  p.Prepare("http://host/x.asp?a=1#frag");
  EXPECT_EQ(p.Request().URL, "/x.asp?a=1");
  p.Prepare("rel.htm");
  EXPECT_EQ(p.Request().URL, "/rel.htm");
  // The fragment stays off the wire in every form of URL.
  p.Prepare("next.htm#part");
  EXPECT_EQ(p.Request().URL, "/next.htm");
  p.Prepare("/a#b/c");
  EXPECT_EQ(p.Request().URL, "/a");
  EXPECT_EQ(p.URL().Host(), "host");
  p.Prepare("http://h\\dir\\f.zip");
  EXPECT_EQ(p.Request().URL, "/dir/f.zip");
  EXPECT_NO_THROW(p.Prepare("ftp://host:21/file"));
}

}  // namespace
