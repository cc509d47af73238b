// Opening the sound device: on a machine without one, the libraries under it stay quiet and the world
// log says so in one line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/audio/audio.h"
#include "platform/world/world.h"

namespace tg {
namespace {

// Everything written to the process's standard error while `fn` runs.
template <class F>
std::string captured_stderr(F&& fn) {
    std::fflush(stderr);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "(no pipe)";
    const int saved = ::dup(2);
    ::dup2(pipe_fds[1], 2);
    ::close(pipe_fds[1]);
    fn();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    ::close(pipe_fds[0]);
    return out;
}

TEST(AudioDevice, OpeningPrintsNothingOfItsOwnAndLogsAtMostOneLine) {
    World world{WorldSettings{1, false}};
    Audio& audio = world.subsystem<Audio>();
    bool opened = false;
    const std::string printed = captured_stderr([&] { opened = audio.open_device(); });
    EXPECT_EQ(printed, "") << "the sound libraries printed to the terminal";
    if (opened) {
        EXPECT_TRUE(audio.device_open());
        EXPECT_TRUE(world.log().lines().empty());
    } else {
        ASSERT_EQ(world.log().lines().size(), 1u);
        EXPECT_EQ(world.log().lines()[0].level, LogLevel::Info);
        EXPECT_NE(world.log().lines()[0].text.find("No sound device could be opened"), std::string::npos);
    }
    audio.close_device();
}

}  // namespace
}  // namespace tg
