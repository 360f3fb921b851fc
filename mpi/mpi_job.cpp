// A run spread over the ranks of an MPI job. Ranks on one node share one grid
// in MPI-3 shared memory, held and filled by the node's first rank (its
// leader); the others map it and only read it. Rank 0, the leader of its
// node, reads the input straight into its node's grid and broadcasts the
// fitness values and the start indices to the other nodes' leaders, so that
// the files need only be on its machine and the text is parsed once; every
// leader computes the probabilities into its node's grid, and every rank
// walks the points rank, rank + N, ... on its own threads. A fatal stop of a
// leader while other ranks wait for it ends them with status 1 too; an abort
// on any rank ends the job through MPI_Abort with status 2.
#include <fcntl.h>
#include <mpi.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "job/job.h"
#include "movement/probabilities.h"
#include "platform/fatal.h"
#include "platform/parallel.h"

namespace {

int rank = 0;
int ranks = 1;
int saved_stderr = -1;

// The ranks of this node, its leader first, and the leaders of all nodes
// (MPI_COMM_NULL on the other ranks), rank 0 first.
MPI_Comm node = MPI_COMM_NULL;
int node_rank = 0;
int node_size = 1;
MPI_Comm leaders = MPI_COMM_NULL;
int leaders_size = 1;

// A leader whose node's other ranks wait for its next header, and rank 0
// while the other leaders wait for the input.
bool node_waits = false;
bool leaders_wait = false;

// The node's shared grid, once allocated.
MPI_Win window = MPI_WIN_NULL;
void* window_cells = nullptr;
std::size_t window_bytes = 0;
// The next grid (of at most window_bytes) takes the window's memory.
bool window_offered = false;

// What a leader sends first, to the other leaders or to its node.
enum header_kind : int64_t {
  kStopped = 1,  // a fatal stop: no input follows, the rank ends with status 1
  kWindow = 2,   // allocate the node's grid of `cells` together
  kInput = 3,    // the input: width and start indices follow
  kReady = 4,    // the probabilities are in the node's grid
};

struct input_header {
  int64_t kind = kStopped;
  int64_t cells = 0;
  int64_t width = 0;
  int64_t starts = 0;
};

void broadcast_header(input_header* header, MPI_Comm comm) {
  MPI_Bcast(header, 4, MPI_INT64_T, 0, comm);
}

void send_node(int64_t kind) {
  input_header header;
  header.kind = kind;
  broadcast_header(&header, node);
}

// MPI counts are ints: large arrays go in pieces of at most 2^24 elements.
// Rank 0 may hold more start positions than points: only `count` go.
void broadcast_starts(int64_t* starts, std::size_t count, MPI_Comm comm) {
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  for (std::size_t done = 0; done < count; done += kPiece) {
    const int piece = static_cast<int>(std::min(kPiece, count - done));
    MPI_Bcast(starts + done, piece, MPI_INT64_T, 0, comm);
  }
}

// Runs body(begin, end) on [0, count) cut into one range per CPU of the
// rank (at most 16): packing and unpacking cells is memory-bound, and one
// core does not reach the memory's bandwidth.
template <class Body>
void in_parallel(std::size_t count, const Body& body) {
  const int64_t threads = std::min<int64_t>(usable_cpus(), 16);
  const std::size_t share = (count + static_cast<std::size_t>(threads) - 1) /
                            static_cast<std::size_t>(threads);
  run_pieces(threads, threads, [&](int64_t piece) {
    const std::size_t begin = static_cast<std::size_t>(piece) * share;
    if (begin < count) body(begin, std::min(count, begin + share));
  });
}

// The fitness values travel between leaders as 8 bytes a cell, not 80,
// packed into (and on the receiving leaders unpacked from) one buffer of
// 32 MiB a piece.
void broadcast_fitness(space_t* space) {
  constexpr std::size_t kPiece = std::size_t{1} << 22;
  const std::size_t cells = space->size();
  std::vector<double> buffer(std::min(kPiece, cells));
  for (std::size_t begin = 0; begin < cells; begin += kPiece) {
    const std::size_t n = std::min(kPiece, cells - begin);
    dot_t* cell = space->data() + begin;
    if (rank == 0) {
      in_parallel(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) buffer[k] = cell[k].fitness;
      });
    }
    MPI_Bcast(buffer.data(), static_cast<int>(n), MPI_DOUBLE, 0, leaders);
    if (rank != 0) {
      in_parallel(n, [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) cell[k].fitness = buffer[k];
      });
    }
  }
}

void restore_stderr();

// The grid's memory source on this node: the window, once offered.
void* take_window(std::size_t bytes) {
  if (!window_offered || bytes > window_bytes) return nullptr;
  window_offered = false;
  return window_cells;
}

bool owns_window(const void* memory) {
  return window_cells != nullptr && memory == window_cells;
}

// Every rank of the node together: the leader's part holds the grid, the
// others' parts are empty. Fresh shared pages are zero, as a grid's are; the
// leader faults them in on all its threads before they are filled (shared
// memory comes in small pages, and faulting them in on one thread takes
// three times as long).
void allocate_window(std::size_t cells) {
  const std::size_t bytes = cells * sizeof(dot_t);
  MPI_Info info;
  MPI_Info_create(&info);
  MPI_Info_set(info, "alloc_shared_noncontig", "true");
  void* mine = nullptr;
  const int failed = MPI_Win_allocate_shared(
      static_cast<MPI_Aint>(node_rank == 0 ? bytes : 0), static_cast<int>(sizeof(dot_t)), info,
      node, &mine, &window);
  MPI_Info_free(&info);
  if (failed != MPI_SUCCESS) {
    restore_stderr();
    abort_run("rank " + std::to_string(rank) + ": no shared memory for a grid of " +
              std::to_string(cells) + " cells");
  }
  MPI_Aint size = 0;
  int unit = 0;
  MPI_Win_shared_query(window, 0, &size, &unit, &window_cells);
  window_bytes = bytes;
  if (node_rank != 0) return;
  // madvise wants a page-aligned start; the cells may begin past one.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(window_cells);
  char* memory = reinterpret_cast<char*>(first / page * page);
  const std::size_t span = bytes + (first - first / page * page);
  // Shared memory that runs out (a full /dev/shm) would end a rank with
  // SIGBUS on first touch; populating it says so first. A kernel without
  // MADV_POPULATE_WRITE (EINVAL) leaves the pages to be faulted in as filled.
  constexpr std::size_t kUnit = std::size_t{2} << 20;
  std::atomic<bool> short_of_memory{false};
  in_parallel((span + kUnit - 1) / kUnit, [&](std::size_t from, std::size_t to) {
    if (madvise(memory + from * kUnit, std::min(to * kUnit, span) - from * kUnit,
                MADV_POPULATE_WRITE) != 0 &&
        errno != EINVAL) {
      short_of_memory = true;
    }
  });
  if (short_of_memory) {
    restore_stderr();
    abort_run("rank " + std::to_string(rank) + ": no shared memory for a grid of " +
              std::to_string(cells) + " cells");
  }
}

// On rank 0 while it reads: the grid it sizes is its node's window, which
// the other ranks of the node allocate with it.
void* window_for_reading(std::size_t bytes) {
  if (!node_waits || window_cells != nullptr || bytes % sizeof(dot_t) != 0) return nullptr;
  input_header header;
  header.kind = kWindow;
  header.cells = static_cast<int64_t>(bytes / sizeof(dot_t));
  broadcast_header(&header, node);
  allocate_window(bytes / sizeof(dot_t));
  return window_cells;
}

void* take_for_reading(std::size_t bytes) {
  void* memory = take_window(bytes);
  return memory != nullptr ? memory : window_for_reading(bytes);
}

// *space becomes a grid of `cells` on the window's memory, which holds them.
void place_on_window(space_t* space, std::size_t cells) {
  *space = space_t();
  window_offered = true;
  space->resize(cells);
  window_offered = false;
}

// On a leader: makes sure its node's grid is the window, copying rank 0's
// grid into it on every CPU if the reading did not fill it in place.
void put_grid_on_window(space_t* space) {
  const std::size_t cells = space->size();
  if (cells == 0 || (space->data() == window_cells && cells * sizeof(dot_t) <= window_bytes)) {
    return;
  }
  if (window_cells == nullptr || cells * sizeof(dot_t) > window_bytes) {
    if (window_cells != nullptr) abort_run("rank 0: the shared grid is too small");
    input_header header;
    header.kind = kWindow;
    header.cells = static_cast<int64_t>(cells);
    broadcast_header(&header, node);
    allocate_window(cells);
  }
  dot_t* to = static_cast<dot_t*>(window_cells);
  const dot_t* from = space->data();
  in_parallel(cells, [&](std::size_t begin, std::size_t end) {
    std::memcpy(to + begin, from + begin, (end - begin) * sizeof(dot_t));
  });
  place_on_window(space, cells);
}

// A rank that only reads the node's grid: its pages inside the grid are
// mapped read-only for the walk.
void protect_grid() {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(window_cells);
  const std::uintptr_t begin = (first + page - 1) / page * page;
  const std::uintptr_t end = (first + window_bytes) / page * page;
  if (end > begin) mprotect(reinterpret_cast<void*>(begin), end - begin, PROT_READ);
}

void restore_stderr() {
  if (saved_stderr < 0) return;
  dup2(saved_stderr, STDERR_FILENO);
  close(saved_stderr);
  saved_stderr = -1;
}

void end_job(int status) {
  if (status == 2) MPI_Abort(MPI_COMM_WORLD, 2);
  if (leaders_wait) {
    leaders_wait = false;
    input_header header;
    broadcast_header(&header, leaders);
  }
  if (node_waits) {
    node_waits = false;
    send_node(kStopped);
  }
}

// Every way out of main and exit() passes here, so that each rank leaves the
// job in order and mpirun reports the status it ended with. The node's grid
// lives until then: nothing frees the window before.
void finalize_at_exit() {
  int finalized = 0;
  MPI_Finalized(&finalized);
  if (!finalized) MPI_Finalize();
}

void silence(int fd) {
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  dup2(null, fd);
  close(null);
}

// Waits for the node's leader: a window to allocate together, the input, or
// its fatal stop (already reported), which ends this rank with status 1.
input_header wait_for_leader() {
  for (;;) {
    input_header header;
    broadcast_header(&header, node);
    if (header.kind == kStopped) std::exit(1);
    if (header.kind != kWindow) return header;
    allocate_window(static_cast<std::size_t>(header.cells));
  }
}

// A non-leader's share of the input: its node's grid and the start indices.
void receive_from_leader(space_t* space, int64_t* width, std::vector<int64_t>* original_pos) {
  const input_header header = wait_for_leader();
  *width = header.width;
  original_pos->resize(static_cast<std::size_t>(header.starts));
  broadcast_starts(original_pos->data(), original_pos->size(), node);
  if (header.cells == 0) {
    *space = space_t();
  } else {
    place_on_window(space, static_cast<std::size_t>(header.cells));
  }
}

// A leader but rank 0: the input from rank 0, its fitness into the node's
// grid.
void receive_from_rank_0(space_t* space, int64_t* width, std::vector<int64_t>* original_pos,
                         input_header* header) {
  broadcast_header(header, leaders);
  if (header->kind == kStopped) {  // rank 0 has reported it: tell the node
    end_job(1);
    std::exit(1);
  }
  const auto cells = static_cast<std::size_t>(header->cells);
  if (cells != 0 && node_waits) {
    input_header window_header = *header;
    window_header.kind = kWindow;
    broadcast_header(&window_header, node);
    allocate_window(cells);
    place_on_window(space, cells);
  } else {
    *space = space_t();
    try {
      space->resize(cells);
    } catch (const std::bad_alloc&) {
      restore_stderr();
      abort_run("rank " + std::to_string(rank) + ": no memory for a grid of " +
                std::to_string(cells) + " cells");
    }
  }
  *width = header->width;
  original_pos->resize(static_cast<std::size_t>(header->starts));
}

// The ranks that share memory make a node. The tests lay one machine out as
// several nodes with RM_MPI_RANKS_PER_NODE=K: ranks 0 to K - 1 make the first,
// and so on, so that the leaders' broadcast runs on one machine.
void split_nodes() {
  const char* per_node = std::getenv("RM_MPI_RANKS_PER_NODE");
  const int k = per_node == nullptr ? 0 : std::atoi(per_node);
  if (k < 1) {
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &node);
    return;
  }
  MPI_Comm shared = MPI_COMM_NULL;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank, MPI_INFO_NULL, &shared);
  int shared_rank = 0;
  MPI_Comm_rank(shared, &shared_rank);
  MPI_Comm_split(shared, shared_rank / k, rank, &node);
  MPI_Comm_free(&shared);
}

}  // namespace

void job_begin(int* argc, char*** argv) {
  // Only the thread that aborts calls MPI while the walk runs.
  int provided = 0;
  MPI_Init_thread(argc, argv, MPI_THREAD_SERIALIZED, &provided);
  std::atexit(finalize_at_exit);
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &ranks);
  split_nodes();
  // A window that cannot be allocated is reported as this run's abort.
  MPI_Comm_set_errhandler(node, MPI_ERRORS_RETURN);
  MPI_Comm_rank(node, &node_rank);
  MPI_Comm_size(node, &node_size);
  // Rank 0 has the lowest rank of its node, so it leads it.
  MPI_Comm_split(MPI_COMM_WORLD, node_rank == 0 ? 0 : MPI_UNDEFINED, rank, &leaders);
  if (leaders != MPI_COMM_NULL) MPI_Comm_size(leaders, &leaders_size);
  set_stop_hook(end_job);
  set_grid_memory_source({rank == 0 ? take_for_reading : take_window, owns_window});
  node_waits = node_rank == 0 && node_size > 1;
  if (rank == 0) {
    leaders_wait = leaders_size > 1;
    return;
  }
  silence(STDOUT_FILENO);
  saved_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  silence(STDERR_FILENO);
}

bool job_reads_input() { return rank == 0; }

void job_share_input(space_t* space, int64_t* width, std::vector<int64_t>* original_pos,
                     int64_t num_of_point) {
  if (ranks == 1) return;
  if (node_rank != 0) {
    receive_from_leader(space, width, original_pos);
    return;
  }
  input_header header;
  header.kind = kInput;
  if (rank == 0) {
    header.cells = static_cast<int64_t>(space->size());
    header.width = *width;
    header.starts = std::max<int64_t>(num_of_point, 0);
    if (leaders_wait) {
      leaders_wait = false;
      broadcast_header(&header, leaders);
    }
    if (node_waits) put_grid_on_window(space);
  } else {
    receive_from_rank_0(space, width, original_pos, &header);
  }
  if (leaders_size > 1) {
    broadcast_fitness(space);
    broadcast_starts(original_pos->data(), static_cast<std::size_t>(header.starts), leaders);
  }
  if (node_waits) {
    header.kind = kInput;
    broadcast_header(&header, node);
    broadcast_starts(original_pos->data(), static_cast<std::size_t>(header.starts), node);
  }
}

Status job_initialize_probabilities(space_t& space, int64_t w, std::string_view path) {
  if (node_rank != 0) {
    wait_for_leader();
    if (!space.empty()) protect_grid();
    return Status::ok();
  }
  Status status = initialize_probabilities(space, w, path);
  if (status.is_ok() && node_waits) {
    node_waits = false;
    send_node(kReady);
  }
  return status;  // a failure is the driver's fatal stop, which tells the node
}

void job_begin_walk(walk_options* options) {
  options->first_point = rank;
  options->point_stride = ranks;
  // One rank's progress would tell only of its own share.
  if (ranks > 1) options->show_progress = false;
  restore_stderr();
}

// A rank that has finished waits without spinning, so that it leaves its
// CPUs to ranks still walking on the same machine.
void job_end_walk() {
  if (ranks == 1) return;
  MPI_Request request;
  MPI_Ibarrier(MPI_COMM_WORLD, &request);
  int done = 0;
  for (;;) {
    MPI_Test(&request, &done, MPI_STATUS_IGNORE);
    if (done != 0) return;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}
