// The open dialog lists every file a user may choose, GBK-named ones too, and gives back
// the path of the very file chosen, with the multi-select, types, captions, keys and
// accessible names a file dialog has.
#include "shared/CommonDialog.h"
#include "shared/FileNames.h"
#include "shared/OpenDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

using namespace kes;

namespace {

// "测试视频.mp4" in GBK bytes, as a folder copied from Windows holds it.
const QByteArray kGbkName("\xB2\xE2\xCA\xD4\xCA\xD3\xC6\xB5.mp4");

bool makeFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Runs the open dialog for `request` and does `work` on it once it shows.
DialogAnswer withDialog(const DialogRequest& request,
                        const std::function<void(OpenDialog&)>& work) {
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<OpenDialog*>(QApplication::activeModalWidget());
        if (done || !dlg || !dlg->isVisible()) return;
        done = true;
        work(*dlg);
        if (dlg->isVisible()) dlg->reject(); // a step that failed leaves no dialog behind
    });
    poll.start(10);
    return QtDialogBackend().run(request);
}

QStringList rows(OpenDialog& dlg) {
    QStringList out;
    const QAbstractItemModel* m = dlg.findChild<QListView*>("fileList")->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, 0).data().toString();
    return out;
}

} // namespace

class TestOpenDialog : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QByteArray folder; // its bytes

    DialogRequest request(const QString& filter = QStringLiteral("全部文件(*.*)|*.*")) const {
        DialogRequest r;
        r.kind = DialogRequest::Kind::Open;
        r.title = QStringLiteral("选择文件");
        r.filter = filter;
        r.multiSelect = true;
        r.folder = dir->path();
        return r;
    }

  private slots:
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        folder = QFile::encodeName(dir->path());
        for (const QByteArray& name : {QByteArray("第10集.mp4"), QByteArray("第1集.mp4"), kGbkName,
                                       QByteArray("列表.mvk"), QByteArray(".隐藏.mp4")})
            QVERIFY(makeFile(folder + '/' + name));
        QVERIFY(QDir(dir->path()).mkdir("子目录"));
        QVERIFY(makeFile(folder + "/子目录/内.avi"));
    }
    void cleanup() { dir.reset(); }

    // Guards a folder with "第1集.mp4" and a GBK-named "测试视频.mp4" listing only the first.
    void listsEveryNameAndGivesBackItsBytes() {
        QStringList listed;
        const DialogAnswer answer = withDialog(request(), [&](OpenDialog& dlg) {
            listed = rows(dlg);
            QCOMPARE(dlg.windowTitle(), QStringLiteral("选择文件"));
            QCOMPARE(dlg.findChild<QComboBox*>("fileTypeCombo")->currentText(),
                     QStringLiteral("全部文件(*.*)"));
            // Every file of the folder, then the whole choice at once from the keyboard.
            auto* list = dlg.findChild<QListView*>("fileList");
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(dlg.findChild<QLineEdit*>("fileNameEdit"), Qt::Key_Return);
        });
        // Folders first, then files in natural order: numbers by their value.
        QCOMPARE(listed,
                 (QStringList{"子目录", "列表.mvk", "测试视频.mp4", "第1集.mp4", "第10集.mp4"}));
        QVERIFY(answer.accepted);
        QCOMPARE(answer.files.size(), 4); // the files, not the folder
        const QString gbk = dir->path() + "/测试视频.mp4";
        QVERIFY(answer.files.contains(gbk));
        QVERIFY(answer.files.contains(dir->path() + "/第1集.mp4"));
        QCOMPARE(localPath(gbk), folder + '/' + kGbkName);
    }

    void keysFoldersAndTypes() {
        QStringList inside, back, mvkOnly;
        QString current;
        const DialogAnswer answer = withDialog(request(), [&](OpenDialog& dlg) {
            auto* list = dlg.findChild<QListView*>("fileList");
            list->setFocus();
            // The folder comes first: Enter goes in, Backspace comes back to it.
            list->setCurrentIndex(list->model()->index(0, 0));
            QTest::keyClick(list, Qt::Key_Return);
            inside = rows(dlg);
            QTest::keyClick(list, Qt::Key_Backspace);
            back = rows(dlg);
            current = list->currentIndex().data().toString();
            // A name typed and Enter: the one file, by its shown name.
            auto* name = dlg.findChild<QLineEdit*>("fileNameEdit");
            name->setText(QStringLiteral("测试视频.mp4"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QCOMPARE(inside, QStringList{"内.avi"});
        QCOMPARE(back.size(), 5);
        QCOMPARE(current, QStringLiteral("子目录"));
        QVERIFY(answer.accepted);
        QCOMPARE(answer.files, QStringList{dir->path() + "/测试视频.mp4"});
        QCOMPARE(localPath(answer.files.front()), folder + '/' + kGbkName);

        const DialogAnswer lists =
            withDialog(request("播放清单(*.mvk)|*.mvk"), [&](OpenDialog& dlg) {
                mvkOnly = rows(dlg);
                QCOMPARE(dlg.findChild<QComboBox*>("fileTypeCombo")->currentText(),
                         QStringLiteral("播放清单(*.mvk)"));
                dlg.reject();
            });
        QVERIFY(!lists.accepted);
        QCOMPARE(mvkOnly, (QStringList{"子目录", "列表.mvk"}));
    }

    // Each control is announced by a name of its own to a screen reader.
    void controlsHaveAccessibleNames() {
        QStringList names;
        withDialog(request(), [&](OpenDialog& dlg) {
            for (const char* object : {"folderEdit", "upButton", "fileList", "fileNameEdit"}) {
                QWidget* w = dlg.findChild<QWidget*>(object);
                QVERIFY2(w, object);
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                QVERIFY2(a, object);
                names << a->text(QAccessible::Name);
            }
            // A combo box is named by its label here (its own name is its value), as a
            // screen reader on Linux reads it.
            QAccessibleInterface* types =
                QAccessible::queryAccessibleInterface(dlg.findChild<QComboBox*>("fileTypeCombo"));
            QVERIFY(types);
            const auto labels = types->relations(QAccessible::Label);
            QCOMPARE(labels.size(), 1);
            names << labels.front().first->text(QAccessible::Name);
            QCOMPARE(QAccessible::queryAccessibleInterface(&dlg)->text(QAccessible::Name),
                     QStringLiteral("选择文件"));
        });
        QCOMPARE(names,
                 (QStringList{"查找范围", "向上一级", "文件列表", "文件名", "文件类型(T):"}));
    }
};

QTEST_MAIN(TestOpenDialog)
#include "test_open_dialog.moc"
