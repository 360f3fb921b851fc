#!/usr/bin/env bash
# Runs an MPI job on two nodes of this machine: two network namespaces joined
# by a veth pair, each with a host name of its own, so that Open MPI sees two
# machines and the ranks talk over TCP, as on a cluster. One rank runs on
# each node (with all of this machine's CPUs), in the current directory;
# the exit status is mpirun's. A way to try random_move_mpi's path between
# nodes, or a cluster's mpirun options, without a cluster.
#
#   scripts/two_nodes.sh [MPIRUN_OPTION...] -- PROGRAM [ARG...]
#   scripts/two_nodes.sh --check     # whether this machine can: status 0 or 1
#
# e.g. scripts/two_nodes.sh -- build/mpi/random_move_mpi -num_of_point 8 ...
#
# Needs root, `ip` (iproute2), `unshare` (util-linux) and mpirun. The two
# namespaces are this script's own (named after its process id) and are
# removed when it ends, however it ends. Each node needs a host name of its
# own: under one name Open MPI takes both for one machine, and its shared-
# memory set-up then fails.
set -euo pipefail

# Namespaces are made and removed one run at a time: iproute2 makes
# /run/netns a mount point on first use, and two runs doing so at once (as
# the tests do) can leave one of them with a namespace it cannot name
# ("Peer netns reference is invalid"). The lock is held only for that.
lock=/run/lock/random_move_two_nodes.lock
with_lock() { (flock 9; "$@") 9> "$lock"; }

check() {
  [[ $(id -u) -eq 0 ]] || { echo "two_nodes: needs root to create network namespaces" >&2; return 1; }
  local tool
  for tool in ip unshare mpirun; do
    command -v "$tool" > /dev/null || { echo "two_nodes: $tool not found" >&2; return 1; }
  done
  [[ -d /run/lock ]] || { echo "two_nodes: /run/lock is missing" >&2; return 1; }
  with_lock probe
}

probe() {
  local probe="rm_probe_$$"
  ip netns add "$probe" 2> /dev/null || { echo "two_nodes: cannot create a network namespace" >&2; return 1; }
  if ! ip netns exec "$probe" unshare --uts true 2> /dev/null; then
    ip netns del "$probe"
    echo "two_nodes: cannot run a command in a network namespace under a host name of its own" >&2
    return 1
  fi
  ip netns del "$probe"
}

if [[ "${1:-}" == "--check" ]]; then
  check
  exit
fi

mpirun_options=()
while [[ $# -gt 0 && "$1" != "--" ]]; do
  mpirun_options+=("$1")
  shift
done
if [[ $# -lt 2 ]]; then
  echo "usage: $0 [MPIRUN_OPTION...] -- PROGRAM [ARG...]" >&2
  exit 2
fi
shift
check || exit 1

ns1="rm_node1_$$"
ns2="rm_node2_$$"
net=10.77.0
work=$(mktemp -d "${TMPDIR:-/tmp}/two_nodes.XXXXXX")
remove_nodes() {
  ip netns del "$ns1" 2> /dev/null || true
  ip netns del "$ns2" 2> /dev/null || true
}
cleanup() {
  with_lock remove_nodes
  rm -rf "$work"
}
trap cleanup EXIT
# A signal ends mpirun first (it ends its ranks), then the namespaces go.
trap 'kill -TERM "$job" 2> /dev/null; wait "$job"; exit 143' TERM INT HUP

make_nodes() {
  # Namespaces of a run that was killed outright (SIGKILL skips the clean-up)
  # are removed once their process is gone.
  local stale
  for stale in $(ip netns list | sed -n 's/^\(rm_node[12]_\([0-9]*\)\).*/\1 \2/p' | tr ' ' ':'); do
    kill -0 "${stale#*:}" 2> /dev/null || ip netns del "${stale%:*}" 2> /dev/null || true
  done
  ip netns add "$ns1"
  ip netns add "$ns2"
  ip link add eth0 netns "$ns1" type veth peer name eth0 netns "$ns2"
  ip -n "$ns1" addr add "$net.1/24" dev eth0
  ip -n "$ns2" addr add "$net.2/24" dev eth0
  local ns
  for ns in "$ns1" "$ns2"; do
    ip -n "$ns" link set lo up
    ip -n "$ns" link set eth0 up
  done
}
with_lock make_nodes

# Open MPI starts its daemon on the second node as it would over ssh: the
# agent gets the host and a command line, and runs it there, under the
# node's own host name.
cat > "$work/agent" << EOF
#!/bin/sh
shift
exec ip netns exec $ns2 unshare --uts sh -c "hostname node2; \$*"
EOF
chmod +x "$work/agent"

# The nodes are joined by TCP alone: the ob1 layer over the tcp, vader
# and self transports, with no probing for others (which took 0.21 s of
# the 0.28 s of MPI_Init between the two nodes).
mpirun=(mpirun -q --host "$net.1:1,$net.2:1" -n 2 --bind-to none
        --mca plm_rsh_agent "$work/agent" --mca pml ob1 --mca btl tcp,vader,self
        --mca oob_tcp_if_include "$net.0/24" --mca btl_tcp_if_include "$net.0/24")
[[ $(id -u) -eq 0 ]] && mpirun+=(--allow-run-as-root)
ip netns exec "$ns1" unshare --uts sh -c 'hostname node1; exec "$@"' sh \
  "${mpirun[@]}" "${mpirun_options[@]}" "$@" &
job=$!
wait "$job"
