#pragma once

#include <cstdint>

#include "sound/unit_timing.h"
#include "synth/step_string.h"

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
/// channel: instrument number; above HighestRenderedChannel the call does
/// nothing at all.
/// steps: read until STEP_END or unitsThatFit(timing) codes (SND_UNIT_NUM at
/// the piece's timing), whichever comes first.
/// leftGain, rightGain: linear gains applied to every rendered frame, before
/// the chain; mixGain applies after it.
/// timing: how long each unit lasts; every note or hold unit runs the frame
/// step unitLength times, and the output position advances by it.
void renderTrack(std::int32_t channel, StepString steps, float mixGain, float leftGain, float rightGain,
                 const UnitTiming& timing = BuiltinTiming);
