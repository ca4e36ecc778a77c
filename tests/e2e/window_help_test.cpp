// The built program's help viewer under a real X server with a window manager, at the
// scales a desktop may set: it opens whole on a small screen, centred on the window that
// asked for it.
#include <sstream>

#include "tests/support/program_child.h"
#include "tests/support/x_session.h"

namespace mivex::testing {
namespace {

struct Geometry {
  int x = -1, y = -1, width = 0, height = 0;
};

// The geometry of a window on the screen, in the screen's pixels.
Geometry WindowGeometry(const XSession& x, const std::string& window) {
  std::istringstream shell(x.Run("xdotool getwindowgeometry --shell " + window));
  Geometry g;
  std::string line;
  while (std::getline(shell, line)) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = line.substr(0, equals);
    const int value = std::atoi(line.c_str() + equals + 1);
    if (name == "X") g.x = value;
    if (name == "Y") g.y = value;
    if (name == "WIDTH") g.width = value;
    if (name == "HEIGHT") g.height = value;
  }
  return g;
}

class WindowHelp : public ProgramRun, public ::testing::WithParamInterface<int> {};

TEST_P(WindowHelp, F1OpensTheViewerWithinTheScreenCentredOnTheMainWindow) {
  constexpr int kScreenWidth = 1280, kScreenHeight = 1000;
  XSession x;
  ASSERT_NO_FATAL_FAILURE(x.Start(tree, "1280x1000"));
  std::vector<std::string> environment = Environment();
  environment.push_back("DISPLAY=" + x.display());
  environment.push_back("QT_QPA_PLATFORM=xcb");
  WithoutLeakCheckAtExit(&environment);
  environment.push_back("QT_SCALE_FACTOR=" + std::to_string(GetParam()));
  Child program(Binary(), {}, environment, tree.Path("c"), false);
  const std::string main = x.Run("xdotool search --sync --onlyvisible --name '^mivex$' | head -1");
  ASSERT_FALSE(main.empty());
  x.Run("xdotool windowactivate --sync " + main + " key F1");
  const std::string help =
      x.Run("xdotool search --sync --onlyvisible --name '^mivex - help$' | head -1");
  ASSERT_FALSE(help.empty());

  const Geometry viewer = WindowGeometry(x, help);
  const Geometry asking = WindowGeometry(x, main);
  EXPECT_GE(viewer.x, 0);
  EXPECT_GE(viewer.y, 0);
  EXPECT_LE(viewer.x + viewer.width, kScreenWidth);
  EXPECT_LE(viewer.y + viewer.height, kScreenHeight);
  EXPECT_NEAR(viewer.x + viewer.width / 2, asking.x + asking.width / 2, 16 * GetParam());

  // The window manager offers no maximizing of the fixed main window, and the desktop
  // pairs the window with its launcher by its class.
  EXPECT_EQ(x.Run("xprop -id " + main + " _NET_WM_ALLOWED_ACTIONS").find("MAXIMIZE"),
            std::string::npos);
  const char* source = std::getenv("MIVEX_SOURCE_DIR");
  ASSERT_NE(source, nullptr);
  const std::string windowClass = CommandOutput(std::string("sed -n 's/^StartupWMClass=//p' ") +
                                                source + "/dist/org.example.mivex.desktop");
  ASSERT_FALSE(windowClass.empty());
  EXPECT_NE(x.Run("xprop -id " + main + " WM_CLASS").find("\"" + windowClass + "\""),
            std::string::npos);
  program.Signal(SIGTERM);
  Finished finished = program.Wait();
  EXPECT_EQ(finished.status, 0) << finished.err;
}

INSTANTIATE_TEST_SUITE_P(Scales, WindowHelp, ::testing::Values(1, 2));

}  // namespace
}  // namespace mivex::testing
