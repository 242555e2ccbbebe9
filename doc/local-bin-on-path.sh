if [ -n "${ZSH_VERSION:-}" ]; then profile=~/.zprofile
elif [ -n "${BASH_VERSION:-}" ]; then
  for profile in ~/.bash_profile ~/.bash_login ~/.profile; do [ -e "$profile" ] && break; done
else profile=~/.profile; fi
grep -q -s -F .local/bin "$profile" || {
  [ -z "$(tail -c 1 "$profile" 2>/dev/null)" ] || echo >>"$profile"
  cat >>"$profile" <<'EOF'
PATH="$HOME/.local/bin:$PATH"
EOF
}
PATH="$HOME/.local/bin:$PATH"
