#pragma once

#include <cstdint>

#include "sound/unit_timing.h"
#include "synth/note_timeline.h"
#include "synth/step_string.h"
#include "synth/voice.h"

// A track's voice playing its step string, unit by unit and frame by frame,
// resumable at any frame: the renderer that goes track by track asks it for
// whole units, the render in time order for the frames of each tile. The
// frames come out the same either way, and so do the noise draws, which it
// takes from the noise source as it goes (randomState).

/// The gains of a frame's two sides, widened.
struct SideGains {
    double left;
    double right;
};

struct TrackVoice;

/// Writes `frames` frames of a sounding voice into `frame`, left then right,
/// and steps the voice through them.
using VoiceFramesPlayer = void (*)(TrackVoice& track, float* frame, std::int32_t frames);

/// Whether a voice's frames are all +0.0 before the side gains.
using StoppedVoiceTest = bool (*)(const Voice& voice);

struct VoiceBlock;

/// The instrument's values of `frames` frames of a block whose voice has
/// been stepped (its noise drawn), scaled into `frame`, left then right.
using VoiceBlockFinisher = void (*)(const VoiceBlock& block, SideGains gains, float* frame, std::int32_t frames);

/// Grows `timeline` by `frames` frames (1 to BlockFrames), stepping its
/// voice on from where it stands: what it holds of them, the instrument's
/// values or, for one that draws noise, the phases, written at `out`.
using TimelineGrower = void (*)(NoteTimeline& timeline, float* out, std::int32_t frames);

struct TrackVoice {
    StepString steps;
    SideGains gains;
    /// The gains turn the +0.0 of a stopped voice into +0.0 (finite, without
    /// sign), so that a stopped voice's frames need not be computed.
    bool stoppedIsSilent;
    bool drawsNoise; ///< the instrument draws one noise value a frame
    VoiceFramesPlayer play;
    StoppedVoiceTest isStopped;
    VoiceBlockFinisher finish;
    TimelineGrower grow;
    std::int32_t instrument; ///< its kind, 0 to InstrumentKinds - 1
    EnvelopeClass envelope;
    bool raisesAmplitude; ///< the instrument raises the amplitude before each frame (channel 1)
    UnitTiming timing;
    std::int32_t capacity; ///< units that fit in the block: unitsThatFit(timing)

    Voice voice;
    /// The frames the voice has stepped through since its note began, whose
    /// amplitudes every note shares (synth/note_envelope.h); -1 before the
    /// first note.
    std::int32_t noteFrames;
    /// The timeline of the note the voice is in, from its start through its
    /// holds, for the render in time order to read; null before the first
    /// note and after a rest. While the render reads it, the voice's phase
    /// and increment stand where the note began, and only the amplitude
    /// moves on.
    NoteTimeline* timeline;
    std::int32_t unit;      ///< the unit entered last, or -1 before the first
    std::int32_t unitFirst; ///< its first frame; past the end, where the end is
    std::int32_t unitLast;  ///< one past its last frame; past the end, SND_BUFFER_FRAMES
    bool unitSounds;        ///< its frames are written
    bool unitDraws;         ///< its frames draw noise (a note or a hold of a noise instrument)
    bool ended;             ///< past the end code or the capacity: silence from unitFirst on
};

/// Sets `track` to play `steps` on `channel` (0 to 16; the plain sine for
/// channels without an instrument of their own) from before its first unit,
/// with the two side gains and `timing`.
void startTrackVoice(TrackVoice& track, std::int32_t channel, StepString steps, float leftGain, float rightGain,
                     const UnitTiming& timing);

/// Enters the next unit: its code decides the voice and whether the unit
/// sounds. False, with `ended` set, when the string ends (STEP_END, or
/// `capacity` units played).
bool enterNextUnit(TrackVoice& track);

/// The frames of the unit entered, after those played or passed before: the
/// next `frames` of a sounding unit written into `frame` (2 frames samples),
/// or the next `frames` of a silent unit passed over, which only draws
/// their noise where the unit draws.
void playUnitFrames(TrackVoice& track, float* frame, std::int32_t frames);
void passUnitFrames(TrackVoice& track, std::int32_t frames);

/// The frames [first, last) of the track (after every frame before first,
/// and before SND_BUFFER_FRAMES): true when some frame sounds, with every
/// one of the 2 (last - first) samples at `frame` written, +0.0 where the
/// track is silent; false when none does, with `frame` untouched and every
/// frame +0.0.
bool playTrackFrames(TrackVoice& track, std::int32_t first, std::int32_t last, float* frame);

/// Where the voice follows its note's timeline, gives it the phase and
/// increment of the frame it has reached, stepped anew from the note's start
/// (at most NoteTimelineFrames frames), and it leaves the timeline: for when
/// the timelines' store goes back to other use.
void leaveNoteTimeline(TrackVoice& track);

/// One track's part in playTracksFrames.
struct VoicePart {
    TrackVoice* track;
    std::uint32_t* noise; ///< the noise source as the track's next draw finds it
    float* frame;         ///< where its frames go, as for playTrackFrames
    bool sounds;          ///< set: as playTrackFrames returns
};

/// playTrackFrames for the frames [first, last) of each of `count` tracks,
/// each drawing its noise from its own state: what each writes, and how its
/// voice and noise move on, are those of playTrackFrames. The voices that
/// sound step side by side, in vector lanes. randomState is left as it was.
void playTracksFrames(VoicePart* tracks, std::int32_t count, std::int32_t first, std::int32_t last);

/// The most tracks that playTracksFrames takes at once.
inline constexpr std::int32_t MostVoiceParts = 1024;
