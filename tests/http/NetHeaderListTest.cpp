#include "http/NetHTTPHeaderInfo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/Exception.h"
#include "support/ExpectRaises.h"

namespace {

TEST(HeaderList, LookupIgnoresCaseButNotABlankBeforeTheColon) {
  TNetHeaderList h;
  h.SetText("Content-Length : 5\r\ncontent-length:  42 \r\n");
  EXPECT_EQ(h.IndexOfHeader("CONTENT-LENGTH"), 1);
  EXPECT_EQ(h.ValueOf("Content-Length"), "42");
  EXPECT_EQ(h.ValueOf("Missing"), "");
  EXPECT_EQ(h.ValueAt(7), "");
}

TEST(HeaderList, UnfoldsContinuationLinesWithOneSpace) {
  TNetHeaderList h;
  h.SetText("X-A: one  \r\n\ttwo\r\n  three\r\nX-B: b\r\n");
  EXPECT_EQ(h.ValueOf("x-a"), "one two three");
  EXPECT_EQ(h.ValueOf("X-B"), "b");
}

TEST(HeaderList, CollectValuesReturnsEveryLineOfANameInOrder) {
  TNetHeaderList h;
  h.SetText("Set-Cookie: a=1\r\nX: y\r\nset-cookie: b=2\r\n");
  std::vector<AnsiString> v;
  h.CollectValues("Set-cookie", v);
  EXPECT_EQ(v, (std::vector<AnsiString>{"a=1", "b=2"}));
  EXPECT_EQ(h.ValueOf("SET-COOKIE"), "a=1");
}

TEST(HeaderList, LongLinesFoldAfterBlanksOrCommasOutsideQuotesAndEmptyValueRemovesThem) {
  TNetHeaderList h(1024);
  AnsiString value = "\"" + AnsiString(30, 'q') + " , " + AnsiString(30, 'q') + "\"";
  for (int i = 0; i < 60; ++i) value += ", item" + std::to_string(i) + " " + AnsiString(20, 'x');
  h.SetValueOf("X-Long", value);
  h.Add("Next: 1");
  ASSERT_GT(h.Count(), 2);
  for (int i = 1; i < h.Count() - 1; ++i) EXPECT_EQ(h.Strings(i)[0], ' ');
  for (int i = 0; i < h.Count(); ++i) EXPECT_LE(h.Strings(i).size(), 1024u);
  // The quoted part is never broken, and the value reads back with single blanks.
  EXPECT_NE(h.Strings(0).find(AnsiString(30, 'q') + " , " + AnsiString(30, 'q')), AnsiString::npos);
  EXPECT_EQ(h.ValueOf("X-Long").size(), value.size());
  h.SetValueOf("x-long", "");
  ASSERT_EQ(h.Count(), 1);
  EXPECT_EQ(h.Strings(0), "Next: 1");
}

TEST(HeaderRecords, DefaultRequestWritesFourLinesInOrder) {
  TNetHTTPRequest r;
  r.Host = "localhost";
  r.WriteHeaders();
  EXPECT_EQ(r.HeaderLines.Text(),
            "Content-Type: text/html\r\nHost: localhost\r\nAccept: text/html, */*\r\n"
            "User-Agent: Mozilla/3.0 (compatible; Tavro Net Library)\r\n");
}

TEST(HeaderRecords, RangeDatesCustomHeadersAndBasicAuthorization) {
  TNetHTTPRequest r;
  r.ContentRangeStart = 10;
  r.CustomHeaders.Add("X-Custom: 1");
  r.BasicAuthentication = true;
  r.Username = "Aladdin";
  r.Password = "open sesame";
  r.WriteHeaders();
  EXPECT_EQ(r.HeaderLines.ValueOf("Range"), "bytes=10-");
  EXPECT_EQ(r.HeaderLines.ValueOf("X-Custom"), "1");
  EXPECT_EQ(r.HeaderLines.ValueOf("Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
  EXPECT_LT(r.HeaderLines.IndexOfHeader("X-Custom"), r.HeaderLines.IndexOfHeader("Accept"));
}

TEST(HeaderRecords, ResponseReadsLengthRangeAndChallenges) {
  TNetHTTPResponse r;
  r.HeaderLines.SetText(
      "content-length:  42 \r\nContent-Range: bytes 5-9/100\r\nWWW-Authenticate: Basic realm=\"x\"\r\n"
      "www-authenticate: Other\r\nLocation: /next\r\n");
  r.ReadHeaders();
  EXPECT_EQ(r.ContentLength(), 42);
  EXPECT_TRUE(r.LengthKnown);
  EXPECT_EQ(r.ContentRangeStart, 5);
  EXPECT_EQ(r.ContentRangeEnd, 9);
  EXPECT_EQ(r.WWWAuthenticate.Count(), 2);
  EXPECT_EQ(r.Location, "/next");
  EXPECT_EQ(r.ContentType, "");

  // Only a plain decimal number is a length; other number forms mean none.
  for (const char* length : {"abc", "$10", "0x10", "1e3", "-5"}) {
    r.HeaderLines.SetText(AnsiString("Content-Length: ") + length + "\r\n");
    r.ReadHeaders();
    EXPECT_EQ(r.ContentLength(), -1) << length;
    EXPECT_FALSE(r.LengthKnown) << length;
  }

  r.HeaderLines.SetText("Content-Range: bytes x-9/100\r\n");
  EXPECT_THROW(r.ReadHeaders(), EConvertError);
}

TEST(HeaderRecords, StatusCodeIsTheNumberAfterTheFirstSpace) {
  TNetHTTPResponse r;
  r.StatusLine = "HTTP/1.1 200 OK";
  EXPECT_EQ(r.StatusCode(), 200);
  r.StatusLine = "HTTP/1.1  404";
  EXPECT_EQ(r.StatusCode(), 404);
  r.StatusLine = "garbage";
  EXPECT_EQ(r.StatusCode(), -1);
}

TEST(InternetDates, ReadAllThreeFormsAndWriteWithTheLocalOffset) {
  time_t t = 0;
  ASSERT_TRUE(TryParseInternetDate("Sun, 06 Nov 1994 08:49:37 GMT", t));
  EXPECT_EQ(t, 784111777);
  ASSERT_TRUE(TryParseInternetDate("Sunday, 06-Nov-94 08:49:37 GMT", t));
  EXPECT_EQ(t, 784111777);
  ASSERT_TRUE(TryParseInternetDate("Sun Nov  6 08:49:37 1994", t));
  EXPECT_EQ(t, 784111777);
  ASSERT_TRUE(TryParseInternetDate("Sun, 6 Nov 1994 09:49:37 +0100", t));
  EXPECT_EQ(t, 784111777);
  EXPECT_FALSE(TryParseInternetDate("not a date", t));
  ASSERT_TRUE(TryParseInternetDate(UnixToInternetStr(784111777), t));
  EXPECT_EQ(t, 784111777);

  TNetHTTPResponse r;
  r.HeaderLines.SetText("Expires: 3600\r\nDate: junk\r\n");
  const TDateTime before = NetNow();
  r.ReadHeaders();
  EXPECT_NEAR(r.Expires - before, 1.0 / 24, 1e-4);
  EXPECT_EQ(r.Date, 0);
}

TEST(Authentication, BasicSchemeRegistryAndSteps) {
  ASSERT_EQ(FindAuthClass("basic"), BasicAuthenticationClass());
  EXPECT_EQ(FindAuthClass("Digest"), nullptr);
  ExpectRaises<ENetAlreadyRegisteredAuthenticationMethod>(
      [] { RegisterAuthenticationMethod("BASIC", BasicAuthenticationClass()); },
      "This authentication method is already registered with class name TNetBasicAuthentication.");
  auto a = BasicAuthenticationClass()->Create();
  EXPECT_EQ(a->Authentication(), "Basic Og==");
  a->Challenges().Add("Basic realm=\"Update\", charset=\"UTF-8\"");
  EXPECT_EQ(a->NextStep(), wnAskTheProgram);
  EXPECT_EQ(static_cast<TNetBasicAuthentication&>(*a).ChallengeRealm(), "Update");
  a->SetUsername("u");
  EXPECT_EQ(a->NextStep(), wnDoRequest);
  EXPECT_EQ(EncodeBase64("ab"), "YWI=");

  // A 512 KB challenge is read to its last field (in linear time: seconds if quadratic).
  AnsiString hostile = "Basic a=b";
  while (hostile.size() < 512 * 1024) hostile += ", a=b";
  auto b = BasicAuthenticationClass()->Create();
  b->Challenges().Add(hostile + ", realm=\"Last\"");
  EXPECT_EQ(b->NextStep(), wnAskTheProgram);
  EXPECT_EQ(static_cast<TNetBasicAuthentication&>(*b).ChallengeRealm(), "Last");
}

}  // namespace
