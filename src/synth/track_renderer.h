#pragma once

#include <cstdint>

#include "sound/unit_timing.h"
#include "synth/track_spec.h"

/// The highest channel number that renders; renderTrack skips every render
/// above it, silently.
inline constexpr std::int32_t HighestRenderedChannel = 16;

/// Renders one track and adds it into the mix: prints "Render Track ch[%d]",
/// plays the step string unit by unit with the channel's instrument, runs
/// the post-processing chain over the whole track, then mixes it in with
/// mixGain, every sample as if TrackBuffer had been cleared, filled and
/// passed over whole. The track itself lives only in a tile of frames that
/// trails the renderer (effects/track_chain.h): afterwards TrackBuffer holds
/// silence, or the finished track where KeepWholeTracks asks for it.
/// track.channel: instrument number; above HighestRenderedChannel the call
/// does nothing at all.
/// track.steps: read until STEP_END or unitsThatFit(timing) codes
/// (SND_UNIT_NUM at the piece's timing), whichever comes first.
/// track.leftGain, track.rightGain: linear gains applied to every rendered
/// frame, before the chain; track.mixGain applies after it.
/// track.muted, track.track and track.voice are not read: the schedule
/// leaves a muted track out (song/song_render.h).
/// timing: how long each unit lasts; every note or hold unit runs the frame
/// step unitLength times, and the output position advances by it.
void renderTrack(const TrackSpec& track, const UnitTiming& timing = BuiltinTiming);

/// renderTrack without its progress line, for a caller that has printed
/// the lines of all its tracks before rendering them.
void renderTrackQuietly(const TrackSpec& track, const UnitTiming& timing = BuiltinTiming);

/// Prints the progress line of a track on `channel`, "Render Track ch[%d]",
/// and flushes it, so that it shows while rendering, also through a pipe.
void printRenderTrackLine(std::int32_t channel);
