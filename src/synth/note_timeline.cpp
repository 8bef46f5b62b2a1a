/*
 * Keeps one slot per instrument, envelope class and code, and gives out pieces of the lent store
 * in order of demand. Lending a store advances the generation, which makes every started slot
 * stale at once. A stale slot is reset only when it is next asked for.
 */
#include "synth/note_timeline.h"

#include <cstddef>

#include "synth/note_pitch.h"

namespace {

constexpr std::int32_t StoreChunks = TimelineStoreFrames / TimelineChunkFrames;
// Keeps every chunk number distinct from NoChunk.
static_assert(StoreChunks < 0xFFFF);
// A chunk not taken yet.
constexpr std::uint16_t NoChunk = 0xFFFF;

float* Store = nullptr;
std::int32_t ChunksTaken = 0;

// A slot's timeline is started when its generation is the current one.
struct Slot {
    NoteTimeline timeline;
    std::uint32_t generation;
};

Slot Slots[InstrumentKinds][2][256];
// Starts at 1 so that the zero-initialised slots count as not started.
std::uint32_t Generation = 1;

} // namespace

NoteTimeline& noteTimelineOf(std::int32_t instrument, bool falling, StepCode code)
{
    Slot& slot = Slots[instrument][falling ? 1 : 0][code];
    if (slot.generation != Generation) {
        slot.generation = Generation;
        NoteTimeline& timeline = slot.timeline;
        timeline.filled = 0;
        timeline.phase = 0.0f;
        timeline.increment = noteIncrement(code);
        timeline.startIncrement = timeline.increment;
        for (std::uint16_t& chunk : timeline.chunks) {
            chunk = NoChunk;
        }
    }
    return slot.timeline;
}

float* timelineChunk(NoteTimeline& timeline, std::int32_t frame)
{
    if (frame < 0 || frame >= NoteTimelineFrames) {
        return nullptr;
    }
    std::uint16_t& chunk = timeline.chunks[frame / TimelineChunkFrames];
    if (chunk == NoChunk) {
        if (Store == nullptr || ChunksTaken == StoreChunks) {
            return nullptr;
        }
        chunk = static_cast<std::uint16_t>(ChunksTaken++);
    }
    // Frame 2500 lies in the timeline's chunk 2; if that took piece 5, the result is Store + 5120.
    return Store + static_cast<std::ptrdiff_t>(chunk) * TimelineChunkFrames;
}

void lendTimelineStore(float* store)
{
    ++Generation;
    ChunksTaken = 0;
    Store = store;
}

std::int32_t timelineStoreUsed()
{
    return ChunksTaken * TimelineChunkFrames;
}
