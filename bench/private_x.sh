# SPDX-License-Identifier: MIT
# Sourced by the window benchmarks: start_private_x WORK SCREEN starts a
# private X server without a GPU (Xvfb, its display number written to
# WORK/display) with a window manager (openbox) and points this shell and
# the program at it. It sets `server` and `wm` to their ids, for the
# caller's trap to end them.
start_private_x() {
  local work="$1" screen="$2"
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp >/dev/null 2>&1 &
  server=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 0.5
  # CI's dummy driver would show nothing; the figures are of a real window.
  export SDL_VIDEODRIVER=x11
  export XDG_DATA_HOME="$work/data"
}
