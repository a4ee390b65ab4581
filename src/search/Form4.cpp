#include "search/Form4.h"

#include "search/ResultList.h"
#include "search/SearchPictures.h"
#include "shared/AlwaysOnTop.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/Guard.h"
#include "shared/Limits.h"
#include "shared/MessageBox.h"
#include "shared/Numeric.h"
#include "shared/TaskbarEntry.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QRadioButton>
#include <QToolButton>

namespace kes {

namespace {

const QColor Green(0, 128, 0);
const QColor DarkGreen(0, 64, 0);
const QColor White(255, 255, 255);
const QColor LightGrey(224, 224, 224);
const QColor PaleYellow(255, 255, 192);

// The progress line while a search runs: painted at once, without the event loop,
// at most every 50 ms, so thousands of hits do not cost thousands of repaints.
class ProgressLine {
  public:
    explicit ProgressLine(QLabel* label) : m_label(label) {}
    void show(const QString& text) {
        m_text = text;
        m_label->setText(text);
        m_label->repaint();
        m_clock.start();
    }
    void found(const QString& path) {
        m_text = path;
        if (m_clock.elapsed() >= 50) show(path);
    }
    // The last text set, painted or not.
    void settle() { setCaption(m_label, m_text); }

  private:
    QLabel* m_label;
    QString m_text;
    QElapsedTimer m_clock;
};

// The search types: Option1 to Option7, with their places in twips and the pattern
// each one chooses.
struct OptionRow {
    const char* name;
    const char* caption;
    double left, top, width, height;
    const char* pattern;
};
const OptionRow kOptions[] = {
    {"Option1", "扩展名为RM", 720, 480, 1455, 300, "*.rm"},
    {"Option2", "扩展名为RMVB", 720, 720, 1695, 300, "*.rmvb"},
    {"Option3", "扩展名为AVI", 720, 960, 1575, 255, "*.avi"},
    {"Option4", "扩展名为MPG", 720, 1200, 1455, 255, "*.mpg"},
    {"Option5", "扩展名为WMV", 720, 1440, 1575, 255, "*.wmv"},
    {"Option6", "扩展名为ASF", 720, 1680, 1335, 300, "*.asf"},
    {"Option7", "所有文件", 720, 1920, 1455, 255, "*.*"},
};

QRadioButton* option(QWidget* parent, const char* name, const QString& caption, double left,
                     double top, double width, double height) {
    auto* b = new QRadioButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    setColours(b, Green, White);
    // The mark's circle is drawn in the base colour, ringed a little darker than the
    // window: green on green could hardly be seen. A white circle with a dark green dot
    // stands out on the green window, whose colours stay as they are.
    QPalette mark = b->palette();
    mark.setColor(QPalette::Base, White);
    mark.setColor(QPalette::Text, DarkGreen);
    b->setPalette(mark);
    placeTwips(b, left, top, width, height);
    return b;
}

QGroupBox* frame(QWidget* parent, const char* name, const QString& caption) {
    auto* f = new QGroupBox(caption, parent);
    f->setObjectName(QString::fromLatin1(name));
    // A frame inside another would otherwise be read out under the outer one's title.
    f->setAccessibleName(caption);
    setColours(f, Green, White);
    return f;
}

// A picture box holding one picture button at its top-left corner.
QToolButton* pictureButton(QWidget* box, const char* name, const QString& tip, int picture) {
    auto* b = new QToolButton(box);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QStringLiteral("确定"));
    b->setIcon(QIcon(searchPicture(picture)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(false);
    b->setToolTip(tip);
    setColours(b, bgr(0x008000), bgr(0xFFFFFF));
    placeTwips(b, 0, 0, 495, 375);
    return b;
}

} // namespace

Form4::Form4(std::shared_ptr<DialogBackend> dialogs, std::shared_ptr<MessageBoxService> messages,
             QString libraryPath)
    : m_dialogs(std::move(dialogs)), m_messages(std::move(messages)),
      m_libraryPath(std::move(libraryPath)) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("视频文件搜索"));
    setWindowIcon(QIcon(searchPicture(0)));
    // A tool window: the desktop lists the player once, with the main window.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    leaveOutOfTaskbar(this);
    // Open on its own after the main window has closed, it keeps the program running.
    setAttribute(Qt::WA_QuitOnClose);
    setColours(this, Green, White);
    m_results = new ResultList(this);
    buildControls();
    resize(twipsToPixels(6765), twipsToPixels(4155));
    move(twipsToPixels(3675), twipsToPixels(3210));
}

Form4::~Form4() = default;

void Form4::buildControls() {
    Frame1 = frame(this, "Frame1", QStringLiteral("搜索类型"));
    placeTwips(Frame1, 120, 120, 2535, 3975);

    Picture2 = new QLabel(Frame1);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    setColours(Picture2, Green, White);
    Picture2->setPixmap(searchPicture(3));
    Picture2->setAlignment(Qt::AlignCenter);
    placeTwips(Picture2, 120, 240, 615, 615);

    QRadioButton** const options[] = {&Option1, &Option2, &Option3, &Option4,
                                      &Option5, &Option6, &Option7};
    for (int row = 0; row < int(std::size(kOptions)); ++row) {
        const OptionRow& o = kOptions[row];
        QRadioButton* b =
            option(Frame1, o.name, QString::fromUtf8(o.caption), o.left, o.top, o.width, o.height);
        *options[row] = b;
        // Whatever selects the option (mouse, keyboard, a screen reader) runs its handler.
        connectGuarded(b, &QRadioButton::toggled, this, "Option_Click", [this, row](bool on) {
            if (on) Option_Click(row);
        });
    }
    {
        const QSignalBlocker quiet(Option1); // the start-up pattern is set once all is built
        Option1->setChecked(true);
    }

    Frame2 = frame(Frame1, "Frame2", QStringLiteral("驱动器选择"));
    placeTwips(Frame2, 240, 2400, 2055, 735);
    // The folder last chosen in a dialog, else the one the program started in.
    Drive1 = new DriveList(
        [this] {
            return m_dialogs->lastFolder().isEmpty() ? QDir::currentPath()
                                                     : m_dialogs->lastFolder();
        },
        Frame2);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    setColours(Drive1, DarkGreen, White);
    placeTwips(Drive1, 120, 240, 1785, 315);
    Drive1->refresh();

    auto box = [this](const char* name, double left) {
        auto* w = new QWidget(Frame1);
        w->setObjectName(QString::fromLatin1(name));
        placeTwips(w, left, 3360, 555, 430);
        return w;
    };
    Picture3 = box("Picture3", 360);
    Picture1 = box("Picture1", 960);
    Picture4 = box("Picture4", 1560);
    CommandButton1 = pictureButton(Picture3, "CommandButton1", QStringLiteral("确定搜索"), 0);
    CommandButton2 =
        pictureButton(Picture1, "CommandButton2", QStringLiteral("保存搜索到的文件为播放列表"), 1);
    CommandButton3 =
        pictureButton(Picture4, "CommandButton3", QStringLiteral("保存为本地媒体库"), 2);
    connectGuarded(CommandButton1, &QToolButton::clicked, this, "CommandButton1_Click",
                   [this] { CommandButton1_Click(); });
    connectGuarded(CommandButton2, &QToolButton::clicked, this, "CommandButton2_Click",
                   [this] { CommandButton2_Click(); });
    connectGuarded(CommandButton3, &QToolButton::clicked, this, "CommandButton3_Click",
                   [this] { CommandButton3_Click(); });

    Frame3 = frame(this, "Frame3", QStringLiteral("搜索结果"));
    placeTwips(Frame3, 2760, 120, 5415, 3615);

    list3 = new NumberColumn(Frame3);
    list3->setObjectName(QStringLiteral("list3"));
    setColours(list3, DarkGreen, LightGrey);
    placeTwips(list3, 240, 255, 255, 3240);

    List2 = new QListView(Frame3);
    List2->setObjectName(QStringLiteral("List2"));
    List2->setModel(m_results);
    List2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List2->setUniformItemSizes(true);
    List2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setColours(List2, Green, White);
    List2->viewport()->setAutoFillBackground(true);
    placeTwips(List2, 480, 240, 4845, 3270);
    connectGuarded(List2, &QListView::doubleClicked, this, "List2_DblClick",
                   [this] { List2_DblClick(); });
    // One row of the list is one line of the numbering column.
    alignRowsWithColumn(List2, list3);

    CommonDialog1 = std::make_unique<CommonDialog>(m_dialogs);

    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    setColours(Label2, Green, PaleYellow);
    placeTwips(Label2, 2760, 3840, 5415, 255);

    Text1 = new QLineEdit(QStringLiteral("Text1"), this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->hide();
}

void Form4::Form_Load() {
    setAlwaysOnTop(this, true);
    setPattern(QStringLiteral("*.rm"));
}

void Form4::closeEvent(QCloseEvent* e) {
    e->accept();
    emit unloaded();
}

void Form4::setFolderSource(std::unique_ptr<FolderSource> source) {
    m_source = std::move(source);
    m_walk = DriveWalk(*m_source);
}

QString Form4::result(int index) const {
    return m_results->entry(index);
}
int Form4::resultCount() const {
    return m_results->count();
}

int Form4::List2ListIndex() const {
    const QModelIndex i = List2->selectionModel()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

void Form4::setList2ListIndex(int index) {
    if (index < 0 || index >= m_results->count()) {
        List2->selectionModel()->clearCurrentIndex();
        return;
    }
    List2->selectionModel()->setCurrentIndex(m_results->index(index, 0),
                                             QItemSelectionModel::ClearAndSelect);
}

float Form4::outerWidth() const {
    return float(pixelsToTwips(frameGeometry().width()));
}
float Form4::outerHeight() const {
    return float(pixelsToTwips(frameGeometry().height()));
}

void Form4::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Form_Resize();
}

void Form4::Form_Resize() {
    const int frameW = frameGeometry().width() - width();
    const int frameH = frameGeometry().height() - height();
    // The window manager is told the minimum too, so a drag stops there.
    setMinimumSize(std::max(0, twipsToPixels(6480) - frameW),
                   std::max(0, twipsToPixels(4620) - frameH));
    float h = outerHeight();
    float w = outerWidth();
    if (h < 4620.0f || w < 6480.0f) {
        h = std::max(h, 4620.0f);
        w = std::max(w, 6480.0f);
        resize(twipsToPixels(w) - frameW, twipsToPixels(h) - frameH);
    }
    const float frame3Height = h - 4560.0f + 3615.0f;
    const float frame3Width = w - 2760.0f - 250.0f;
    Frame3->resize(twipsToPixels(frame3Width), std::max(0, twipsToPixels(frame3Height)));
    List2->resize(std::max(0, twipsToPixels(w - 2760.0f - 850.0f)),
                  std::max(0, twipsToPixels(frame3Height - 300.0f)));
    list3->resize(list3->width(), std::max(0, twipsToPixels(frame3Height - 300.0f)));
    Label2->move(Label2->x(), twipsToPixels(120.0f + frame3Height + 100.0f));
}

void Form4::setPattern(const QString& pattern) {
    Text1->setText(pattern);
    m_file1Pattern = Text1->text();
}

void Form4::Option_Click(int row) {
    setPattern(QString::fromLatin1(kOptions[row].pattern));
}

void Form4::CommandButton1_Click() {
    ProgressLine progress(Label2);
    progress.show(QStringLiteral("请稍候，程序正在搜索......"));
    list3->setCaption(QString());
    m_counter = 1;

    const DriveEntry drive = Drive1->current();
    // Found paths are merged into the sorted list once, at the end; no event runs
    // meanwhile, so nobody sees the list in between.
    QStringList found;
    QString numbers;
    const WalkEnd end =
        m_walk.run(drive.root, NamePattern(m_file1Pattern), [&](const QString& path) {
            if (m_results->count() + found.size() >= MaxListEntries) fail(FailCode::LimitReached);
            found.append(path);
            progress.found(path);
            numbers += QString::number(m_counter) + QChar(13);
            ++m_counter;
        });
    const int current = m_results->addSorted(std::move(found), List2ListIndex());
    if (current >= 0) setList2ListIndex(current);
    list3->setCaption(numbers);
    progress.settle();

    switch (end) {
    case WalkEnd::DriveNotReady: {
        // Mount paths are case-sensitive: upper case would name a folder that is not
        // there. Only the volume name is upper-cased.
        const qsizetype mount =
            drive.text.startsWith(drive.root) ? drive.root.size() : drive.root.size() - 1;
        setCaption(Label2, QStringLiteral("驱动器 ") + drive.text.left(mount) +
                               drive.text.mid(mount).toUpper() + QStringLiteral(" 未准备好！"));
        return;
    }
    case WalkEnd::LimitReached:
        setCaption(
            Label2,
            QStringLiteral("结果列表已满（最多 %1 个文件），搜索已停止！").arg(MaxListEntries));
        return;
    case WalkEnd::Failed:
        return;
    case WalkEnd::Complete:
        break;
    }
    setCaption(Label2, QStringLiteral("共找到 %1 个符合要求的文件").arg(m_results->count()));
    m_messages->show(Label2->text(), QStringLiteral("搜索结果"));
}

} // namespace kes
