#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>

#include "images/ProofImages.h"
#include "shell/Globals.h"

// Holds each restore started while it lives on its worker, before the settings file
// is read (as a slow disk would), until Release.
class SettingsReadHeld {
public:
    SettingsReadHeld()
    {
        G().Images.SetBeforeSettingsRead([gate = gate_] {
            std::unique_lock lock(gate->mutex);
            gate->opened.wait(lock, [&] { return gate->open; });
        });
    }
    ~SettingsReadHeld()
    {
        Release();
        G().Images.SetBeforeSettingsRead({});
    }
    void Release()
    {
        {
            const std::lock_guard lock(gate_->mutex);
            gate_->open = true;
        }
        gate_->opened.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};
