#include "export/encoded_sound.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "driver/sound_constants.h"
#include "export/output_file.h"

namespace {

// A growable file in memory that the encoder may seek in, as it does to
// finish a header or a stream description once the length is known.
struct MemoryFile {
    std::vector<unsigned char>* bytes;
    sf_count_t position;
    /// Set when the image could not grow. No exception may pass through the
    /// encoder, which is C, so the write only comes up short; the failure is
    /// thrown once the encoder has returned.
    bool outOfMemory;
};

MemoryFile& fileOf(void* user)
{
    return *static_cast<MemoryFile*>(user);
}

sf_count_t memoryLength(void* user)
{
    return static_cast<sf_count_t>(fileOf(user).bytes->size());
}

sf_count_t memorySeek(sf_count_t offset, int whence, void* user)
{
    MemoryFile& file = fileOf(user);
    sf_count_t base = 0;
    if (whence == SEEK_CUR) {
        base = file.position;
    } else if (whence == SEEK_END) {
        base = memoryLength(user);
    }
    if (base + offset < 0) {
        return -1;
    }
    file.position = base + offset;
    return file.position;
}

sf_count_t memoryRead(void* destination, sf_count_t count, void* user)
{
    MemoryFile& file = fileOf(user);
    const sf_count_t available = std::max<sf_count_t>(0, memoryLength(user) - file.position);
    const sf_count_t taken = std::min(count, available);
    if (taken > 0) {
        std::memcpy(destination, file.bytes->data() + file.position, static_cast<std::size_t>(taken));
        file.position += taken;
    }
    return taken;
}

sf_count_t memoryWrite(const void* source, sf_count_t count, void* user)
{
    MemoryFile& file = fileOf(user);
    const auto end = static_cast<std::size_t>(file.position + count);
    if (end > file.bytes->size()) {
        try {
            file.bytes->resize(end);
        } catch (const std::bad_alloc&) {
            file.outOfMemory = true;
            return 0;
        }
    }
    std::memcpy(file.bytes->data() + file.position, source, static_cast<std::size_t>(count));
    file.position += count;
    return count;
}

sf_count_t memoryTell(void* user)
{
    return fileOf(user).position;
}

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
    sf_count_t done = 0;
    while (done < count) {
        const ssize_t got = read(descriptorOf(user).descriptor, static_cast<char*>(destination) + done,
                                 static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += got;
    }
    return done;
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

int formatCode(SoundContainer container)
{
    const int major = container == SoundContainer::Flac ? SF_FORMAT_FLAC : SF_FORMAT_WAV;
    return major | SF_FORMAT_PCM_16;
}

SF_INFO describeSound(SoundContainer container)
{
    SF_INFO info{};
    info.samplerate = SND_SAMPLE_RATE;
    info.channels = 2;
    info.format = formatCode(container);
    return info;
}

// Writes the frames to a freshly opened encoder and closes it, so that the
// file is complete; false, with `problem` set, when any of it fails.
bool writeAndClose(SNDFILE* sound, const std::int16_t* words, std::int32_t frames, std::string& problem)
{
    if (sound == nullptr) {
        problem = sf_strerror(nullptr);
        return false;
    }
    // The encoder writes a FLAC's header only with its first frames; a file
    // of none (a silent song trimmed) would be left empty, which no reader
    // takes. Its header is written now instead: an empty stream.
    if (frames == 0) {
        sf_command(sound, SFC_UPDATE_HEADER_NOW, nullptr, 0);
    }
    const sf_count_t written = sf_writef_short(sound, words, frames);
    bool complete = written == frames;
    if (!complete) {
        problem = sf_strerror(sound);
    }
    if (sf_close(sound) != 0 && complete) {
        problem = "the encoder could not finish the file";
        complete = false;
    }
    return complete;
}

} // namespace

bool encodeSound(const std::int16_t* words, std::int32_t frames, SoundContainer container,
                 std::vector<unsigned char>& image, std::string& problem)
{
    image.clear();
    // The samples, a header and a little room: one allocation for the WAV.
    image.reserve(4 * static_cast<std::size_t>(frames) + 4096);
    MemoryFile file{&image, 0, false};
    SF_VIRTUAL_IO io{memoryLength, memorySeek, memoryRead, memoryWrite, memoryTell};
    SF_INFO info = describeSound(container);
    const bool complete = writeAndClose(sf_open_virtual(&io, SFM_WRITE, &info, &file), words, frames, problem);
    if (file.outOfMemory) {
        throw std::bad_alloc();
    }
    return complete;
}

bool writeSoundFile(int descriptor, const std::int16_t* words, std::int32_t frames, SoundContainer container,
                    std::string& problem)
{
    DescriptorFile file{descriptor, 0};
    SF_VIRTUAL_IO io{descriptorLength, descriptorSeek, descriptorRead, descriptorWrite, descriptorTell};
    SF_INFO info = describeSound(container);
    if (writeAndClose(sf_open_virtual(&io, SFM_WRITE, &info, &file), words, frames, problem)) {
        return true;
    }
    if (file.error != 0) {
        problem = std::strerror(file.error);
    }
    return false;
}
