case ${SHELL:-} in
  */zsh) profile=~/.zprofile ;;
  */bash) if [ -e ~/.bash_profile ]; then profile=~/.bash_profile; else profile=~/.profile; fi ;;
  *) profile=~/.profile ;;
esac
grep -q -s -F '$HOME/.local/bin' "$profile" || echo 'PATH="$HOME/.local/bin:$PATH"' >>"$profile"
PATH="$HOME/.local/bin:$PATH"
