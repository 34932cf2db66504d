# Sourced by the tests of the install and the package. Each check reports its own failure and
# the rest still run (so they run without set -e); finish ends the test with all of them.

failures=0
check() { # check STATUS MESSAGE
  if [[ $1 -ne 0 ]]; then
    echo "FAIL: $2" >&2
    failures=$((failures + 1))
  fi
}

finish() { # finish MESSAGE: said when every check passed
  if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1"
}

# A loopback port nothing listens on: where the app looks for a gateway of the learner's, so it
# finds none and starts the one installed beside it. Drawn from below the kernel's ephemeral
# range, so that no other connection or port-0 server on the machine is handed it meanwhile.
free_port() {
  python3 - <<'PY'
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
start = max(1024, low - 12000)
for port in [random.randrange(start, low) for _ in range(200) if start < low] + [0]:
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        print(s.getsockname()[1])
        break
    except OSError:
        pass
    finally:
        s.close()
PY
}

# begin_lesson COMMAND WORK: COMMAND (an installed nolby, as its desktop entry runs it) begins a
# lesson headless in a fresh home under WORK: it finds its fonts and prompts, starts the gateway
# installed beside it and writes the demo tutor's reply, which the notebook file holds.
begin_lesson() {
  local command=$1 work=$2 home=$2/home port status
  mkdir -p "$home/data" "$home/config" "$home/runtime"
  chmod 700 "$home/runtime"
  port=$(free_port)
  env -u NOLBY_API -u ANTHROPIC_API_KEY -u NOLBY_RESOURCES HOME="$home" XDG_DATA_HOME="$home/data" \
    XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=offscreen \
    timeout 120 "$command" --learn "What is a fraction?" -gateway-at "http://127.0.0.1:$port/" \
    -screenshot "$work/lesson.png" >"$work/app.log" 2>&1
  status=$?
  check $status "the installed app ended with $status: $(cat "$work/app.log")"
  [[ -s $work/lesson.png ]]
  check $? "the installed app wrote no lesson"
  grep -q '"block"' "$home"/data/app.nolby.Nolby/Notebooks/*.json 2>/dev/null
  check $? "the lesson holds no reply of the tutor"
}

# entry_command ENTRY: the command the desktop entry runs, as a launcher reads its first Exec
# (one quoted word).
entry_command() {
  local line
  line=$(grep -m1 '^Exec=' "$1")
  line=${line#Exec=}
  line=${line#\"}
  echo "${line%\"}"
}

# check_entry ENTRY COMMAND: the desktop entry runs COMMAND, its Learn action runs COMMAND
# --learn, and it names the theme's icon.
check_entry() {
  local entry=$1 command=$2 first
  first=$(grep -m1 '^Exec=' "$entry")
  [[ $first == "Exec=\"$command\"" ]]
  check $? "the entry's Exec is not the installed command $command: $first"
  grep -qx "Exec=\"$command\" --learn" "$entry"
  check $? "the Learn action does not run the installed command with --learn: $(cat "$entry")"
  grep -qx 'Icon=nolby' "$entry"
  check $? "the entry's icon is not the theme's nolby: $(cat "$entry")"
}
