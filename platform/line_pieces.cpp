/*
 * Turns a text into boundaries between runs of whole lines, then into running line counts. The
 * boundaries from cut_at_line_ends feed lines_before_pieces, and first_fault expects its statuses
 * in that same piece order. No state is kept between calls.
 */
#include "platform/line_pieces.h"

#include <algorithm>
#include <cstring>

#include "platform/parallel.h"

parse_plan every_cpu_plan(std::size_t min_piece_bytes) {
  parse_plan plan;
  plan.threads = usable_cpus();
  plan.pieces = plan.threads;
  plan.min_piece_bytes = min_piece_bytes;
  return plan;
}

std::size_t count_byte(const char* first, const char* last, char byte) {
  std::size_t count = 0;
  while (first != last) {
    const void* found = std::memchr(first, byte, static_cast<std::size_t>(last - first));
    if (found == nullptr) break;
    ++count;
    first = static_cast<const char*>(found) + 1;
  }
  return count;
}

const char* line_end(const char* first, const char* last) {
  const void* found = std::memchr(first, '\n', static_cast<std::size_t>(last - first));
  return found == nullptr ? last : static_cast<const char*>(found);
}

std::size_t lines_in(const char* first, const char* last) {
  // An empty range has no last[-1] to look at. Otherwise "a\nb" and "a\nb\n" both count 2.
  if (first == last) return 0;
  return count_byte(first, last, '\n') + (last[-1] == '\n' ? 0 : 1);
}

std::vector<const char*> cut_at_line_ends(std::string_view text, const parse_plan& plan) {
  const char* first = text.data();
  const char* last = first + text.size();
  int64_t pieces =
      static_cast<int64_t>(text.size() / std::max<std::size_t>(plan.min_piece_bytes, 1));
  // A text shorter than min_piece_bytes divides to 0 and still gets one piece.
  pieces = std::max<int64_t>(1, std::min(pieces, plan.pieces));
  std::vector<const char*> starts = {first};
  for (int64_t k = 1; k < pieces; ++k) {
    const char* cut =
        first + text.size() / static_cast<std::size_t>(pieces) * static_cast<std::size_t>(k);
    // A line longer than a piece can carry the previous start past this cut; without the clamp the
    // starts would run backwards. Once a start reaches last, the remaining pieces are empty.
    if (cut < starts.back()) cut = starts.back();
    const char* after = line_end(cut, last);
    starts.push_back(after == last ? last : after + 1);
  }
  starts.push_back(last);
  return starts;
}

Status first_fault(const std::vector<Status>& faults_of_pieces) {
  for (const Status& fault : faults_of_pieces) {
    if (!fault.is_ok()) return fault;
  }
  return Status::ok();
}

std::vector<std::size_t> lines_before_pieces(const std::vector<const char*>& starts,
                                             const parse_plan& plan) {
  const int64_t pieces = static_cast<int64_t>(starts.size()) - 1;
  std::vector<std::size_t> first(starts.size(), 0);
  // Each piece writes only its own element, so the counts need no lock.
  run_pieces(pieces, plan.threads,
             [&](int64_t k) { first[k + 1] = lines_in(starts[k], starts[k + 1]); });
  // Counts of 3, 0 and 2 lines become 0, 3, 3, 5.
  for (int64_t k = 0; k < pieces; ++k) first[k + 1] += first[k];
  return first;
}
