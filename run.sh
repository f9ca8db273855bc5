#!/bin/sh
# Runs the remote-control executive on the demonstration chassis, hosted by
# the platform application stand-in.
#
#   printf '*IDN?\nSYST:ERR?\n' | ./run.sh     program messages from standard input
#   ./run.sh --serial /dev/ttyUSB0             serve a serial line (RS-232)
#   ./run.sh --serve [--remote-access]         serve the clients of other processes
#                                              (and, remote access on, of other machines)
#   ./run.sh --client [--remote HOST[:PORT] [--secret FILE]]
#                                              the client program, to a served executive
#   ./run.sh --hardware                        installs the hardware access service and
#                                              runs its client quor-hardware: lists the
#                                              chassis, reserves a module, a second client
#                                              is refused, the module is released
#   ./run.sh --hardware --portable             the same on the portable chassis, and
#                                              quor-hardware power prints its mains and
#                                              batteries
#   ./run.sh --hardware stop                   stops the hardware access service
#   ./run.sh --pmd                             runs the PMD analyser (quor-pmd) at the
#                                              chassis' PMD location 0.0.2.0, then three
#                                              scans: whole (plot in $QUOR_ROOT/pmd),
#                                              cancelled, and with its module pulled
#   ./run.sh --module-link                     starts the simulated module quor-module-peer
#                                              on a free loopback address and runs
#                                              quor-module link: the probe, the session, the
#                                              module's inventory, 100 time synchronisations,
#                                              the logout
#   ./run.sh --module                          the transport module at 0.0.1.0 over the
#                                              platform transport: the firmware settings
#                                              and signed demonstration images, then
#                                              quor-module --location 0.0.1.0 inventory
#                                              and firmware auto twice (written, then up
#                                              to date)
#   ./run.sh --module console                  the module link's debug console on
#                                              127.0.0.1 port 1024 until Ctrl-C
#   ./run.sh --loss-test                       registers the optical loss test set's server and
#                                              its module controller stand-in and runs
#                                              quor-loss-test: initialisation, state, module
#                                              information, power, saved stream, removal
#   ./run.sh --relay                           registers the automation relay Uvarin, connects
#                                              a responder (quor-relay respond), sends three
#                                              commands through the relay (quor-relay send) and
#                                              shows Uvarin ending after its idle time
#   ./run.sh --transport ip                    starts quor-module-peer on a free loopback
#                                              address and runs quor-pirrow ip on it: the
#                                              transport instrument over the module link,
#                                              held until it is ready
#   ./run.sh --transport location              installs the hardware access service as
#                                              --hardware does, starts quor-module-peer on a
#                                              free loopback address behind the module's host
#                                              interface and runs quor-pirrow location
#                                              0 0 1 0: the
#                                              instrument reserves the module, passes the
#                                              firmware check over the platform transport
#                                              and is held once ready; meanwhile
#                                              quor-hardware shows the module reserved and
#                                              a second reservation is refused
#   ./run.sh --transport tree                  runs quor-pirrow demo tree: the test tree of a
#                                              demo instrument through its test configuration
#                                              (keys, a BNC interface, its paths and children,
#                                              saved, cleared, restored; then an STM-16 with
#                                              an AU-4, TU-12 and E1, a group of AU-3v, saved
#                                              and restored again)
#   ./run.sh --transport sections              runs quor-pirrow sections: the instrument over
#                                              a module peer with its error performance
#                                              module, the section layers mounted for an
#                                              STM-16: key counts, J0/Z0, K1/K2 and the
#                                              G.829 near-end counters
#   ./run.sh --transport sdt                   runs quor-pirrow sdt: the same instrument, its
#                                              tree given an STM-16 receive line with a pattern
#                                              payload: the first service disruption receiver's
#                                              layers, triggers and reported disruptions
#   ./run.sh --transport pdh                   runs quor-pirrow pdh: the same with an E4, its
#                                              E3 and E2, and a DS3 carrying a DS1, coupled:
#                                              key counts, framings, alarm and error types,
#                                              the coupled copies, triggers, LOF and the
#                                              masked spare bits;
#                                              then the E1 of a TU-12 and the DS1 of a TU-11:
#                                              key counts, E1 types and Sa mask by framing,
#                                              E1 triggers, the second E1 receiver by test
#                                              mode and the DS1 CRC-6 rate maximum
#   ./run.sh --transport optical               runs quor-pirrow optical: the same with an STM-16
#                                              on the optical connector: the laser cut-off with
#                                              the peer's SFP and after it announces STM-4 alone
#   ./run.sh --transport vcat                  runs quor-pirrow vcat: the same with a group of
#                                              three AU-4 members of an STM-16 in both
#                                              directions carrying a GFP client: designation,
#                                              members, names, indicators, path labels, a
#                                              refused apply
#   ./run.sh --transport pattern               runs quor-pirrow pattern: the same, its tree
#                                              given an STM-16 with a pattern payload on an
#                                              AU-4: the pattern keys, offered patterns, user
#                                              pattern 3, the receiver's triggers and G.821
#   ./run.sh --transport gfp                   runs quor-pirrow gfp: the same, its tree given
#                                              an STM-16 with an AU-4 carrying GFP over the
#                                              external Ethernet interface: key counts, the
#                                              channel's error types and the adapter's
#                                              largest packet as ExtensionMode changes, the
#                                              data frames' UPI and a reported counter
#   ./run.sh --transport physical              runs quor-pirrow physical: the same, its external
#                                              timing receive types before and after the
#                                              transmitter takes DS1, then its tree given the
#                                              first Bantam connector carrying a DS1: codings,
#                                              LBOs, the EXZ cap, triggers and a frequency
#   ./run.sh --transport paths                 runs quor-pirrow paths: the same with an STM-16
#                                              of the tree, a TU-12 with an E1 in its first
#                                              AU-4 and a TU-3 with an E3 in its second: the
#                                              path layers' keys, labels and caps, a J2 trace,
#                                              AIS and a pointer update from the peer, and a
#                                              pointer increment sent
#   ./run.sh --test-case [--demo | --power-cut]
#                                              runs quor-test-run: a test on the transport
#                                              server over a simulated module in its process
#                                              (--demo: without one), mounted, started, fed
#                                              the module's log records and stopped, its
#                                              state walk printed; then quor-eventlog prints
#                                              the test's log and writes its plot to
#                                              $QUOR_ROOT/logs/eventlog.svg. --power-cut
#                                              kills the running program with SIGKILL once
#                                              its test is saved and starts it again: the
#                                              restore, the restart, the "PowerFailure" alarm
#   ./run.sh --config-utility                  serves as --serve does, then starts the
#                                              configuration utility Bayorin against it
#                                              (headless: offscreen, with screenshots)
#   ./run.sh --automation [--keep-going] [SCRIPT]
#                                              runs quor-automation over the registered
#                                              servers: each line of SCRIPT (or of standard
#                                              input) a call by name through IDispatch,
#                                              each answer a line
#   ./run.sh --automation --module-peer [--keep-going] [SCRIPT]
#                                              the same with quor-module-peer started on a
#                                              free loopback address as --transport ip does:
#                                              the script's "/IP:127.0.0.1" is that simulated
#                                              module, which mounts, starts and stops its
#                                              tests and measures what they inject
#   ./run.sh --reset MODE...                   the same, with the demonstration settings
#                                              file written anew
#
# It builds only what its mode runs (tests and benchmarks are ./test.sh's
# and the bench preset's); QUOR_BUILD names a build tree that is already
# built, which is then used as it is. The settings file of the executive
# is written only when it is missing (or with --reset), so that a user's
# edits stay; each mode sets only its communication type in it.
#
# The build, the set-up and every message of the set-up go to standard
# error; standard output carries only the responses. The machine root is
# QUOR_ROOT (default ~/.local/share/quor).
set -eu
invoked_from=$(pwd)
cd "$(dirname "$0")"
# from_caller PATH: PATH as the caller meant it: a relative one is taken from
# the folder the script was called from, not from the script's own folder,
# where the script works.
from_caller() { case $1 in /*) printf '%s\n' "$1" ;; *) printf '%s\n' "$invoked_from/$1" ;; esac; }

# Ctrl-C or a stop ends every mode the same way: it says so and leaves
# through the EXIT trap, which ends what the mode started (the serving modes
# stop through their own stop, which ends the platform first). A stop that
# comes while a program is being started in the background is held until
# the program's process is known (defer_stops ... started VAR), so that the
# clean-up never misses a process, whatever the moment of the stop.
stop_with=stopped
stopped() { echo "stopping" >&2; exit 130; }
starting=
stop_asked=
# A hang-up (the terminal closed) stops too: the module peer, in a session of
# its own, does not get it.
trap 'if [ -n "$starting" ]; then stop_asked=1; else $stop_with; fi' HUP INT TERM
defer_stops() { starting=1; }
started() {
  eval "$1=\$!"
  starting=
  [ -z "$stop_asked" ] || $stop_with
}
# What the EXIT trap ends: the held program (its input closed, then waited
# for, as release_held does) before the module peer it may still talk to.
holder=
peer=
pipe=
leave() {
  [ -z "$pipe" ] || rm -f "$pipe"
  if [ -n "$holder" ]; then
    exec 3>&-
    wait "$holder" 2>/dev/null || true
    rm -f "$said"
  fi
  if [ -n "$peer" ]; then
    kill "$peer" 2>/dev/null || true
    wait "$peer" 2>/dev/null || true
    tail -n +2 "$peer_said" 2>/dev/null || true
  fi
}
trap leave EXIT
# A mode's last program runs in the foreground rather than in the script's
# place, so that Ctrl-C, which ends it, reaches that trap too.
run_last() { "$@"; exit $?; }

help=$(cat <<'EOF'
usage: ./run.sh [--reset] [MODE]   (the build, set-up and messages go to standard error)
  (no mode)                        each line of standard input a program message to the executive
  --serial DEVICE                  the executive over a serial line (RS-232) on DEVICE
  --serve [--remote-access]        the executive for clients of other processes (and machines)
  --client [--remote HOST[:PORT] [--secret FILE]]  the client of a served executive
  --hardware [--portable | stop]   the hardware access service and its client (or stop it)
  --module-link                    the module link to the simulated module
  --module [console]               the transport module's inventory and firmware (or its console)
  --loss-test                      the optical loss test set
  --relay                          the automation relay with a responder and three commands
  --transport ip|location|tree|sections|sdt|pdh|optical|vcat|pattern|gfp|physical|paths  the
                                   transport instrument: over the module link, at a chassis location,
                                   its test tree, its section layers, its service disruption receiver,
                                   its PDH layers, its laser cut-off, a concatenation group, its
                                   patterns, its GFP layers, its physical interfaces or its paths
  --test-case [--demo | --power-cut]  a test run with its log and plot (or a power cut)
  --config-utility                 the configuration utility against a served executive
  --pmd                            the PMD analyser's scans
  --automation [--module-peer] [--keep-going] [SCRIPT]  calls by name through IDispatch
                                   (quor-automation); --module-peer: against the simulated module
  --reset                          writes the demonstration settings file anew first
Example: printf '*IDN?\n' | ./run.sh
EOF
)
# refuse_argument WHAT: a wrong argument of the mode named, with the mode's
# own form (its line of the help).
refuse_argument() {
  form=$(printf '%s\n' "$help" | sed -n "s/^  \($mode_option\( [^ ][^ ]*\)*\)  .*/\1/p")
  echo "$0 $mode_option: $1; usage: $0 [--reset] $form" >&2
  exit 2
}

reset=
if [ "${1:-}" = --reset ]; then reset=1; shift; fi
serial=
mode=input
chassis=DemoChassis.xml
mode_option=${1:-}
next=${2:-}
# The arguments the mode takes (after its option); any left is named.
used=1
case $mode_option in
  --serial)
    [ $# -ge 2 ] || refuse_argument "DEVICE is missing"
    mode=serial; serial=$(from_caller "$2"); used=2 ;;
  --serve)
    mode=serve
    [ "$next" != --remote-access ] || { mode=serve-remote; used=2; } ;;
  --client) mode=client ;;  # the rest is the client's
  --hardware)
    mode=hardware
    case $next in
      stop) mode=hardware-stop; used=2 ;;
      --portable) chassis=PortableChassis.xml; used=2 ;;
    esac ;;
  --module-link) mode=module-link ;;
  --module)
    mode=module
    [ "$next" != console ] || { mode=module-console; used=2; } ;;
  --loss-test) mode=loss-test ;;
  --relay) mode=relay ;;
  --transport)
    case $next in
      ip | location | tree | sections | sdt | pdh | optical | vcat | pattern | gfp | physical | paths)
        mode=transport-$next; used=2 ;;
      "") refuse_argument "an argument is missing" ;;
    esac ;;
  --test-case)
    mode=test-case
    case $next in --demo | --power-cut) mode=test-case-${next#--}; used=2 ;; esac ;;
  --config-utility) mode=config-utility ;;
  --pmd) mode=pmd ;;
  --automation)
    # In any order: --module-peer, quor-automation's --keep-going and SCRIPT.
    mode=automation; keep_going=; script=
    shift
    for argument in "$@"; do
      case $argument in
        --module-peer) mode=automation-peer ;;
        --keep-going) keep_going=--keep-going ;;
        -*) refuse_argument "unknown argument $argument" ;;
        *)
          [ -z "$script" ] || refuse_argument "a second SCRIPT $argument"
          script=$(from_caller "$argument") ;;
      esac
    done
    used=$# ;;
  --help | -h) printf '%s\n' "$help"; exit 0 ;;
  "") used=0 ;;
  *) echo "$0: $mode_option is not a mode; usage: $0 [--reset] [MODE]; $0 --help lists the modes" >&2; exit 2 ;;
esac
shift $used
[ "$mode" = client ] || [ $# -eq 0 ] || refuse_argument "unknown argument $1"
# The serial line, before anything is built: there, open to this user, and a
# terminal (a serial device or a pseudo-terminal). stty opens it without
# waiting for a carrier and fails on anything that is not a terminal.
if [ -n "$serial" ]; then
  [ -e "$serial" ] || { echo "No such device: $serial" >&2; exit 1; }
  [ -r "$serial" ] && [ -w "$serial" ] ||
    { echo "The serial line $serial cannot be read and written by this user" >&2; exit 1; }
  stty -F "$serial" >/dev/null 2>&1 ||
    { echo "The serial line $serial is not a terminal: name a serial device or a pseudo-terminal" >&2; exit 1; }
fi

. scripts/run-targets
targets=$(run_targets $mode)
modules=$run_modules
[ "$mode" != config-utility ] || modules="$modules $run_gui_modules"

if [ -n "${QUOR_BUILD:-}" ]; then
  build=$(from_caller "$QUOR_BUILD")
else
  build=$(pwd)/build/release
  # The packages are checked again only when their list changed.
  installed=$build/.packages-installed
  [ "$installed" -nt scripts/packages.txt ] || scripts/install-deps </dev/null >&2
  built=$build/.run-built-$mode
  if [ ! -x "$build/bin/quor-regsvr" ]; then
    echo "building (first run only)…" >&2
  elif [ ! -e "$built" ]; then
    echo "building what this mode runs (its first run only)…" >&2
  fi
  [ -f "$build/build.ninja" ] || cmake --preset release </dev/null >&2
  # Built for this mode, and no source file newer since: nothing to ask ninja.
  if [ ! -e "$built" ] ||
     [ -n "$(find . -path ./build -prune -o -path ./.git -prune -o -type f -newer "$built" -print -quit)" ]; then
    # shellcheck disable=SC2086
    cmake --build --preset release --target $targets </dev/null >&2
    touch "$built"
  fi
  touch "$installed"
fi
QUOR_ROOT=${QUOR_ROOT:-${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}/.local/share/quor}
QUOR_ROOT=$(from_caller "$QUOR_ROOT")
QUOR_MODULE_DIR=$build/lib
export QUOR_ROOT QUOR_MODULE_DIR
if [ -e "$QUOR_ROOT" ] && [ ! -d "$QUOR_ROOT" ]; then
  echo "The machine root $QUOR_ROOT is not a folder: set QUOR_ROOT to a folder, or to one to be made" >&2
  exit 1
fi
mkdir -p -m 0700 "$QUOR_ROOT" 2>/dev/null ||
  { echo "The machine root $QUOR_ROOT cannot be made (a folder on its way is missing rights, or is a file): set QUOR_ROOT to another folder" >&2; exit 1; }
echo "Machine root: $QUOR_ROOT" >&2
# refuse_unless_file PATH WHAT REMEDY: PATH, where there is something, must
# be a regular file (or a link to one). A folder, a FIFO or a device there
# is refused by its name before anything reads or writes it: a read of a
# FIFO would wait for ever, and of a device such as /dev/zero never end.
refuse_unless_file() {
  if [ -d "$1" ]; then
    echo "$2 $1 is a folder, not a file: $3" >&2
    exit 1
  elif [ -e "$1" ] && [ ! -f "$1" ]; then
    echo "$2 $1 is not a regular file (a FIFO, a device or a link to one): $3" >&2
    exit 1
  fi
}
refuse_unless_file "$QUOR_ROOT/logs/EventLog.log" "The event log" \
  "remove it, and the programs write the log there anew"

# pipe_on R W: a pipe on this shell's descriptors R (its read end) and W
# (its write end), made of a FIFO removed once open. The FIFO is opened for
# reading and writing first, so that neither end's open waits for the
# other: no process, this shell or a program it starts, is ever left
# waiting in an open, whatever the moment of a stop.
pipe_on() {
  mkdir -p "$QUOR_ROOT/run"
  pipe=$QUOR_ROOT/run/pipe.$$
  rm -f "$pipe"
  mkfifo -m 600 "$pipe"
  eval "exec 9<>\"\$pipe\" $1<\"\$pipe\" $2>\"\$pipe\" 9>&-"
  rm -f "$pipe"
  pipe=
}
# hold COMMAND...: runs COMMAND in the background, its output in $said and
# its standard input the pipe whose write end is descriptor 3 of this
# script, so that release_held (closing it) ends the program; $holder is
# its process. held_until PATTERN waits (30 s at most) for a line of its
# output that matches PATTERN, and fails, showing the output, when the
# program ends first.
hold() {
  said=$QUOR_ROOT/run/held.txt
  rm -f "$said"
  pipe_on 4 3
  defer_stops
  "$@" <&4 >"$said" 3>&- 4<&- &
  started holder
  exec 4<&-
}
held_until() {
  tries=0
  until grep -q "$1" "$said" 2>/dev/null; do
    kill -0 $holder 2>/dev/null && [ $tries -lt 300 ] || { cat "$said"; return 1; }
    tries=$((tries + 1))
    sleep 0.1
  done
}
release_held() {
  exec 3>&-
  status=0
  wait $holder || status=$?
  holder=
  return $status
}

# The client program talks to the executive that a --serve run serves in
# the same machine root (or, with --remote, to another machine's). It runs
# in the caller's folder, where a relative --secret FILE is.
if [ "$mode" = client ]; then
  cd "$invoked_from"
  run_last "$build/bin/quor-scpi" "$@"
fi
# The simulated module on the loopback; it stops when the script ends.
# start_module_peer: the simulated module on a loopback address whose port
# 1024 is free (another program may hold 127.0.0.1's), once it listens (30 s
# at most), in $peer_address; its last words come when the script ends.
start_module_peer() {
  mkdir -p "$QUOR_ROOT/run"
  peer_said=$QUOR_ROOT/run/peer.txt
  : >"$peer_said"  # an earlier run's "listens on" must not be read as this one's
  # In a session of its own, so that Ctrl-C, which reaches the programs
  # that talk to it, does not end it before them: the script ends it last.
  defer_stops
  setsid "$build/bin/quor-module-peer" --address free --config "$(pwd)/data/ModulePeer.xml" </dev/null >"$peer_said" &
  started peer
  tries=0
  until grep -q "listens on" "$peer_said" 2>/dev/null; do
    kill -0 $peer 2>/dev/null && [ $tries -lt 300 ] || { echo "The module peer did not start" >&2; exit 1; }
    tries=$((tries + 1))
    sleep 0.1
  done
  cat "$peer_said"
  peer_address=$(sed -n 's/.* listens on \([0-9.]*\):1024$/\1/p' "$peer_said")
}
# The module link: the host's side against the simulated module.
if [ "$mode" = module-link ]; then
  start_module_peer
  "$build/bin/quor-module" link "$peer_address" </dev/null
  exit $?
fi
# A test run on the transport server in one process (quor-test-run), held
# (its input open on descriptor 3) until the viewer has read the log:
# an orderly shutdown deletes the test's files. Its configuration folder is
# C:\Quor\Config, so that the log lies in its Pirrow folder and the saved
# test in DirovAduZizerode. The power cut saves on a shorter rhythm (pass
# 100 ms, 1 s quiet, 6 s at most).
if [ "${mode#test-case}" != "$mode" ]; then
  shell_key='HKLM\SOFTWARE\QUOR\Shell\1.0'
  "$build/bin/quor-reg" query "$shell_key" ConfigPath >/dev/null 2>&1 ||
    "$build/bin/quor-reg" add "$shell_key" ConfigPath 'C:\Quor\Config' </dev/null
  mkdir -p "$QUOR_ROOT/C/Quor/Config" "$QUOR_ROOT/logs" "$QUOR_ROOT/run"
  rhythm="--pass 100 --quiet 1000 --limit 6000"
  case $mode in
    test-case-demo) hold "$build/bin/quor-test-run" --demo ;;
    test-case-power-cut)
      # shellcheck disable=SC2086
      hold "$build/bin/quor-test-run" --keep-running $rhythm
      held_until '^saved' || { echo "The test was not saved" >&2; exit 1; }
      cat "$said"
      kill -KILL $holder
      release_held 2>/dev/null || true
      echo "== killed with SIGKILL after the save; started again:"
      # shellcheck disable=SC2086
      hold "$build/bin/quor-test-run" $rhythm ;;
    *) hold "$build/bin/quor-test-run" ;;
  esac
  held_until '^done' || { echo "The test run did not end" >&2; exit 1; }
  cat "$said"
  echo "== quor-eventlog"
  status=0
  "$build/bin/quor-eventlog" --svg "$QUOR_ROOT/logs/eventlog.svg" </dev/null || status=1
  echo "The plot: $QUOR_ROOT/logs/eventlog.svg" >&2
  release_held || status=1
  rm -f "$said"
  exit $status
fi
# The automation relay: its activation by the responder starts Uvarin; the
# responder's input is a pipe that this script holds open until the client
# has sent its commands, and Uvarin ends once nobody has held it for its
# idle time (it withdraws its class, then exits after a second).
if [ "$mode" = relay ]; then
  "$build/bin/Uvarin" -RegServer </dev/null
  hold "$build/bin/quor-relay" respond '*IDN?=Quor Relay Responder'
  held_until connected || { echo "The responder did not connect" >&2; exit 1; }
  echo "Responder connected" >&2
  # SYST:ERR? is a query the responder does not know: its ERROR_QUERY makes
  # the send exit 1, which the demonstration expects.
  "$build/bin/quor-relay" send '*IDN?' 'SYST:ERR?' '*RST' </dev/null || true
  release_held || true
  rm -f "$said"
  echo "Responder stopped; waiting for Uvarin to end" >&2
  published="$QUOR_ROOT/run/com/classes/{EF544F64-E8FA-47B3-8C06-0B4D6DC42C68}"
  start=$(date +%s)
  for _ in $(seq 150); do
    [ -e "$published" ] || break
    sleep 0.1
  done
  [ ! -e "$published" ] || { echo "Uvarin did not end" >&2; exit 1; }
  sleep 1
  echo "Uvarin ended after $(( $(date +%s) - start )) s without clients" >&2
  exit 0
fi
if [ "$mode" = hardware-stop ]; then
  run_last "$build/bin/quor-service-control" stop Ostran
fi

# Every in-process server registers its classes and type libraries itself
# (the configuration store also writes the demonstration store when the
# root has none; the module transport stand-in, Dorvik, is there for the
# hardware access service, which loads it, with the power manager, PowerMng).
# A stamp newer than every module and data file says that this build's
# registrations and files are in the machine root already.
stamp=$QUOR_ROOT/run/registered
mkdir -p "$QUOR_ROOT/run"
if [ "$(cat "$stamp" 2>/dev/null)" != "$build" ] ||
   [ -n "$(find "$build/lib" "$build/bin/quor-install-cmdtrees" data -newer "$stamp" -print -quit)" ]; then
  for module in $modules; do
    # Status 1: the machine root was refused, as the program has said.
    "$build/bin/quor-regsvr" "$build/lib/lib$module.so" >/dev/null </dev/null ||
      { status=$?; [ $status -eq 1 ] || echo "Could not register $module" >&2; exit 1; }
  done
  "$build/bin/quor-install-cmdtrees" </dev/null >&2
  echo "$build" >"$stamp"
fi


# The transport instrument over the module link to the simulated module,
# held until it is ready.
if [ "$mode" = transport-ip ]; then
  start_module_peer
  echo "quor-pirrow ip $peer_address, held until the instrument is ready:" >&2
  hold "$build/bin/quor-pirrow" ip "$peer_address"
  held_until '^InstrumentStateChanged 2' || { echo "The instrument did not become ready" >&2; exit 1; }
  release_held
  cat "$said"
  rm -f "$said"
  exit 0
fi

# The test tree of the demo instrument, walked through its test configuration.
if [ "$mode" = transport-tree ]; then
  echo "quor-pirrow demo tree:" >&2
  run_last "$build/bin/quor-pirrow" demo tree </dev/null
fi

# The section layers of the instrument over a module peer of its own.
if [ "$mode" = transport-sections ]; then
  echo "quor-pirrow sections:" >&2
  run_last "$build/bin/quor-pirrow" sections data/ModulePeer.xml </dev/null
fi

# The first service disruption receiver, on a line of the instrument's tree.
if [ "$mode" = transport-sdt ]; then
  echo "quor-pirrow sdt:" >&2
  run_last "$build/bin/quor-pirrow" sdt data/ModulePeer.xml </dev/null
fi

# The PDH layers of the instrument over a module peer of its own.
if [ "$mode" = transport-pdh ]; then
  echo "quor-pirrow pdh:" >&2
  run_last "$build/bin/quor-pirrow" pdh data/ModulePeer.xml </dev/null
fi

# The optical connector's laser cut-off as the module peer's transceiver changes.
if [ "$mode" = transport-optical ]; then
  echo "quor-pirrow optical:" >&2
  run_last "$build/bin/quor-pirrow" optical data/ModulePeer.xml </dev/null
fi

# A concatenation group and its members over a module peer of their own.
if [ "$mode" = transport-vcat ]; then
  echo "quor-pirrow vcat:" >&2
  run_last "$build/bin/quor-pirrow" vcat data/ModulePeer.xml </dev/null
fi

# The pattern applications and user patterns, on a line of the instrument's tree.
if [ "$mode" = transport-pattern ]; then
  echo "quor-pirrow pattern:" >&2
  run_last "$build/bin/quor-pirrow" pattern data/ModulePeer.xml </dev/null
fi

# The GFP layers, on a line of the instrument's tree, over a module peer of its own.
if [ "$mode" = transport-gfp ]; then
  echo "quor-pirrow gfp:" >&2
  run_last "$build/bin/quor-pirrow" gfp data/ModulePeer.xml </dev/null
fi

# The external timing interface and the first Bantam connector, over a module peer of its own.
if [ "$mode" = transport-physical ]; then
  echo "quor-pirrow physical:" >&2
  run_last "$build/bin/quor-pirrow" physical data/ModulePeer.xml </dev/null
fi

# The path layers of the instrument on an STM-16 of its tree.
if [ "$mode" = transport-paths ]; then
  echo "quor-pirrow paths:" >&2
  run_last "$build/bin/quor-pirrow" paths data/ModulePeer.xml </dev/null
fi

# Calls through IDispatch, a statement a line, over the registrations just
# made: the objects of every registered server are reachable by ProgID.
if [ "$mode" = automation ]; then
  # shellcheck disable=SC2086
  run_last "$build/bin/quor-automation" $keep_going ${script:+"$script"}
fi
# The same with the simulated module on the loopback, started as for
# --transport ip: a script's "/IP:127.0.0.1" names it wherever it listens.
# Its words go to standard error, the script's answers to standard output.
if [ "$mode" = automation-peer ]; then
  [ -z "$script" ] || [ -r "$script" ] || { echo "quor-automation: cannot read the script $script" >&2; exit 2; }
  exec 4>&1 >&2
  start_module_peer
  status=0
  # shellcheck disable=SC2086
  sed -u "s|\"/IP:127\.0\.0\.1\"|\"/IP:$peer_address\"|" ${script:+"$script"} |
    "$build/bin/quor-automation" $keep_going >&4 || status=$?
  exit $status
fi

# The loss test set's client, over the registrations just made.
if [ "$mode" = loss-test ]; then
  run_last "$build/bin/quor-loss-test" </dev/null
fi

# The PMD analyser at its chassis location, over the registered stand-ins:
# the initialisation pass, then three scans of the simulated module (3 s of
# acquisition, 1 s of analysis): a whole one with its plot, one cancelled
# and one whose module is pulled, both at 1 s. The QUOR_PMD_* variables
# shorten the times (the run script's test does).
if [ "$mode" = pmd ]; then
  pmd="$build/bin/quor-pmd"
  times="--acquisition-time ${QUOR_PMD_ACQUISITION_MS:-3000} --analysis-time ${QUOR_PMD_ANALYSIS_MS:-1000}"
  stop=${QUOR_PMD_STOP_MS:-1000}
  "$pmd" 0 0 2 0 </dev/null || exit 1
  echo "== scan DUT-7"
  "$pmd" 0 0 2 0 scan DUT-7 $times --plot "$QUOR_ROOT/pmd/DUT-7.svg" </dev/null || exit 1
  echo "== scan DUT-8, cancelled at $stop ms"
  "$pmd" 0 0 2 0 scan DUT-8 $times --cancel-after "$stop" </dev/null || exit 1
  echo "== scan DUT-9, its module pulled at $stop ms"
  # The pulled module leaves the instrument Defective: quor-pmd fails then.
  if "$pmd" 0 0 2 0 scan DUT-9 $times --pull-after "$stop" </dev/null; then
    echo "The scan of the pulled module did not fail" >&2
    exit 1
  fi
  echo "(quor-pmd exits 1 after a scan that ended Defective, as it should)" >&2
  exit 0
fi

# The hardware access service: installed as a service; the first activation
# of its client starts it through the service manager.
install_hardware_service() {
  shell_key='HKLM\SOFTWARE\QUOR\Shell\1.0'
  "$build/bin/quor-reg" query "$shell_key" ConfigPath >/dev/null 2>&1 ||
    "$build/bin/quor-reg" add "$shell_key" ConfigPath 'C:\Quor\Config'
  # The power budget file of the portable platform's older modules.
  hardware_key='HKLM\SOFTWARE\QUOR\Hardware Access\1.0'
  "$build/bin/quor-reg" query "$hardware_key" ConfigPath >/dev/null 2>&1 ||
    "$build/bin/quor-reg" add "$hardware_key" ConfigPath 'C:\Quor\Hardware\'
  mkdir -p "$QUOR_ROOT/C/Quor/Hardware"
  [ -e "$QUOR_ROOT/C/Quor/Hardware/ModuleMinPower.xml" ] ||
    cp data/ModuleMinPower.xml "$QUOR_ROOT/C/Quor/Hardware/ModuleMinPower.xml"
  # The chassis that the stand-ins simulate; a service running over another
  # one is stopped, so that the first activation starts it over this one.
  chassis_key='HKLM\SOFTWARE\QUOR\Simulation\Dorvik'
  chassis_file=$(pwd)/data/$chassis
  # Its module's host interface reaches the module peer where it listens.
  if [ -n "${peer_address:-}" ]; then
    rm -f "$QUOR_ROOT"/run/chassis-*.xml
    sed "s/peer=\"127\.0\.0\.1\"/peer=\"$peer_address\"/" "$chassis_file" >"$QUOR_ROOT/run/chassis-$peer_address.xml"
    chassis_file=$QUOR_ROOT/run/chassis-$peer_address.xml
  fi
  if [ "$("$build/bin/quor-reg" query "$chassis_key" ChassisFile 2>/dev/null || true)" != "$chassis_file" ]; then
    "$build/bin/quor-service-control" stop Ostran </dev/null >/dev/null 2>&1 || true
    "$build/bin/quor-reg" add "$chassis_key" ChassisFile "$chassis_file"
  fi
  "$build/bin/Ostran" -Service </dev/null || { echo "Could not install the service Ostran" >&2; exit 1; }
}
# The transport instrument at the first module of the chassis: it reserves
# the module through the service, reaches it through the platform transport
# (the module's host interface, with the module peer behind it), passes the
# firmware check and keeps the reservation until it is released.
if [ "$mode" = transport-location ]; then
  start_module_peer
  install_hardware_service
  echo "Installed the service Ostran over $chassis; quor-pirrow location 0 0 1 0:" >&2
  hold "$build/bin/quor-pirrow" location 0 0 1 0
  held_until '^InstrumentStateChanged 2' ||
    { echo "The instrument did not become ready over the platform transport" >&2; exit 1; }
  cat "$said"
  echo "quor-hardware, in another process, while the instrument holds module 0x00000100:" >&2
  "$build/bin/quor-hardware" </dev/null
  echo "A second client, for the same module:" >&2
  if "$build/bin/quor-hardware" reserve 0 0 1 0 </dev/null; then
    echo "The second client was not refused" >&2
    exit 1
  fi
  lines=$(wc -l <"$said")
  release_held
  echo "The instrument, released:" >&2
  tail -n +$((lines + 1)) "$said"
  rm -f "$said"
  echo "The service runs on; ./run.sh --hardware stop stops it" >&2
  exit 0
fi
# The transport module at 0.0.1.0 of the demonstration chassis, reached by
# quor-module over the platform transport (the stand-in in its own process,
# its flash kept in the machine root): the product's firmware settings, a
# signing key made once (owner-only, in the machine root; the server reads
# only its public half from the settings), the demonstration images signed
# with it, then the inventory and two automatic updates, or the console.
product_key='HKLM\SOFTWARE\QUOR\Platform\1.0\Installed Products\Products\DirovAduZizerode'
set_up_module_firmware() {
  keys=$QUOR_ROOT/keys
  mkdir -p "$keys"
  chmod 700 "$keys"
  if [ ! -s "$keys/firmware-signing.key" ] || [ ! -s "$keys/firmware-signing.pub" ]; then
    "$build/bin/quor-module" image key "$keys/firmware-signing.key" >"$keys/firmware-signing.pub"
  fi
  "$build/bin/quor-reg" add "$product_key" AutoFirmwareUpdate 1
  "$build/bin/quor-reg" add "$product_key" LocalPath 'C:\QUOR\Products'
  "$build/bin/quor-reg" add "$product_key" ProductName Transport
  "$build/bin/quor-reg" add "$product_key" FirmwarePublicKey "$(cat "$keys/firmware-signing.pub")"
  folder=$QUOR_ROOT/C/QUOR/Products/Transport
  mkdir -p "$folder"
  cp data/FirmwareZq9x.xml "$folder/FirmwareZq9x.xml"
  # The boot image at sector 4, the application at sector 8 (two sectors).
  "$build/bin/quor-module" image make "$folder/TransportBoot.bin" 1 0x80000 1 65536
  "$build/bin/quor-module" image make "$folder/TransportApp.bin" 2 0x100000 1 196608
  for image in TransportBoot.bin TransportApp.bin; do
    "$build/bin/quor-module" image sign "$folder/$image" "$keys/firmware-signing.key"
  done
}
if [ "$mode" = module ] || [ "$mode" = module-console ]; then
  start_module_peer
  install_hardware_service
  set_up_module_firmware
  if [ "$mode" = module-console ]; then
    # The address and port in force: the settings', else the defaults.
    console_key='HKLM\SOFTWARE\QUOR\Pirrow\1.0'
    console_address=$("$build/bin/quor-reg" query "$console_key" ConsoleAddress 2>/dev/null </dev/null || echo 127.0.0.1)
    console_port=$("$build/bin/quor-reg" query "$console_key" ConsolePort 2>/dev/null </dev/null || echo 1024)
    if [ "$console_port" = 0 ]; then
      echo "The debug console of the module link on $console_address, a free port (named below); Ctrl-C ends it" >&2
    else
      echo "The debug console of the module link on $console_address port $console_port (nc -C $console_address $console_port); Ctrl-C ends it" >&2
    fi
    "$build/bin/quor-module" --location 0.0.1.0 console </dev/null
    exit $?
  fi
  echo "quor-module --location 0.0.1.0 inventory:" >&2
  "$build/bin/quor-module" --location 0.0.1.0 inventory </dev/null
  echo "quor-module --location 0.0.1.0 firmware auto:" >&2
  "$build/bin/quor-module" --location 0.0.1.0 firmware auto </dev/null
  echo "Again: the flash holds the listed versions now" >&2
  "$build/bin/quor-module" --location 0.0.1.0 firmware auto </dev/null
  exit $?
fi
if [ "$mode" = hardware ]; then
  install_hardware_service
  echo "Installed the service Ostran over $chassis; quor-hardware lists the chassis:" >&2
  "$build/bin/quor-hardware" </dev/null
  echo "quor-hardware power:" >&2
  "$build/bin/quor-hardware" power </dev/null
  # One client reserves the first module of the chassis and holds it until
  # its standard input closes; a second client is refused meanwhile.
  address="0 0 1 0"
  [ "$chassis" = DemoChassis.xml ] || address="0 0 1 1"
  # shellcheck disable=SC2086
  hold "$build/bin/quor-hardware" reserve $address
  held_until '^Reserved' || { echo "The reservation failed" >&2; exit 1; }
  echo "First client:" >&2
  cat "$said"
  echo "Second client, for the same module:" >&2
  # shellcheck disable=SC2086
  if "$build/bin/quor-hardware" reserve $address </dev/null; then
    echo "The second client was not refused" >&2
    exit 1
  fi
  release_held
  echo "First client, releasing:" >&2
  tail -n +2 "$said"
  rm -f "$said"
  echo "The service runs on; ./run.sh --hardware stop stops it" >&2
  exit 0
fi

# The settings file of the demonstration: started with the subsystem, over
# COM (type 3) or, for --serial, RS-232 (type 2) on COM1 linked to DEVICE.
settings_dir=$QUOR_ROOT/C/Quor/Remote
mkdir -p "$settings_dir" "$QUOR_ROOT/dev"
type=3
if [ -n "$serial" ]; then
  # The link names DEVICE as given (a relative name from where the script was
  # called), not what it resolves to now: a link such as socat's names its
  # line only while it lives, and the pseudo-terminal it resolved to may be
  # someone's terminal by the next start.
  ln -sfn "$serial" "$QUOR_ROOT/dev/COM1"
  type=2
fi
settings=$settings_dir/RemoteSettings.xml
refuse_unless_file "$settings" "The settings file" \
  "remove it, and ./run.sh writes the demonstration settings there"
if [ -n "$reset" ] || [ ! -e "$settings" ]; then
  cat >"$settings" <<EOF
<Document>
<Monitoring><Log>0</Log><DebugLog>0</DebugLog><Monitor>-1</Monitor><MonitorClsid>QuorWendril.QuorMonitor</MonitorClsid></Monitoring>
<Comm><AutoStart>-1</AutoStart><Type>$type</Type><Prior>3</Prior></Comm>
<Gpib><Pad>12</Pad><Sad>0</Sad><SysCtrl>0</SysCtrl><Timeout>4</Timeout><BusTiming>1</BusTiming><WriteEnd>1</WriteEnd><ReadEnd>1</ReadEnd><Hs488>0</Hs488><Board>0</Board></Gpib>
<MsgExch><LongForm>0</LongForm><AuxForm>0</AuxForm><LegacyCmds>0</LegacyCmds><InBSizeK>128</InBSizeK><OutQSizeK>256</OutQSizeK><ErrQSize>20</ErrQSize><PonClearRegs>0</PonClearRegs><Timeout>10000</Timeout><Prior>3</Prior></MsgExch>
<Rs232><ComPort>1</ComPort><FlowCtrl>0</FlowCtrl><Data>8</Data><Stop>0</Stop><Baud>8</Baud><Parity>0</Parity><Eos>1</Eos></Rs232>
</Document>
EOF
  echo "Settings: $settings (the demonstration settings, written anew)" >&2
elif [ "$mode" = config-utility ]; then
  # The utility edits this file: what it saved stands, its type included.
  echo "Settings: $settings (kept as the configuration utility left it)" >&2
elif ! grep -q "<Type>$type</Type>" "$settings"; then
  # Only the communication type of the mode is changed; the rest is the user's.
  sed "s|<Type>[^<]*</Type>|<Type>$type</Type>|" "$settings" >"$settings.new" && mv "$settings.new" "$settings"
  echo "Settings: $settings (kept; communication type set to $type for this mode)" >&2
else
  echo "Settings: $settings (kept; ./run.sh --reset writes the demonstration settings)" >&2
fi

if [ "$mode" = input ]; then
  exec "$build/bin/quor-platform"
fi

# Serving: the platform (its serial line, or over COM and with remote access
# the surrogate too) until Ctrl-C.
if [ "$mode" = serve-remote ]; then
  "$build/bin/quor-surrogate" --configure on </dev/null >&2
elif [ -z "$serial" ]; then
  "$build/bin/quor-surrogate" --configure off </dev/null >/dev/null
fi
# first_line_of VAR COMMAND...: COMMAND in the background, its process in
# $VAR, and the first line of its output in $line; fails when the program
# ends without one. The platform says so once its executive serves, the
# surrogate once it listens.
first_line_of() {
  name=$1
  shift
  pipe_on 5 6
  defer_stops
  "$@" </dev/null >&6 5<&- 6>&- &
  started "$name"
  exec 6>&-
  said_line=0
  read -r line <&5 || said_line=1
  exec 5<&-
  return $said_line
}
# The utility, bound to the served executive: on the display there is, else
# headless (xvfb-run when installed, else Qt's offscreen platform) with the
# screenshots of its pages and of the controls.
run_config_utility() {
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "Configuration utility on the display (closing it, or Ctrl-C, stops)" >&2
    "$build/bin/Bayorin" </dev/null >&2 || true
  else
    headless=
    if command -v xvfb-run >/dev/null 2>&1; then
      headless="xvfb-run -a"
      echo "No display: the configuration utility runs under xvfb-run" >&2
    else
      export QT_QPA_PLATFORM=offscreen
      echo "No display: the configuration utility runs with QT_QPA_PLATFORM=offscreen" >&2
    fi
    mkdir -p "$QUOR_ROOT/screens"
    $headless "$build/bin/quor-screens" "$QUOR_ROOT/screens" </dev/null >&2 &&
      echo "Screenshots: $QUOR_ROOT/screens/index.html" >&2
  fi
  kill $platform 2>/dev/null
  wait $platform 2>/dev/null || true
}
# The surrogate starts once the platform's executive serves, so that its
# first client binds that executive rather than making one of its own; a
# stop before then stops the platform as cleanly as one after.
platform=
surrogate=
stop() {
  [ -n "$platform" ] || stopped
  kill $platform $surrogate 2>/dev/null || true
  status=0
  wait $platform || status=$?
  wait
  exit $status
}
stop_with=stop
served=--serve
[ -z "$serial" ] || served=--serial
first_line_of platform "$build/bin/quor-platform" $served || { wait $platform; exit 1; }
if [ "$mode" = serve-remote ]; then
  # Remote access was asked for: a surrogate that cannot listen (it says
  # why) ends the serving rather than leaving COM alone served.
  first_line_of surrogate "$build/bin/quor-surrogate" || line=
  case $line in
    "listening on "*) echo "$line" >&2 ;;
    *) surrogate=; kill $platform; wait $platform 2>/dev/null; exit 1 ;;
  esac
fi
if [ -n "$serial" ]; then
  echo "Serving $serial (Ctrl-C stops)" >&2
else
  echo "Serving over COM; in another shell: QUOR_ROOT=$QUOR_ROOT ./run.sh --client (Ctrl-C stops)" >&2
fi
if [ "$mode" = config-utility ]; then
  run_config_utility
  exit $?
fi
wait $platform
