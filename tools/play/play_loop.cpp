#include "play/play_loop.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <new>
#include <string>

#include "play/key_input.h"
#include "play/play_signals.h"
#include "play/played_words.h"
#include "play/playhead.h"
#include "play/song_bars.h"
#include "play/song_watch.h"
#include "play/sound_queue.h"
#include "play/status_line.h"
#include "play/terminal_keys.h"
#include "play/time_text.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int ExitDeviceFailed = 1;
constexpr int ExitBadCommandLine = 2;

// With nothing to render, the loop sleeps this long between looks at the
// device, far less than the blocks queued last.
constexpr auto IdleWait = std::chrono::milliseconds(20);
constexpr auto StatusEvery = std::chrono::milliseconds(100);
// After the last sound, silence: pushed through the device's own buffers
// (a few of its periods) it brings the last sound out of them before the
// device is closed.
constexpr std::int32_t TrailingSilenceFrames = 6 * BlockFrames;

const PlayOptions* Options = nullptr;
Playhead Head;
bool Paused = false;
std::string Title;
UnitTiming Timing;
// What the song offered under --watch brings, once it is switched to.
PlayableSong Offered;
// Frames of the trailing silence still to queue; -1 until the last frame
// of the song is queued.
std::int32_t SilenceLeft = -1;
// The frame that --from asked for, until the song's end is known to lie
// beyond it (or a key or a save moves the play); -1 then.
std::int32_t FromFrame = -1;
std::string LastProblem;
std::string KeyBytes;
Clock::time_point StatusAt;

std::int32_t frameHeard()
{
    const std::int32_t heard = heardFrame();
    return heard >= 0 ? heard : Head.next;
}

void drawPlayStatus()
{
    PlayStatus status;
    status.title = Title;
    status.heard = frameHeard();
    status.end = playedEnd();
    status.bar = barAt(Timing, status.heard);
    status.paused = Paused;
    status.loop = Options->loopText;
    drawStatus(status);
}

void takeTimes(const PlayableSong& song)
{
    Title = song.title;
    Timing = song.timing;
    Head.loopStart = song.loopStart;
    Head.loopEnd = song.loopEnd;
}

// Everything queued is dropped, and the play goes on from `frame`, as soon
// as it is rendered.
void seekTo(std::int32_t frame)
{
    dropQueuedSound();
    moveTo(Head, frame);
    SilenceLeft = -1;
    FromFrame = -1;
}

// To the next bar's start; past the song's last sound is its end.
void seekBarOn()
{
    std::int32_t next = barStart(Timing, barAt(Timing, frameHeard()) + 1);
    if (next < 0) {
        next = SND_BUFFER_FRAMES;
    }
    if (!loops(Head) && playedEnd() >= 0 && next > playedEnd()) {
        next = playedEnd();
    }
    seekTo(next);
}

// To the start of the bar before the one heard.
void seekBarBack()
{
    const std::int32_t bar = barAt(Timing, frameHeard());
    seekTo(bar > 1 ? barStart(Timing, bar - 1) : 0);
}

// False for the key that ends the play.
bool answerKey(Key key)
{
    switch (key) {
    case Key::Quit:
        return false;
    case Key::PauseOrPlay:
        Paused = !Paused;
        pauseSound(Paused);
        break;
    case Key::BarOn:
        seekBarOn();
        break;
    case Key::BarBack:
        seekBarBack();
        break;
    }
    return true;
}

// The song as saved: offered to take the played one's place, or, when it
// does not read, its message, once for as long as the save stays the same.
void takeSavedSong()
{
    PlayableSong saved;
    std::string problem;
    std::vector<std::string> warnings;
    bool readable = false;
    try {
        readable = readPlayableSong(*Options, saved, problem, warnings);
    } catch (const std::bad_alloc&) {
        problem = "wave-play: out of memory to read the song as saved; it plays on as it was";
    }
    if (!readable && problem == LastProblem) {
        return;
    }
    for (const std::string& warning : warnings) {
        say(warning);
    }
    LastProblem = problem;
    if (!readable) {
        say(problem);
        return;
    }
    offerSong(std::move(saved.song));
    Offered = std::move(saved);
}

// The offered song takes over once it is rendered a block past where the
// queue has reached; its times (a tempo of its own moves the bars, and a
// loop given in bars) with it.
void switchWhenRendered()
{
    if (!songOffered() || !switchOfferedSong(Head.next, BlockFrames)) {
        return;
    }
    takeTimes(Offered);
    moveTo(Head, Head.next);
    FromFrame = -1;
    if (SilenceLeft >= 0 && (loops(Head) || playedEnd() < 0 || Head.next < playedEnd())) {
        SilenceLeft = -1; // the new song goes on where the old one had ended
    }
}

// Whether --from asked for a frame past the song's last sound: what was
// queued from there before the end was known is silence.
bool beginsPastTheEnd(std::string& problem)
{
    const std::int32_t end = playedEnd();
    if (FromFrame < 0 || end < 0 || loops(Head)) {
        return false;
    }
    if (FromFrame < end) {
        FromFrame = -1;
        return false;
    }
    problem = "--from " + Options->fromText + " lies past the song's last sound, at " + clockText(end);
    return true;
}

// Queues what can be queued. False when the play cannot begin: it was
// asked to begin past the song's last sound.
bool fillQueue(std::string& problem)
{
    if (beginsPastTheEnd(problem)) {
        return false;
    }
    while (!soundQueueFull()) {
        if (SilenceLeft > 0) {
            const std::int32_t frames = std::min(SilenceLeft, BlockFrames);
            queueSilence(frames);
            SilenceLeft -= frames;
            continue;
        }
        if (SilenceLeft == 0) {
            return true;
        }
        const std::int32_t end = playedEnd();
        if (!loops(Head) && end >= 0 && Head.next >= end) {
            SilenceLeft = TrailingSilenceFrames;
            continue;
        }
        const std::int32_t available = framesAvailable(Head, playedReady(), end);
        const bool lastFrames = !loops(Head) && end >= 0;
        if (available < BlockFrames && !(lastFrames && available > 0)) {
            return true; // not rendered yet
        }
        FrameRun runs[MostRunsPerTake];
        const int count = takeFrames(Head, std::min(available, BlockFrames), runs);
        queueFrames(playedWords(), runs, count);
    }
    return true;
}

bool heardToTheEnd()
{
    return SilenceLeft == 0 && soundQueueEmpty();
}

// Ctrl-Z: the terminal as it was while the process is stopped, and the
// player's again when it goes on.
void stopForTheShell()
{
    hideStatus();
    giveKeyboardBack();
    stopHere();
    takeKeyboard();
    showStatus();
}

// Waits for a key, a save or the next look at the device.
void waitForSomething(bool rendering, bool& keysWaiting, bool& saveWaiting)
{
    pollfd watched[2];
    nfds_t count = 0;
    if (keyboardTaken()) {
        watched[count++] = {STDIN_FILENO, POLLIN, 0};
    }
    if (songWatchDescriptor() >= 0) {
        watched[count++] = {songWatchDescriptor(), POLLIN, 0};
    }
    const int wait = rendering ? 0 : static_cast<int>(IdleWait.count());
    keysWaiting = false;
    saveWaiting = false;
    if (poll(watched, count, wait) <= 0) {
        return;
    }
    for (nfds_t i = 0; i < count; ++i) {
        const bool ready = (watched[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
        (watched[i].fd == STDIN_FILENO ? keysWaiting : saveWaiting) = ready;
    }
}

PlayOutcome failure(const std::string& problem, int exitCode)
{
    say("wave-play: " + problem);
    return {exitCode, 0};
}

PlayOutcome loop()
{
    bool keysWaiting = false;
    bool saveWaiting = false;
    std::string problem;
    for (;;) {
        if (const int signalNumber = endingSignal()) {
            return {0, signalNumber};
        }
        if (stopWasAsked()) {
            stopForTheShell();
        }
        if (keysWaiting) {
            if (!readKeyBytes(KeyBytes)) {
                return {0, SIGHUP}; // the terminal is gone, as a hang-up tells
            }
            for (const Key key : takeKeys(KeyBytes)) {
                if (!answerKey(key)) {
                    return {0, 0};
                }
            }
        }
        if (saveWaiting && songWasSaved()) {
            takeSavedSong();
        }
        switchWhenRendered();
        const bool rendering = renderNextPlayedTile();
        if (!followSound(problem)) {
            return failure(problem, ExitDeviceFailed);
        }
        if (!fillQueue(problem)) {
            return failure(problem, ExitBadCommandLine);
        }
        if (heardToTheEnd()) {
            return {0, 0};
        }
        const Clock::time_point now = Clock::now();
        if (windowChanged() || now - StatusAt >= StatusEvery) {
            if (!keyboardTaken()) {
                takeKeyboard(); // back in the foreground, maybe
            }
            if (!statusShown()) {
                showStatus();
            }
            drawPlayStatus();
            StatusAt = now;
        }
        waitForSomething(rendering, keysWaiting, saveWaiting);
    }
}

} // namespace

PlayOutcome runPlayLoop(const PlayOptions& options, PlayableSong first)
{
    Options = &options;
    takeTimes(first);
    Head.next = first.from;
    FromFrame = options.from ? first.from : -1;
    makePlayedSong(std::move(first.song));
    takeKeyboard();
    showStatus();
    StatusAt = Clock::now();
    PlayOutcome outcome;
    try {
        outcome = loop();
    } catch (...) {
        hideStatus(); // no memory, say: the terminal as it was all the same
        giveKeyboardBack();
        throw;
    }
    hideStatus();
    giveKeyboardBack();
    return outcome;
}
