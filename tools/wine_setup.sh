# The Wine set-up that test.sh and run.sh share: a prefix, a display and a sound sink of the
# caller's own. Sourced; the caller sets wine_prefix (the prefix folder), wine_state (a folder
# for the display number and the sound daemon's socket) and logs (where the daemons' logs go),
# and stops what these start through xvfb_pid and pulse_pid.

# wined3d draws DirectDraw's picture through GDI rather than OpenGL. With OpenGL, Mesa's calls
# on wined3d's own thread share Wine's X connection with the window thread, and this Xlib
# (1.8.4) can deadlock when an X error reaches one of them while the other waits in XSync:
# showing a window while a game runs (the log window, a dialog) froze the program for good, in
# about two of three runs that opened the log window 40 times on a loaded machine, and in none
# of twelve such runs with the GDI renderer.
export WINE_D3D_CONFIG=renderer=gdi

# A fresh prefix for every run, with the crash dialog off (a crash would wait for a click).
# The wineserver stays up for the whole ctest run, or every test pays for its start-up; it is
# started before anything else, so the services that Wine starts with the prefix hang on to
# /dev/null and not to a test's output pipe, which would keep ctest waiting for that test.
# wine_linger, when the caller sets it, is how many seconds the server stays after its last
# program; without it the server stays until it is killed.
setup_wine() {
    rm -rf "$wine_prefix"
    mkdir -p "$wine_prefix"
    wineserver -p"${wine_linger:-}" </dev/null >/dev/null 2>&1 || return 1
    wineboot -i </dev/null || return 1
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null
    # The menus and dialogs are Japanese, and Wine's own interface fonts have no Japanese
    # glyphs: link them to the IPA Gothic fonts that the install script brings. Every face our
    # dialog templates name is linked, also those the prefix lacks ("ＭＳ Ｐゴシック" of the log
    # window and the capture dialog, "Microsoft Sans Serif" of the about box): a face asked
    # for is looked up in the links by its own name. A fixed-pitch Japanese font asked for
    # without a face name (the memory viewer's) becomes Droid Sans Fallback, which has no Latin
    # glyphs: it borrows them the same way. DialogFonts.* in dialog_tests checks them all.
    local face
    for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" \
        "Droid Sans Fallback"; do
        link_font "$face" 'ipag.ttf,IPAGothic'
    done
    link_font "ＭＳ Ｐゴシック" 'ipagp.ttf,IPAPGothic'
}

link_font() { # face, linked font
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' \
        /v "$1" /t REG_MULTI_SZ /d "$2" /f </dev/null >/dev/null
}

# The display file and the daemons' logs are made anew, never written over: the daemons of
# another run in the same folder may still have theirs open.
start_display() {
    local display_file=$wine_state/display
    rm -f "$display_file" "$logs/xvfb.log"
    # -displayfd picks a free display, so runs in other worktrees do not collide.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$display_file" \
        >"$logs/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local tries
    for tries in $(seq 50); do
        [ -s "$display_file" ] && break
        sleep 0.1
    done
    [ -s "$display_file" ] || return 1
    export DISPLAY=":$(head -n 1 "$display_file")"
}

# A PulseAudio daemon of this run only, with a null sink, for the sound tests of the windows
# build. A failure to start is tolerated here (its log is the log folder's pulseaudio.log): only
# tests that play sound depend on it.
start_sound() {
    local runtime=$wine_state/pulse
    mkdir -p "$runtime"
    rm -f "$logs/pulseaudio.log"
    PULSE_RUNTIME_PATH=$runtime pulseaudio -n --daemonize=no --exit-idle-time=-1 \
        -L "module-native-protocol-unix auth-anonymous=1 socket=$runtime/native" \
        -L "module-null-sink sink_name=vorlan_null" -L "module-always-sink" \
        >"$logs/pulseaudio.log" 2>&1 &
    pulse_pid=$!
    export PULSE_SERVER=unix:$runtime/native
}

