#include "base/url.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(URL, ParsesParts) {
  struct Case {
    const char* in;
    const char* scheme;
    const char* user;
    const char* host;
    const char* path;
    const char* query;
    const char* fragment;
    bool authority;
  } cases[] = {
      {"https://api.vesk.dev", "https", "", "api.vesk.dev", "", "", "", true},
      {"HTTPS://Api.Vesk.Dev/V1/", "https", "", "Api.Vesk.Dev", "/V1/", "", "", true},
      {"http://u:p%20w@localhost:8080/a%2Fb?x=%zz&y#frag%41", "http", "u:p%20w", "localhost:8080",
       "/a%2Fb", "x=%zz&y", "frag%41", true},
      {"https://a@b@host/", "https", "a@b", "host", "/", "", "", true},
      {"http://[::1]:80/", "http", "", "[::1]:80", "/", "", "", true},
      {"http://[fe80::1%25en0]/", "http", "", "[fe80::1%25en0]", "/", "", "", true},
      {"http://host:/", "http", "", "host:", "/", "", "", true},
      {"https://", "https", "", "", "", "", "", true},
      {"https://?q", "https", "", "", "", "q", "", true},
      {"file:///etc/x", "file", "", "", "/etc/x", "", "", true},
      {"https://%C3%A9.example/", "https", "", "%C3%A9.example", "/", "", "", true},
      {"https://é.example/", "https", "", "é.example", "/", "", "", true},
      {"/api", "", "", "", "/api", "", "", false},
      {"//host/p", "", "", "host", "/p", "", "", true},
      {"///p", "", "", "", "///p", "", "", false},
      {"a+b-c.d:/x", "a+b-c.d", "", "", "/x", "", "", false},
      {"a/b:c", "", "", "", "a/b:c", "", "", false},
      {"", "", "", "", "", "", "", false},
  };
  for (const auto& c : cases) {
    Result<URL> u = parseURL(c.in);
    ASSERT_TRUE(u.ok()) << c.in << ": " << u.error().message;
    EXPECT_EQ(u->scheme, c.scheme) << c.in;
    EXPECT_EQ(u->user, c.user) << c.in;
    EXPECT_EQ(u->host, c.host) << c.in;
    EXPECT_EQ(u->path, c.path) << c.in;
    EXPECT_EQ(u->rawQuery, c.query) << c.in;
    EXPECT_EQ(u->fragment, c.fragment) << c.in;
    EXPECT_EQ(u->hasAuthority, c.authority) << c.in;
  }
}

TEST(URL, SchemeWithoutSlashesIsOpaque) {
  // A host name, a colon and a port read as scheme and opaque text: no host.
  Result<URL> u = parseURL("localhost:8080");
  ASSERT_TRUE(u.ok());
  EXPECT_EQ(u->scheme, "localhost");
  EXPECT_EQ(u->opaque, "8080");
  EXPECT_EQ(u->host, "");
  EXPECT_FALSE(u->hasAuthority);
}

TEST(URL, Refuses) {
  std::pair<std::string, const char*> cases[] = {
      {"https://host/a\nb", "parse \"https://host/a\\nb\": invalid control character in URL"},
      {"https://host/#a\x7f", "parse \"https://host/#a\\x7f\": invalid control character in URL"},
      {std::string("https://h\0st", 12), "parse \"https://h\\x00st\": invalid control character in URL"},
      {"://host", "parse \"://host\": missing protocol scheme"},
      {"127.0.0.1:8080", "parse \"127.0.0.1:8080\": first path segment in URL cannot contain colon"},
      {"https://host/%zz", "parse \"https://host/%zz\": invalid URL escape \"%zz\""},
      {"https://host/%4", "parse \"https://host/%4\": invalid URL escape \"%4\""},
      {"https://host/#%", "parse \"https://host/#%\": invalid URL escape \"%\""},
      {"https://u%zz@host/", "parse \"https://u%zz@host/\": invalid URL escape \"%zz\""},
      {"https://u ser@host/", "parse \"https://u ser@host/\": net/url: invalid userinfo"},
      {"https://host:8o/", "parse \"https://host:8o/\": invalid port \":8o\" after host"},
      {"https://host:80:80/", "parse \"https://host:80:80/\": invalid port \":80:80\" after host"},
      {"http://::1/", nullptr},
      {"https://ho st/", "parse \"https://ho st/\": invalid character \" \" in host name"},
      {"https://h%41st/", "parse \"https://h%41st/\": invalid URL escape \"%41\""},
      {"https://a[b]/", nullptr},
      {"http://[::1/", "parse \"http://[::1/\": missing ']' in host"},
      {"http://[::1]x/", "parse \"http://[::1]x/\": invalid port \"x\" after host"},
      {"http://[1.2.3.4]/", "parse \"http://[1.2.3.4]/\": invalid IPv6 host \"[1.2.3.4]\""},
      {"http://[::1::2]/", nullptr},
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"http://[12345::]/", nullptr},
      {"http://[fe80::1%25]/", nullptr},
  };
  for (const auto& [in, want] : cases) {
    Result<URL> u = parseURL(in);
    ASSERT_FALSE(u.ok()) << in;
    if (want) {
      EXPECT_EQ(u.error().message, want);
    }
  }
}

TEST(URL, ValidIPv6Literals) {
  for (const char* in : {"http://[::]/", "http://[::1]/", "http://[1:2:3:4:5:6:7:8]/",
                         "http://[::ffff:1.2.3.4]:9/", "http://[1::]/", "http://[FE80::a:b]/"}) {
    EXPECT_TRUE(parseURL(in).ok()) << in;
  }
}

TEST(URL, HostnameAndPort) {
  struct Case {
    const char* host;
    const char* hostname;
    const char* port;
  } cases[] = {
      {"localhost", "localhost", ""},       {"localhost:8080", "localhost", "8080"},
      {"localhost:", "localhost", ""},      {"[::1]", "::1", ""},
      {"[::1]:443", "::1", "443"},          {"", "", ""},
  };
  for (const auto& c : cases) {
    URL u;
    u.host = c.host;
    EXPECT_EQ(u.hostname(), c.hostname) << c.host;
    EXPECT_EQ(u.port(), c.port) << c.host;
  }
}

TEST(URL, EscapePathSegment) {
  std::pair<const char*, const char*> cases[] = {
      {"my app/two", "my%20app%2Ftwo"}, {"beta?x", "beta%3Fx"},   {"a+b:c=d", "a+b:c=d"},
      {"100%", "100%25"},               {"é", "%C3%A9"},          {"", ""},
      {"-._~$&@", "-._~$&@"},           {";,#\"'", "%3B%2C%23%22%27"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(escapePathSegment(in), want) << in;
}

}  // namespace
}  // namespace vesk
