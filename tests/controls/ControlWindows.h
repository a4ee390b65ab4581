#pragma once
// The windows over the scripted engine for the key and fullscreen tests: the main window
// shown and active, its tick stopped so that a test ticks by hand.

#include "TestSupport.h"
#include "commands/PlaybackControls.h"
#include "player/Form1.h"
#include "playlist/Form3.h"

#include <QTest>
#include <QTimer>

namespace kes::test {

class ControlWindows : public QObject {
  protected:
    std::unique_ptr<Harness> h;

    Form1& f1() { return h->form1(); }
    Form3& f3() { return h->form3(); }
    PlaybackControls& controls() { return *f1().findChild<PlaybackControls*>(); }
    // `entries` in the playlist, entry `current` the engine's item.
    void play(const QStringList& entries, int current) {
        h->fillPlaylist(entries);
        f3().setSelected(current, true);
        h->engine->setMediaPath(entries.at(current));
        h->engine->clearCalls();
    }
    void startWindows() {
        h = std::make_unique<Harness>();
        f1().Timer1->stop();
        f1().Form_Load();
        f1().show();
        f1().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f1()));
    }
};

} // namespace kes::test
