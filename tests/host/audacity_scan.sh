#!/bin/bash
# Audacity's own scan of the built LV2 bundle, with a fresh configuration on
# a private X server: its plug-in registry must hold QUILLMERE as valid and
# enabled. Audacity checks each new plug-in in a child process of its own
# and writes the registry when the scan ends.
#
#   audacity_scan.sh <QUILLMERE.lv2 folder>
set -euo pipefail
bundle=$1
uri=https://vaskmoor.example/plugins/quillmere

home=$(mktemp -d /tmp/quillmere-audacity-XXXXXX)
group=""
server=""
cleanup() {
    if [[ -n $group ]]; then
        kill -KILL -- "-$group" 2> /dev/null || true
        wait "$group" 2> /dev/null || true
    fi
    if [[ -n $server ]]; then
        kill "$server" 2> /dev/null || true
        wait "$server" 2> /dev/null || true
    fi
    rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/.lv2" "$home/.config/audacity" "$home/tmp"
cp -rp "$bundle" "$home/.lv2/"
# No splash screen, and a temporary folder of its own: a folder left by an
# earlier run would bring the crash recovery dialog, which holds the scan.
cat > "$home/.config/audacity/audacity.cfg" << EOF
PrefsVersion=1.1.1r1
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$home/tmp
EOF

# Never display :0, where JUCE looks when DISPLAY is unset, as it is for tests
# running beside this one without a display. Xvfb writes the number once it
# takes connections, and exits when the number is taken.
for ((n = 100 + $$ % 400; n < 150 + $$ % 400; n++)); do
    [[ -e /tmp/.X$n-lock ]] && continue
    : > "$home/display"
    Xvfb ":$n" -displayfd 3 -screen 0 1366x768x24 -nolisten tcp 3> "$home/display" > "$home/xvfb.log" 2>&1 &
    server=$!
    for ((i = 0; i < 1200; i++)); do
        [[ -s $home/display ]] || ! kill -0 "$server" 2> /dev/null && break
        sleep 0.1
    done
    [[ -s $home/display ]] && break
done
if [[ ! -s $home/display ]]; then
    echo "Xvfb did not start:"
    cat "$home/xvfb.log"
    exit 1
fi

setsid env DISPLAY=":$(head -n1 "$home/display")" HOME="$home" XDG_CONFIG_HOME="$home/.config" \
    XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" LV2_PATH="$home/.lv2" \
    audacity > "$home/audacity.log" 2>&1 &
group=$!

registry=$home/.config/audacity/pluginregistry.cfg
entry() {
    [[ -f $registry ]] || return 0
    awk -v path="Path=$uri" '/^\[/ { inside = 0 } $0 == path { inside = 1 } inside && /^(Valid|Enabled)=/' "$registry"
}

# A guard against a hang, far above the half minute a first start takes.
for ((i = 0; i < 3000; i++)); do
    found=$(entry)
    [[ $found == *Valid=* && $found == *Enabled=* ]] && break
    if ! kill -0 "$group" 2> /dev/null; then
        echo "Audacity ended before its scan wrote the plug-in:"
        cat "$home/audacity.log"
        exit 1
    fi
    sleep 0.1
done

echo "$found"
if [[ $found != *Valid=1* || $found != *Enabled=1* ]]; then
    echo "Audacity's registry does not hold $uri as valid and enabled"
    exit 1
fi
