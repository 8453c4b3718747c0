// The main of every test binary. A run that passed but skipped a test exits
// 77, which CTest shows as skipped rather than passed. Where CI is set every
// dependency must be there, so a skip fails the run.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  const auto& unit = *::testing::UnitTest::GetInstance();
  if (failed != 0 || unit.skipped_test_count() == 0) return failed;
  const char* ci = std::getenv("CI");
  const bool strict = ci && *ci;
  std::fprintf(stderr, "%d test%s skipped%s:\n", unit.skipped_test_count(),
               unit.skipped_test_count() == 1 ? "" : "s",
               strict ? ", which fails the run where CI is set" : "");
  for (int i = 0; i < unit.total_test_suite_count(); ++i) {
    const auto& suite = *unit.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const auto& test = *suite.GetTestInfo(j);
      if (test.should_run() && test.result()->Skipped())
        std::fprintf(stderr, "  %s.%s\n", suite.name(), test.name());
    }
  }
  return strict ? 1 : 77;
}
