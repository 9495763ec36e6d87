// SPDX-License-Identifier: MIT
// A window's drawing sent live (--live URL): its session's input, as it is
// recorded, sealed and sent to a relay a few times a second, the messages
// as the page's own drawer sends them (docs/live.md), for viewers to open
// the link. Everything that touches the network runs on a thread of its
// own: the window only hands over what changed, and its drawing, undo and
// keeping go on whatever the relay does.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

class Session;
struct LiveConnection;

// Where a drawing goes live: the relay, and the page its viewers open.
struct LiveAddress {
    bool tls = false;  // wss:// (the page on https://)
    std::string host;  // as the URL writes it (an IPv6 address in brackets)
    int port = 0;
    std::string page;  // the page's address, without query or fragment
};

// `url`: the page's address (http:// or https://, as `make serve` prints
// it: the relay answers beside it, at /live/), or the relay's (ws:// or
// wss://, the page then at its root). False with a reason.
bool ParseLiveAddress(std::string_view url, LiveAddress& address, std::string& error);

class LiveSender {
public:
    // A new room on `address`'s relay, with a new key; connecting (and
    // connecting again whenever the relay goes away) on its own thread.
    // Null, with a reason, when it cannot start.
    static std::unique_ptr<LiveSender> Start(const LiveAddress& address, std::string& error);
    ~LiveSender();
    LiveSender(const LiveSender&) = delete;
    LiveSender& operator=(const LiveSender&) = delete;

    // What viewers open: the page's address, #live=ROOM.KEY.
    const std::string& Link() const { return link_; }
    // What changed in `session`'s recording since the last offer, and where
    // its machine stands, handed to the sending thread (which sends it once
    // it can: only the latest counts). The session ended, its end too.
    void Offer(Session& session);
    // The end: what is left sent, then the word that ends the room, waiting
    // at most `waitMs` for the relay; the thread gone.
    void Stop(int waitMs);
    // Messages sent so far.
    uint64_t Sent() const;

private:
    friend struct LiveConnection;
    LiveSender() = default;
    void Wake();  // the sending thread, to look again; with mutex_ held

    std::string link_;
    std::unique_ptr<LiveConnection> connection_;
    std::thread thread_;

    // Shared with the sending thread.
    mutable std::mutex mutex_;
    std::condition_variable finished_;
    std::string mirror_;      // the recording's text as last offered
    uint64_t unchanged_ = 0;  // the length of it the thread has sent as it still is
    uint64_t runsTo_ = 0;
    bool over_ = false;
    bool stopping_ = false;
    bool abandon_ = false;  // the relay took too long to finish: the thread leaves now
    bool leaving_ = false;  // the thread has left its loop
    bool done_ = false;
    uint64_t sent_ = 0;
};
