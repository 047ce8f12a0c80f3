// WAV reading and writing, the WAV microphone and the WAV headphones.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "headset/WavFileSink.h"
#include "headset/WavFileSource.h"
#include "audiofile/WavReader.h"
#include "audiofile/WavWriter.h"

namespace headset::softheadset {
namespace {

using audiofile::WavAudio;
using audiofile::WavReader;
using audiofile::WavWriter;

// Each test gets its own folder, removed afterwards, so no file is shared between tests or between
// runs.
class WavFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name both go into the folder name, so two test binaries
        // running at once, or two tests in one binary, never write to the same place.
        dir_ = std::filesystem::temp_directory_path() /
               ("headset-wav-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Reads the whole file as bytes. When the file cannot be opened, the stream yields nothing and
    // the vector is empty.
    static std::vector<uint8_t> bytesOf(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void writeBytes(const std::string& p, const std::vector<uint8_t>& b) {
        // The temporary ofstream is closed at the end of this statement, so the file is complete
        // before the reader opens it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), b.size());
    }
    // A valid file of `frames` frames of a counting signal.
    std::string makeWav(const char* name, uint32_t rate, uint16_t channels, uint32_t frames) {
        // EXPECT is used rather than ASSERT because gtest's ASSERT macros can only be used in
        // functions returning void.
        WavWriter w;
        EXPECT_TRUE(w.open(path(name), rate, channels)) << w.error();
        std::vector<int16_t> s(size_t{frames} * channels);
        // Sample i is i*7 - 1000, cut to 16 bits. For example, sample 1 is -993, which the
        // extra-chunk test checks.
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 7 - 1000);
        EXPECT_TRUE(w.write(s.data(), frames));
        EXPECT_TRUE(w.close());
        return path(name);
    }

    std::filesystem::path dir_;
};

TEST_F(WavFiles, RoundTripKeepsEverySample) {
    const struct {
        uint32_t rate;
        uint16_t channels;
        uint32_t frames;
    } cases[] = {{48000, 2, 4800}, {44100, 1, 1}, {96000, 6, 333}, {22050, 2, 0}};
    for (const auto& c : cases) {
        WavWriter w;
        ASSERT_TRUE(w.open(path("rt.wav"), c.rate, c.channels));
        std::vector<int16_t> s(size_t{c.frames} * c.channels);
        // Only the low 16 bits of the product are kept, so the samples jump across the whole int16
        // range and take both signs, which a slow ramp would not test.
        for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(i * 2654435761u);
        ASSERT_TRUE(w.write(s.data(), c.frames));
        ASSERT_TRUE(w.close());
        // The writer emits a bare 44-byte header and no other chunk. For example, 4800 stereo
        // frames give 9600 samples, which is 44 + 19200 = 19244 bytes, and zero frames give
        // exactly 44 bytes.
        EXPECT_EQ(bytesOf(path("rt.wav")).size(), 44 + s.size() * 2);
        WavAudio a;
        std::string error;
        ASSERT_TRUE(WavReader::readFile(path("rt.wav"), a, error)) << error;
        EXPECT_EQ(a.sampleRate, c.rate);
        EXPECT_EQ(a.channels, c.channels);
        EXPECT_EQ(a.samples, s);
    }
}

TEST_F(WavFiles, DamagedOrUnsupportedHeadersAreRefusedWithTheReason) {
    const std::vector<uint8_t> good = bytesOf(makeWav("good.wav", 48000, 2, 100));
    // Both helpers write little-endian, low byte first, and put32 is two put16 calls.
    auto put16 = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        b[at] = uint8_t(v);
        b[at + 1] = uint8_t(v >> 8);
    };
    auto put32 = [&](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        put16(b, at, v & 0xFFFF);
        put16(b, at + 2, v >> 16);
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reasonContains;
    };
    // The offsets follow the canonical 44-byte header of the 100-frame stereo file: 4 is the RIFF
    // size, 16 the fmt size, 20 the format tag, 22 channels, 24 rate, 28 byte rate, 32 block
    // align, 34 bits, 36 the data id and 40 the data size. In the partial-frame case, the RIFF
    // size and file length are fixed up to 399 data bytes, so only the 399-is-not-a-multiple-of-4
    // check can fail.
    const Case cases[] = {
        {"empty file", [](auto& b) { b.clear(); }, "too short"},
        {"not RIFF", [](auto& b) { b[0] = 'X'; }, "RIFF"},
        {"not WAVE", [](auto& b) { b[8] = 'A'; }, "WAVE"},
        {"RIFF longer than file", [&](auto& b) { put32(b, 4, 100000); }, "truncated"},
        {"file cut inside data", [](auto& b) { b.resize(b.size() - 10); }, "truncated"},
        {"fmt too short", [&](auto& b) { put32(b, 16, 12); }, "'fmt '"},
        {"fmt runs past end", [&](auto& b) { put32(b, 16, 0x7FFFFFF0); }, "past the end"},
        {"compressed format", [&](auto& b) { put16(b, 20, 3); }, "not PCM"},
        {"24-bit", [&](auto& b) { put16(b, 34, 24); }, "16-bit"},
        {"no channels", [&](auto& b) { put16(b, 22, 0); }, "channel count"},
        {"silly rate", [&](auto& b) { put32(b, 24, 7); }, "sample rate"},
        {"block align", [&](auto& b) { put16(b, 32, 3); }, "block align"},
        {"byte rate", [&](auto& b) { put32(b, 28, 12345); }, "byte rate"},
        {"data partial frame", [&](auto& b) { put32(b, 40, 399); put32(b, 4, 36 + 399); b.resize(44 + 399); }, "whole number"},
        {"no data chunk", [&](auto& b) { b[36] = 'l'; }, "no 'data'"},
        {"data before fmt", [&](auto& b) { b[12] = 'j'; b[13] = 'u'; b[14] = 'n'; b[15] = 'k'; }, "before the 'fmt '"},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the damage never accumulates across cases.
        std::vector<uint8_t> b = good;
        c.damage(b);
        writeBytes(path("bad.wav"), b);
        WavAudio a;
        // The sentinel shows that readFile writes nothing into its output when it refuses a file.
        a.sampleRate = 1234; // untouched on failure
        std::string error;
        EXPECT_FALSE(WavReader::readFile(path("bad.wav"), a, error)) << c.what;
        EXPECT_NE(error.find(c.reasonContains), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find("bad.wav"), std::string::npos) << "the reason names the file";
        EXPECT_EQ(a.sampleRate, 1234u);
        EXPECT_TRUE(a.samples.empty());
    }
    std::string error;
    WavAudio a;
    // A file that does not exist is refused too, and the reason still names the path.
    EXPECT_FALSE(WavReader::readFile(path("absent.wav"), a, error));
    EXPECT_NE(error.find("absent.wav"), std::string::npos);
}

TEST_F(WavFiles, ExtraChunksAndTheExtensibleFormatAreRead) {
    std::vector<uint8_t> b = bytesOf(makeWav("x.wav", 44100, 1, 5));
    // Insert an odd-sized "LIST" chunk (with its pad byte) between fmt and data.
    const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 36 is just past the 16-byte fmt chunk. The LIST chunk declares 3 bytes plus a zero
    // pad byte, so the reader must skip 4 bytes to reach data.
    b.insert(b.begin() + 36, list.begin(), list.end());
    // The RIFF size is the file length minus its own 8-byte id and size field, rewritten
    // little-endian to match the longer file.
    const uint32_t riff = static_cast<uint32_t>(b.size() - 8);
    for (int i = 0; i < 4; ++i) b[4 + i] = uint8_t(riff >> (8 * i));
    writeBytes(path("x.wav"), b);
    WavAudio a;
    std::string error;
    ASSERT_TRUE(WavReader::readFile(path("x.wav"), a, error)) << error;
    EXPECT_EQ(a.frameCount(), 5u);
    EXPECT_EQ(a.samples[1], 7 - 1000);

    // WAVE_FORMAT_EXTENSIBLE with the PCM sub-format, 2 channels, 2 frames.
    std::vector<uint8_t> x = {'R', 'I', 'F', 'F', 68, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 40, 0, 0, 0,
                              0xFE, 0xFF, 2, 0, 0x80, 0xBB, 0, 0, 0x00, 0xEE, 2, 0, 4, 0, 16, 0, 22, 0, 16, 0,
                              3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71,
                              'd', 'a', 't', 'a', 8, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0xFF, 0xFF};
    // Guards the hand-typed byte list: one dropped or doubled byte would shift every later field.
    ASSERT_EQ(x.size(), 76u);
    writeBytes(path("ext.wav"), x);
    ASSERT_TRUE(WavReader::readFile(path("ext.wav"), a, error)) << error;
    EXPECT_EQ(a.sampleRate, 48000u);
    EXPECT_EQ(a.samples, (std::vector<int16_t>{1, 2, 3, -1}));
    // Only this byte changes and every other field stays valid, so the refusal can only come from
    // the sub-format check.
    x[44] = 3; // IEEE float sub-format
    writeBytes(path("ext.wav"), x);
    EXPECT_FALSE(WavReader::readFile(path("ext.wav"), a, error));
    EXPECT_NE(error.find("sub-format"), std::string::npos) << error;
}

TEST_F(WavFiles, AWriterKilledAfterAHeaderUpdateLeavesAReadableFile) {
    WavWriter w;
    ASSERT_TRUE(w.open(path("live.wav"), 48000, 2));
    std::vector<int16_t> s(2 * 480, 5);
    ASSERT_TRUE(w.write(s.data(), 480));
    // Writes the current lengths into the header while the file stays open for more frames.
    ASSERT_TRUE(w.finalizeHeader());
    ASSERT_TRUE(w.write(s.data(), 100)); // written after the last header update
    // Read while the writer is still open, as after a kill.
    WavAudio a;
    std::string error;
    ASSERT_TRUE(WavReader::readFile(path("live.wav"), a, error)) << error;
    // The reader trusts the header's data size, so the 100 frames on disk past it are ignored.
    EXPECT_EQ(a.frameCount(), 480u) << "what the header vouches for";
    ASSERT_TRUE(w.close());
    ASSERT_TRUE(WavReader::readFile(path("live.wav"), a, error)) << error;
    // close rewrites the header to 480 + 100 = 580 frames.
    EXPECT_EQ(a.frameCount(), 580u);
    WavWriter bad;
    // Opening in a directory that does not exist fails, and error() carries the reason.
    EXPECT_FALSE(bad.open(path("no/such/dir/x.wav"), 48000, 2));
    EXPECT_FALSE(bad.error().empty());
}

TEST_F(WavFiles, WavSourceLoopsAndFitsChannelsAndRate) {
    std::string error;
    EXPECT_EQ(WavFileSource::open(path("missing.wav"), error), nullptr);
    EXPECT_NE(error.find("missing.wav"), std::string::npos);
    // A file with no frames is refused as well, since there would be nothing to loop.
    EXPECT_EQ(WavFileSource::open(makeWav("empty.wav", 48000, 1, 0), error), nullptr);
    EXPECT_NE(error.find("no audio"), std::string::npos);

    // Mono file at the stream's rate into a stereo microphone: both channels, looping.
    WavWriter w;
    ASSERT_TRUE(w.open(path("mono.wav"), 48000, 1));
    const int16_t mono[] = {100, 200, 300};
    ASSERT_TRUE(w.write(mono, 3));
    ASSERT_TRUE(w.close());
    auto src = WavFileSource::open(path("mono.wav"), error);
    ASSERT_NE(src, nullptr) << error;
    int16_t out[14];
    // Asks for 7 frames of 2 channels at 48 kHz. The 3 mono frames repeat, so frame 3 wraps back
    // to 100, and each mono value fills both channels, giving 14 samples.
    src->render(out, 7, 2, 48000);
    EXPECT_EQ(std::vector<int16_t>(out, out + 14),
              (std::vector<int16_t>{100, 100, 200, 200, 300, 300, 100, 100, 200, 200, 300, 300, 100, 100}));

    // Stereo file into a mono microphone: the average.
    ASSERT_TRUE(w.open(path("stereo.wav"), 48000, 2));
    const int16_t stereo[] = {1000, -1000, 300, 101};
    ASSERT_TRUE(w.write(stereo, 2));
    ASSERT_TRUE(w.close());
    src = WavFileSource::open(path("stereo.wav"), error);
    ASSERT_NE(src, nullptr) << error;
    // Frame 0 is (1000 + -1000) / 2 = 0. Frame 1 is (300 + 101) / 2 = 200.5, which comes out as
    // 200.
    src->render(out, 2, 1, 48000);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 200);

    // A 24 kHz file played at 48 kHz: every other output frame lies halfway between two.
    ASSERT_TRUE(w.open(path("slow.wav"), 24000, 1));
    const int16_t slow[] = {0, 1000, 3000, 1000};
    ASSERT_TRUE(w.write(slow, 4));
    ASSERT_TRUE(w.close());
    src = WavFileSource::open(path("slow.wav"), error);
    ASSERT_NE(src, nullptr) << error;
    // Output frame k reads input position k/2. Odd k lie between two inputs: k=3 is between 1000
    // and 3000, giving 2000, and k=7 is between 1000 and the wrapped 0, giving 500. k=8 is input 0
    // again.
    src->render(out, 9, 1, 48000);
    EXPECT_EQ(std::vector<int16_t>(out, out + 9), (std::vector<int16_t>{0, 500, 1000, 2000, 3000, 2000, 1000, 500, 0}));
}

TEST_F(WavFiles, WavSinkFollowsTheRateAndStartsANewFileWhenItChanges) {
    std::string error;
    auto sink = WavFileSink::open(path("hp.wav"), error);
    ASSERT_NE(sink, nullptr) << error;
    std::vector<int16_t> packet(2 * 96);
    for (size_t i = 0; i < packet.size(); ++i) packet[i] = static_cast<int16_t>(i);
    // Nine 44-frame packets and one 45-frame packet make 441 frames at 44.1 kHz.
    for (int i = 0; i < 10; ++i) sink->write(packet.data(), i == 9 ? 45 : 44, 44100);
    // The 44 silent frames bring the first file to 485 frames, and the first silent sample is at
    // index 2*441.
    sink->missing(44, 44100); // a frame the host left empty: silence keeps the timing
    // The new rate closes the 44.1 kHz file and starts the second segment.
    sink->write(packet.data(), 96, 96000);
    EXPECT_TRUE(sink->close());
    EXPECT_TRUE(sink->error().empty());
    const auto segments = sink->segmentPaths();
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_EQ(segments[1], path("hp.2.wav"));

    WavAudio a;
    ASSERT_TRUE(WavReader::readFile(segments[0], a, error)) << error;
    EXPECT_EQ(a.sampleRate, 44100u);
    EXPECT_EQ(a.channels, 2);
    EXPECT_EQ(a.frameCount(), 441u + 44);
    EXPECT_EQ(a.samples[2 * 441], 0);
    // The first packet's samples keep their values, so sample 3 is 3.
    EXPECT_EQ(a.samples[3], 3);
    ASSERT_TRUE(WavReader::readFile(segments[1], a, error)) << error;
    EXPECT_EQ(a.sampleRate, 96000u);
    EXPECT_EQ(a.frameCount(), 96u);

    // A full file is closed and recording goes on in the next one; no packet is split or lost.
    auto small = WavFileSink::open(path("small.wav"), error, 100);
    ASSERT_NE(small, nullptr) << error;
    for (int i = 0; i < 3; ++i) small->write(packet.data(), 48, 48000);
    small.reset(); // destruction finalises the last file
    ASSERT_TRUE(WavReader::readFile(path("small.wav"), a, error)) << error;
    EXPECT_EQ(a.frameCount(), 96u);
    ASSERT_TRUE(WavReader::readFile(path("small.2.wav"), a, error)) << error;
    EXPECT_EQ(a.frameCount(), 48u);
    // The second file starts at the beginning of the third packet, so sample 5 is packet sample 5.
    EXPECT_EQ(a.samples[5], 5);

    EXPECT_EQ(WavFileSink::open(path("nowhere/hp.wav"), error), nullptr);
    // When the folder is missing, the sink is refused and the reason names the folder.
    EXPECT_NE(error.find("nowhere"), std::string::npos);
}

} // namespace
} // namespace headset::softheadset
