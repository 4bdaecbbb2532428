#!/bin/bash
# brisko-clean's bash completion, sourced and asked as bash asks it: option names, values from
# a fixed set (after a space, or after "=" whether or not "=" breaks words), comma lists, file
# names, and nothing where a value is typed; and every option of the help is offered.
# Usage: completion_test.sh COMPLETION_SCRIPT BRISKO_CLEAN
set -u
source "$1"
compopt() { :; }  # only meaningful while bash itself completes
failures=0
# Completes the last of the words; the rest of the arguments are the answer expected.
expect() {
  local words=$1
  shift
  read -r -a COMP_WORDS <<< "$words"
  [[ $words == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _brisko_clean
  local got="${COMPREPLY[*]}" want="$*"
  if [[ $got != "$want" ]]; then
    echo "completing '$words': got '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}
expect "brisko-clean --val" --validate
expect "brisko-clean --dns-server "
expect "brisko-clean --validate = cu" current
expect "brisko-clean --validate=cu" --validate=current
expect "brisko-clean --validate = " classic current
expect "brisko-clean -s " asc desc
expect "brisko-clean --sort d" desc
expect "brisko-clean --check-domains=mail,ty" --check-domains=mail,typos
expect "brisko-clean --check-domains = ro" roles
expect "brisko-clean --delimiter t" tab
expect "brisko-clean --column "
expect "brisko-clean -k "
expect "brisko-clean --mult" --multiline-fields
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
touch "$folder/list.txt"
expect "brisko-clean -o $folder/li" "$folder/list.txt"
expect "brisko-clean --keep=$folder/li" "--keep=$folder/list.txt"
expect "brisko-clean $folder/li" "$folder/list.txt"

# Every option the help names is offered after "-", and nothing else.
read -r -a COMP_WORDS <<< "brisko-clean -"
COMP_CWORD=1
COMPREPLY=()
_brisko_clean
offered=$(printf '%s\n' "${COMPREPLY[@]}" | sort)
named=$("$2" --help | grep -oE '(^|[ ,])--?[a-zA-Z][a-z-]*' | grep -oE -- '--?[a-zA-Z][a-z-]*' | sort -u)
if [[ $offered != "$named" ]]; then
  echo "the options offered differ from the help's:"
  diff <(echo "$named") <(echo "$offered")
  failures=$((failures + 1))
fi
exit $((failures > 0))
