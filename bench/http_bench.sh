#!/bin/bash
# /metrics from vqreport --listen against nginx (one worker process)
# serving the same bytes as a static file, in the same run, under ab -k:
# requests per second and their ratio (goal: at least 0.5); then
# vqreport's resident memory, idle and with 256 connections open (goal:
# at most 16 MiB). vqreport takes at most 16 connections from one client
# address, so its 32 come from two loopback addresses, 16 each; nginx is
# measured both that way and as one ab -c 32. Installs ab (apache2-utils)
# and nginx (nginx-light) when missing. Prints the figures; asserts nothing.
#
#   bench/http_bench.sh [build folder]   (default build/default)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build/default}" && pwd)
vqreport=$build/report/vqreport
makeboard=$build/tools/makeboard
requests=${REQUESTS:-100000}
# Debian's interpreter, whatever PATH gives first.
python=/usr/bin/python3

# shellcheck source=../scripts/deps.sh
source "$here/../scripts/deps.sh"
vq_install_packages apache2-utils nginx-light >&2

root=$(mktemp -d)
server="" web=""
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; [ -n "$web" ] && kill "$web" 2>/dev/null; rm -rf "$root"' EXIT
# nginx's worker runs as nobody when started by root: it must read the file.
chmod 755 "$root"
"$makeboard" "$root/C" >/dev/null

free_port() {
    "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# vqreport on the sample board, at the port it says it serves.
(cd "$root/C/TG" && exec "$vqreport" --board . --listen 0 2>"$root/vqreport.err") &
server=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's|^vqreport: serving http://127.0.0.1:\([0-9]*\)/$|\1|p' "$root/vqreport.err")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "vqreport did not start: $(cat "$root/vqreport.err")" >&2; exit 1; }

# The same bytes for nginx, with the same type.
mkdir -m 755 "$root/www"
curl -sf -o "$root/www/metrics" "http://127.0.0.1:$port/metrics"
chmod 644 "$root/www/metrics"
webPort=$(free_port)
mkdir "$root/nginx"
cat >"$root/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $root/nginx/nginx.pid;
error_log $root/nginx/error.log;
events { worker_connections 1024; }
http {
    access_log off;
    keepalive_requests 1000000;
    # Its best for one small file: kept open, sent by the kernel.
    sendfile on;
    open_file_cache max=16 inactive=60s;
    client_body_temp_path $root/nginx/body;
    proxy_temp_path $root/nginx/proxy;
    fastcgi_temp_path $root/nginx/fastcgi;
    types { }
    default_type "text/plain; version=0.0.4; charset=utf-8";
    server {
        listen 127.0.0.1:$webPort;
        root $root/www;
    }
}
EOF
/usr/sbin/nginx -p "$root/nginx" -c "$root/nginx/nginx.conf" 2>"$root/nginx/start.err" &
web=$!
for _ in $(seq 100); do curl -sf -o /dev/null "http://127.0.0.1:$webPort/metrics" && break; sleep 0.1; done
cmp -s <(curl -sf "http://127.0.0.1:$webPort/metrics") "$root/www/metrics" ||
    { echo "nginx does not serve the file: $(cat "$root/nginx/start.err" "$root/nginx/error.log")" >&2; exit 1; }

# One ab run: its requests per second, after checking every request was
# answered with 200 on a connection kept alive.
ab_rate() {
    local out=$root/ab.$RANDOM
    ab "$@" >"$out" 2>&1 || { cat "$out" >&2; return 1; }
    awk '/^Complete requests:/ { done = $3 } /^Keep-Alive requests:/ { kept = $3 }
         /^Failed requests:/ && $3 != 0 { bad = 1 } /^Non-2xx responses:/ { bad = 1 }
         /^Requests per second:/ { rate = $4 }
         END { if (bad || kept != done) exit 1; print rate }' "$out" ||
        { echo "ab saw failures:" >&2; cat "$out" >&2; return 1; }
}

# 32 connections as two ab -c 16 from 127.0.0.2 and 127.0.0.3 at once:
# the requests over the wall time of both.
split_rate() {
    local url=$1 half=$((requests / 2)) start end
    start=$(date +%s.%N)
    ab_rate -k -c 16 -n "$half" -B 127.0.0.2 "$url" >"$root/rate.a" &
    local first=$!
    ab_rate -k -c 16 -n "$half" -B 127.0.0.3 "$url" >"$root/rate.b"
    wait "$first"
    end=$(date +%s.%N)
    awk -v n=$((half * 2)) -v s="$start" -v e="$end" 'BEGIN { printf "%.0f\n", n / (e - s) }'
}

metrics=$(wc -c <"$root/www/metrics")
echo "http_bench: /metrics of the sample board, $metrics bytes, $requests requests, keep-alive"
nginxOne=$(ab_rate -k -c 32 -n "$requests" "http://127.0.0.1:$webPort/metrics")
nginxSplit=$(split_rate "http://127.0.0.1:$webPort/metrics")
vqSplit=$(split_rate "http://127.0.0.1:$port/metrics")
echo "http_requests_per_second{server=\"nginx\",clients=\"1x32\"} $nginxOne"
echo "http_requests_per_second{server=\"nginx\",clients=\"2x16\"} $nginxSplit"
echo "http_requests_per_second{server=\"vqreport\",clients=\"2x16\"} $vqSplit"
awk -v v="$vqSplit" -v a="$nginxSplit" -v b="$nginxOne" 'BEGIN {
    printf "http_rate_ratio %.2f of nginx 2x16, %.2f of nginx 1x32 (goal: at least 0.5)\n", v / a, v / b }'

# Memory: with no connection, then with 256 open, 16 from each of 16
# addresses, each having had one answer and kept alive.
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$server/status"; }
echo "vqreport_resident_kib{connections=\"0\"} $(rss) (after the runs above)"
mkfifo "$root/held"
"$python" - "$port" "$root/held" "$root/answered" <<'EOF' &
import socket, sys
port, held, answered = int(sys.argv[1]), sys.argv[2], sys.argv[3]
request = b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"
clients, count = [], 0
for i in range(256):
    s = socket.socket()
    s.bind(("127.0.1.%d" % (1 + i // 16), 0))
    s.connect(("127.0.0.1", port))
    s.sendall(request)
    clients.append(s)
for s in clients:
    s.settimeout(10)
    got = b""
    try:
        while b"\r\n\r\n" not in got:
            part = s.recv(65536)
            if not part:
                break
            got += part
        count += got.startswith(b"HTTP/1.1 200")
    except OSError:
        pass
with open(answered + ".new", "w") as out:
    print(count, file=out)
import os
os.rename(answered + ".new", answered)
with open(held) as wait:  # every connection held open until measured
    wait.read()
EOF
holder=$!
for _ in $(seq 300); do [ -s "$root/answered" ] && break; sleep 0.1; done
sleep 1
echo "vqreport_resident_kib{connections=\"256\"} $(rss) ($(cat "$root/answered" 2>/dev/null || echo no) answered; goal: at most 16384)"
echo "vqreport_peak_resident_kib $(awk '/^VmHWM:/ { print $2 }' "/proc/$server/status")"
echo done >"$root/held"
wait "$holder" || true
