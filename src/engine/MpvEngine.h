#pragma once
// The media engine over libmpv, locked to local files. The only code that talks to mpv.

#include "engine/MediaEngine.h"

#include <memory>

namespace kes {

class MpvEngine final : public MediaEngine {
  public:
    MpvEngine();
    ~MpvEngine() override;

    void setMediaPath(const QString& path) override;
    QString MediaPath() const override;
    void Start() override;
    double ClipLength() const override;
    double Position() const override;
    void setPosition(double seconds) override;
    void setVolume(std::int32_t hundredthsDb) override;
    void setBalance(std::int32_t balance) override;
    void setReplaySwitch(std::int32_t value) override;
    EngineState state() const override;
    QWidget* createSurface(QWidget* parent) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> d;
};

} // namespace kes
