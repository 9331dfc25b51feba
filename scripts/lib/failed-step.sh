# Sourced by every script under scripts/ (through stage.sh, or by the fxhost dispatcher).
# A step that fails ends the script (set -e); this line says which step and where, once, so
# that no script ends silently. Functions and subshells take the trap too (errtrace), so a
# command substitution that failed has been said from inside, or ended with a reason of
# its own (a usage line, "no program X here"): it is not said again.
set -o errtrace
failed_step_said=
failed_step() {
  [ -z "$failed_step_said" ] || return 0
  case $2 in *'$('*) return 0 ;; esac
  failed_step_said=1
  echo "${0##*/}: '$2' failed with exit code $1 (${3##*/}, line $4)" >&2
}
trap 'failed_step $? "$BASH_COMMAND" "${BASH_SOURCE[0]:-$0}" "$LINENO"' ERR
