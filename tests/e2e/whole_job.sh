#!/usr/bin/env bash
# The whole job as a Linux user does it, with the player vendor's Windows software under Wine:
# in a fresh Wine prefix the program finds no player software and offers its setup; OK runs
# the setup (a Windows program) under Wine, which installs the flashing tool under
# C:\Program Files and writes its key in the 32-bit view. The next start finds the key in the
# prefix's registry and the folder through its drive C:. Then, against a paced server whose
# catalogue and packages are signed by a key the program trusts: pick the model with the large
# package, download it while the progress panel runs, see the package-ready panel (the package
# and its signature stored), press the firmware upgrade button, confirm the connect prompt, and
# find the flashing tool started under Wine with "-s" in the player software folder in the
# prefix's drive_c, holding the extracted files. The program's
# log then holds one time-stamped line per step of that job, and not the proxy credentials that
# the environment offers it (the server itself is exempted by no_proxy). Last, `tavro install
# --yes` in a terminal hands the stored package over once more: the tool starts under Wine again.
# With E2E_LOCALE=en_US.UTF-8 (the test e2e.whole_job_english) the same job runs under an English
# desktop: the program speaks English, and its web views ask the server for English first.
# With E2E_TLS=1 (the test e2e.whole_job_https) the site is served over https only, and the program
# (built with the server "https://localhost") fetches everything, web views included, over TLS.
# Making the Wine prefix and running the setup take their time too.
E2E_TIME_LIMIT=${E2E_TIME_LIMIT:-300}
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

PACE=${E2E_PACE:-1m}
scheme=http
if [[ -n ${E2E_TLS:-} ]]; then scheme=https; fi
start_display
install_program
trust_site_key
make_wine_prefix
PLAYER="$WINEPREFIX/drive_c/Program Files/SigmaTel/SigmaTel MSCN Audio Player"
WIN_PLAYER='C:\Program Files\SigmaTel\SigmaTel MSCN Audio Player'
start_site "$PACE"
PROXY_SECRET=pr0xy-s3cret
export http_proxy="http://tavro:$PROXY_SECRET@127.0.0.1:9/" https_proxy="http://tavro:$PROXY_SECRET@127.0.0.1:9/" \
  no_proxy="localhost,127.0.0.1"

# The first start: no player software, the setup offered and run under Wine.
start_app
box=$(wait_window 30 "$NOTICE_TITLE" "$APP_PID") || fail "no prompt to install the player software"
shot 00-install-prompt
press "$box" Return
wait_gone "$APP_PID" 15 || fail "the program did not end after the install prompt"
wait_until 60 test -f "$PLAYER/StUpdaterApp.exe" || fail "the setup did not install the flashing tool under Wine"
timeout 60 wineserver -w || fail "Wine did not end after the setup"
grep -q '^\[Software\\\\Wow6432Node\\\\SigmaTel\\\\SigmaTel MSCN Audio Player\\\\Params\]' "$WINEPREFIX/system.reg" ||
  fail "the setup did not write its key in the 32-bit view"
[[ ! -e $PROG/TavroMP3LiveUpdate.ini ]] || fail "a catalogue was fetched before the player software was installed"

start_app
wait_splash_then_main
main=$MAIN

# The fourth model, TA-500, whose first version 3.00 has the large package.
click "$main" 360 18
sleep 0.5
xdotool key --delay 150 Down Down Down Return
package=$PROG/FirmwareBack/TA-500_3.00.zip
wait_until 15 test -s "$PROG/FirmwareBack/TA-500_3.00.htm" || fail "release notes of TA-500 3.00 not stored"
sleep 1
shot 03-model-picked

click "$main" 644 17          # Button1, "下载"
sleep 3
shot 04-download-progress
alive "$APP_PID" || fail "the program ended during the download"
[[ ! -e $package ]] || fail "a package file exists while the download still runs"

wait_until 90 test -s "$package" || fail "the package was not stored"
cmp "$package" "$(site_file TavroMP3LiveUpdate2/Firmware/TA-500/TA-500_3.00.zip)" ||
  fail "the stored package differs from the server's"
cmp "$package.minisig" "$(site_file TavroMP3LiveUpdate2/Firmware/TA-500/TA-500_3.00.zip.minisig)" ||
  fail "the package's signature is not stored beside it"
sleep 1.5
shot 05-package-ready

click "$main" 647 416         # Button2, "固件升级", on the package-ready panel
prompt=$(wait_window 30 "$CONNECT_TITLE" "$APP_PID") || fail "no connect prompt"
# Every entry is below the player folder before the prompt shows.
mkdir -p "$WORK/expected"
unzip -q "$package" -d "$WORK/expected"
while read -r f; do
  cmp "$WORK/expected/$f" "$PLAYER/$f" || fail "extracted $f differs from the package's"
done < <(cd "$WORK/expected" && find . -type f)
shot 06-connect-prompt
press "$prompt" Return

toollog=$PLAYER/stupdaterapp.log
wait_until 60 grep -q '^end$' "$toollog" || fail "the flashing tool was not started under Wine"
cat "$toollog" >"$ART/stupdaterapp.log"
[[ $(grep -c '^start:' "$toollog") -eq 1 ]] || fail "the flashing tool was started more than once"
grep -qx 'args: \[-s\]' "$toollog" || fail "flashing tool arguments: $(grep '^args' "$toollog")"
grep -qxF "cwd: $WIN_PLAYER" "$toollog" || fail "flashing tool working folder: $(grep '^cwd' "$toollog")"
for f in firmware.sb player.rsc resource/font12.bin updater.ini; do
  grep -q "^file: $f " "$toollog" || fail "the flashing tool did not find $f"
done
sleep 1
shot 07-after-upgrade
alive "$APP_PID" || fail "the program ended after the hand-off"
close_window "$main"
wait_gone "$APP_PID" 15 || fail "the program did not end after its main window closed"

# The log of the job, step by step in this order.
joblog=${XDG_STATE_HOME:-$HOME/.local/state}/tavro/tavro.log
[[ -s $joblog ]] || fail "no log at $joblog"
cp "$joblog" "$ART/tavro-job.log"
re() { printf '%s' "$1" | sed 's/[][\\.*^$()+?{}|]/\\&/g'; }   # text as an extended regex
steps=(
  "^language: $LANGUAGE_NAME\$"
  '^registry: .*Params.? not found in \(no registry\.reg\) nor in the Wine prefix '"$(re "$WINEPREFIX")"'$'
  '^prerequisite: SigmaTel MSCN Audio Player software not installed; setup program SigmaTelSetup.exe started; ending$'
  '^start: Tavro MP3 LiveUpdate Build 10\.19, program .*/tavro, files in '
  '^web views: direct \(proxy: no_proxy\)$'
  "^registry: software.SigmaTel.SigmaTel MSCN Audio Player.Params.? found in the 32-bit view \\(Wow6432Node\\) of the Wine prefix $(re "$WINEPREFIX") \\(system\\.reg\\)\$"
  "^registry: \"Install Folder\" is \"$(re "$WIN_PLAYER")\", the folder \"$(re "$PLAYER")\"\$"
  "^prerequisite: player software installed in \"$(re "$PLAYER")\"\$"
  "^fetch $scheme://localhost/TavroMP3LiveUpdate2/TavroMP3LiveUpdate\\.ini direct \\(proxy: no_proxy\\)\$"
  "^signature of $scheme://localhost/TavroMP3LiveUpdate2/TavroMP3LiveUpdate\\.ini verified\$"
  "^fetch $scheme://localhost/TavroMP3LiveUpdate2/TavroMP3LiveUpdate\\.ini done: [0-9]+ bytes written to "
  '^catalogue: fetched$'
  '^catalogue: [0-9]+ models in '
  '^selection: model "TA-500", version "3\.00"$'
  "^download started: model \"TA-500\", version \"3\\.00\", $scheme://localhost/TavroMP3LiveUpdate2/Firmware/TA-500/TA-500_3\\.00\\.zip direct"
  "^signature of $scheme://localhost/TavroMP3LiveUpdate2/Firmware/TA-500/TA-500_3\\.00\\.zip verified\$"
  "^download ended: complete, stored as .*TA-500_3\\.00\\.zip, $(stat -c %s "$package") bytes of $(stat -c %s "$package") announced, [0-9]+\\.[0-9] s\$"
  '^signature of .*/FirmwareBack/TA-500_3\.00\.zip verified$'
  "^unpack: .*/FirmwareBack/TA-500_3\\.00\\.zip into $(re "$PLAYER"): [0-9]+ entries, 0 failed\$"
  "^launch: started WINEPREFIX=$(re "$WINEPREFIX") [^ ]*/wine \"$(re "$PLAYER/StUpdaterApp.exe")\" -s in \"$(re "$PLAYER")\"\$"
  "^flashing tool: $(re "$PLAYER/stupdaterapp.exe") -s in $(re "$PLAYER"): started\$"
  '^end: main window closed$'
)
line=0
for step in "${steps[@]}"; do
  found=$(sed -E 's/^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:.]+[+-][0-9]{4} \[[0-9]+\] //' "$joblog" |
    tail -n +$((line + 1)) | grep -nE -m1 -- "$step" | cut -d: -f1) || true
  [[ -n $found ]] || fail "no log line matching '$step' after line $line (log in $ART/tavro-job.log)"
  line=$((line + found))
done
grep -vqE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}[+-][0-9]{4} \[[0-9]+\] ' "$joblog" &&
  fail "a log line without its time stamp: $(grep -vE '^[0-9]{4}-' "$joblog" | head -n1)"
! grep -qiE "$PROXY_SECRET|cookie|password" "$joblog" || fail "the log holds a secret: $(grep -iE "$PROXY_SECRET|cookie|password" "$joblog")"
# Every file name as it is on disk: no Windows-style separator in any line but the registry's,
# which show key paths and the Windows form of the player folder beside its Linux form.
paths=$(grep -vE '^[^ ]+ \[[0-9]+\] registry: ' "$joblog")
! grep -qF '\' <<<"$paths" || fail "a log line with a \\ separator: $(grep -F '\' <<<"$paths" | head -n1)"

# The home page came in the language of the program's texts.
grep -q "\"GET /TavroMP3LiveUpdate2 HTTP/1.1\" 200 .*QtWebEngine.* \"$ACCEPT_LANGUAGE\"\$" "$WORK/nginx/logs/access.log" ||
  fail "the home page was not asked for with Accept-Language $ACCEPT_LANGUAGE"

if [[ -n ${E2E_TLS:-} ]]; then
  # The server speaks only https: whatever it answered came over TLS, trusted by each client.
  access=$WORK/nginx/logs/access.log
  served() { grep -q "\"GET $1 HTTP/1.1\" 200 .*$2" "$access"; }
  served /TavroMP3LiveUpdate2/TavroMP3LiveUpdate.ini 'Tavro Net Library' || fail "the catalogue did not come over https"
  served /TavroMP3LiveUpdate2/Firmware/TA-500/TA-500_3.00.asp 'Tavro Net Library' ||
    fail "the release notes did not come over https"
  served /TavroMP3LiveUpdate2/Firmware/TA-500/TA-500_3.00.zip 'Tavro Net Library' ||
    fail "the package did not come over https"
  served /TavroMP3LiveUpdate2 'QtWebEngine' || fail "the home page web view did not load over https"
fi

# The same hand-off from a terminal: `tavro install --yes` unpacks the stored package again and
# starts the flashing tool under Wine once more, once, with -s.
rm -f "$toollog" "$PLAYER/firmware.sb"
(cd "$PROG" && timeout 60 ./tavro install TA-500 3.00 --yes >"$ART/install.out" 2>"$ART/install.err") ||
  fail "tavro install did not end with status 0: $(cat "$ART/install.err")"
wait_until 60 grep -q '^end$' "$toollog" || fail "tavro install did not start the flashing tool under Wine"
[[ $(grep -c '^start:' "$toollog") -eq 1 ]] || fail "tavro install started the flashing tool more than once"
grep -qx 'args: \[-s\]' "$toollog" || fail "flashing tool arguments: $(grep '^args' "$toollog")"
[[ -s $PLAYER/firmware.sb ]] || fail "tavro install did not unpack the package"
