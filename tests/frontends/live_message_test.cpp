// SPDX-License-Identifier: MIT
// What the window's --live writes: the address it takes, the link's names
// and the compact form its messages carry. That the page opens them is the
// browser test's (tests/web/window_live.test.mjs).
#include <gtest/gtest.h>

#include <string>

#include "frontends/live/live_message.h"
#include "frontends/live/live_sender.h"
#include "frontends/messages.h"

namespace {

// The port falls back to 80 for http and 443 for https and wss when the address names none. A page
// address keeps its path but loses query and fragment, while a relay address gives the root of its
// host under http or https, so /live/ is dropped from the wss row.
TEST(LiveAddress, PageOrRelayAddresses) {
    struct Case {
        const char* url;
        bool tls;
        const char* host;
        int port;
        const char* page;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8013/", false, "127.0.0.1", 8013, "http://127.0.0.1:8013/"},
        {"http://example.org", false, "example.org", 80, "http://example.org/"},
        {"https://example.org/paint/index.html?x=1#s=2.AA", true, "example.org", 443,
         "https://example.org/paint/index.html"},
        {"ws://127.0.0.1:8014", false, "127.0.0.1", 8014, "http://127.0.0.1:8014/"},
        {"wss://relay.example.org/live/", true, "relay.example.org", 443, "https://relay.example.org/"},
        {"http://[::1]:8013/", false, "[::1]", 8013, "http://[::1]:8013/"},
    };
    for (const Case& c : cases) {
        LiveAddress address;
        std::string error;
        // Stops the whole test at the first refused address, since the fields checked next mean
        // nothing unless parsing succeeded.
        ASSERT_TRUE(ParseLiveAddress(c.url, address, error)) << c.url << ": " << error;
        EXPECT_EQ(address.tls, c.tls) << c.url;
        EXPECT_EQ(address.host, c.host) << c.url;
        EXPECT_EQ(address.port, c.port) << c.url;
        EXPECT_EQ(address.page, c.page) << c.url;
    }
}

TEST(LiveAddress, RefusedWithAReason) {
    // The words looked for are English, so the language is fixed before any error is made.
    SetHostLanguage(Language::English);
    // Ports are held to 1 through 65535, so 0 and 65536 both fail, and a colon with nothing after
    // it is refused instead of taking the scheme's default.
    const std::pair<const char*, const char*> cases[] = {
        {"127.0.0.1:8013", "is not an http://"},
        {"ftp://example.org/", "is not an http://"},
        {"http://", "no host"},
        {"http://exa mple.org/", "no host"},
        {"http://user@example.org/", "no host"},
        {"http://example.org:0/", "no port"},
        {"http://example.org:65536/", "no port"},
        {"http://example.org:/", "no port"},
        {"http://[::1/", "no host"},
        {"ws://example.org/elsewhere", "a relay answers at /live/"},
    };
    for (const auto& [url, words] : cases) {
        LiveAddress address;
        std::string error;
        EXPECT_FALSE(ParseLiveAddress(url, address, error)) << url;
        EXPECT_NE(error.find(words), std::string::npos) << url << ": " << error;
    }
}

TEST(LiveMessage, Base64urlWithoutPadding) {
    EXPECT_EQ(Base64url(""), "");
    EXPECT_EQ(Base64url("f"), "Zg");
    EXPECT_EQ(Base64url("fo"), "Zm8");
    EXPECT_EQ(Base64url("foo"), "Zm9v");
    // The bits regroup by six as 62, 63, 63, 62, which covers both characters that differ from
    // plain base64.
    EXPECT_EQ(Base64url(std::string("\xfb\xff\xfe", 3)), "-__-");
}

// Each kind of line in the compact form, and the lines it must keep as
// they are (said byte for byte in a line op).
TEST(LiveMessage, CompactFormOfEachLine) {
    // Numbers go seven bits at a time, low first: 300 is 0xac 0x02, or 44 + 2 * 128. A move holds
    // its change from the move before, signs folded in: 5 -3 gives 10 and 5, then 4 -3 gives 1 and
    // 0 for a change of -1 and 0. Lines whose spelling or range the ops can't give back stay whole
    // after a zero byte and their length. Those zero bytes are why the strings need explicit
    // sizes, and "\x10" stands apart because the c of check would join the hex escape.
    const std::pair<std::string, std::string> cases[] = {
        {"wait 1\nmove 1 0\n", "\x17"},  // a step: 16 + 3 * (dx + 1) + (dy + 1)
        {"wait 300\n", std::string("\x01\xac\x02", 3)},
        {"move 5 -3\n", std::string("\x03\x0a\x05", 3)},
        {"move 5 -3\nmove 4 -3\n", std::string("\x03\x0a\x05\x03\x01\x00", 6)},
        {"press left\nrelease middle\n", "\x04\x09"},
        {"key 27 1\n", std::string("\x0a\x1b\x01", 3)},
        {"check 0x0000ff01\n", std::string("\x0b\x00\x00\xff\x01", 5)},
        {"# a comment\n", std::string("\x00\x0b# a comment", 13)},
        {"move 01 2\n", std::string("\x00\x09move 01 2", 11)},
        {"move 1  2\n", std::string("\x00\x09move 1  2", 11)},
        {"wait -1\n", std::string("\x00\x07wait -1", 9)},
        {"key 256 1\n", std::string("\x00\x09key 256 1", 11)},
        {"check 0x0000FF01\n", std::string("\x00\x10"
                                           "check 0x0000FF01",
                                           18)},
        {"move 2147483648 0\n", std::string("\x00\x11move 2147483648 0", 19)},
    };
    for (const auto& [text, compact] : cases) {
        const auto got = CompactForm(text);
        // An empty optional must end the test here, before the next line dereferences it.
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(*got, compact) << text;
    }
    EXPECT_FALSE(CompactForm("wait 1").has_value());  // a last line without its end
}

}  // namespace
