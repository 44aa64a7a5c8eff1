# shellcheck shell=bash
# shellcheck disable=SC2034 # The scripts that source this use its variables.
# Starts the broker, the stand-in service and kor-host on loopback, and ends them with the script.

bin=build/release
topic=/vivova/pux/FBE242B9-B226-4401-A340-36ABD4D753AD/9A6A04EC-D218-4815-8E88-6DC545D492C8/cmd
work=$(mktemp -d)
children=()

# Ends what was started, the last first.
end_children() {
    local i
    trap '' INT TERM HUP
    for ((i = ${#children[@]} - 1; i >= 0; i--)); do
        kill "${children[i]}" 2>/dev/null || true
        wait "${children[i]}" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap end_children EXIT
trap 'exit 130' INT TERM HUP

listens() {
    (: <"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Prints the first port from the given one on that nothing listens on.
free_port() {
    local port=$1
    while listens "$port"; do port=$((port + 1)); done
    echo "$port"
}

# Usage: launch NAME PORT INPUT COMMAND...
# Starts a server and waits until it listens. It writes to $work/NAME.out and $work/NAME.log.
launch() {
    local name=$1 port=$2 input=$3 deadline=$((SECONDS + 20))
    shift 3
    # Out of the terminal's reach, so that Ctrl-C ends the servers in order and not all at once.
    setsid "$@" <"$input" >"$work/$name.out" 2>"$work/$name.log" &
    children+=($!)
    until listens "$port"; do
        if ! kill -0 $! 2>/dev/null || ((SECONDS > deadline)); then
            die "$name did not start: $(cat "$work/$name.log")"
        fi
        sleep 0.05
    done
}

start_broker() {
    broker_port=$(free_port 21883)
    printf '%s\n' "listener $broker_port 127.0.0.1" 'allow_anonymous true' 'set_tcp_nodelay true' \
        >"$work/mosquitto.conf"
    launch broker "$broker_port" /dev/null /usr/sbin/mosquitto -c "$work/mosquitto.conf"
}

start_service() {
    service_port=$(free_port 29000)
    launch service "$service_port" /dev/null "$bin/pux-service" --port "$service_port"
}

# Usage: start_host NAME MODULE INPUT [OPTION...]
# Sets host_pid, and api to the URL that an API's name is added to.
start_host() {
    local name=$1 module=$2 input=$3 port
    shift 3
    port=${http_port:-$(free_port 28080)}
    ! listens "$port" || die "port $port is in use"
    launch "$name" "$port" "$input" "$bin/kor-host" --plugin "$module" --http-port "$port" \
        --service-host "${service_host:-127.0.0.1}" --service-port "$service_port" "$@"
    host_pid=$!
    api=http://127.0.0.1:$port/index/api/pux
}
