// What the end-to-end tests of random_move share: a fresh folder for each
// test, removed after it, files written there, random_move run in
// it on its inputs m.txt and c.txt, and the shape of a fatal stop.
#ifndef RANDOM_MOVE_E2E_PROGRAM_FOLDER_H_
#define RANDOM_MOVE_E2E_PROGRAM_FOLDER_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "e2e/run_program.h"

// A fatal stop's line: the local date and time, then the text. A regular
// expression.
inline constexpr char kFatalPrefix[] = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

class ProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = make_temp_dir(); }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  void write(const std::string& name, const std::string& text) const {
    write_text_file(dir_ + "/" + name, text);
  }

  // random_move in the folder with -matrix m.txt -original_coordinate c.txt
  // and then `args`.
  program_run random_move_run(const std::vector<std::string>& args) const {
    program_run run;
    run.binary = RANDOM_MOVE_BINARY;
    run.working_directory = dir_;
    run.args = {"-matrix", "m.txt", "-original_coordinate", "c.txt"};
    run.args.insert(run.args.end(), args.begin(), args.end());
    return run;
  }

  std::string dir_;
};

#endif  // RANDOM_MOVE_E2E_PROGRAM_FOLDER_H_
