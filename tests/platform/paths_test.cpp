// The station folder: option, then environment, then the executable's folder.
#include "platform/paths.h"

#include <cstdlib>

#include <gtest/gtest.h>

namespace orn::platform {
namespace {

TEST(StationFolder, OptionBeatsEnvironmentWhichBeatsExecutableFolder) {
  ::setenv("ORN62XX_FOLDER", "/env/folder", 1);
  EXPECT_EQ(ResolveStationFolder("/option/folder"), "/option/folder");
  EXPECT_EQ(ResolveStationFolder(""), "/env/folder");
  ::setenv("ORN62XX_FOLDER", "", 1);
  EXPECT_EQ(ResolveStationFolder(""), ExecutableFolder());
  ::unsetenv("ORN62XX_FOLDER");
  EXPECT_EQ(ResolveStationFolder(""), ExecutableFolder());
}

TEST(StationFolder, ExecutableFolderIsTheTestProgramsFolder) {
  std::string folder = ExecutableFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), '/');
}

TEST(JoinPath, UsesOneSlash) {
  EXPECT_EQ(JoinPath("/a", "b.ini"), "/a/b.ini");
  EXPECT_EQ(JoinPath("/a/", "b.ini"), "/a/b.ini");
  EXPECT_EQ(JoinPath("", "b.ini"), "b.ini");
}

}  // namespace
}  // namespace orn::platform
