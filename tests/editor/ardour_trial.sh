#!/bin/bash
# Starts Ardour 7 on a private X server with the plug-in, for trying the editor
# in a real host by hand or with xdotool. Nothing here is run by the tests.
#
#   tests/editor/ardour_trial.sh start [bundle]   # default: the build folder's VST3 bundle
#   tests/editor/ardour_trial.sh children         # Ardour's child processes (helpers, zombies)
#   tests/editor/ardour_trial.sh shot NAME        # screenshot to $TRIAL/NAME.png
#   tests/editor/ardour_trial.sh stop
#
# Ardour gets a home of its own under $TRIAL (default /tmp/quillmere-ardour):
# the "None (Dummy)" audio back end made visible (hide-dummy-backend) and
# selected, the start-up wizard skipped, the bundle copied into ~/.vst3 and
# the build folder's LV2 bundle (or $LV2_BUNDLE) into ~/.lv2, with their time
# stamps, and an empty session that opens at once. In the mixer (Alt+M): add a
# track, double-click its processor box, answer the scan question, search
# "quill", double-click the VST3 or the LV2 row and insert.
set -euo pipefail

TRIAL=${TRIAL:-/tmp/quillmere-ardour}
root=$(cd "$(dirname "$0")/../.." && pwd)

started() { [ -f "$TRIAL/pids" ] && cat "$TRIAL/pids"; }

case "${1:-}" in
start)
    bundle=${2:-$root/build/processor/Quillmere_artefacts/RelWithDebInfo/VST3/QUILLMERE.vst3}
    [ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }
    lv2=${LV2_BUNDLE:-$root/build/processor/Quillmere_artefacts/RelWithDebInfo/LV2/QUILLMERE.lv2}
    [ -z "$(started)" ] || { echo "already started: $0 stop first" >&2; exit 1; }
    rm -rf "$TRIAL" && mkdir -p "$TRIAL"

    exec 3> "$TRIAL/displayfd"
    Xvfb -displayfd 3 -screen 0 1366x768x24 -nolisten tcp > "$TRIAL/xvfb.log" 2>&1 &
    echo $! >> "$TRIAL/pids"
    for _ in $(seq 50); do [ -s "$TRIAL/displayfd" ] && break; sleep 0.1; done
    exec 3>&-
    display=":$(head -n1 "$TRIAL/displayfd")"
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
    HOME=$home DISPLAY=$display setsid ardour --no-splash "$TRIAL/trial" > "$TRIAL/ardour.log" 2>&1 &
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
