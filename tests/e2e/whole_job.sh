#!/usr/bin/env bash
# The whole job as a user does it, against a paced server whose catalogue and packages are
# signed by a key the program trusts: pick the model with the large package, download it while
# the progress panel runs, see the package-ready panel (the package and its signature stored),
# press the firmware upgrade button, confirm the connect prompt, and find the flashing tool
# started with "-s" in the player software folder holding the extracted files. The program's
# log then holds one time-stamped line per step of that job, and not the proxy credentials that
# the environment offers it (the server itself is exempted by no_proxy).
# With E2E_TLS=1 (the test e2e.whole_job_https) the site is served over https only, and the program
# (built with the server "https://localhost") fetches everything, web views included, over TLS.
# shellcheck source=tests/e2e/lib.sh
source "$(dirname "$0")/lib.sh"

PACE=${E2E_PACE:-1m}
scheme=http
if [[ -n ${E2E_TLS:-} ]]; then scheme=https; fi
prepare_served "$PACE"
trust_site_key
PROXY_SECRET=pr0xy-s3cret
export http_proxy="http://tavro:$PROXY_SECRET@127.0.0.1:9/" https_proxy="http://tavro:$PROXY_SECRET@127.0.0.1:9/" \
  no_proxy="localhost,127.0.0.1"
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
prompt=$(wait_window 30 '^将您的MP3播放器与电脑连接$' "$APP_PID") || fail "no connect prompt"
# Every entry is below the player folder before the prompt shows.
mkdir -p "$WORK/expected"
unzip -q "$package" -d "$WORK/expected"
while read -r f; do
  cmp "$WORK/expected/$f" "$PLAYER/$f" || fail "extracted $f differs from the package's"
done < <(cd "$WORK/expected" && find . -type f)
shot 06-connect-prompt
press "$prompt" Return

toollog=$PLAYER/stupdaterapp.log
wait_until 15 grep -q '^end$' "$toollog" || fail "the flashing tool was not started"
cat "$toollog" >"$ART/stupdaterapp.log"
[[ $(grep -c '^start:' "$toollog") -eq 1 ]] || fail "the flashing tool was started more than once"
grep -qx 'args: \[-s\]' "$toollog" || fail "flashing tool arguments: $(grep '^args' "$toollog")"
grep -qx "cwd: $PLAYER" "$toollog" || fail "flashing tool working folder: $(grep '^cwd' "$toollog")"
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
steps=(
  '^start: Tavro MP3 LiveUpdate Build 10\.19, program .*/tavro, files in '
  '^web views: direct \(proxy: no_proxy\)$'
  "^prerequisite: player software installed in \"$PLAYER\"\$"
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
  "^unpack: .*/FirmwareBack/TA-500_3\\.00\\.zip into $PLAYER: [0-9]+ entries, 0 failed\$"
  "^flashing tool: $PLAYER/stupdaterapp\\.exe -s in $PLAYER: started\$"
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
# Every file name as it is on disk: no Windows-style separator in any line.
! grep -qF '\' "$joblog" || fail "a log line with a \\ separator: $(grep -F '\' "$joblog" | head -n1)"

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
