#!/bin/sh
# The step that puts ~/.local/bin on the PATH (doc/local-bin-on-path.sh, which
# the Linux and npm READMEs give as it is), pasted twice into bash, dash and
# zsh, in home folders of each kind a user has, with SHELL unset, set to that
# shell or to another: a new login shell of that shell finds rompatch in
# ~/.local/bin, the user's own lines are kept byte for byte, the second paste
# changes nothing and no file names the PATH line twice.
#   local_bin_step_check.sh STEP BASH DASH ZSH
set -eu
step=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
user_line="PATH=\"\$HOME/bin:\$PATH\""
path_line="PATH=\"\$HOME/.local/bin:\$PATH\""

# The files of a home folder of `kind`, made in `home`.
make_home() {
  home=$1 kind=$2
  mkdir -p "$home/.local/bin"
  printf '#!/bin/sh\n' >"$home/.local/bin/rompatch"
  chmod +x "$home/.local/bin/rompatch"
  case $kind in
  empty) ;;
  debian_profile)
    cat >"$home/.profile" <<'EOF'
# set PATH so it includes user's private bin if it exists
if [ -d "$HOME/.local/bin" ] ; then
    PATH="$HOME/.local/bin:$PATH"
fi
EOF
    ;;
  *_no_newline) printf '%s' "$user_line" >"$home/.${kind%_no_newline}" ;;
  *) printf '%s\n' "$user_line" >"$home/.$kind" ;;
  esac
}

# The user's files as they were, and each with a newline added where it
# has none at its end: what a file the steps append to must open with.
user_files='.profile .bash_profile .bash_login .zprofile .zshenv'
kept_copies() {
  for file in $user_files; do
    [ -e "$1/$file" ] || continue
    cp "$1/$file" "$2/$file"
    cp "$1/$file" "$2/$file.ended"
    [ -z "$(tail -c 1 "$1/$file")" ] || echo >>"$2/$file.ended"
  done
}

fail=0 runs=0
# Each shell, its program, and another shell's program that SHELL may name.
for shells in "bash $2 $4" "dash $3 $2" "zsh $4 $2"; do
  read -r shell program other <<EOF
$shells
EOF
  for kind in empty profile profile_no_newline debian_profile bash_profile bash_profile_no_newline \
    bash_login bash_login_no_newline zprofile zprofile_no_newline zshenv zshenv_no_newline; do
    for given in unset "$program" "$other"; do
      runs=$((runs + 1))
      case=$scratch/$runs
      home=$case/home
      mkdir -p "$case/kept" "$case/first"
      make_home "$home" "$kind"
      kept_copies "$home" "$case/kept"
      set -- HOME="$home" PATH=/usr/bin:/bin
      [ "$given" = unset ] || set -- "$@" SHELL="$given"
      what="$shell, a home with $kind, SHELL $given"
      for paste in 1 2; do
        # As pasted into a terminal: the lines on an interactive shell's
        # input, then a look for the tool in that same shell.
        if ! { cat "$step" && echo 'command -v rompatch'; } |
          (cd "$home" && env -i "$@" "$program" -i) >"$case/paste.log" 2>&1; then
          echo "$what: paste $paste fails:" && cat "$case/paste.log"
          fail=1
        fi
        [ "$paste" = 2 ] || for file in $user_files; do
          [ ! -e "$home/$file" ] || cp "$home/$file" "$case/first/$file"
        done
      done
      found=$(cd "$home" && env -i "$@" "$program" -l -c 'command -v rompatch' 2>"$case/login.log") || found=
      [ "$found" = "$home/.local/bin/rompatch" ] || {
        echo "$what: a new login shell finds ${found:-no rompatch} on its PATH $(cat "$case/login.log")"
        fail=1
      }
      for file in $user_files; do
        [ -e "$home/$file" ] || continue
        if [ -e "$case/kept/$file" ]; then
          size=$(wc -c <"$case/kept/$file.ended")
          cmp -s "$home/$file" "$case/kept/$file" ||
            head -c "$size" "$home/$file" | cmp -s - "$case/kept/$file.ended" || {
            echo "$what: ~/$file no longer opens with the user's own lines, on lines of their own:"
            cat "$home/$file"
            fail=1
          }
        fi
        cmp -s "$home/$file" "$case/first/$file" || {
          echo "$what: the second paste changes ~/$file:" && cat "$home/$file"
          fail=1
        }
        [ "$(sed 's/^[[:space:]]*//' "$home/$file" | grep -c -x -F "$path_line")" -le 1 ] || {
          echo "$what: ~/$file sets the PATH twice:" && cat "$home/$file"
          fail=1
        }
      done
    done
  done
done
[ "$fail" = 0 ] && echo "the step of $step works in all $runs cases, pasted twice"
exit "$fail"
