// wave-export run as a user runs it: what it writes, read back with the
// sound-file library, must be the very words the player hands its device,
// and every way it can fail must leave the directory as it was.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "face/wave.h"
#include "sound/sound_buffers.h"
#include "support/expected_output.h"
#include "support/report_lines.h"
#include "support/source_files.h"
#include "synth/random_source.h"
#include "wave_version.h"

namespace fs = std::filesystem;

namespace {

// A run that hangs is stopped by this alarm, set in the child before exec.
constexpr unsigned ToolTimeoutSeconds = 120;

// The words the device is handed, rendered in this process as the player
// renders them at its start: of the song when one is given, else of the
// built-in piece.
std::vector<std::int16_t> renderedPcm(const Song* song = nullptr)
{
    // The random state is a global of the test process, so it is set before each render. Without
    // this a second call could go on from the state an earlier render left and give other words
    // than a freshly started tool.
    randomState = 1;
    const std::int16_t* rendered = renderPcm(song).words;
    std::vector<std::int16_t> words(static_cast<std::size_t>(SND_BUFFER_SAMPLES));
    // The words are copied into a vector of the caller's own, so a result stays valid and
    // unchanged whatever becomes of the renderer's storage. The copy is the whole block, two words
    // to a frame, with its silent end included.
    std::memcpy(words.data(), rendered, words.size() * sizeof(std::int16_t));
    return words;
}

// Everything a child is started with. The defaults set no limits and close nothing. A
// standardOutput of -1 asks runTool for its own pipe, and standardError is overwritten by runTool,
// so a test that needs its own standard error has to call launch directly.
struct Launch {
    std::vector<std::string> arguments;
    std::string directory;
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
    rlim_t stackLimit = RLIM_INFINITY;
    int standardOutput = -1;
    int standardError = -1;
    /// A standard descriptor (0 to 2) that the tool starts with closed.
    int closedDescriptor = -1;
};

// Starts wave-export in `directory` with umask 022, the given descriptors
// and limits, and no core dump for a signal that would leave one.
pid_t launch(const Launch& how)
{
    // The argument list is finished before the fork, so that the child has nothing left to
    // allocate and makes little more than system calls until it becomes the tool.
    std::vector<std::string> words{WAVE_EXPORT_PATH};
    words.insert(words.end(), how.arguments.begin(), how.arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // The pointers lead into the strings of words, so words must neither grow nor go away
        // before the exec: a reallocation would leave argv pointing at moved strings.
        argv.push_back(word.data());
    }
    // execv finds the end of the list by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // The copy that dup2 makes on 1 or 2 is not close-on-exec, so it stays open in the tool,
        // while the originals opened with O_CLOEXEC vanish at the exec.
        dup2(how.standardOutput, STDOUT_FILENO);
        dup2(how.standardError, STDERR_FILENO);
        // The closing must come after the two dup2 calls, since they would open the number again.
        if (how.closedDescriptor >= 0) {
            close(how.closedDescriptor);
        }
        if (chdir(how.directory.c_str()) != 0) {
            // _exit leaves the child without running the exit handlers or flushing the buffers it
            // inherited from the test process. 126 here and 127 below are codes that no case
            // expects, so a tool that could not be started fails its test instead of passing for a
            // refusal.
            _exit(126);
        }
        // A fixed umask makes the permissions of new files the same whatever shell runs the tests:
        // 0666 less 022 is the 0644 that ExportedFile looks for.
        umask(022);
        // Soft and hard limit are set to the same value, so an unprivileged tool cannot raise the
        // soft one again.
        const rlimit fileSize{how.fileSizeLimit, how.fileSizeLimit};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        const rlimit addressSpace{how.addressSpaceLimit, how.addressSpaceLimit};
        setrlimit(RLIMIT_AS, &addressSpace);
        const rlimit stack{how.stackLimit, how.stackLimit};
        setrlimit(RLIMIT_STACK, &stack);
        // SIGQUIT and SIGXCPU, which the interrupt test sends, would otherwise be able to leave a
        // core file in the directory, and the check that it is empty would fail.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        // A pending alarm survives the exec, so a tool that hangs is ended by SIGALRM. awaitExit
        // then reports exitCode -1 and that signal, which fails the case instead of stalling the
        // whole run.
        alarm(ToolTimeoutSeconds);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Collects bytes until read returns 0, which on a pipe happens once the last write end is closed.
// The caller must therefore have closed its own write end first. An error ends the loop as well,
// and what was read up to then is returned.
std::string readAll(int descriptor)
{
    std::string text;
    char chunk[65536];
    ssize_t count;
    while ((count = read(descriptor, chunk, sizeof chunk)) > 0) {
        text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
}

// How a child ended and what it wrote. awaitExit fills in the code or the signal and leaves both
// texts empty; runTool adds them.
struct Finished {
    int exitCode = -1;    // -1 when ended by a signal
    int signalNumber = 0; // 0 when it exited
    std::string output;
    std::string errors;
};

Finished awaitExit(pid_t pid)
{
    Finished finished;
    int status = 0;
    // A signal that reaches the test process can interrupt the wait; the loop then waits again, so
    // that status is not judged before the child has ended.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        finished.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        finished.signalNumber = WTERMSIG(status);
    }
    return finished;
}

// Runs the tool to its end, collecting both outputs. Its standard error is
// small (progress and one message), so reading the outputs one after the
// other cannot stall it.
Finished runTool(Launch how)
{
    int out[2];
    int err[2];
    // Close-on-exec keeps these four descriptors out of the tool, which then holds just the copies
    // that launch places on 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return {};
    }
    // A descriptor chosen by the caller stays in force. The pipe then has no writer once the ends
    // below are closed, and the collected output is empty.
    if (how.standardOutput < 0) {
        how.standardOutput = out[1];
    }
    how.standardError = err[1];
    const pid_t pid = launch(how);
    // The write ends of the parent have to go before the reading starts. While one is open the
    // pipe does not end, and readAll would wait on a descriptor held by its own process.
    close(out[1]);
    close(err[1]);
    std::string output = readAll(out[0]);
    std::string errors = readAll(err[0]);
    close(out[0]);
    close(err[0]);
    // The wait comes after the reading, because a tool blocked on a full pipe cannot exit until
    // somebody empties it.
    Finished finished = awaitExit(pid);
    finished.output = std::move(output);
    finished.errors = std::move(errors);
    return finished;
}

// A fresh directory per case, removed at the end.
class ExportRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the pattern must be a writable string and holds
        // the real name afterwards.
        std::string pattern = (fs::temp_directory_path() / "wave-export-test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        directory = pattern;
    }
    // Gives the owner's rights back before removing: the BadOutput case with a locked directory
    // leaves one of mode 0555. Errors go into a code that is ignored, so that a failed clean-up
    // neither throws nor hides the result of the test.
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& entry : fs::directory_iterator(directory, ignored)) {
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(directory, ignored);
    }
    // The names directly in the directory, hidden ones included, so a temporary file left behind
    // shows up in a comparison. Files inside a subdirectory are not listed. A set is used because
    // directory order is unspecified.
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(directory)) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }
    // Prepares a run whose relative names resolve inside the temporary directory, because launch
    // changes to it before the exec. Tests then set limits or descriptors on the result before
    // they pass it on.
    Launch in(std::vector<std::string> arguments) const
    {
        Launch how;
        how.arguments = std::move(arguments);
        how.directory = directory.string();
        return how;
    }
    // The least address space, to a megabyte, in which the tool starts and
    // answers --help: its code, its libraries and its static sample buffers.
    rlim_t addressSpaceToStart() const
    {
        rlim_t enough = rlim_t{4} << 30;
        rlim_t tooLittle = 0;
        // Bisection that keeps a failing size below and a working one above. The first try is 2
        // GiB; if --help succeeds there, enough drops to it, otherwise tooLittle rises to it. From
        // 4 GiB down to a gap of 1 MiB takes 12 runs of the tool.
        while (enough - tooLittle > (rlim_t{1} << 20)) {
            const rlim_t middle = tooLittle + (enough - tooLittle) / 2;
            Launch how = in({"--help"});
            how.addressSpaceLimit = middle;
            (runTool(how).exitCode == 0 ? enough : tooLittle) = middle;
        }
        // The upper bound is returned, not the middle of the gap, since it is the side on which
        // the tool started. The initial 4 GiB is assumed to be enough and is not tried itself.
        return enough;
    }
    fs::path directory;
};

// The address sanitizer reserves far more address space than any limit that
// shows a shortage would leave.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool AddressSanitized = true;
#else
constexpr bool AddressSanitized = false;
#endif

// Keeps what the header claims beside the words really read, so that a test can check the one
// against the other.
struct SoundRead {
    SF_INFO info{};
    std::vector<std::int16_t> words;
};

// Reads to the end and then closes the handle, so the caller must not use sound afterwards, nor
// any string it got from it. It reads strictly forward, which lets the same function serve a file
// and a pipe.
SoundRead readSound(SNDFILE* sound, const SF_INFO& info)
{
    SoundRead read;
    read.info = info;
    std::vector<std::int16_t> chunk(2 * 65536);
    sf_count_t frames;
    // The library counts frames here, not words: a chunk of 65536 frames fills the 2 * 65536
    // words, and a shorter last chunk adds just 2 * frames of them. The chunk is sized for two
    // channels, as the exporter writes.
    while ((frames = sf_readf_short(sound, chunk.data(), 65536)) > 0) {
        read.words.insert(read.words.end(), chunk.begin(), chunk.begin() + 2 * frames);
    }
    sf_close(sound);
    return read;
}

// Reports the first word that differs, with both values, instead of a dump.
::testing::AssertionResult sameWords(const std::vector<std::int16_t>& got,
                                     const std::vector<std::int16_t>& want, std::size_t count)
{
    // The length is compared before the words, because the walk below is bounded by got alone.
    // want may be longer than count, as it is for a trimmed file, but must hold at least count
    // words.
    if (got.size() != count) {
        return ::testing::AssertionFailure() << got.size() << " words read, " << count << " expected";
    }
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin());
    if (differ.first != got.end()) {
        const auto index = differ.first - got.begin();
        // Two words share a frame, so word 7 is reported as frame 3, on its right side.
        return ::testing::AssertionFailure() << "word " << index << " (frame " << index / 2 << ") is "
                                             << *differ.first << ", rendered " << *differ.second;
    }
    return ::testing::AssertionSuccess();
}

// Gives the number of frames to keep, not the index of the last one. It steps back from the end
// while both words of a frame are zero: for 0 0, 5 0, 0 0 it starts at 3, drops the third frame
// and returns 2. Silence throughout gives 0. The tests compute the trimmed length with it instead
// of asking the tool's own function.
std::size_t lastAudibleFrame(const std::vector<std::int16_t>& words)
{
    std::size_t frame = words.size() / 2;
    while (frame > 0 && words[2 * frame - 2] == 0 && words[2 * frame - 1] == 0) {
        --frame;
    }
    return frame;
}

struct FileCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string file; // what appears in the directory
    // A container constant of the sound-file library; the test adds the 16-bit sample format to it
    // before comparing.
    int majorFormat;
    bool trimmed;
};

// Names as long as a directory takes (255 bytes), which leave no room for
// the hidden name's dot and suffix; one of them in three-byte characters.
const std::string LongestName = std::string(251, 'a') + ".wav";
std::string longNameInJapanese()
{
    std::string name;
    // 83 characters of three UTF-8 bytes make 249, and the extension brings the name to 254. One
    // more character would make 257 and pass the limit of 255.
    for (int i = 0; i < 83; ++i) {
        name += "\u3077";
    }
    return name + ".flac";
}

// Test listings show a case by its name.
void PrintTo(const FileCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExportedFile : public ExportRun, public ::testing::WithParamInterface<FileCase> {};

// Exports once and checks from the outside in: the exit code, both outputs, the directory, the
// permissions, the header and at last each word. The expected words come from a render in this
// process, so the tool's file is held against the renderer and not against a stored copy.
TEST_P(ExportedFile, HoldsExactlyTheRenderedWords)
{
    const FileCase& c = GetParam();
    const Finished run = runTool(in(c.arguments));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(run.errors, ExpectedProgressLines);
    // The comparison is with the full set, so a hidden temporary file that was not renamed or
    // removed fails here too.
    EXPECT_EQ(names(), std::set<std::string>{c.file});

    const fs::path path = directory / c.file;
    struct stat status{};
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "a new file takes its permissions from the umask";

    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    const SoundRead read = readSound(sound, info);
    EXPECT_EQ(read.info.format, c.majorFormat | SF_FORMAT_PCM_16);
    EXPECT_EQ(read.info.channels, 2);
    EXPECT_EQ(read.info.samplerate, 22050);

    const std::vector<std::int16_t> want = renderedPcm();
    // The untrimmed length is written as a number, so a change of the block's size has to be made
    // here on purpose as well.
    const std::size_t frames = c.trimmed ? lastAudibleFrame(want) : 3969000;
    EXPECT_EQ(read.info.frames, static_cast<sf_count_t>(frames));
    EXPECT_TRUE(sameWords(read.words, want, 2 * frames));
    // These two checks guard the case itself. If the piece did not end in silence, a tool that
    // ignored --trim would pass, and the last frame kept must hold a sound on at least one side.
    if (c.trimmed) {
        EXPECT_LT(frames, 3969000u) << "the block ends in silence";
        EXPECT_TRUE(want[2 * frames - 2] != 0 || want[2 * frames - 1] != 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    WavAndFlac, ExportedFile,
    ::testing::Values(
        FileCase{"WavHoldsTheWholeBlock", {"piece.wav"}, "piece.wav", SF_FORMAT_WAV, false},
        FileCase{"FlacHoldsTheWholeBlock", {"piece.flac"}, "piece.flac", SF_FORMAT_FLAC, false},
        FileCase{"UpperCaseExtension", {"Piece.FLAC"}, "Piece.FLAC", SF_FORMAT_FLAC, false},
        FileCase{"TrimmedWavEndsAtTheLastSound", {"--trim", "piece.wav"}, "piece.wav", SF_FORMAT_WAV, true},
        FileCase{"TrimmedFlacEndsAtTheLastSound", {"short.flac", "--trim"}, "short.flac", SF_FORMAT_FLAC, true},
        FileCase{"NameAfterDoubleDash", {"--", "-piece.wav"}, "-piece.wav", SF_FORMAT_WAV, false},
        FileCase{"LongestNameADirectoryTakes", {LongestName}, LongestName, SF_FORMAT_WAV, false},
        FileCase{"LongNameOfManyByteCharacters", {longNameInJapanese()}, longNameInJapanese(), SF_FORMAT_FLAC,
                 false}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

// A reader on a pipe cannot seek: it must find the true length in the header
// and every frame after it, and nothing but the WAV on the stream.
TEST_F(ExportRun, DashStreamsAWavThatAReaderOnAPipeTakesWhole)
{
    // Both lengths are streamed because the header goes out before the sound: the trimmed length
    // has to be known by then just as the full one is.
    for (const bool trimmed : {false, true}) {
        SCOPED_TRACE(trimmed ? "--trim" : "whole block");
        int out[2];
        int err[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        Launch how = in(trimmed ? std::vector<std::string>{"--trim", "-"} : std::vector<std::string>{"-"});
        // The two pipes are set here and launch is called directly, since the sound-file library
        // is to read the stream itself while the tool is still writing it; runTool would collect
        // the bytes first.
        how.standardOutput = out[1];
        how.standardError = err[1];
        const pid_t pid = launch(how);
        close(out[1]);
        close(err[1]);

        SF_INFO info{};
        // SF_TRUE hands the descriptor to the library, which closes it with the handle at the end
        // of readSound.
        SNDFILE* sound = sf_open_fd(out[0], SFM_READ, &info, SF_TRUE);
        // Kept at once: without a handle, sf_strerror tells of the latest failed open, and the
        // assertion that prints this text comes much later.
        const std::string openProblem = sound == nullptr ? sf_strerror(nullptr) : "";
        const SoundRead read = sound != nullptr ? readSound(sound, info) : SoundRead{};
        // Without a handle nobody else closes the read end. Closing it also frees a tool that is
        // blocked on a full pipe; it would otherwise keep its standard error open, and readAll
        // below would wait for it.
        if (sound == nullptr) {
            close(out[0]);
        }
        // Standard error is read after the audio. Its few lines fit in the pipe meanwhile, whereas
        // the audio is far larger than a pipe and has to be drained for the tool to go on.
        const std::string errors = readAll(err[0]);
        close(err[0]);
        const Finished run = awaitExit(pid);

        // The exit code is judged before the handle, because the tool's own message explains a
        // broken stream better than the library's complaint about it.
        ASSERT_EQ(run.exitCode, 0) << errors;
        EXPECT_EQ(errors, ExpectedProgressLines);
        ASSERT_NE(sound, nullptr) << openProblem;
        EXPECT_EQ(read.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(read.info.channels, 2);
        EXPECT_EQ(read.info.samplerate, 22050);
        const std::vector<std::int16_t> want = renderedPcm();
        const std::size_t frames = trimmed ? lastAudibleFrame(want) : 3969000;
        EXPECT_EQ(read.info.frames, static_cast<sf_count_t>(frames));
        EXPECT_TRUE(sameWords(read.words, want, 2 * frames));
        // The stream goes straight out: no file, not even a temporary one, may remain in the
        // directory.
        EXPECT_TRUE(names().empty());
    }
}

// Started with a standard descriptor closed (`<&-`, `>&-`, `2>&-`), the tool
// must still keep the audio, the progress lines and its files apart: the
// first file it opens would otherwise take the closed number. The audio
// itself, asked for on a closed standard output, cannot be written.
struct ClosedDescriptorCase {
    const char* name;
    int closed;
    bool toStandardOutput; // "-", with standard output a file "stream.wav"
    int exitCode;
    const char* message; // within standard error when the export fails
};

void PrintTo(const ClosedDescriptorCase& c, std::ostream* out)
{
    *out << c.name;
}

class ClosedDescriptor : public ExportRun, public ::testing::WithParamInterface<ClosedDescriptorCase> {};

// Each case closes one of the three standard descriptors and exports either to a file or to a
// stream. Audio that strayed into the progress lines, or the other way round, would show in the
// captured texts or in the words read back.
TEST_P(ClosedDescriptor, KeepsTheAudioAndTheProgressApart)
{
    const ClosedDescriptorCase& c = GetParam();
    const char* file = c.toStandardOutput ? "stream.wav" : "piece.wav";
    Launch how = in({c.toStandardOutput ? "-" : "piece.wav"});
    how.closedDescriptor = c.closed;
    int stream = -1;
    // When standard output is the one to be closed there is no point in giving it a file, and none
    // may appear: that case expects an empty directory.
    if (c.toStandardOutput && c.closed != STDOUT_FILENO) {
        // The test creates the file itself, in the directory that is listed later, so it counts as
        // the one expected name. O_EXCL makes sure that it is new.
        stream = open((directory / file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        ASSERT_GE(stream, 0) << std::strerror(errno);
        how.standardOutput = stream;
    }
    const Finished run = runTool(how);
    if (stream >= 0) {
        close(stream);
    }

    ASSERT_EQ(run.exitCode, c.exitCode) << run.errors;
    // The refused export ends here, since there is no file to read back. It must name the reason,
    // show no progress line and leave nothing behind.
    if (c.exitCode != 0) {
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("SND_UNIT_NUM"), std::string::npos) << "refused before the render";
        EXPECT_TRUE(names().empty());
        return;
    }
    // Nothing may arrive on the pipe in the cases that succeed: with a file as target there is no
    // audio for standard output, and with a stream the descriptor leads to stream.wav.
    EXPECT_EQ(run.output, "");
    // A closed standard error leaves its pipe without a writer, so the text is empty although the
    // export went well.
    EXPECT_EQ(run.errors, c.closed == STDERR_FILENO ? "" : ExpectedProgressLines);
    EXPECT_EQ(names(), std::set<std::string>{file});
    SF_INFO info{};
    SNDFILE* sound = sf_open((directory / file).c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << file << ": " << sf_strerror(nullptr);
    const SoundRead read = readSound(sound, info);
    EXPECT_TRUE(sameWords(read.words, renderedPcm(), 2 * std::size_t{3969000}));
}

INSTANTIATE_TEST_SUITE_P(
    StandardDescriptors, ClosedDescriptor,
    ::testing::Values(
        ClosedDescriptorCase{"InputClosedFileTarget", STDIN_FILENO, false, 0, ""},
        ClosedDescriptorCase{"OutputClosedFileTarget", STDOUT_FILENO, false, 0, ""},
        ClosedDescriptorCase{"ErrorsClosedFileTarget", STDERR_FILENO, false, 0, ""},
        ClosedDescriptorCase{"InputClosedStream", STDIN_FILENO, true, 0, ""},
        ClosedDescriptorCase{"OutputClosedStream", STDOUT_FILENO, true, 1,
                             "wave-export: cannot write standard output: Bad file descriptor"},
        ClosedDescriptorCase{"ErrorsClosedStream", STDERR_FILENO, true, 0, ""}),
    [](const ::testing::TestParamInfo<ClosedDescriptorCase>& info) { return std::string(info.param.name); });

// Where standard output goes for a command-line case.
enum class OutputTo { Pipe, FullDisk, Closed };

// The target is replaced, never written through: a link given as the target
// becomes the file, and what it pointed to stays as it was; a FIFO becomes
// the file as well, and nothing waits for a reader of it.
TEST_F(ExportRun, ALinkOrAFifoAsTheTargetIsReplacedByTheFile)
{
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the tool starts.
    std::ofstream(directory / "kept.wav") << "kept\n";
    // The link stores the bare name, which is resolved from the link's own folder and so leads to
    // the file written just before.
    fs::create_symlink("kept.wav", directory / "link.wav");
    ASSERT_EQ(mkfifo((directory / "fifo.wav").c_str(), 0644), 0) << std::strerror(errno);
    for (const char* target : {"link.wav", "fifo.wav"}) {
        SCOPED_TRACE(target);
        const Finished run = runTool(in({"--trim", target}));

        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // symlink_status looks at the entry itself. A plain status would follow the link and find
        // a regular file even if link.wav were still a link to kept.wav.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / target)));
        // A WAV header takes 44 bytes here, so more than that means that some sound was written
        // behind it.
        EXPECT_GT(fs::file_size(directory / target), 44u);
    }
    std::ifstream kept(directory / "kept.wav");
    std::stringstream text;
    text << kept.rdbuf();
    // A tool that wrote through the link would have put the WAV into this file.
    EXPECT_EQ(text.str(), "kept\n");
    EXPECT_EQ(names(), (std::set<std::string>{"fifo.wav", "kept.wav", "link.wav"}));
}

// A byte that would reach the terminal as a command, or break a message's
// line: any control byte but the line feed that ends each line, and DEL.
bool holdsAControlByte(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Where char is signed, the bytes of UTF-8 characters are negative: 0xE3 is -29 and would
        // count as below 0x20. The cast keeps names in other scripts from being taken for control
        // bytes.
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\n') || byte == 0x7F;
    });
}

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int exitCode;
    const char* output; // expected at the start of standard output; "" for none at all
    const char* errors; // expected within standard error; "" for none at all
    OutputTo outputTo = OutputTo::Pipe;
};

void PrintTo(const CommandLineCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommandLine : public ExportRun, public ::testing::WithParamInterface<CommandLineCase> {};

// Runs one command line and compares code and texts. Besides its own row, each case must show no
// progress line, no whole usage on standard error, no raw control byte and no file in the
// directory.
TEST_P(CommandLine, IsAnsweredBeforeAnythingIsRendered)
{
    const CommandLineCase& c = GetParam();
    Launch how = in(c.arguments);
    // /dev/full opens like any device but fails every write with ENOSPC, which stands in for a
    // full disk without filling one.
    const int full = c.outputTo == OutputTo::FullDisk ? open("/dev/full", O_WRONLY | O_CLOEXEC) : -1;
    // The -1 of the other cases leaves the choice to runTool, which then puts its pipe there. For
    // a closed output the pipe is set as well, and launch closes the number afterwards.
    how.standardOutput = full;
    how.closedDescriptor = c.outputTo == OutputTo::Closed ? STDOUT_FILENO : -1;
    const Finished run = runTool(how);
    if (full >= 0) {
        close(full);
    }
    EXPECT_EQ(run.exitCode, c.exitCode) << run.errors;
    // An empty text has to be told apart here, because each string begins with the empty one and
    // the search below would accept whatever was printed.
    if (*c.output == '\0') {
        EXPECT_EQ(run.output, "");
    } else {
        // rfind with position 0 looks at the very start and nowhere else, so this is a test for a
        // prefix: the help may go on after the lines given, but nothing may stand before them.
        EXPECT_EQ(run.output.rfind(c.output, 0), 0u) << run.output;
    }
    if (*c.errors == '\0') {
        EXPECT_EQ(run.errors, "");
    } else {
        EXPECT_NE(run.errors.find(c.errors), std::string::npos) << run.errors;
    }
    // The progress of a render starts with this word, so its absence shows that the answer came
    // before the rendering.
    EXPECT_EQ(run.errors.find("SND_UNIT_NUM"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("usage: wave-export"), std::string::npos) << "a slip is told in its line, not the whole usage";
    EXPECT_FALSE(holdsAControlByte(run.errors)) << run.errors;
    EXPECT_TRUE(names().empty());
}

// The codes follow one scheme: 0 for a request that was answered, 1 for an answer that could not
// be written, 2 for a command line that is wrong. In the rows with control bytes, a single
// backslash puts the raw byte into the argument, while a doubled one spells the four visible
// characters, such as \x1B, that the message must show instead.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLine,
    ::testing::Values(
        CommandLineCase{"HelpPrintsTheUsage", {"--help"}, 0,
                        "usage: wave-export [--trim] [--song FILE] [--solo N] [--mute N] OUTPUT\n"
                        "       wave-export --print-song\n",
                        ""},
        CommandLineCase{"ShortHelpToo", {"piece.wav", "-h"}, 0, "usage: wave-export", ""},
        CommandLineCase{"VersionPrintsTheVersion", {"--version"}, 0, "wave-export " WAVE_VERSION "\n", ""},
        CommandLineCase{"VersionAnywhereWins", {"--trim", "piece.mp3", "--version"}, 0, "wave-export ", ""},
        CommandLineCase{"VersionOnAFullDiskFails", {"--version"}, 1, "",
                        "wave-export: cannot write the version: No space left on device", OutputTo::FullDisk},
        CommandLineCase{"UnknownOption", {"--loud", "piece.wav"}, 2, "",
                        "wave-export: unknown option '--loud'\nTry 'wave-export --help'.\n"},
        CommandLineCase{"NoOutput", {"--trim"}, 2, "", "wave-export: no OUTPUT given\nTry 'wave-export --help'.\n"},
        CommandLineCase{"TwoOutputs", {"a.wav", "b.wav"}, 2, "", "only one OUTPUT may be given, not also 'b.wav'"},
        CommandLineCase{"UnknownExtension", {"piece.mp3"}, 2, "",
                        "cannot tell the format of 'piece.mp3': the name must end in .wav, .flac or .mid"},
        CommandLineCase{"NoExtension", {"piece"}, 2, "", "cannot tell the format of 'piece'"},
        // Names are shown with their control bytes escaped, DEL among them.
        CommandLineCase{"NameThatWouldClearTheScreen", {"\x1B[2J\nline2.wav/"}, 2, "",
                        "wave-export: cannot tell the format of '\\x1B[2J\\x0Aline2.wav/': the name"},
        CommandLineCase{"OptionWithControlBytes", {"--lo\x7Fud\r", "piece.wav"}, 2, "",
                        "wave-export: unknown option '--lo\\x7Fud\\x0D'\n"},
        CommandLineCase{"SecondOutputWithControlBytes", {"a.wav", "\tb\x1B]0;title\x07.wav"}, 2, "",
                        "not also '\\x09b\\x1B]0;title\\x07.wav'\n"},
        CommandLineCase{"SongWithoutItsFile", {"piece.wav", "--song"}, 2, "",
                        "wave-export: --song needs the name of a song file\nTry 'wave-export --help'.\n"},
        CommandLineCase{"PrintSongWithAnOutput", {"--print-song", "piece.wav"}, 2, "",
                        "wave-export: --print-song stands alone"},
        CommandLineCase{"PrintSongWithASolo", {"--print-song", "--solo", "2"}, 2, "",
                        "wave-export: --print-song stands alone"},
        CommandLineCase{"SongFileWithoutSong", {"song.toml", "out.wav"}, 2, "",
                        "wave-export: 'song.toml' is a song file: give it with --song, as in wave-export --song "
                        "song.toml out.wav\nTry 'wave-export --help'.\n"},
        CommandLineCase{"SongFileAfterTheOutput", {"out.flac", "My Song.TOML"}, 2, "",
                        "wave-export: 'My Song.TOML' is a song file: give it with --song, as in wave-export --song "
                        "My Song.TOML out.flac\n"},
        CommandLineCase{"SongFileAsTheOnlyOutput", {"song.toml"}, 2, "",
                        "wave-export: 'song.toml' is a song file, not an OUTPUT: give it with --song, as in "
                        "wave-export --song song.toml out.wav\n"},
        CommandLineCase{"SoloWithoutANumber", {"--solo", "piece.wav"}, 2, "",
                        "wave-export: --solo needs the number of a track, as in --solo 2: tracks count from 1, in the "
                        "order the song writes them\n"},
        CommandLineCase{"MuteOfTrackZero", {"--mute", "0", "piece.wav"}, 2, "", "wave-export: --mute needs the number"},
        CommandLineCase{"SoloOfATrackThePieceLacks", {"--solo", "8", "piece.wav"}, 2, "",
                        "wave-export: --solo 8: the song has 7 tracks, numbered from 1 in the order written\n"},
        CommandLineCase{"MuteAtTheEnd", {"piece.wav", "--mute"}, 2, "", "wave-export: --mute needs the number"},
        CommandLineCase{"HelpOnAFullDiskFails", {"--help"}, 1, "",
                        "wave-export: cannot write the usage: No space left on device", OutputTo::FullDisk},
        CommandLineCase{"HelpOnAClosedOutputFails", {"--help"}, 1, "",
                        "wave-export: cannot write the usage: Bad file descriptor", OutputTo::Closed},
        CommandLineCase{"PrintSongOnAClosedOutputFails", {"--print-song"}, 1, "",
                        "wave-export: cannot write standard output: Bad file descriptor", OutputTo::Closed}),
    [](const ::testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// What the directory holds before the tool runs. The switch in the test builds it, so a new value
// needs a branch there.
enum class Prepared { Nothing, PlainFileNotes, DirectoryPieceWav, LockedDirectory, OldPieceWav };

// One export that must fail with exit code 1. rendersFirst tells whether the failure can show
// itself only once the file is being written, after the render, or must be found before it.
struct BadOutputCase {
    const char* name;
    Prepared prepared;
    std::string output;
    std::string message;
    bool rendersFirst;
    rlim_t fileSizeLimit = RLIM_INFINITY;
};

void PrintTo(const BadOutputCase& c, std::ostream* out)
{
    *out << c.name;
}

class BadOutput : public ExportRun, public ::testing::WithParamInterface<BadOutputCase> {};

// 252 letters and the four of .wav make 256 bytes, one more than the longest name that LongestName
// tries with success.
const std::string TooLongName = std::string(252, 'a') + ".wav";

// Prepares the directory, notes its names, runs the export and demands the same names afterwards.
// The message must contain the row's text and hold no raw control byte, even where the given name
// has some.
TEST_P(BadOutput, FailsWithAMessageAndLeavesTheDirectoryAsItWas)
{
    const BadOutputCase& c = GetParam();
    switch (c.prepared) {
    case Prepared::Nothing:
        break;
    case Prepared::PlainFileNotes:
        std::ofstream(directory / "notes") << "notes\n";
        break;
    case Prepared::DirectoryPieceWav:
        fs::create_directory(directory / "piece.wav");
        break;
    case Prepared::LockedDirectory:
        // Root may create files in a directory without write permission, so the export would
        // succeed and the case would prove nothing.
        if (geteuid() == 0) {
            GTEST_SKIP() << "permissions do not bind root";
        }
        fs::create_directory(directory / "locked");
        // 0555 lets the tool enter and list the directory but not create a file in it. TearDown
        // adds the owner's rights again.
        fs::permissions(directory / "locked", fs::perms(0555));
        break;
    case Prepared::OldPieceWav:
        std::ofstream(directory / "piece.wav") << "old\n";
        break;
    }
    Launch how = in({c.output});
    // Beyond this size the kernel sends SIGXFSZ, whose default action kills. A write fails with
    // "File too large" only in a process that survives the signal, so the expected message also
    // shows that the tool does.
    how.fileSizeLimit = c.fileSizeLimit;
    // Taken after the preparation and before the run, so that the prepared entries belong to what
    // must remain.
    const std::set<std::string> before = names();

    const Finished run = runTool(how);

    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_FALSE(holdsAControlByte(run.errors)) << run.errors;
    // The start of the progress lines marks a render. The comparison works in both directions: an
    // early problem must not cost a render, and a write that runs into the size limit must come
    // after one.
    const bool rendered = run.errors.find("SND_UNIT_NUM") != std::string::npos;
    EXPECT_EQ(rendered, c.rendersFirst) << "a problem the directory shows is found before the render";
    EXPECT_EQ(names(), before);
    if (c.prepared == Prepared::OldPieceWav) {
        std::ifstream old(directory / "piece.wav");
        std::stringstream text;
        text << old.rdbuf();
        EXPECT_EQ(text.str(), "old\n") << "the file it would have replaced is untouched";
    }
    // names lists only the top level, so a temporary file left inside the locked directory has to
    // be looked for separately.
    if (c.prepared == Prepared::LockedDirectory) {
        EXPECT_TRUE(fs::is_empty(directory / "locked"));
    }
}

// The size limits are chosen well below what the export needs: a full WAV takes 44 + 3969000 * 4 =
// 15876044 bytes, so 1 << 20 is reached while it is being written. The names with control bytes
// repeat several failures to check that each message escapes them.
INSTANTIATE_TEST_SUITE_P(
    Directories, BadOutput,
    ::testing::Values(
        BadOutputCase{"MissingDirectory", Prepared::Nothing, "missing/piece.wav",
                      "wave-export: cannot create a file in 'missing': No such file or directory", false},
        BadOutputCase{"DirectoryIsAFile", Prepared::PlainFileNotes, "notes/piece.flac",
                      "cannot create a file in 'notes': Not a directory", false},
        BadOutputCase{"TargetIsADirectory", Prepared::DirectoryPieceWav, "piece.wav",
                      "cannot write 'piece.wav': Is a directory", false},
        BadOutputCase{"UnwritableDirectory", Prepared::LockedDirectory, "locked/piece.wav",
                      "cannot create a file in 'locked': Permission denied", false},
        BadOutputCase{"DirectoryNobodyCreatesFilesIn", Prepared::Nothing, "/proc/piece.wav",
                      "cannot create a file in '/proc'", false},
        // A file size limit makes writes fail as a full disk does.
        BadOutputCase{"DiskFullKeepsTheOldFile", Prepared::OldPieceWav, "piece.wav",
                      "cannot write 'piece.wav': File too large", true, 1 << 20},
        BadOutputCase{"DiskFullForFlac", Prepared::Nothing, "piece.flac",
                      "cannot write 'piece.flac': File too large", true, 4096},
        BadOutputCase{"NameLongerThanADirectoryTakes", Prepared::Nothing, TooLongName,
                      "wave-export: cannot write '" + TooLongName + "': File name too long", false},
        BadOutputCase{"MissingDirectoryWithControlBytes", Prepared::Nothing, "mis\x1B[1msing\x7F/piece.wav",
                      "wave-export: cannot create a file in 'mis\\x1B[1msing\\x7F': No such file", false},
        BadOutputCase{"TooLongNameWithControlBytes", Prepared::Nothing, "\n" + TooLongName,
                      "wave-export: cannot write '\\x0A" + TooLongName + "': File name too long", false},
        BadOutputCase{"DiskFullForANameWithControlBytes", Prepared::Nothing, "\x1B[2J.flac",
                      "wave-export: cannot write '\\x1B[2J.flac': File too large", true, 4096},
        // The notes are written without a render, through a writer of their own.
        BadOutputCase{"DiskFullForMidiWithControlBytes", Prepared::Nothing, "\x1B[2J\nnotes.mid",
                      "wave-export: cannot write '\\x1B[2J\\x0Anotes.mid': File too large", false, 1024}),
    [](const ::testing::TestParamInfo<BadOutputCase>& info) { return std::string(info.param.name); });

// A stream's WAV goes out as it is written, its header first, with no copy
// of the sound: in 8 MB beyond what starting takes, enough to render, it
// holds every frame.
TEST_F(ExportRun, AStreamNeedsNoMoreMemoryThanAFile)
{
    if (AddressSanitized) {
        GTEST_SKIP() << "no address-space limit under the address sanitizer";
    }
    Launch how = in({"-"});
    // The room is measured from what this build needs to start, not given as a fixed size. The
    // sound takes 2 * 3969000 words of two bytes, 15876000 bytes, so a second copy of it would not
    // fit in the extra 8 MiB.
    how.addressSpaceLimit = addressSpaceToStart() + (rlim_t{8} << 20);
    const Finished run = runTool(how);

    ASSERT_EQ(run.exitCode, 0) << run.errors;
    const std::vector<std::int16_t> want = renderedPcm();
    constexpr std::size_t HeaderBytes = 44;
    // Header and two bytes for each word, exactly: a shortened stream and stray text on standard
    // output both change the size.
    ASSERT_EQ(run.output.size(), HeaderBytes + 2 * want.size());
    // The bytes of the stream are compared with the words as they lie in memory, which holds on a
    // little-endian machine, as WAV stores its samples in that order.
    EXPECT_EQ(std::memcmp(run.output.data() + HeaderBytes, want.data(), 2 * want.size()), 0);
}

// From just enough address space to start to a few megabytes more, the tool
// writes the whole file or fails in one line with the old file kept and no
// temporary left, whichever allocation comes up short, and where.
TEST_F(ExportRun, ShortOfMemoryTheFileIsWholeOrAsItWas)
{
    if (AddressSanitized) {
        GTEST_SKIP() << "no address-space limit under the address sanitizer";
    }
    // Measured once, since each measurement is a dozen runs of the tool.
    const rlim_t start = addressSpaceToStart();
    for (const std::string target : {"piece.wav", "piece.flac"}) {
        // Nine limits for each target, from 0 to 4 MiB in steps of 512 KiB, so that the shortage
        // can strike at different points of the export.
        for (rlim_t more = 0; more <= (rlim_t{4} << 20); more += rlim_t{512} << 10) {
            SCOPED_TRACE(target + " with " + std::to_string(more >> 10) + " KiB beyond the start");
            // Written anew in each round, because an earlier round that succeeded has replaced the
            // old text with a sound file.
            std::ofstream(directory / target) << "old\n";
            Launch how = in({target});
            how.addressSpaceLimit = start + more;
            const Finished run = runTool(how);

            // Exactly the target in success and in failure alike: a temporary file left by a
            // failed allocation would be a second name.
            EXPECT_EQ(names(), std::set<std::string>{target});
            // Which limit is enough depends on the machine and its libraries, so the code decides
            // what is checked: a whole file after 0, the old one after a failure.
            if (run.exitCode == 0) {
                SF_INFO info{};
                SNDFILE* sound = sf_open((directory / target).c_str(), SFM_READ, &info);
                ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
                sf_close(sound);
                // The info structure belongs to the test, so the frame count can still be read
                // after the handle is closed.
                EXPECT_EQ(info.frames, 3969000);
                continue;
            }
            EXPECT_EQ(run.exitCode, 1) << run.errors;
            std::istringstream lines(run.errors);
            std::vector<std::string> messages;
            for (std::string line; std::getline(lines, line);) {
                // The shortage may come before, during or after the render, so progress lines may
                // or may not be there. They are set aside, and what remains must be a single
                // message.
                if (line.rfind("SND_UNIT_NUM", 0) != 0 && line.rfind("Render Track", 0) != 0) {
                    messages.push_back(line);
                }
            }
            ASSERT_EQ(messages.size(), 1u) << run.errors;
            EXPECT_EQ(messages[0].rfind("wave-export: ", 0), 0u) << messages[0];
            std::ifstream old(directory / target);
            std::stringstream text;
            text << old.rdbuf();
            EXPECT_EQ(text.str(), "old\n");
        }
        // The next target expects its own name alone in the directory.
        fs::remove(directory / target);
    }
}

TEST_F(ExportRun, DashRefusesATerminal)
{
    // A pseudo-terminal gives the tool a real terminal as its standard output, even where the
    // tests run without one. O_NOCTTY keeps it from becoming the controlling terminal of the test
    // process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0) << std::strerror(errno);
    // grantpt and unlockpt have to succeed before the other side can be opened under the name that
    // ptsname gives.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0) << std::strerror(errno);

    Launch how = in({"-"});
    how.standardOutput = terminal;
    const Finished run = runTool(how);
    // Both sides stay open until the tool has ended, so that it meets a terminal in working order
    // and not one that was hung up.
    close(terminal);
    close(master);

    // The refusal is code 1 with its reason, and no progress line: binary data must not be
    // rendered for a screen, nor sent to it.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.errors.find("wave-export: standard output is a terminal"), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find("SND_UNIT_NUM"), std::string::npos) << run.errors;
}

// Stopped during the render (Ctrl-C, Ctrl-\, a kill, a reader of its
// standard error that went away), the tool takes its temporary file with it. The child is held in its first progress line by a standard
// error pipe that is full but for a few bytes, so the signal always comes
// after the creation of the temporary and before the rename.
TEST_F(ExportRun, InterruptDuringTheRenderLeavesNoFile)
{
    // For each of these signals the default action ends the process, so a tool that did not deal
    // with one would die with its temporary file left in place.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                                   SIGVTALRM, SIGPROF}) {
        SCOPED_TRACE(strsignal(signalNumber));
        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        // The capacity is asked for, since it can differ from one system to another. With 65536
        // bytes the filler is 65528 and 8 remain, too few for the first line "SND_UNIT_NUM =
        // 1440", which takes 20 with its line feed.
        const int capacity = fcntl(err[1], F_GETPIPE_SZ);
        ASSERT_GT(capacity, 16);
        const std::string filler(static_cast<std::size_t>(capacity - 8), 'x');
        // The filler fits, so this write does not block. Its full length is asserted, because a
        // half-filled pipe would let the tool run on past the point where it is to be held.
        ASSERT_EQ(write(err[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        Launch how = in({"piece.wav"});
        how.standardOutput = devNull;
        how.standardError = err[1];
        const pid_t pid = launch(how);
        // With the test's own write end gone, the reading after the signal ends as soon as the
        // tool is dead.
        close(err[1]);
        close(devNull);

        // The temporary is there, hidden, beside the target.
        std::set<std::string> during;
        // Nothing announces the temporary file, so the directory is polled each 10 ms, for up to
        // 10 seconds. A failure to appear ends in the assertion below and not in an endless loop.
        for (int waited = 0; waited < 10000 && during.empty(); waited += 10) {
            during = names();
            if (during.empty()) {
                usleep(10000);
            }
        }
        ASSERT_EQ(during.size(), 1u);
        // The hidden name is made of a dot, the target's name and a suffix. Checking it makes sure
        // that the signal arrives while the temporary is there, and not the finished piece.wav.
        EXPECT_EQ(during.begin()->rfind(".piece.wav.", 0), 0u) << *during.begin();
        ASSERT_EQ(kill(pid, signalNumber), 0);
        // Reading has to wait until the signal is sent: it empties the pipe, which would release
        // the tool from its first line and let the render go on.
        const std::string errors = readAll(err[0]);
        close(err[0]);
        const Finished run = awaitExit(pid);

        // The tool must end by the signal itself and not by an exit code of its own choosing, so
        // that whoever started it can see that it was interrupted.
        EXPECT_EQ(run.signalNumber, signalNumber);
        EXPECT_EQ(errors.find("Render Track"), std::string::npos) << "the render was not stopped midway";
        EXPECT_TRUE(names().empty());
    }
}

// --- song files ---

void writeFile(const fs::path& path, const std::string& text)
{
    // Binary mode writes the text byte for byte, which the expected line and column numbers rely
    // on. The temporary stream is closed at the end of the statement, and an existing file is
    // overwritten in place.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Opens and reads a whole file. If it cannot be opened, a failure is recorded and an empty result
// returned, so the caller's comparison of words fails too instead of using a null handle.
SoundRead readSoundFile(const fs::path& path)
{
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) {
        ADD_FAILURE() << sf_strerror(nullptr);
        return {};
    }
    return readSound(sound, info);
}

// The printed song must equal the repository's file byte for byte. A change to the built-in piece,
// or to the way a song is written out, fails here until that file is brought into line.
TEST_F(ExportRun, PrintSongWritesTheFileKeptInTheRepository)
{
    const Finished run = runTool(in({"--print-song"}));
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output, wave_test::sourceFileText("songs/builtin.toml"));
}

TEST_F(ExportRun, PrintSongToAFullDeviceSaysSo)
{
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    Launch how = in({"--print-song"});
    how.standardOutput = full;
    const Finished run = runTool(how);
    close(full);
    EXPECT_EQ(run.exitCode, 1);
    // The whole text is compared: one line with the reason and nothing else.
    EXPECT_EQ(run.errors, "wave-export: cannot write standard output: No space left on device\n");
}

// Standard error is for people to read, and the file is what the exit code
// answers for: progress, warnings and messages that a full standard error
// cannot take are lost, and the file and the code are as they would be.
TEST_F(ExportRun, AFullStandardErrorLosesItsLinesAndNothingElse)
{
    // This song reaches beyond full scale, as AMixBeyondFullScaleIsWrittenWithAWarning shows, so
    // its export has a warning to lose besides the progress lines.
    writeFile(directory / "loud.toml", "[[render]]\nchannel = 4\nmix = 2\nleft = 1\nright = 1\nsteps = \"A4\"\n");
    struct FullErrorCase {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        const char* written; // the file that appears, if any
    };
    const FullErrorCase cases[] = {
        {"the progress lines", {"piece.wav"}, 0, "piece.wav"},
        {"a warning of wrapping words", {"--song", "loud.toml", "loud.flac"}, 0, "loud.flac"},
        {"the message of a failure", {"missing/piece.wav"}, 1, nullptr},
    };
    for (const FullErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0) << std::strerror(errno);
        Launch how = in(c.arguments);
        how.standardOutput = full;
        how.standardError = full;
        // launch is called directly because runTool would put its own pipe in place of the full
        // standard error.
        const pid_t pid = launch(how);
        close(full);
        const Finished run = awaitExit(pid);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // Two words for each of the 3969000 frames, as none of these runs trims. The failing row
        // has no file, and the list of names at the end shows that it left none.
        if (c.written != nullptr) {
            EXPECT_EQ(readSoundFile(directory / c.written).words.size(), 2u * 3969000u);
        }
    }
    // For the built-in piece the words are compared as well, not just counted: the lost lines must
    // not have changed the audio.
    EXPECT_TRUE(sameWords(readSoundFile(directory / "piece.wav").words, renderedPcm(), 2 * 3969000));
    EXPECT_EQ(names(), (std::set<std::string>{"loud.toml", "piece.wav", "loud.flac"}));
}

// The round trip through the tool itself: the song of the piece gives the
// piece.
TEST_F(ExportRun, TheBuiltinSongFileGivesThePieceBitForBit)
{
    const Finished run = runTool(in({"--song", WAVE_SOURCE_DIR "/songs/builtin.toml", "piece.wav"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors, ExpectedProgressLines);
    // renderedPcm gets no song here, so it renders the built-in piece. The file's text and the
    // built-in data have to describe the same music for the words to agree.
    EXPECT_TRUE(sameWords(readSoundFile(directory / "piece.wav").words, renderedPcm(), 2 * 3969000));
}

// A song of its own: the progress has a line for each render the renderer
// takes, a channel above 16 is skipped with a warning, and the file holds
// what the same renders give in process.
TEST_F(ExportRun, ASongRendersItsRendersInOrder)
{
    const std::string text = "title = \"Three\"\n"
                             "[[render]]\nchannel = 2\nmix = 0.1\nleft = 1\nright = 0.5\nsteps = \"C4 - - . | E4\"\n"
                             "[[render]]\nchannel = 17\nmix = 0.1\nleft = 1\nright = 1\nsteps = \"C4\"\n"
                             "[[render]]\nchannel = -3\nmix = 0.2\nleft = 0.5\nright = 1\nsteps = '''\nG3 - - -\n'''\n";
    writeFile(directory / "three.toml", text);
    const Finished run = runTool(in({"--trim", "--song", "three.toml", "three.flac"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The warning comes before the progress, and the skipped render has no line of its own, while
    // a negative channel is rendered like the others.
    EXPECT_EQ(run.errors, "three.toml:9:11: warning: channel 17 is above 16, so the renderer skips this render, "
                          "as the player would\n"
                          "SND_UNIT_NUM = 1440\nRender Track ch[2]\nRender Track ch[-3]\n");
    EXPECT_EQ(names(), (std::set<std::string>{"three.toml", "three.flac"}));

    Song song;
    SongReport report;
    // The same text is parsed in the test process and rendered there, so the expectation passes
    // through the song reader as well as the renderer.
    ASSERT_TRUE(parseSong(text, "three.toml", song, report)) << wave_test::problemLine(report);
    const std::vector<std::int16_t> want = renderedPcm(&song);
    const std::size_t frames = lastAudibleFrame(want);
    // Guards the comparison below: a song that came out nearly silent would be trimmed to almost
    // nothing and match too easily.
    EXPECT_GT(frames, 5u * 2756u);
    EXPECT_TRUE(sameWords(readSoundFile(directory / "three.flac").words, want, 2 * frames));
}

TEST_F(ExportRun, AMixBeyondFullScaleIsWrittenWithAWarning)
{
    writeFile(directory / "loud.toml", "[[render]]\nchannel = 4\nmix = 2\nleft = 1\nright = 1\nsteps = \"A4\"\n");
    const Finished run = runTool(in({"--song", "loud.toml", "loud.wav"}));
    // Words that wrap are a matter for the ear and not a failure, so the code is still 0 and the
    // file is written.
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    // The advice follows from the peak: 1 / 1.99 is about 0.5025, shown as 0.50, and 1.99 * 0.50 =
    // 0.995 stays within full scale.
    EXPECT_EQ(run.errors, "SND_UNIT_NUM = 1440\nRender Track ch[4]\n"
                          "wave-export: warning: the mix reaches 1.99 times full scale at 0.00 s, most of it from "
                          "track 1 (1.99); beyond 1.0 its 16-bit words wrap around to the other sign: multiply "
                          "every mix gain by 0.50 or less\n");
    EXPECT_EQ(names(), (std::set<std::string>{"loud.toml", "loud.wav"}));
}

// The song's title is the file's: a WAV's LIST chunk, a FLAC's Vorbis
// comment, as the sound-file library reads them; the words are the same as
// without a title, and a title ends at a NUL. A FLAC's comment cannot hold
// U+FFFE or U+FFFF: they are written as U+FFFD, and a warning says so.
TEST_F(ExportRun, TheTitleIsTheFilesName)
{
    const std::string render = "[[render]]\nchannel = 3\nmix = 0.1\nleft = 1\nright = 1\nsteps = \"C4 - E4 -\"\n";
    // One title and what each kind of file gives back. readFromFlac is null where the FLAC returns
    // the same text as the WAV.
    struct TitleCase {
        std::string title;            // as written in the song
        const char* read;             // as the file gives it back; empty for none
        const char* readFromFlac;     // where a FLAC gives back another
        const char* flacWarning = ""; // what the export of a FLAC says of it
    };
    // A doubled backslash leaves the escape for the song reader to decode, while a single one puts
    // the character itself into the text. In the long title U+FFFE and U+FFFF are replaced, but
    // U+FFFD, U+FDD0 and U+10FFFF pass unchanged, so the warning counts 2 characters.
    const TitleCase cases[] = {
        {"title = \"First steps\"\n", "First steps", nullptr},
        {"title = \"Odd\"\n", "Odd", nullptr},
        {"title = \"\u00C9t\u00E9 \u3077\"\n", "\u00C9t\u00E9 \u3077", nullptr},
        {"title = \"cut\\u0000here\"\n", "cut", nullptr},
        {"", "", nullptr},
        {"title = \"a\\uFFFEb\\uFFFF\\uFFFDc\\uFDD0\\U0010FFFF\"\n", "a\uFFFEb\uFFFF\uFFFDc\uFDD0\U0010FFFF",
         "a\uFFFDb\uFFFD\uFFFDc\uFDD0\U0010FFFF",
         "wave-export: warning: the title holds U+FFFE or U+FFFF, which a FLAC comment cannot hold: 2 characters "
         "written as U+FFFD\n"},
        {"title = \"\\uFFFF\"\n", "\uFFFF", "\uFFFD",
         "wave-export: warning: the title holds U+FFFE or U+FFFF, which a FLAC comment cannot hold: 1 character "
         "written as U+FFFD\n"},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.title);
        writeFile(directory / "named.toml", c.title + render);
        Song song;
        SongReport report;
        ASSERT_TRUE(parseSong(c.title + render, "named.toml", song, report)) << wave_test::problemLine(report);
        const std::vector<std::int16_t> want = renderedPcm(&song);
        for (const std::string file : {"named.wav", "named.flac"}) {
            SCOPED_TRACE(file);
            const bool flac = file == "named.flac";
            const Finished run = runTool(in({"--trim", "--song", "named.toml", file}));
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            // The warning belongs to the FLAC alone. The WAV of the same title must be written
            // without a word about it, as its chunk takes the characters as they are.
            EXPECT_EQ(run.errors, std::string("SND_UNIT_NUM = 1440\nRender Track ch[3]\n") + (flac ? c.flacWarning : ""));
            SF_INFO info{};
            SNDFILE* sound = sf_open((directory / file).c_str(), SFM_READ, &info);
            ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
            // The string belongs to the handle, so it is compared, through a copy, before
            // readSound closes the file below. A null pointer means that the file has no title and
            // is treated as an empty one.
            const char* title = sf_get_string(sound, SF_STR_TITLE);
            EXPECT_EQ(std::string(title == nullptr ? "" : title), flac && c.readFromFlac ? c.readFromFlac : c.read);
            EXPECT_TRUE(sameWords(readSound(sound, info).words, want, 2 * lastAudibleFrame(want)));
        }
    }
}

// A song silent from its start, trimmed, leaves no frame to write: the file
// is still one that a reader opens, of the right kind and format, holding
// none. (A FLAC cannot say that its length is 0: it leaves it unknown.)
TEST_F(ExportRun, ASilentSongTrimmedGivesAnEmptyFileOfItsKind)
{
    struct Silent {
        const char* what;
        const char* render;
    };
    // Three ways to silence: notes multiplied by 0, steps without a note, and a render that is
    // skipped altogether. In each one trimming leaves 0 frames.
    const Silent songs[] = {
        {"no gain in the mix", "channel = 1\nmix = 0\nleft = 1\nright = 1\nsteps = \"C4 - - E4\"\n"},
        {"only rests", "channel = 1\nmix = 0.1\nleft = 1\nright = 1\nsteps = \". . . .\"\n"},
        {"only a channel above 16", "channel = 17\nmix = 0.1\nleft = 1\nright = 1\nsteps = \"C4 -\"\n"},
    };
    struct Kind {
        const char* file;
        int majorFormat;
    };
    for (const Silent& song : songs) {
        writeFile(directory / "silent.toml", "[[render]]\n" + std::string(song.render));
        for (const Kind kind : {Kind{"silent.wav", SF_FORMAT_WAV}, Kind{"silent.flac", SF_FORMAT_FLAC}}) {
            SCOPED_TRACE(std::string(song.what) + " to " + kind.file);
            const Finished run = runTool(in({"--trim", "--song", "silent.toml", kind.file}));
            ASSERT_EQ(run.exitCode, 0) << run.errors;
            SF_INFO info{};
            SNDFILE* sound = sf_open((directory / kind.file).c_str(), SFM_READ, &info);
            ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
            const SoundRead read = readSound(sound, info);
            // The format must be right even without a sample, since a reader takes kind, channels
            // and rate from the header alone.
            EXPECT_EQ(read.info.format, kind.majorFormat | SF_FORMAT_PCM_16);
            EXPECT_EQ(read.info.channels, 2);
            EXPECT_EQ(read.info.samplerate, 22050);
            // The words really read are counted and not the header's frames, because the FLAC does
            // not state its length.
            EXPECT_EQ(read.words.size(), 0u);
            fs::remove(directory / kind.file);
        }
    }
}

// --solo and --mute through the tool: the file holds what the song renders
// with those tracks muted, and a chord track counts as one.
TEST_F(ExportRun, SoloAndMuteSilenceTracksAsNumberedInTheSong)
{
    // Tracks are numbered by their [[render]] tables. Track 2 holds a chord of two notes, so it
    // takes two progress lines but one number, and track 3 is muted in the song itself.
    const std::string text = "[[render]]\nchannel = 10\nmix = 0.3\nleft = 1\nright = 1\nsteps = \"E2 - E2 -\"\n"
                             "[[render]]\nchannel = 2\nmix = 0.05\nleft = 1\nright = 1\nsteps = \"C3+G3 - - -\"\n"
                             "[[render]]\nchannel = 11\nmix = 0.3\nleft = 1\nright = 1\nmute = true\nsteps = \"- E4 - E4\"\n"
                             "[[render]]\nchannel = 1\nmix = 0.08\nleft = 1\nright = 1\nsteps = \"A4 - - -\"\n";
    writeFile(directory / "band.toml", text);
    // The options for the tool beside the same choice as lists for silenceTracks, and the progress
    // lines that show which renders were left.
    struct HearingCase {
        std::vector<std::string> options;
        std::vector<std::int32_t> solo;
        std::vector<std::int32_t> mute;
        const char* progress;
    };
    // Without options the muted track 3 is left out, yet --solo 3 makes it heard. In the last row
    // tracks 4 and 2 are soloed and 4 is muted too: the mute wins, and just the two lines of track
    // 2 remain.
    const HearingCase cases[] = {
        {{}, {}, {}, "Render Track ch[10]\nRender Track ch[2]\nRender Track ch[2]\nRender Track ch[1]\n"},
        {{"--solo", "2"}, {2}, {}, "Render Track ch[2]\nRender Track ch[2]\n"},
        {{"--solo", "3"}, {3}, {}, "Render Track ch[11]\n"},
        {{"--mute", "1", "--mute", "4"}, {}, {1, 4}, "Render Track ch[2]\nRender Track ch[2]\n"},
        {{"--solo", "4", "--solo", "2", "--mute", "4"}, {4, 2}, {4}, "Render Track ch[2]\nRender Track ch[2]\n"},
    };
    for (const HearingCase& c : cases) {
        std::vector<std::string> arguments = c.options;
        SCOPED_TRACE(::testing::PrintToString(arguments));
        arguments.insert(arguments.end(), {"--song", "band.toml", "band.wav"});
        const Finished run = runTool(in(arguments));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_EQ(run.errors, std::string("SND_UNIT_NUM = 1440\n") + c.progress);

        Song song;
        SongReport report;
        ASSERT_TRUE(parseSong(text, "band.toml", song, report)) << wave_test::problemLine(report);
        // The lists are applied to a freshly parsed song, so no row inherits the silence of the
        // one before.
        silenceTracks(song, c.solo, c.mute);
        EXPECT_TRUE(sameWords(readSoundFile(directory / "band.wav").words, renderedPcm(&song), 2 * 3969000));
    }
    // The song has 4 tracks, so 5 is one past the end. It counts as a wrong command line, with
    // code 2, although the song has to be read to find out.
    const Finished beyond = runTool(in({"--mute", "5", "--song", "band.toml", "band.wav"}));
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_EQ(beyond.errors, "wave-export: --mute 5: the song has 4 tracks, numbered from 1 in the order written\n");
    // The band.wav listed here comes from the last successful row; the refused run added nothing.
    EXPECT_EQ(names(), (std::set<std::string>{"band.toml", "band.wav"}));
}

// A MIDI file is the song's notes, built in the song model and written whole
// through the same pending file; nothing is rendered. Its reading by another
// reader is tests/e2e/song_exports_test.py.
TEST_F(ExportRun, AMidiFileHoldsTheSongsNotesWithoutARender)
{
    // n130, n200 and n201 lie above 127, the highest note of MIDI, which makes the 3 of the
    // warning. C4 and D4 are left to be written.
    const std::string text = "title = \"High\"\n[[render]]\nchannel = 3\nmix = 0.1\nleft = 1\nright = 1\n"
                             "steps = \"C4 n130 - D4 | n200 n201\"\n";
    writeFile(directory / "high.toml", text);
    // Both extensions, in either case of letters, must lead to the same bytes.
    for (const std::string file : {"high.mid", "HIGH.MIDI"}) {
        SCOPED_TRACE(file);
        const Finished run = runTool(in({"--trim", "--song", "high.toml", file}));
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        // The warning is the whole of standard error. No progress line stands before it, which
        // shows that nothing was rendered, and --trim is accepted without a remark.
        EXPECT_EQ(run.errors, "wave-export: warning: track 1 has 3 notes above n127, which MIDI cannot hold: left "
                              "out, each ends the note before it\n");
        Song song;
        SongReport report;
        ASSERT_TRUE(parseSong(text, "high.toml", song, report));
        MidiSong midi;
        std::string problem;
        // The expected bytes are built in this process from the same text, so the test checks the
        // tool's path to the file and not the MIDI encoding as such.
        ASSERT_TRUE(midiSongOf(song, midi, problem));
        std::ifstream written(directory / file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes, std::string(midi.bytes.begin(), midi.bytes.end()));
        fs::remove(directory / file);
    }
    // The built-in piece has its notes too, and a missing folder is found
    // as for any file.
    EXPECT_EQ(runTool(in({"piece.mid"})).exitCode, 0);
    const Finished missing = runTool(in({"missing/piece.mid"}));
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.errors.find("cannot create a file in 'missing'"), std::string::npos) << missing.errors;
    EXPECT_EQ(names(), (std::set<std::string>{"high.toml", "piece.mid"}));
}

// A song text and the one message that must answer it. The limits are for texts that would need a
// deep stack or much memory if they were not refused early.
struct BadSongCase {
    const char* name;
    std::string text; // written to song.toml
    std::string message;
    rlim_t stackLimit = RLIM_INFINITY;
    rlim_t addressSpaceLimit = RLIM_INFINITY;
};

void PrintTo(const BadSongCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string renderTable(const std::string& fields)
{
    return "[[render]]\n" + fields;
}

std::string renderWithSteps(const std::string& steps)
{
    return renderTable("channel = 3\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = " + steps + "\n");
}

// Gives count units of hold separated by spaces, which is 2 * count - 1 characters. For 1440 that
// is 2879, in columns 10 to 2888, so the C4 after it stands at 2890, as MoreThan1440Units expects.
std::string holds(int count)
{
    std::string text = "-";
    for (int i = 1; i < count; ++i) {
        text += " -";
    }
    return text;
}

// Used after or before a fault at the top level, so that this fault is the only one in the file.
// It takes six lines and ends in a line feed.
const std::string GoodRender = renderWithSteps("\"C4 - - .\"");

class BadSong : public ExportRun, public ::testing::WithParamInterface<BadSongCase> {};

// Hands the text to the tool as song.toml with a valid output name, so that the song is the only
// thing to refuse. Exit code 2 and an unchanged directory are demanded of each case.
TEST_P(BadSong, IsRefusedWithItsPlaceAndNothingIsWritten)
{
    const BadSongCase& c = GetParam();
    if (c.addressSpaceLimit != RLIM_INFINITY && AddressSanitized) {
        GTEST_SKIP() << "no address-space limit under the address sanitizer";
    }
    writeFile(directory / "song.toml", c.text);
    Launch how = in({"--song", "song.toml", "piece.wav"});
    how.stackLimit = c.stackLimit;
    how.addressSpaceLimit = c.addressSpaceLimit;
    const Finished run = runTool(how);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.output, "");
    // The whole of standard error is compared, so a song with several faults must still give a
    // single message, and no progress line may come before it.
    EXPECT_EQ(run.errors, c.message + "\n");
    EXPECT_EQ(names(), std::set<std::string>{"song.toml"});
}

INSTANTIATE_TEST_SUITE_P(
    SongFiles, BadSong,
    ::testing::Values(
        BadSongCase{"NotToml", "title = = 2\n" + GoodRender, "song.toml:1:9: not valid TOML: Error while parsing value: could not determine value type"},
        BadSongCase{"HeaderOnAnythingButAKey", "[=render]\n",
                    "song.toml:1:2: not valid TOML: Error while parsing key: expected bare key starting "
                    "character or string delimiter, saw '='"},
        BadSongCase{"NotUtf8", "# caf\xE9\n" + GoodRender,
                    "song.toml:1:6: not UTF-8 text: byte 0xE9 does not belong here"},
        BadSongCase{"NoRendersAtAll", "title = \"Empty\"\n",
                    "song.toml:1:1: no renders: a song needs at least one [[render]] table"},
        BadSongCase{"AnEmptyFile", "", "song.toml:1:1: no renders: a song needs at least one [[render]] table"},
        BadSongCase{"RenderInSingleBrackets", "[render]\nchannel = 3\n",
                    "song.toml:1:1: 'render' must be a list of tables: begin each one with [[render]], in "
                    "double brackets"},
        BadSongCase{"UnknownTopLevelKey", "volume = 3\n" + GoodRender,
                    "song.toml:1:1: unknown key 'volume': a song has a title, a tempo, a swing, a [patterns] table and [[render]] tables"},
        BadSongCase{"MisspeltKey", renderTable("chanel = 3\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = \"\"\n"),
                    "song.toml:2:1: unknown key 'chanel': did you mean 'channel'?"},
        BadSongCase{"MissingKey", renderTable("channel = 3\nleft = 1.0\nright = 0.8\nsteps = \"\"\n"),
                    "song.toml:1:1: this render has no 'mix': the gain of the finished track in the mix, as "
                    "in mix = 0.07"},
        BadSongCase{"GainNotANumber",
                    renderTable("channel = 3\nmix = \"0.07\"\nleft = 1.0\nright = 0.8\nsteps = \"\"\n"),
                    "song.toml:3:7: 'mix' must be a number, as in mix = 0.5"},
        BadSongCase{"GainNotFinite", renderTable("channel = 3\nmix = 0.07\nleft = nan\nright = 0.8\nsteps = \"\"\n"),
                    "song.toml:4:8: 'left' must be a finite number"},
        BadSongCase{"GainInfinite", renderTable("channel = 3\nmix = 0.07\nleft = 1.0\nright = -inf\nsteps = \"\"\n"),
                    "song.toml:5:9: 'right' must be a finite number"},
        BadSongCase{"GainTooLargeForAFloat",
                    renderTable("channel = 3\nmix = 1e39\nleft = 0\nright = 0\nsteps = \"\"\n"),
                    "song.toml:3:7: 'mix' = 1e39 does not fit a float: single precision ends at 3.4028235e38"},
        BadSongCase{"GainTooSmallForAFloat",
                    renderTable("channel = 3\nmix = 1e-50\nleft = 1\nright = 1\nsteps = \"\"\n"),
                    "song.toml:3:7: 'mix' = 1e-50 does not fit a float: it would be taken as 0; write 0 for "
                    "silence"},
        BadSongCase{"ChannelBeyond32Bits",
                    renderTable("channel = 2147483648\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = \"\"\n"),
                    "song.toml:2:11: 'channel' = 2147483648 does not fit a 32-bit integer (-2147483648 to "
                    "2147483647)"},
        BadSongCase{"ChannelNotWhole",
                    renderTable("channel = 2.0\nmix = 0.07\nleft = 1.0\nright = 0.8\nsteps = \"\"\n"),
                    "song.toml:2:11: 'channel' must be a whole number, as in channel = 3"},
        BadSongCase{"StepsNotAString", renderWithSteps("[60]"),
                    "song.toml:6:9: 'steps' must be a string of step tokens, as in steps = \"C4 - - .\""},
        BadSongCase{"UnknownStepToken", renderWithSteps("\"\"\"\nC4 - |\n  Do4 -\n\"\"\""),
                    "song.toml:8:3: unknown step token 'Do4': a unit is a note (C4, F#3, Gb5, n1 to n254), a "
                    "chord (C4+E4+G4), - to hold or . to rest"},
        BadSongCase{"NoteOutOfRange", renderWithSteps("\"C4 G9\""),
                    "song.toml:6:13: note 'G9' is out of range: names run from C#-1 to F#9; n128 to n254 write "
                    "the notes above"},
        BadSongCase{"MoreThan1440Units", renderWithSteps("\"" + holds(1440) + " C4\""),
                    "song.toml:6:2890: more than 1440 units: a track holds at most 1440, and 'C4' would be unit "
                    "1441"},
        BadSongCase{"LargerThanOneMegabyte", GoodRender + std::string(1 << 20, '#'),
                    "song.toml:7:1048501: the file is larger than 1 MB (1,048,576 bytes); a song is far "
                    "smaller"}),
    [](const ::testing::TestParamInfo<BadSongCase>& info) { return std::string(info.param.name); });

// The mistakes a musician makes, each refused with what is wrong and what to
// write instead, and nothing written.
const std::string NotARest = " is not a rest here: write . for a unit without a new note, or - to let the note go on";
const std::string TempoRange = "a tempo is 40 to 300 beats a minute, a beat being four units";
// Ends where the number belongs, so each case adds its own: bpm = 90 is answered with 90, while
// speed = 2 gets 100 as a sample.
const std::string TempoAlias = "the song's speed is its tempo, in beats a minute (40 to 300), as in tempo = ";

INSTANTIATE_TEST_SUITE_P(
    Mistakes, BadSong,
    ::testing::Values(
        BadSongCase{"LowerCaseNote", renderWithSteps("\"C4 e4\""),
                    "song.toml:6:13: unknown step token 'e4': note names begin with a capital letter: write 'E4'"},
        BadSongCase{"GermanH", renderWithSteps("\"H4\""),
                    "song.toml:6:10: there is no note H: the B a semitone below C is written B here, so 'H4' is 'B4'"},
        BadSongCase{"NoOctave", renderWithSteps("\"C4 - G\""),
                    "song.toml:6:15: note 'G' needs its octave, as in 'G4': octaves run from -1 to 9, and C4 is middle C"},
        BadSongCase{"RestAsR", renderWithSteps("\"C4 R\""), "song.toml:6:13: 'R'" + NotARest},
        BadSongCase{"RestAsUnderscore", renderWithSteps("\"C4 _\""), "song.toml:6:13: '_'" + NotARest},
        BadSongCase{"RestAsX", renderWithSteps("\"C4 x\""), "song.toml:6:13: 'x'" + NotARest},
        BadSongCase{"RestAsTilde", renderWithSteps("\"C4 ~\""), "song.toml:6:13: '~'" + NotARest},
        BadSongCase{"SharpSign", renderWithSteps("\"C\u266F4\""),
                    "song.toml:6:10: unknown step token 'C\u266F4': write the sharp as # and the flat as b, as in 'C#4'"},
        BadSongCase{"ChordWithHyphens", renderWithSteps("\"C4-E4-G4\""),
                    "song.toml:6:10: 'C4-E4-G4' looks like a chord: join its notes with +, as in 'C4+E4+G4'; a - of "
                    "its own holds"},
        BadSongCase{"TwoLinesInOnePairOfQuotes", renderWithSteps("\"C4 D4\nE4 F4\""),
                    "song.toml:6:15: a string in one pair of quotes ends on its own line: write steps over several "
                    "lines between three quotes, steps = \"\"\" on the first line and \"\"\" after the last"},
        BadSongCase{"DecimalComma", renderTable("channel = 3\nmix = 0,08\nleft = 1\nright = 1\nsteps = \"\"\n"),
                    "song.toml:3:8: write a decimal with a point, not a comma: mix = 0.08"},
        BadSongCase{"TypographicQuotes", "title = \u201CFirst steps\u201D\n" + GoodRender,
                    "song.toml:1:9: a string stands between straight quotes, \" or ', not typographic ones such as "
                    "\u201C: write title = \"My piece\", and turn off the editor's smart quotes"},
        BadSongCase{"TitleWithoutQuotes", "title = My Song\n" + GoodRender,
                    "song.toml:1:9: text stands between quotes: write title = \"My Song\""},
        BadSongCase{"DecimalWithoutADigitBeforeThePoint",
                    renderTable("channel = 3\nmix = .08\nleft = 1\nright = 1\nsteps = \"\"\n"),
                    "song.toml:3:7: write a digit before the point: mix = 0.08"},
        BadSongCase{"Percentage", renderTable("channel = 3\nmix = 8%\nleft = 1\nright = 1\nsteps = \"\"\n"),
                    "song.toml:3:8: write a share as a fraction, not a percentage: mix = 0.08"},
        BadSongCase{"GroupWithoutItsParenthesis", renderWithSteps("\"( C4 E4 G4 *2\""),
                    "song.toml:6:21: '*2' stands apart from its group: close the group with )*2 right after its last "
                    "token, as in ( C4 D4 )*2"},
        BadSongCase{"TempoNotANumber", "tempo = \"fast\"\n" + GoodRender,
                    "song.toml:1:9: 'tempo' must be a number of beats a minute, 40 to 300, as in tempo = 100"},
        BadSongCase{"TempoWithItsUnit", "tempo = 90 bpm\n" + GoodRender,
                    "song.toml:1:12: write the number alone, without a unit: tempo = 90"},
        BadSongCase{"TempoTooFast", "tempo = 301\n" + GoodRender, "song.toml:1:9: 'tempo' = 301 is out of range: " + TempoRange},
        BadSongCase{"TempoTooSlow", "tempo = 20.5\n" + GoodRender, "song.toml:1:9: 'tempo' = 20.5 is out of range: " + TempoRange},
        BadSongCase{"BeatsAMinute", "bpm = 90\n" + GoodRender, "song.toml:1:1: unknown key 'bpm': " + TempoAlias + "90"},
        BadSongCase{"Speed", "speed = 2\n" + GoodRender, "song.toml:1:1: unknown key 'speed': " + TempoAlias + "100"},
        BadSongCase{"TempoInARender", renderTable("bpm = 90\n"),
                    "song.toml:2:1: the tempo is the song's, not a render's: write tempo = 90 once at the top of the "
                    "file, before the first table"},
        BadSongCase{"SwingBeyondItsRange", "swing = 0.9\n" + GoodRender,
                    "song.toml:1:9: 'swing' = 0.9 is out of range: the first unit of each pair takes from 0.5 (even "
                    "time) to 0.75 of the pair, as in swing = 0.6"},
        BadSongCase{"TrackPastTheBlockAtItsTempo", "tempo = 60\n" + renderWithSteps("'( C4 - )*360'"),
                    "song.toml:7:17: more than 719 units: a track holds at most 719 at tempo 60, and this group of 2 "
                    "units played 360 times would end at unit 720"},
        BadSongCase{"UnknownPattern", "[patterns]\nbeat = 'E2 -'\n" + renderWithSteps("'@beet'"),
                    "song.toml:8:10: no pattern named 'beet': did you mean '@beat'?"},
        BadSongCase{"PatternInACircle", "[patterns]\nbeat = '@fill'\nfill = 'E2 @beat'\n" + renderWithSteps("'@fill'"),
                    "song.toml:3:12: in pattern 'fill', used at 2:9: pattern 'beat' leads back to itself, @beat -> "
                    "@fill -> @beat, which would never end: a pattern cannot stand inside itself"},
        BadSongCase{"FaultInAPattern", "[patterns]\nbeat = 'E2 - E2 x'\n" + renderWithSteps("'( @beat )*4'"),
                    "song.toml:2:17: in pattern 'beat', used at 8:12: 'x'" + NotARest},
        BadSongCase{"CountOfZero", renderWithSteps("'( C4 )*0'"),
                    "song.toml:6:15: ')*0' would play the group no time at all: a group plays at least once; put # "
                    "before tokens to leave them out"},
        BadSongCase{"AbsurdCount", renderWithSteps("'( C4 )*1000000'"),
                    "song.toml:6:15: ')*1000000' is more times than a track has units: a group plays at most 1440 "
                    "times"},
        BadSongCase{"ExpansionPast1440Units", renderWithSteps("'( C4 - - - )*361'"),
                    "song.toml:6:21: more than 1440 units: a track holds at most 1440, and this group of 4 units "
                    "played 361 times would end at unit 1444"}),
    [](const ::testing::TestParamInfo<BadSongCase>& info) { return std::string(info.param.name); });

// Songs made to break the reader: too deep for its stack, with characters
// its test for a space cannot take, or so many faults that keeping them all
// would take hundreds of megabytes, each refused as any bad song is.
std::string repeated(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i) {
        all += text;
    }
    return all;
}

// Follows directly on the position, so it begins with the colon. The position is that of the 33rd
// level: in a.a.a the nth part stands in column 2n - 1, which gives 65, and one bracket before it
// gives 66.
const std::string TooDeep = ": nested more than 32 levels deep: each part of a dotted key and each list or table "
                            "within another is a level, and a song needs three ([[render]], its table, its keys)";
// A stack of 1 MiB makes a reader that recurses with the depth of the text run out early, so the
// refusal has to come before any such descent.
constexpr rlim_t SmallStack = rlim_t{1} << 20;

// With [[ the list of tables is a level of its own, so the 32nd part, in column 65, is already too
// deep. In the row of a million faults, 349520 empty tables of three bytes and the ten around them
// make 1048570 bytes, just under the size limit, so the faults are what is tested and not the
// length.
INSTANTIATE_TEST_SUITE_P(
    HostileSongFiles, BadSong,
    ::testing::Values(
        BadSongCase{"DeepDottedKey", "a" + repeated(".a", 140000) + " = 1\n", "song.toml:1:65" + TooDeep},
        BadSongCase{"DeepTableHeader", "[" + repeated("a.", 140000) + "a]\n", "song.toml:1:66" + TooDeep},
        BadSongCase{"DeepHeaderOfAListOfTables", "[[" + repeated("a.", 140000) + "a]]\n", "song.toml:1:65" + TooDeep},
        BadSongCase{"DeepKeyOnASmallStack", "a" + repeated(".a", 20000) + " = 1\n", "song.toml:1:65" + TooDeep,
                    SmallStack},
        BadSongCase{"ListsAsDeepAsTheTomlReaderTakesOnASmallStack",
                    "a = " + repeated("[", 256) + repeated("]", 256) + "\n", "song.toml:1:36" + TooDeep, SmallStack},
        BadSongCase{"InlineTablesAsDeepAsTheTomlReaderTakesOnASmallStack",
                    "a = " + repeated("{b=", 255) + "1" + repeated("}", 255) + "\n", "song.toml:1:98" + TooDeep,
                    SmallStack},
        BadSongCase{"LetterAsAKey", "é = 1\n",
                    "song.toml:1:1: 'é' (U+00E9) cannot stand in a bare key, which takes only A-Z, a-z, 0-9, - and _: "
                    "put the key in quotes, as in \"é\""},
        BadSongCase{"GreekLetterAsAKey", "Ω = 1\n" + GoodRender,
                    "song.toml:1:1: 'Ω' (U+03A9) cannot stand in a bare key, which takes only A-Z, a-z, 0-9, - and _: "
                    "put the key in quotes, as in \"Ω\""},
        BadSongCase{"LetterAsATableName", "[é]\n",
                    "song.toml:1:2: 'é' (U+00E9) cannot stand in a bare key, which takes only A-Z, a-z, 0-9, - and _: "
                    "put the key in quotes, as in \"é\""},
        BadSongCase{"LetterAfterAValue", "x = 1 ü\n",
                    "song.toml:1:7: 'ü' (U+00FC) stands after a value, outside any string: a remark goes in a "
                    "comment, after #"},
        BadSongCase{"IdeographicFullStopAfterAValue", GoodRender + "mix = 0.07 。\n",
                    "song.toml:7:12: '。' (U+3002) stands after a value, outside any string: a remark goes in a "
                    "comment, after #"},
        BadSongCase{"LetterAfterABackslashThatEndsALine", "title = \"\"\"Ballade \\\n  Über\"\"\"\n" + GoodRender,
                    "song.toml:2:3: after a backslash that ends a line, the string must go on with a character of "
                    "ASCII: write 'Ü' (U+00DC) as its escape \\u00DC"},
        BadSongCase{"AMillionFaultsOneMessage", "render=[" + repeated("{},", 349520) + "]\n",
                    "song.toml:1:9: this render has no 'channel': the instrument, as in channel = 3", RLIM_INFINITY,
                    rlim_t{250000} << 10},
        BadSongCase{"DelQuotedByTheTomlReader", "title = tr\x7F\n" + GoodRender,
                    "song.toml:1:11: not valid TOML: Error while parsing boolean: expected 'true', saw 'tr\\x7F'"}),
    [](const ::testing::TestParamInfo<BadSongCase>& info) { return std::string(info.param.name); });

TEST_F(ExportRun, ASongThatCannotBeReadIsRefusedBeforeAnythingIsWritten)
{
    // A directory under the name of a song exists but cannot be read as a file, unlike the first
    // row, whose name leads nowhere.
    fs::create_directory(directory / "folder.toml");
    struct Unreadable {
        const char* song;
        const char* message;
    };
    const Unreadable cases[] = {
        {"missing.toml", "missing.toml:1:1: cannot read the song: No such file or directory\n"},
        {"folder.toml", "folder.toml:1:1: cannot read the song: Is a directory\n"},
    };
    for (const Unreadable& c : cases) {
        SCOPED_TRACE(c.song);
        const Finished run = runTool(in({"--song", c.song, "piece.wav"}));
        EXPECT_EQ(run.exitCode, 2);
        // The place is 1:1 in both rows, as there is no text to point into, and the reason is the
        // system's own wording.
        EXPECT_EQ(run.errors, c.message);
        EXPECT_EQ(names(), std::set<std::string>{"folder.toml"});
    }
}

// The song is never the output, whatever names or links lead to it: the
// run is refused before anything is rendered, and the song stays as it was.
// An output that is a link to the song is replaced itself, as any link is.
TEST_F(ExportRun, TheSongFileIsNeverTheOutput)
{
    // The song is stored under the name same.wav, which is valid as an OUTPUT too. Its extension
    // therefore gives no reason to refuse it, and only a check for the same file can.
    const std::string songText = renderWithSteps("\"C4 - - .\"");
    writeFile(directory / "same.wav", songText);
    fs::create_symlink("same.wav", directory / "song-link.toml");
    // A hard link has another name but is the same file, so comparing paths, even resolved ones,
    // would not find it out.
    fs::create_hard_link(directory / "same.wav", directory / "hard.wav");
    fs::create_symlink("same.wav", directory / "output-link.wav");
    struct SameFile {
        const char* what;
        std::vector<std::string> arguments;
        bool appendToTheSong; // standard output opened on the song, at its end
        std::string message;
    };
    const SameFile cases[] = {
        {"one name", {"--song", "same.wav", "same.wav"}, false,
         "wave-export: 'same.wav' is the song file 'same.wav' itself: the render would replace the song\n"},
        {"another path", {"--song", "./same.wav", "same.wav"}, false, "'same.wav' is the song file './same.wav'"},
        {"the song read through a link", {"--trim", "--song", "song-link.toml", "same.wav"}, false,
         "'same.wav' is the song file 'song-link.toml' itself"},
        {"a hard link", {"--song", "same.wav", "hard.wav"}, false, "'hard.wav' is the song file 'same.wav'"},
        {"standard output into the song", {"--song", "same.wav", "-"}, true,
         "wave-export: standard output is the song file 'same.wav' itself"},
    };
    // Taken with the song and its three links in place; a refused run must neither add a name nor
    // remove one.
    const std::set<std::string> before = names();
    for (const SameFile& c : cases) {
        SCOPED_TRACE(c.what);
        Launch how = in(c.arguments);
        // Opened for appending and without truncation, so that opening alone leaves the song as it
        // is. The tool gets a descriptor and no name here, and has to recognise the file by it.
        const int song = c.appendToTheSong ? open((directory / "same.wav").c_str(), O_WRONLY | O_APPEND) : -1;
        // The other rows pass -1 on, and runTool then gives them its pipe.
        how.standardOutput = song;
        const Finished run = runTool(how);
        if (song >= 0) {
            close(song);
        }
        EXPECT_EQ(run.exitCode, 2);
        // Some rows give just the part of the message that names the two files, so the text is
        // searched for and not compared as a whole.
        EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
        EXPECT_EQ(run.errors.find("SND_UNIT_NUM"), std::string::npos) << "refused before the render";
        EXPECT_EQ(names(), before);
        EXPECT_TRUE(readText(directory / "same.wav") == songText) << "the song was changed";
        // Writes the song again so that a row that damaged it does not make the following rows
        // fail as well.
        writeFile(directory / "same.wav", songText);
    }

    // The output is a link to the song, which is allowed: the link itself becomes the sound file.
    const Finished run = runTool(in({"--trim", "--song", "same.wav", "output-link.wav"}));
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    // The entry is checked without following it, since a link left in place would also lead to a
    // regular file, the song.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(directory / "output-link.wav")));
    EXPECT_TRUE(readText(directory / "same.wav") == songText) << "the song was changed";
}

} // namespace
