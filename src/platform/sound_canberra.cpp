#include "sound_canberra.h"

#include <canberra.h>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace keldo::platform {

namespace {

// One sound at a time, as the original playback had it: a new one replaces
// the one still playing.
constexpr uint32_t kSoundId = 1;
// The freedesktop sound theme's name of the default event sound.
constexpr char kDefaultEventSound[] = "bell";

bool soundSystemFailure(int error) {
    switch (error) {
    case CA_ERROR_NODRIVER:
    case CA_ERROR_SYSTEM:
    case CA_ERROR_OOM:
    case CA_ERROR_STATE:
    case CA_ERROR_IO:
    case CA_ERROR_INTERNAL:
    case CA_ERROR_FORKED:
    case CA_ERROR_DISCONNECTED:
        return true;
    default:
        return false;
    }
}

[[noreturn]] void fail(const char* what, int error) {
    throw SoundError(std::string(what) + ": " + ca_strerror(error));
}

} // namespace

struct CanberraSoundPlayer::Context {
    ca_context* ca = nullptr;
    ~Context() {
        if (ca)
            ca_context_destroy(ca);
    }
};

CanberraSoundPlayer::CanberraSoundPlayer() = default;
CanberraSoundPlayer::~CanberraSoundPlayer() = default;

void CanberraSoundPlayer::playAsync(const std::string& file) {
    if (!context_) {
        auto context = std::make_unique<Context>();
        if (int r = ca_context_create(&context->ca); r != CA_SUCCESS)
            fail("ca_context_create", r);
        ca_context_change_props(context->ca, CA_PROP_APPLICATION_NAME, "Cronalto", nullptr);
        if (int r = ca_context_open(context->ca); r != CA_SUCCESS)
            fail("ca_context_open", r);
        context_ = std::move(context);
    }
    ca_context_cancel(context_->ca, kSoundId);
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(file, ec);
    // libcanberra says "not found" both for a missing file and for a missing
    // sound device: a file that is there tells the two apart.
    const bool present = !ec && std::ifstream(path, std::ios::binary).good();
    if (present) {
        const int r = ca_context_play(context_->ca, kSoundId, CA_PROP_MEDIA_FILENAME, path.c_str(),
                                      CA_PROP_CANBERRA_CACHE_CONTROL, "never", nullptr);
        if (r == CA_SUCCESS || r == CA_ERROR_DISABLED)
            return;
        if (r == CA_ERROR_NOTFOUND || soundSystemFailure(r))
            fail("ca_context_play", r);
    }
    // The file is missing or no sound: the default event sound, as the
    // original playback gave.
    const int r =
        ca_context_play(context_->ca, kSoundId, CA_PROP_EVENT_ID, kDefaultEventSound, nullptr);
    if (soundSystemFailure(r))
        fail("ca_context_play", r);
}

} // namespace keldo::platform
