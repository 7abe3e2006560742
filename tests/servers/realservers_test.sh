#!/usr/bin/env bash
# Runs camsd-cli against the web servers that cameras and NASes really run (nginx, with its HTML,
# XML and JSON listings, lighttpd, busybox httpd, mini_httpd from their Debian packages), each
# serving a card laid out as the camera does, on 127.0.0.1 and a port of its own, with Basic auth;
# and nginx over HTTPS with a self-signed certificate made by the test. fakecam serves the card the
# way the camera is described; these servers write listings, ranges and logins their own ways.
#   realservers_test.sh CAMSD_CLI
# Every step of every server is run even after a failure, so that one report shows them all.
# Exit 0 when every step that could run passed, 1 when one failed, 77 when no server is installed.
# KEEP=1 keeps the temporary folder (configurations, logs, what camsd-cli printed) and names it.
set -uo pipefail
cli=$1
PATH=$PATH:/usr/sbin:/sbin

if ! command -v openssl >/dev/null; then
  echo "SKIP: openssl is not installed (scripts/install adds it); it makes the password hashes"
  exit 77
fi
work=$(mktemp -d)
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
    server_pid=
  fi
}
cli_pid=
cleanup() {
  [ -z "$cli_pid" ] || kill -9 "$cli_pid" 2>/dev/null
  stop_server
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Bounded waits: COMMAND... is polled until it succeeds or the deadline passes.
wait_for() {
  local seconds=$1
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}
listening() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# --- The card: days relative to today, so that no clear rule and no "may still grow" rule touches
# them; a folder and a file that are no day; one big recording alone on its day, served slowly
# where the server can limit its rate, so that a run can be killed halfway through it.
www=$work/www
card=$www/sd
day() { date -d "$1 days ago" +%Y%m%d; }
day1=$(day 5) day2=$(day 4) bigday=$(day 3)
big_size=$((4 << 20))
rate_kib=2048

add_recording() { # DAY HHMMSS HHMMSS SIZE
  local d=$1 name="P${1:2}_$2_$3.avi"
  local path="/sd/$d/record000/$name"
  mkdir -p "$card/$d/record000"
  head -c "$4" /dev/urandom >"$card/$d/record000/$name"
  local seconds=$(((10#${3:0:2} - 10#${2:0:2}) * 3600 + (10#${3:2:2} - 10#${2:2:2}) * 60 + 10#${3:4:2} - 10#${2:4:2}))
  # 144-byte record: start time and length (18 characters), the path, zero bytes.
  { printf '%s%s%04d%s' "$d" "$2" "$seconds" "$path"; head -c $((144 - 18 - ${#path})) /dev/zero; } \
    >>"$card/$d/recdata.db"
}
add_recording "$day1" 080000 081000 70000
add_recording "$day1" 120000 121500 1
add_recording "$day1" 235000 235959 250000
add_recording "$day2" 060000 060500 131072
add_recording "$day2" 180000 183000 33333
add_recording "$bigday" 070000 071000 12345
add_recording "$bigday" 090000 093000 "$big_size"
big_name="P${bigday:2}_090000_093000.avi"
# A snapshot a day, before the day's first recording: it ends none of them.
for d in "$day1" "$day2" "$bigday"; do
  mkdir -p "$card/$d/images000"
  { printf '\377\330'; head -c 3000 /dev/urandom; printf '\377\331'; } >"$card/$d/images000/P${d:2}_050000.jpg"
done
mkdir -p "$card/System Volume Information" "$card/tmp"
echo "not a day" >"$card/readme.txt"
expected_days=$(printf '%s\n' "$day1" "$day2" "$bigday")

user=camuser
password='s3cret-Pw 42'
printf '%s\n' "$password" >"$work/password"
printf 'wrong\n' >"$work/wrong-password"
printf '[IP_Cam]\n' >"$work/camsd.ini"
hash=$(openssl passwd -1 "$password")
printf '%s:%s\n' "$user" "$hash" >"$work/htpasswd"

# --- One function per server: "start_NAME DIR PORT" starts it in the foreground of server_pid,
# logging each request to DIR/access.log; ranged_NAME says whether the log shows a 206 for the big
# recording; "limits_NAME" is true when the server can serve the big recording slowly.
# nginx and lighttpd log "METHOD PATH STATUS"; mini_httpd and busybox in their own forms.

# nginx's configuration in DIR, one process in the foreground; the http block's servers come on
# standard input.
write_nginx_conf() { # DIR
  local dir=$1 run_as=""
  [ "$(id -u)" -ne 0 ] || run_as="user root root;"
  {
    cat <<EOF
daemon off;
master_process off;
worker_processes 1;
$run_as
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 64; }
http {
  log_format camsd '\$request_method \$uri \$status';
  access_log $dir/access.log camsd;
  client_body_temp_path $dir/body;
  proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi;
  uwsgi_temp_path $dir/uwsgi;
  scgi_temp_path $dir/scgi;
  default_type application/octet-stream;
EOF
    cat
    echo "}"
  } >"$dir/nginx.conf"
}

start_nginx() { # DIR PORT [FORMAT]: the listings as HTML pages, or nginx's xml or json
  local dir=$1 port=$2 format=${3:-html}
  local auth="auth_basic camera; auth_basic_user_file $work/htpasswd;"
  auth+=" autoindex on; autoindex_format $format;"
  write_nginx_conf "$dir" <<EOF
  server {
    listen 127.0.0.1:$port;
    root $www;
    location /sd/ { $auth }
    location /sd/$bigday/record000/ { $auth limit_rate ${rate_kib}k; }
  }
EOF
  nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" 2>>"$dir/error.log" &
  server_pid=$!
}
limits_nginx() { true; }
ranged_nginx() { grep -q "^GET /sd/$bigday/record000/$big_name 206$" "$1/access.log"; }
# nginx's listings as data, not pages: a <list> of <directory> and <file>, or a JSON array.
start_nginx-xml() { start_nginx "$1" "$2" xml; }
limits_nginx-xml() { true; }
ranged_nginx-xml() { ranged_nginx "$1"; }
start_nginx-json() { start_nginx "$1" "$2" json; }
limits_nginx-json() { true; }
ranged_nginx-json() { ranged_nginx "$1"; }

# lighttpd holds a log file's lines back (until exit, here); a piped log gets each line at once.
start_lighttpd() {
  local dir=$1 port=$2
  cat >"$dir/lighttpd.conf" <<EOF
server.document-root = "$www"
server.bind = "127.0.0.1"
server.port = $port
server.errorlog = "$dir/error.log"
server.modules = ("mod_auth", "mod_authn_file", "mod_accesslog", "mod_dirlisting")
dir-listing.activate = "enable"
accesslog.filename = "|/bin/cat >>$dir/access.log"
accesslog.format = "%m %U %>s"
auth.backend = "htpasswd"
auth.backend.htpasswd.userfile = "$work/htpasswd"
auth.require = ("/sd/" => ("method" => "basic", "realm" => "camera", "require" => "valid-user"))
\$HTTP["url"] =~ "^/sd/$bigday/record000/" { connection.kbytes-per-second = $rate_kib }
EOF
  lighttpd -D -f "$dir/lighttpd.conf" 2>>"$dir/error.log" &
  server_pid=$!
}
limits_lighttpd() { true; }
ranged_lighttpd() { grep -q "^GET /sd/$bigday/record000/$big_name 206$" "$1/access.log"; }

# busybox httpd lists no folder by itself: a CGI writes the listing, with single-quoted relative
# links as small CGI listings write them. It cannot limit its rate, so the kill has no window.
start_busybox() {
  local dir=$1 port=$2
  mkdir -p "$www/cgi-bin"
  cat >"$www/cgi-bin/index.cgi" <<'EOF'
#!/bin/sh
printf 'Content-Type: text/html\r\n\r\n<html><body>\n'
folder="..${REQUEST_URI%%\?*}"
ls "$folder" | while read -r name; do
  [ -d "$folder/$name" ] && slash=/ || slash=
  printf "<a href='%s%s'>%s%s</a><br>\n" "$name" "$slash" "$name" "$slash"
done
printf '</body></html>\n'
EOF
  chmod +x "$www/cgi-bin/index.cgi"
  printf '/sd:%s:%s\n' "$user" "$hash" >"$dir/httpd.conf"
  # -vv logs "IP:PORT: url:PATH" for every request (without its method) and the response.
  busybox httpd -f -vv -p "127.0.0.1:$port" -h "$www" -c "$dir/httpd.conf" -r camera 2>"$dir/access.log" &
  server_pid=$!
}
limits_busybox() { false; }

# mini_httpd asks for the login of a folder's own .htpasswd, answers no Range (always the whole
# file with 200) and cannot limit its rate. Its listing links name folders without the slash.
start_mini-httpd() {
  local dir=$1 port=$2
  find "$card" -type d -exec cp "$work/htpasswd" {}/.htpasswd \;
  mini_httpd -D -h 127.0.0.1 -p "$port" -d "$www" -l "$dir/access.log" 2>>"$dir/error.log" &
  server_pid=$!
}
limits_mini-httpd() { false; }

# The binary of each server.
declare -A binary=([nginx]=nginx [nginx-xml]=nginx [nginx-json]=nginx [lighttpd]=lighttpd [busybox]=busybox
  [mini-httpd]=mini_httpd)
servers=(nginx nginx-xml nginx-json lighttpd busybox mini-httpd)

# --- The steps, each with its own verdict.
failures=0
ran=0
report() { # SERVER STEP VERDICT [WHY]
  printf '%-10s %-14s %s%s\n' "$1" "$2" "$3" "${4:+: $4}"
  [ "$3" != FAIL ] || failures=$((failures + 1))
}

run_cli() { # OUT COMMAND [OPTIONS...]: camsd-cli on this server, its status in cli_status
  local out=$1
  shift
  "$cli" --settings "$work/camsd.ini" --url "$url" --user "$user" --password-file "$work/password" "$@" \
    >"$out.out" 2>"$out.err" </dev/null
  cli_status=$?
}
# A request of its own, awaited in the log: what the server logged before it is in the log then.
# (Outside /sd/, as mini_httpd logs no 401; the forking servers log each request as it starts,
# the single-process ones in order.)
log_barrier() { # DIR PORT
  local mark="barrier-$RANDOM$RANDOM"
  (exec 3<>"/dev/tcp/127.0.0.1/$2" && printf 'GET /%s HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' "$mark" >&3 &&
    cat <&3 >/dev/null) 2>/dev/null
  wait_for 10 grep -qF "$mark" "$1/access.log"
}
recording_requests() { grep -c -E "(GET |url:)/sd/[0-9]{8}/record000/" "$1/access.log"; }
# Every request of a recording or a picture, a size question (HEAD) included.
file_requests() { grep -c -E "(GET |HEAD |url:)/sd/[0-9]{8}/(record000|images000)/[^/[:space:]]+" "$1/access.log"; }

# Every recording of the card saved byte for byte, and nothing partial left.
card_saved_in() {
  local into=$1 f rel why=""
  while IFS= read -r f; do
    rel=${f#"$card"/}
    local day=${rel%%/*}
    cmp -s "$f" "$into/$day/${f##*/}" || why+="${why:+, }$rel differs or is missing"
  done < <(find "$card" -path '*/record000/*' -type f ! -name .htpasswd)
  local left
  left=$(find "$into" -name '*.part*' | head -3)
  [ -z "$left" ] || why+="${why:+, }partial files left: $left"
  printf '%s' "$why"
}

part_file="$bigday/.$big_name.part"
part_grown() { [ "$(stat -c %s "$1/$part_file" 2>/dev/null || echo 0)" -ge $((256 << 10)) ]; }
cli_alive() { kill -0 "$cli_pid" 2>/dev/null; }

test_server() {
  local name=$1 dir=$work/$name
  mkdir -p "$dir"
  local port
  port=$(free_port)
  url="http://127.0.0.1:$port"
  "start_$name" "$dir" "$port"
  if ! wait_for 10 listening "$port"; then
    report "$name" start FAIL "not listening on $port after 10 s: $(tail -3 "$dir/error.log" 2>/dev/null)"
    stop_server
    return
  fi
  ran=$((ran + 1))

  # days: the three day folders, whatever form the listing writes its links in.
  run_cli "$dir/days" days
  if [ "$cli_status" -eq 0 ] && [ "$(cat "$dir/days.out")" = "$expected_days" ]; then
    report "$name" days PASS
  else
    report "$name" days FAIL "exit $cli_status, printed \"$(tr '\n' ' ' <"$dir/days.out")\" $(head -c 300 "$dir/days.err")"
  fi

  # The address as a browser shows it, with the trailing slash.
  "$cli" --settings "$work/camsd.ini" --url "$url/" --user "$user" --password-file "$work/password" days \
    >"$dir/slash.out" 2>"$dir/slash.err" </dev/null
  cli_status=$?
  if [ "$cli_status" -eq 0 ] && [ "$(cat "$dir/slash.out")" = "$expected_days" ]; then
    report "$name" "address /" PASS
  else
    report "$name" "address /" FAIL "--url $url/: exit $cli_status, printed \"$(tr '\n' ' ' <"$dir/slash.out")\" $(head -c 300 "$dir/slash.err")"
  fi

  # Basic auth: a wrong password is refused with status 3 and says so; nothing is saved.
  mkdir -p "$dir/refused"
  "$cli" --settings "$work/camsd.ini" --url "$url" --user "$user" --password-file "$work/wrong-password" \
    sync --dir "$dir/refused" >"$dir/auth.out" 2>"$dir/auth.err" </dev/null
  cli_status=$?
  if [ "$cli_status" -eq 3 ] && grep -q "refused the user name or password" "$dir/auth.err" &&
    [ -z "$(find "$dir/refused" -mindepth 1 ! -name .camsd-lock)" ]; then
    report "$name" "auth refused" PASS
  else
    report "$name" "auth refused" FAIL "exit $cli_status, $(head -c 300 "$dir/auth.err")"
  fi

  # Resume after kill -9: the run is killed once the big recording's partial has grown; the next
  # sync asks for the rest with a range.
  local saved=$dir/saved
  mkdir -p "$saved"
  local resumed=no
  if "limits_$name"; then
    "$cli" --settings "$work/camsd.ini" --url "$url" --user "$user" --password-file "$work/password" \
      save "$bigday" --dir "$saved" >"$dir/killed.out" 2>"$dir/killed.err" </dev/null &
    cli_pid=$!
    if wait_for 20 part_grown "$saved" && cli_alive; then
      kill -9 "$cli_pid"
      wait "$cli_pid" 2>/dev/null
      cli_pid=
      resumed=yes
    else
      kill -9 "$cli_pid" 2>/dev/null
      wait "$cli_pid" 2>/dev/null
      cli_pid=
      report "$name" "resume" FAIL "the partial $part_file never grew to 256 KiB: $(head -c 300 "$dir/killed.err")"
    fi
  else
    report "$name" "resume" SKIP "the server cannot limit its rate, so no run can be killed halfway"
  fi

  # sync: the whole card byte-exact (after the kill, where there was one).
  run_cli "$dir/sync1" sync --dir "$saved"
  local why
  why=$(card_saved_in "$saved")
  if [ "$cli_status" -eq 0 ] && [ -z "$why" ]; then
    report "$name" "sync" PASS
  else
    report "$name" "sync" FAIL "exit $cli_status, ${why:-all saved} $(head -c 300 "$dir/sync1.err")"
  fi
  if [ "$resumed" = yes ]; then
    log_barrier "$dir" "$port"
    if "ranged_$name" "$dir"; then
      report "$name" "resume" PASS
    else
      report "$name" "resume" FAIL "no 206 for $big_name in the log after the kill: $(grep -F "$big_name" "$dir/access.log" | tr '\n' ';')"
    fi
  fi

  # A second sync fetches no recording again.
  local before after
  local logged=yes
  log_barrier "$dir" "$port" || logged=no
  before=$(recording_requests "$dir")
  run_cli "$dir/sync2" sync --dir "$saved"
  log_barrier "$dir" "$port" || logged=no
  after=$(recording_requests "$dir")
  if [ "$cli_status" -eq 0 ] && [ "$logged" = yes ] && [ "$before" -eq "$after" ] &&
    grep -q "^saved 0, failed 0" "$dir/sync2.out"; then
    report "$name" "sync again" PASS
  else
    report "$name" "sync again" FAIL "exit $cli_status, $((after - before)) new request(s) of recordings (log caught up: $logged), printed \"$(tr '\n' ' ' <"$dir/sync2.out")\""
  fi

  # --- Snapshots: sync --snapshots both saves every picture beside the recordings, and a second
  # one asks for no file. The camera's clock comes from whichever answer carried a Date: busybox's
  # CGI listing carries none, the index does.
  local snaps=$dir/snapshots
  mkdir -p "$snaps"
  run_cli "$dir/snap1" sync --snapshots both --dir "$snaps"
  why=$(card_saved_in "$snaps")
  local f
  while IFS= read -r f; do
    local rel=${f#"$card"/}
    cmp -s "$f" "$snaps/${rel%%/*}/${f##*/}" || why+="${why:+, }$rel differs or is missing"
  done < <(find "$card" -path '*/images000/*' -type f ! -name .htpasswd)
  if [ "$cli_status" -eq 0 ] && [ -z "$why" ]; then
    report "$name" "snapshots" PASS
  else
    report "$name" "snapshots" FAIL "exit $cli_status, ${why:-all saved} $(head -c 300 "$dir/snap1.err")"
  fi
  logged=yes
  log_barrier "$dir" "$port" || logged=no
  before=$(file_requests "$dir")
  run_cli "$dir/snap2" sync --snapshots both --dir "$snaps"
  log_barrier "$dir" "$port" || logged=no
  after=$(file_requests "$dir")
  if [ "$cli_status" -eq 0 ] && [ "$logged" = yes ] && [ "$before" -eq "$after" ] &&
    grep -q "^saved 0, failed 0" "$dir/snap2.out"; then
    report "$name" "snapshots again" PASS
  else
    report "$name" "snapshots again" FAIL "exit $cli_status, $((after - before)) new request(s) of files (log caught up: $logged), printed \"$(tr '\n' ' ' <"$dir/snap2.out")\""
  fi

  stop_server
  # What a server needed in the card's tree (busybox's listing, mini_httpd's logins) is no other's.
  rm -rf "$www/cgi-bin"
  find "$card" -name .htpasswd -delete
}

# --- HTTPS, as a camera with a certificate of its own speaks it: nginx with a self-signed
# certificate made here for 127.0.0.1. camsd-cli refuses it until it is given (--cacert, the
# settings' "CACert") or its key is pinned ("PinnedKey"), and says which of these to do; a plain
# request to the HTTPS port and a redirect to it are named as such.
https_cli() { # OUT SETTINGS URL [OPTIONS...]
  local out=$1 settings=$2 address=$3
  shift 3
  "$cli" --settings "$settings" --url "$address" --user "$user" --password-file "$work/password" "$@" \
    >"$out.out" 2>"$out.err" </dev/null
  cli_status=$?
}
https_step() { # STEP STATUS OUT TEXT: the exit status, and TEXT in stderr (stdout for status 0)
  local step=$1 status=$2 out=$3 text=$4 where=$3.err
  [ "$status" -ne 0 ] || where=$out.out
  if [ "$cli_status" -eq "$status" ] && grep -qF -- "$text" "$where"; then
    report nginx "$step" PASS
  else
    report nginx "$step" FAIL "exit $cli_status (wanted $status), $(head -c 300 "$out.err")"
  fi
}

start_https_nginx() { # DIR PORT PLAIN-PORT
  local dir=$1 port=$2 plain=$3
  write_nginx_conf "$dir" <<EOF
  server {
    listen 127.0.0.1:$port ssl;
    ssl_certificate $dir/cert.pem;
    ssl_certificate_key $dir/key.pem;
    root $www;
    location /sd/ { auth_basic camera; auth_basic_user_file $work/htpasswd; autoindex on; }
  }
  server {
    listen 127.0.0.1:$plain;
    return 301 https://127.0.0.1:$port\$request_uri;
  }
EOF
  nginx -p "$dir" -e "$dir/error.log" -c "$dir/nginx.conf" 2>>"$dir/error.log" &
  server_pid=$!
}

test_https() {
  local dir=$work/https port plain
  mkdir -p "$dir"
  port=$(free_port)
  plain=$(free_port)
  if ! openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj /CN=camsd-test -addext subjectAltName=IP:127.0.0.1 \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>"$dir/openssl.err"; then
    report nginx https FAIL "openssl made no certificate: $(head -c 300 "$dir/openssl.err")"
    return
  fi
  local pin
  pin=sha256//$(openssl x509 -in "$dir/cert.pem" -pubkey -noout | openssl pkey -pubin -outform der |
    openssl dgst -sha256 -binary | base64)
  start_https_nginx "$dir" "$port" "$plain"
  if ! wait_for 10 listening "$port" || ! wait_for 10 listening "$plain"; then
    report nginx https FAIL "not listening on $port and $plain after 10 s: $(tail -3 "$dir/error.log")"
    stop_server
    return
  fi
  ran=$((ran + 1))
  local address=https://127.0.0.1:$port
  printf '[IP_Cam]\r\nCACert=%s\r\n' "$dir/cert.pem" >"$dir/cacert.ini"
  printf '[IP_Cam]\nPinnedKey=%s\n' "$pin" >"$dir/pinned.ini"
  printf '[IP_Cam]\nPinnedKey=sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n' >"$dir/otherpin.ini"

  # Not trusted: refused before any request, with what to do about it.
  https_cli "$dir/untrusted" "$work/camsd.ini" "$address" days
  https_step "https untrusted" 3 "$dir/untrusted" \
    "the camera's certificate is self-signed and not trusted: give it with --cacert FILE or trust it in the window"
  if ! grep -q "/sd/" "$dir/access.log" 2>/dev/null; then
    report nginx "https unasked" PASS
  else
    report nginx "https unasked" FAIL "the untrusted server was asked: $(head -3 "$dir/access.log" | tr '\n' ';')"
  fi
  # Trusted by --cacert, the scheme typed in capitals; by the settings' CACert; by a pinned key.
  https_cli "$dir/cacert" "$work/camsd.ini" "HTTPS://127.0.0.1:$port/" days --cacert "$dir/cert.pem"
  https_step "https --cacert" 0 "$dir/cacert" "$day1"
  https_cli "$dir/cacertkey" "$dir/cacert.ini" "$address" days
  https_step "https CACert" 0 "$dir/cacertkey" "$day2"
  https_cli "$dir/pinned" "$dir/pinned.ini" "$address" days
  https_step "https pinned" 0 "$dir/pinned" "$bigday"
  https_cli "$dir/otherpin" "$dir/otherpin.ini" "$address" days
  https_step "https other key" 3 "$dir/otherpin" "the camera's certificate is not the one trusted for it"
  # The whole card over HTTPS, byte-exact.
  mkdir -p "$dir/saved"
  https_cli "$dir/sync" "$work/camsd.ini" "$address" sync --dir "$dir/saved" --cacert "$dir/cert.pem"
  local why
  why=$(card_saved_in "$dir/saved")
  if [ "$cli_status" -eq 0 ] && [ -z "$why" ]; then
    report nginx "https sync" PASS
  else
    report nginx "https sync" FAIL "exit $cli_status, ${why:-all saved} $(head -c 300 "$dir/sync.err")"
  fi
  # http:// to the HTTPS port (nginx answers it with a 400 page), and a redirect to it.
  https_cli "$dir/plain" "$work/camsd.ini" "127.0.0.1:$port" days
  https_step "http to https" 3 "$dir/plain" "the camera speaks HTTPS: use $address"
  https_cli "$dir/moved" "$work/camsd.ini" "http://127.0.0.1:$plain" days
  https_step "redirect" 3 "$dir/moved" "sends it elsewhere (HTTP status 301) to $address/sd"
  stop_server

  # A TLS server that answers a plain request with no page at all (python's, which drops it).
  command -v python3 >/dev/null || return
  python3 -c 'import http.server, ssl, sys
c = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
c.load_cert_chain(sys.argv[1], sys.argv[2])
s = http.server.ThreadingHTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
s.socket = c.wrap_socket(s.socket, server_side=True)
print(s.server_address[1], flush=True)
s.serve_forever()' "$dir/cert.pem" "$dir/key.pem" >"$dir/python.port" 2>"$dir/python.log" &
  server_pid=$!
  if ! wait_for 10 test -s "$dir/python.port"; then
    report python https FAIL "python's HTTPS server did not start: $(head -c 300 "$dir/python.log")"
    stop_server
    return
  fi
  port=$(head -1 "$dir/python.port")
  https_cli "$dir/dropped" "$work/camsd.ini" "http://127.0.0.1:$port" days --retries 0
  if [ "$cli_status" -eq 3 ] && grep -qF "the camera speaks HTTPS: use https://127.0.0.1:$port" "$dir/dropped.err"; then
    report python "http to https" PASS
  else
    report python "http to https" FAIL "exit $cli_status, $(head -c 300 "$dir/dropped.err")"
  fi
  stop_server
}

for name in "${servers[@]}"; do
  if ! command -v "${binary[$name]}" >/dev/null; then
    report "$name" "-" SKIP "${binary[$name]} is not installed (scripts/install adds it)"
    continue
  fi
  test_server "$name"
done
if command -v nginx >/dev/null; then
  test_https
else
  report nginx https SKIP "nginx is not installed (scripts/install adds it)"
fi
[ "$failures" -eq 0 ] || exit 1
[ "$ran" -gt 0 ] || { echo "SKIP: no web server is installed"; exit 77; }
