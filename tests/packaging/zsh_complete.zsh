# Completes command lines in an interactive zsh on a pseudo-terminal (zpty) with the completions of a folder and
# prints, for each line, the words zsh offers, on one line, sorted.
# usage: zsh -f zsh_complete.zsh COMPLETION_DIR LINE...
zmodload zsh/zpty || exit 2
dir=$1
shift
work=$(mktemp -d) || exit 2
trap 'rm -rf $work' EXIT

zpty session zsh -f -i
zpty -w session "PS1=''; RPROMPT=''"
zpty -w session "fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -d ${(q)work}/zcompdump"
# Every word offered goes through compadd: print those that match what is typed, then add them as usual.
# The markers are split in two so that the terminal's echo of these lines does not contain them.
zpty -w session 'compadd() {
  if [[ " $* " == *" -"[OAD]" "* ]]; then builtin compadd "$@"; return; fi
  local -a words; builtin compadd -O words "$@"
  local word; for word in $words; do print -r -- "@@w""ord $word"; done
  builtin compadd "$@"
}'
zpty -w session 'completion_done() { print -r -- "@@d""one"; }'
zpty -w session "bindkey '^I' complete-word"

for line in "$@"; do
  # Ctrl-U clears what the last completion left on the line; completion empties comppostfuncs after each use.
  zpty -w session $'\C-u''comppostfuncs=(completion_done)'
  zpty -n -w session "$line"$'\t'
  out=""
  for i in {1..300}; do
    if zpty -r -t session chunk; then out+=$chunk; else sleep 0.05; fi
    [[ $out == *"@@done"* ]] && break
  done
  [[ $out == *"@@done"* ]] || { print -r -- "@@timeout"; continue; }
  words=(${(ou)${(f)"$(print -r -- $out | tr -d '\r' | grep -ao '@@word [^[:space:][:cntrl:]]*' | sed 's/^@@word //')"}})
  print -r -- ${(j: :)words}
done
zpty -d session
