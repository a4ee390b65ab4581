#pragma once
// The program's windows over the real engine (silent), with every text the player asked it
// to show noted.

#include "ForwardingEngine.h"
#include "TestSupport.h"
#include "player/Player.h"

#include <QStringList>
#include <memory>

namespace kes::test {

struct NotingEngine : ForwardingEngine {
    NotingEngine() : ForwardingEngine(silentMpv()) {}
    QStringList texts;
    void showText(const QString& text, int ms) override {
        texts << text;
        inner.showText(text, ms);
    }
};

struct Windows {
    NotingEngine* engine = nullptr;
    std::unique_ptr<Harness> h;
    Windows() {
        h = std::make_unique<Harness>([this]() -> std::unique_ptr<MediaEngine> {
            auto e = std::make_unique<NotingEngine>();
            engine = e.get();
            return e;
        });
        h->form1();
    }
    Player& player() { return h->form1().player(); }
    MpvEngine& mpv() { return engine->inner; }
    bool playingPast(double seconds) {
        return mpv().state() == EngineState::Playing && mpv().Position() > seconds;
    }
};

} // namespace kes::test
