#include "provisioning/Url.h"

#include "provisioning/NetworkTimeouts.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace XmlRpc;
namespace fs = std::filesystem;

namespace {

struct SplitCase {
    std::u16string url;
    std::u16string host;
    std::uint16_t port;
    bool secure;
    std::u16string objectName;
};

TEST(UrlTest, SplitsSchemeHostPortAndObjectName) {
    const SplitCase cases[] = {
        {u"https://server.example/rpc", u"server.example", 443, true, u"/rpc"},
        {u"http://server.example:8080/x?y=1", u"server.example", 8080, false, u"/x?y=1"},
        {u"HTTPS://server.example/rpc", u"server.example", 443, true, u"/rpc"},
        {u"HtTp://server.example/rpc", u"server.example", 80, false, u"/rpc"},
        {u"https://server.example:8443", u"server.example", 8443, true, u"/"},
        {u"http://server.example?q=1", u"server.example", 80, false, u"/?q=1"},
        {u"http://server.example/a/b#part", u"server.example", 80, false, u"/a/b#part"},
        {u"http://server.example/a?b#c", u"server.example", 80, false, u"/a?b#c"},
        {u"http://server.example:/rpc", u"server.example", 80, false, u"/rpc"},
        {u"ftp://server.example/", u"server.example", 21, false, u"/"},
        {u"gopher://server.example/", u"server.example", 70, false, u"/"},
        {u"socks://server.example/", u"server.example", 1080, false, u"/"},
        {u"other://server.example/", u"server.example", 0, false, u"/"},
        {u"http://[::1]:8080/rpc", u"[::1]", 8080, false, u"/rpc"},
        {u"server.example:8080/rpc", u"server.example", 8080, false, u"/rpc"},
        {u"http://server.example/a%20b", u"server.example", 80, false, u"/a%20b"},
    };
    for (const auto& c : cases) {
        auto parts = splitUrl(c.url);
        ASSERT_TRUE(parts) << std::string(c.url.begin(), c.url.end());
        EXPECT_EQ(parts->host, c.host);
        EXPECT_EQ(parts->port, c.port);
        EXPECT_EQ(parts->secure, c.secure);
        EXPECT_EQ(parts->objectName(), c.objectName);
    }
}

TEST(UrlTest, UserNameAndPasswordAreParsedApart) {
    auto parts = splitUrl(u"https://alice:s3cret@server.example:444/rpc");
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->userName, u"alice");
    EXPECT_EQ(parts->password, u"s3cret");
    EXPECT_EQ(parts->host, u"server.example");
    EXPECT_EQ(parts->port, 444);
    EXPECT_EQ(parts->path, u"/rpc");
}

TEST(UrlTest, PartsBeyondTheirLimitsFailTheSplit) {
    auto url = [](std::u16string scheme, std::u16string credentials, std::u16string host, std::u16string path,
                  std::u16string query) { return scheme + u"://" + credentials + host + path + query; };
    const std::u16string h(256, u'h'), p(2047, u'p'), q(2047, u'q'), u(128, u'u');
    // At the limits.
    EXPECT_TRUE(splitUrl(url(std::u16string(32, u's'), u"", u"h", u"", u"")));
    EXPECT_TRUE(splitUrl(url(u"http", u"", h, u"", u"")));
    EXPECT_TRUE(splitUrl(url(u"http", u"", u"h", u"/" + p, u"")));
    EXPECT_TRUE(splitUrl(url(u"http", u"", u"h", u"", u"?" + q)));
    EXPECT_TRUE(splitUrl(url(u"http", u + u":" + u + u"@", u"h", u"", u"")));
    // One beyond.
    EXPECT_FALSE(splitUrl(url(std::u16string(33, u's'), u"", u"h", u"", u"")));
    EXPECT_FALSE(splitUrl(url(u"http", u"", h + u"h", u"", u"")));
    EXPECT_FALSE(splitUrl(url(u"http", u"", u"h", u"/p" + p, u"")));
    EXPECT_FALSE(splitUrl(url(u"http", u"", u"h", u"", u"?q" + q)));
    EXPECT_FALSE(splitUrl(url(u"http", u + u"u@", u"h", u"", u"")));
    EXPECT_FALSE(splitUrl(url(u"http", u"u:" + u + u"p@", u"h", u"", u"")));
}

TEST(UrlTest, MalformedUrlsFail) {
    for (std::u16string bad : {u"http://", u"http:///rpc", u"http://host:99999/", u"http://host:12ab/",
                               u"http://[::1/rpc", u"http://[::1]x/rpc", u"://host/", u""})
        EXPECT_FALSE(splitUrl(bad)) << std::string(bad.begin(), bad.end());
}

struct TimeoutCase {
    const char* text;
    NetworkTimeouts expected;
};

TEST(UrlTest, RedirectsStayOnTheHostAndNeverLeaveHttps) {
    const struct {
        const char* from;
        const char* location;
        bool followed;
    } cases[] = {
        {"https://a.example/rpc", "/other", true},
        {"https://a.example/rpc", "other?x=1", true},
        {"https://a.example:8443/rpc", "https://A.Example/rpc\r\n", true},
        {"http://a.example/rpc", "https://a.example/rpc", true},
        {"https://a.example/rpc", "http://a.example/rpc", false},
        {"https://a.example/rpc", "HTTP://a.example/rpc", false},
        {"https://a.example/rpc", "ftp://a.example/rpc", false},
        {"http://a.example/rpc", "http://b.example/rpc", false},
        {"http://a.example/rpc", "//b.example/rpc", false},
        {"http://a.example/rpc", "http://a.example@b.example/rpc", false},
        {"http://[::1]:80/rpc", "http://[::2]/rpc", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(redirectRefusal(c.from, c.location).empty(), c.followed) << c.from << " -> " << c.location;
}

TEST(NetworkTimeoutsTest, FileValuesReplaceTheDefaultsOneByOne) {
    const TimeoutCase cases[] = {
        {"", {0, 60000, 30000, 30000}},
        {"ReceiveTimeout=500\n", {0, 60000, 30000, 500}},
        {"[General]\r\nResolveTimeout = 7 \r\nConnectTimeout=8\r\nSendTimeout=9\r\nReceiveTimeout=10\r\n",
         {7, 8, 9, 10}},
        {"[Other]\nSendTimeout=1\n[General]\nReceiveTimeout=2\n", {0, 60000, 30000, 2}},
        {"SendTimeout=abc\nReceiveTimeout=-5\nConnectTimeout=4294967296\n", {0, 60000, 30000, 30000}},
        {"ConnectTimeout=4294967295\n; ReceiveTimeout=1\n", {0, 4294967295u, 30000, 30000}},
        {"receivetimeout=1\n", {0, 60000, 30000, 30000}},
    };
    for (const auto& c : cases) {
        NetworkTimeouts t = parseNetworkTimeouts(c.text);
        EXPECT_EQ(t.resolve, c.expected.resolve) << c.text;
        EXPECT_EQ(t.connect, c.expected.connect) << c.text;
        EXPECT_EQ(t.send, c.expected.send) << c.text;
        EXPECT_EQ(t.receive, c.expected.receive) << c.text;
    }
}

TEST(NetworkTimeoutsTest, ReadFromTheSystemConfigurationFolders) {
    const fs::path root = fs::temp_directory_path() / ("valdorix-timeouts-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Corvane Security");
    ::setenv("XDG_CONFIG_DIRS", root.c_str(), 1);

    EXPECT_EQ(readNetworkTimeouts(), NetworkTimeouts{}) << "no file: the platform library's defaults";

    std::ofstream(root / "Corvane Security" / "Agent.conf") << "[General]\nSendTimeout=1234\n";
    auto timeouts = readNetworkTimeouts();
    EXPECT_EQ(timeouts.send, 1234u);
    EXPECT_EQ(timeouts.receive, 30000u);

    ::unsetenv("XDG_CONFIG_DIRS");
    fs::remove_all(root);
}

} // namespace
