#pragma once

// The real sound player: libcanberra, through the desktop's sound server.

#include "sound.h"

#include <memory>

namespace keldo::platform {

class CanberraSoundPlayer final : public SoundPlayer {
public:
    CanberraSoundPlayer();
    ~CanberraSoundPlayer() override;
    CanberraSoundPlayer(const CanberraSoundPlayer&) = delete;
    CanberraSoundPlayer& operator=(const CanberraSoundPlayer&) = delete;

    void playAsync(const std::string& file) override;

private:
    struct Context;
    // Made on the first sound, so that a program that plays none never
    // connects to the sound server; kept, since asynchronous sounds play on it.
    std::unique_ptr<Context> context_;
};

} // namespace keldo::platform
