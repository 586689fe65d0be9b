# shellcheck shell=bash
# Sourced by the test scripts (`source scripts/seal.sh "$@"`, after the packages are installed):
# runs the rest of the calling script inside a network namespace of its own whose only
# interface is loopback, so that nothing a test tries can reach another machine.
#
# Outside the namespace it runs the calling script again inside one, with `unshare -n` as root
# or `unshare -rn` (a user namespace) otherwise, and exits with that run's status. Where neither
# works it says so and the run goes on unsealed; under CI=true it fails instead, unless
# KORVA_ALLOW_UNSEALED=1 says that an unsealed CI run is wanted. Inside, it brings loopback up,
# proves the seal and prints "sealed: tests run with loopback only".

PATH=$PATH:/usr/sbin:/sbin

seal_fail() {
  echo "seal: $*" >&2
  exit 1
}

if [ "${KORVA_SEALED:-}" != 1 ]; then
  if [ "$(id -u)" -eq 0 ]; then
    seal_cmd=(unshare -n)
  else
    seal_cmd=(unshare -rn)
  fi
  if seal_error=$("${seal_cmd[@]}" true 2>&1); then
    # The callers live in scripts/ and have changed to the tree's top already.
    KORVA_SEALED=1 exec "${seal_cmd[@]}" bash "scripts/$(basename "$0")" "$@"
  fi
  seal_why="cannot make a network namespace with '${seal_cmd[*]}': ${seal_error:-no reason given}"
  if [ "${CI:-}" = true ] && [ "${KORVA_ALLOW_UNSEALED:-}" != 1 ]; then
    seal_fail "$seal_why. A CI run must be sealed; set KORVA_ALLOW_UNSEALED=1 to run it unsealed."
  fi
  echo "unsealed: $seal_why; the tests run on this machine's network (they still only use loopback)" >&2
else
  command -v ip >/dev/null || seal_fail "the ip command is missing (package iproute2; scripts/install-deps.sh)"
  seal_links=$(ip -o link show | awk -F': ' '{print $2}' | tr '\n' ' ')
  # Checked first: nothing below may touch a network that reaches other machines.
  [ "$seal_links" = "lo " ] || seal_fail "interfaces other than loopback are here: $seal_links"
  ip link set lo up || seal_fail "cannot bring loopback up in the namespace"
  # The proof: a datagram to a documentation-only address (TEST-NET-1), or the broadcast the
  # display's discovery uses at the track, has no route out of this namespace, so the send
  # fails at once instead of leaving.
  for seal_to in 192.0.2.1/9 255.255.255.255/3334; do
    if seal_error=$(LC_ALL=C bash -c "printf seal >/dev/udp/$seal_to" 2>&1); then
      seal_fail "a UDP send to $seal_to did not fail: the run is not sealed"
    fi
    case $seal_error in
      *"Network is unreachable"*) ;;
      *) seal_fail "a UDP send to $seal_to failed, but not as unreachable: $seal_error" ;;
    esac
  done
  echo "sealed: tests run with loopback only"
fi
