// --listen and [http]: every board of the process over HTTP from its last
// pass, one server polled by the watch. libmicrohttpd does the HTTP in the
// watch's ppoll: its epoll descriptor is polled, MHD_run is called when it
// wakes or its timeout is due, and it writes every socket without blocking. Only the routes are
// ours: each document is rendered at most once a pass, when first asked
// for, and kept as one response that every client of the pass shares. A
// change stream waits suspended until a pass or its keep-alive comment
// gives it something to send. Only the public view is served. When every
// connection slot is taken, the one longest without a whole request makes
// room for the newest, so clients that trickle requests hold no slot
// against a normal one.
#include "httpserver.h"

#include "bulletin.h"
#include "changes.h"
#include "formats.h"
#include "monotonic.h"
#include "printable.h"
#include "reporterror.h"
#include "reportoptions.h"
#include "reporttext.h"
#include "sink.h"
#include "snapshot.h"
#include "stderrlines.h"
#include "systemdlib.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <dlfcn.h>
#include <map>
#include <microhttpd.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace report {

namespace {

// libmicrohttpd, loaded only when --listen asks for it: it brings the TLS
// libraries, whose loading would cost every other run of vqreport a few
// milliseconds of its start. The calls keep their names.
struct MicrohttpdLibrary {
    void* handle = nullptr;
    decltype(&::MHD_start_daemon) MHD_start_daemon = nullptr;
    decltype(&::MHD_stop_daemon) MHD_stop_daemon = nullptr;
    decltype(&::MHD_quiesce_daemon) MHD_quiesce_daemon = nullptr;
    decltype(&::MHD_run) MHD_run = nullptr;
    decltype(&::MHD_get_timeout) MHD_get_timeout = nullptr;
    decltype(&::MHD_get_daemon_info) MHD_get_daemon_info = nullptr;
    decltype(&::MHD_get_connection_info) MHD_get_connection_info = nullptr;
    decltype(&::MHD_lookup_connection_value) MHD_lookup_connection_value = nullptr;
    decltype(&::MHD_queue_response) MHD_queue_response = nullptr;
    decltype(&::MHD_create_response_from_buffer) MHD_create_response_from_buffer = nullptr;
    decltype(&::MHD_create_response_from_buffer_with_free_callback_cls)
        MHD_create_response_from_buffer_with_free_callback_cls = nullptr;
    decltype(&::MHD_create_response_from_callback) MHD_create_response_from_callback = nullptr;
    decltype(&::MHD_add_response_header) MHD_add_response_header = nullptr;
    decltype(&::MHD_destroy_response) MHD_destroy_response = nullptr;
    decltype(&::MHD_suspend_connection) MHD_suspend_connection = nullptr;
    decltype(&::MHD_resume_connection) MHD_resume_connection = nullptr;
};
MicrohttpdLibrary mhd;

// Loads it once; false with why set when it cannot be had.
bool LoadMicrohttpd(std::string& why) {
    if (mhd.handle != nullptr) return true;
    void* handle = ::dlopen("libmicrohttpd.so.12", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        why = reason != nullptr ? reason : "not found";
        return false;
    }
#define VQ_MHD_SYMBOL(name)                                                                        \
    mhd.name = reinterpret_cast<decltype(mhd.name)>(::dlsym(handle, #name));                       \
    if (mhd.name == nullptr) {                                                                     \
        why = "no " #name " in it";                                                                \
        ::dlclose(handle);                                                                         \
        return false;                                                                              \
    }
    VQ_MHD_SYMBOL(MHD_start_daemon);
    VQ_MHD_SYMBOL(MHD_stop_daemon);
    VQ_MHD_SYMBOL(MHD_quiesce_daemon);
    VQ_MHD_SYMBOL(MHD_run);
    VQ_MHD_SYMBOL(MHD_get_timeout);
    VQ_MHD_SYMBOL(MHD_get_daemon_info);
    VQ_MHD_SYMBOL(MHD_get_connection_info);
    VQ_MHD_SYMBOL(MHD_lookup_connection_value);
    VQ_MHD_SYMBOL(MHD_queue_response);
    VQ_MHD_SYMBOL(MHD_create_response_from_buffer);
    VQ_MHD_SYMBOL(MHD_create_response_from_buffer_with_free_callback_cls);
    VQ_MHD_SYMBOL(MHD_create_response_from_callback);
    VQ_MHD_SYMBOL(MHD_add_response_header);
    VQ_MHD_SYMBOL(MHD_destroy_response);
    VQ_MHD_SYMBOL(MHD_suspend_connection);
    VQ_MHD_SYMBOL(MHD_resume_connection);
#undef VQ_MHD_SYMBOL
    mhd.handle = handle;
    return true;
}

constexpr int64_t refusalLogMs = 60000; // each reason is logged at most this often
constexpr const char* pagePolicy = "default-src 'none'; style-src 'unsafe-inline'; img-src data:";
constexpr const char* textType = "text/plain; charset=utf-8";
constexpr const char* htmlType = "text/html; charset=utf-8";

// The documents of a pass, each one slot.
enum Slot : uint8_t {
    RootSlot,
    MetricsSlot,
    HealthSlot,
    PageSlot,
    JsonSlot,
    CsvSlot,
    PostsFeedSlot,
    UploadsFeedSlot,
    FirstBulletinSlot, // then .ans and .msg of each bulletin in turn
    SlotCount = FirstBulletinSlot + 2 * std::size(EveryBulletin),
};

// One document as the last pass gives it: its response made once, when
// first asked for, and shared by every client until the next pass.
struct Document {
    MHD_Response* response = nullptr; // null: not made this pass
    bool ok = true;                   // 200; false: 503 (the health of a failing board)
    uint64_t hash = 0;                // of its bytes, for its ETag
    bool hashed = false;              // made at least once
    int64_t modified = 0;             // Unix time its bytes last changed
    std::string etag;
};

uint64_t HashOf(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : bytes) {
        hash ^= uint8_t(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string HttpDate(int64_t unixSeconds) {
    const std::time_t t = std::time_t(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return text;
}

void FreeBody(void* body) {
    delete static_cast<std::string*>(body);
}

class Server;
struct ServedBoard;

// One client of /BOARD/changes. Its response reads from its board's kept
// changes; with nothing to send it is suspended until there is.
struct Stream {
    Server* server = nullptr;
    ServedBoard* board = nullptr; // null once the board is no longer served
    MHD_Connection* connection = nullptr;
    uint64_t next = 0; // the sequence number of the next change it is to get
    std::string pending;
    std::size_t sent = 0;
    bool suspended = false;
    bool commentDue = false;
    bool closing = false;
};

// A connection as the server bounds it: the time by which its request must
// have come whole, and since when it has gone without completing one (the
// oldest gives up its slot when every slot is taken).
struct Connection {
    int fd = -1;
    int64_t deadlineMs = INT64_MAX;
    int64_t sinceMs = 0;
    bool streaming = false; // a change stream: its one request is answered for good
    bool closing = false;   // shut by us, not yet closed by the daemon
};

// A board as the server holds it between its passes.
struct ServedBoard {
    ReportOptions options;
    std::string id;          // as the metrics label gives it; empty until known
    bool havePass = false;   // a good pass came
    BoardSnapshot last;      // the last good pass
    bool failing = false;    // the last pass failed
    std::string failure;     // why, for /healthz
    int64_t lastSuccess = 0; // Unix time of the last good pass
    int64_t passTime = 0;    // Unix time of the last pass, good or not
    Document documents[SlotCount];
    ChangeTracker tracker;        // the public changes, found here and not by the loop
    std::deque<std::string> kept; // the last changes as events, oldest first
    uint64_t firstKept = 1;       // the sequence number of kept.front()
};

class Server final : public HttpServer {
  public:
    explicit Server(const HttpLimits& limits)
        : limits_(limits), runStamp_(std::to_string(int64_t(std::time(nullptr)))) {}
    ~Server() override {
        StopDaemon();
        if (listenFd_ >= 0) ::close(listenFd_);
    }

    // The address the file gives it.
    void Given(const std::string& host, int port) {
        host_ = host;
        port_ = port;
    }
    // The socket it is to serve: systemd's, or host:port listened on now.
    // ReportOk, or why not (error set).
    int Listen(const std::string& host, int port, const char* named, ReportError& error);
    // Whether it is to serve the socket running serves (systemd's, or one
    // of the same address), rather than one of its own.
    bool SharesSocketOf(const Server& running) const;
    // Takes the socket of running, which from here accepts no connection
    // and ends those it has when stopped.
    void TakeSocketOf(Server& running);
    // Starts the daemon on its socket: ReportOk, or why not.
    int Start(const char* named, ReportError& error);

    std::unique_ptr<Sink> ServeBoard(const ReportOptions& options, const std::string& id) override;
    bool WantsChanges() const override { return false; }
    void WantPolled(std::vector<pollfd>& fds) const override {
        fds.push_back({epollFd_, POLLIN, 0});
    }
    int64_t WakeMs() const override;
    bool Woken(const pollfd* fds, std::size_t count) override;
    int Passed(const BoardSnapshot&, const std::vector<Change>&, ReportError&) override {
        return ReportOk;
    }
    void Failed(const ReportError&, const Change*) override {}
    bool Ended(int&) const override { return false; }
    void Stop() override { StopDaemon(); }

    // What a served board's sink hands on.
    void BoardPassed(ServedBoard& board, const BoardSnapshot& snapshot);
    void BoardFailed(ServedBoard& board, const ReportError& error, const Change* told);
    void BoardGone(ServedBoard* board);

    // libmicrohttpd's callbacks, through the static trampolines below.
    MHD_Result Answer(MHD_Connection* connection, const char* url, const char* method);
    void ConnectionNotified(MHD_Connection* connection, void** context,
                            MHD_ConnectionNotificationCode code);
    void RequestCompleted(MHD_Connection* connection);
    ssize_t ReadStream(Stream& stream, char* buffer, std::size_t most);
    void StreamGone(Stream* stream);
    void Log(const char* format, va_list arguments);

  private:
    void StopDaemon();
    void DropDocuments(Document* documents, std::size_t count);
    void NewPass(ServedBoard& board);
    void Keep(ServedBoard& board, const Change& change);
    void WakeStreams(const ServedBoard* board, bool comment);
    void ExpireRequests(int64_t now);
    void MakeRoom(Connection* newest);
    void Refused(const char* reason);
    Connection* TrackedOf(MHD_Connection* connection) const;
    MHD_Result Send(MHD_Connection* connection, unsigned status, MHD_Response* response);
    MHD_Result SendPlain(MHD_Connection* connection, unsigned status, const char* text,
                         const char* allow = nullptr);
    MHD_Result SendDocument(MHD_Connection* connection, ServedBoard* board, Slot slot);
    MHD_Result OpenStream(MHD_Connection* connection, ServedBoard& board);
    bool Route(const char* url, ServedBoard*& board, Slot& slot, bool& stream) const;
    void Render(const ServedBoard* board, Slot slot, std::string& body, bool& ok,
                const char*& type) const;

    HttpLimits limits_;
    std::string host_; // the address given: its socket, or the one it takes over
    int port_ = 0;
    bool systemd_ = false; // its socket is the one systemd passed
    int listenFd_ = -1;    // until the daemon has it
    std::string where_;    // the socket as the lines name it
    std::string runStamp_; // the first part of every change's id, new each run
    MHD_Daemon* daemon_ = nullptr;
    int epollFd_ = -1;
    std::vector<ServedBoard*> boards_; // in the order they were first served
    Document documents_[SlotCount];    // those of every board: the list, metrics, health
    int64_t passTime_ = 0;             // Unix time of any board's last pass
    std::vector<Stream*> streams_;
    std::vector<Connection*> connections_;
    std::size_t open_ = 0; // of connections_, those not closing
    // No connection's deadline comes before it (one may come later: the
    // next look finds the true one), so a wake looks at none of them.
    int64_t firstDeadlineMs_ = INT64_MAX;
    int64_t nextCommentMs_ = INT64_MAX;
    std::map<std::string, int64_t> lastRefusal_; // each reason's last log line, monotonic
};

// A board's passes, handed on to the server that serves it.
class ServedBoardSink final : public Sink {
  public:
    ServedBoardSink(Server& server, ServedBoard* board) : server_(server), board_(board) {}
    ~ServedBoardSink() override { Stop(); }
    bool WantsChanges() const override { return false; }
    void WantPolled(std::vector<pollfd>&) const override {}
    int64_t WakeMs() const override { return INT64_MAX; }
    bool Woken(const pollfd*, std::size_t) override { return false; }
    int Passed(const BoardSnapshot& snapshot, const std::vector<Change>&, ReportError&) override {
        if (board_ != nullptr) server_.BoardPassed(*board_, snapshot);
        return ReportOk;
    }
    void Failed(const ReportError& error, const Change* told) override {
        if (board_ != nullptr) server_.BoardFailed(*board_, error, told);
    }
    bool Ended(int&) const override { return false; }
    void Stop() override {
        server_.BoardGone(board_);
        board_ = nullptr;
    }

  private:
    Server& server_;
    ServedBoard* board_;
};

// The first call says that the request's head came. A GET or HEAD is
// answered at the next, when libmicrohttpd knows it read the request whole
// and can keep the connection alive; any other method at once, before a
// body it would not take.
MHD_Result AnswerOf(void* cls, MHD_Connection* connection, const char* url, const char* method,
                    const char*, const char*, std::size_t*, void** request) {
    static char started;
    const bool readOnly = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
    if (*request == nullptr && readOnly) {
        *request = &started;
        return MHD_YES;
    }
    return static_cast<Server*>(cls)->Answer(connection, url, method);
}
void ConnectionNotifiedOf(void* cls, MHD_Connection* connection, void** context,
                          MHD_ConnectionNotificationCode code) {
    static_cast<Server*>(cls)->ConnectionNotified(connection, context, code);
}
void RequestCompletedOf(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode) {
    static_cast<Server*>(cls)->RequestCompleted(connection);
}
ssize_t ReadStreamOf(void* cls, uint64_t, char* buffer, std::size_t most) {
    auto* stream = static_cast<Stream*>(cls);
    return stream->server->ReadStream(*stream, buffer, most);
}
void StreamGoneOf(void* cls) {
    auto* stream = static_cast<Stream*>(cls);
    stream->server->StreamGone(stream);
}
void LogOf(void* cls, const char* format, va_list arguments) {
    static_cast<Server*>(cls)->Log(format, arguments);
}
// The path as it came: never unescaped, so "%2e%2e" or "%00" can only be
// a path no route has.
std::size_t KeepEscapes(void*, MHD_Connection*, char* text) {
    return std::strlen(text);
}

// Past the slots, the daemon itself takes this many more connections: the
// ones shut to make room, until it has seen them close.
constexpr unsigned closingRoom = 64;

int Server::Start(const char* named, ReportError& error) {
    const int listenFd = listenFd_;
    listenFd_ = -1;
    if (listenFd < 0) {
        error.exitCode = ReportIoError;
        error.message = std::string("vqreport: ") + named + " " + where_ + ": no socket to serve";
        return ReportIoError;
    }
    const unsigned flags = MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    daemon_ = mhd.MHD_start_daemon(
        flags, 0, nullptr, nullptr, &AnswerOf, this, MHD_OPTION_EXTERNAL_LOGGER, &LogOf, this,
        MHD_OPTION_LISTEN_SOCKET, listenFd, MHD_OPTION_CONNECTION_LIMIT,
        limits_.connections + closingRoom, MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.perAddress,
        MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds, MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        limits_.headerBytes, MHD_OPTION_NOTIFY_CONNECTION, &ConnectionNotifiedOf, this,
        MHD_OPTION_NOTIFY_COMPLETED, &RequestCompletedOf, this, MHD_OPTION_UNESCAPE_CALLBACK,
        &KeepEscapes, nullptr, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        ::close(listenFd);
        error.exitCode = ReportIoError;
        error.message =
            std::string("vqreport: ") + named + " " + where_ + ": the HTTP server would not start";
        return ReportIoError;
    }
    const MHD_DaemonInfo* info = mhd.MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_EPOLL_FD);
    epollFd_ = info != nullptr ? info->epoll_fd : -1;
    TellLines(LinePriority::Information, "vqreport: serving " + where_);
    return ReportOk;
}

std::unique_ptr<Sink> Server::ServeBoard(const ReportOptions& options, const std::string& id) {
    auto* board = new ServedBoard;
    board->options = options;
    board->options.publicOnly = true; // whatever the other outputs show
    board->options.utf8 = true;
    board->options.colored = false;
    board->id = id;
    boards_.push_back(board);
    DropDocuments(documents_, SlotCount);
    return std::make_unique<ServedBoardSink>(*this, board);
}

// The board's routes go (404 from now), its streams end, and the list of
// boards is made again.
void Server::BoardGone(ServedBoard* board) {
    if (board == nullptr) return;
    for (Stream* stream : streams_) {
        if (stream->board != board) continue;
        stream->board = nullptr;
        stream->closing = true;
        if (stream->suspended) {
            stream->suspended = false;
            mhd.MHD_resume_connection(stream->connection);
        }
    }
    boards_.erase(std::remove(boards_.begin(), boards_.end(), board), boards_.end());
    DropDocuments(board->documents, SlotCount);
    DropDocuments(documents_, SlotCount);
    delete board;
}

void Server::DropDocuments(Document* documents, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (documents[i].response != nullptr) mhd.MHD_destroy_response(documents[i].response);
        documents[i].response = nullptr;
    }
}

void Server::StopDaemon() {
    if (daemon_ == nullptr) return;
    // A suspended stream is resumed to end, so the daemon can close it.
    for (Stream* stream : streams_) {
        stream->closing = true;
        if (stream->suspended) {
            stream->suspended = false;
            mhd.MHD_resume_connection(stream->connection);
        }
    }
    mhd.MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
    DropDocuments(documents_, SlotCount);
    for (ServedBoard* board : boards_)
        DropDocuments(board->documents, SlotCount);
}

int64_t Server::WakeMs() const {
    int64_t next = nextCommentMs_;
    unsigned long long timeout = 0;
    if (daemon_ != nullptr && mhd.MHD_get_timeout(daemon_, &timeout) == MHD_YES)
        next = std::min(next, MonotonicMs() + int64_t(std::min(timeout, 1ull << 31)));
    return std::min(next, firstDeadlineMs_);
}

bool Server::Woken(const pollfd*, std::size_t) {
    if (daemon_ == nullptr) return false;
    const int64_t now = MonotonicMs();
    ExpireRequests(now);
    if (now >= nextCommentMs_) {
        WakeStreams(nullptr, true);
        nextCommentMs_ = streams_.empty() ? INT64_MAX : now + limits_.streamCommentMs;
    }
    // Cheap when nothing is ready: one epoll_wait that does not wait.
    mhd.MHD_run(daemon_);
    return false;
}

// A connection whose request has not come whole in time is shut: the
// daemon then sees its end and closes it, as for any client that left.
void Server::ExpireRequests(int64_t now) {
    if (now < firstDeadlineMs_) return;
    firstDeadlineMs_ = INT64_MAX;
    for (Connection* connection : connections_) {
        if (connection->deadlineMs > now) {
            firstDeadlineMs_ = std::min(firstDeadlineMs_, connection->deadlineMs);
            continue;
        }
        connection->deadlineMs = INT64_MAX;
        if (!connection->closing) {
            connection->closing = true;
            --open_;
        }
        ::shutdown(connection->fd, SHUT_RDWR);
        Refused("a client did not send its request in time");
    }
}

// Every slot is taken: the connection that has gone longest without
// completing a request gives its slot to the newest, so clients that
// trickle their requests can hold the slots only until someone else
// comes. A change stream keeps its slot; when only streams are left, the
// newest is the one turned away.
void Server::MakeRoom(Connection* newest) {
    Connection* oldest = nullptr;
    for (Connection* connection : connections_) {
        if (connection == newest || connection->closing || connection->streaming) continue;
        if (oldest == nullptr || connection->sinceMs < oldest->sinceMs) oldest = connection;
    }
    if (oldest == nullptr) {
        oldest = newest;
        Refused("every connection is a change stream; a new one was turned away");
    } else {
        Refused("every connection slot was taken; the one longest without a whole request was "
                "closed to make room");
    }
    oldest->closing = true;
    oldest->deadlineMs = INT64_MAX;
    --open_;
    ::shutdown(oldest->fd, SHUT_RDWR);
}

void Server::NewPass(ServedBoard& board) {
    board.passTime = passTime_ = int64_t(std::time(nullptr));
    DropDocuments(board.documents, SlotCount);
    DropDocuments(documents_, SlotCount);
}

void Server::BoardPassed(ServedBoard& board, const BoardSnapshot& snapshot) {
    std::vector<Change> changes;
    ChangesOfPass(board.tracker, snapshot, board.options, changes);
    board.last = snapshot;
    board.havePass = true;
    board.failing = false;
    board.failure.clear();
    board.lastSuccess = snapshot.generated;
    board.id = BoardIdOf(snapshot.boardName, board.options);
    NewPass(board);
    for (const Change& change : changes)
        Keep(board, change);
    if (!changes.empty()) {
        WakeStreams(&board, false);
        // The resumed streams are written now, not when the daemon's
        // descriptor next wakes the loop.
        if (daemon_ != nullptr) mhd.MHD_run(daemon_);
    }
}

void Server::BoardFailed(ServedBoard& board, const ReportError& error, const Change* told) {
    board.failing = true;
    board.failure = PrintableAscii(error.message);
    NewPass(board);
    if (told != nullptr) {
        Keep(board, ChangeOfFailure(board.tracker, error));
        WakeStreams(&board, false);
    }
}

// One change as its event, kept for the board's streams and for those
// that reconnect.
void Server::Keep(ServedBoard& board, const Change& change) {
    const uint64_t sequence = board.firstKept + board.kept.size();
    std::string event = "event: ";
    event += ChangeKindName(change.kind);
    event += "\nid: " + runStamp_ + "-" + std::to_string(sequence) + "\ndata: ";
    event += change.json;
    event += "\n\n";
    board.kept.push_back(std::move(event));
    while (board.kept.size() > limits_.changesKept) {
        board.kept.pop_front();
        ++board.firstKept;
    }
}

// The streams of board (null: of every board), resumed to send what came.
void Server::WakeStreams(const ServedBoard* board, bool comment) {
    for (Stream* stream : streams_) {
        if (board != nullptr && stream->board != board) continue;
        if (comment) stream->commentDue = true;
        if (!stream->suspended) continue;
        stream->suspended = false;
        mhd.MHD_resume_connection(stream->connection);
    }
}

ssize_t Server::ReadStream(Stream& stream, char* buffer, std::size_t most) {
    if (stream.closing || stream.board == nullptr) return MHD_CONTENT_READER_END_OF_STREAM;
    ServedBoard& board = *stream.board;
    if (stream.sent == stream.pending.size()) {
        stream.pending.clear();
        stream.sent = 0;
        // One that fell behind the kept changes goes on from the oldest.
        if (stream.next < board.firstKept) stream.next = board.firstKept;
        const uint64_t end = board.firstKept + board.kept.size();
        while (stream.next < end && stream.pending.size() < most)
            stream.pending += board.kept[std::size_t(stream.next++ - board.firstKept)];
        if (stream.pending.empty() && stream.commentDue) stream.pending = ": keep-alive\n\n";
        stream.commentDue = false;
    }
    if (stream.pending.empty()) {
        stream.suspended = true;
        mhd.MHD_suspend_connection(stream.connection);
        return 0;
    }
    const std::size_t count = std::min(most, stream.pending.size() - stream.sent);
    std::memcpy(buffer, stream.pending.data() + stream.sent, count);
    stream.sent += count;
    return ssize_t(count);
}

void Server::StreamGone(Stream* stream) {
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
    delete stream;
    if (streams_.empty()) nextCommentMs_ = INT64_MAX;
}

void Server::ConnectionNotified(MHD_Connection* connection, void** context,
                                MHD_ConnectionNotificationCode code) {
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
        auto* tracked = new Connection;
        const MHD_ConnectionInfo* info =
            mhd.MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        tracked->fd = info != nullptr ? info->connect_fd : -1;
        tracked->sinceMs = MonotonicMs();
        tracked->deadlineMs = tracked->sinceMs + limits_.requestMs;
        firstDeadlineMs_ = std::min(firstDeadlineMs_, tracked->deadlineMs);
        connections_.push_back(tracked);
        *context = tracked;
        if (++open_ > limits_.connections) MakeRoom(tracked);
    } else {
        auto* tracked = static_cast<Connection*>(*context);
        if (tracked == nullptr) return;
        if (!tracked->closing) --open_;
        connections_.erase(std::remove(connections_.begin(), connections_.end(), tracked),
                           connections_.end());
        delete tracked;
        *context = nullptr;
    }
}

Connection* Server::TrackedOf(MHD_Connection* connection) const {
    const MHD_ConnectionInfo* info =
        mhd.MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    if (info == nullptr) return nullptr;
    return static_cast<Connection*>(info->socket_context);
}

// A kept-alive connection has the idle time for its next request.
void Server::RequestCompleted(MHD_Connection* connection) {
    Connection* tracked = TrackedOf(connection);
    if (tracked == nullptr) return;
    tracked->sinceMs = MonotonicMs();
    if (!tracked->closing)
        tracked->deadlineMs = tracked->sinceMs + int64_t(limits_.idleSeconds) * 1000;
    firstDeadlineMs_ = std::min(firstDeadlineMs_, tracked->deadlineMs);
    tracked->streaming = false;
}

void Server::Refused(const char* reason) {
    const int64_t now = MonotonicMs();
    auto [at, first] = lastRefusal_.try_emplace(reason, now);
    if (!first && now - at->second < refusalLogMs) return;
    at->second = now;
    TellLines(LinePriority::Warning,
              std::string("vqreport: http: ") + reason + " (told at most once a minute)");
}

// libmicrohttpd's own messages: the connection limits among them. Each is
// logged at most once a minute.
void Server::Log(const char* format, va_list arguments) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, arguments);
    std::string line = PrintableAscii(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
        line.pop_back();
    Refused(line.c_str());
}

MHD_Result Server::Send(MHD_Connection* connection, unsigned status, MHD_Response* response) {
    const MHD_Result result = mhd.MHD_queue_response(connection, status, response);
    mhd.MHD_destroy_response(response);
    return result;
}

MHD_Result Server::SendPlain(MHD_Connection* connection, unsigned status, const char* text,
                             const char* allow) {
    MHD_Response* response = mhd.MHD_create_response_from_buffer(
        std::strlen(text), const_cast<char*>(text), MHD_RESPMEM_PERSISTENT);
    if (response == nullptr) return MHD_NO;
    mhd.MHD_add_response_header(response, "Content-Type", textType);
    mhd.MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    mhd.MHD_add_response_header(response, "Cache-Control", "no-cache");
    if (allow != nullptr) mhd.MHD_add_response_header(response, "Allow", allow);
    return Send(connection, status, response);
}

// The route of url: a document of every board (board null), one of a
// board, or a board's change stream. False: no such route.
bool Server::Route(const char* url, ServedBoard*& board, Slot& slot, bool& stream) const {
    board = nullptr;
    stream = false;
    const std::string_view path = url;
    if (path == "/") {
        slot = RootSlot;
        return true;
    }
    if (path == "/metrics") {
        slot = MetricsSlot;
        return true;
    }
    if (path == "/healthz") {
        slot = HealthSlot;
        return true;
    }
    if (path.size() < 2 || path[0] != '/') return false;
    const std::size_t slash = path.find('/', 1);
    if (slash == std::string_view::npos) return false;
    const std::string_view id = path.substr(1, slash - 1);
    for (ServedBoard* each : boards_) {
        if (each->havePass && each->id == id) board = each;
    }
    if (board == nullptr) return false;
    const std::string_view rest = path.substr(slash + 1);
    if (rest.empty()) {
        slot = PageSlot;
    } else if (rest == "report.json") {
        slot = JsonSlot;
    } else if (rest == "history.csv") {
        slot = CsvSlot;
    } else if (rest == "posts.atom") {
        slot = PostsFeedSlot;
    } else if (rest == "uploads.atom") {
        slot = UploadsFeedSlot;
    } else if (rest == "changes") {
        stream = true;
    } else {
        for (std::size_t i = 0; i < std::size(EveryBulletin); ++i) {
            const std::string name = std::string("bulletins/") + BulletinName(EveryBulletin[i]);
            if (rest == name + ".ans") {
                slot = Slot(FirstBulletinSlot + 2 * i);
                return true;
            }
            if (rest == name + ".msg") {
                slot = Slot(FirstBulletinSlot + 2 * i + 1);
                return true;
            }
        }
        return false;
    }
    return true;
}

// The document of a slot as the last passes give it, and its type.
void Server::Render(const ServedBoard* board, Slot slot, std::string& body, bool& ok,
                    const char*& type) const {
    ok = true;
    type = textType;
    switch (slot) {
    case RootSlot:
        type = htmlType;
        body = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
               "<title>Boards</title>\n</head>\n<body>\n<h1>Boards</h1>\n<ul>\n";
        for (const ServedBoard* each : boards_) {
            if (!each->havePass) continue;
            body += "<li><a href=\"/" + each->id + "/\">";
            AppendHtmlText(body, each->last.boardName);
            body += "</a></li>\n";
        }
        body += "</ul>\n<p><a href=\"/metrics\">Metrics</a></p>\n</body>\n</html>\n";
        return;
    case MetricsSlot: {
        type = "text/plain; version=0.0.4; charset=utf-8";
        std::vector<std::string> each;
        for (const ServedBoard* served : boards_) {
            if (!served->havePass && !served->failing) continue;
            each.emplace_back();
            if (served->failing)
                WritePrometheusFailure(int64_t(std::time(nullptr)), served->lastSuccess, served->id,
                                       each.back());
            else
                WritePrometheus(served->last, served->options, each.back());
        }
        if (each.size() == 1)
            body = std::move(each.front());
        else
            MergePrometheus(each, body);
        return;
    }
    case HealthSlot:
        for (const ServedBoard* served : boards_) {
            if (!served->failing) continue;
            ok = false;
            body += served->id + ": " + served->failure + "\n";
        }
        if (ok) body = "ok\n";
        return;
    default:
        break;
    }
    ReportOptions options = board->options;
    const BoardSnapshot& last = board->last;
    switch (slot) {
    case PageSlot:
        type = htmlType;
        WriteHtml(last, options, body);
        return;
    case JsonSlot:
        type = "application/json; charset=utf-8";
        WriteWhole(&WriteJson, last, options, body);
        return;
    case CsvSlot:
        type = "text/csv; charset=utf-8";
        WriteCsv(last, options, body);
        return;
    case PostsFeedSlot:
    case UploadsFeedSlot:
        type = "application/atom+xml; charset=utf-8";
        WriteAtomFeed(last, options, slot == PostsFeedSlot ? AtomFeed::Posts : AtomFeed::Uploads,
                      body);
        return;
    default: {
        // The bulletins are the board's display files: code page 437.
        const std::size_t index = std::size_t(slot - FirstBulletinSlot);
        options.bulletin = EveryBulletin[index / 2];
        options.format = index % 2 == 0 ? ReportFormat::Ans : ReportFormat::Msg;
        type = "text/plain; charset=IBM437";
        RenderReport(last, options, body);
        return;
    }
    }
}

MHD_Result Server::SendDocument(MHD_Connection* connection, ServedBoard* board, Slot slot) {
    Document& document = board != nullptr ? board->documents[slot] : documents_[slot];
    if (document.response == nullptr) {
        auto* body = new std::string;
        const char* type = textType;
        Render(board, slot, *body, document.ok, type);
        const uint64_t hash = HashOf(*body);
        if (!document.hashed || hash != document.hash)
            document.modified = board != nullptr ? board->passTime : passTime_;
        document.hash = hash;
        document.hashed = true;
        char etag[32];
        std::snprintf(etag, sizeof etag, "\"%016llx\"", static_cast<unsigned long long>(hash));
        document.etag = etag;
        document.response = mhd.MHD_create_response_from_buffer_with_free_callback_cls(
            body->size(), body->data(), &FreeBody, body);
        if (document.response == nullptr) {
            delete body;
            return MHD_NO;
        }
        MHD_Response* response = document.response;
        mhd.MHD_add_response_header(response, "Content-Type", type);
        mhd.MHD_add_response_header(response, "ETag", document.etag.c_str());
        mhd.MHD_add_response_header(response, "Last-Modified", HttpDate(document.modified).c_str());
        mhd.MHD_add_response_header(response, "Cache-Control", "no-cache");
        mhd.MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        if (type == htmlType)
            mhd.MHD_add_response_header(response, "Content-Security-Policy", pagePolicy);
    }
    const char* match =
        mhd.MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "If-None-Match");
    if (match != nullptr && document.ok &&
        (document.etag == match || std::strcmp(match, "*") == 0)) {
        MHD_Response* response =
            mhd.MHD_create_response_from_buffer(0, nullptr, MHD_RESPMEM_PERSISTENT);
        if (response == nullptr) return MHD_NO;
        mhd.MHD_add_response_header(response, "ETag", document.etag.c_str());
        mhd.MHD_add_response_header(response, "Last-Modified", HttpDate(document.modified).c_str());
        mhd.MHD_add_response_header(response, "Cache-Control", "no-cache");
        mhd.MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
        return Send(connection, MHD_HTTP_NOT_MODIFIED, response);
    }
    // The shared response: queueing takes a reference of its own.
    return mhd.MHD_queue_response(
        connection, document.ok ? MHD_HTTP_OK : MHD_HTTP_SERVICE_UNAVAILABLE, document.response);
}

// Last-Event-ID of this run resumes after it; one of another run (or one
// not understood) gets every change kept; none, only what comes next.
MHD_Result Server::OpenStream(MHD_Connection* connection, ServedBoard& board) {
    if (streams_.size() >= limits_.streams) {
        Refused("too many change streams open");
        return SendPlain(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "too many change streams\n");
    }
    auto* stream = new Stream;
    stream->server = this;
    stream->board = &board;
    stream->connection = connection;
    const uint64_t end = board.firstKept + board.kept.size();
    stream->next = end;
    const char* last =
        mhd.MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Last-Event-ID");
    if (last != nullptr) {
        stream->next = board.firstKept;
        const std::string id = last;
        const std::string ours = runStamp_ + "-";
        if (id.compare(0, ours.size(), ours) == 0) {
            char* stop = nullptr;
            errno = 0;
            const unsigned long long seen = std::strtoull(id.c_str() + ours.size(), &stop, 10);
            if (errno == 0 && stop != id.c_str() + ours.size() && *stop == '\0')
                stream->next =
                    std::min<uint64_t>(std::max<uint64_t>(seen + 1, board.firstKept), end);
        }
    }
    stream->pending = "retry: 2000\n\n";
    MHD_Response* response = mhd.MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, 4096, &ReadStreamOf, stream, &StreamGoneOf);
    if (response == nullptr) {
        delete stream;
        return MHD_NO;
    }
    streams_.push_back(stream);
    if (Connection* tracked = TrackedOf(connection)) tracked->streaming = true;
    if (nextCommentMs_ == INT64_MAX) nextCommentMs_ = MonotonicMs() + limits_.streamCommentMs;
    mhd.MHD_add_response_header(response, "Content-Type", "text/event-stream; charset=utf-8");
    mhd.MHD_add_response_header(response, "Cache-Control", "no-cache");
    mhd.MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    return Send(connection, MHD_HTTP_OK, response);
}

MHD_Result Server::Answer(MHD_Connection* connection, const char* url, const char* method) {
    // Its request came whole: the time for sending it no longer runs.
    if (Connection* tracked = TrackedOf(connection)) tracked->deadlineMs = INT64_MAX;
    if (std::strcmp(method, "GET") != 0 && std::strcmp(method, "HEAD") != 0)
        return SendPlain(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "method not allowed\n",
                         "GET, HEAD");
    ServedBoard* board = nullptr;
    Slot slot = RootSlot;
    bool stream = false;
    if (!Route(url, board, slot, stream))
        return SendPlain(connection, MHD_HTTP_NOT_FOUND, "not found\n");
    if (stream) return OpenStream(connection, *board);
    return SendDocument(connection, board, slot);
}

// The listening socket of host:port: its descriptor, or -1 with error set.
int ListenOn(const std::string& host, int port, const char* named, std::string& where,
             ReportError& error) {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    if (host.find(':') != std::string::npos) {
        family = AF_INET6;
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        ::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr);
        length = sizeof *v6;
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        ::inet_pton(AF_INET, host.c_str(), &v4->sin_addr);
        length = sizeof *v4;
    }
    where = family == AF_INET6 ? "[" + host + "]" : host;
    const int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (fd >= 0 && family == AF_INET6) ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(fd, 128) != 0) {
        const int why = errno;
        if (fd >= 0) ::close(fd);
        error.exitCode = ReportIoError;
        error.message = std::string("vqreport: ") + named + " " + where + ":" +
                        std::to_string(port) + ": " + std::strerror(why);
        return -1;
    }
    // A port of 0 is the one the system chose.
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    const uint16_t chosen = family == AF_INET6
                                ? ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port)
                                : ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    where += ":" + std::to_string(chosen);
    return fd;
}

} // namespace

int Server::Listen(const std::string& host, int port, const char* named, ReportError& error) {
    Given(host, port);
    // The socket systemd listens on for us (vqreport.socket), so the
    // service itself can do without the network.
    // libsystemd is loaded only when systemd passed sockets at all.
    const SystemdLibrary* systemd = std::getenv("LISTEN_FDS") != nullptr ? LoadSystemd() : nullptr;
    if (systemd != nullptr && systemd->sd_listen_fds(1) >= 1 &&
        systemd->sd_is_socket(SD_LISTEN_FDS_START, AF_UNSPEC, SOCK_STREAM, 1) > 0) {
        listenFd_ = SD_LISTEN_FDS_START;
        systemd_ = true;
        where_ = "the socket systemd passed";
        return ReportOk;
    }
    listenFd_ = ListenOn(host, port, named, where_, error);
    if (listenFd_ < 0) return error.exitCode;
    where_ = "http://" + where_ + "/";
    return ReportOk;
}

// systemd's socket is passed once: the server after it serves it too.
bool Server::SharesSocketOf(const Server& running) const {
    return running.daemon_ != nullptr &&
           (running.systemd_ || (running.host_ == host_ && running.port_ == port_));
}

void Server::TakeSocketOf(Server& running) {
    listenFd_ = int(mhd.MHD_quiesce_daemon(running.daemon_));
    systemd_ = running.systemd_;
    where_ = running.where_;
}

int MakeHttpServer(const std::string& host, int port, const HttpLimits& limits, const char* named,
                   std::unique_ptr<HttpServer>& server, ReportError& error) {
    if (const int code = PrepareHttpServer(nullptr, host, port, limits, named, server, error);
        code != ReportOk)
        return code;
    return StartHttpServer(*server, nullptr, named, error);
}

int PrepareHttpServer(const HttpServer* running, const std::string& host, int port,
                      const HttpLimits& limits, const char* named,
                      std::unique_ptr<HttpServer>& server, ReportError& error) {
    std::string why;
    if (!LoadMicrohttpd(why)) {
        error.exitCode = ReportIoError;
        error.message = std::string("vqreport: ") + named + " needs libmicrohttpd (" +
                        PrintableAscii(why) + ")";
        return ReportIoError;
    }
    auto made = std::make_unique<Server>(limits);
    const auto* before = static_cast<const Server*>(running);
    made->Given(host, port);
    if (before == nullptr || !made->SharesSocketOf(*before)) {
        if (const int code = made->Listen(host, port, named, error); code != ReportOk) return code;
    }
    server = std::move(made);
    return ReportOk;
}

int StartHttpServer(HttpServer& server, HttpServer* running, const char* named,
                    ReportError& error) {
    auto& starting = static_cast<Server&>(server);
    auto* before = static_cast<Server*>(running);
    if (before != nullptr && starting.SharesSocketOf(*before)) starting.TakeSocketOf(*before);
    return starting.Start(named, error);
}

} // namespace report
