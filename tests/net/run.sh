#!/usr/bin/env bash
# The many-hosts scenarios: one id server (lgidd) and many client hosts,
# each a network namespace joined to the others by a bridge in a namespace
# of its own, drawing ids through the library and appending records by
# checked insertion to one database directory in nfs locking mode, with
# faults made by nftables (partitions, loss) and vde2 (delay).  Every
# namespace, device and process made here is removed on the way out, also
# on failure or interruption.  Addresses are those of a private subnet on
# the bridge only, with no route out of it.
#
#   tests/net/run.sh BUILD [SCENARIO...]    (default: all of them)
#
# Prints one line per scenario (net_client check); the exit status is 1
# when any scenario found a fault.  Needs root and network namespaces;
# where they can't be made it says so in one line and exits 0.
set -uo pipefail

BUILD=$(cd "${1:-build}" && pwd) || exit 2
shift || true
SRC=$(cd "$(dirname "$0")/../.." && pwd)
LGIDD=$BUILD/tools/lgidd/lgidd
CLIENT=$BUILD/tests/net/net_client
LGDB=$BUILD/tools/lgdb/lgdb
HOSTS=${NET_HOSTS:-8}
SUBNET=10.77.0          # the bridge's subnet; .1 the server, .2 the second server, .11... the clients
SERVER=$SUBNET.1:7021
SEED=5000               # the orid already in the table: every id drawn must lie above it
TAG=lgn$$               # prefix of every namespace of this run
SW=${TAG}sw             # the namespace that holds the bridges
SRV=${TAG}srv
SRV2=${TAG}srv2
ALL_SCENARIOS="baseline loss delay partition-short partition-long server-kill second-server nfs-writers"

for tool in "$LGIDD" "$CLIENT" "$LGDB"; do
    [ -x "$tool" ] || { echo "check-net: $tool is not built (make build)" >&2; exit 2; }
done
if [ "$(id -u)" -ne 0 ] || ! ip netns add "${TAG}probe" 2>/dev/null; then
    echo "check-net: skipped: this machine does not let us make network namespaces (needs root and ip netns)"
    exit 0
fi
ip netns del "${TAG}probe"
for tool in nft vde_switch wirefilter; do
    command -v "$tool" >/dev/null || { echo "check-net: $tool is missing (bash .ci/deps installs it)" >&2; exit 2; }
done

WORK=$(mktemp -d /tmp/lgnet.XXXXXX)
NAMESPACES=()
GROUPS_MADE=()          # process groups started with setsid (wirefilter pipelines)
FAILED=0

cleanup() {
    trap - EXIT INT TERM
    local ns g p
    # The shell's notes of the jobs killed here say nothing of use.
    exec 3>&2 2>/dev/null
    for g in "${GROUPS_MADE[@]}"; do kill -KILL -- "-$g" 2>/dev/null; done
    # Whatever still runs in our namespaces is ours: the server, clients,
    # vde_switch.
    for ns in "${NAMESPACES[@]}"; do
        for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
    done
    wait 2>/dev/null
    for ns in "${NAMESPACES[@]}"; do ip netns del "$ns" 2>/dev/null; done
    if [ -n "${NET_KEEP:-}" ]; then echo "check-net: kept $WORK" >&3; else rm -rf "$WORK"; fi
}
trap cleanup EXIT
trap 'echo "check-net: interrupted" >&2; exit 130' INT TERM

# (Not for what runs in the background: $! would be the subshell's pid, and
# killing it would leave the program running.)
in_ns() { local ns=$1; shift; ip netns exec "$ns" "$@"; }

# The bridge namespace and one host: its end of a veth pair is eth0 with
# address SUBNET.N and a fixed MAC, the other end on bridge br0.
make_switch() {
    ip netns add "$SW" && NAMESPACES+=("$SW")
    ip -n "$SW" link set lo up
    ip -n "$SW" link add br0 type bridge
    ip -n "$SW" link set br0 up
}
make_host() {
    local ns=$1 n=$2
    ip netns add "$ns" && NAMESPACES+=("$ns")
    ip -n "$ns" link set lo up
    ip -n "$SW" link add "p$n" type veth peer name eth0 netns "$ns"
    ip -n "$ns" link set eth0 address "$(printf '02:4c:47:00:00:%02x' "$n")"
    ip -n "$ns" addr add "$SUBNET.$n/24" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$SW" link set "p$n" master br0 up
}
CLIENT_NS=()
CLIENT_N=()
make_network() {
    make_switch
    make_host "$SRV" 1
    make_host "$SRV2" 2
    local i
    for ((i = 1; i <= HOSTS; i++)); do
        CLIENT_NS+=("${TAG}c$i")
        CLIENT_N+=($((10 + i)))
        make_host "${TAG}c$i" $((10 + i))
    done
    # Static neighbours: no ARP traffic to lose or delay.
    local all=("$SRV:1" "$SRV2:2") a b
    for ((i = 0; i < HOSTS; i++)); do all+=("${CLIENT_NS[$i]}:${CLIENT_N[$i]}"); done
    for a in "${all[@]}"; do
        for b in "${all[@]}"; do
            [ "$a" = "$b" ] && continue
            ip -n "${a%%:*}" neigh replace "$SUBNET.${b##*:}" lladdr "$(printf '02:4c:47:00:00:%02x' "${b##*:}")" \
                dev eth0 nud permanent
        done
    done
    # The bridge's hosts reach one another.
    in_ns "${CLIENT_NS[0]}" ping -c 1 -W 2 "$SUBNET.1" >/dev/null ||
        { echo "check-net: the test network does not carry packets" >&2; exit 1; }
}

# A fresh database directory for a scenario: the descriptor in nfs
# locking mode and one origin with orid SEED.
DB=
SCEN=
new_database() {
    SCEN=$1
    mkdir -p "$WORK/$SCEN"
    DB=$WORK/$SCEN/db
    printf '#\nschema css3.0\ndblocks nfs\n' >"$DB"
    env DBIDSERVER="$SERVER" "$CLIENT" seed "$DB" "$SEED" || { echo "check-net: can't seed $DB" >&2; exit 1; }
}
export SCHEMA_DIR=$SRC/schemas
# The server opens the database too, and nfs locking asks for an id server.
export DBIDSERVER=$SERVER
unset DBLOCKS

SERVER_PID=
start_server() {
    rm -f "$WORK/$SCEN/ready"
    ip netns exec "$SRV" "$LGIDD" -l "$SERVER" -c "$DB.idcounters" -r "$WORK/$SCEN/ready" "$DB" \
        </dev/null 2>>"$WORK/$SCEN/lgidd.log" &
    SERVER_PID=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$WORK/$SCEN/ready" ] && return 0
        kill -0 "$SERVER_PID" 2>/dev/null || break
        sleep 0.1
    done
    echo "check-net: $SCEN: lgidd did not start: $(cat "$WORK/$SCEN/lgidd.log")" >&2
    exit 1
}
stop_server() { kill -KILL "$SERVER_PID" 2>/dev/null; wait "$SERVER_PID" 2>/dev/null; }

# Client i (0-based) of the scenario, in its namespace, with the settings
# in CLIENT_ENV: run mode, COUNT records for at most SECONDS.
CLIENT_ENV=()
declare -A PID_OF
start_client() {
    local i=$1 count=$2 seconds=$3 shared=$4 run=${5:-0}
    ip netns exec "${CLIENT_NS[$i]}" env DBIDSERVER="$SERVER" "${CLIENT_ENV[@]}" \
        "$CLIENT" run "$DB" $((i + 1)) "$count" "$seconds" "$shared" \
        </dev/null >"$WORK/$SCEN/log.$i.$run" 2>"$WORK/$SCEN/err.$i.$run" &
    PID_OF[$i]=$!
}
# Waits for client i at most limit seconds; its exit status, or 124 when it
# had to be killed (a hang).
wait_client() {
    local i=$1 limit=$2 pid=${PID_OF[$1]} t=0
    while kill -0 "$pid" 2>/dev/null && ((t < limit * 10)); do sleep 0.1; t=$((t + 1)); done
    if kill -0 "$pid" 2>/dev/null; then
        kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
        return 124
    fi
    wait "$pid"
}

fail() { echo "check-net: $SCEN: $*" >&2; FAILED=1; }

START=0
begin() { START=$(date +%s.%N); }
report() {
    local secs
    secs=$(awk -v a="$(date +%s.%N)" -v b="$START" 'BEGIN{print a-b}')
    "$CLIENT" check "$DB" "$SCEN" "$SEED" "${1:-$secs}" "$WORK/$SCEN"/log.* 2>"$WORK/$SCEN/check.err" ||
        { fail "the check found faults:"; head -20 "$WORK/$SCEN/check.err" >&2; }
    START=0
}
# All clients started with the same arguments; then each waited for, a
# client that does not exit 0 within limit seconds being a fault.
run_all_clients() {
    local count=$1 seconds=$2 i
    for ((i = 0; i < HOSTS; i++)); do start_client "$i" "$count" "$seconds" 0; done
}
wait_all_clients() {
    local limit=$1 i rc
    for ((i = 0; i < HOSTS; i++)); do
        wait_client "$i" "$limit"
        rc=$?
        [ "$rc" -eq 0 ] || fail "client $((i + 1)) ended with status $rc: $(tail -3 "$WORK/$SCEN/err.$i.0")"
    done
}

# nftables: drop a share of a client's packets both ways (100 for a
# partition), and take the rules away again.
nft_drop() {
    local ns=$1 percent=$2 rule
    if [ "$percent" -ge 100 ]; then rule="drop"; else rule="numgen random mod 100 < $percent drop"; fi
    in_ns "$ns" nft -f - <<EOF
table inet lgfault {
    chain in { type filter hook input priority 0; policy accept; $rule; }
    chain out { type filter hook output priority 0; policy accept; $rule; }
}
EOF
}
nft_heal() { in_ns "$1" nft delete table inet lgfault; }

# vde2: the server's link moved from br0 to a bridge of its own with tap
# A; A on a vde hub, the hub joined by wirefilter to tap B on br0, with
# delay ms+jitter both ways.
delay_server_link() {
    local ms=$1 jitter=$2 dir=$WORK/vde
    mkdir -p "$dir"
    ip -n "$SW" link add brs type bridge
    ip -n "$SW" link set brs up
    ip -n "$SW" link set p1 nomaster
    ip -n "$SW" link set p1 master brs
    ip -n "$SW" tuntap add tapa mode tap
    ip -n "$SW" tuntap add tapb mode tap
    ip -n "$SW" link set tapa master brs up
    ip -n "$SW" link set tapb master br0 up
    in_ns "$SW" vde_switch --daemon --hub --tap tapa --sock "$dir/sw" --pidfile "$dir/sw.pid" \
        </dev/null >"$dir/switch.log" 2>&1
    in_ns "$SW" setsid -f sh -c 'echo $$ >"$1/wf.pgid"; sleep infinity | wirefilter -v "$1/sw:tap://tapb" -d "$2"' \
        sh "$dir" "$ms+$jitter" </dev/null >"$dir/wirefilter.log" 2>&1
    local i
    for ((i = 0; i < 50; i++)); do
        [ -s "$dir/wf.pgid" ] && break
        sleep 0.1
    done
    [ -s "$dir/wf.pgid" ] && GROUPS_MADE+=("$(cat "$dir/wf.pgid")")
    # The link carries packets, slowly.
    for ((i = 0; i < 30; i++)); do
        in_ns "${CLIENT_NS[0]}" ping -c 1 -W 3 "$SUBNET.1" >/dev/null && return 0
    done
    echo "check-net: the delayed link does not carry packets: $(cat "$dir"/*.log)" >&2
    exit 1
}
undelay_server_link() {
    local dir=$WORK/vde
    [ -s "$dir/wf.pgid" ] && kill -KILL -- "-$(cat "$dir/wf.pgid")" 2>/dev/null
    [ -s "$dir/sw.pid" ] && kill -KILL "$(cat "$dir/sw.pid")" 2>/dev/null
    ip -n "$SW" link del tapa 2>/dev/null
    ip -n "$SW" link del tapb 2>/dev/null
    ip -n "$SW" link set p1 nomaster
    ip -n "$SW" link set p1 master br0
    ip -n "$SW" link del brs
}

# ---------------------------------------------------------------- scenarios

scenario_baseline() {
    new_database baseline
    start_server
    CLIENT_ENV=()
    begin
    run_all_clients 200 60
    wait_all_clients 90
    report
    stop_server
}

scenario_loss() {
    new_database loss
    start_server
    local i
    for ((i = 0; i < HOSTS; i++)); do nft_drop "${CLIENT_NS[$i]}" 5; done
    CLIENT_ENV=(DBIDS_RETRY_WAIT=0.5 DBIDS_TIMEOUT=3)
    begin
    run_all_clients 100 60
    wait_all_clients 120
    report
    for ((i = 0; i < HOSTS; i++)); do nft_heal "${CLIENT_NS[$i]}"; done
    stop_server
}

scenario_delay() {
    new_database delay
    start_server
    delay_server_link 125 75
    CLIENT_ENV=()
    begin
    run_all_clients 20 60
    # The round trip to the server while the clients draw: it grows when
    # the processors are busy.
    local rtt
    rtt=$(in_ns "${CLIENT_NS[0]}" ping -c 10 -i 0.3 -W 3 "$SUBNET.1" | tail -1)
    wait_all_clients 120
    report
    echo "  (round trip to the server under load: ${rtt#*= })"
    undelay_server_link
    stop_server
}

# Client 1 cut off for less than its budget, then for longer.  With a wait
# of 0.5 s and a limit of 1 s, an attempt at a host that drops everything
# takes 1 s to time out, then 0.5 s of waiting: twelve take 18 s.
PARTITION_ENV=(DBIDS_RETRY_WAIT=0.5 DBIDS_TIMEOUT=1)
BUDGET=18
scenario_partition-short() {
    new_database partition-short
    start_server
    CLIENT_ENV=("${PARTITION_ENV[@]}")
    begin
    run_all_clients 100000 20
    sleep 3
    nft_drop "${CLIENT_NS[0]}" 100
    sleep 6
    nft_heal "${CLIENT_NS[0]}"
    local before
    before=$(grep -c '^id ' "$WORK/$SCEN/log.0.0")
    wait_all_clients 60
    local after
    after=$(grep -c '^id ' "$WORK/$SCEN/log.0.0")
    [ "$after" -gt "$before" ] || fail "client 1 drew nothing after the partition healed ($before, then $after)"
    report
    awk '$1 == "id" && $3 > w { w = $3 } END { exit !(w >= 5) }' "$WORK/$SCEN/log.0.0" ||
        fail "client 1 never waited through the partition"
    stop_server
}

scenario_partition-long() {
    new_database partition-long
    start_server
    CLIENT_ENV=("${PARTITION_ENV[@]}")
    begin
    run_all_clients 100000 20
    sleep 3
    nft_drop "${CLIENT_NS[0]}" 100
    local cut
    cut=$(date +%s)
    # The client must give up, with the library's message and status 1,
    # within its budget (and some slack for a busy machine), never hang.
    wait_client 0 $((BUDGET + 12))
    local rc=$? took=$(($(date +%s) - cut))
    local expected="dbnextid fails: is dbids server running on '$SERVER'?"
    [ "$rc" -eq 1 ] || fail "client 1 cut off ended with status $rc, not 1"
    grep -qF "$expected" "$WORK/$SCEN/err.0.0" || fail "client 1 did not say: $expected"
    [ "$took" -ge $((BUDGET - 4)) ] || fail "client 1 gave up after ${took}s, before its budget of ${BUDGET}s"
    nft_heal "${CLIENT_NS[0]}"
    # What it waited before it gave up, as measured here: the process
    # ended inside dbnextid and could not say it.
    echo "refused $took" >>"$WORK/$SCEN/log.0.0"
    local i
    for ((i = 1; i < HOSTS; i++)); do
        wait_client "$i" 60 || fail "client $((i + 1)) ended with status $?"
    done
    report
    echo "  (client 1 cut off ended after ${took} s with status $rc)"
    stop_server
}

scenario_server-kill() {
    new_database server-kill
    start_server
    CLIENT_ENV=(DBIDS_RETRY_WAIT=0.5 DBIDS_TIMEOUT=2)
    begin
    run_all_clients 100000 16
    local k
    for k in 1 2 3; do
        sleep 3
        stop_server
        sleep 1
        start_server
    done
    wait_all_clients 60
    report
    stop_server
}

scenario_second-server() {
    new_database second-server
    start_server
    CLIENT_ENV=(DBIDS_RETRY_WAIT=0.5)
    begin
    run_all_clients 100000 8
    sleep 2
    local counters rc
    for counters in "$DB.idcounters" "$WORK/$SCEN/other.idcounters"; do
        ip netns exec "$SRV2" "$LGIDD" -l "$SUBNET.2:7021" -c "$counters" "$DB" </dev/null \
            >/dev/null 2>"$WORK/$SCEN/second.err" &
        local second=$!
        local t=0
        while kill -0 "$second" 2>/dev/null && ((t < 50)); do sleep 0.1; t=$((t + 1)); done
        if kill -0 "$second" 2>/dev/null; then
            kill -KILL "$second"
            fail "a second server of the database started (counters $counters)"
        fi
        wait "$second"
        rc=$?
        [ "$rc" -eq 1 ] || fail "the second server ended with status $rc, not 1"
        grep -q "has an id server already: pid $SERVER_PID on host" "$WORK/$SCEN/second.err" ||
            fail "the second server did not name the first: $(cat "$WORK/$SCEN/second.err")"
    done
    [ ! -e "$WORK/$SCEN/other.idcounters" ] || fail "the refused server made its counter file"
    wait_all_clients 60
    report
    stop_server
}

# Writers in every client namespace add the same keys in turn through the
# nfs lock file: each key by the first to get there, found by the checks of
# all the others.  Some are killed with SIGKILL while they append, and
# started again.
scenario_nfs-writers() {
    new_database nfs-writers
    start_server
    CLIENT_ENV=()
    local keys=400 i k victim inside=0
    local -A run_of
    begin
    for ((i = 0; i < HOSTS; i++)); do start_client "$i" "$keys" 60 1; run_of[$i]=0; done
    for k in 1 2 3 4 5 6; do
        sleep "0.$((RANDOM % 9 + 1))"
        victim=$((RANDOM % HOSTS))
        kill -KILL "${PID_OF[$victim]}" 2>/dev/null
        wait "${PID_OF[$victim]}" 2>/dev/null
        # Killed after drawing its id and before its add answered: inside
        # the add (its lock, remap, check and append) or just before it.
        tail -1 "$WORK/$SCEN/log.$victim.${run_of[$victim]}" | grep -q '^id ' && inside=$((inside + 1))
        start_client "$victim" "$keys" 60 1 "$k"
        run_of[$victim]=$k
    done
    for ((i = 0; i < HOSTS; i++)); do
        wait_client "$i" 90 || fail "writer $((i + 1)) ended with status $?"
    done
    report
    local seen
    seen=$(cat "$WORK/$SCEN"/log.* | grep -c '^seen ')
    [ "$seen" -gt 0 ] || fail "no writer's check ever found another writer's record"
    # Every key is in the table once: the last writers swept all of them.
    local held
    held=$(cat "$WORK/$SCEN"/log.* | awk '$1 == "ack" { a[$4] = 1 } $1 == "seen" { a[$3] = 1 } END { print length(a) }')
    [ "$held" -eq "$keys" ] || fail "only $held of $keys keys were added or found"
    "$LGDB" verify "$DB" origin >"$WORK/$SCEN/verify.out" 2>&1 ||
        fail "lgdb verify found faults: $(head -5 "$WORK/$SCEN/verify.out")"
    echo "  ($seen checks found another writer's record; $inside of 6 kills between an id and its add's answer;" \
        "lgdb verify: $(tail -1 "$WORK/$SCEN/verify.out"))"
    stop_server
}

# ---------------------------------------------------------------- main

make_network
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && read -r -a wanted <<<"$ALL_SCENARIOS"
passed=0
failed=0
for s in "${wanted[@]}"; do
    FAILED=0
    case " $ALL_SCENARIOS " in
        *" $s "*) "scenario_$s" ;;
        *) echo "check-net: no scenario $s (there are: $ALL_SCENARIOS)" >&2; FAILED=1 ;;
    esac
    if [ "$FAILED" -eq 0 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "check-net: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
