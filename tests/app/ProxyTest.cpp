// The proxy from the environment: which proxy a URL gets, and the catalogue fetched
// through a forwarding proxy on loopback that records what it was sent.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QNetworkProxy>
#include <map>
#include <mutex>

#include "AppTestSupport.h"
#include "job/Catalogue.h"
#include "app/WebViewProxy.h"
#include "app/Main01.h"
#include "support/Loopback.h"

namespace {

struct ProxyCase {
  const char* name;
  std::map<std::string, std::string> env;
  const char* url;
  // "server:port user:password", or "direct (reason)".
  const char* expected;
};

std::string Outcome(const TProxyChoice& c) {
  if (!c.Use) return "direct (" + c.Reason + ")";
  return c.Server + ":" + std::to_string(c.Port) + " " + c.Username + ":" + c.Password;
}

class ProxySelection : public ::testing::TestWithParam<ProxyCase> {};

TEST_P(ProxySelection, FollowsTheEnvironmentVariables) {
  const ProxyCase& c = GetParam();
  const TEnvironment env = [&c](const char* name) -> const char* {
    const auto it = c.env.find(name);
    return it == c.env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_EQ(Outcome(ProxyForUrl(c.url, env)), c.expected);
}

const char* const kServer = "http://update.tavro.example/TavroMP3LiveUpdate2";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProxySelection,
    ::testing::Values(
        ProxyCase{"NoVariables", {}, kServer, "direct (none)"},
        ProxyCase{"HttpProxy", {{"http_proxy", "http://proxy:3128/"}}, kServer, "proxy:3128 :"},
        ProxyCase{"UpperCase", {{"HTTP_PROXY", "proxy:8080"}}, kServer, "proxy:8080 :"},
        ProxyCase{"LowerCaseFirst", {{"http_proxy", "a:1"}, {"HTTP_PROXY", "b:2"}}, kServer, "a:1 :"},
        ProxyCase{"DefaultPort", {{"http_proxy", "http://proxy"}}, kServer, "proxy:1080 :"},
        ProxyCase{"Credentials", {{"http_proxy", "http://al%40ice:p%3Ass@proxy:3128"}}, kServer,
                  "proxy:3128 al@ice:p:ss"},
        ProxyCase{"HttpsUsesItsOwn", {{"http_proxy", "a:1"}, {"https_proxy", "s:3"}},
                  "https://update.tavro.example/x", "s:3 :"},
        ProxyCase{"HttpsWithoutItsOwn", {{"http_proxy", "a:1"}}, "https://update.tavro.example/x", "direct (none)"},
        ProxyCase{"NoProxyStar", {{"http_proxy", "a:1"}, {"no_proxy", "*"}}, kServer, "direct (no_proxy)"},
        ProxyCase{"NoProxyDomain", {{"http_proxy", "a:1"}, {"no_proxy", "other.org, tavro.example"}}, kServer,
                  "direct (no_proxy)"},
        ProxyCase{"NoProxyLeadingDot", {{"http_proxy", "a:1"}, {"NO_PROXY", ".TAVRO.example"}}, kServer,
                  "direct (no_proxy)"},
        ProxyCase{"NoProxyOnlyWholeLabels", {{"http_proxy", "a:1"}, {"no_proxy", "avro.example"}}, kServer, "a:1 :"},
        ProxyCase{"NoProxyAddress", {{"http_proxy", "a:1"}, {"no_proxy", "127.0.0.1"}}, "http://127.0.0.1:8080/x",
                  "direct (no_proxy)"},
        ProxyCase{"NoProxyAddressIsExact", {{"http_proxy", "a:1"}, {"no_proxy", "0.0.1"}}, "http://127.0.0.1/x",
                  "a:1 :"},
        ProxyCase{"NoProxyPort", {{"http_proxy", "a:1"}, {"no_proxy", "update.tavro.example:8080"}}, kServer,
                  "a:1 :"},
        ProxyCase{"SocksIsNotSpoken", {{"http_proxy", "socks5://proxy:1080"}}, kServer,
                  "direct (http_proxy=socks5://proxy:1080 cannot be read: only an http:// proxy is spoken)"},
        ProxyCase{"IPv6Proxy", {{"http_proxy", "http://u:p@[::1]:3128/"}}, kServer, "::1:3128 u:p"},
        ProxyCase{"IPv6ProxyDefaultPort", {{"http_proxy", "[2001:db8::7]"}}, kServer, "2001:db8::7:1080 :"},
        ProxyCase{"IPv6ProxyUnclosed", {{"http_proxy", "http://[::1"}}, kServer,
                  "direct (http_proxy=http://[::1 cannot be read: its host in brackets is not an IPv6 address)"},
        ProxyCase{"IPv6ProxyNotAnAddress", {{"http_proxy", "http://[zz::1]:3128"}}, kServer,
                  "direct (http_proxy=http://[zz::1]:3128 cannot be read: its host in brackets is not an IPv6 address)"},
        ProxyCase{"PortPastTheLast", {{"https_proxy", "http://[::1]:99999"}}, "https://update.tavro.example/x",
                  "direct (https_proxy=http://[::1]:99999 cannot be read: its port is not a number from 1 to 65535)"},
        ProxyCase{"IPv6ProxyWithZone", {{"http_proxy", "http://[fe80::1%25eth0]:3128"}}, kServer,
                  "fe80::1%eth0:3128 :"},
        ProxyCase{"EmptyPort", {{"http_proxy", "proxy:"}}, kServer,
                  "direct (http_proxy=proxy: cannot be read: its port is not a number from 1 to 65535)"},
        ProxyCase{"NoProxyIPv6Bracketed", {{"http_proxy", "a:1"}, {"no_proxy", "[::1]"}}, "http://[::1]:8080/x",
                  "direct (no_proxy)"},
        ProxyCase{"NoProxyIPv6Bare", {{"http_proxy", "a:1"}, {"no_proxy", "::1"}}, "http://[::1]/x",
                  "direct (no_proxy)"},
        ProxyCase{"NoProxyIPv6Port", {{"http_proxy", "a:1"}, {"no_proxy", "[::1]:8080"}}, "http://[::1]/x", "a:1 :"},
        ProxyCase{"NoProxyIPv6IsNoDomain", {{"http_proxy", "a:1"}, {"no_proxy", "::1"}}, "http://[2001:db8::1]/x",
                  "a:1 :"}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

// A forwarding proxy for one request: records the request head it was sent, sends it on
// to the origin with the target made relative and without Proxy-* lines, and relays the
// answer until the origin closes.
ConnectionScript ForwardingProxy(uint16_t origin, std::string& seen, std::mutex& lock) {
  return ConnectionScript().Run([origin, &seen, &lock](int client) {
    const std::string head = ReadRequestHead(client);
    {
      std::lock_guard<std::mutex> guard(lock);
      seen = head;
    }
    std::string forwarded;
    const size_t target = head.find(' ') + 1;
    const size_t path = head.find('/', head.find("://", target) + 3);
    forwarded = head.substr(0, target) + head.substr(path);
    for (size_t at; (at = forwarded.find("\r\nProxy-")) != std::string::npos;)
      forwarded.erase(at, forwarded.find("\r\n", at + 2) - at);
    const int up = ConnectLoopback(origin);
    if (up < 0) return;
    ::send(up, forwarded.data(), forwarded.size(), MSG_NOSIGNAL);
    char buffer[4096];
    for (ssize_t n; (n = ::recv(up, buffer, sizeof buffer, 0)) > 0;) ::send(client, buffer, n, MSG_NOSIGNAL);
    ::close(up);
    ::shutdown(client, SHUT_WR);
  });
}

class ProxyRun : public AppTest {
 protected:
  void TearDown() override {
    for (const char* name : {"http_proxy", "no_proxy"}) ::unsetenv(name);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    AppTest::TearDown();
  }
};

TEST_F(ProxyRun, CatalogueComesThroughTheProxyWithItsCredentialsAndDirectlyWhenExempted) {
  server_.AddConnection(ConnectionScript().ExpectRequest().Send(HttpReply("[ViaProxy]\r\n")).Close());
  server_.AddConnection(ConnectionScript().ExpectRequest().Send(HttpReply("[Direct]\r\n")).Close());
  const TAppSettings settings = Settings();
  std::string seen;
  std::mutex lock;
  ScriptedServer proxy;
  proxy.AddConnection(ForwardingProxy(server_.Port(), seen, lock));
  proxy.Start();
  const std::string proxyUrl = "http://alice:s3cret@127.0.0.1:" + std::to_string(proxy.Port());
  ::setenv("http_proxy", proxyUrl.c_str(), 1);

  auto form1 = MakeForm1();
  const AnsiString url = Catalogue::CatalogueUrl(settings.Host);
  const AnsiString path = program_ / Catalogue::kCatalogueFileName;
  ASSERT_TRUE(form1->DownloadToFile(url, path));
  EXPECT_EQ(program_.Read(Catalogue::kCatalogueFileName), "[ViaProxy]\r\n");
  {
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(seen.substr(0, seen.find("\r\n")), "GET " + url.substr(0, 7) + settings.Host +
                                                     "/TavroMP3LiveUpdate2/TavroMP3LiveUpdate.ini HTTP/1.1");
    EXPECT_NE(seen.find("\r\nHost: " + settings.Host + "\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("\r\nProxy-Authorization: Basic YWxpY2U6czNjcmV0\r\n"), std::string::npos) << seen;
  }
  // The web views are given the same proxy, credentials included.
  UseEnvironmentProxyForWebViews(Catalogue::HomePageUrl(settings.Host));
  const QNetworkProxy web = QNetworkProxy::applicationProxy();
  EXPECT_EQ(web.type(), QNetworkProxy::HttpProxy);
  EXPECT_EQ(web.port(), proxy.Port());
  EXPECT_EQ(web.user(), "alice");
  EXPECT_EQ(web.password(), "s3cret");

  // Exempted by no_proxy: straight to the server, and the proxy sees no second request.
  ::setenv("no_proxy", "localhost,127.0.0.1", 1);
  ASSERT_TRUE(form1->DownloadToFile(url, path));
  EXPECT_EQ(program_.Read(Catalogue::kCatalogueFileName), "[Direct]\r\n");
  EXPECT_EQ(server_.Request(1, 0).rfind("GET /TavroMP3LiveUpdate2/", 0), 0u);
  EXPECT_EQ(proxy.AcceptedCount(), 1u);
  proxy.Stop();
}

}  // namespace
