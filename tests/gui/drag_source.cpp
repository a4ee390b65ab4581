// A stand-in for a file manager: pressing the mouse in its window drags the files
// named on its command line as a list of local files.

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class Source : public QWidget {
  public:
    explicit Source(QStringList files) : m_files(std::move(files)) {
        setWindowTitle(QStringLiteral("drag source"));
        resize(200, 200);
    }

  protected:
    void mousePressEvent(QMouseEvent*) override {
        auto* mime = new QMimeData;
        QList<QUrl> urls;
        for (const QString& f : m_files)
            urls << QUrl::fromLocalFile(f);
        mime->setUrls(urls);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    }

  private:
    QStringList m_files;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Source s(app.arguments().mid(1));
    s.move(0, 760);
    s.show();
    return app.exec();
}
