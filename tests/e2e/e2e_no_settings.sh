#!/usr/bin/env bash
# The real program keeps nothing between starts: with HOME and XDG_CONFIG_HOME in a fresh
# folder, a save through the real dialog and leaving the program add nothing to that folder.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
e2e_in_xvfb "$@"
E2E_WORK=$(mktemp -d)
trap 'kill $APP_PID 2>/dev/null || true; [ -n "${E2E_KEEP:-}" ] || rm -rf "$E2E_WORK"' EXIT
export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config"
mkdir -p "$XDG_CONFIG_HOME" "$E2E_WORK/out"
before=$(cd "$HOME" && find . | sort)
cd "$E2E_WORK/out"
e2e_start "$1"

# "Запись в файл" at (48, 256), 129 x 33; the dialog proposes a name, selected; a full path
# typed over it saves there.
e2e_click 112 272
sleep 1
xdotool type --delay 20 "$E2E_WORK/out/table.doc"
xdotool key Return
for _ in $(seq 1 50); do [ -s "$E2E_WORK/out/table.doc" ] && break; sleep 0.1; done
[ -s "$E2E_WORK/out/table.doc" ] || fail "the save did not write table.doc"

# "Выход" at (48, 296), answered Yes with Enter.
e2e_exit_with_yes

after=$(cd "$HOME" && find . | sort)
[ "$before" = "$after" ] || fail "the home folder changed: $(diff <(echo "$before") <(echo "$after") | grep '^>' | tr '\n' ' ')"
echo "e2e no settings: ok"
