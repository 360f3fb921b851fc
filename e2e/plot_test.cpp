// random_move_plot as a user runs it: on a real run of random_move, on
// hand-made trajectory files, and on the inputs it must refuse.
#include <cairo.h>
#include <expat.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_folder.h"
#include "e2e/run_program.h"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

// A 3 by 4 interior in its zero frame, one zero cell inside.
const char kLandscape[] =
    "0 0 0 0 0 0\n"
    "0 1 2 3 4 0\n"
    "0 5 0 6 7 0\n"
    "0 8 9 1 1 0\n"
    "0 0 0 0 0 0\n";

// Line breaks count as plain white space, so a matrix comes back as one flat list, row after row:
// the cell in row r and column c of a 6-column matrix is at r * 6 + c. Reading stops at the first
// text that is no number.
std::vector<double> numbers(const std::string& text) {
  std::istringstream in(text);
  std::vector<double> values;
  for (double value; in >> value;) values.push_back(value);
  return values;
}

// A PNG decoded: its size and its pixels, or 0 by 0 if it is no PNG.
struct decoded_png {
  int width = 0;
  int height = 0;
  // Row after row without padding, so pixel (x, y) is at y * width + x.
  std::vector<uint32_t> pixels;
};

// Both arguments must stand for the same file: the signature is checked in `bytes`, while cairo
// reads the pixels from `path`.
decoded_png decode_png(const std::string& path, const std::string& bytes) {
  decoded_png png;
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return png;
  // On failure cairo returns a surface in an error state, not null, so the status must be asked
  // first, and the surface can be destroyed either way.
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    png.width = cairo_image_surface_get_width(surface);
    png.height = cairo_image_surface_get_height(surface);
    // The stride counts bytes and may exceed 4 * width, so each row is found by its byte offset
    // and just `width` pixels of it are copied.
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < png.height; ++y) {
      const auto* line = reinterpret_cast<const uint32_t*>(data + y * stride);
      png.pixels.insert(png.pixels.end(), line, line + png.width);
    }
  }
  // Frees the memory `data` points into, so the pixels must have been copied by now.
  cairo_surface_destroy(surface);
  return png;
}

// Whether `text` is well-formed XML whose root element is `root`.
bool parses_as_xml(const std::string& text, const std::string& root) {
  // The space becomes the separator between namespace and local name in the names the handler
  // receives, which the final comparison relies on.
  XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
  std::string first;
  XML_SetUserData(parser, &first);
  // The handler captures nothing, as expat takes a plain function pointer; it reaches `first`
  // through the user data. It is called for every start tag, but keeps the first name, the root's,
  // because the string is no longer empty afterwards.
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char**) {
    auto* seen = static_cast<std::string*>(data);
    if (seen->empty()) *seen = name;
  });
  // The final argument marks this as the whole document, so an element left open or an empty text
  // is an error.
  const bool parsed = XML_Parse(parser, text.data(), int(text.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  // With namespaces, a name is "namespace local-name".
  return parsed && (first == root || first.ends_with(" " + root));
}

// Gives each test a folder with kLandscape as m.txt, and helpers to run the plot program in it and
// look at what it left behind.
class Plot : public ProgramFolder {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from here and the test body is then not run, so a build without the
    // program reports these tests as skipped, not failed.
    if (std::string(RANDOM_MOVE_PLOT_BINARY).empty()) {
      GTEST_SKIP() << "random_move_plot was not tested: this build leaves it out (-DRM_PLOT=OFF)";
    }
    // Must come before write(), which puts the matrix into the folder that the base class manages.
    ProgramFolder::SetUp();
    write("m.txt", kLandscape);
  }

  std::string read(const std::string& name) { return read_text_file(dir_ + "/" + name); }

  // Prepares a run without starting it, so that a test can add a shell prefix or start it in the
  // background. The fixed argv0 makes the usage heading predictable.
  program_run plot_run(std::vector<std::string> args) const {
    program_run run;
    run.binary = RANDOM_MOVE_PLOT_BINARY;
    run.argv0 = "random_move_plot";
    run.working_directory = dir_;
    run.args = std::move(args);
    return run;
  }
  program_result plot(std::vector<std::string> args) {
    return run_program(plot_run(std::move(args)));
  }

  // Every name in the folder, hidden ones included.
  std::set<std::string> listing() const {
    // A sorted set does not depend on the order in which the directory is read, so two listings
    // can be compared directly to find stray or missing files.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(Plot, PicturesARealRun) {
  write("c.txt", "0 0\n2 3\n1 0\n");
  program_run walk;
  walk.binary = RANDOM_MOVE_BINARY;
  walk.working_directory = dir_;
  // Three points of 200 moves give 600 positions, and their three starts make the 603 expected
  // below. The run leaves p0.txt to p2.txt in the folder for the plot to find.
  walk.args = {"-num_of_point", "3",     "-num_of_move",         "200",  "-shift_size", "100",
               "-matrix",       "m.txt", "-original_coordinate", "c.txt"};
  ASSERT_EQ(run_program(walk).exit_status, 0);

  program_result result =
      plot({"-matrix", "m.txt", "-original_coordinate", "c.txt", "-density", "d.txt"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  // The name walk.png is the default of -out, which the command does not give.
  EXPECT_THAT(result.out, MatchesRegex("walk\\.png: [0-9]+ by [0-9]+ pixels, 3 trajectory files "
                                       "\\(p0.txt to p2.txt\\), 603 positions\n"));
  const decoded_png png = decode_png(dir_ + "/walk.png", read("walk.png"));
  EXPECT_GT(png.width, 300);
  // 1600 is the default of -size, an upper limit for the longer side.
  EXPECT_LE(std::max(png.width, png.height), 1600);

  // Every move and every start is counted, and only cells a point may stand
  // on are: the open ones, and the starts.
  const std::vector<double> visits = numbers(read("d.txt"));
  const std::vector<double> fitness = numbers(kLandscape);
  ASSERT_EQ(visits.size(), fitness.size());
  // Visits are small whole numbers, which doubles add without rounding, so the exact comparison
  // holds.
  EXPECT_EQ(std::accumulate(visits.begin(), visits.end(), 0.0), 603.0);
  for (std::size_t cell = 0; cell < visits.size(); ++cell) {
    // The three starts stand on cells of fitness 1, 1 and 5, so in this landscape no zero cell may
    // have a visit.
    if (fitness[cell] == 0) {
      EXPECT_EQ(visits[cell], 0) << "cell " << cell;
    }
  }
  // Positions count from the interior and the matrix includes the frame, so x,y is at (x + 1) * 6
  // + (y + 1): 0,0 gives 7, 2,3 gives 22 and 1,0 gives 13.
  EXPECT_GE(visits[7], 1);   // the start 0 0
  EXPECT_GE(visits[22], 1);  // 2 3
  EXPECT_GE(visits[13], 1);  // 1 0
}

TEST_F(Plot, FindsTheTrajectoryFilesOfTheWorkingDirectory) {
  write("p0.txt", "0,0\n0,1\n0,1\n");
  write("p2.txt", "2,3\n");
  // CRLF and a last line without its newline must both be read, giving two positions here and six
  // over the three files.
  write("p10.txt", "1,0\r\n1,0");
  // The leading zero rules the name out. The text is no position, so reading this file by mistake
  // would stop the program.
  write("p01.txt", "bad\n");  // not a name the run writes
  write("q1.txt", "bad\n");
  program_result result = plot({"-matrix", "m.txt", "-density", "d.txt", "-out", "w.png"});
  ASSERT_EQ(result.exit_status, 0) << result.err;
  EXPECT_THAT(result.out, StartsWith("w.png: "));
  // The range ends at p10.txt, so files are ordered by number; as text, p10.txt would come before
  // p2.txt. The gaps between the numbers are accepted.
  EXPECT_THAT(result.out, HasSubstr(", 3 trajectory files (p0.txt to p10.txt), 6 positions\n"));
  // Without -original_coordinate no starts are added. The repeated 0,1 counts twice, in row 1 and
  // column 2 of the framed matrix, as does 1,0 in row 2 and column 1.
  EXPECT_EQ(read("d.txt"),
            "0 0 0 0 0 0\n"
            "0 1 2 0 0 0\n"
            "0 2 0 0 0 0\n"
            "0 0 0 0 1 0\n"
            "0 0 0 0 0 0\n");
  EXPECT_GT(decode_png(dir_ + "/w.png", read("w.png")).width, 0);
}

TEST_F(Plot, RefusesAFolderWithoutTrajectoryFiles) {
  write("q0.txt", "0,0\n");  // not a name the run writes
  program_result result = plot({"-matrix", "m.txt", "-density", "d.txt"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) +
                                       "no trajectory file to read: the working directory holds "
                                       "no p0.txt, p1.txt, ...; run random_move here first, or "
                                       "name the files after the options\n"));
  EXPECT_EQ(result.out, "");
  // Neither the default picture nor the requested density may be left after the refusal.
  EXPECT_FALSE(std::ifstream(dir_ + "/walk.png").good());
  EXPECT_FALSE(std::ifstream(dir_ + "/d.txt").good());
}

TEST_F(Plot, WritesThePictureInTheFormatOfItsName) {
  write("p0.txt", "0,0\n0,1\n1,1\n");
  // The upper-case ending must select PNG just as .png does.
  program_result png = plot({"-matrix", "m.txt", "-out", "w.PNG"});
  ASSERT_EQ(png.exit_status, 0) << png.err;
  const decoded_png picture = decode_png(dir_ + "/w.PNG", read("w.PNG"));
  // The reported size must be that of the decoded picture, not merely the size that was asked for.
  EXPECT_THAT(png.out, StartsWith("w.PNG: " + std::to_string(picture.width) + " by " +
                                  std::to_string(picture.height) +
                                  " pixels, 1 trajectory file "
                                  "(p0.txt), 3 positions\n"));

  program_result svg = plot({"-matrix", "m.txt", "-out", "w.svg"});
  ASSERT_EQ(svg.exit_status, 0) << svg.err;
  // The unit here is pt, where the PNG's was pixels.
  EXPECT_THAT(svg.out, MatchesRegex("w\\.svg: [0-9]+ by [0-9]+ pt, .*"));
  EXPECT_TRUE(parses_as_xml(read("w.svg"), "svg"));

  program_result pdf = plot({"-matrix", "m.txt", "-out", "w.pdf"});
  ASSERT_EQ(pdf.exit_status, 0) << pdf.err;
  const std::string bytes = read("w.pdf");
  EXPECT_THAT(bytes, StartsWith("%PDF-1."));
  // Seven bytes leave room for the five of the end marker and up to two of line end, so a file cut
  // short fails.
  EXPECT_THAT(bytes.substr(bytes.size() - 7), HasSubstr("%%EOF"));

  program_result other = plot({"-matrix", "m.txt", "-out", "w.jpg"});
  // An unknown ending is an option error with the usage and status 2, found before a file is
  // created.
  EXPECT_EQ(other.exit_status, 2);
  EXPECT_THAT(other.err, StartsWith("invalid value \"w.jpg\" for flag -out: must end in .png, "
                                    ".svg or .pdf\nUsage of random_move_plot:\n"));
  EXPECT_FALSE(std::ifstream(dir_ + "/w.jpg").good());
}

// The full path of a program on PATH, or empty.
std::string on_path(const std::string& name) {
  // getenv returns null when the variable is unset, which a string stream must not be given; an
  // empty list then finds nothing.
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/" + name;
    // The first match in PATH order wins, as in a shell.
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// The landscape of the shipped example, imported from its GeoTIFF of 12 by
// 18 cells of 100 m in UTM zone 33N, whose top left corner lies at easting
// 500000: with -raster the axes count metres on the map, and the
// coordinate system is named under the picture. The PDF's text, as
// pdftotext reads it, shows both.
TEST_F(Plot, AxesCountTheMapOfTheRasterTheLandscapeCameFrom) {
  const std::string pdftotext = on_path("pdftotext");
  if (pdftotext.empty()) {
    GTEST_SKIP() << "the words of the picture of a landscape from a raster were not tested: it "
                    "needs pdftotext (poppler-utils)";
  }
  const std::string examples = RANDOM_MOVE_SOURCE_DIR "/examples/";
  write("p0.txt", "5,2\n5,3\n6,3\n");
  // Draws the same walk to a PDF and returns its words. The lambda returns a value, so it has to
  // use EXPECT: gtest's ASSERT macros return nothing and would not compile here.
  const auto words = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {"-matrix", examples + "landscape.txt", "-out", out};
    args.insert(args.end(), more.begin(), more.end());
    const program_result result = plot(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    program_run text;
    text.binary = pdftotext;
    text.working_directory = dir_;
    // The dash sends the extracted text to standard output, where run_program collects it.
    text.args = {out, "-"};
    const program_result read = run_program(text);
    EXPECT_EQ(read.exit_status, 0) << read.err;
    return read.out;
  };
  // The two calls differ in -raster alone, so the change from rows and columns to easting and
  // northing must come from it.
  const std::string on_map = words("map.pdf", {"-raster", examples + "landscape.tif"});
  EXPECT_THAT(on_map, HasSubstr("easting (metre)"));
  EXPECT_THAT(on_map, HasSubstr("northing (metre)"));
  EXPECT_THAT(on_map, HasSubstr("coordinate system: WGS 84 / UTM zone 33N (EPSG:32633)"));
  EXPECT_THAT(on_map, HasSubstr("500000\n"));
  EXPECT_THAT(on_map, ::testing::Not(HasSubstr("row x")));
  const std::string in_cells = words("cells.pdf", {});
  EXPECT_THAT(in_cells, HasSubstr("row x"));
  EXPECT_THAT(in_cells, HasSubstr("column y"));
  EXPECT_THAT(in_cells, ::testing::Not(HasSubstr("coordinate system")));
}

// Two cells, the lowest and the highest fitness, in a zero frame.
const char kTwoCells[] =
    "0 0 0 0\n"
    "0 1 9 0\n"
    "0 0 0 0\n";

// Cells stay sharp in an SVG and a PDF as common renderers draw them:
// rasterised at 1 pt to the pixel, the picture at -size N pt matches the
// PNG at -size N pixels, which draws every cell with hard edges, across
// the landscape's cells, but for a renderer's smoothing of a pixel or two at
// an edge.
TEST_F(Plot, CellsStaySharpInSvgAndPdfAsRenderersDrawThem) {
  const std::string rsvg = on_path("rsvg-convert"), pdftoppm = on_path("pdftoppm");
  if (rsvg.empty() || pdftoppm.empty()) {
    GTEST_SKIP() << "that cells stay sharp in SVG and PDF as renderers draw them was not tested: "
                    "it needs rsvg-convert (librsvg2-bin) and pdftoppm (poppler-utils)";
  }
  write("m.txt", kTwoCells);
  write("p0.txt", "0,0\n");
  // The same -size means 600 pixels for the PNG and 600 pt for the other two, which makes the
  // three comparable once a point is drawn as a pixel.
  for (const char* out : {"w.png", "w.svg", "w.pdf"}) {
    const program_result result = plot({"-matrix", "m.txt", "-size", "600", "-out", out});
    ASSERT_EQ(result.exit_status, 0) << result.err;
  }
  const auto render = [&](const std::string& tool, std::vector<std::string> args) {
    program_run run;
    run.binary = tool;
    run.working_directory = dir_;
    run.args = std::move(args);
    const program_result result = run_program(run);
    EXPECT_EQ(result.exit_status, 0) << tool << ": " << result.err;
  };
  // At 72 dots per inch one pt, 1/72 inch, becomes one pixel.
  render(rsvg, {"-d", "72", "-p", "72", "-o", "svg.png", "w.svg"});
  // With -singlefile the output is named pdf.png, without a page number.
  render(pdftoppm, {"-r", "72", "-png", "-singlefile", "w.pdf", "pdf"});

  const decoded_png png = decode_png(dir_ + "/w.png", read("w.png"));
  ASSERT_GT(png.width, 0);
  // The top byte, alpha, is masked off so that only colour is compared. The position is not
  // checked against the picture's bounds.
  const auto at = [](const decoded_png& p, int x, int y) {
    return p.pixels[y * p.width + x] & 0xffffff;
  };
  // The frame's top left cell: the first grey pixel in reading order; its
  // side, where the diagonal leaves the grey.
  constexpr uint32_t kGrey = 0xbfbfbf;
  int x0 = -1, y0 = -1;
  // The loop ends at the first match, so x0 and y0 stay at the top left corner of the frame; they
  // stay -1 if there is no grey pixel.
  for (int i = 0; i < png.width * png.height && x0 < 0; ++i) {
    if ((png.pixels[i] & 0xffffff) == kGrey) x0 = i % png.width, y0 = i / png.width;
  }
  ASSERT_GE(x0, 0);
  // The frame is grey to the right and below as well, but one cell down the diagonal lies the
  // interior cell of fitness 1, so the count of grey pixels along the diagonal is the side of one
  // cell.
  int cell = 0;
  while (at(png, x0 + cell, y0 + cell) == kGrey) ++cell;
  // The two-pixel margins and the sample points below need cells much wider than a few pixels.
  ASSERT_GE(cell, 20);
  // Across the two cells off their centres, where the point stood, from
  // the frame cell on the left to the one on the right: three edges, and in
  // the PNG only three colours.
  const int y = y0 + cell * 5 / 4;
  // The row lies 1.25 cells below y0, a quarter into the middle row of the matrix, while the point
  // is drawn at the middle of its cell, 1.5 cells down.
  std::vector<uint32_t> row;
  // Spans the four cells of a matrix row less two pixels at either end, so row[i] is the pixel at
  // x0 + 2 + i. With cells of 100 pixels it holds 396, and row[100] and row[200] lie two pixels
  // inside the low and the high cell.
  for (int x = x0 + 2; x < x0 + 4 * cell - 2; ++x) row.push_back(at(png, x, y));
  // The counts of the three colours add up to the whole row only if no pixel has a blended colour.
  EXPECT_EQ(std::count(row.begin(), row.end(), kGrey) +
                std::count(row.begin(), row.end(), row[std::size_t(cell)]) +
                std::count(row.begin(), row.end(), row[std::size_t(2 * cell)]),
            std::ptrdiff_t(row.size()));
  // If both cells had one colour, the edge between them would not be tested at all.
  EXPECT_NE(row[std::size_t(cell)], row[std::size_t(2 * cell)]);

  for (const char* name : {"svg.png", "pdf.png"}) {
    SCOPED_TRACE(name);
    const decoded_png raster = decode_png(dir_ + "/" + name, read(name));
    // x0, y0 and the cell side were measured in the PNG and hold for this picture only if the
    // sizes agree.
    ASSERT_EQ(raster.width, png.width);
    ASSERT_EQ(raster.height, png.height);
    int unlike = 0;
    // x walks the rendered picture and i the PNG's row in step, starting from the same pixel.
    for (int x = x0 + 2, i = 0; x < x0 + 4 * cell - 2; ++x, ++i) {
      const uint32_t a = at(raster, x, y), b = row[std::size_t(i)];
      int difference = 0;
      for (const int shift : {0, 8, 16})
        difference += std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
      // Adds 1 when the three channel differences sum to more than 24: 8 on every channel is still
      // alike, 9 on every channel is not.
      unlike += difference > 24;
    }
    EXPECT_LE(unlike, 6);  // at most two pixels at each edge
  }
}

// Without -size an SVG or a PDF is a print figure, 180 mm (510 pt) wide.
TEST_F(Plot, SvgAndPdfArePrintFiguresWithoutSize) {
  write("p0.txt", "0,0\n0,1\n1,1\n");
  for (const char* out : {"w.svg", "w.pdf"}) {
    SCOPED_TRACE(out);
    const program_result result = plot({"-matrix", "m.txt", "-out", out});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // The replacement escapes the dot, turning w.svg into w\.svg, so that the expression matches
    // that name literally.
    EXPECT_THAT(result.out,
                MatchesRegex(std::string(out).replace(1, 1, "\\.") + ": 510 by [0-9]+ pt, .*"));
    // stoi stops at the space before "pt", so the text need not be cut at its end.
    const int height = std::stoi(result.out.substr(result.out.find(" by ") + 4));
    EXPECT_LE(height, 567);
    EXPECT_GE(height, 100);
  }
  // The page itself must have the reported width, not just the message.
  EXPECT_THAT(read("w.pdf"), HasSubstr("/MediaBox [ 0 0 510 "));
  // -size keeps its meaning: the longer side.
  const program_result sized = plot({"-matrix", "m.txt", "-out", "s.svg", "-size", "900"});
  ASSERT_EQ(sized.exit_status, 0) << sized.err;
  // Skips the seven characters of "s.svg: ".
  const int width = std::stoi(sized.out.substr(7));
  const int height = std::stoi(sized.out.substr(sized.out.find(" by ") + 4));
  EXPECT_LE(std::max(width, height), 900);
  // -size is an upper limit, so the longer side may fall a little short of 900, but a picture that
  // ignored the option would be 510 wide.
  EXPECT_GT(std::max(width, height), 800);
}

TEST_F(Plot, NumOfPointReadsExactlyTheRunsFiles) {
  // A run of 2 points in a folder that still holds p2.txt of a larger one.
  write("p0.txt", "0,0\n");
  write("p1.txt", "0,1\n");
  write("p2.txt", "0,2\n");
  program_result two = plot({"-matrix", "m.txt", "-num_of_point", "2", "-density", "d.txt"});
  ASSERT_EQ(two.exit_status, 0) << two.err;
  // With -num_of_point the message gives no range of file names, unlike when the files are
  // searched for.
  EXPECT_THAT(two.out, HasSubstr(" pixels, 2 trajectory files, 2 positions\n"));
  // Index 9 is (0 + 1) * 6 + (2 + 1), the cell that p2.txt would have counted.
  EXPECT_EQ(numbers(read("d.txt"))[9], 0);  // 0,2 is not read

  // p0.txt to p2.txt exist, so p3.txt is the first one missing; a short run is refused instead of
  // being drawn from the files there are.
  program_result four = plot({"-matrix", "m.txt", "-num_of_point", "4"});
  EXPECT_EQ(four.exit_status, 1);
  EXPECT_THAT(four.err, MatchesRegex(std::string(kFatalPrefix) +
                                     "open p3.txt: No such file or directory: a run of 4 points "
                                     "writes p0.txt to p3.txt\n"));
  EXPECT_EQ(four.out, "");

  // A count and explicit file names are two ways to choose the files, and giving both is an option
  // error.
  program_result both = plot({"-matrix", "m.txt", "-num_of_point", "2", "p0.txt"});
  EXPECT_EQ(both.exit_status, 2);
}

TEST_F(Plot, MovesLimitsTheDrawnPathsButNotTheCount) {
  write("c.txt", "0 0\n");
  // Six moves, and the start from c.txt makes the seven positions expected below.
  write("p0.txt", "0,1\n0,2\n0,3\n1,3\n2,3\n2,2\n");
  const std::vector<std::string> common = {"-matrix", "m.txt", "-original_coordinate", "c.txt"};
  std::vector<std::string> all = common, first = common;
  all.insert(all.end(), {"-density", "all.txt", "-out", "all.png"});
  first.insert(first.end(), {"-density", "first.txt", "-out", "first.png", "-moves", "2"});
  program_result drawn_all = plot(all);
  program_result drawn_first = plot(first);
  ASSERT_EQ(drawn_all.exit_status, 0) << drawn_all.err;
  ASSERT_EQ(drawn_first.exit_status, 0) << drawn_first.err;
  // Cut from the first comma on, because the picture's size before it is not what this test is
  // about.
  EXPECT_EQ(drawn_first.out.substr(drawn_first.out.find(",")),
            ", 1 trajectory file (p0.txt), 7 positions\n");
  // The limit of two moves must not reach the density, which counts the full path in both runs.
  EXPECT_EQ(read("first.txt"), read("all.txt"));
  const decoded_png a = decode_png(dir_ + "/all.png", read("all.png"));
  const decoded_png b = decode_png(dir_ + "/first.png", read("first.png"));
  ASSERT_EQ(a.width, b.width);
  // Equal pixels would mean that -moves had no effect. The widths are compared first, so that a
  // different layout is not taken for a different path.
  EXPECT_NE(a.pixels, b.pixels);
}

// By default a path shows its last 500 moves: a walk that wanders off and
// then stays 500 moves draws as if it had never moved, but for its start
// and end marks, and its visits still count every move.
TEST_F(Plot, WindowDrawsThePathsLastMovesButCountsThemAll) {
  write("c.txt", "0 0\n");
  // Five real moves, then 500 that stay on 2,3: with the start, 506 positions.
  std::string walk = "0,1\n0,2\n0,3\n1,3\n2,3\n";
  for (int k = 0; k < 500; ++k) walk += "2,3\n";
  write("p0.txt", walk);
  // Each call writes a picture and a density under names of its own, so that the four runs can be
  // compared afterwards.
  const auto picture = [&](const std::string& out, std::vector<std::string> more) {
    std::vector<std::string> args = {"-matrix", "m.txt",     "-original_coordinate",
                                     "c.txt",   "-density",  out + ".txt",
                                     "-out",    out + ".png"};
    args.insert(args.end(), more.begin(), more.end());
    const program_result result = plot(args);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_THAT(result.out, HasSubstr(", 1 trajectory file (p0.txt), 506 positions\n"));
    return decode_png(dir_ + "/" + out + ".png", read(out + ".png"));
  };
  const decoded_png by_default = picture("default", {"p0.txt"});
  const decoded_png window_500 = picture("500", {"-window", "500", "p0.txt"});
  const decoded_png window_501 = picture("501", {"-window", "501", "p0.txt"});
  const decoded_png every_move = picture("all", {"-window", "0", "p0.txt"});
  ASSERT_GT(by_default.width, 0);
  // The default must equal an explicit 500, whose window holds nothing but the moves that stay in
  // place.
  EXPECT_EQ(by_default.pixels, window_500.pixels);
  // A window of 501 reaches one move further back and takes in the step from 1,3 to 2,3.
  EXPECT_NE(by_default.pixels, window_501.pixels);  // the last step shows
  // A window of 0 means no limit, so the four earlier steps show as well.
  EXPECT_NE(window_501.pixels, every_move.pixels);
  for (const char* name : {"500.txt", "501.txt", "all.txt"}) {
    EXPECT_EQ(read(name), read("default.txt")) << name;
  }
}

TEST_F(Plot, RefusedInputStopsWithTheFileAndLine) {
  write("p0.txt", "0,0\n");
  // The first line is valid, so the message must count lines to name the second.
  write("p1.txt", "0,0\n1;1\n");
  write("p2.txt", "0,0\n9,0\n");
  write("walk.txt", "0,0\n");
  write("c.txt", "0 0\n");
  // Column 5 is one beyond the frame: the 5 by 6 matrix has x from -1 to 3 and y from -1 to 4.
  write("far.txt", "0 5\n");
  // Where several things are wrong, the message shows which check comes first: with /dev/full the
  // write error wins over the bad line in p1.txt. c.png and r.png do not exist, yet using either
  // as both input and output is refused as a clash, not as a failed open.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"p0.txt", "p1.txt"},
       "p1.txt line 2: \"1;1\" is not a position \"x,y\" of two decimal integers"},
      {{"p2.txt"},
       "p2.txt line 2: position \"9,0\" lies outside the grid, whose x runs from -1 to 3 and y "
       "from -1 to 4"},
      {{"p0.txt", "nosuch.txt", "p1.txt"}, "open nosuch.txt: No such file or directory"},
      {{"-original_coordinate", "c.txt", "p0.txt", "p1.txt"},
       "p1.txt: c.txt holds 1 start position, none for point 1"},
      {{"-original_coordinate", "far.txt", "p0.txt"},
       "far.txt line 1: start position 0 5 lies outside the grid, whose x runs from -1 to 3 and y "
       "from -1 to 4"},
      {{"-original_coordinate", "c.txt", "walk.txt"},
       "walk.txt: the point of a trajectory file is known from its name pk.txt, so c.txt cannot "
       "give its start"},
      {{"-out", "no/such/dir/w.png", "p0.txt"},
       "create no/such/dir/w.png: No such file or directory"},
      // The density, written first, goes with the picture that failed.
      {{"-density", "d.txt", "-out", "no/such/dir/w.png", "p0.txt"},
       "create no/such/dir/w.png: No such file or directory"},
      {{"-density", "no/d.txt", "p0.txt"}, "create no/d.txt: No such file or directory"},
      // An output is created before the trajectory files are read.
      {{"-out", "no/such/dir/w.png", "p0.txt", "p1.txt"},
       "create no/such/dir/w.png: No such file or directory"},
      {{"-density", "/dev/full", "p1.txt"}, "write /dev/full: No space left on device"},
      {{"-density", "/dev/stdout", "p0.txt"},
       "-density /dev/stdout is this program's standard output: an output needs a file of its "
       "own"},
      {{"-density", "m.txt", "p0.txt"},
       "-density m.txt is the same file as -matrix m.txt: an output must not replace an input"},
      {{"-density", "./p0.txt", "p0.txt"},
       "-density ./p0.txt is the same file as trajectory file p0.txt: an output must not replace "
       "an input"},
      {{"-out", "c.png", "-original_coordinate", "c.png", "p0.txt"},
       "-out c.png is the same file as -original_coordinate c.png: an output must not replace an "
       "input"},
      {{"-density", "w.png", "-out", "w.png", "p0.txt"},
       "-out w.png is the same file as -density w.png: two outputs cannot share a file"},
      {{"-out", "r.png", "-raster", "r.png", "p0.txt"},
       "-out r.png is the same file as -raster r.png: an output must not replace an input"},
      {{"-raster", "c.txt", "p0.txt"},
       "cannot open c.txt as a raster: `c.txt' not recognized as a supported file format."},
      {{"-raster", RANDOM_MOVE_SOURCE_DIR "/examples/landscape.tif", "p0.txt"},
       "m.txt: 5 rows by 6 columns, but " RANDOM_MOVE_SOURCE_DIR
       "/examples/landscape.tif with the zero frame around it has 14 by 20"},
  };
  // Taken once before the loop, so a file left by any case also fails the cases after it.
  const std::set<std::string> before = listing();
  for (const auto& c : cases) {
    std::vector<std::string> args = {"-matrix", "m.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(args.back());
    program_result result = plot(args);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_THAT(result.err, MatchesRegex(std::string(kFatalPrefix) + ".*\n"));
    // Compared as plain text, since the messages hold paths and punctuation that a regular
    // expression would interpret. The newline requires the message to end its line.
    EXPECT_THAT(result.err, HasSubstr(c.message + "\n"));
    EXPECT_EQ(result.out, "");
    // A refused run must leave neither an output nor a temporary file, even where one output could
    // be created before the other failed.
    EXPECT_EQ(listing(), before);
  }
  // The cases that named these inputs as outputs must not have changed them; the listing shows
  // names only, not contents.
  EXPECT_EQ(read("m.txt"), kLandscape);
  EXPECT_EQ(read("p0.txt"), "0,0\n");
  program_result result = plot({"-matrix", "nosuch.txt"});
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_THAT(result.err, HasSubstr("open nosuch.txt: No such file or directory\n"));
}

TEST_F(Plot, OptionsReadAsRandomMovesDo) {
  // Help is answered although the required -matrix is missing.
  program_result help = plot({"--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(
      help.err,
      "Usage of random_move_plot:\n"
      "  -density string\n"
      "    \twrites the visits of every cell there, in the fitness matrix format.\n"
      "  -matrix string\n"
      "    \tinput fitness matrix of the run (required).\n"
      "  -moves int\n"
      "    \tdraws at most the first N moves of each path; 0 draws every move.\n"
      "  -num_of_point int\n"
      "    \tnumber of moving points of the run: reads exactly p0.txt to p(N-1).txt.\n"
      "  -original_coordinate string\n"
      "    \toriginal coordinates of moving points; adds point k's start cell to pk.txt.\n"
      "  -out string\n"
      "    \toutput picture: a .png, .svg or .pdf file. (default \"walk.png\")\n"
      "  -paths int\n"
      "    \tnumber of trajectories drawn as paths, at most 20. (default 20)\n"
      "  -raster string\n"
      "    \tthe raster the matrix was imported from (random_move_gis import): the axes "
      "count its map coordinates, and its coordinate system is named.\n"
      "  -size int\n"
      "    \tlonger side of the picture in pixels (in pt, 1/72 inch, for .svg and .pdf), at most; "
      "without it .svg and .pdf are 180 mm wide, as a journal prints a figure. "
      "(default 1600)\n"
      "  -window int\n"
      "    \tdraws the last N of those moves of each path, older ones fainter; 0 draws them "
      "all. (default 500)\n");

  // -1 and 21 lie just outside the range of -paths on either side. Values out of range, unreadable
  // values, unknown options and a missing -matrix must all give status 2.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "flag is required: -matrix"},
      {{"-matrix", "m.txt", "-foo"}, "flag provided but not defined: -foo"},
      {{"-matrix", "m.txt", "-size", "50"},
       "invalid value \"50\" for flag -size: must lie from 300 to 10000"},
      {{"-matrix", "m.txt", "-paths=-1"},
       "invalid value \"-1\" for flag -paths: must lie from 0 to 20"},
      {{"-matrix", "m.txt", "-paths=21"},
       "invalid value \"21\" for flag -paths: must lie from 0 to 20"},
      {{"-matrix", "m.txt", "-moves", "-1"},
       "invalid value \"-1\" for flag -moves: must not be negative"},
      {{"-matrix", "m.txt", "-window", "-1"},
       "invalid value \"-1\" for flag -window: must not be negative"},
      {{"-matrix", "m.txt", "-num_of_point", "-1"},
       "invalid value \"-1\" for flag -num_of_point: must not be negative"},
      {{"-matrix", "m.txt", "-paths", "x"}, "invalid value \"x\" for flag -paths: parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    program_result result = plot(c.args);
    EXPECT_EQ(result.exit_status, 2);
    // The heading is enough here, since the help test above compares the usage in full.
    EXPECT_THAT(result.err, StartsWith(c.message + "\nUsage of random_move_plot:\n"));
  }
}

// SIGINT, SIGTERM and SIGHUP remove the outputs' temporary files and end
// the program by the signal. The picture goes into a FIFO whose pipe holds
// less than the picture, so that the program is held mid-write with the
// density written under its temporary name.
TEST_F(Plot, AnInterruptLeavesNoFileBehind) {
  write("p0.txt", "0,0\n1,1\n1,2\n");
  // The FIFO is made before the listing, so the comparison at the end also requires that the
  // program leaves it in place.
  ASSERT_EQ(::mkfifo((dir_ + "/w.png").c_str(), 0644), 0);
  const std::set<std::string> before = listing();
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE("signal " + std::to_string(signal_number));
    // Opened before the program starts, so that the FIFO already has a reader when the program
    // opens it to write.
    const int reader = open_small_fifo_for_reading(dir_ + "/w.png");
    ASSERT_GE(reader, 0);
    const running_program running = start_program(
        plot_run({"-matrix", "m.txt", "-density", "d.txt", "-out", "w.png", "p0.txt"}));
    // Waits for the first byte of the picture, by which time the density is on disk and the
    // program is still busy writing. A signal sent earlier might come before there is a temporary
    // file to remove.
    EXPECT_TRUE(read_first_byte(reader, running)) << "the plot ended before its picture";
    std::set<std::string> during = listing();
    // Removes what was there before, leaving the files this run has made.
    for (const std::string& name : before) during.erase(name);
    // Exactly one new file is allowed, the density under its hidden temporary name; d.txt itself
    // must not exist yet.
    EXPECT_THAT(during, ::testing::ElementsAre(MatchesRegex("\\.d\\.[0-9]+-1\\.tmp\\.txt")));
    ::kill(running.pid, signal_number);
    // The reader stays open until the program has ended. Closing it earlier would break the pipe,
    // and the program could end for that reason instead of the signal.
    const program_result result = finish_program(running);
    ::close(reader);
    // The program must die by the signal itself, so that its parent sees an interrupt and not an
    // ordinary exit.
    EXPECT_EQ(result.signal, signal_number) << result.exit_status << " " << result.err;
    EXPECT_EQ(listing(), before);
  }
}

// A write that fails at a file size limit stops the program, and neither
// the density nor the picture is left, cut short or whole.
TEST_F(Plot, AFileSizeLimitLeavesNoOutput) {
  std::string field;
  // Builds a 300 by 300 interior of ones in a zero frame. A row takes 302 digits, 301 spaces and a
  // newline, 604 bytes, so 302 rows make 182408 bytes; the density has the same size because its
  // counts have one digit.
  for (int row = 0; row < 302; ++row) {
    for (int column = 0; column < 302; ++column) {
      field += column == 0 ? "" : " ";
      field += row == 0 || row == 301 || column == 0 || column == 301 ? "0" : "1";
    }
    field += "\n";
  }
  write("big.txt", field);
  write("p0.txt", "0,0\n1,1\n");
  const std::set<std::string> before = listing();
  program_run run =
      plot_run({"-matrix", "big.txt", "-density", "d.txt", "-out", "w.png", "p0.txt"});
  // Set in the shell that starts the program, so the limit does not touch the test process, which
  // has already written the larger big.txt.
  run.shell_prefix = "ulimit -f 100;";  // 51200 bytes of the density's 182408
  const program_result result = run_program(run);
  // By default a process that passes the limit is killed by SIGXFSZ; status 1 with a message shows
  // that the program met a failed write and stopped by itself.
  EXPECT_EQ(result.exit_status, 1) << result.err;
  // The message names d.txt, the name the user gave, not that of a temporary file.
  EXPECT_THAT(result.err,
              MatchesRegex(std::string(kFatalPrefix) + "write d.txt: File too large\n"));
  // Neither output nor a temporary file may remain, although part of the density was written
  // before the failure.
  EXPECT_EQ(listing(), before);
}

}  // namespace
