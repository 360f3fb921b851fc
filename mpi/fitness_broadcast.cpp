// The pipelined broadcast of fitness values. Measured between two network
// namespaces joined by a veth pair, one piece after another (pack, send,
// unpack, next piece) the 4000 x 4000 grid's values took three times as
// long as on the link alone.
#include "mpi/fitness_broadcast.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/parallel.h"

namespace {

// Runs body(from, to) over [0, count) on the pool's threads while the
// calling thread drives `request` to its end, and returns when both are done.
template <class Body>
void alongside_request(std::size_t count, const Body& body, MPI_Request* request) {
  const int64_t threads = std::clamp<int64_t>(usable_cpus() - 1, 1, 15);
  const std::size_t share =
      (count + static_cast<std::size_t>(threads) - 1) / static_cast<std::size_t>(threads);
  run_pieces_alongside(
      threads, threads,
      [&](int64_t piece) {
        const std::size_t from = static_cast<std::size_t>(piece) * share;
        if (from < count) body(from, std::min(count, from + share));
      },
      [&] { MPI_Wait(request, MPI_STATUS_IGNORE); });
}

void pack(const fitness_layout& layout, std::size_t begin, std::size_t n, double* buffer,
          MPI_Request* request) {
  const double* cells = layout.first + begin * layout.stride;
  alongside_request(
      n,
      [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) buffer[k] = cells[k * layout.stride];
      },
      request);
}

void unpack(const fitness_layout& layout, std::size_t begin, std::size_t n, const double* buffer,
            MPI_Request* request) {
  double* cells = layout.first + begin * layout.stride;
  alongside_request(
      n,
      [&](std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) cells[k * layout.stride] = buffer[k];
      },
      request);
}

}  // namespace

void broadcast_fitness(const fitness_layout& layout, bool sending, MPI_Comm comm) {
  const std::size_t cells = layout.cells;
  if (cells == 0) return;
  if (layout.stride == 1) {
    for (std::size_t begin = 0; begin < cells; begin += kFitnessPiece) {
      const std::size_t n = std::min(kFitnessPiece, cells - begin);
      MPI_Bcast(layout.first + begin, static_cast<int>(n), MPI_DOUBLE, 0, comm);
    }
    return;
  }
  const std::size_t pieces = (cells + kFitnessPiece - 1) / kFitnessPiece;
  const std::size_t buffer_cells = std::min(kFitnessPiece, cells);
  std::vector<double> buffers[2] = {std::vector<double>(buffer_cells),
                                    std::vector<double>(buffer_cells)};
  auto begin_of = [](std::size_t k) { return k * kFitnessPiece; };
  auto size_of = [&](std::size_t k) { return std::min(kFitnessPiece, cells - begin_of(k)); };
  MPI_Request request = MPI_REQUEST_NULL;
  if (sending) {
    // Piece k + 1 is packed while piece k travels.
    pack(layout, 0, size_of(0), buffers[0].data(), &request);
    for (std::size_t k = 0; k < pieces; ++k) {
      MPI_Ibcast(buffers[k % 2].data(), static_cast<int>(size_of(k)), MPI_DOUBLE, 0, comm,
                 &request);
      if (k + 1 < pieces) {
        pack(layout, begin_of(k + 1), size_of(k + 1), buffers[(k + 1) % 2].data(), &request);
      } else {
        MPI_Wait(&request, MPI_STATUS_IGNORE);
      }
    }
    return;
  }
  // Piece k is unpacked while piece k + 1 travels.
  MPI_Ibcast(buffers[0].data(), static_cast<int>(size_of(0)), MPI_DOUBLE, 0, comm, &request);
  MPI_Wait(&request, MPI_STATUS_IGNORE);
  for (std::size_t k = 0; k < pieces; ++k) {
    if (k + 1 < pieces) {
      MPI_Ibcast(buffers[(k + 1) % 2].data(), static_cast<int>(size_of(k + 1)), MPI_DOUBLE, 0, comm,
                 &request);
    }
    unpack(layout, begin_of(k), size_of(k), buffers[k % 2].data(), &request);
  }
}
