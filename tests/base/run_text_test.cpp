/*
 * expand replaces "&" followed by a run-wide variable name, in either case, with its value; a
 * period right after the name ends it and is dropped, and a lone "&" stays.
 */
#include <gtest/gtest.h>

#include "base/run_state.h"
#include "base/run_text.h"

TEST(RunText, AmpersandNamesARunWideVariable) {
  zmab::run().WMESANO = "0423";
  zmab::run().WANO = "23";
  zmab::run().WTIPCAD = "100";
  struct Case {
    const char* text;
    const char* result;
  } cases[] = {
      {"\\vur\\mab&wmesano", "\\vur\\mab0423"},
      {"MAB&WMESANO", "MAB0423"},
      {"ipr&wano", "ipr23"},
      {"arquivos\\rel&wtipcad..doc", "arquivos\\rel100.doc"},
      {"rel&wtipcad..doc", "rel100.doc"},
      {"a & b", "a & b"},
      {"no variables", "no variables"},
  };
  for (const auto& c : cases) EXPECT_EQ(zmab::expand(c.text), c.result) << c.text;
}
