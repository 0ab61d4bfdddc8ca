#include "service/UrlParts.h"

#include <gtest/gtest.h>

#include "platform/RuntimeError.h"

namespace {

struct Split {
    const char* url;
    const char* server;
    const char* path;
};

TEST(UrlParts, SplitAtTheFirstSlashFromPositionEight) {
    const Split cases[] = {
        {"http://ip.zarvo.example/meineip.php", "http://ip.zarvo.example", "/meineip.php"},
        {"http://127.0.0.1:8080/a/b?c=/d", "http://127.0.0.1:8080", "/a/b?c=/d"},
        // One letter more of scheme: the slash found is the scheme's second one.
        {"https://ip.zarvo.example/meineip.php", "https:/", "/ip.zarvo.example/meineip.php"},
        {"http://x/", "http://x", "/"},
        {"1234567/", "1234567", "/"},
    };
    for (const Split& split : cases) {
        EXPECT_EQ(ServerPart(split.url), split.server) << split.url;
        EXPECT_EQ(PathPart(split.url), split.path) << split.url;
        EXPECT_EQ(ServerPart(split.url) + PathPart(split.url), split.url);
    }
}

TEST(UrlParts, WithoutSlashFromPositionEightBothFailWithError5) {
    for (const char* url : {"", "http://", "http://127.0.0.1", "http:/", "123456/"}) {
        for (auto part : {&ServerPart, &PathPart}) {
            try {
                part(url);
                ADD_FAILURE() << "no error for " << url;
            } catch (const platform::RuntimeError& error) {
                EXPECT_EQ(error.Text(), "[5] Invalid procedure call or argument") << url;
            }
        }
    }
}

TEST(UrlParts, WithoutCredentialsDropsWhatStandsBeforeTheHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://demo:secret@ip.zarvo.example/a", "http://ip.zarvo.example/a"},
        {"https://demo:s@c@r@et@host:8080/nic?x=a@b", "https://host:8080/nic?x=a@b"},
        {"http://demo@host", "http://host"},
        {"http://host/path@x", "http://host/path@x"},
        {"http://host?mail=a@b", "http://host?mail=a@b"},
        {"demo:pw@host/a", "host/a"},
        {"", ""},
    };
    for (auto [url, shown] : cases) {
        EXPECT_EQ(WithoutCredentials(url), shown) << url;
    }
}

}  // namespace
