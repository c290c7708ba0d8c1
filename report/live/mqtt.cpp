// --mqtt: the board's state and changes on a broker. The watch's ppoll waits
// on libmosquitto's socket; its two callbacks only record that the broker
// took or dropped the connection, and the watch's loop acts on that. The
// last will says offline when the program dies or the broker loses it; a
// clean stop says so itself. The boards of one [mqtt] share a connection:
// their topics are each board's as ever, and the one last will a
// connection has goes to PREFIX/status, which says online while it lasts. Reconnects back off to at
// most 30 s; the retained state is given again on each connection. QoS 1 throughout, so a message
// given before a loss is sent again after it: libmosquitto keeps what the broker has not
// acknowledged across reconnects. What waits for the broker, here and in libmosquitto together, is
// at most 1000 messages: one counts from its publish to its PUBACK.
#include "mqtt.h"

#include "changes.h"
#include "filesystem.h"
#include "follow.h"
#include "formats.h"
#include "gather.h"
#include "monotonic.h"
#include "reporterror.h"
#include "reportjson.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "sink.h"
#include "snapshot.h"
#include "stderrlines.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mosquitto.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace report {

namespace {

// libmosquitto, loaded only when --mqtt asks for it: it brings the TLS
// libraries, whose loading would cost every other run of vqreport a few
// milliseconds of its start. The calls keep their names.
struct MosquittoLibrary {
    void* handle = nullptr;
    decltype(&::mosquitto_connack_string) mosquitto_connack_string = nullptr;
    decltype(&::mosquitto_connect_async) mosquitto_connect_async = nullptr;
    decltype(&::mosquitto_connect_callback_set) mosquitto_connect_callback_set = nullptr;
    decltype(&::mosquitto_destroy) mosquitto_destroy = nullptr;
    decltype(&::mosquitto_disconnect) mosquitto_disconnect = nullptr;
    decltype(&::mosquitto_disconnect_callback_set) mosquitto_disconnect_callback_set = nullptr;
    decltype(&::mosquitto_lib_cleanup) mosquitto_lib_cleanup = nullptr;
    decltype(&::mosquitto_lib_init) mosquitto_lib_init = nullptr;
    decltype(&::mosquitto_loop_misc) mosquitto_loop_misc = nullptr;
    decltype(&::mosquitto_loop_read) mosquitto_loop_read = nullptr;
    decltype(&::mosquitto_loop_write) mosquitto_loop_write = nullptr;
    decltype(&::mosquitto_max_inflight_messages_set) mosquitto_max_inflight_messages_set = nullptr;
    decltype(&::mosquitto_new) mosquitto_new = nullptr;
    decltype(&::mosquitto_publish) mosquitto_publish = nullptr;
    decltype(&::mosquitto_publish_callback_set) mosquitto_publish_callback_set = nullptr;
    decltype(&::mosquitto_reconnect_async) mosquitto_reconnect_async = nullptr;
    decltype(&::mosquitto_socket) mosquitto_socket = nullptr;
    decltype(&::mosquitto_strerror) mosquitto_strerror = nullptr;
    decltype(&::mosquitto_tls_set) mosquitto_tls_set = nullptr;
    decltype(&::mosquitto_username_pw_set) mosquitto_username_pw_set = nullptr;
    decltype(&::mosquitto_want_write) mosquitto_want_write = nullptr;
    decltype(&::mosquitto_will_set) mosquitto_will_set = nullptr;
};
MosquittoLibrary library;

// Loads it once; false with why set when it cannot be had.
bool LoadMosquitto(std::string& why) {
    if (library.handle != nullptr) return true;
    void* handle = ::dlopen("libmosquitto.so.1", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        why = reason != nullptr ? reason : "not found";
        return false;
    }
#define VQ_MOSQUITTO_SYMBOL(name)                                                                  \
    library.name = reinterpret_cast<decltype(library.name)>(::dlsym(handle, #name));               \
    if (library.name == nullptr) {                                                                 \
        why = "no " #name " in it";                                                                \
        ::dlclose(handle);                                                                         \
        return false;                                                                              \
    }
    VQ_MOSQUITTO_SYMBOL(mosquitto_connack_string);
    VQ_MOSQUITTO_SYMBOL(mosquitto_connect_async);
    VQ_MOSQUITTO_SYMBOL(mosquitto_connect_callback_set);
    VQ_MOSQUITTO_SYMBOL(mosquitto_destroy);
    VQ_MOSQUITTO_SYMBOL(mosquitto_disconnect);
    VQ_MOSQUITTO_SYMBOL(mosquitto_disconnect_callback_set);
    VQ_MOSQUITTO_SYMBOL(mosquitto_lib_cleanup);
    VQ_MOSQUITTO_SYMBOL(mosquitto_lib_init);
    VQ_MOSQUITTO_SYMBOL(mosquitto_loop_misc);
    VQ_MOSQUITTO_SYMBOL(mosquitto_loop_read);
    VQ_MOSQUITTO_SYMBOL(mosquitto_loop_write);
    VQ_MOSQUITTO_SYMBOL(mosquitto_max_inflight_messages_set);
    VQ_MOSQUITTO_SYMBOL(mosquitto_new);
    VQ_MOSQUITTO_SYMBOL(mosquitto_publish);
    VQ_MOSQUITTO_SYMBOL(mosquitto_publish_callback_set);
    VQ_MOSQUITTO_SYMBOL(mosquitto_reconnect_async);
    VQ_MOSQUITTO_SYMBOL(mosquitto_socket);
    VQ_MOSQUITTO_SYMBOL(mosquitto_strerror);
    VQ_MOSQUITTO_SYMBOL(mosquitto_tls_set);
    VQ_MOSQUITTO_SYMBOL(mosquitto_username_pw_set);
    VQ_MOSQUITTO_SYMBOL(mosquitto_want_write);
    VQ_MOSQUITTO_SYMBOL(mosquitto_will_set);
#undef VQ_MOSQUITTO_SYMBOL
    library.handle = handle;
    return true;
}

constexpr int keepAliveSeconds = 30;
constexpr int64_t mostBackoffMs = 30000;
constexpr int64_t miscEveryMs = 1000; // keep-alive and retries are looked at this often
// A clean stop waits this long for offline to go out: the ending stays
// within a second, a broker that takes nothing notwithstanding (its last
// will then says offline).
constexpr int64_t stopFlushMs = 500;
constexpr int qos = 1;
constexpr int64_t ackWaitPerPassMs = 200; // a pass's most wait for acknowledgements

struct MqttBoard;

// One client of one broker and the boards it publishes for.
struct MqttConnection {
    mosquitto* client = nullptr;
    std::string key;          // the broker's settings when boards share it; empty: one board's own
    std::string user;         // from --mqtt-auth
    std::string password;     // from --mqtt-auth; never in a message
    std::string prefix;       // PREFIX/; shared, its status is the last will's
    std::string where;        // HOST:PORT, for messages
    bool connected = false;   // the broker took the connection
    bool tellLost = false;    // a loss not said yet
    int refusal = 0;          // the broker's CONNACK code when it refused; 0: none
    bool toldFailing = false; // a failure to connect was said
    int64_t nextTryMs = 0;    // monotonic; 0: a try is not due
    int64_t backoffMs = 1000; // doubles up to 30 s
    std::size_t inFlight = 0; // given to libmosquitto and not acknowledged yet
    int64_t ackWaitUntilMs = 0;     // monotonic; a full bound waits for acknowledgements till then
    std::vector<MqttBoard*> boards; // those it publishes for; the first tends its socket

    MqttConnection() = default;
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;
    ~MqttConnection();

    bool Shared() const { return !key.empty(); }
};

// What one board publishes through its connection.
struct MqttBoard {
    std::shared_ptr<MqttConnection> connection;
    std::string base;                             // PREFIX/BOARD/, once its first pass named it
    std::map<std::string, std::string> state;     // the retained topics as they should be
    std::map<std::string, std::string> published; // as the broker was last given them
    std::deque<Change> waiting;                   // changes not published yet, oldest first
    uint64_t dropped = 0;                         // dropped since last said
    bool stopped = false;
};

// libmosquitto's callbacks: they only record what happened.
void OnConnect(mosquitto*, void* data, int rc) {
    auto* mqtt = static_cast<MqttConnection*>(data);
    mqtt->connected = rc == 0;
    mqtt->refusal = rc;
}
void OnDisconnect(mosquitto*, void* data, int) {
    auto* mqtt = static_cast<MqttConnection*>(data);
    if (mqtt->connected) mqtt->tellLost = true;
    mqtt->connected = false;
}
// QoS 1: called at the broker's PUBACK.
void OnPublish(mosquitto*, void* data, int) {
    auto* mqtt = static_cast<MqttConnection*>(data);
    if (mqtt->inFlight > 0) --mqtt->inFlight;
}

std::string ErrorText(int rc) {
    if (rc == MOSQ_ERR_ERRNO) return std::strerror(errno);
    return library.mosquitto_strerror(rc);
}

// The broker went away or a try failed: the next try after the backoff.
void ScheduleTry(MqttConnection& mqtt) {
    mqtt.connected = false;
    mqtt.nextTryMs = MonotonicMs() + mqtt.backoffMs;
    mqtt.backoffMs = std::min(mqtt.backoffMs * 2, mostBackoffMs);
}

void TryConnect(MqttConnection& mqtt, const ReportOptions* options) {
    mqtt.nextTryMs = 0;
    const int rc = options != nullptr
                       ? library.mosquitto_connect_async(mqtt.client, options->mqttHost.c_str(),
                                                         options->mqttPort, keepAliveSeconds)
                       : library.mosquitto_reconnect_async(mqtt.client);
    if (rc == MOSQ_ERR_SUCCESS) return;
    if (!mqtt.toldFailing)
        TellLines(LinePriority::Failure, "vqreport: MQTT broker " + mqtt.where +
                                             ": cannot connect: " + ErrorText(rc) +
                                             "; trying again");
    mqtt.toldFailing = true;
    ScheduleTry(mqtt);
}

// Given to libmosquitto, which holds it until the broker acknowledges it.
bool Give(MqttConnection& mqtt, const std::string& topic, const std::string& payload, bool retain) {
    if (library.mosquitto_publish(mqtt.client, nullptr, topic.c_str(), int(payload.size()),
                                  payload.data(), qos, retain) != MOSQ_ERR_SUCCESS)
        return false;
    ++mqtt.inFlight;
    return true;
}

// Given while there is room; false when there is none or libmosquitto
// would not take it.
bool Publish(MqttConnection& mqtt, const std::string& topic, const std::string& payload,
             bool retain) {
    return mqtt.inFlight < MostChangesWaiting && Give(mqtt, topic, payload, retain);
}

// The changes every board of the connection holds for the broker.
std::size_t Waiting(const MqttConnection& mqtt) {
    std::size_t waiting = 0;
    for (const MqttBoard* board : mqtt.boards)
        waiting += board->waiting.size();
    return waiting;
}

// The retained topics given as the state says now (all of them after a
// new connection); a topic no longer in it is cleared.
void PublishState(MqttBoard& board, bool everything) {
    MqttConnection& mqtt = *board.connection;
    if (!mqtt.connected) return;
    if (everything) board.published.clear();
    for (auto it = board.published.begin(); it != board.published.end();) {
        if (board.state.count(it->first) == 0 && Publish(mqtt, it->first, "", true)) {
            it = board.published.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& [topic, payload] : board.state) {
        const auto known = board.published.find(topic);
        if (known != board.published.end() && known->second == payload) continue;
        if (Publish(mqtt, topic, payload, true)) board.published[topic] = payload;
    }
}

void PublishWaiting(MqttBoard& board) {
    MqttConnection& mqtt = *board.connection;
    if (!mqtt.connected) return;
    if (board.dropped > 0) {
        TellLines(LinePriority::Warning, "vqreport: MQTT: " + std::to_string(board.dropped) +
                                             " events dropped, the oldest, while more than " +
                                             std::to_string(MostChangesWaiting) +
                                             " waited for the broker");
        board.dropped = 0;
    }
    while (!board.waiting.empty()) {
        const Change& change = board.waiting.front();
        if (!Publish(mqtt, board.base + "event/" + ChangeKindName(change.kind), change.json, false))
            return;
        board.waiting.pop_front();
    }
}

// What libmosquitto holds is written and the acknowledgements that came
// are taken. A broker that keeps up answers within moments, so while the
// bound is full a pass waits for them, up to its small share of time;
// a broker that does not answer costs each pass that share and no more.
void TakeAcknowledgements(MqttConnection& mqtt) {
    while (mqtt.connected) {
        int rc = MOSQ_ERR_SUCCESS;
        if (library.mosquitto_want_write(mqtt.client))
            rc = library.mosquitto_loop_write(mqtt.client, 1);
        // A loss is told by the next tending of the socket.
        if (rc == MOSQ_ERR_SUCCESS) rc = library.mosquitto_loop_read(mqtt.client, 1);
        if (rc != MOSQ_ERR_SUCCESS) return;
        if (Waiting(mqtt) + mqtt.inFlight < MostChangesWaiting) return;
        const int64_t left = mqtt.ackWaitUntilMs - MonotonicMs();
        if (left <= 0) return;
        pollfd fd{library.mosquitto_socket(mqtt.client), POLLIN, 0};
        if (fd.fd < 0 || ::poll(&fd, 1, int(std::min<int64_t>(left, 10))) < 0) return;
    }
}

// Past the bound (what every board of the connection holds, with what
// libmosquitto holds) the board's oldest change goes; what libmosquitto
// holds is the broker's already and stays. Before that, the room freed by
// what the broker has acknowledged meanwhile is taken.
void Queue(MqttBoard& board, const Change& change) {
    MqttConnection& mqtt = *board.connection;
    if (Waiting(mqtt) + mqtt.inFlight >= MostChangesWaiting) TakeAcknowledgements(mqtt);
    board.waiting.push_back(change);
    while (!board.waiting.empty() && Waiting(mqtt) + mqtt.inFlight > MostChangesWaiting) {
        board.waiting.pop_front();
        ++board.dropped;
    }
}

// The client made and its connection begun, at the first pass of a board.
bool Start(MqttConnection& mqtt, const ReportOptions& options, const std::string& base) {
    library.mosquitto_lib_init();
    mqtt.where = options.mqttHost + ":" + std::to_string(options.mqttPort);
    mqtt.client = library.mosquitto_new(nullptr, true, &mqtt);
    if (mqtt.client == nullptr) {
        TellLines(LinePriority::Failure,
                  std::string("vqreport: MQTT: cannot make a client: ") + std::strerror(errno));
        return false;
    }
    library.mosquitto_connect_callback_set(mqtt.client, OnConnect);
    library.mosquitto_disconnect_callback_set(mqtt.client, OnDisconnect);
    library.mosquitto_publish_callback_set(mqtt.client, OnPublish);
    // All that is counted goes to the broker at once, not 20 a round trip:
    // the loop tends the socket between passes, not at each acknowledgement.
    library.mosquitto_max_inflight_messages_set(mqtt.client, unsigned(MostChangesWaiting));
    const std::string status = (mqtt.Shared() ? mqtt.prefix : base) + "status";
    library.mosquitto_will_set(mqtt.client, status.c_str(), 7, "offline", qos, true);
    if (!mqtt.user.empty()) {
        library.mosquitto_username_pw_set(mqtt.client, mqtt.user.c_str(), mqtt.password.c_str());
        // libmosquitto keeps its own copy: ours is not needed any more.
        std::fill(mqtt.password.begin(), mqtt.password.end(), '\0');
        mqtt.password.clear();
    }
    if (options.mqttTls) {
        const char* caFile = options.mqttCaFile.empty() ? nullptr : options.mqttCaFile.c_str();
        const char* caPath = caFile == nullptr ? "/etc/ssl/certs" : nullptr;
        const int rc =
            library.mosquitto_tls_set(mqtt.client, caFile, caPath, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            TellLines(LinePriority::Failure, "vqreport: MQTT: --mqtt-cafile " +
                                                 PrintableAscii(options.mqttCaFile) + ": " +
                                                 ErrorText(rc));
            return false;
        }
    }
    TryConnect(mqtt, &options);
    return true;
}

// Reads --mqtt-auth's file: ReportOk, or ReportNoInput (missing or
// unreadable), ReportUsage (others may read it), ReportDataError (no
// user:password in it) with error set. Called before the first pass.
int Prepare(MqttConnection& mqtt, const ReportOptions& options, ReportError& error) {
    if (options.mqtt.empty()) return ReportOk;
    if (std::string why; !LoadMosquitto(why)) {
        error.exitCode = ReportIoError;
        error.message = "vqreport: --mqtt: cannot load libmosquitto.so.1 (Debian libmosquitto1): " +
                        PrintableAscii(why);
        return error.exitCode;
    }
    mqtt.prefix = options.mqttPrefix + "/";
    if (options.mqttAuth.empty()) return ReportOk;
    const std::string shown = "vqreport: --mqtt-auth " + PrintableAscii(options.mqttAuth);
    // The signals that end the watch are blocked here: a FIFO or a device
    // must not hold the open.
    int fd = -1;
    const int cause = OpenPlainFileToRead(options.mqttAuth.c_str(), false, fd);
    if (cause == EISDIR || cause == ENOTSUP) {
        error.exitCode = ReportUsage;
        error.message = shown + ": not a regular file";
        return error.exitCode;
    }
    if (cause != 0) {
        error.exitCode = ReportNoInput;
        error.message = shown + ": " + std::strerror(cause);
        return error.exitCode;
    }
    struct stat st {};
    std::string text;
    const bool ownersOnly = ::fstat(fd, &st) == 0 && (st.st_mode & 077) == 0;
    if (ownersOnly) {
        char buffer[1024];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && text.size() < 4096)
            text.append(buffer, std::size_t(n));
        std::fill(buffer, buffer + sizeof buffer, '\0');
    }
    ::close(fd);
    if (!ownersOnly) {
        // A password others can read is one given away already: the file
        // is fixed first (chmod 600), not used.
        error.exitCode = ReportUsage;
        error.message = shown + ": not a regular file private to its owner (chmod 600 it)";
        return error.exitCode;
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::size_t colon = text.find(':');
    const bool oneLine = text.find('\n') == std::string::npos;
    if (colon == std::string::npos || colon == 0 || !oneLine) {
        std::fill(text.begin(), text.end(), '\0');
        error.exitCode = ReportDataError;
        error.message = shown + ": not one line of user:password";
        return error.exitCode;
    }
    mqtt.user = text.substr(0, colon);
    mqtt.password = text.substr(colon + 1);
    std::fill(text.begin(), text.end(), '\0');
    return ReportOk;
}

// last_post and last_upload: the newest post of every message area and the
// newest of the new files of every file area, with their area; the last
// one known stays while none is listed.
void NewestOfAreas(const MqttBoard& mqtt, const BoardSnapshot& snapshot,
                   std::map<std::string, std::string>& state) {
    const ReportMessageArea* postArea = nullptr;
    for (const ReportMessageArea& area : snapshot.messageAreas) {
        if (!area.newest.empty() &&
            (postArea == nullptr || area.newest.front().written > postArea->newest.front().written))
            postArea = &area;
    }
    const ReportFileArea* uploadArea = nullptr;
    for (const ReportFileArea& area : snapshot.fileAreas) {
        if (!area.newUploads.empty() &&
            (uploadArea == nullptr ||
             area.newUploads.front().uploaded > uploadArea->newUploads.front().uploaded))
            uploadArea = &area;
    }
    auto withArea = [](uint32_t number, const std::string& name, const Json& object) {
        Json fields{{"area", number}, {"area_name", HostUtf8(name)}};
        for (const auto& [key, value] : object.items())
            fields[key] = value;
        return DumpJson(fields);
    };
    const std::string lastPost = mqtt.base + "last_post";
    const std::string lastUpload = mqtt.base + "last_upload";
    if (postArea != nullptr)
        state[lastPost] = withArea(postArea->number, postArea->name,
                                   PostObject(postArea->newest.front(), postArea->realNames));
    else if (mqtt.state.count(lastPost) != 0)
        state[lastPost] = mqtt.state.at(lastPost);
    if (uploadArea != nullptr)
        state[lastUpload] =
            withArea(uploadArea->number, uploadArea->name,
                     UploadObject(uploadArea->newUploads.front(), uploadArea->uploadersShown));
    else if (mqtt.state.count(lastUpload) != 0)
        state[lastUpload] = mqtt.state.at(lastUpload);
}

// A good pass: the retained state it shows and its changes; the first one
// names the board, and the connection's first starts it.
void BoardPass(MqttBoard& mqtt, const BoardSnapshot& snapshot, const ReportOptions& options,
               const std::vector<Change>& changes) {
    MqttConnection& connection = *mqtt.connection;
    connection.ackWaitUntilMs = MonotonicMs() + ackWaitPerPassMs;
    if (mqtt.base.empty())
        mqtt.base = options.mqttPrefix + "/" + BoardIdOf(snapshot.boardName, options) + "/";
    if (connection.client == nullptr && !Start(connection, options, mqtt.base)) return;
    std::map<std::string, std::string> state;
    state[mqtt.base + "status"] = "online";
    state[mqtt.base + "today"] = DumpJson(DayObject(snapshot.today, &snapshot.todayCurrent));
    for (const ReportNode& node : snapshot.nodes) {
        if (NodeListed(node, options))
            state[mqtt.base + "node/" + std::to_string(node.node)] = DumpJson(NodeObject(node));
    }
    const std::string lastCaller = mqtt.base + "last_caller";
    for (auto it = snapshot.callers.rbegin(); it != snapshot.callers.rend(); ++it) {
        if (!CallerListed(*it, options)) continue;
        state[lastCaller] = DumpJson(CallerObject(*it));
        break;
    }
    // No listed call today (a new day): the last one known stays.
    if (state.count(lastCaller) == 0 && mqtt.state.count(lastCaller) != 0)
        state[lastCaller] = mqtt.state[lastCaller];
    NewestOfAreas(mqtt, snapshot, state);
    mqtt.state = std::move(state);
    PublishState(mqtt, false);
    // Each change is handed on as it is queued: a pass of more changes than
    // the bound loses none while the broker keeps up.
    for (const Change& change : changes) {
        Queue(mqtt, change);
        PublishWaiting(mqtt);
    }
    PublishWaiting(mqtt);
}

// A failed pass's change, an error.
void BoardChange(MqttBoard& mqtt, const Change& change) {
    mqtt.connection->ackWaitUntilMs = MonotonicMs() + ackWaitPerPassMs;
    Queue(mqtt, change);
    PublishWaiting(mqtt);
}

int SocketOf(const MqttConnection& mqtt) {
    return mqtt.client != nullptr ? library.mosquitto_socket(mqtt.client) : -1;
}

short PollEvents(const MqttConnection& mqtt) {
    if (SocketOf(mqtt) < 0) return 0;
    return short(POLLIN | (library.mosquitto_want_write(mqtt.client) ? POLLOUT : 0));
}

// The monotonic time the client must next be tended by (INT64_MAX: never).
int64_t LookMs(const MqttConnection& mqtt) {
    if (mqtt.client == nullptr) return INT64_MAX;
    if (mqtt.nextTryMs != 0) return mqtt.nextTryMs;
    return MonotonicMs() + miscEveryMs;
}

// Reads, writes, keeps the connection alive, reconnects when due, and
// publishes what waits once connected.
void Tend(MqttConnection& mqtt, short revents) {
    if (mqtt.client == nullptr) return;
    if (mqtt.nextTryMs != 0) {
        if (MonotonicMs() >= mqtt.nextTryMs) TryConnect(mqtt, nullptr);
        return;
    }
    const bool was = mqtt.connected;
    int rc = MOSQ_ERR_SUCCESS;
    if (revents & (POLLIN | POLLHUP | POLLERR)) rc = library.mosquitto_loop_read(mqtt.client, 1);
    if (rc == MOSQ_ERR_SUCCESS && library.mosquitto_want_write(mqtt.client))
        rc = library.mosquitto_loop_write(mqtt.client, 1);
    if (rc == MOSQ_ERR_SUCCESS) rc = library.mosquitto_loop_misc(mqtt.client);
    if (rc != MOSQ_ERR_SUCCESS || library.mosquitto_socket(mqtt.client) < 0) {
        if (mqtt.tellLost || was) {
            TellLines(LinePriority::Failure, "vqreport: MQTT broker " + mqtt.where + " lost (" +
                                                 ErrorText(rc) + "); trying again");
        } else if (!mqtt.toldFailing) {
            const std::string why =
                mqtt.refusal != 0
                    ? std::string("refused: ") + library.mosquitto_connack_string(mqtt.refusal)
                    : ErrorText(rc);
            TellLines(LinePriority::Failure, "vqreport: MQTT broker " + mqtt.where +
                                                 ": cannot connect: " + why + "; trying again");
            mqtt.toldFailing = true;
        }
        mqtt.tellLost = false;
        mqtt.refusal = 0;
        ScheduleTry(mqtt);
        return;
    }
    if (mqtt.connected && !was) {
        const std::string under =
            mqtt.Shared() || mqtt.boards.empty() ? mqtt.prefix : mqtt.boards.front()->base;
        TellLines(LinePriority::Information,
                  "vqreport: MQTT broker " + mqtt.where + " connected, publishing under " + under);
        mqtt.backoffMs = 1000;
        mqtt.toldFailing = false;
        // The last will's topic says the connection is up again.
        if (mqtt.Shared()) Give(mqtt, mqtt.prefix + "status", "online", true);
        for (MqttBoard* board : mqtt.boards) {
            PublishState(*board, true);
            PublishWaiting(*board);
        }
        library.mosquitto_loop_write(mqtt.client, 1);
    }
}

// The connection's clean end: offline told where the last will would have
// said it, and the client gone.
void Close(MqttConnection& mqtt) {
    if (mqtt.client == nullptr) return;
    if (mqtt.connected) {
        if (mqtt.Shared()) Give(mqtt, mqtt.prefix + "status", "offline", true);
        // Until the broker has acknowledged it all: a socket closed with
        // its acknowledgements unread is reset, and the broker may lose
        // what it had not read yet, the last words among it.
        const int64_t until = MonotonicMs() + stopFlushMs;
        while ((library.mosquitto_want_write(mqtt.client) || mqtt.inFlight > 0) && mqtt.connected &&
               MonotonicMs() < until) {
            pollfd fd{library.mosquitto_socket(mqtt.client), POLLIN, 0};
            if (library.mosquitto_want_write(mqtt.client)) fd.events |= POLLOUT;
            if (fd.fd < 0 || ::poll(&fd, 1, 100) < 0) break;
            int rc = MOSQ_ERR_SUCCESS;
            if (fd.revents & (POLLIN | POLLHUP | POLLERR))
                rc = library.mosquitto_loop_read(mqtt.client, 1);
            if (rc == MOSQ_ERR_SUCCESS && library.mosquitto_want_write(mqtt.client))
                rc = library.mosquitto_loop_write(mqtt.client, 1);
            if (rc != MOSQ_ERR_SUCCESS) break;
        }
        library.mosquitto_disconnect(mqtt.client);
        library.mosquitto_loop_write(mqtt.client, 1);
    }
    library.mosquitto_destroy(mqtt.client);
    mqtt.client = nullptr;
    library.mosquitto_lib_cleanup();
}

MqttConnection::~MqttConnection() {
    Close(*this);
}

// A board's clean stop: its offline given (the last word goes out even
// past the bound), and the connection closed once no board is left on it;
// until then the offline goes out with the others' traffic.
void StopBoard(MqttBoard& board) {
    if (board.stopped) return;
    board.stopped = true;
    MqttConnection& mqtt = *board.connection;
    if (mqtt.client != nullptr && mqtt.connected && !board.base.empty())
        Give(mqtt, board.base + "status", "offline", true);
    mqtt.boards.erase(std::remove(mqtt.boards.begin(), mqtt.boards.end(), &board),
                      mqtt.boards.end());
    if (mqtt.boards.empty()) Close(mqtt);
}

// The connections boards share, by their broker's settings, while a board
// holds each.
std::vector<std::weak_ptr<MqttConnection>> sharedConnections;

std::string SharingKey(const ReportOptions& options) {
    return options.mqtt + '\n' + options.mqttCaFile + '\n' + options.mqttAuth;
}

std::shared_ptr<MqttConnection> SharedConnection(const std::string& key) {
    std::erase_if(sharedConnections, [](const auto& each) { return each.expired(); });
    for (const std::weak_ptr<MqttConnection>& each : sharedConnections) {
        std::shared_ptr<MqttConnection> connection = each.lock();
        if (connection != nullptr && connection->key == key) return connection;
    }
    return nullptr;
}

class MqttSink final : public Sink {
  public:
    MqttSink(const ReportOptions& options, std::shared_ptr<MqttConnection> connection)
        : options_(options) {
        // A broker gone is a failed write, not the end.
        ::signal(SIGPIPE, SIG_IGN);
        board_.connection = std::move(connection);
        board_.connection->boards.push_back(&board_);
    }
    ~MqttSink() override { StopBoard(board_); }
    MqttSink(const MqttSink&) = delete;
    MqttSink& operator=(const MqttSink&) = delete;

    bool WantsChanges() const override { return true; }
    void WantPolled(std::vector<pollfd>& fds) const override {
        if (Tends())
            fds.push_back({SocketOf(*board_.connection), PollEvents(*board_.connection), 0});
        else
            fds.push_back({-1, 0, 0});
    }
    int64_t WakeMs() const override { return Tends() ? LookMs(*board_.connection) : INT64_MAX; }
    bool Woken(const pollfd* fds, std::size_t) override {
        if (Tends()) Tend(*board_.connection, fds[0].revents);
        return false;
    }
    int Passed(const BoardSnapshot& snapshot, const std::vector<Change>& changes,
               ReportError&) override {
        BoardPass(board_, snapshot, options_, changes);
        return ReportOk;
    }
    void Failed(const ReportError&, const Change* told) override {
        if (told != nullptr) BoardChange(board_, *told);
    }
    bool Ended(int&) const override { return false; }
    void Stop() override { StopBoard(board_); }

  private:
    // The connection's socket is tended by its first board alone.
    bool Tends() const { return !board_.stopped && board_.connection->boards.front() == &board_; }

    const ReportOptions& options_;
    MqttBoard board_;
};

} // namespace

int MakeMqttSink(const ReportOptions& options, std::unique_ptr<Sink>& sink, ReportError& error) {
    const std::string key = options.mqttShared ? SharingKey(options) : std::string();
    std::shared_ptr<MqttConnection> connection;
    if (!key.empty()) connection = SharedConnection(key);
    if (connection == nullptr) {
        connection = std::make_shared<MqttConnection>();
        connection->key = key;
        if (const int code = Prepare(*connection, options, error); code != ReportOk) return code;
        if (!key.empty()) sharedConnections.push_back(connection);
    }
    sink = std::make_unique<MqttSink>(options, std::move(connection));
    return ReportOk;
}

} // namespace report
