// A libretro core loaded as a frontend loads it, for the frontends of the tests and benchmarks:
// the shared object opened, the frontend's callbacks handed to it (and a silent audio of its
// own) and retro_init called; the game loaded by loadGame. When it goes, the game is unloaded,
// retro_deinit called and the object closed. A core that cannot be opened, or lacks an entry
// point asked of it, throws std::runtime_error saying so.
#pragma once

#include <dlfcn.h>
#include <libretro.h>
#include <stdexcept>
#include <string>
#include <string_view>

namespace test {

struct FrontendCallbacks {
    retro_environment_t environment;
    retro_video_refresh_t video;
    retro_input_poll_t poll;
    retro_input_state_t input;
};

class LoadedCore {
  public:
    LoadedCore(const std::string &path, const FrontendCallbacks &callbacks)
        : path_(path), core_(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (core_ == nullptr) {
            throw std::runtime_error(dlerror());
        }
        try {
            // Looked up first: going away must not find one missing.
            unload_ = entry<void (*)()>("retro_unload_game");
            deinit_ = entry<void (*)()>("retro_deinit");
            entry<void (*)(retro_environment_t)>("retro_set_environment")(callbacks.environment);
            entry<void (*)(retro_video_refresh_t)>("retro_set_video_refresh")(callbacks.video);
            entry<void (*)(retro_input_poll_t)>("retro_set_input_poll")(callbacks.poll);
            entry<void (*)(retro_input_state_t)>("retro_set_input_state")(callbacks.input);
            entry<void (*)(retro_audio_sample_t)>("retro_set_audio_sample")(
                [](int16_t, int16_t) {});
            entry<void (*)(retro_audio_sample_batch_t)>("retro_set_audio_sample_batch")(
                [](const int16_t *, size_t frames) { return frames; });
            entry<void (*)()>("retro_init")();
        } catch (...) {
            dlclose(core_);
            throw;
        }
    }
    ~LoadedCore() {
        if (loaded_) {
            unload_();
        }
        deinit_();
        dlclose(core_);
    }
    LoadedCore(const LoadedCore &) = delete;
    LoadedCore &operator=(const LoadedCore &) = delete;

    template <typename Function> Function entry(const char *name) const {
        void *found = dlsym(core_, name);
        if (found == nullptr) {
            throw std::runtime_error(path_ + ": not a libretro core (no " + name + ")");
        }
        return reinterpret_cast<Function>(found);
    }

    bool loadGame(const retro_game_info *game) {
        loaded_ = entry<bool (*)(const retro_game_info *)>("retro_load_game")(game);
        return loaded_;
    }
    void run() const { entry<void (*)()>("retro_run")(); }
    std::string state() const {
        std::string bytes(entry<size_t (*)()>("retro_serialize_size")(), '\0');
        if (!entry<bool (*)(void *, size_t)>("retro_serialize")(bytes.data(), bytes.size())) {
            throw std::runtime_error(path_ + ": retro_serialize failed");
        }
        return bytes;
    }
    bool restore(std::string_view bytes) const {
        return entry<bool (*)(const void *, size_t)>("retro_unserialize")(bytes.data(),
                                                                          bytes.size());
    }

  private:
    std::string path_;
    void *core_;
    void (*unload_)() = nullptr;
    void (*deinit_)() = nullptr;
    bool loaded_ = false;
};

} // namespace test
