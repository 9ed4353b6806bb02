#pragma once

// Simple sound playback, as the product's sound test buttons use it: start a
// sound file and return at once; a file that cannot be played gives the
// desktop's default event sound instead. The real player (sound_canberra.h)
// is installed by the program; tests install a RecordingSoundPlayer, so no
// test needs a sound device.
//
// Usage: keldo::platform::SoundPlayer::current().playAsync("/x/registrado.wav");

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace keldo::platform {

// The sound system itself failed (no sound server, no device), as opposed to
// a file that cannot be played.
class SoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SoundPlayer {
public:
    virtual ~SoundPlayer();
    // Starts playing the native file and returns without waiting for it to
    // end; a later call may cut an earlier sound short. A file that is
    // missing or not a sound plays the default event sound. Throws SoundError
    // when the sound system cannot be reached.
    virtual void playAsync(const std::string& file) = 0;

    // The player installed last; without one, a player that plays nothing, so
    // that a program part that never installed one stays silent rather than
    // failing.
    static SoundPlayer& current();
    // nullptr restores the silent player. The caller keeps ownership.
    static void setCurrent(SoundPlayer* player);
};

// The test player: records every file asked for, and throws SoundError on a
// chosen call, as the sound system failing would.
//
//   RecordingSoundPlayer sound; // installs itself until destroyed
//   sound.failOnCall = 1;       // the first call fails
class RecordingSoundPlayer final : public SoundPlayer {
public:
    explicit RecordingSoundPlayer(bool install = true);
    ~RecordingSoundPlayer() override;
    RecordingSoundPlayer(const RecordingSoundPlayer&) = delete;
    RecordingSoundPlayer& operator=(const RecordingSoundPlayer&) = delete;

    void playAsync(const std::string& file) override;

    std::vector<std::string> played; // files of the calls that did not fail
    std::size_t calls = 0;
    // 1-based number of the call that throws; 0 = none. failFromThen makes
    // every later call throw too.
    std::size_t failOnCall = 0;
    bool failFromThen = false;

private:
    bool installed_;
    SoundPlayer* previous_ = nullptr;
};

} // namespace keldo::platform
