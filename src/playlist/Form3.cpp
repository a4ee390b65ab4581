/*
 * The playlist window: a column of numbers, Label1, beside a list of entries, List1, whose texts
 * live in m_model. Numbers and entries are stored separately, so whoever adds entries must also
 * keep the column in step, through appendNumbered or the numbering calls. The window plays nothing
 * itself: a double-click or Enter only emits entryDoubleClicked, and closing hides it and emits
 * unloaded.
 */
#include "playlist/Form3.h"

#include "playlist/PathRows.h"
#include "playlist/PlaylistModel.h"
#include "shared/Controls.h"
#include "shared/Failure.h"
#include "shared/Guard.h"
#include "shared/Limits.h"
#include "shared/Numeric.h"
#include "shared/Pictures.h"
#include "shared/TaskbarEntry.h"

#include <QCloseEvent>
#include <QLabel>
#include <QWindow>

#include <QKeyEvent>

namespace kes {

Form3::Form3() {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("播放列表"));
    setWindowIcon(programIcon());
    // A tool window: the desktop lists the player once, with the main window.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    leaveOutOfTaskbar(this);

    m_model = new PlaylistModel(this);

    Label1 = new NumberColumn(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    setColours(Label1, bgr(0x004000), bgr(0xE0E0E0));
    placeTwips(Label1, 0, 0, 300, 3135);

    List1 = new QListView(this);
    List1->setObjectName(QStringLiteral("List1"));
    // The view gets its selection model here; ListIndex, Selected and setSelected all go through
    // it.
    List1->setModel(m_model);
    List1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    List1->setDragEnabled(true);
    List1->setDragDropMode(QAbstractItemView::DragOnly);
    List1->setUniformItemSizes(true);
    List1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    List1->setFrameShape(QFrame::NoFrame);
    List1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColours(List1, bgr(0x008000), bgr(0xE0E0E0));
    List1->viewport()->setAutoFillBackground(true);
    placeTwips(List1, 240, 0, 3135, 3630);
    connectGuarded(List1, &QListView::doubleClicked, this, "List1_DblClick",
                   [this] { List1_DblClick(); });
    // The filter lets this form see the list's keys before the list does.
    List1->installEventFilter(this); // Enter on the chosen entry

    alignRowsWithColumn(List1, Label1);
    // Rows end in the file's name however narrow the window.
    List1->setItemDelegate(new PathRowDelegate(Label1->lineHeight(), List1));
    // The whole path of a row shows while the pointer rests on it, whichever window the
    // user works in: this one is seldom the active window.
    setAttribute(Qt::WA_AlwaysShowToolTips);

    // The resize event this leads to lays out List1 and Label1, so both must exist by now.
    resize(twipsToPixels(2220), twipsToPixels(3120));
    move(twipsToPixels(4905), twipsToPixels(3345));
}

Form3::~Form3() = default;

void Form3::Form_Load() {
    setAlwaysOnTop(this, true);
}

// The entries and their numbers are cleared together; old numbers left standing would sit beside
// the wrong rows later.
void Form3::clearPlaylist() {
    m_model->clear();
    Label1->setCaption(QString());
}

// Adds no number; appendNumberLine does that separately.
void Form3::appendEntry(const QString& text) {
    m_model->append(text);
}

void Form3::appendEntries(const QStringList& texts) {
    m_model->append(texts);
}

void Form3::appendNumbered(const QStringList& texts, int firstNumber) {
    if (texts.isEmpty()) return;
    const qsizetype room = MaxListEntries - count();
    const qsizetype lines = texts.size() <= room ? texts.size() : room + 1;
    Label1->appendCaption(numberLines(firstNumber, firstNumber + int(lines) - 1));
    appendEntries(texts);
}

QString Form3::entry(int index) const {
    return m_model->entry(index);
}
int Form3::count() const {
    return m_model->count();
}

// The row with the keyboard focus, which need not be selected: setSelected(index, false) leaves it
// current. -1 when there is none.
int Form3::ListIndex() const {
    const QModelIndex i = List1->selectionModel()->currentIndex();
    return i.isValid() ? i.row() : -1;
}

QString Form3::currentEntry() const {
    const int i = ListIndex();
    if (i < 0) fail(FailCode::General, QStringLiteral("no current entry"));
    return entry(i);
}

bool Form3::Selected(int index) const {
    return List1->selectionModel()->isSelected(m_model->index(index, 0));
}

// Selecting an entry that does not exist fails, while deselecting one is silently ignored.
void Form3::setSelected(int index, bool on) {
    if (index < 0 || index >= count()) {
        if (on) fail(FailCode::General, QStringLiteral("no entry %1").arg(index));
        return;
    }
    const QModelIndex i = m_model->index(index, 0);
    if (on)
        List1->selectionModel()->setCurrentIndex(i, QItemSelectionModel::Select);
    else
        List1->selectionModel()->select(i, QItemSelectionModel::Deselect);
}

QString Form3::numbering() const {
    return Label1->Caption();
}
void Form3::setNumbering(const QString& caption) {
    Label1->setCaption(caption);
}
void Form3::appendNumberLine(int number) {
    Label1->appendCaption(numberLines(number, number));
}
// Goes into the number column only; the list gets no row for it.
void Form3::appendResultLine() {
    Label1->appendCaption(QStringLiteral(">.\r"));
}

float Form3::outerWidth() const {
    return float(pixelsToTwips(frameGeometry().width()));
}
float Form3::outerHeight() const {
    return float(pixelsToTwips(frameGeometry().height()));
}

void Form3::setOuterLeftTop(float leftTwips, float topTwips) {
    const QPoint p(twipsToPixels(leftTwips), twipsToPixels(topTwips));
    // Compared in whole pixels, so a difference in twips too small to make a pixel does not move
    // the window.
    if (frameGeometry().topLeft() != p) move(p); // move() places the frame's corner
}

void Form3::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Form_Resize();
}

// Sizes are worked out from the outer frame in twips. An outer height below 300 is first raised to
// 300, and that resize runs this method again.
void Form3::Form_Resize() {
    // The frame's share of the outer size; the controls stand in the client area.
    const int frameH = frameGeometry().height() - height();
    if (outerHeight() < 300) {
        // resize() takes the client size, so the frame's height comes off. If 300 twips were 20
        // pixels and the frame took 30, the max gives 0 instead of -10.
        resize(width(), std::max(0, twipsToPixels(300) - frameH));
        return; // the nested resize has laid everything out
    }
    const float w = outerWidth();
    const float h = outerHeight();
    // The list stays 300 twips shorter than the outer height: 3120 leaves 2820. The number column
    // gets the full height and keeps its width.
    List1->resize(twipsToPixels(w), std::max(0, twipsToPixels(h - 300)));
    Label1->resize(Label1->width(), twipsToPixels(h));
}

// Closing only hides the form, so its entries and numbering remain for the next showing. The
// signal comes last, and receivers find the window already hidden.
void Form3::closeEvent(QCloseEvent* e) {
    Form_QueryUnload();
    e->accept();
    emit unloaded();
}

void Form3::Form_QueryUnload() {
    hide();
}

bool Form3::eventFilter(QObject* watched, QEvent* e) {
    // The main window's keys reach this tool window too: the list keeps those it moves
    // and plays with.
    if (watched == List1 && e->type() == QEvent::ShortcutOverride) {
        const auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Accepting a ShortcutOverride makes Qt deliver the key to the list as an ordinary
            // press instead of firing a shortcut. Keypad keys carry KeypadModifier and must be let
            // in too; combinations such as Ctrl+Up fall through and stay free for shortcuts.
            if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
                e->accept();
                return true;
            }
            break;
        default:
            break;
        }
    }
    // Enter on the chosen entry plays it, as a double-click does.
    if (watched == List1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            runGuarded("List1_DblClick", [this] { List1_DblClick(); });
            // Returning true ends the event here, so the list does not handle the same Enter a
            // second time.
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void Form3::List1_DblClick() {
    emit entryDoubleClicked();
}

} // namespace kes
