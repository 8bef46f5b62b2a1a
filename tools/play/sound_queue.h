#pragma once

#include <cstdint>
#include <string>

#include "play/playhead.h"

// The sound device and the short blocks queued on it, one behind another:
// the player copies the words of each block from its own, so the device
// reads nothing that the player rewrites, and keeps a few blocks ahead of
// what is heard. Which frames of the song each block holds is kept beside
// it, so that the device's position tells the frame being heard. The
// device reports nothing by itself (no callback): followSound asks it.

/// Frames of one block: 0.1 s.
inline constexpr std::int32_t BlockFrames = 2205;
/// Blocks queued at most: 0.8 s ahead of what is heard.
inline constexpr int QueueBlocks = 8;

static_assert(BlockFrames <= MinimumLoopFrames, "a block holds at most one seam of a loop");

/// Opens the default sound device for the player's 16-bit stereo. False
/// when there is none, or it does not answer in time.
bool openSound();

/// Takes every block back and closes the device, with the deadline of the
/// platform's close on a device that does not answer.
void closeSound();

/// Whether every block is queued.
bool soundQueueFull();

/// Whether no block is queued: all that was queued has been played.
bool soundQueueEmpty();

/// Queues a block of the frames that `runs` name in `words` (SND_BUFFER_FRAMES
/// interleaved stereo frames), one run after another, BlockFrames or fewer
/// in all. The queue must not be full.
void queueFrames(const std::int16_t* words, const FrameRun* runs, int runCount);

/// Queues a block of `frames` (1 to BlockFrames) of silence, heard as the
/// frame after the last one queued.
void queueSilence(std::int32_t frames);

/// Takes back every block not yet played, at once; the next block queued
/// is heard next.
void dropQueuedSound();

/// Holds the sound where it is, or plays on.
void pauseSound(bool paused);

/// Asks the device how far it has played and gives back the blocks played
/// whole. False, with `problem` set, when the device failed: it is lost (a
/// sound server that went away), or it has played nothing for as long as
/// the platform waits for a device (5 s) while blocks waited and it was
/// not paused (a server that stopped answering).
bool followSound(std::string& problem);

/// Frames played since the device was opened or its queue dropped, as of
/// the last followSound; modulo 2^32.
std::uint32_t framesPlayed();

/// The frame of the song being heard, as of the last followSound: -1 when
/// nothing is queued.
std::int32_t heardFrame();
