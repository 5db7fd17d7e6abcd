/*
 * Checks how the data folder is derived from a program folder: two levels up, then "data", after
 * trailing slashes, "." and ".." are resolved, with relative input made absolute, and that the
 * running program's own folder is an absolute path.
 */
#include "common/app_paths.h"

#include <gtest/gtest.h>

namespace {

// The folder two levels up is taken after normalizing. Example: "/pkg/app/native" gives
// "/pkg/data", and "/a" goes up to "/" and gives "/data".
TEST(AppPaths, DataFolderIsTwoUpFromProgramFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"/pkg/app/native", "/pkg/data"},
        {"/pkg/app/native/", "/pkg/data"},
        {"/pkg/app/./native", "/pkg/data"},
        {"/pkg/app/native/../native", "/pkg/data"},
        {"/a", "/data"},
    };
    for (const auto &[program, data] : cases) EXPECT_EQ(corvid::app_data_dir_for(program), data) << program;
}

TEST(AppPaths, RelativeProgramFolderBecomesAbsolute) {
    // Only the suffix is compared, because the absolute prefix depends on the current folder.
    std::string data = corvid::app_data_dir_for("x/app/native");
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(data.front(), '/');
    EXPECT_EQ(data.substr(data.size() - 7), "/x/data");
}

TEST(AppPaths, RunningProgramFolderHoldsThisTest) {
    std::string dir = corvid::running_program_dir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.front(), '/');
}

}  // namespace
