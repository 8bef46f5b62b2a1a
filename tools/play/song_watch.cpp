#include "play/song_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// A folder watched for a name in it: the song's, and that of the file it
// leads to when it is a symbolic link.
struct WatchedName {
    int watch = -1;
    std::string name;
};

int Watcher = -1;
WatchedName Watched[2];
int WatchedCount = 0;

// The folder part of `path` (".", for a name alone) and the name in it.
void splitPath(const std::string& path, std::string& folder, std::string& name)
{
    const std::size_t slash = path.find_last_of('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

bool watchName(const std::string& path, std::string& problem)
{
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    const int watch = inotify_add_watch(Watcher, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
    if (watch < 0) {
        problem = std::strerror(errno);
        return false;
    }
    Watched[WatchedCount++] = {watch, name};
    return true;
}

// `path` with every link resolved, or empty when it names nothing.
std::string resolvedPath(const std::string& path)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return "";
    }
    std::string whole(resolved);
    std::free(resolved);
    return whole;
}

// The file that `path` leads to, when it is a symbolic link; else empty.
std::string linkTarget(const std::string& path)
{
    std::string folder;
    std::string name;
    splitPath(path, folder, name);
    const std::string target = resolvedPath(path);
    const std::string place = resolvedPath(folder);
    return target.empty() || target == (place == "/" ? "" : place) + "/" + name ? "" : target;
}

} // namespace

bool watchSong(const std::string& path, std::string& problem)
{
    Watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (Watcher < 0) {
        problem = std::strerror(errno);
        return false;
    }
    if (!watchName(path, problem)) {
        return false;
    }
    const std::string target = linkTarget(path);
    return target.empty() || watchName(target, problem);
}

int songWatchDescriptor()
{
    return Watcher;
}

bool songWasSaved()
{
    alignas(inotify_event) char events[4096];
    bool saved = false;
    ssize_t count;
    while ((count = read(Watcher, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < count;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            for (int i = 0; i < WatchedCount; ++i) {
                saved = saved || (event->wd == Watched[i].watch && event->len > 0 && Watched[i].name == event->name);
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return saved;
}
