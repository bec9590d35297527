#!/usr/bin/env bash
# shellcheck disable=SC2317  # cleanup and the readiness tests are called from the trap and waitFor
# The sandbox network: a whole simulated world on this machine, so that the real client with its
# built-in catalogue runs end to end without a packet leaving the machine.
#
# Two fresh network namespaces joined by one veth pair and linked to nothing else:
#   client  192.168.77.2/24, default route via 192.168.77.1, its own resolv.conf
#   net     192.168.77.1 and, on its loopback, every remote address of the catalogue, so that
#           pings, traceroutes (one hop), DNS and HTTP(S) are answered by its own kernel and servers
# In net run dnsmasq (every catalogue name), the world server (tools/world_server: every outside
# party, by Host) and a private dbus-daemon with a stand-in for systemd-resolved. The command
# runs only inside client.
#
# A long-distance link (any of --delay, --jitter, --loss, --queue): a third namespace, line, sits
# between the two, joined to each by a veth pair, and the delay line (tools/delay_line) carries
# every frame across at layer 2, so that addresses and ARP stay as they are. Each direction goes
# through a queue in front of the rate limit (a bottleneck: a full queue adds its depth), then
# loss, then the propagation delay with its jitter, which never reorders frames. The rate limit
# moves from the two ends' tbf into the line: a tbf on the sending host itself never fills, as
# TCP keeps only about a millisecond of its own data queued there.
#
# Usage: sandbox.sh [options] -- COMMAND [ARGS...]
#   --scenario NAME       the world's behaviour (repeatable; see scenarioFlags below); default healthy
#   --world-arg ARG       one more world server flag (repeatable), such as --slow-ms=500
#   --world-exec COMMAND  one more server to run in net beside the world, a shell command line
#                         (repeatable), such as "iperf3 --server"; it is stopped with the world
#   --reports-dir DIR     where the world server keeps uploaded reports, requests.log and dns.log
#   --world-server PATH   the world server program (default: $QV_WORLD_SERVER or build/tools/world_server)
#   --update-file PATH    the executable offered by the update scenarios (default: a small script)
#   --rate RATE|none      tc tbf rate on both ends of the link (default 100mbit); with a long-distance
#                         link, the delay line's rate each way instead
#   --delay MS            one-way delay each way (the round trip gains twice it), through the delay line
#   --jitter MS           each frame's one-way delay drawn evenly within delay ± MS (at most --delay);
#                         frames keep their order
#   --loss PERCENT        random loss each way, frame by frame
#   --queue MS[,MS]       depth of the queue in front of the rate limit each way, in milliseconds of
#                         sending at --rate (default 100 with the delay line); frames that would wait
#                         longer are dropped at its tail. Two depths: toward the world (the uplink),
#                         then toward the client, such as 600,20 for a bloated uplink only
#   --line-seed N         the delay line's random draws (jitter, loss) repeat from run to run
#   --congestion NAME     TCP congestion control of both ends (default: the host's), one that
#                         tcp_allowed_congestion_control lists, such as reno: a loss-based sender
#                         fills a deep queue where BBR keeps it nearly empty
#   --short-speedtest     speed-test phases of 2, 3 and 3 seconds
#   --speedtest-phases P,D,U
#                         speed-test phases of P, D and U seconds (ping, download, upload)
#   --timeout SECONDS     stop the command after this long (default 900)
#   --cpu-hog             one busy loop per processor beside the command, at the lowest priority
#   --ping-loss PERCENT   drop this share of pings and of their answers, each way (nftables)
#   --gateway-silent      the gateway drops the echo requests addressed to itself, as many routers
#                         do; it still carries everything else, and every other address answers
#   --drop-larger-than BYTES
#                         IP packets longer than BYTES vanish on the link, both ways (nftables):
#                         a path MTU black hole, where pings and handshakes pass and bulk data dies
#   --proxy-only          the only way out is a proxy: in net a forward proxy (tools/forward_proxy)
#                         on 192.168.77.1:3128 reaches the world, every other TCP connection from
#                         the client is reset (DNS and ICMP pass), and the command gets http_proxy
#                         and https_proxy naming it
#   --vpn-tunnel          a tunnel interface tun0 with an address of the company's VPN pool carries
#                         the client's default route; the world stays reachable through host routes
#   --check               only check that a sandbox can be made here (exit 77 when it cannot)
# Needs root. Exit status: the command's; 77 when root or network namespaces are missing.
set -euo pipefail

REPO_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
readonly REPO_ROOT
readonly SKIP_STATUS=77

WORLD_SERVER=${QV_WORLD_SERVER:-$REPO_ROOT/build/tools/world_server}
SCENARIOS=()
WORLD_ARGS=()
WORLD_EXECS=()
REPORTS_DIR=
UPDATE_FILE=
RATE=100mbit
SPEEDTEST_PHASES=
TIMEOUT=900
CHECK_ONLY=0
CPU_HOG=0
PING_LOSS=
GATEWAY_SILENT=0
DROP_LARGER_THAN=
PROXY_ONLY=0
VPN_TUNNEL=0
DELAY=
JITTER=
LOSS=
QUEUE=
LINE_SEED=

say() { echo "sandbox: $*" >&2; }
die() { say "$*"; exit 1; }

usage() {
  sed -n '/^# Usage:/,/^# Needs root/p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

while (($#)); do
  case "$1" in
    --scenario) SCENARIOS+=("$2"); shift 2 ;;
    --world-arg) WORLD_ARGS+=("$2"); shift 2 ;;
    --world-exec) WORLD_EXECS+=("$2"); shift 2 ;;
    --reports-dir) REPORTS_DIR=$2; shift 2 ;;
    --world-server) WORLD_SERVER=$2; shift 2 ;;
    --update-file) UPDATE_FILE=$2; shift 2 ;;
    --rate) RATE=$2; shift 2 ;;
    --short-speedtest) SPEEDTEST_PHASES=2,3,3; shift ;;
    --speedtest-phases) SPEEDTEST_PHASES=$2; shift 2 ;;
    --timeout) TIMEOUT=$2; shift 2 ;;
    --check) CHECK_ONLY=1; shift ;;
    --cpu-hog) CPU_HOG=1; shift ;;
    --ping-loss) PING_LOSS=$2; shift 2 ;;
    --gateway-silent) GATEWAY_SILENT=1; shift ;;
    --drop-larger-than) DROP_LARGER_THAN=$2; shift 2 ;;
    --proxy-only) PROXY_ONLY=1; shift ;;
    --vpn-tunnel) VPN_TUNNEL=1; shift ;;
    --delay) DELAY=$2; shift 2 ;;
    --jitter) JITTER=$2; shift 2 ;;
    --loss) LOSS=$2; shift 2 ;;
    --queue) QUEUE=$2; shift 2 ;;
    --line-seed) LINE_SEED=$2; shift 2 ;;
    --congestion) CONGESTION=$2; shift 2 ;;
    --) shift; break ;;
    *) usage ;;
  esac
done
((CHECK_ONLY || $# > 0)) || usage

# --- can a sandbox be made here? ---------------------------------------------------------------

skip() { say "$*"; exit "$SKIP_STATUS"; }
[[ $(id -u) == 0 ]] || skip "precisa de root (ip netns, veth, portas 53/80/443)"
command -v ip >/dev/null || skip "ferramenta ip ausente"
probe="qv-probe-$$"
ip netns add "$probe" 2>/dev/null || skip "ip netns indisponível neste ambiente"
ip netns del "$probe"
for tool in dnsmasq dbus-daemon openssl setpriv timeout ss tc nft; do
  command -v "$tool" >/dev/null || die "ferramenta ausente: $tool (make test-deps)"
done
((CHECK_ONLY)) && exit 0
[[ -x $WORLD_SERVER ]] || die "world server não encontrado: $WORLD_SERVER (compile o alvo world_server)"
FAKE_RESOLVED=$(dirname "$WORLD_SERVER")/fake_resolved
[[ -x $FAKE_RESOLVED ]] || die "fake_resolved não encontrado: $FAKE_RESOLVED (compile o alvo fake_resolved)"
FORWARD_PROXY=$(dirname "$WORLD_SERVER")/forward_proxy
if ((PROXY_ONLY)); then
  [[ -x $FORWARD_PROXY ]] || die "forward_proxy não encontrado: $FORWARD_PROXY (compile o alvo forward_proxy)"
fi

# --- the long-distance link's settings --------------------------------------------------------------

decimalAtMost() {  # option, value, largest allowed[, how to name it]
  if ! [[ $2 =~ ^[0-9]+(\.[0-9]+)?$ ]] || ! awk -v value="$2" -v most="$3" 'BEGIN { exit !(value <= most) }'; then
    die "$1: valor inválido: $2 (um número de 0 a ${4:-$3})"
  fi
}
LONG_DISTANCE=0
[[ -n $DELAY$JITTER$LOSS$QUEUE ]] && LONG_DISTANCE=1
[[ -z $LINE_SEED || $LINE_SEED =~ ^[0-9]+$ ]] || die "--line-seed: valor inválido: $LINE_SEED"
if ((LONG_DISTANCE)); then
  DELAY=${DELAY:-0} JITTER=${JITTER:-0} LOSS=${LOSS:-0}
  decimalAtMost --delay "$DELAY" 60000
  decimalAtMost --loss "$LOSS" 100
  decimalAtMost --jitter "$JITTER" "$DELAY" "--delay, $DELAY"
  if [[ $RATE == none ]]; then
    [[ -z $QUEUE ]] || die "--queue: não há fila sem --rate"
  else
    [[ $RATE =~ ^[0-9]+(\.[0-9]+)?(bit|kbit|mbit|gbit)$ ]] ||
      die "--rate: com o enlace de longa distância, um número seguido de bit, kbit, mbit ou gbit: $RATE"
    QUEUE=${QUEUE:-100}
    [[ $QUEUE == *,*,* ]] && die "--queue: no máximo duas profundidades (para o mundo, para o cliente): $QUEUE"
    decimalAtMost --queue "${QUEUE%,*}" 60000
    decimalAtMost --queue "${QUEUE#*,}" 60000
  fi
  DELAY_LINE=$(dirname "$WORLD_SERVER")/delay_line
  [[ -x $DELAY_LINE ]] || die "delay_line não encontrado: $DELAY_LINE (compile o alvo delay_line)"
fi

# --- names, temporary files and teardown ---------------------------------------------------------

readonly CLIENT="qv-client-$$" NET="qv-net-$$" LINE="qv-line-$$"
readonly VETH_CLIENT="qvc$$" VETH_NET="qvn$$" LINE_CLIENT="qvlc$$" LINE_NET="qvln$$"
readonly CLIENT_ADDR=192.168.77.2 NET_ADDR=192.168.77.1 PREFIX=24
readonly PROXY_PORT=3128
TMP=$(mktemp -d /tmp/qv-sandbox.XXXXXX)
PIDS=()
# The delay line stops last: the world's servers end their connections through it.
LINE_PID=

COMMAND_PID=

cleanup() {
  local status=$?
  set +e
  [[ -n $COMMAND_PID ]] && kill "$COMMAND_PID" 2>/dev/null && wait "$COMMAND_PID" 2>/dev/null
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null; done
  [[ -n $LINE_PID ]] && kill "$LINE_PID" 2>/dev/null && wait "$LINE_PID" 2>/dev/null
  ip netns del "$CLIENT" 2>/dev/null
  ip netns del "$NET" 2>/dev/null
  ip netns del "$LINE" 2>/dev/null
  rm -rf "/etc/netns/$CLIENT" "$TMP"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

REPORTS_DIR=${REPORTS_DIR:-$TMP/reports}
mkdir -p "$REPORTS_DIR"

# --- scenarios: a name is a set of world server flags ------------------------------------------

defaultUpdateFile() {
  local file="$TMP/quorvane-cli-linux-amd64"
  printf '#!/bin/sh\necho "Quorvane Cliente 9.9.9 (sandbox)"\n' >"$file"
  echo "$file"
}

scenarioFlags() {
  case "$1" in
    healthy) ;;
    status-degraded) echo --status-page=degraded ;;
    status-outage) echo --status-page=outage ;;
    status-down) echo --status-page=down ;;
    status-unreachable) echo --status-page=unreachable ;;
    status-endless) echo --status-page=endless ;;     # the page, then data without end
    state-unreachable) echo --state-network=unreachable ;;
    divergence) echo --state-network=divergence ;;
    speedtest-busy) echo --speedtest-busy=1 ;;      # one 429 per kind of request, then served
    speedtest-storm) echo --speedtest-busy=100 ;;   # more 429s than the client's four attempts
    # The services-* faults strike the company's own hosts only (the installation's company
    # domains): the internet's reference sites keep answering well.
    services-slow) echo --services=slow ;;
    services-failing) echo --services=failing ;;
    services-stalled) echo --services=stalled ;;      # good headers, then a body that never comes
    services-refusing) echo --services=refusing ;;    # connections to the company's services and central reset
    ookla-slow) echo --ookla=slow ;;
    ookla-failing) echo --ookla=failing ;;
    ookla-empty) echo --ookla=empty ;;
    upload-busy) echo --report-status=503 ;;
    upload-rejected) echo --report-status=400 ;;
    update-optional) echo --latest-version=9.9.9 ;;
    state-dns-one-down) echo --state-resolvers=one-down ;;  # the first state resolver stops answering
    state-dns-down) echo --state-resolvers=down ;;
    internet-unreachable) echo --internet=unreachable ;;     # the public edge and resolvers gone
    dns-slow) echo --state-resolvers=slow ;;  # the machine's (the state's) resolvers answer 3 s late
    dns-elsewhere) echo --machine-dns=misdirecting ;;  # a local resolver sends company names to a dead address
    dns-silent) echo --machine-dns=silent ;;           # the machine's only resolver never answers
    tls-intercepted) echo --tls=intercepted ;;          # HTTPS certificates from an untrusted authority
    captive-portal) echo --portal=http://portal.hotel-wifi.example/login ;;  # every request redirected to a login
    update-mandatory)
      echo --latest-version=9.9.9 --min-version=9.0.0 "--update-file=${UPDATE_FILE:-$(defaultUpdateFile)}" ;;
    *) die "cenário desconhecido: $1" ;;
  esac
}

for scenario in "${SCENARIOS[@]}"; do
  flagText=$(scenarioFlags "$scenario")
  read -r -a flags <<<"$flagText"
  WORLD_ARGS+=("${flags[@]}")
done

# The world server knows the catalogue the client was built with; its plan says which
# addresses exist, what the resolvers answer and how the network misbehaves.
PLAN=$("$WORLD_SERVER" --print-plan "${WORLD_ARGS[@]}")
planValues() { awk -v kind="$1" '$1 == kind { print $2 }' <<<"$PLAN"; }

# --- the two namespaces and the link between them -------------------------------------------------

startDelayLine() {
  local args=(--client-side="$LINE_CLIENT" --world-side="$LINE_NET" --delay-ms="$DELAY" --jitter-ms="$JITTER"
    --loss-percent="$LOSS" --ready-file="$TMP/line.ready")
  [[ $RATE == none ]] || args+=(--rate="$RATE" --queue-ms="$QUEUE")
  [[ -z $LINE_SEED ]] || args+=(--seed="$LINE_SEED")
  # The line is the wire: it must keep its times whatever else the machine runs. In the real-time
  # class it wakes on time for each departure (it sleeps in ppoll between them, and the kernel
  # keeps a share of every core for others); in the normal class a dozen busy processes beside it
  # moved the round trip's median from 40 to 48 ms.
  local realtime=()
  chrt --fifo 10 true 2>/dev/null && realtime=(chrt --fifo 10)
  ip netns exec "$LINE" setpriv --pdeathsig TERM "${realtime[@]}" "$DELAY_LINE" "${args[@]}" 2>"$REPORTS_DIR/line.log" &
  LINE_PID=$!
}

# A sandbox killed outright leaves its namespaces behind: its cleanup never runs. The tests'
# runner starts it with SIGKILL as its death signal, so a test killed from outside or past its
# time limit takes the script down at once. Each new sandbox removes the namespaces of sandboxes
# whose script is gone.
removeLeftovers() {
  local name pid
  while read -r name _; do
    [[ $name =~ ^qv-(client|net|line|probe)-([0-9]+)$ ]] || continue
    pid=${BASH_REMATCH[2]}
    grep -qs sandbox.sh "/proc/$pid/cmdline" && continue
    ip netns del "$name" 2>/dev/null && say "namespace deixado por um sandbox morto removido: $name"
    rm -rf "/etc/netns/$name"
  done < <(ip netns list)
}
removeLeftovers

ip netns add "$CLIENT"
ip netns add "$NET"
# Every end is created directly inside the new namespaces: the host's namespace never holds one.
if ((LONG_DISTANCE)); then
  ip netns add "$LINE"
  # The line's namespace only carries frames: no address, and no IPv6 traffic of its own.
  if [ -d /proc/sys/net/ipv6 ]; then
    ip netns exec "$LINE" sh -c "echo 1 >/proc/sys/net/ipv6/conf/all/disable_ipv6; echo 1 >/proc/sys/net/ipv6/conf/default/disable_ipv6"
  fi
  # The ends that send into the line hand it one packet per frame: without segmentation offload, a
  # veth would carry TCP's 64 KB aggregates whole, and loss would strike dozens of packets at once.
  ip link add "$VETH_CLIENT" netns "$CLIENT" gso_max_segs 1 type veth peer name "$LINE_CLIENT" netns "$LINE"
  ip link add "$VETH_NET" netns "$NET" gso_max_segs 1 type veth peer name "$LINE_NET" netns "$LINE"
  ip -n "$LINE" link set "$LINE_CLIENT" up
  ip -n "$LINE" link set "$LINE_NET" up
else
  ip link add "$VETH_CLIENT" netns "$CLIENT" type veth peer name "$VETH_NET" netns "$NET"
fi

ip -n "$CLIENT" link set lo up
ip -n "$CLIENT" link set "$VETH_CLIENT" up
ip -n "$CLIENT" addr add "$CLIENT_ADDR/$PREFIX" dev "$VETH_CLIENT"
ip -n "$CLIENT" route add default via "$NET_ADDR"

ip -n "$NET" link set lo up
if [[ -n ${CONGESTION:-} ]]; then
  for ns in "$NET" "$CLIENT"; do
    ip netns exec "$ns" sysctl -qw "net.ipv4.tcp_congestion_control=$CONGESTION" \
      || die "controle de congestionamento $CONGESTION indisponível"
  done
fi
# Traceroutes follow one another quickly; the kernel's limits on ICMP errors would silence hops:
# the per-peer limit, and the namespace-wide bucket (50 messages), which four traceroutes of 16
# probes each empty within milliseconds when the tools start fast.
ip netns exec "$NET" sh -c "echo 0 >/proc/sys/net/ipv4/icmp_ratelimit"
if [ -w /proc/sys/net/ipv4/icmp_msgs_burst ]; then
  ip netns exec "$NET" sh -c "echo 10000 >/proc/sys/net/ipv4/icmp_msgs_burst; echo 100000 >/proc/sys/net/ipv4/icmp_msgs_per_sec"
fi
ip -n "$NET" link set "$VETH_NET" up
ip -n "$NET" addr add "$NET_ADDR/$PREFIX" dev "$VETH_NET"
while read -r address; do
  ip -n "$NET" addr add "$address/32" dev lo
done < <(planValues address | sort -u)

# Dropping ICMP toward part of the world (the divergence scenario): a policy rule consulted before
# the local table, for packets coming from the client only. DNS and TCP to the same addresses pass.
dropped=$(planValues drop-icmp)
if [[ -n $dropped ]]; then
  ip -n "$NET" rule add pref 100 lookup local
  ip -n "$NET" rule del pref 0
  for cidr in $dropped; do
    ip -n "$NET" rule add pref 50 iif "$VETH_NET" to "$cidr" ipproto icmp blackhole
  done
fi

# Loss as ping sees it, each address with its own count: of every n echoes toward it, and apart
# from them of every n answers from it, the last k are dropped (k/n = PERCENT/100 in lowest terms).
# A periodic drop gives exactly the chosen share over 100 pings, where random drops would spread it
# by several points from run to run; the first echoes of a flow (the state network's pre-test) pass.
if [[ -n $PING_LOSS ]]; then
  ((PING_LOSS > 0 && PING_LOSS < 100)) || die "--ping-loss: porcentagem inválida: $PING_LOSS"
  gcd() { local a=$1 b=$2; while ((b)); do set -- "$b" $((a % b)); a=$1 b=$2; done; echo "$a"; }
  divisor=$(gcd "$PING_LOSS" 100)
  every=$((100 / divisor)) keep=$(((100 - PING_LOSS) / divisor))
  {
    echo "table inet qvfault {"
    echo "  chain toward_world { type filter hook prerouting priority raw; policy accept; }"
    echo "  chain toward_client { type filter hook output priority raw; policy accept; }"
    echo "}"
    while read -r address; do
      echo "add rule inet qvfault toward_world iifname \"$VETH_NET\" ip daddr $address icmp type echo-request numgen inc mod $every >= $keep drop"
      echo "add rule inet qvfault toward_client ip saddr $address icmp type echo-reply numgen inc mod $every >= $keep drop"
    done < <({ planValues address; echo "$NET_ADDR"; } | sort -u)
  } | ip netns exec "$NET" nft -f -
fi

# Refused connections (the refusing services scenario): a reset for every TCP connection to them.
refused=$(planValues refuse-tcp | paste -sd,)
if [[ -n $refused ]]; then
  ip netns exec "$NET" nft -f - <<EOF
table inet qvrefuse {
  chain toward_world {
    type filter hook prerouting priority raw; policy accept;
    iifname "$VETH_NET" ip daddr { $refused } meta l4proto tcp reject with tcp reset
  }
}
EOF
fi

# Addresses where nothing answers (where the misdirecting resolver sends the company's names):
# packets to them vanish, whatever the host's forwarding settings would make of them.
for address in $(planValues blackhole); do
  ip -n "$NET" route add blackhole "$address/32"
done

if ((GATEWAY_SILENT)); then
  ip netns exec "$NET" nft -f - <<EOF
table inet qvgateway {
  chain toward_gateway {
    type filter hook prerouting priority raw; policy accept;
    iifname "$VETH_NET" ip daddr $NET_ADDR icmp type echo-request drop
  }
}
EOF
fi

# A path MTU black hole: the packets above the size vanish without a "fragmentation needed".
if [[ -n $DROP_LARGER_THAN ]]; then
  if ! [[ $DROP_LARGER_THAN =~ ^[0-9]+$ ]] || ((DROP_LARGER_THAN < 68)); then
    die "--drop-larger-than: tamanho inválido: $DROP_LARGER_THAN"
  fi
  ip netns exec "$NET" nft -f - <<EOF
table inet qvmtu {
  chain toward_world {
    type filter hook prerouting priority raw; policy accept;
    iifname "$VETH_NET" meta length > $DROP_LARGER_THAN drop
  }
  chain toward_client {
    type filter hook postrouting priority raw; policy accept;
    oifname "$VETH_NET" meta length > $DROP_LARGER_THAN drop
  }
}
EOF
fi

# A network whose only way out is its proxy: every TCP connection from the client but to the proxy
# and to the resolvers is reset at once, as a firewall that rejects does.
if ((PROXY_ONLY)); then
  ip netns exec "$NET" nft -f - <<EOF
table inet qvproxyonly {
  chain toward_world {
    type filter hook prerouting priority raw; policy accept;
    iifname "$VETH_NET" tcp dport 53 accept
    iifname "$VETH_NET" ip daddr $NET_ADDR tcp dport $PROXY_PORT accept
    iifname "$VETH_NET" meta l4proto tcp reject with tcp reset
  }
}
EOF
fi

if ((VPN_TUNNEL)); then
  ip netns exec "$CLIENT" ip tuntap add dev tun0 mode tun
  ip -n "$CLIENT" addr add 10.254.253.9/24 dev tun0
  ip -n "$CLIENT" link set tun0 up
  while read -r address; do
    ip -n "$CLIENT" route add "$address/32" via "$NET_ADDR"
  done < <(planValues address | sort -u)
  ip -n "$CLIENT" route replace default dev tun0
fi

# The link's rate: in the delay line when there is one, otherwise a tbf on each end.
if ((LONG_DISTANCE)); then
  startDelayLine
elif [[ $RATE != none ]]; then
  ip netns exec "$NET" tc qdisc add dev "$VETH_NET" root tbf rate "$RATE" burst 256kbit latency 100ms
  ip netns exec "$CLIENT" tc qdisc add dev "$VETH_CLIENT" root tbf rate "$RATE" burst 256kbit latency 100ms
fi

mkdir -p "/etc/netns/$CLIENT"
planValues client-resolver | sed 's/^/nameserver /' >"/etc/netns/$CLIENT/resolv.conf"

# --- DNS: every catalogue name; anything else (the sanity-check host) is NXDOMAIN ---------------

startDNS() {  # plan directive of the names, plan directive of the addresses to listen on, log name
  awk -v kind="$1" '$1 == kind { print $2, $3 }' <<<"$PLAN" >"$TMP/$3.hosts"
  ip netns exec "$NET" setpriv --pdeathsig TERM dnsmasq --keep-in-foreground --conf-file=/dev/null \
    --no-resolv --no-hosts --addn-hosts="$TMP/$3.hosts" --local=/#/ --bind-interfaces \
    --listen-address="$(planValues "$2" | paste -sd,)" --user=root --group=root \
    --pid-file="$TMP/$3.pid" --log-queries --log-facility="$REPORTS_DIR/$3.log" &
  PIDS+=($!)
}
startDNS host resolver dns
# The resolver of the user's own network, when the machine asks one (dns-elsewhere), has its own table.
if [[ -n $(planValues local-resolver) ]]; then
  startDNS local-host local-resolver dns-local
fi

# --- a test CA and one server certificate naming every host --------------------------------------

sans=$(awk '$1 == "host" { printf "%sDNS:%s", sep, $3; sep = "," }' <<<"$PLAN")
makeCA() {  # file name, common name
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
    -subj "/CN=$2" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" -keyout "$TMP/$1.key" -out "$TMP/$1.pem" 2>/dev/null
}
makeCA ca "Quorvane Sandbox CA"
# An intercepting middlebox (tls-intercepted) signs the same names with an authority of its own,
# which the command's trust store (ca.pem) does not hold.
signer=ca
if [[ $(planValues certificate) == untrusted ]]; then
  makeCA interceptor "Interceptador TLS"
  signer=interceptor
fi
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=sandbox" \
  -keyout "$TMP/server.key" -out "$TMP/server.csr" 2>/dev/null
printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n' \
  "$sans" >"$TMP/server.ext"
openssl x509 -req -in "$TMP/server.csr" -CA "$TMP/$signer.pem" -CAkey "$TMP/$signer.key" -CAcreateserial -days 2 \
  -extfile "$TMP/server.ext" -out "$TMP/server.pem" 2>/dev/null

# --- a private system bus with a stand-in for systemd-resolved naming the client's resolvers -------

mkdir -p "$TMP/bus"
cat >"$TMP/bus/system.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$TMP/bus/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
ip netns exec "$NET" setpriv --pdeathsig TERM dbus-daemon --config-file="$TMP/bus/system.conf" --nofork --nopidfile \
  2>"$REPORTS_DIR/dbus.log" &
PIDS+=($!)

# --- the world server ------------------------------------------------------------------------------

ip netns exec "$NET" "$WORLD_SERVER" "--reports-dir=$REPORTS_DIR" "--cert=$TMP/server.pem" \
  "--key=$TMP/server.key" "--ready-file=$TMP/world.ready" "${WORLD_ARGS[@]}" 2>"$REPORTS_DIR/world.log" &
PIDS+=($!)

waitFor() {  # description, test command...
  local what=$1
  shift
  for _ in $(seq 100); do
    "$@" && return 0
    for pid in "${PIDS[@]}" $LINE_PID; do kill -0 "$pid" 2>/dev/null || die "$what: um processo do mundo terminou"; done
    sleep 0.1
  done
  die "$what: não ficou pronto"
}
dnsListening() {
  [[ $(ip netns exec "$NET" ss -Hlun 'sport = :53' | wc -l) -ge $({ planValues resolver; planValues local-resolver; } | wc -l) ]]
}
waitFor "dnsmasq" dnsListening
waitFor "dbus-daemon" test -S "$TMP/bus/system_bus_socket"
# The first resolver is published globally, the others on the client's link, as systemd-resolved does.
resolved_entries=()
while read -r resolver; do
  resolved_entries+=("$((${#resolved_entries[@]} == 0 ? 0 : 2)):$resolver")
done < <(planValues client-resolver)
ip netns exec "$NET" env DBUS_SYSTEM_BUS_ADDRESS="unix:path=$TMP/bus/system_bus_socket" setpriv --pdeathsig TERM \
  "$FAKE_RESOLVED" "${resolved_entries[@]}" >"$TMP/resolved.out" 2>>"$REPORTS_DIR/dbus.log" &
PIDS+=($!)
waitFor "fake systemd-resolved" grep -q ready "$TMP/resolved.out"
waitFor "world server" test -e "$TMP/world.ready"
if ((LONG_DISTANCE)); then
  waitFor "delay_line" test -e "$TMP/line.ready"
fi
# The proxy resolves the names as the state's resolvers answer them, from their own table.
if ((PROXY_ONLY)); then
  ip netns exec "$NET" setpriv --pdeathsig TERM "$FORWARD_PROXY" "--listen=$NET_ADDR:$PROXY_PORT" \
    "--hosts=$TMP/dns.hosts" >"$REPORTS_DIR/proxy.log" 2>&1 &
  PIDS+=($!)
  proxyListening() { [[ -n $(ip netns exec "$NET" ss -Hltn "sport = :$PROXY_PORT") ]]; }
  waitFor "forward_proxy" proxyListening
fi
for command in "${WORLD_EXECS[@]}"; do
  ip netns exec "$NET" setpriv --pdeathsig TERM sh -c "exec $command" >>"$REPORTS_DIR/world-exec.log" 2>&1 &
  PIDS+=($!)
done

# --- nothing can leave: each namespace holds exactly lo and its end of the pair --------------------

onlyLoopbackAndPair() {  # namespace, veth name, other local interfaces...
  local links
  links=$(ip -n "$1" -o link show | awk -F': ' '{ sub(/@.*/, "", $2); print $2 }' | sort | paste -sd' ')
  [[ $links == "$(printf '%s\n' lo "${@:2}" | sort | paste -sd' ')" ]] || die "namespace $1 tem interfaces inesperadas: $links"
}
if ((VPN_TUNNEL)); then
  # The tunnel has no process behind it: whatever its route would carry goes nowhere.
  onlyLoopbackAndPair "$CLIENT" "$VETH_CLIENT" tun0
else
  onlyLoopbackAndPair "$CLIENT" "$VETH_CLIENT"
fi
onlyLoopbackAndPair "$NET" "$VETH_NET"
if ((LONG_DISTANCE)); then
  onlyLoopbackAndPair "$LINE" "$LINE_CLIENT" "$LINE_NET"
fi
say "cenário: ${SCENARIOS[*]:-healthy} ${WORLD_ARGS[*]}"
if ((LONG_DISTANCE)); then
  queueText=${QUEUE:+$QUEUE ms}
  [[ $QUEUE == *,* ]] && queueText="${QUEUE%,*} ms para o mundo, ${QUEUE#*,} ms para o cliente"
  say "enlace de longa distância, cada sentido: atraso $DELAY ms ± $JITTER ms, perda $LOSS %, taxa $RATE, fila ${queueText:-nenhuma}"
fi
if ((CPU_HOG)); then
  for _ in $(seq "$(nproc)"); do
    ip netns exec "$CLIENT" setpriv --pdeathsig TERM nice -n 19 sh -c 'while :; do :; done' &
    PIDS+=($!)
  done
fi
say "interfaces do namespace $CLIENT:"
ip -n "$CLIENT" -br addr show >&2

# --- the command, only ever inside the client namespace --------------------------------------------

env_args=(SSL_CERT_FILE="$TMP/ca.pem" CURL_CA_BUNDLE="$TMP/ca.pem" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$TMP/bus/system_bus_socket")
if [[ -n $SPEEDTEST_PHASES ]]; then
  [[ $SPEEDTEST_PHASES =~ ^([0-9]+),([0-9]+),([0-9]+)$ ]] || die "--speedtest-phases espera P,D,U em segundos: $SPEEDTEST_PHASES"
  env_args+=(QUORVANE_VELOCIMETRO_PING_DUR="${BASH_REMATCH[1]}" QUORVANE_VELOCIMETRO_DL_DUR="${BASH_REMATCH[2]}"
    QUORVANE_VELOCIMETRO_UL_DUR="${BASH_REMATCH[3]}")
fi
if ((PROXY_ONLY)); then
  env_args+=(https_proxy="http://$NET_ADDR:$PROXY_PORT" http_proxy="http://$NET_ADDR:$PROXY_PORT")
fi
# Run in the background and wait, so that a signal to this script is handled at once rather than
# when the command ends; the command keeps this script's standard input all the same.
exec 3<&0
ip netns exec "$CLIENT" env -u http_proxy -u https_proxy -u HTTP_PROXY -u HTTPS_PROXY -u all_proxy -u ALL_PROXY \
  "${env_args[@]}" timeout --kill-after=5 "$TIMEOUT" "$@" <&3 &
COMMAND_PID=$!
set +e
wait "$COMMAND_PID"
status=$?
COMMAND_PID=
set -e
exit "$status"
