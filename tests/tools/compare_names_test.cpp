#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dustplot/compare_run.h"

namespace {

// Logs compared without --label are named by their files; names alike take as much of their
// paths as tells them apart, and no more.
TEST(CompareNames, LogsOfOneNameAreToldApartByTheirPaths) {
  const struct {
    std::vector<std::string> Paths;
    std::vector<std::string> Names;
  } cases[] = {
      {{"/var/log/kitchen.log", "garden.log"}, {"kitchen", "garden"}},
      {{"a/dust.log", "b/dust.log", "kitchen.log"}, {"a/dust", "b/dust", "kitchen"}},
      {{"x/a/dust.log", "y/a/dust.log", "y/b/dust.log"}, {"x/a/dust", "y/a/dust", "b/dust"}},
      {{"/x/dust.log", "x/dust.log"}, {"/x/dust", "x/dust"}},
      {{"a/dust.log", "dust.log"}, {"a/dust", "dust"}},
      {{"dust.log", "dust.csv"}, {"dust.log", "dust.csv"}},
      {{"-", "standard input.log"}, {"standard input", "standard input.log"}},
  };
  for (const auto& c : cases) EXPECT_EQ(LogNames(c.Paths), c.Names) << testing::PrintToString(c.Paths);
}

}  // namespace
