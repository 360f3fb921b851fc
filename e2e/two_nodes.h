// Jobs on two nodes of this machine, joined by TCP (scripts/two_nodes.sh):
// one rank on each, for the tests of the MPI programs' path between nodes.
#ifndef RANDOM_MOVE_E2E_TWO_NODES_H_
#define RANDOM_MOVE_E2E_TWO_NODES_H_

#include <string>
#include <vector>

#include "e2e/run_program.h"

// Why this machine cannot make the two nodes (root, ip, unshare), or ""
// when it can.
std::string two_nodes_missing();

// `binary` with `args` as a job on the two nodes, in `directory`, ended by
// `timeout` after 60 s (status 124) if it hangs.
program_result run_on_two_nodes(const std::string& directory, const std::string& binary,
                                const std::vector<std::string>& args);

#endif  // RANDOM_MOVE_E2E_TWO_NODES_H_
