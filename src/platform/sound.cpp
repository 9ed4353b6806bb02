/*
 * Keeps the process-wide current player as a plain pointer and falls back to a file-local silent
 * player. RecordingSoundPlayer installs itself on construction and puts back the previous player
 * on destruction.
 */
#include "sound.h"

namespace keldo::platform {

namespace {

class SilentPlayer final : public SoundPlayer {
public:
    void playAsync(const std::string&) override {}
};

// The silent player lives for the whole program, so current() always has a valid reference to
// return.
SilentPlayer silent;
SoundPlayer* currentPlayer = nullptr;

} // namespace

SoundPlayer::~SoundPlayer() = default;

SoundPlayer& SoundPlayer::current() {
    return currentPlayer ? *currentPlayer : silent;
}

void SoundPlayer::setCurrent(SoundPlayer* player) {
    currentPlayer = player;
}

RecordingSoundPlayer::RecordingSoundPlayer(bool install) : installed_(install) {
    if (installed_) {
        previous_ = currentPlayer;
        setCurrent(this);
    }
}

RecordingSoundPlayer::~RecordingSoundPlayer() {
    // The previous player is restored only if this one is still current, so a player installed
    // later is left in place.
    if (installed_ && currentPlayer == this)
        setCurrent(previous_);
}

void RecordingSoundPlayer::playAsync(const std::string& file) {
    ++calls;
    // The call is counted before the check, so a failing call still counts. For example,
    // failOnCall 2 with failFromThen makes call 1 succeed and calls 2 and 3 throw.
    if (failOnCall != 0 && (calls == failOnCall || (failFromThen && calls > failOnCall)))
        throw SoundError("simulated sound system failure");
    played.push_back(file);
}

} // namespace keldo::platform
