#include "export/encoded_sound.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/descriptor_io.h"
#include "export/flac_title.h"
#include "export/wav_writing.h"
#include "face/wave.h"

namespace {

// A file on a descriptor, for the encoder to write and seek in, that keeps
// the system's error of the first write that fails (a full disk, a size
// limit), to report in the system's own words.
struct DescriptorFile {
    int descriptor;
    int error;
};

DescriptorFile& descriptorOf(void* user)
{
    return *static_cast<DescriptorFile*>(user);
}

sf_count_t descriptorLength(void* user)
{
    struct stat status{};
    return fstat(descriptorOf(user).descriptor, &status) == 0 ? status.st_size : -1;
}

sf_count_t descriptorSeek(sf_count_t offset, int whence, void* user)
{
    return lseek(descriptorOf(user).descriptor, offset, whence);
}

sf_count_t descriptorTell(void* user)
{
    return lseek(descriptorOf(user).descriptor, 0, SEEK_CUR);
}

sf_count_t descriptorRead(void* destination, sf_count_t count, void* user)
{
    int error = 0;
    return static_cast<sf_count_t>(
        readBytes(descriptorOf(user).descriptor, destination, static_cast<std::size_t>(count), error));
}

sf_count_t descriptorWrite(const void* source, sf_count_t count, void* user)
{
    DescriptorFile& file = descriptorOf(user);
    int error = 0;
    const std::size_t written = writeBytes(file.descriptor, source, static_cast<std::size_t>(count), error);
    if (file.error == 0) {
        file.error = error;
    }
    return static_cast<sf_count_t>(written);
}

// FLAC through the sound-file library, 16-bit stereo at the piece's rate.
SF_INFO describeFlac()
{
    SF_INFO info{};
    info.samplerate = SND_SAMPLE_RATE;
    info.channels = SND_CHANNELS;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    return info;
}

// The title goes into the file's Vorbis comment, which the encoder writes
// with the header before the first frame. False, with `problem` set, when
// the encoder does not take it.
bool nameFlac(SNDFILE* sound, std::string_view title, std::string& problem)
{
    const std::string name = flacTitleOf(title).text;
    if (!name.empty() && sf_set_string(sound, SF_STR_TITLE, name.c_str()) != 0) {
        problem = "the encoder does not take the title: " + std::string(sf_strerror(sound));
        return false;
    }
    return true;
}

// Names the frames, writes them to a freshly opened encoder and closes it,
// so that the file is complete; false, with `problem` set, when any of it
// fails. The encoder is closed whatever fails.
bool writeAndClose(SNDFILE* sound, const std::int16_t* words, std::int32_t frames, std::string_view title,
                   std::string& problem)
{
    if (sound == nullptr) {
        problem = sf_strerror(nullptr);
        return false;
    }
    bool complete = nameFlac(sound, title, problem);
    // The encoder writes a FLAC's header only with its first frames; a file
    // of none (a silent song trimmed) would be left empty, which no reader
    // takes. Its header is written now instead: an empty stream.
    if (complete && frames == 0 && sf_command(sound, SFC_UPDATE_HEADER_NOW, nullptr, 0) != 0) {
        problem = sf_strerror(sound);
        complete = false;
    }
    if (complete && sf_writef_short(sound, words, frames) != frames) {
        problem = sf_strerror(sound);
        complete = false;
    }
    if (sf_close(sound) != 0 && complete) {
        problem = "the encoder could not finish the file";
        complete = false;
    }
    return complete;
}

bool writeFlac(int descriptor, const std::int16_t* words, std::int32_t frames, std::string_view title,
               std::string& problem)
{
    DescriptorFile file{descriptor, 0};
    SF_VIRTUAL_IO io{descriptorLength, descriptorSeek, descriptorRead, descriptorWrite, descriptorTell};
    SF_INFO info = describeFlac();
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (writeAndClose(sound, words, frames, title, problem)) {
        return true;
    }
    if (file.error != 0) {
        problem = std::strerror(file.error);
    }
    return false;
}

} // namespace

const bool FlacEncoderAvailable = true;

bool writeSoundFile(int descriptor, const std::int16_t* words, std::int32_t frames, SoundContainer container,
                    std::string_view title, std::string& problem)
{
    return container == SoundContainer::Flac ? writeFlac(descriptor, words, frames, title, problem)
                                             : writeWav(descriptor, words, frames, title, problem);
}
