// The five options of a run as the command line sets them: their names,
// types, defaults and usage texts, and the option syntax of base/flags.h on
// them, case by case as a run's description gives them.
#include "driver/run_options.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/flags.h"

namespace {

// The five options, registered by the driver core, their values set to
// something else first so that the registration's defaults show.
struct simulator_options {
  // Initialised by position, so the order must follow run_options' own fields: points, moves,
  // slots, matrix, coordinate. The fields must also keep their place in this object, since the
  // registration hands out the address of values.
  run_options values{-1, -1, -1, "unset", "unset"};
  // Parsing writes into the values member above through the pointer given at registration, so a
  // copy of this struct would hold a set still tied to the first object's values. The tests build
  // a new one for each case instead.
  flag_set set;

  simulator_options() {
    // Stands in for the name the usage text opens with. parse_flags_or_exit puts the invoked name
    // in its place, as the death tests below show.
    set.program_name = "./random_move";
    // Overwrites the -1 and "unset" placeholders with 0 and the empty string. The accepted case
    // with no arguments passes because of that alone.
    add_run_options(&set, &values);
  }

  // The values and the remaining arguments in one line, for comparison.
  std::string state(const parse_outcome& outcome) const {
    // Brackets around the strings keep empty values and inner blanks visible: matrix=[] is an
    // empty value, matrix=[x y] a single value holding a space.
    std::string s = "point=" + std::to_string(values.numOfPoint) +
                    " move=" + std::to_string(values.numOfMove) +
                    " shift=" + std::to_string(values.shift_size) + " matrix=[" + values.matrix +
                    "] coord=[" + values.coordinate + "] rest=";
    // Each argument gets its own brackets, so an empty one still counts: {"", "-num_of_point",
    // "3"} gives rest=[][-num_of_point][3].
    for (const std::string& arg : outcome.remaining) s += "[" + arg + "]";
    return s;
  }
};

// Compared whole, so spacing, tabs and spelling must match the option table exactly. The order
// differs from the registration's: -num_of_point is registered first, yet -matrix leads here
// because the list is sorted by name.
const std::string kUsage =
    "Usage of ./random_move:\n"
    "  -matrix string\n"
    "    \tinput fitness matrix.\n"
    "  -num_of_move int\n"
    "    \tnumber of points moved.\n"
    "  -num_of_point int\n"
    "    \tnumber of moving points.\n"
    "  -original_coordinate string\n"
    "    \toriginal coordinates of moving points.\n"
    "  -shift_size int\n"
    "    \tshift probability arry size.\n";

// The arguments come without a program name, as parse_flags takes them; state is the line
// simulator_options::state should build after the parse.
struct accepted_case {
  std::vector<std::string> args;
  std::string state;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of accepted_case. Without it a failing case would be shown as raw bytes rather than as its
// arguments.
void PrintTo(const accepted_case& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << "[" << arg << "]";
}

class AcceptedOptions : public testing::TestWithParam<accepted_case> {};

TEST_P(AcceptedOptions, SetValuesAndLeaveTheRest) {
  simulator_options options;
  const parse_outcome outcome = parse_flags(options.set, GetParam().args);
  // Checked before the values, since a refused command line would leave a state that says little;
  // the parser's own message then explains the failure.
  ASSERT_EQ(outcome.kind, parse_outcome::kOk) << outcome.message;
  EXPECT_EQ(options.state(outcome), GetParam().state);
}

// Integers take a base prefix: 0x10 is 16 and 010 is octal, so 8. An underscore may separate
// digits, as in 1_000, and the lowest 64-bit value still fits. One dash or two mean the same, and
// the first = ends the name, so -matrix=a=b sets a=b.
INSTANTIATE_TEST_SUITE_P(
    Syntax, AcceptedOptions,
    testing::Values(
        accepted_case{{}, "point=0 move=0 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"-num_of_point", "0x10"},
                      "point=16 move=0 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"-num_of_point=0x10"}, "point=16 move=0 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"--num_of_point", "5"}, "point=5 move=0 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"--num_of_move=1_000"},
                      "point=0 move=1000 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"-num_of_point", "010"}, "point=8 move=0 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"-num_of_move", "-5"}, "point=0 move=-5 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"-shift_size=-9223372036854775808"},
                      "point=0 move=0 shift=-9223372036854775808 matrix=[] coord=[] rest="},
        accepted_case{{"-matrix", "m.txt", "-original_coordinate", "c.txt"},
                      "point=0 move=0 shift=0 matrix=[m.txt] coord=[c.txt] rest="},
        accepted_case{{"-matrix=a=b"}, "point=0 move=0 shift=0 matrix=[a=b] coord=[] rest="},
        accepted_case{{"-matrix", "x y"}, "point=0 move=0 shift=0 matrix=[x y] coord=[] rest="}));

// A repeated option is no error, and an empty later value replaces an earlier one too: after
// -matrix m.txt, -matrix= leaves the matrix empty. One and two dashes name the same option here as
// well.
INSTANTIATE_TEST_SUITE_P(
    LaterValueWins, AcceptedOptions,
    testing::Values(accepted_case{{"-shift_size", "5", "-shift_size", "7"},
                                  "point=0 move=0 shift=7 matrix=[] coord=[] rest="},
                    accepted_case{{"-matrix", "a", "--matrix=b"},
                                  "point=0 move=0 shift=0 matrix=[b] coord=[] rest="},
                    accepted_case{{"-matrix", "m.txt", "-matrix="},
                                  "point=0 move=0 shift=0 matrix=[] coord=[] rest="}));

// A value after a space is taken whatever it looks like.
INSTANTIATE_TEST_SUITE_P(
    NextArgumentIsTheValue, AcceptedOptions,
    testing::Values(
        accepted_case{{"-matrix", "-num_of_point", "5"},
                      "point=0 move=0 shift=0 matrix=[-num_of_point] coord=[] rest=[5]"},
        accepted_case{{"-matrix", "-h"}, "point=0 move=0 shift=0 matrix=[-h] coord=[] rest="},
        accepted_case{{"-matrix", "--"}, "point=0 move=0 shift=0 matrix=[--] coord=[] rest="},
        accepted_case{{"-original_coordinate", ""},
                      "point=0 move=0 shift=0 matrix=[] coord=[] rest="}));

// Three things end the options: an argument that is no option (an empty one included), a lone "-",
// and "--". The first two stay in the remaining arguments, while "--" is dropped, so "--" "--"
// leaves one "--" behind.
INSTANTIATE_TEST_SUITE_P(
    EndOfOptions, AcceptedOptions,
    testing::Values(
        accepted_case{{"m.txt", "-matrix", "m.txt"},
                      "point=0 move=0 shift=0 matrix=[] coord=[] rest=[m.txt][-matrix][m.txt]"},
        accepted_case{{"-num_of_point", "3", "-", "-shift_size", "1"},
                      "point=3 move=0 shift=0 matrix=[] coord=[] rest=[-][-shift_size][1]"},
        accepted_case{{"--", "-num_of_point", "3"},
                      "point=0 move=0 shift=0 matrix=[] coord=[] rest=[-num_of_point][3]"},
        accepted_case{{"-num_of_point", "3", "--"},
                      "point=3 move=0 shift=0 matrix=[] coord=[] rest="},
        accepted_case{{"--", "--"}, "point=0 move=0 shift=0 matrix=[] coord=[] rest=[--]"},
        accepted_case{{"", "-num_of_point", "3"},
                      "point=0 move=0 shift=0 matrix=[] coord=[] rest=[][-num_of_point][3]"},
        // Nothing after the end is examined, not even a bad option.
        accepted_case{{"x", "---", "-foo"},
                      "point=0 move=0 shift=0 matrix=[] coord=[] rest=[x][---][-foo]"}));

struct refused_case {
  std::vector<std::string> args;
  std::string message;
};

// The counterpart of the overload for accepted_case: a failing case is shown by its arguments.
void PrintTo(const refused_case& c, std::ostream* os) {
  for (const std::string& arg : c.args) *os << "[" << arg << "]";
}

class RefusedOptions : public testing::TestWithParam<refused_case> {};

TEST_P(RefusedOptions, GiveTheMessage) {
  simulator_options options;
  const parse_outcome outcome = parse_flags(options.set, GetParam().args);
  EXPECT_EQ(outcome.kind, parse_outcome::kError);
  EXPECT_EQ(outcome.message, GetParam().message);
}

// Names are case-sensitive, and the message gives the name with one dash and without its value,
// however it was typed: --foo=1 is reported as -foo. Arguments are taken in order, so -foo is
// refused before the -h behind it can ask for help.
INSTANTIATE_TEST_SUITE_P(
    NotDefined, RefusedOptions,
    testing::Values(refused_case{{"-foo", "1"}, "flag provided but not defined: -foo"},
                    refused_case{{"--foo=1"}, "flag provided but not defined: -foo"},
                    refused_case{{"-Matrix", "m.txt"}, "flag provided but not defined: -Matrix"},
                    refused_case{{"-num_of_point", "1", "-x"}, "flag provided but not defined: -x"},
                    refused_case{{"-foo", "-h"}, "flag provided but not defined: -foo"}));

INSTANTIATE_TEST_SUITE_P(
    InvalidValue, RefusedOptions,
    testing::Values(
        refused_case{{"-num_of_point=abc"},
                     R"(invalid value "abc" for flag -num_of_point: parse error)"},
        refused_case{{"-num_of_point="}, R"(invalid value "" for flag -num_of_point: parse error)"},
        refused_case{{"-num_of_point", "08"},
                     R"(invalid value "08" for flag -num_of_point: parse error)"},
        refused_case{{"--shift_size", "1__0"},
                     R"(invalid value "1__0" for flag -shift_size: parse error)"},
        refused_case{{"-num_of_move", "9223372036854775808"},
                     R"(invalid value "9223372036854775808" for flag -num_of_move: )"
                     "value out of range"},
        refused_case{{"-num_of_move=-0x8000000000000001"},
                     R"(invalid value "-0x8000000000000001" for flag -num_of_move: )"
                     "value out of range"},
        refused_case{{"-num_of_point", "\t1\xff\"\xef\xbb\xbf"},
                     R"(invalid value "\t1\xff\"\ufeff" for flag -num_of_point: parse error)"},
        refused_case{{"-num_of_point=1", "-num_of_point=x"},
                     R"(invalid value "x" for flag -num_of_point: parse error)"}));

// An option that is last on the line has no next argument to take as its value, whether it wants a
// number or a string. The message again shows one dash, even for --original_coordinate.
INSTANTIATE_TEST_SUITE_P(
    MissingValue, RefusedOptions,
    testing::Values(refused_case{{"-num_of_point"}, "flag needs an argument: -num_of_point"},
                    refused_case{{"-matrix"}, "flag needs an argument: -matrix"},
                    refused_case{{"-matrix=m.txt", "--original_coordinate"},
                                 "flag needs an argument: -original_coordinate"}));

// Either a third dash or an empty name before the = makes an argument malformed. This differs from
// a bare "-" or "--", which end the options without an error.
INSTANTIATE_TEST_SUITE_P(BadSyntax, RefusedOptions,
                         testing::Values(refused_case{{"---num_of_point=1"},
                                                      "bad flag syntax: ---num_of_point=1"},
                                         refused_case{{"---"}, "bad flag syntax: ---"},
                                         refused_case{{"-=x"}, "bad flag syntax: -=x"},
                                         refused_case{{"--=x"}, "bad flag syntax: --=x"},
                                         refused_case{{"-="}, "bad flag syntax: -="}));

TEST(UnreadArguments, AreNamedWithWhatEndedTheOptions) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> given;
    const char* note;
  } cases[] = {
      {{"-num_of_point", "2", "-matrix=m.txt"}, {"num_of_point", "matrix"}, ""},
      // "--" as a value is not the end of the options.
      {{"-matrix", "--", "-shift_size", "3"}, {"matrix", "shift_size"}, ""},
      {{"m.txt", "-matrix", "m.txt"},
       {},
       "note: \"m.txt\" is not an option, so the options ended there; not read: m.txt -matrix "
       "m.txt\n"},
      {{"-shift_size", "1", "-", "x"},
       {"shift_size"},
       "note: \"-\" ended the options; not read: - x\n"},
      {{"--num_of_move=1", "--", "-h", "a\tb", ""},
       {"num_of_move"},
       "note: \"--\" ended the options; not read: -h \"a\\tb\" \"\"\n"},
  };
  for (const auto& c : cases) {
    simulator_options options;
    const parse_outcome outcome = parse_flags(options.set, c.args);
    ASSERT_EQ(outcome.kind, parse_outcome::kOk) << outcome.message;
    // The names come without dashes, in command-line order: {"num_of_point", "matrix"} is not
    // sorted, and {"matrix", "shift_size"} is not in registration order.
    EXPECT_EQ(outcome.given, c.given) << c.args[0];
    // Empty when nothing was left unread. Otherwise the listed arguments are quoted and escaped
    // where they would be hard to see, such as "a\tb" and "", and plain ones stand bare. A "-"
    // that ended the options is listed among them, a "--" is not.
    EXPECT_EQ(unread_arguments_note(outcome), c.note) << c.args[0];
  }
}

// Neither h nor help is registered, yet both are recognised, and a value such as =1 changes
// nothing. Parsing stops there, so the undefined -foo after -h is not reported. Help also counts
// after options already read.
TEST(HelpOption, IsRecognisedInEveryForm) {
  const std::vector<std::vector<std::string>> forms = {
      {"-h"},         {"--h"},        {"-help"},
      {"--help"},     {"-h=1"},       {"--help="},
      {"-h", "-foo"}, {"-help", "x"}, {"-num_of_point", "1", "-h"}};
  for (const auto& args : forms) {
    simulator_options options;
    EXPECT_EQ(parse_flags(options.set, args).kind, parse_outcome::kHelp) << args[0];
  }
}

TEST(Usage, ListsOptionsAlphabeticallyWithTypeAndText) {
  simulator_options options;
  EXPECT_EQ(usage_text(options.set), kUsage);
}

// Builds an argv as main receives it, closed by a null pointer that argc does not count. The
// pointers lead into the strings of args, which must therefore outlive the result and stay
// unmodified; args is taken by non-const reference because argv needs writable characters.
std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return argv;
}

TEST(ParseFlagsOrExit, ReturnsTheRemainingArguments) {
  simulator_options options;
  std::vector<std::string> args = {"/opt/rm", "-num_of_point", "2", "rest"};
  std::vector<char*> argv = argv_of(args);
  // The count of 4 includes the program name, which is skipped and does not turn up in the result.
  EXPECT_EQ(parse_flags_or_exit(options.set, 4, argv.data()), std::vector<std::string>{"rest"});
  EXPECT_EQ(options.values.numOfPoint, 2);
}

TEST(ParseFlagsOrExitDeathTest, HelpWritesUsageUnderTheInvokedNameAndExitsZero) {
  simulator_options options;
  std::vector<std::string> args = {"bin/rm", "--help"};
  std::vector<char*> argv = argv_of(args);
  // EXPECT_EXIT runs the call in a child process and matches its standard error, so the usage is
  // expected there even for help. The name comes from argv[0], bin/rm, not from the ./random_move
  // set at construction.
  EXPECT_EXIT(parse_flags_or_exit(options.set, 2, argv.data()), testing::ExitedWithCode(0),
              "^Usage of bin/rm:\n  -matrix string\n");
}

TEST(ParseFlagsOrExitDeathTest, ErrorWritesMessageThenUsageAndExitsTwo) {
  simulator_options options;
  std::vector<std::string> args = {"rm", "-foo", "1"};
  std::vector<char*> argv = argv_of(args);
  // The anchored pattern fixes the order, message before usage, with nothing printed ahead of it.
  // Status 2 sets a bad option apart from help, which exits with 0.
  EXPECT_EXIT(parse_flags_or_exit(options.set, 3, argv.data()), testing::ExitedWithCode(2),
              "^flag provided but not defined: -foo\nUsage of rm:\n  -matrix string\n");
}

TEST(UsageErrorDeathTest, WritesMessageThenUsageAndExitsTwo) {
  simulator_options options;
  // Called directly, without a parse, as check_run_options does for a rule that concerns the
  // values rather than their syntax.
  EXPECT_EXIT(usage_error(options.set, "num_of_point must not be negative"),
              testing::ExitedWithCode(2), "^num_of_point must not be negative\nUsage of ");
}

}  // namespace

namespace {

// With moves to take, a table of no slot is refused before any file is
// touched, as the option error it is, whether -shift_size was given 0 or not
// at all; without moves any size goes.
TEST(CheckRunOptionsDeathTest, RefusesNoSlotsOnlyWithMovesToTake) {
  // The first two cases both leave shift_size at 0, so the value cannot tell them apart; the list
  // of given options in the parse outcome decides between "invalid value" and "missing flag". With
  // 0 or -3 moves even a size of -1 is accepted.
  const struct {
    std::vector<std::string> args;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {{"-num_of_move", "1", "-shift_size", "0"},
       R"(^invalid value "0" for flag -shift_size: must be at least 1 when -num_of_move is )"
       "positive\nUsage of "},
      {{"-num_of_move", "1"},
       "^missing flag -shift_size: it must be at least 1 when -num_of_move is positive\n"
       "Usage of "},
      {{"-num_of_move", "0"}, nullptr},
      {{"-num_of_move", "-3", "-shift_size", "-1"}, nullptr},
      {{"-num_of_move", "5", "-shift_size", "1"}, nullptr},
  };
  for (const auto& c : cases) {
    simulator_options options;
    const parse_outcome parsed = parse_flags(options.set, c.args);
    // The parser itself takes a size of 0 or -1, so a refusal further down comes from
    // check_run_options and not from the syntax.
    ASSERT_EQ(parsed.kind, parse_outcome::kOk) << parsed.message;
    if (c.error == nullptr) {
      // Returning is the whole expectation: a refusal would exit the test program with status 2.
      check_run_options(options.set, parsed, options.values);
    } else {
      // The pattern stops after "Usage of ", leaving the usage text itself to the Usage test.
      EXPECT_EXIT(check_run_options(options.set, parsed, options.values),
                  testing::ExitedWithCode(2), c.error)
          << c.args[0];
    }
  }
}

}  // namespace
