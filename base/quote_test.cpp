#include "base/quote.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct quote_case {
  std::string text;
  std::string quoted;
};

void PrintTo(const quote_case& c, std::ostream* os) { *os << c.quoted; }

class Quote : public testing::TestWithParam<quote_case> {};

TEST_P(Quote, ShowsTextUnambiguously) { EXPECT_EQ(quote(GetParam().text), GetParam().quoted); }

INSTANTIATE_TEST_SUITE_P(Ascii, Quote,
                         testing::Values(quote_case{"", R"("")"}, quote_case{"abc", R"("abc")"},
                                         quote_case{"a b~", R"("a b~")"},
                                         quote_case{"a\"b\\c", R"("a\"b\\c")"},
                                         quote_case{"\a\b\t\n\v\f\r", R"("\a\b\t\n\v\f\r")"},
                                         quote_case{std::string("\0\x01\x06\x0e\x1b\x1f\x7f", 7),
                                                    R"("\x00\x01\x06\x0e\x1b\x1f\x7f")"},
                                         quote_case{"1\r", R"("1\r")"}));

// Whether a character prints follows its Unicode category: letters, marks,
// numbers, punctuation and symbols do; separators, controls, format
// characters, private use and unassigned code points do not.
INSTANTIATE_TEST_SUITE_P(
    Categories, Quote,
    testing::Values(quote_case{"\xc3\xa9", "\"\xc3\xa9\""},          // é, letter
                    quote_case{"e\xcc\x81", "\"e\xcc\x81\""},        // combining acute, mark
                    quote_case{"\xe4\xb8\xad", "\"\xe4\xb8\xad\""},  // CJK letter
                    quote_case{"\xd9\xa3", "\"\xd9\xa3\""},          // Arabic-Indic 3, number
                    quote_case{"\xe2\x80\x94", "\"\xe2\x80\x94\""},  // em dash, punctuation
                    quote_case{"\xe2\x82\xac", "\"\xe2\x82\xac\""},  // euro sign, symbol
                    quote_case{"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},  // emoji, symbol
                    quote_case{"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},          // U+FFFD written out
                    quote_case{"\xef\xbb\xbf"
                               "1",
                               R"("\ufeff1")"},                           // byte-order mark
                    quote_case{"\xc2\xa0", R"("\u00a0")"},                // no-break space
                    quote_case{"\xe3\x80\x80", R"("\u3000")"},            // ideographic space
                    quote_case{"\xe2\x80\xa8", R"("\u2028")"},            // line separator
                    quote_case{"\xc2\x85", R"("\u0085")"},                // C1 control
                    quote_case{"\xc2\xad", R"("\u00ad")"},                // soft hyphen, format
                    quote_case{"\xee\x80\x80", R"("\ue000")"},            // private use
                    quote_case{"\xcd\xb8", R"("\u0378")"},                // unassigned
                    quote_case{"\xf3\xa0\x80\x81", R"("\U000e0001")"},    // language tag
                    quote_case{"\xf3\xb0\x80\x80", R"("\U000f0000")"},    // private use plane
                    quote_case{"\xf4\x8f\xbf\xbf", R"("\U0010ffff")"}));  // noncharacter

// Each byte that does not begin a valid sequence is shown alone, and reading
// resumes at the next byte.
INSTANTIATE_TEST_SUITE_P(
    InvalidUtf8, Quote,
    testing::Values(quote_case{"\xff", R"("\xff")"}, quote_case{"\x80", R"("\x80")"},
                    quote_case{"abc\xfe"
                               "def",
                               R"("abc\xfedef")"},
                    quote_case{"\xc0\xaf", R"("\xc0\xaf")"},                  // overlong '/'
                    quote_case{"\xc1\xbf", R"("\xc1\xbf")"},                  // overlong
                    quote_case{"\xe0\x80\xaf", R"("\xe0\x80\xaf")"},          // overlong, 3 bytes
                    quote_case{"\xf0\x80\x80\xaf", R"("\xf0\x80\x80\xaf")"},  // 4 bytes
                    quote_case{"\xed\xa0\x80", R"("\xed\xa0\x80")"},          // surrogate U+D800
                    quote_case{"\xed\xbf\xbf", R"("\xed\xbf\xbf")"},          // surrogate U+DFFF
                    quote_case{"\xf4\x90\x80\x80", R"("\xf4\x90\x80\x80")"},  // above U+10FFFF
                    quote_case{"\xf5\x80\x80\x80", R"("\xf5\x80\x80\x80")"},
                    quote_case{"\xe2\x82", R"("\xe2\x82")"},          // cut off at the end
                    quote_case{"\xe2\x82z", R"("\xe2\x82z")"},        // cut off by ASCII
                    quote_case{"\xe2\xc3\xa9", "\"\\xe2\xc3\xa9\""},  // cut off by a valid é
                    quote_case{"\xf0\x9f\x98", R"("\xf0\x9f\x98")"},
                    quote_case{"\xc3\"", R"("\xc3\"")"}));

TEST(QuoteAppend, AddsToWhatIsThere) {
  std::string out = "parsing ";
  append_quoted(&out, "a\tb");
  EXPECT_EQ(out, R"(parsing "a\tb")");
}

TEST(QuoteAppend, CopiesLongPlainTextWhole) {
  const std::string text(100000, 'x');
  EXPECT_EQ(quote(text), "\"" + text + "\"");
}

}  // namespace
