// The bar of a long piece of work: on a terminal alone, only once the work
// has taken a second, cleared at its end; a pipe gets nothing of it.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "terminal/work_progress.h"

namespace {

using namespace std::chrono_literals;

// A pseudo-terminal of 60 columns: the tool writes on its slave side, the
// test reads what arrives on its master side.
class Terminal : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        const winsize size{24, 60, 0, 0};
        ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &size), 0);
        stream = fdopen(slave, "w");
        ASSERT_NE(stream, nullptr);
        fcntl(master, F_SETFL, O_NONBLOCK);
    }
    void TearDown() override
    {
        std::fclose(stream);
        close(master);
    }
    // What arrived since the last call.
    std::string shown()
    {
        std::string bytes;
        char chunk[4096];
        ssize_t count;
        while ((count = read(master, chunk, sizeof chunk)) > 0) {
            bytes.append(chunk, static_cast<std::size_t>(count));
        }
        return bytes;
    }

    int master = -1;
    std::FILE* stream = nullptr;
};

// The line as the terminal shows it after `bytes`: a carriage return goes
// back to its first column, and what follows is written over it.
std::string visibleLine(const std::string& bytes)
{
    std::string line;
    std::size_t column = 0;
    for (const char byte : bytes) {
        if (byte == '\r') {
            column = 0;
            continue;
        }
        if (column == line.size()) {
            line.push_back(byte);
        } else {
            line[column] = byte;
        }
        ++column;
    }
    return line.substr(0, line.find_last_not_of(' ') + 1);
}

TEST_F(Terminal, ABarComesAfterASecondIsRedrawnNowAndThenAndGoesAtTheEnd)
{
    const ProgressClock::time_point start{};
    beginProgress(stream, start);
    showProgress(0.3, start + 900ms);
    EXPECT_EQ(shown(), "") << "work of less than a second has no bar";

    showProgress(0.5, start + 1100ms);
    const std::string first = shown();
    EXPECT_EQ(visibleLine(first), "[" + std::string(24, '#') + std::string(24, '-') + "]  50%");
    EXPECT_LT(first.size(), 60u);
    showProgress(0.55, start + 1150ms);
    EXPECT_EQ(shown(), "") << "redrawn too soon";
    showProgress(1.0, start + 1300ms);
    const std::string last = shown();
    EXPECT_EQ(visibleLine(first + last), "[" + std::string(48, '#') + "]  100%");

    endProgress();
    EXPECT_EQ(visibleLine(first + last + shown()), "") << "the bar is left on the terminal";
}

TEST_F(Terminal, QuickWorkLeavesNothing)
{
    const ProgressClock::time_point start{};
    beginProgress(stream, start);
    showProgress(1.0, start + 999ms);
    endProgress();
    EXPECT_EQ(shown(), "");
}

TEST(WorkProgress, APipeGetsNothingOfIt)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    std::FILE* pipe = fdopen(ends[1], "w");
    const ProgressClock::time_point start{};
    beginProgress(pipe, start);
    showProgress(0.5, start + 5s);
    endProgress();
    std::fclose(pipe);
    char byte;
    EXPECT_EQ(read(ends[0], &byte, 1), 0);
    close(ends[0]);
}

} // namespace
