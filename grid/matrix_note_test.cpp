#include "grid/matrix_note.h"

#include <gtest/gtest.h>

#include <string>

#include "grid/matrix_reader.h"

namespace {

// The note for the error the reader itself gives on `text`.
std::string note_for(const std::string& text, const std::string& path = "m.txt") {
  space_t space;
  int64_t width = 0;
  const Status status = parse_matrix(text, path, &space, &width);
  EXPECT_FALSE(status.is_ok()) << text;
  return separator_note(status.message(), path);
}

TEST(SeparatorNote, NamesWhatSeparatesTheRefusedField) {
  const std::string rule = "note: the values of a matrix line are separated by single spaces";
  const struct {
    const char* text;
    std::string note;
  } cases[] = {
      {"0\t0\t0\n0\t5\t0\n", rule + "; this field holds tabs\n"},
      {"0,0,0\n0,5,0\n", rule + "; this field holds commas\n"},
      {"0;0;0\n", rule + "; this field holds semicolons\n"},
      {"0 0 0\n0 5,5 0\n", rule + "; this field holds commas\n"},
      {"0 0 0\n0  0\n",
       rule + "; two spaces in a row, or one at the start or end of a line, make an empty "
              "field\n"},
      {"0 0 0 \n", rule +
                       "; two spaces in a row, or one at the start or end of a line, make an empty "
                       "field\n"},
      // Other refusals get no note: a word, a number too large, rows of
      // unequal length.
      {"0 abc 0\n", ""},
      {"0 1e400 0\n", ""},
      {"0 0 0\n0 0\n", ""},
      // A backslash and a t in the field are not a tab.
      {"0 a\\t 0\n", ""},
      {"0 \"x\\\" 0\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(note_for(c.text), c.note);
  }
}

TEST(SeparatorNote, ReadsPastAPathThatLooksLikeAnError) {
  const std::string path = "odd: parsing \",\".txt";
  EXPECT_EQ(note_for("0 abc 0\n", path), "");
  EXPECT_NE(note_for("0\t0\n", path), "");
  EXPECT_EQ(separator_note("read m.txt: Is a directory", "m.txt"), "");
}

}  // namespace
