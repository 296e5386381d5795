# SPDX-License-Identifier: GPL-2.0-or-later
# Bash completion for tilmo-cli: subcommands, options, the connections `tilmo-cli list` shows
# for --port, and file names for the image, the trace and the copies of the flash.

_tilmo_cli_files() {
  if declare -F _filedir >/dev/null; then
    _filedir
  else
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
  fi
}

_tilmo_cli() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  # "--port=CV" arrives as "--port" "=" "CV".
  if [[ $cur == "=" ]]; then
    cur=
  elif [[ $prev == "=" ]] && ((COMP_CWORD >= 2)); then
    prev=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  local subcommand= i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      list | download | read | verify)
        subcommand=${COMP_WORDS[i]}
        break
        ;;
    esac
  done

  COMPREPLY=()
  case $subcommand in
    list)
      COMPREPLY=($(compgen -W "-h --help --long --json --match" -- "$cur"))
      ;;
    download | read | verify)
      case $prev in
        -p | --port)
          # The same client that is being completed lists the connections, when it can be run.
          local client=${COMP_WORDS[0]}
          type -P "$client" >/dev/null || client=tilmo-cli
          local IFS=$'\n'
          COMPREPLY=($(compgen -W "$("$client" list 2>/dev/null)" -- "$cur"))
          return
          ;;
        --trace | --backup)
          _tilmo_cli_files "$cur"
          return
          ;;
        --match)
          return
          ;;
      esac
      if [[ $cur == -* ]]; then
        local options="-h --help -p --port -q --quiet --json --trace"
        case $subcommand in
          download) options+=" --all -y --yes --match --backup --force --all-pages --classic --verify --partial" ;;
          read) options+=" --force" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
      else
        _tilmo_cli_files "$cur"
      fi
      ;;
    *)
      COMPREPLY=($(compgen -W "list download read verify help version -h --help -V --version" -- "$cur"))
      ;;
  esac
}

complete -F _tilmo_cli tilmo-cli
