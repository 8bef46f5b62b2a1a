#include "platform/sdl/deadline_call.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Shared by the caller and the call's thread, so that a caller that gave up
// waiting may go while the thread still holds it.
struct PendingCall {
    std::function<void()> call;
    std::mutex lock;
    std::condition_variable returned;
    bool done = false; ///< under lock
};

} // namespace

bool returnsWithin(std::chrono::milliseconds deadline, std::function<void()> call)
{
    std::shared_ptr<PendingCall> pending;
    try {
        pending = std::make_shared<PendingCall>();
        pending->call = std::move(call);
        std::thread([pending] {
            pending->call();
            const std::lock_guard<std::mutex> hold(pending->lock);
            pending->done = true;
            pending->returned.notify_all();
        }).detach();
    } catch (const std::exception&) {
        return false; // no memory or no thread: the call cannot be made
    }
    std::unique_lock<std::mutex> hold(pending->lock);
    return pending->returned.wait_for(hold, deadline, [&pending] { return pending->done; });
}
