/*
 * Runs small texts through line_cursor and field_cursor and compares the pieces with what is
 * expected. Two helpers drive a cursor to its end and copy each piece into a string.
 */
#include "base/lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  line_cursor cursor(text);
  std::string_view line;
  while (cursor.next(&line)) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> fields_of(std::string_view line) {
  std::vector<std::string> fields;
  field_cursor cursor(line);
  std::string_view field;
  while (cursor.next(&field)) fields.emplace_back(field);
  return fields;
}

using strings = std::vector<std::string>;

// An LF ends a line instead of starting one, so "a\nb" and "a\nb\n" give the same two lines, while
// an empty text has none.
TEST(LineCursor, LineEnds) {
  EXPECT_EQ(lines_of(""), strings{});
  EXPECT_EQ(lines_of("\n"), strings{""});
  EXPECT_EQ(lines_of("a\nb"), (strings{"a", "b"}));
  EXPECT_EQ(lines_of("a\nb\n"), (strings{"a", "b"}));
  EXPECT_EQ(lines_of("a\n\n"), (strings{"a", ""}));
  EXPECT_EQ(lines_of("a\r\nb\r\n"), (strings{"a", "b"}));
  EXPECT_EQ(lines_of("a\r\nb\r"), (strings{"a", "b"}));
  // Only the CR that ends a line goes with it.
  EXPECT_EQ(lines_of("a\rb\r\r\n\r"), (strings{"a\rb\r", ""}));
}

TEST(LineCursor, CountsLines) {
  line_cursor cursor("a\nb\nc");
  std::string_view line;
  while (cursor.next(&line)) {
  }
  EXPECT_EQ(cursor.number, 3);
}

// Every space separates, so n spaces give n + 1 fields: " 1 " has two spaces and three fields, the
// outer ones empty. A tab is ordinary text.
TEST(FieldCursor, SingleSpacesSeparate) {
  EXPECT_EQ(fields_of(""), strings{""});
  EXPECT_EQ(fields_of("1 2"), (strings{"1", "2"}));
  EXPECT_EQ(fields_of("1  2"), (strings{"1", "", "2"}));
  EXPECT_EQ(fields_of(" 1 "), (strings{"", "1", ""}));
  EXPECT_EQ(fields_of("1\t2"), strings{"1\t2"});
}

}  // namespace
