#!/usr/bin/env bash
# The include check must pass a tree whose includes point down, and fail on
# each kind of include against the layering planted into it: an upward
# include, an unlisted sibling include (the scripted front end including the
# terminal one, and the parts of the emulated PC each other, among them), a
# terminal library outside the terminal front end, a standard stream or file
# system header, a circle of includes, and a source file outside every
# layer.
set -euo pipefail
check=${1:?usage: planted_include_test.sh CHECK_SCRIPT}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{platform/{host,journal,pc,image,record,dos,undo},ui,catalogue,state,files,devices,config,shell,frontend/{launcher,recordings,scripted,terminal}}
plant() { printf '%s\n' "${@:2}" >"$tree/$1"; }
plant platform/ascii.h '#include <string>'
plant platform/host/host_fd.h '#include "platform/host/host_file_system.h"'
plant platform/journal/change_journal.h '#include "platform/journal/digest.h"'
plant platform/pc/screen.cpp '#include "platform/pc/screen.h"' '#include "platform/ascii.h"'
plant platform/image/fat_volume.h '#include "platform/host/host_file_system.h"'
plant platform/record/record_folder.h '#include "platform/host/host_fd.h"' '#include "platform/journal/change_journal.h"'
plant platform/dos/dos.h '#include "platform/journal/change_journal.h"' '#include "platform/pc/screen.h"' \
  '#include "platform/image/fat_volume.h"' '#include "platform/host/host_fd.h"'
plant platform/dos/dos_state.h '#include "platform/dos/dos.h"'
plant platform/machine.h '#include "platform/dos/dos.h"' '#include "platform/pc/console.h"'
plant platform/undo/undo.cpp '#include "platform/dos/dos.h"' '#include "platform/record/record_folder.h"'
plant ui/menu.cpp '#include "platform/pc/screen.h"' '#include <string>'
plant state/settings.cpp '#include "catalogue/catalogue.h"' '#include "state/session.h"'
plant files/copy.cpp '#include "ui/menu.h"' '#include "state/session.h"'
plant devices/port.cpp '#include "files/typed_path.h"' '#include "devices/setting_line.h"'
plant config/cgi.cpp '#include "files/directory_check.h"' '#include "catalogue/catalogue.h"'
plant shell/menu.cpp '#include "devices/port.h"' '#include "config/writers.h"'
plant frontend/launcher/options.cpp '#include "frontend/launcher/cp437.h"' '#include "shell/program.h"'
plant frontend/recordings/logs.cpp '#include "frontend/recordings/transcript.h"' '#include "platform/dos/dos.h"' \
  '#include "frontend/launcher/options.h"'
plant frontend/scripted/front.cpp '#include "frontend/launcher/front_end.h"'
plant frontend/terminal/display.cpp '#include <ncurses.h>' '#include "frontend/launcher/cp437.h"'
plant frontend/main.cpp '#include "frontend/scripted/front.h"' '#include "frontend/terminal/display.h"' \
  '#include "shell/program.h"'
bash "$check" "$tree" >/dev/null || { echo "a clean tree was refused" >&2; exit 1; }

# expect_refused FILE LINE REASON: the check fails once LINE is added to
# FILE, and names the file and the reason.
expect_refused() {
  local file=$1 line=$2 reason=$3
  printf '%s\n' "$line" >>"$tree/$file"
  if output=$(bash "$check" "$tree" 2>/dev/null); then
    echo "not refused: $line in $file" >&2
    exit 1
  fi
  grep -qF "$file:" <<<"$output" && grep -qF "$reason" <<<"$output" ||
    { echo "the offending line and its reason were not printed: $output" >&2; exit 1; }
  sed -i '$d' "$tree/$file"
}
above="includes a layer above its own"
sibling="that is not listed"
expect_refused files/copy.cpp '#include "shell/main_menu.h"' "$above"
expect_refused files/copy.cpp '#include "devices/port_choice.h"' "$above"
expect_refused ui/menu.cpp '#include "state/session.h"' "$above"
expect_refused catalogue/catalogue.cpp '#include "state/session.h"' "$above"
expect_refused platform/dos/dos.h '#include "ui/screen_conventions.h"' "$above"
expect_refused platform/host/host_fd.h '#include "platform/dos/dos.h"' "$above"
expect_refused platform/journal/change_journal.h '#include "platform/image/fat_volume.h"' "$above"
expect_refused platform/image/fat_volume.h '#include "platform/dos/dos_state.h"' "$above"
expect_refused platform/dos/dos.h '#include "platform/machine.h"' "$above"
expect_refused platform/record/record_folder.h '#include "platform/undo/undo.h"' "$above"
expect_refused platform/pc/screen.cpp '#include "platform/host/host_file_system.h"' "$sibling"
expect_refused platform/host/host_fd.h '#include "platform/journal/digest.h"' "$sibling"
expect_refused platform/record/record_folder.h '#include "platform/image/fat_volume.h"' "$sibling"
expect_refused platform/image/fat_volume.h '#include "platform/record/record_format.h"' "$sibling"
expect_refused state/session.h '#include "files/typed_path.h"' "$above"
expect_refused shell/program.cpp '#include "frontend/launcher/options.h"' "$above"
expect_refused frontend/launcher/options.cpp '#include "frontend/recordings/transcript.h"' "$above"
expect_refused frontend/launcher/options.cpp '#include "frontend/scripted/front.h"' "$above"
expect_refused frontend/recordings/logs.cpp '#include "frontend/terminal/display.h"' "$sibling"
expect_refused frontend/scripted/front.cpp '#include "frontend/recordings/run_console.h"' "$sibling"
expect_refused frontend/terminal/display.cpp '#include "frontend/recordings/transcript.h"' "$sibling"
expect_refused frontend/scripted/front.cpp '#include "frontend/terminal/terminal_front_end.h"' "$sibling"
expect_refused frontend/terminal/display.cpp '#include "frontend/scripted/front.h"' "$sibling"
expect_refused devices/port.cpp '#include "config/config_sys.h"' "$sibling"
expect_refused config/cgi.cpp '#include "devices/port_choice.h"' "$sibling"
expect_refused ui/menu.cpp '#include <ncurses.h>' "only frontend/terminal"
expect_refused frontend/scripted/front.cpp '#include <term.h>' "only frontend/terminal"
expect_refused platform/dos/dos.h '#include <sstream>' "standard streams and locales"
expect_refused frontend/recordings/logs.cpp '#include <filesystem>' "standard streams and locales"
# A circle of includes inside one layer: dos.h includes dos_state.h, which
# includes dos.h.
expect_refused platform/dos/dos.h '#include "platform/dos/dos_state.h"' "a circle of file includes"
# A source file in a folder that the layering does not rank, and one beside
# the parts of the emulated PC or of the front ends.
mkdir "$tree/extras"
plant extras/helper.cpp '#include "platform/dos/dos.h"'
if output=$(bash "$check" "$tree" 2>/dev/null) || ! grep -qF "extras/helper.cpp:1:" <<<"$output"; then
    echo "a file outside every layer was not refused: $output" >&2
    exit 1
fi
for loose in platform/helper.cpp frontend/helper.cpp; do
  plant "$loose" '#include "platform/ascii.h"'
  if output=$(bash "$check" "$tree" 2>/dev/null) || ! grep -qF "$loose:1:" <<<"$output"; then
      echo "a file beside the parts of its folder was not refused: $output" >&2
      exit 1
  fi
  rm "$tree/$loose"
done
echo "planted includes refused"
