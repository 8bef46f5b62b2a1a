/*
 * Hands out the song's frames in order as runs, keeping its place in the playhead alone, with
 * framesAvailable giving the limit that a take must respect.
 */
#include "play/playhead.h"

#include <algorithm>
#include <limits>

bool loops(const Playhead& head)
{
    return head.loopEnd > 0;
}

std::int32_t framesAvailable(const Playhead& head, std::int32_t ready, std::int32_t end)
{
    if (loops(head) && ready >= head.loopEnd) {
        return std::numeric_limits<std::int32_t>::max();
    }
    const std::int32_t limit = !loops(head) && end >= 0 ? std::min(end, ready) : ready;
    // After a jump past what is rendered the difference is negative: next 5000 with 3000 ready
    // gives 0.
    return std::max(limit - head.next, 0);
}

int takeFrames(Playhead& head, std::int32_t count, FrameRun (&runs)[MostRunsPerTake])
{
    int written = 0;
    while (count > 0 && written < MostRunsPerTake) {
        // With a loop of [1000, 4000), next at 3900 and 300 frames wanted, the runs are 100 frames
        // from 3900 and 200 from 1000, leaving next at 1200.
        const std::int32_t stop = loops(head) ? head.loopEnd : head.next + count;
        const std::int32_t taken = std::min(count, stop - head.next);
        runs[written++] = {head.next, taken};
        head.next += taken;
        count -= taken;
        if (loops(head) && head.next == head.loopEnd) {
            head.next = head.loopStart;
        }
    }
    return written;
}

void moveTo(Playhead& head, std::int32_t frame)
{
    const bool outsideTheLoop = loops(head) && (frame < head.loopStart || frame >= head.loopEnd);
    head.next = outsideTheLoop ? head.loopStart : frame;
}
