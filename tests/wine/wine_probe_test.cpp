// What only a Windows program can see, seen by the tests' probe
// (wine_probe_windows.cpp): the console's input mode around a run of
// dustlog.exe, and a COM port going away while it is held open.
#include <cstdint>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sensor_sim.h"
#include "wine_dustlog.h"

namespace {

// The value the probe printed after name, or nothing.
std::optional<uint32_t> Finding(const std::string& out, const std::string& name) {
  std::smatch value;
  if (!std::regex_search(out, value, std::regex("(^|\n)" + name + " ([0-9a-f]+)\r?\n"))) return std::nullopt;
  return static_cast<uint32_t>(std::stoul(value[2].str(), nullptr, 16));
}

constexpr uint32_t QuickEdit = 0x40;
constexpr uint32_t ExtendedFlags = 0x80;

struct WayOutT {
  const char* Name;
  std::vector<std::string> SimOptions;
  uint32_t Status;
};

void PrintTo(const WayOutT& c, std::ostream* os) { *os << c.Name; }

class WineQuickEdit : public testing::TestWithParam<WayOutT> {};

// dustlog.exe on a console (wine's, on a pseudo-terminal) runs with
// QuickEdit off and leaves the console as it found it, whether it ends with
// 1 or with 217. (Ctrl-C cannot be pressed on wine's console from here: wine
// 8 delivers neither a typed ^C nor GenerateConsoleCtrlEvent to the program.)
TEST_P(WineQuickEdit, IsOffWhileRunningAndTheUsersModeIsBackAfter) {
  const auto wine = WineSetup();
  SKIP_WITHOUT_PROBE(wine);
  const int port = 18;
  SensorSim sim(GetParam().SimOptions);
  const ComPortMapping mapping(*wine, port, sim.Device());
  LaunchT launch;
  launch.Argv = WineCommand(*wine);
  launch.Argv.insert(launch.Argv.end(),
                     {wine->Probe, "console", "0", WindowsPath(wine->Exe), std::to_string(port)});
  launch.Env = {{"WINEDEBUG", "-all"}};
  launch.Stdin = StdinKind::Terminal;
  ChildProcess probe(launch);
  const ResultT run = probe.Finish();
  ASSERT_EQ(run.ExitCode(), 0) << run.Out << run.Err;
  const auto user = Finding(run.Out, "user");
  const auto running = Finding(run.Out, "running");
  const auto after = Finding(run.Out, "after");
  const auto status = Finding(run.Out, "exit");
  ASSERT_TRUE(user && running && after && status) << run.Out;
  ASSERT_NE(*user & QuickEdit, 0u) << "wine's console starts without QuickEdit: nothing to show" << run.Out;
  EXPECT_EQ(*running, (*user | ExtendedFlags) & ~QuickEdit) << run.Out;
  EXPECT_EQ(*after, *user | ExtendedFlags) << run.Out;
  EXPECT_EQ(*status, GetParam().Status) << run.Out;
}

INSTANTIATE_TEST_SUITE_P(
    WaysOut, WineQuickEdit,
    testing::Values(
        WayOutT{
            "ChecksumLimitExitsWithOne", {"--wait-reader", "--period", "50", "--bad-checksum-every", "1"}, 1},
        WayOutT{"BadLengthExitsWith217", {"--wait-reader", "--period", "50", "--bad-length-at", "10"}, 217}),
    [](const testing::TestParamInfo<WayOutT>& info) { return std::string(info.param.Name); });

// A COM port whose name goes (its dosdevices link removed, as a driver
// removes the name of an unplugged adapter) is seen gone while its handle
// is still open; before that it is seen present.
TEST(WinePortPresence, PortIsGoneOnceItsNameIs) {
  const auto wine = WineSetup();
  SKIP_WITHOUT_PROBE(wine);
  const int port = 19;
  SensorSim sim({"--period", "50"});
  auto mapping = std::make_unique<ComPortMapping>(*wine, port, sim.Device());
  LaunchT launch;
  launch.Argv = WineCommand(*wine);
  launch.Argv.insert(launch.Argv.end(), {wine->Probe, "presence", std::to_string(port)});
  launch.Env = {{"WINEDEBUG", "-all"}};
  ChildProcess probe(launch);
  const bool present = probe.WaitForOutput(
      [](const std::string& out) { return out.find("present") != std::string::npos; }, 10s);
  EXPECT_TRUE(probe.StillRunningAfter(500ms)) << "gone while the name was there";
  mapping.reset();
  const ResultT run = probe.Finish();
  ASSERT_TRUE(present) << run.Out << run.Err;
  EXPECT_EQ(run.Out, "present\r\ngone\r\n");
  EXPECT_EQ(run.ExitCode(), 0) << run.Err;
}

}  // namespace
