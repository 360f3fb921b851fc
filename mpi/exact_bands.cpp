// The steps of the split exact answer (exact_bands.h). Rows travel as
// whole rows in an MPI type of one row, so that counts stay small; large
// sends go in pieces of at most kPieceDoubles doubles.
#include "mpi/exact_bands.h"

#include <mpi.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "exact/band_engine.h"
#include "platform/fresh_pages.h"

namespace {

constexpr int kFitnessTag = 71;
constexpr int kHaloTag = 72;
constexpr int kAskTag = 73;
constexpr int kRowsTag = 74;
constexpr int kChancesTag = 75;
// 2 MiB a piece: rank 0 takes in another band's rows two pieces at a time
// (the visits and the final points), and messages this large already go at
// the link's speed.
constexpr int64_t kPieceDoubles = int64_t{1} << 18;

// Waits for the requests, polling, with a short sleep between polls once a
// few have come to nothing: no CPU spins for a rank that waits long.
void wait_all(std::vector<MPI_Request>* requests) {
  if (requests->empty()) return;
  for (int polls = 0;; ++polls) {
    int done = 0;
    MPI_Testall(static_cast<int>(requests->size()), requests->data(), &done, MPI_STATUSES_IGNORE);
    if (done != 0) break;
    if (polls > 100) {
      const timespec pause{0, 50000};
      nanosleep(&pause, nullptr);
    }
  }
  requests->clear();
}

void wait_one(MPI_Request request) {
  std::vector<MPI_Request> one{request};
  wait_all(&one);
}

// An MPI type of one row of doubles.
class row_type {
 public:
  explicit row_type(int64_t columns) {
    MPI_Type_contiguous(static_cast<int>(columns), MPI_DOUBLE, &type_);
    MPI_Type_commit(&type_);
  }
  ~row_type() { MPI_Type_free(&type_); }
  row_type(const row_type&) = delete;
  row_type& operator=(const row_type&) = delete;
  MPI_Datatype type() const { return type_; }

 private:
  MPI_Datatype type_ = MPI_DATATYPE_NULL;
};

// Rows a piece: whole rows, about kPieceDoubles doubles.
int64_t rows_a_piece(int64_t columns) {
  return std::max<int64_t>(1, kPieceDoubles / std::max<int64_t>(columns, 1));
}

void send_rows(const double* rows_at, int64_t rows, int64_t columns, const row_type& row, int to,
               int tag) {
  const int64_t piece = rows_a_piece(columns);
  for (int64_t done = 0; done < rows; done += piece) {
    MPI_Request request;
    MPI_Isend(rows_at + done * columns, static_cast<int>(std::min(piece, rows - done)), row.type(),
              to, tag, MPI_COMM_WORLD, &request);
    wait_one(request);
  }
}

void receive_rows(double* rows_at, int64_t rows, int64_t columns, const row_type& row, int from,
                  int tag) {
  const int64_t piece = rows_a_piece(columns);
  for (int64_t done = 0; done < rows; done += piece) {
    MPI_Request request;
    MPI_Irecv(rows_at + done * columns, static_cast<int>(std::min(piece, rows - done)), row.type(),
              from, tag, MPI_COMM_WORLD, &request);
    wait_one(request);
  }
}

// Step 1 on rank 0: every other band's fitness rows (and chances of its
// worked rows, unless `chances` is null), then the pages of the rows
// beyond its own band's given back.
void send_fitness(const std::vector<row_span>& bands, int64_t halo, const density_study& study,
                  fitness_values* values, const double* chances, const row_type& row) {
  for (std::size_t r = 1; r < bands.size(); ++r) {
    const row_span read = fitness_rows(bands[r], halo, study.rows);
    send_rows(values->data() + read.first * study.columns, read.rows(), study.columns, row,
              static_cast<int>(r), kFitnessTag);
    if (chances != nullptr) {
      const row_span worked = worked_rows(bands[r], halo, study.rows);
      send_rows(chances + worked.first * study.columns, worked.rows(), study.columns, row,
                static_cast<int>(r), kChancesTag);
    }
  }
  const row_span own = fitness_rows(bands[0], halo, study.rows);
  const auto kept = static_cast<std::size_t>(own.end * study.columns);
  if (values->size() > kept)
    fresh_pages_release(values->data() + kept, (values->size() - kept) * sizeof(double));
}

// Step 2: the halo rows of every band from their owners.
void exchange_halos(const std::vector<halo_transfer>& transfers, int rank, exact_band* band,
                    const row_type& row) {
  std::vector<MPI_Request> requests;
  for (const halo_transfer& t : transfers) {
    if (t.to != rank && t.from != rank) continue;
    MPI_Request request;
    if (t.to == rank) {
      MPI_Irecv(band->row(t.rows.first), static_cast<int>(t.rows.rows()), row.type(), t.from,
                kHaloTag, MPI_COMM_WORLD, &request);
    } else {
      MPI_Isend(band->row(t.rows.first), static_cast<int>(t.rows.rows()), row.type(), t.to,
                kHaloTag, MPI_COMM_WORLD, &request);
    }
    requests.push_back(request);
  }
  wait_all(&requests);
}

// Step 3 on rank 0: the sink gets rank r's rows, piece by piece, visits
// then final points and deaths, each piece asked for.
Status gather_band(int r, const row_span& rows, const density_study& study, bool with_final,
                   bool with_deaths, const exact_rows_sink& sink, Status status,
                   const row_type& row) {
  const int64_t piece = rows_a_piece(study.columns);
  std::vector<double> visits, final_points, deaths;
  for (int64_t first = rows.first; first < rows.end; first += piece) {
    const int64_t n = std::min(piece, rows.end - first);
    visits.resize(static_cast<std::size_t>(n * study.columns));
    if (with_final) final_points.resize(visits.size());
    if (with_deaths) deaths.resize(visits.size());
    int ask = 1;
    MPI_Send(&ask, 1, MPI_INT, r, kAskTag, MPI_COMM_WORLD);
    receive_rows(visits.data(), n, study.columns, row, r, kRowsTag);
    if (with_final) receive_rows(final_points.data(), n, study.columns, row, r, kRowsTag);
    if (with_deaths) receive_rows(deaths.data(), n, study.columns, row, r, kRowsTag);
    if (status.is_ok()) {
      status = sink(first, n, visits.data(), with_final ? final_points.data() : nullptr,
                    with_deaths ? deaths.data() : nullptr);
    }
  }
  return status;
}

// Step 3 on another rank: its rows, a piece when rank 0 asks.
void send_band(exact_band* band, const density_study& study, bool with_final, bool with_deaths,
               const row_type& row) {
  const int64_t piece = rows_a_piece(study.columns);
  for (int64_t first = band->own().first; first < band->own().end; first += piece) {
    const int64_t n = std::min(piece, band->own().end - first);
    int ask = 0;
    MPI_Request request;
    MPI_Irecv(&ask, 1, MPI_INT, 0, kAskTag, MPI_COMM_WORLD, &request);
    wait_one(request);
    send_rows(band->visits_row(first), n, study.columns, row, 0, kRowsTag);
    if (with_final) send_rows(band->row(first), n, study.columns, row, 0, kRowsTag);
    if (with_deaths) send_rows(band->deaths_row(first), n, study.columns, row, 0, kRowsTag);
  }
}

}  // namespace

Status run_exact_bands(const job_ranks& ranks, const density_study& study, fitness_values* values,
                       bool with_final, const exact_band_deaths& deaths,
                       const exact_rows_sink& sink, int64_t halo) {
  const bool with_deaths = deaths.dying && deaths.with_deaths;
  if (study.columns > INT_MAX) {
    abort_rank(ranks, "a landscape of more than " + std::to_string(INT_MAX) +
                          " columns is too wide to split into bands");
  }
  const std::vector<row_span> bands = split_into_bands(study.rows, ranks.ranks);
  const row_span own = bands[static_cast<std::size_t>(ranks.rank)];
  const row_type row(std::max<int64_t>(study.columns, 1));

  // Step 1.
  const row_span read = fitness_rows(own, halo, study.rows);
  const row_span worked = worked_rows(own, halo, study.rows);
  std::vector<double, fresh_page_allocator<double>> received, received_chances;
  const double* fitness = nullptr;
  band_mortality mortality;
  mortality.with_deaths = with_deaths;
  if (ranks.rank == 0) {
    const double* chances = deaths.dying ? deaths.mortality->data() : nullptr;
    send_fitness(bands, halo, study, values, chances, row);
    fitness = values->data();
    if (chances != nullptr) mortality.chances = chances + worked.first * study.columns;
  } else {
    try {
      received.resize(static_cast<std::size_t>(read.rows() * study.columns));
      if (deaths.dying)
        received_chances.resize(static_cast<std::size_t>(worked.rows() * study.columns));
    } catch (const std::bad_alloc&) {
      abort_rank(ranks, "no memory for the fitness values of " +
                            std::to_string(read.rows() * study.columns) + " cells");
    }
    receive_rows(received.data(), read.rows(), study.columns, row, 0, kFitnessTag);
    fitness = received.data();
    if (deaths.dying) {
      receive_rows(received_chances.data(), worked.rows(), study.columns, row, 0, kChancesTag);
      mortality.chances = received_chances.data();
    }
  }
  exact_band band;
  const Status prepared = band.prepare(study, own, halo, fitness, mortality);
  if (!prepared.is_ok()) abort_rank(ranks, prepared.message());
  if (ranks.rank == 0) {
    if (read.end > 0)
      fresh_pages_release(values->data(), static_cast<std::size_t>(read.end * study.columns) * 8);
    if (deaths.dying) *deaths.mortality = {};
  } else {
    received = {};
    received_chances = {};
  }

  // Step 2.
  const std::vector<halo_transfer> transfers = halo_transfers(bands, halo, study.rows);
  for (;;) {
    const Status advanced = band.advance({});
    if (!advanced.is_ok()) abort_rank(ranks, advanced.message());
    if (band.finished()) break;
    exchange_halos(transfers, ranks.rank, &band, row);
  }

  // Step 3.
  if (ranks.rank != 0) {
    send_band(&band, study, with_final, with_deaths, row);
    return Status::ok();
  }
  Status status = Status::ok();
  for (int64_t first = own.first; first < own.end && status.is_ok();) {
    const int64_t n = std::min(rows_a_piece(study.columns), own.end - first);
    status = sink(first, n, band.visits_row(first), with_final ? band.row(first) : nullptr,
                  with_deaths ? band.deaths_row(first) : nullptr);
    first += n;
  }
  for (int r = 1; r < ranks.ranks; ++r) {
    status = gather_band(r, bands[static_cast<std::size_t>(r)], study, with_final, with_deaths,
                         sink, status, row);
  }
  return status;
}
