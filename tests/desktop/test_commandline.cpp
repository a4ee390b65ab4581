// What a start is asked to do by its arguments, and which platform it asks Qt for.
#include "app/CommandLine.h"
#include "app/Platform.h"

#include <QTest>

using namespace kes;
using Outcome = CommandLine::Outcome;

// Lets Outcome be stored in a QVariant, which the test table's column and QFETCH need. The macro
// has to stand outside any namespace, hence the full name.
Q_DECLARE_METATYPE(kes::CommandLine::Outcome)

class TestCommandLine : public QObject {
    Q_OBJECT
  private slots:
    // Rows are resolved against /home/u/v, the folder that arguments() passes in. The last column
    // counts refused arguments, not their texts.
    void arguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("enqueue");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("playlist");
        QTest::addColumn<int>("refused");

        QTest::newRow("no files") << QStringList{} << false << QStringList{} << "" << 0;
        QTest::newRow("media files in order") << QStringList{"/m/b.rmvb", "/m/a.avi"} << false
                                              << QStringList{"/m/b.rmvb", "/m/a.avi"} << "" << 0;
        // Dot segments are folded away: from /home/u/v, "../c.mpg" becomes /home/u/c.mpg and "./d
        // e.asf" loses its "./" but keeps the space.
        QTest::newRow("relative names against the caller's folder")
            << QStringList{"a.avi", "sub/b.wmv", "../c.mpg", "./d e.asf"} << false
            << QStringList{"/home/u/v/a.avi", "/home/u/v/sub/b.wmv", "/home/u/c.mpg",
                           "/home/u/v/d e.asf"}
            << "" << 0;
        QTest::newRow("a missing file is an entry like any other")
            << QStringList{"/nowhere/gone.rm"} << false << QStringList{"/nowhere/gone.rm"} << ""
            << 0;
        // The suffix is matched without regard to case. A playlist on its own goes to playlistFile
        // and leaves files empty, so the two are never both filled in these rows.
        QTest::newRow("a lone playlist")
            << QStringList{"list.MVK"} << false << QStringList{} << "/home/u/v/list.MVK" << 0;
        // With another file beside it, the .mvk stays in files in its given place and playlistFile
        // stays empty.
        QTest::newRow("a playlist among files is an entry")
            << QStringList{"/m/a.avi", "/m/l.mvk"} << false << QStringList{"/m/a.avi", "/m/l.mvk"}
            << "" << 0;
        QTest::newRow("enqueue") << QStringList{"--enqueue", "/m/a.avi", "b.rm"} << true
                                 << QStringList{"/m/a.avi", "/home/u/v/b.rm"} << "" << 0;
        // The option counts wherever it stands before a "--", and it is not taken for a file.
        QTest::newRow("enqueue after the files")
            << QStringList{"/m/a.avi", "--enqueue"} << true << QStringList{"/m/a.avi"} << "" << 0;
        // Local URLs are percent-decoded into plain paths, so %23 becomes "#" in the name instead
        // of starting a fragment. An explicit localhost counts as local.
        QTest::newRow("file URLs from the file manager")
            << QStringList{"file:///m/%E8%A7%86%E9%A2%91%201.rmvb", "file://localhost/m/b%23.avi"}
            << false << QStringList{"/m/视频 1.rmvb", "/m/b#.avi"} << "" << 0;
        // Five arguments give one file and four refusals; a file URL that names another host is
        // refused as well, since its path would not be on this machine.
        QTest::newRow("other URLs refused, the rest kept")
            << QStringList{"http://example.com/a.avi", "/m/a.avi", "smb://host/b.avi",
                           "file://otherhost/c.avi", "av://lavfi:testsrc"}
            << false << QStringList{"/m/a.avi"} << "" << 4;
        // By URL grammar "a:" could be a scheme, but without "//" after it the argument is kept as
        // a relative file name.
        QTest::newRow("a colon in a name is no URL")
            << QStringList{"a:b.avi"} << false << QStringList{"/home/u/v/a:b.avi"} << "" << 0;
        QTest::newRow("a name that looks like an option, after --")
            << QStringList{"--", "--enqueue.avi"} << false << QStringList{"/home/u/v/--enqueue.avi"}
            << "" << 0;
    }
    void arguments() {
        QFETCH(QStringList, args);
        QFETCH(bool, enqueue);
        QFETCH(QStringList, files);
        QFETCH(QString, playlist);
        QFETCH(int, refused);
        // The program name comes first, as in argv, and must not turn up among the files. Passing
        // the folder in keeps the rows independent of where the test is run.
        const CommandLine cl =
            parseCommandLine(QStringList{"kestrunedirodeze"} + args, QStringLiteral("/home/u/v"));
        // Refused URLs do not turn the start into an error: the outcome is still Run, and the
        // refusals are listed beside the request.
        QCOMPARE(cl.outcome, Outcome::Run);
        QCOMPARE(cl.request.enqueue, enqueue);
        QCOMPARE(cl.request.files, files);
        QCOMPARE(cl.request.playlistFile, playlist);
        QCOMPARE(cl.refused.size(), refused);
    }

    // An argument may hold a line break, which would split the refusal in two when it is printed.
    // The line must lose the break yet still show the URL's beginning.
    void refusedLineNamesTheUrlOnOneLine() {
        const CommandLine cl = parseCommandLine({"kestrunedirodeze", "http://example.com/a\nb.avi"},
                                                QStringLiteral("/"));
        QCOMPARE(cl.refused.size(), 1);
        QVERIFY(!cl.refused.front().contains(QLatin1Char('\n')));
        QVERIFY(cl.refused.front().contains(QStringLiteral("http://example.com/a")));
        QVERIFY(cl.request.files.isEmpty());
    }

    void textOutcomes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("help") << QStringList{"--help"} << Outcome::Help << "--enqueue";
        // Help wins over the file given with it, and that file is not put in the request.
        QTest::newRow("short help")
            << QStringList{"-h", "/m/a.avi"} << Outcome::Help << "--enqueue";
        QTest::newRow("version") << QStringList{"--version"} << Outcome::Version << "2004.0";
        // A shortened option is not completed to --enqueue; it is an error whose text must name
        // what was typed.
        QTest::newRow("unknown option")
            << QStringList{"--enque", "/m/a.avi"} << Outcome::Error << "enque";
    }
    void textOutcomes() {
        QFETCH(QStringList, args);
        QFETCH(Outcome, outcome);
        QFETCH(QString, mentions);
        // The version text is expected to hold the application version, so a known one is set
        // before parsing.
        QCoreApplication::setApplicationVersion(QStringLiteral("2004.0"));
        const CommandLine cl =
            parseCommandLine(QStringList{"kestrunedirodeze"} + args, QStringLiteral("/"));
        QCOMPARE(cl.outcome, outcome);
        QVERIFY2(cl.text.contains(mentions), qPrintable(cl.text));
        QVERIFY(cl.request.files.isEmpty());
    }

    // An empty request means that Qt is left to choose. In "xcb;wayland" Qt tries the platforms
    // from left to right, so wayland is the fallback when xcb cannot start.
    void platform_data() {
        QTest::addColumn<QByteArray>("qpa");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<QByteArray>("request");
        QTest::newRow("wayland session") << QByteArray() << QByteArray("wayland")
                                         << QByteArray("wayland-0") << QByteArray("xcb;wayland");
        // The display name alone is enough to count as Wayland, even when the session type is not
        // set.
        QTest::newRow("wayland socket only")
            << QByteArray() << QByteArray() << QByteArray("wayland-0") << QByteArray("xcb;wayland");
        QTest::newRow("the user's choice stands") << QByteArray("wayland") << QByteArray("wayland")
                                                  << QByteArray("wayland-0") << QByteArray();
        QTest::newRow("X11 session")
            << QByteArray() << QByteArray("x11") << QByteArray() << QByteArray();
        QTest::newRow("no session") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
    }
    // The three settings are passed as values, so the result does not depend on the desktop the
    // test runs on.
    void platform() {
        QFETCH(QByteArray, qpa);
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, waylandDisplay);
        QFETCH(QByteArray, request);
        QCOMPARE(platformRequest(qpa, session, waylandDisplay), request);
    }

    void sessionBus_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QByteArray>("runtime");
        QTest::addColumn<bool>("socketThere");
        QTest::addColumn<QByteArray>("override");
        // An address that is already given is left alone, even though the probe would report no
        // socket: the override stays empty.
        QTest::newRow("address given") << QByteArray("unix:path=/run/user/1000/bus")
                                       << QByteArray("/run/user/1000") << false << QByteArray();
        QTest::newRow("systemd user bus")
            << QByteArray() << QByteArray("/run/user/1000") << true << QByteArray();
        // Nothing advertised: no dbus-launch may be spawned.
        QTest::newRow("runtime folder without a bus")
            << QByteArray() << QByteArray("/run/user/1000") << false << QByteArray("disabled:");
        // The probe would answer yes here, but with no runtime folder there is no path to ask
        // about, so the bus is disabled all the same.
        QTest::newRow("no runtime folder")
            << QByteArray() << QByteArray() << true << QByteArray("disabled:");
    }
    void sessionBus() {
        QFETCH(QByteArray, address);
        QFETCH(QByteArray, runtime);
        QFETCH(bool, socketThere);
        QFETCH(QByteArray, override);
        // Statics let the lambda below work without captures, so it can serve as a plain function
        // pointer. They survive from row to row and are therefore set again each time.
        static bool there = false;
        static QByteArray asked;
        there = socketThere;
        asked.clear();
        const auto exists = [](const QByteArray& path) {
            asked = path;
            return there;
        };
        QCOMPARE(sessionBusAddress(address, runtime, exists), override);
        // The path is checked just for rows that need the probe: /run/user/1000 must lead to a
        // question about /run/user/1000/bus.
        if (address.isEmpty() && !runtime.isEmpty()) QCOMPARE(asked, runtime + "/bus");
    }
};

// Nothing here needs a window, so a QCoreApplication is enough and the test runs without a
// display.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
