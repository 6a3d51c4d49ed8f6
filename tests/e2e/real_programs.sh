#!/usr/bin/env bash
# End-to-end tests of the real pxread with the real programs its commands hand work to: a module
# player for the music keys, curl against an FTP server on 127.0.0.1 for "G", a mail client that
# delivers to an SMTP sink on 127.0.0.1 for "E", a CUPS queue printing into a file for "P", and an
# interactive bash for "D". Every server is started here, private to this run, and stopped at the
# end. A part whose programs are not installed is skipped with the reason; when every part is
# skipped the script exits with 77, so a run of one part (as CTest runs them) is reported as
# skipped when that part is.
# Usage: [PXE2E_PARTS="music ftp mail print shell"] real_programs.sh PXREAD SAMPLES_DIR
set -u
pxread=$(realpath "$1")
samples=$(realpath "$2")
work=$(mktemp -d)
# The print spooler's filters run as another user where it runs as root: they must reach its files.
chmod 711 "$work"
sessions=0
sock=""
failures=0
ran=0
python=/usr/bin/python3  # Debian's own, which sees Debian's Python packages

# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

servers=()
stop_servers() {
  local pid
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null; done
  servers=()
}
trap 'stop_servers; cleanup' EXIT
# Ended from outside (CTest's timeout, Ctrl-C): the servers are stopped all the same.
trap 'exit 1' TERM INT HUP

skip() { echo "skip: $*"; }
# A part named in PXE2E_PARTS that does not exist would make a run that tests nothing look skipped.
for part in ${PXE2E_PARTS-}; do
  case $part in
    music | ftp | mail | print | shell) ;;
    *) echo "PXE2E_PARTS: no part '$part' (the parts: music ftp mail print shell)"; exit 2 ;;
  esac
done
# Whether part $1 is to run: all of them, or those that PXE2E_PARTS lists (words, as "ftp mail").
want() { [ -z "${PXE2E_PARTS-}" ] || [[ " $PXE2E_PARTS " == *" $1 "* ]]; }
# Starts a part of the run: counted, so that a run in which every part is skipped says so.
begin() { ran=$((ran + 1)); echo "-- $*"; }

# A collection of its own for part $1 in $work/$1: the sample issues and songs, with a PXREAD.CFG
# of the lines $2 ("\n" between them), written with DOS line ends.
collection() {
  local dir="$work/$1"
  mkdir -p "$dir"
  cp "$samples"/PELLIWAX.* "$samples"/*.mod "$samples"/*.MOD "$dir"/ 2>/dev/null
  printf '%b\n' "$2" | sed 's/$/\r/' > "$dir/PXREAD.CFG"
  echo "$dir"
}

# Leaves the viewer, the article list and the reader; true when the shell shows status 0.
leave_reader() {
  for _ in 1 2 3 4 5; do
    screen | grep -q '^status=' && break
    sleep 0.2
    keys Escape
    sleep 0.3
  done
  wait_for '^status=0' 30
}
# A TCP port on 127.0.0.1 that nothing listens on just now.
free_port() {
  "$python" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Waits until something accepts connections on 127.0.0.1 port $1, at most 5 seconds.
wait_port() {
  for _ in $(seq 1 50); do
    "$python" -c 'import socket, sys; socket.create_connection(("127.0.0.1", int(sys.argv[1])), 1).close()' "$1" \
      2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
has_module() { [ -x "$python" ] && "$python" -c "import $1" 2>/dev/null; }

# 1. Music through a real player. There is no sound card here, so the player's sound goes to an
# ALSA device of the test's own: its samples are taken, about as fast as a card plays them, by a
# small shell loop and dropped. The state of the player (cmodtsr's) is kept in the run's own
# directory, so players of anyone else on the machine are neither seen nor stopped.
home="$work/home"
sound_device() {
  mkdir -p "$home" "$work/run"
  printf '%s\n' '#!/bin/sh' \
    'while [ "$(dd bs=17640 count=1 iflag=fullblock status=none | wc -c)" -gt 0 ]; do sleep 0.1; done' \
    > "$home/pace"
  chmod +x "$home/pace"
  printf 'pcm.!default {\n  type file\n  slave.pcm null\n  file "|%s/pace"\n  format raw\n}\n' "$home" \
    > "$home/.asoundrc"
  HOME=$home xmp --driver alsa --probe-only >/dev/null 2>&1
}
if ! want music; then
  :
elif ! command -v xmp >/dev/null; then
  skip "music: xmp is not installed (Debian package xmp)"
elif ! sound_device; then
  skip "music: xmp cannot open an ALSA device (Debian package libasound2)"
else
  begin "music"
  state="$work/run/cmodtsr-$(id -u)/player"
  # The players cmodtsr started for this run, one line each: "PID SONG".
  players() {
    local pid
    for pid in $(pgrep -x xmp; pgrep -x openmpt123); do
      # A player that has ended but is not yet reaped has no environment to read.
      { tr '\0' '\n' < "/proc/$pid/environ"; } 2>/dev/null | grep -qxF "CMODTSR_STATE=$state" || continue
      [ "$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)" = Z ] && continue
      echo "$pid $({ tr '\0' '\n' < "/proc/$pid/cmdline"; } 2>/dev/null | tail -n 1)"
    done
  }
  # Waits until exactly the song $1 plays ("" for silence), at most 5 seconds.
  playing() {
    for _ in $(seq 1 50); do
      list=$(players)
      if [ -z "$1" ]; then
        [ -z "$list" ] && return 0
      elif [ "$(echo "$list" | wc -l)" -eq 1 ] && [ "${list#* }" = "$1" ]; then
        return 0
      fi
      sleep 0.1
    done
    return 1
  }
  coll=$(collection music "PATH=.\\\\\nMUSIC1=intro.mod Signature tune\nMUSIC2=LANTERN.MOD Lantern waltz\nMUSIC3=nosuch.mod Not here")
  if start_reader "$coll" "" "HOME=$home" "TMPDIR=$work/run"; then
    if playing intro.mod; then
      pass "music: song 1 plays in a real player from the start"
      pid=${list%% *}
      [ "$(ps -o tty= -p "$pid" | tr -d ' ')" = "?" ] && [ "$(ps -o sid= -p "$pid" | tr -d ' ')" = "$pid" ] \
        && pass "music: the player runs in a session of its own, without the terminal" \
        || fail "music: the player's terminal or session: $(ps -o pid,sid,tty,cmd -p "$pid")"
    else
      fail "music: no player for song 1 at the start: '$(players)'"
    fi
    keys F2
    playing LANTERN.MOD && pass "music: F2 replaces song 1 with song 2" || fail "music: after F2: '$(players)'"
    keys F1 F2
    sleep 1
    playing LANTERN.MOD && pass "music: F1 and F2 pressed together leave one player, on song 2" \
      || fail "music: after F1 F2 together: '$(players)'"
    keys F5
    playing "" && pass "music: F5 ends the player" || fail "music: after F5: '$(players)'"
    keys F1
    playing intro.mod || fail "music: F1 after F5: '$(players)'"
    keys F3
    playing "" && pass "music: a song file that is not there stops the music" || fail "music: after F3: '$(players)'"
    keys F1
    playing intro.mod || fail "music: F1 after F3: '$(players)'"
    sleep 0.2
    keys Escape
    if wait_for '^status=0' 30; then
      playing "" && pass "music: the exit stops song 1" || fail "music: after the exit: '$(players)'"
    else
      fail "music: the reader did not end: $(screen)"
    fi
  else
    fail "music: issues not listed: $(screen)"
  fi
  # Whatever happened, nothing of this run goes on playing.
  for pid in $(players | cut -d' ' -f1); do kill "$pid"; done
fi

# 2. "G" with curl against an FTP server: the file arrives in the reader's directory and the
# attempts stop there; a file the server lacks is tried FTPTRIES times.
if ! want ftp; then
  :
elif ! command -v curl >/dev/null; then
  skip "ftp: curl is not installed (Debian package curl)"
elif ! has_module pyftpdlib; then
  skip "ftp: $python cannot import pyftpdlib (Debian package python3-pyftpdlib)"
else
  begin "ftp"
  root="$work/ftproot"
  mkdir -p "$root/pub/pelliwax/incoming/trackers"
  head -c 3000 /dev/urandom > "$root/pub/pelliwax/incoming/trackers/bellrope302.zip"
  port=$(free_port)
  "$python" - "$root" "$port" "$work/ftp.log" <<'FTPD' >/dev/null 2>&1 &
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(filename=sys.argv[3], level=logging.INFO)
authorizer = DummyAuthorizer()
authorizer.add_anonymous(sys.argv[1])
FTPHandler.authorizer = authorizer
FTPServer(("127.0.0.1", int(sys.argv[2])), FTPHandler).serve_forever()
FTPD
  servers+=($!)
  if ! wait_port "$port"; then
    fail "ftp: the FTP server did not start on port $port"
  else
    coll=$(collection ftp "PATH=.\\\\\nFTPCMD=curl -s -S -O ftp://127.0.0.1:$port%file%\nFTPTRIES=3")
    if start_reader "$coll" && open_article 088 'Files Arriving This Month'; then
      scroll_to '^trackers/bellrope302\.zip ' || fail "ftp: the file's line not reached: $(screen)"
      # Each attempt is one FTP session (curl asks for the size first, so a missing file is
      # never asked for by RETR); the check that the server listens was one too.
      sessions_seen() { grep -c 'FTP session opened' "$work/ftp.log"; }
      earlier=$(sessions_seen)
      before=$(tm capture-pane -p -e)
      keys g
      # The command's own screen may come and go between two looks at the pane: the file is
      # waited for first, then the viewer.
      for _ in $(seq 1 50); do [ -e "$coll/bellrope302.zip" ] && break; sleep 0.1; done
      shows "$before" 50 && pass "ftp: the viewer comes back exactly after the transfer" \
        || fail "ftp: the viewer did not come back: $(screen)"
      cmp -s "$coll/bellrope302.zip" "$root/pub/pelliwax/incoming/trackers/bellrope302.zip" \
        && pass "ftp: the file arrived whole in the reader's directory" || fail "ftp: the file did not arrive"
      tries=$(($(sessions_seen) - earlier))
      [ "$tries" -eq 1 ] && pass "ftp: one attempt, the loop stops when the file has arrived" \
        || fail "ftp: $tries attempts for a file that arrived the first time"
      # The next line names a file the server does not have.
      keys Down
      sleep 0.2
      scroll_to '^trackers/tinwhis14\.zip ' || fail "ftp: the second line not reached: $(screen)"
      earlier=$(sessions_seen)
      before=$(tm capture-pane -p -e)
      keys g
      for _ in $(seq 1 100); do [ $(($(sessions_seen) - earlier)) -ge 3 ] && break; sleep 0.1; done
      if shows "$before" 50; then
        sleep 0.3
        tries=$(($(sessions_seen) - earlier))
        [ "$tries" -eq 3 ] && [ ! -e "$coll/tinwhis14.zip" ] \
          && pass "ftp: a file the server lacks is tried FTPTRIES (3) times" \
          || fail "ftp: $tries tries for a missing file (want 3); arrived: $(ls "$coll" | tr '\n' ' ')"
      else
        fail "ftp: the missing file's attempts: $(screen)"
      fi
      leave_reader || fail "ftp: the reader did not end: $(screen)"
    else
      fail "ftp: the file list article not opened: $(screen)"
    fi
  fi
  stop_servers
fi

# 3. "E" with a real mail client, s-nail, delivering through SMTP to a sink on 127.0.0.1: the
# user types the message on the mail client's screen, and the sink receives it for the address
# on the top line.
if ! want mail; then
  :
elif ! command -v s-nail >/dev/null; then
  skip "mail: s-nail is not installed (Debian package s-nail)"
elif ! has_module aiosmtpd; then
  skip "mail: $python cannot import aiosmtpd (Debian package python3-aiosmtpd)"
else
  begin "mail"
  port=$(free_port)
  "$python" - "$port" "$work/mail.log" <<'SINK' >/dev/null 2>&1 &
import sys, threading
from aiosmtpd.controller import Controller
class Sink:
    async def handle_DATA(self, server, session, envelope):
        with open(sys.argv[2], "a") as log:
            for recipient in envelope.rcpt_tos:
                log.write("RCPT " + recipient + "\n")
            log.write(envelope.content.decode("latin-1") + "\n")
        return "250 OK"
Controller(Sink(), hostname="127.0.0.1", port=int(sys.argv[1])).start()
threading.Event().wait()
SINK
  servers+=($!)
  if ! wait_port "$port"; then
    fail "mail: the SMTP sink did not start on port $port"
  else
    # The setup the manual gives: the server in ~/.mailrc, the command as written there. (s-nail
    # finds the home directory through the user database, not HOME: MAILRC names the file.)
    mkdir -p "$work/mailhome"
    printf 'set v15-compat mta=smtp://127.0.0.1:%s smtp-auth=none\nset from=reader@localhost\n' "$port" \
      > "$work/mailhome/.mailrc"
    coll=$(collection mail 'PATH=.\\\nMAILCMD=s-nail -s "Pelliwax" %address%')
    if start_reader "$coll" "" "HOME=$work/mailhome" "MAILRC=$work/mailhome/.mailrc" && open_article 087 "From the Editor's Bench"; then
      scroll_to 'Submissions: +marit\.quillon@bench\.example' || fail "mail: the address line not reached: $(screen)"
      before=$(tm capture-pane -p -e)
      keys e
      if wait_for '^Composing Email to: marit\.quillon@bench\.example' 30; then
        sleep 0.5
        keys "A letter typed in the mail client" Enter
        sleep 0.2
        keys C-d
        # Debian's s-nail asks before it sends.
        wait_for 'Send this message' 20 && keys yes Enter
        shows "$before" 50 && pass "mail: the viewer comes back exactly after the mail client" \
          || fail "mail: the viewer did not come back: $(screen)"
        for _ in $(seq 1 30); do [ -s "$work/mail.log" ] && break; sleep 0.1; done
        grep -qx 'RCPT marit.quillon@bench.example' "$work/mail.log" 2>/dev/null \
          && grep -q 'A letter typed in the mail client' "$work/mail.log" \
          && pass "mail: the sink received the letter for the address on the top line" \
          || fail "mail: the sink received: $(cat "$work/mail.log" 2>/dev/null)"
      else
        fail "mail: the mail screen not shown: $(screen)"
      fi
      leave_reader || fail "mail: the reader did not end: $(screen)"
    else
      fail "mail: the article not opened: $(screen)"
    fi
  fi
  stop_servers
fi

# 4. "P" through a CUPS queue of this run's own scheduler, whose device is a file: the file holds
# the marked lines as the reader writes them, and the form feed.
if ! want print; then
  :
elif ! command -v lp >/dev/null || ! command -v lpadmin >/dev/null; then
  skip "print: the CUPS client is not installed (Debian package cups-client)"
elif [ ! -x /usr/sbin/cupsd ]; then
  skip "print: the CUPS scheduler is not installed (Debian package cups-daemon)"
elif [ ! -x /usr/lib/cups/filter/gziptoany ]; then
  skip "print: CUPS' gziptoany filter is not installed (Debian package cups-core-drivers)"
else
  begin "print"
  cups="$work/cups"
  mkdir -p "$cups/spool" "$cups/tmp" "$cups/cache" "$cups/state" "$cups/log"
  chmod 755 "$cups" "$cups/tmp"
  cat > "$cups/cupsd.conf" <<CONF
Listen $cups/cups.sock
LogLevel warn
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
# Anyone may set up queues: the scheduler is this run's own and listens on its own socket only.
DefaultPolicy open
<Policy open>
  <Limit All>
    AuthType None
    Order deny,allow
  </Limit>
</Policy>
CONF
  cat > "$cups/cups-files.conf" <<CONF
ServerRoot $cups
RequestRoot $cups/spool
TempDir $cups/tmp
CacheDir $cups/cache
StateDir $cups/state
ErrorLog $cups/log/error_log
AccessLog $cups/log/access_log
PageLog $cups/log/page_log
FileDevice Yes
CONF
  # A queue that passes a raw job to its device unchanged. (A queue without any driver writes
  # nothing into a file device: CUPS runs no program at all for it.)
  cat > "$cups/lineprinter.ppd" <<'PPD'
*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "LINEPRN.PPD"
*Manufacturer: "Generic"
*Product: "(Line printer)"
*ModelName: "Line printer"
*ShortNickName: "Line printer"
*NickName: "Line printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsFilter: "application/vnd.cups-raw 0 gziptoany"
*OpenUI *PageSize/Page Size: PickOne
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*DefaultImageableArea: A4
*ImageableArea A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4: "595 842"
PPD
  /usr/sbin/cupsd -f -c "$cups/cupsd.conf" -s "$cups/cups-files.conf" >"$cups/log/cupsd.out" 2>&1 &
  servers+=($!)
  export CUPS_SERVER="$cups/cups.sock"
  for _ in $(seq 1 50); do lpstat -r 2>/dev/null | grep -q 'is running' && break; sleep 0.1; done
  printed="$cups/printed"
  if ! lpstat -r 2>/dev/null | grep -q 'is running'; then
    fail "print: the CUPS scheduler did not start: $(cat "$cups/log/cupsd.out" "$cups/log/error_log" 2>/dev/null | tail -5)"
  elif ! lpadmin -p pxe2e -E -v "file://$printed" -P "$cups/lineprinter.ppd" 2>"$cups/log/lpadmin.out" \
    || ! lpadmin -d pxe2e 2>>"$cups/log/lpadmin.out"; then
    fail "print: the queue was not set up: $(cat "$cups/log/lpadmin.out")"
  else
    coll=$(collection print "PATH=.\\\\")
    if start_reader "$coll" "" "CUPS_SERVER=$CUPS_SERVER" && open_article 087 "From the Editor's Bench"; then
      keys Down Down
      sleep 0.2
      top=$(screen | sed -n 3p)
      # Three lines marked, then the same range printed and saved.
      keys m Down Down m
      sleep 0.3
      keys p
      wait_for "Print to device" 30 && keys Enter
      sleep 0.5
      keys w
      wait_for "Save to file" 30 && keys "MARKED.TXT" Enter
      for _ in $(seq 1 100); do [ -s "$printed" ] && [ -s "$coll/MARKED.TXT" ] && break; sleep 0.1; done
      if [ -s "$printed" ] && [ -s "$coll/MARKED.TXT" ]; then
        # A saved file ends its lines with LF, a printout with CR LF.
        { sed 's/$/\r/' "$coll/MARKED.TXT"; printf '\f\r\n'; } | cmp -s - "$printed" \
          && [ "$(head -c 80 "$printed")" = "$(printf '%-80s' "$top")" ] && [ "$(grep -c $'\r$' "$printed")" -eq 4 ] \
          && pass "print: the queue's file holds the three marked lines and the form feed" \
          || fail "print: the printed file: $(od -c "$printed" | tail -6); saved: $(od -c "$coll/MARKED.TXT" | tail -4); top line: '$top'"
      else
        fail "print: nothing printed ($(lpstat -W all -o 2>&1 | tail -2); $(tail -3 "$cups/log/error_log" 2>/dev/null)); $(screen | tail -3)"
      fi
      # With the scheduler gone, lp fails: the error on row 24, a key clears it, the viewer goes on.
      # (Rows 1 to 23 are compared with their colours; the cleared row 24 by its text, since
      # its blanks may keep the colour of the earlier prompt.)
      stop_servers
      before=$(tm capture-pane -p -e -E 22)
      keys p
      wait_for "Print to device" 30 && keys Enter
      if wait_for '^ ?Error [0-9]+: .*LPT1' 50; then
        pass "print: without the scheduler lp's failure is the error on row 24: $(screen | grep -E '^ ?Error' | sed 's/^ *//')"
        keys x
        shows "$before" 30 -E 22 && [ -z "$(screen | sed -n 24p | tr -d ' ')" ] \
          && pass "print: a key clears the error and the viewer goes on" \
          || fail "print: the viewer after the error: $(screen)"
      else
        fail "print: no error without the scheduler: $(screen | tail -3)"
      fi
      leave_reader || fail "print: the reader did not end: $(screen)"
    else
      fail "print: the article not opened: $(screen)"
    fi
  fi
  unset CUPS_SERVER
  stop_servers
fi

# 5. "D" with an interactive bash (SHELL names it), in which a full-screen program runs; "exit"
# brings the reader's screen back exactly.
if ! want shell; then
  :
elif [ ! -x /bin/bash ]; then
  skip "shell: /bin/bash is not installed"
else
  begin "shell"
  coll=$(collection shell "PATH=.\\\\")
  if start_reader "$coll" "" "SHELL=/bin/bash"; then
    keys Down
    wait_bar 5 || fail "shell: the bar did not move"
    before=$(tm capture-pane -p -e)
    keys d
    # Debian's bash sets a prompt of its own (user@host:dir#).
    if wait_for '^Type EXIT to return to Pelliwax Reader\.' 30 && wait_for '[$#] ?$' 30; then
      keys 'echo "interactive=${-//[^i]/}"' Enter
      wait_for '^interactive=i' 30 && pass "shell: D runs an interactive bash" || fail "shell: not interactive: $(screen)"
      if command -v less >/dev/null; then
        keys "less -f $coll/PELLIWAX.087" Enter
        wait_for 'Pelliwax Issue 87' 30 || fail "shell: less did not show the file: $(screen)"
        sleep 0.2
        keys q
        sleep 0.3
      fi
      keys "exit" Enter
      shows "$before" 30 && pass "shell: exit brings the screen back exactly" \
        || fail "shell: the screen after exit: $(screen)"
      keys Down
      wait_bar 6 && pass "shell: keys work after the return" || fail "shell: the bar did not move after the return"
    else
      fail "shell: no shell prompt below the hint: $(screen)"
    fi
    keys Escape
    wait_for '^status=0' 30 || fail "shell: the reader did not end: $(screen)"
  else
    fail "shell: issues not listed: $(screen)"
  fi
fi

if [ "$ran" -eq 0 ]; then
  echo "no part ran: their programs are missing (or PXE2E_PARTS named none of them)"
  exit 77
fi
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
