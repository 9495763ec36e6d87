// SPDX-License-Identifier: MIT
#include "live_sender.h"

#include <libwebsockets.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "../messages.h"
#include "../session/session.h"
#include "../shown.h"
#include "live_message.h"

namespace {

constexpr uint32_t WholeEvery = 600;          // parts between two whole messages: the relay keeps no more
constexpr size_t MaxText = 16 * 1024 * 1024;  // as a viewer replays at most
constexpr size_t MaxWordBytes = 1024;         // of a word from the relay; the rest of a longer one is not read
constexpr int64_t MaxRetryMs = 5000;

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

}  // namespace

bool ParseLiveAddress(std::string_view url, LiveAddress& address, std::string& error) {
    std::string shown = "'";
    shown += ShownWord(url, MaxShownPath);
    shown += '\'';
    const auto refuse = [&](Text why, std::string_view more = {}) {
        error = Say(why, {shown, more});
        return false;
    };
    const size_t colon = url.find("://");
    const std::string_view scheme = colon == std::string_view::npos ? std::string_view() : url.substr(0, colon);
    const bool page = scheme == "http" || scheme == "https";
    if (!page && scheme != "ws" && scheme != "wss") {
        return refuse(Text::LiveNotAnAddress);
    }
    address = LiveAddress{};
    address.tls = scheme == "https" || scheme == "wss";
    std::string_view rest = url.substr(colon + 3);
    const size_t hostEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, hostEnd);
    std::string_view path = hostEnd == std::string_view::npos ? std::string_view() : rest.substr(hostEnd);
    path = path.substr(0, path.find_first_of("?#"));
    std::string_view portText;
    if (authority.starts_with("[")) {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos || close < 3 ||
            authority.substr(1, close - 1).find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos) {
            return refuse(Text::LiveNoHost);
        }
        address.host = std::string(authority.substr(0, close + 1));
        authority.remove_prefix(close + 1);
        if (!authority.empty() && authority[0] != ':') {
            return refuse(Text::LiveNoHost);
        }
        portText = authority.empty() ? std::string_view() : authority.substr(1);
    } else {
        const size_t portAt = authority.find(':');
        address.host = std::string(authority.substr(0, portAt));
        portText = portAt == std::string_view::npos ? std::string_view() : authority.substr(portAt + 1);
        if (address.host.empty() || !std::all_of(address.host.begin(), address.host.end(), IsHostChar)) {
            return refuse(Text::LiveNoHost);
        }
    }
    address.port = address.tls ? 443 : 80;
    if (!portText.empty() || (authority.find(':') != std::string_view::npos)) {
        int port = 0;
        for (char c : portText) {
            port = c >= '0' && c <= '9' && port < 100000 ? port * 10 + (c - '0') : -1;
            if (port < 0) break;
        }
        if (portText.empty() || port < 1 || port > 65535) {
            return refuse(Text::LiveNoPort);
        }
        address.port = port;
    }
    const std::string origin = std::string(address.tls ? "https://" : "http://") + std::string(rest.substr(0, hostEnd));
    if (page) {
        address.page = origin + (path.empty() ? "/" : std::string(path));
    } else {
        // The page finds its relay at /live/ beside it, so the relay's own
        // address says where the page is: at the root.
        if (!path.empty() && path != "/" && path != "/live" && path != "/live/") {
            return refuse(Text::LiveRelayPath, ShownWord(path, MaxShownPath));
        }
        address.page = origin + "/";
    }
    return true;
}

// The connection, on the sending thread alone (but for `context`, which
// lws_cancel_service may wake from any thread).
struct LiveConnection {
    LiveSender& owner;
    LiveAddress address;
    std::string key, room, token;
    std::string path;        // of the drawer's connection, with its room and token
    std::string hostHeader;  // host:port

    lws_context* context = nullptr;
    lws* socket = nullptr;  // once connected
    bool open = false;
    int retries = 0;
    bool away = false;  // said that the relay does not answer
    bool quit = false;  // the service loop ends

    // Of the connection now: a new nonce prefix each, counted on.
    uint8_t nonce[LiveNonceBytes] = {};
    uint32_t counter = 0;
    bool needWhole = true;
    uint32_t parts = 0;
    uint64_t sentRunsTo = 0;
    bool sentOver = false;
    bool endSent = false;
    bool tooLargeSaid = false;
    std::string word;   // the relay's last word
    std::string heard;  // a text message on its way, within MaxWordBytes
    bool heardTooLong = false;

    lws_sorted_usec_list_t retryTimer{};
    // Standard error as it was when live began: the window quiets the
    // process's own while it opens, and what is said here may come then.
    FILE* says = nullptr;

    explicit LiveConnection(LiveSender& sender) : owner(sender) {}

    void Connect();
    void RetryLater();
    void Write();
    void Heard(std::string_view text);
    void Tell(const std::string& text) const { std::fprintf(says, "m13paint: %s\n", text.c_str()); }
    int Event(lws* wsi, lws_callback_reasons reason, void* in, size_t len);
};

namespace {

// The thread that serves the connection: only one sends at a time.
thread_local LiveConnection* serving = nullptr;

int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
    return serving != nullptr ? serving->Event(wsi, reason, in, len) : 0;
}

const lws_protocols Protocols[] = {
    {"m13paint-live", Callback, 0, 4096, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

}  // namespace

void LiveConnection::Connect() {
    lws_client_connect_info info{};
    info.context = context;
    info.address = address.host.starts_with("[") ? nullptr : address.host.c_str();
    std::string bare;
    if (info.address == nullptr) {
        bare = address.host.substr(1, address.host.size() - 2);
        info.address = bare.c_str();
    }
    info.port = address.port;
    info.path = path.c_str();
    info.host = hostHeader.c_str();
    info.ssl_connection = address.tls ? LCCSCF_USE_SSL : 0;
    info.local_protocol_name = Protocols[0].name;
    open = false;
    if (lws_client_connect_via_info(&info) == nullptr) {
        socket = nullptr;
        RetryLater();
    }
}

void LiveConnection::RetryLater() {
    socket = nullptr;
    open = false;
    {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        if (owner.stopping_) {
            quit = true;
            return;
        }
    }
    if (!away) {
        away = true;
        Tell(word.empty() ? Say(Text::LiveRelayAway) : Say(Text::LiveRelayAwaySaid, {ShownWord(word, 200)}));
    }
    const int64_t ms = std::min<int64_t>(MaxRetryMs, int64_t{250} << std::min(retries++, 5));
    lws_sul_schedule(
        context, 0, &retryTimer, [](lws_sorted_usec_list_t*) { serving->Connect(); }, ms * LWS_US_PER_MS);
}

// What changed since the last message, sent; the whole text when it must
// be; the word that ends the room once the end is sent.
void LiveConnection::Write() {
    std::string text;
    uint64_t from = 0, runsTo = 0;
    bool over = false, whole = false, stopping = false;
    {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        stopping = owner.stopping_;
        whole = needWhole || parts >= WholeEvery || (owner.over_ && !sentOver);
        const bool changed = owner.unchanged_ < owner.mirror_.size() || owner.runsTo_ > sentRunsTo;
        // Nothing before the recording's first lines: a viewer takes the machine's set-up from the first message.
        if ((whole || (changed && !owner.over_)) && !owner.mirror_.empty() && owner.mirror_.size() <= MaxText) {
            from = whole ? 0 : std::min<uint64_t>(owner.unchanged_, owner.mirror_.size());
            text = owner.mirror_.substr(from);
            owner.unchanged_ = owner.mirror_.size();
            runsTo = owner.runsTo_;
            over = owner.over_;
        } else {
            if (owner.mirror_.size() > MaxText && !tooLargeSaid) {
                tooLargeSaid = true;
                Tell(Say(Text::LiveTooLarge, {std::to_string(MaxText)}));
            }
            whole = false;
            from = UINT64_MAX;  // nothing to send
        }
    }
    if (from != UINT64_MAX) {
        const LiveKind kind = whole ? LiveKind::Whole : LiveKind::Part;
        for (int i = 0; i < 4; ++i) nonce[LivePrefixBytes + i] = static_cast<uint8_t>(counter >> (24 - 8 * i));
        ++counter;
        std::string message = SealLiveMessage(key, kind, nonce, from, runsTo, text);
        if (message.empty()) {
            needWhole = true;
            return;
        }
        std::string buffer(LWS_PRE, '\0');
        buffer += message;
        if (lws_write(socket, reinterpret_cast<unsigned char*>(buffer.data() + LWS_PRE), message.size(),
                      LWS_WRITE_BINARY) < static_cast<int>(message.size())) {
            return;  // the connection is closing: it is sent whole once it is back
        }
        {
            std::lock_guard<std::mutex> lock(owner.mutex_);
            ++owner.sent_;
        }
        sentRunsTo = runsTo;
        sentOver = over;
        if (whole) {
            needWhole = false;
            parts = 0;
        } else {
            ++parts;
        }
        // Whatever came while this one was sealed goes next.
        lws_callback_on_writable(socket);
        return;
    }
    if (stopping && !endSent) {
        std::string buffer(LWS_PRE, '\0');
        buffer += "end";
        lws_write(socket, reinterpret_cast<unsigned char*>(buffer.data() + LWS_PRE), 3, LWS_WRITE_TEXT);
        endSent = true;
    }
}

// A word of the relay's: {"kind":"full", ...} asks for the whole text; any
// other is kept to be said if the connection ends.
void LiveConnection::Heard(std::string_view text) {
    if (text.starts_with("{\"kind\":\"full\"")) {
        needWhole = true;
        lws_callback_on_writable(socket);
        return;
    }
    constexpr std::string_view Said = "\"word\":\"";
    const size_t at = text.find(Said);
    if (at != std::string_view::npos) {
        std::string_view said = text.substr(at + Said.size());
        word = std::string(said.substr(0, said.find('"')));
    }
}

int LiveConnection::Event(lws* wsi, lws_callback_reasons reason, void* in, size_t len) {
    switch (reason) {
        case LWS_CALLBACK_CLIENT_ESTABLISHED: {
            socket = wsi;
            open = true;
            retries = 0;
            needWhole = true;
            parts = 0;
            endSent = false;
            word.clear();
            // A new run of numbers for the nonces, never one used before with this key.
            std::string prefix;
            if (!RandomBytes(LivePrefixBytes, prefix)) return -1;
            std::memcpy(nonce, prefix.data(), LivePrefixBytes);
            counter = 0;
            if (away) {
                away = false;
                Tell(Say(Text::LiveRelayBack));
            }
            lws_callback_on_writable(wsi);
            return 0;
        }
        // One connection at a time: whatever ends is it.
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR: RetryLater(); return 0;
        case LWS_CALLBACK_CLIENT_CLOSED:
            if (endSent) {
                socket = nullptr;
                open = false;
                quit = true;
                return 0;
            }
            RetryLater();
            return 0;
        case LWS_CALLBACK_CLIENT_RECEIVE:
            // Only the relay's short words are read; a longer message is cut.
            if (lws_frame_is_binary(wsi)) return 0;
            if (heard.size() + len <= MaxWordBytes && !heardTooLong) {
                heard.append(static_cast<const char*>(in), len);
            } else {
                heardTooLong = true;
            }
            if (lws_is_final_fragment(wsi)) {
                if (!heardTooLong) Heard(heard);
                heard.clear();
                heardTooLong = false;
            }
            return 0;
        case LWS_CALLBACK_CLIENT_WRITEABLE:
            if (wsi == socket && open) Write();
            return 0;
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED: {
            std::lock_guard<std::mutex> lock(owner.mutex_);
            if (owner.abandon_ || (owner.stopping_ && !open)) {
                quit = true;
            } else if (open && socket != nullptr) {
                lws_callback_on_writable(socket);
            }
            return 0;
        }
        default: return 0;
    }
}

std::unique_ptr<LiveSender> LiveSender::Start(const LiveAddress& address, std::string& error) {
    std::unique_ptr<LiveSender> sender(new LiveSender());
    auto connection = std::make_unique<LiveConnection>(*sender);
    std::string room, token;
    if (!RandomBytes(LiveKeyBytes, connection->key) || !RandomBytes(LiveNameBytes, room) ||
        !RandomBytes(LiveNameBytes, token)) {
        error = Say(Text::LiveNoRandom);
        return nullptr;
    }
    connection->address = address;
    connection->room = Base64url(room);
    connection->token = Base64url(token);
    connection->path = "/live/" + connection->room + "?as=drawer&token=" + connection->token;
    connection->hostHeader = address.host + ":" + std::to_string(address.port);
    sender->link_ = address.page + "#live=" + connection->room + "." + Base64url(connection->key);

    lws_set_log_level(0, nullptr);
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = Protocols;
    info.gid = -1;
    info.uid = -1;
    info.fd_limit_per_thread = 8;  // one connection, and its closing one
    info.options = address.tls ? LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT : 0;
    connection->context = lws_create_context(&info);
    if (connection->context == nullptr) {
        error = Say(Text::LiveNoConnection);
        return nullptr;
    }
    const int copy = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    connection->says = copy >= 0 ? fdopen(copy, "w") : nullptr;
    if (connection->says == nullptr) {
        if (copy >= 0) close(copy);
        connection->says = stderr;
    } else {
        std::setvbuf(connection->says, nullptr, _IONBF, 0);
    }
    sender->connection_ = std::move(connection);
    sender->thread_ = std::thread([s = sender.get()] {
        LiveConnection& c = *s->connection_;
        serving = &c;
        c.Connect();
        while (!c.quit && lws_service(c.context, 0) >= 0) {
        }
        {
            std::lock_guard<std::mutex> lock(s->mutex_);
            s->leaving_ = true;  // no more wakes: the context goes
        }
        serving = nullptr;
        lws_context_destroy(c.context);
        if (c.says != stderr) std::fclose(c.says);
        std::lock_guard<std::mutex> lock(s->mutex_);
        s->done_ = true;
        s->finished_.notify_all();
    });
    return sender;
}

LiveSender::~LiveSender() { Stop(0); }

void LiveSender::Offer(Session& session) {
    Recorder* recorder = session.Recording();
    if (recorder == nullptr) return;
    const std::string& text = recorder->Text();
    const uint64_t unchanged = std::min<uint64_t>(recorder->TakeTextUnchanged(), text.size());
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) return;
        // Only what changed is copied: an undo cuts back, a stroke adds a few lines.
        const uint64_t keep = std::min<uint64_t>(unchanged, mirror_.size());
        mirror_.resize(keep);
        mirror_.append(text, keep, std::string::npos);
        unchanged_ = std::min(unchanged_, keep);
        runsTo_ = session.Retrace();
        over_ = session.Ended();
        Wake();
    }
}

void LiveSender::Wake() {
    if (!leaving_) lws_cancel_service(connection_->context);
}

void LiveSender::Stop(int waitMs) {
    if (!thread_.joinable()) return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        Wake();
        if (!finished_.wait_for(lock, std::chrono::milliseconds(waitMs), [this] { return done_; })) {
            // The relay is slow to take the end: it finds the room gone in time.
            abandon_ = true;
            Wake();
        }
    }
    thread_.join();
}

uint64_t LiveSender::Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}
