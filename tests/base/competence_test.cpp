/*
 * Checks that the previous competence of a six-digit year-month string steps back one month, with
 * January rolling back to December of the year before, across a century too.
 */
#include <gtest/gtest.h>

#include "base/competence.h"

TEST(Competence, PreviousMonth) {
  struct Case {
    const char* competence;
    const char* previous;
  } cases[] = {
      {"202304", "202303"},
      {"202301", "202212"},  // January gives December of the year before
      {"202212", "202211"},
      {"200001", "199912"},
  };
  for (const auto& c : cases) EXPECT_EQ(zmab::previous_competence(c.competence), c.previous) << c.competence;
}
