// The file wave-export writes reaches the disk whole and under its name:
// after the rename, the directory that holds the new name is synced too,
// or a crash soon after could lose the name while the data is safe. This
// program stands in for the system's fsync to see what is synced, and when.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/output_file.h"

namespace fs = std::filesystem;

namespace {

struct Sync {
    bool directory = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool targetInPlace = false; // the finished file already had its name
};

std::vector<Sync> Syncs;
std::string WatchedTarget;

} // namespace

extern "C" int fsync(int descriptor)
{
    using SystemFsync = int (*)(int);
    static const auto systemFsync = reinterpret_cast<SystemFsync>(dlsym(RTLD_NEXT, "fsync"));
    struct stat file{};
    struct stat target{};
    if (fstat(descriptor, &file) == 0) {
        Syncs.push_back(Sync{S_ISDIR(file.st_mode), file.st_dev, file.st_ino,
                             !WatchedTarget.empty() && stat(WatchedTarget.c_str(), &target) == 0});
    }
    return systemFsync(descriptor);
}

namespace {

TEST(FinishedOutput, IsRenamedAndThenItsDirectorySynced)
{
    std::string pattern = (fs::temp_directory_path() / "wave-output-file-test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
    const fs::path directory = pattern;
    WatchedTarget = (directory / "piece.wav").string();
    PendingOutput output;
    std::string problem;
    const unsigned char bytes[] = {'R', 'I', 'F', 'F'};

    ASSERT_TRUE(beginOutput(WatchedTarget, output, problem)) << problem;
    ASSERT_TRUE(writeAllBytes(output.descriptor, bytes, sizeof bytes, "the file", problem)) << problem;
    ASSERT_TRUE(finishOutput(output, problem)) << problem;

    struct stat holder{};
    ASSERT_EQ(stat(directory.c_str(), &holder), 0);
    bool directorySyncedAfterTheRename = false;
    for (const Sync& sync : Syncs) {
        directorySyncedAfterTheRename |=
            sync.directory && sync.device == holder.st_dev && sync.inode == holder.st_ino && sync.targetInPlace;
    }
    EXPECT_TRUE(directorySyncedAfterTheRename) << Syncs.size() << " syncs, none of the directory after the rename";
    EXPECT_EQ(fs::file_size(WatchedTarget), sizeof bytes);
    fs::remove_all(directory);
}

} // namespace
