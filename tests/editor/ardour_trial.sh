#!/bin/bash
# Starts Ardour 7 on a private X server with the plug-in, for trying the editor
# in a real host by hand or with xdotool. Nothing here is run by the tests.
#
#   tests/editor/ardour_trial.sh start [bundle]   # default: the build folder's VST3 bundle
#   tests/editor/ardour_trial.sh children         # Ardour's child processes (helpers, zombies)
#   tests/editor/ardour_trial.sh shot NAME        # screenshot to $TRIAL/NAME.png
#   tests/editor/ardour_trial.sh tracks           # four audio tracks, and the mixer shown
#   tests/editor/ardour_trial.sh cycles [N]       # N times (default 5) on track 1: insert (the
#                                                 # editor opens), play, resize, close, remove;
#                                                 # prints the time to each drawn page and the
#                                                 # longest stalls of Ardour's GUI thread
#   tests/editor/ardour_trial.sh memory           # editors open on tracks 1, then 1-4: memory of
#                                                 # the helper, web and network processes
#   tests/editor/ardour_trial.sh stop
#
# Ardour gets a home of its own under $TRIAL (default /tmp/quillmere-ardour):
# the "None (Dummy)" audio back end made visible (hide-dummy-backend) and
# selected, the start-up wizard skipped, the bundle copied into ~/.vst3 and
# the build folder's LV2 bundle (or $LV2_BUNDLE) into ~/.lv2, with their time
# stamps, and an empty session that opens at once. In the mixer (Alt+M): add a
# track, double-click its processor box, answer the scan question, search
# "quill", double-click the VST3 or the LV2 row and insert.
#
# The stalls come from wm_ping_probe.c (built here with cc): it sends Ardour's
# main window the window manager's ping every few milliseconds and times the
# answers, which Ardour's GUI thread gives from its event loop. The positions
# clicked are those of Ardour 7.3's mixer on the 1366x768 screen started here;
# cycles and memory insert the plug-in selector's row $ROW (default 1) for
# $SEARCH (default "quill": the LV2 first, the VST3 second), whose window name
# holds $PLUGIN (default QUILLMERE): for a yardstick, SEARCH="calf crusher"
# PLUGIN="Calf Crusher".
set -euo pipefail

TRIAL=${TRIAL:-/tmp/quillmere-ardour}
SEARCH=${SEARCH:-quill}
ROW=${ROW:-1}
PLUGIN=${PLUGIN:-QUILLMERE}
root=$(cd "$(dirname "$0")/../.." && pwd)

started() { [ -f "$TRIAL/pids" ] && cat "$TRIAL/pids"; }

use_display() { export DISPLAY; DISPLAY=$(cat "$TRIAL/display"); }

window_named() { xdotool search --onlyvisible --name "$1" 2> /dev/null | head -n1; }

# Waits up to $2 seconds (default 60) for a visible window named $1; prints its id.
wait_window() {
    local id
    for _ in $(seq $((${2:-60} * 10))); do
        id=$(window_named "$1") && [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

wait_gone() { for _ in $(seq 600); do [ -z "$(window_named "$1")" ] && return 0; sleep 0.1; done; return 1; }

# Clicks at x y inside window $1 (client coordinates).
click_in() {
    local geometry x y
    geometry=$(xdotool getwindowgeometry --shell "$1")
    x=$(sed -n 's/^X=//p' <<< "$geometry")
    y=$(sed -n 's/^Y=//p' <<< "$geometry")
    xdotool mousemove $((x + $2)) $((y + $3)) click "${@:4}" 1
}

probe() { [ -x "$TRIAL/ping_probe" ] || cc -O2 -o "$TRIAL/ping_probe" "$root/tests/editor/wm_ping_probe.c" -lX11; }

mark() { echo "$(date +%s.%N) $1" >> "$TRIAL/marks"; }

ardour_gui() {
    for pid in $(started); do
        gui=$(pgrep -P "$pid" -f ardour-7 || true)
        if [ -z "$gui" ] && ps -p "$pid" -o args= | grep -q ardour-7; then gui=$pid; fi
        [ -n "$gui" ] && { echo "$gui"; return; }
    done
}

# The plug-in inserted on track $1 (1-4) through the plug-in selector; its editor opens.
insert_plugin() {
    local strip_x=$((383 + 110 * ($1 - 1))) selector manager
    # The plug-in manager that the first scan leaves open lies over the strips.
    if manager=$(window_named "Plugin Manager") && [ -n "$manager" ]; then
        "$TRIAL/ping_probe" --close "$manager"
        wait_gone "Plugin Manager"
    fi
    xdotool mousemove $strip_x 305 click --repeat 2 --delay 80 1
    if scan=$(wait_window "Discover VST" 5); then
        click_in "$scan" 358 130
        wait_gone "Discover VST"
    fi
    selector=$(wait_window "Plugin Selector")
    sleep 1
    click_in "$selector" 197 420 --repeat 3
    xdotool type "$SEARCH"
    sleep 1
    click_in "$selector" 133 $((55 + 20 * (ROW - 1))) --repeat 2 --delay 80
    mark "insert-button"
    click_in "$selector" 777 629
    wait_gone "Plugin Selector"
}

# The plug-in removed from track $1: its entry in the processor box, then Delete.
remove_plugin() {
    xdotool mousemove $((383 + 110 * ($1 - 1))) 290 click 1
    xdotool key Delete
}

# Waits (up to 60 s) for the field log's next "page drawn" line after line $1
# of Ardour's log; prints the time from the mark $2 (seconds since the epoch)
# to the drawn page, and whether the page had been loaded ahead.
drawn_after() {
    local line
    for _ in $(seq 600); do
        line=$(tail -n +"$(($1 + 1))" "$TRIAL/ardour.log" | grep -m1 "quillmere: page drawn at" || true)
        [ -n "$line" ] && break
        sleep 0.1
    done
    [ -n "$line" ] || { echo "no page drawn"; return; }
    awk -v mark="$2" '{ for (i = 1; i <= NF; ++i) if ($i == "at") at = $(i + 1)
                        printf "%d ms%s", at - mark * 1000, (index($0, "taken over") ? ", page loaded ahead" : "") }' <<< "$line"
}

memory_of_helpers() {
    local gui total=0
    gui=$(ardour_gui)
    for helper in $(pgrep -P "$gui" -f quillmere-webview); do
        for pid in $helper $(pgrep -P "$helper"); do
            name=$(ps -p "$pid" -o comm=)
            pss=$(awk '/^Pss:/ { print $2 }' "/proc/$pid/smaps_rollup")
            rss=$(awk '/^Rss:/ { print $2 }' "/proc/$pid/smaps_rollup")
            printf '  %-18s %6d MB PSS %6d MB RSS\n' "$name" $((pss / 1024)) $((rss / 1024))
            total=$((total + pss))
        done
    done
    echo "  total $((total / 1024)) MB PSS"
}

case "${1:-}" in
start)
    bundle=${2:-$root/build/processor/Quillmere_artefacts/RelWithDebInfo/VST3/QUILLMERE.vst3}
    [ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }
    lv2=${LV2_BUNDLE:-$root/build/processor/Quillmere_artefacts/RelWithDebInfo/LV2/QUILLMERE.lv2}
    [ -z "$(started)" ] || { echo "already started: $0 stop first" >&2; exit 1; }
    rm -rf "$TRIAL" && mkdir -p "$TRIAL"

    # Never :0, where JUCE looks when DISPLAY is unset (tests without a
    # display run beside this): a free number from 100 on.
    number=$((100 + $$ % 400))
    while [ -e "/tmp/.X$number-lock" ]; do number=$((number + 1)); done
    Xvfb ":$number" -screen 0 1366x768x24 -nolisten tcp > "$TRIAL/xvfb.log" 2>&1 &
    echo $! >> "$TRIAL/pids"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
    display=":$number"
    echo "$display" > "$TRIAL/display"

    # twm's default fonts are missing here: every font is the core "fixed" one.
    printf '%s\n' 'RandomPlacement' 'UsePPosition "on"' 'NoGrabServer' 'DontMoveOff' \
        'TitleFont "fixed"' 'ResizeFont "fixed"' 'MenuFont "fixed"' 'IconFont "fixed"' \
        'IconManagerFont "fixed"' > "$TRIAL/twmrc"
    DISPLAY=$display twm -f "$TRIAL/twmrc" > "$TRIAL/twm.log" 2>&1 &
    echo $! >> "$TRIAL/pids"

    home=$TRIAL/home
    mkdir -p "$home/.config/ardour7" "$home/.vst3" "$home/.lv2" "$home/.local/share"
    touch "$home/.config/ardour7/.a7"
    cat > "$home/.config/ardour7/config" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="44100" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
    cp -rp "$bundle" "$home/.vst3/"
    [ ! -d "$lv2" ] || cp -rp "$lv2" "$home/.lv2/"
    # A session folder named as its session opens without the session dialog.
    HOME=$home ardour7-new_session -s 44100 "$TRIAL/trial" > "$TRIAL/new_session.log" 2>&1

    cd "$TRIAL"
    # The plug-in's field log says when each page has drawn itself whole.
    QUILLMERE_LOG=1 HOME=$home DISPLAY=$display setsid ardour --no-splash "$TRIAL/trial" > "$TRIAL/ardour.log" 2>&1 &
    echo $! >> "$TRIAL/pids"
    echo "Ardour on DISPLAY=$display, log $TRIAL/ardour.log"
    ;;
children)
    # The launcher script runs the program as its child, or execs it.
    for pid in $(started); do
        gui=$(pgrep -P "$pid" -f ardour-7 || true)
        if [ -z "$gui" ] && ps -p "$pid" -o args= | grep -q ardour-7; then gui=$pid; fi
        [ -n "$gui" ] || continue
        echo "ardour $gui"
        ps -o pid,stat,comm --ppid "$gui" || true
    done
    ;;
shot)
    DISPLAY=$(cat "$TRIAL/display") import -window root "$TRIAL/${2:?name}.png"
    ;;
tracks)
    use_display
    main=$(window_named "trial - Ardour")
    xdotool key --window "$main" ctrl+shift+n
    dialog=$(wait_window "Add Track")
    click_in "$dialog" 268 270 --repeat 2
    xdotool type 4
    click_in "$dialog" 602 461
    wait_gone "Add Track"
    sleep 2
    xdotool key --window "$main" alt+m
    ;;
cycles)
    use_display
    probe
    rm -f "$TRIAL/marks"
    "$TRIAL/ping_probe" "$(window_named "trial - Ardour")" "$TRIAL/ping.log" &
    prober=$!
    sleep 2
    for cycle in $(seq "${2:-5}"); do
        mark "insert+open $cycle"
        logged=$(wc -l < "$TRIAL/ardour.log")
        insert_plugin 1
        editor=$(wait_window "Audio 1: $PLUGIN")
        inserted=$(awk '$2 == "insert-button" { t = $1 } END { print t }' "$TRIAL/marks")
        echo "  open $cycle: page drawn $(drawn_after "$logged" "$inserted") after the Insert button"
        sleep 10
        mark "play $cycle"
        xdotool key --window "$(window_named "trial - Ardour")" space
        sleep 3
        mark "resize $cycle"
        xdotool windowsize "$editor" 1000 700
        sleep 3
        xdotool key --window "$(window_named "trial - Ardour")" space
        mark "close $cycle"
        "$TRIAL/ping_probe" --close "$editor"
        wait_gone "Audio 1: $PLUGIN"
        sleep 3
        mark "remove $cycle"
        remove_plugin 1
        sleep 5
    done
    mark end
    kill "$prober"
    wait "$prober" || true
    tail -n1 "$TRIAL/ping.log"
    # The longest late answer in each phase.
    awk 'FNR == NR { start[NR] = $1; name[NR] = $2 " " $3; n = NR; next }
         /^answers/ { next }
         { for (i = n - 1; i >= 1; --i) if ($1 >= start[i]) { if ($2 > worst[i]) worst[i] = $2; break } }
         END { for (i = 1; i < n; ++i) printf "  %-16s longest %6.1f ms\n", name[i], worst[i] }' \
        "$TRIAL/marks" "$TRIAL/ping.log"
    ;;
memory)
    use_display
    probe
    for track in 1 2 3 4; do
        # The editors stay open behind the mixer, so the next insert finds its
        # processor box: an editor moved aside is moved back over the strips
        # (it does not fit beside them on this screen).
        xdotool windowraise "$(window_named "trial - Ardour")"
        insert_plugin "$track"
        wait_window "Audio $track: $PLUGIN" > /dev/null
        sleep 15
        if [ "$track" = 1 ] || [ "$track" = 4 ]; then
            echo "editors open: $track"
            memory_of_helpers
        fi
    done
    ;;
stop)
    for pid in $(started | tac); do
        for child in $(pgrep -P "$pid" || true); do kill "$child" 2> /dev/null || true; done
        kill "$pid" 2> /dev/null || true
    done
    rm -f "$TRIAL/pids"
    ;;
*)
    sed -n '2,16p' "$0"
    exit 1
    ;;
esac
