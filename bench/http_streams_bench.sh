#!/bin/bash
# vqreport --listen with change streams, in one run: the CPU time of a
# pass with 100 /BOARD/changes clients connected against the pass with
# none (goal: at most 2x), and the latency of /metrics meanwhile (goal:
# the 99th percentile at most 10 ms), while ten calls a second are
# appended to the sample board's LASTON.DAT. A pass is counted by the
# STATUS= line vqreport sends the notification socket after each; CPU is
# user plus system time from /proc/PID/stat and the scheduler's runtime.
# /metrics is asked for every 20 ms on one kept-alive connection, the
# time from sending the request to reading the whole answer. Each stream
# is checked to have had every call. The two are measured in turn, three
# rounds, and the medians compared, so the load of the machine falls on
# both alike. Prints figures; asserts nothing.
#
#   bench/http_streams_bench.sh [build folder] [seconds] [rounds]   (default build/default, 20, 3)
set -euo pipefail
build=$(cd "${1:-build/default}" && pwd)
seconds=${2:-20}
rounds=${3:-3}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$build/tools/makeboard" "$root/C" >/dev/null

# Debian's interpreter, whatever PATH gives first.
/usr/bin/python3 - "$build/report/vqreport" "$root" "$seconds" "$rounds" <<'EOF'
import http.client, os, re, selectors, signal, socket, statistics, struct, subprocess, sys
import threading, time

vqreport, root, seconds, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
board = os.path.join(root, "C", "TG")
laston = os.path.join(board, "DATA", "LASTON.DAT")
record = 145  # LASTON.DAT: the caller number, then 141 bytes

notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
notify.bind(os.path.join(root, "notify"))
notify.settimeout(0.05)
env = dict(os.environ, NOTIFY_SOCKET=os.path.join(root, "notify"))
env.pop("WATCHDOG_USEC", None)
err = open(os.path.join(root, "err"), "w+")
server = subprocess.Popen([vqreport, "--board", ".", "--listen", "0"], cwd=board, env=env,
                          stdout=subprocess.DEVNULL, stderr=err)

passes = 0
lock = threading.Lock()
ready = threading.Event()
stopping = threading.Event()

def listen_notify():
    global passes
    while not stopping.is_set():
        try:
            message = notify.recv(4096).decode()
        except socket.timeout:
            continue
        if "READY=1" in message:
            ready.set()
        if "STATUS=" in message and "STOPPING" not in message:
            with lock:
                passes += 1

threading.Thread(target=listen_notify, daemon=True).start()
port = None
for _ in range(200):
    err.seek(0)
    found = re.search(r"serving http://127\.0\.0\.1:(\d+)/", err.read())
    if found:
        port = int(found.group(1))
        break
    time.sleep(0.05)
if port is None or not ready.wait(20):
    err.seek(0)
    sys.exit("vqreport did not start: " + err.read())

def get(path):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    c.request("GET", path)
    body = c.getresponse().read().decode()
    c.close()
    return body

boardId = re.search(r'telegard_up\{board="([^"]+)"\} 1', get("/metrics")).group(1)

# The newest record, to append again with the next caller number.
with open(laston, "rb") as f:
    f.seek(-record, os.SEEK_END)
    last = f.read(record)
number = struct.unpack("<I", last[:4])[0]

def append_calls(duration):
    """Ten calls a second for duration seconds, one write each."""
    global number
    start = time.monotonic()
    count = 0
    while True:
        due = start + count * 0.1
        if due >= start + duration:
            return count
        time.sleep(max(0.0, due - time.monotonic()))
        number += 1
        with open(laston, "ab") as f:
            f.write(struct.pack("<I", number) + last[4:])
        count += 1

hz = os.sysconf("SC_CLK_TCK")
def cpu():
    with open("/proc/%d/stat" % server.pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    ticks = int(fields[11]) + int(fields[12])
    try:
        with open("/proc/%d/schedstat" % server.pid) as f:
            runtime = int(f.read().split()[0])
    except OSError:
        runtime = 0
    return ticks, runtime

class Streams:
    """count clients of /BOARD/changes, from several loopback addresses
    (at most 16 from one), each read all the time."""
    def __init__(self, count):
        self.selector = selectors.DefaultSelector()
        self.events = {}
        self.sockets = []
        request = ("GET /%s/changes HTTP/1.1\r\nHost: bench\r\n\r\n" % boardId).encode()
        for i in range(count):
            s = socket.socket()
            s.bind(("127.0.5.%d" % (1 + i // 10), 0))
            s.connect(("127.0.0.1", port))
            s.sendall(request)
            s.setblocking(False)
            self.sockets.append(s)
            self.events[s] = 0
            self.selector.register(s, selectors.EVENT_READ)
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.read, daemon=True)
        self.thread.start()
    def read(self):
        while not self.done.is_set():
            for key, _ in self.selector.select(0.1):
                try:
                    data = key.fileobj.recv(65536)
                except BlockingIOError:
                    continue
                if not data:
                    self.selector.unregister(key.fileobj)
                    continue
                self.events[key.fileobj] += data.count(b"event: call\n")
    def counts(self):
        return list(self.events.values())
    def close(self):
        self.done.set()
        self.thread.join()
        for s in self.sockets:
            s.close()

def measure(streamCount):
    streams = Streams(streamCount) if streamCount else None
    time.sleep(1)
    append_calls(2)  # warm up
    time.sleep(1.5)
    before = streams.counts() if streams else []
    with lock:
        passes0 = passes
    ticks0, runtime0 = cpu()
    calls = append_calls(seconds)
    time.sleep(1.5)  # the last burst's pass
    ticks1, runtime1 = cpu()
    with lock:
        passCount = passes - passes0
    after = streams.counts() if streams else []
    # /metrics latency while the calls go on.
    latencies = []
    prober = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
    appender = threading.Thread(target=append_calls, args=(seconds,))
    appender.start()
    start = time.monotonic()
    while time.monotonic() - start < seconds:
        asked = time.perf_counter()
        prober.request("GET", "/metrics")
        answer = prober.getresponse()
        body = answer.read()
        latencies.append((time.perf_counter() - asked) * 1000)
        if answer.status != 200 or b"telegard_up" not in body:
            sys.exit("/metrics answered %d" % answer.status)
        time.sleep(0.02)
    appender.join()
    prober.close()
    time.sleep(1.5)
    if streams:
        missed = [a - b for a, b in zip(after, before) if a - b != calls]
        if missed:
            print("warning: %d streams did not get all %d calls (got %s)" %
                  (len(missed), calls, sorted(set(missed))))
        streams.close()
    latencies.sort()
    pick = lambda q: latencies[min(len(latencies) - 1, int(q * len(latencies)))]
    return {
        "calls": calls, "passes": passCount,
        "ms_ticks": (ticks1 - ticks0) * 1000.0 / hz / max(passCount, 1),
        "ms_run": (runtime1 - runtime0) / 1e6 / max(passCount, 1),
        "p50": pick(0.50), "p99": pick(0.99), "max": latencies[-1], "n": len(latencies),
    }

results = {0: [], 100: []}
for round in range(rounds):
    for count in (0, 100):
        r = measure(count)
        results[count].append(r)
        print('round %d: http_stream_pass_cpu_ms{streams="%d"} %.3f by schedstat, %.3f by ticks '
              "(%d calls in %d passes over %d s); /metrics p50 %.3f p99 %.3f max %.3f ms over %d"
              % (round + 1, count, r["ms_run"], r["ms_ticks"], r["calls"], r["passes"], seconds,
                 r["p50"], r["p99"], r["max"], r["n"]))
median = lambda count, key: statistics.median(r[key] for r in results[count])
for count in (0, 100):
    print('http_stream_pass_cpu_ms{streams="%d"} %.3f (median by schedstat)' %
          (count, median(count, "ms_run")))
    print('http_metrics_latency_p99_ms{streams="%d"} %.3f (median)' % (count, median(count, "p99")))
none = median(0, "ms_run")
ratio = median(100, "ms_run") / none if none else float("nan")
print("http_stream_pass_cpu_ratio %.2f (100 streams over none; goal: at most 2)" % ratio)
print("http_metrics_latency_p99_ms %.3f with 100 streams (goal: at most 10)" % median(100, "p99"))

stopping.set()
server.send_signal(signal.SIGTERM)
server.wait(10)
EOF
