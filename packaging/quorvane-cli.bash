# bash completion for quorvane-cli: its options, the step numbers of --steps and the report
# file of --upload-report.

_quorvane_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]} option=
  # bash splits "--steps=1,2" at "=": the option is the word before "=", when there is one.
  if [[ $cur == = ]]; then
    option=$prev
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  else
    option=$prev
  fi

  case $option in
    -steps | --steps)
      # Completes the number after the last comma, keeping the list typed before it.
      local typed=${cur%"${cur##*,}"} step
      COMPREPLY=()
      for step in 0 1 2 3 4 5 6 7; do
        [[ $step == "${cur##*,}"* ]] && COMPREPLY+=("$typed$step")
      done
      compopt -o nospace
      return
      ;;
    -upload-report | --upload-report)
      compopt -o filenames
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
  esac

  local options="--disable-upload --upload-report= --force-update --steps= --no-wait --help --version"
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
  return 0
}

complete -F _quorvane_cli quorvane-cli
