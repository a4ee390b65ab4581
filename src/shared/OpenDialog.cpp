/*
 * Lets the user pick existing files from a folder listing it reads itself. Each change of folder
 * goes through setFolder, which stores the cleaned path and calls refill to rebuild the rows for
 * the chosen type. Selecting rows writes their names into the name box, and accept reads that box,
 * not the list, so typed and clicked names go the same way. A single folder named there is
 * entered; otherwise the dialog closes only when each name leads to a file. The constructor lists
 * nothing, so a caller sets the folder afterwards.
 */
#include "shared/OpenDialog.h"

#include "shared/FileNames.h"
#include "shared/NaturalOrder.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace kes {

namespace {

constexpr int kPathRole = Qt::UserRole + 1; // the shown path of a row
constexpr int kFolderRole = Qt::UserRole + 2;

struct Entry {
    QString name;
    bool folder = false;
};

// What a folder holds, read as bytes: Qt's own listing leaves out names that are not
// UTF-8. Hidden names are left out, as file dialogs do.
QList<Entry> entriesIn(const QString& folder) {
    QList<Entry> out;
    const QByteArray bytes = localPath(folder);
    // An empty path stands for the root, and the join below then also starts with a slash.
    DIR* dir = ::opendir(bytes.isEmpty() ? "/" : bytes.constData());
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        struct stat st {};
        const QByteArray path = bytes + (bytes.endsWith('/') ? "" : "/") + e->d_name;
        if (::stat(path.constData(), &st) != 0) continue; // a dangling link
        // stat follows links, so a link to a folder counts as a folder; FIFOs, sockets and devices
        // are left out.
        if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
            out.append({nameText(e->d_name), S_ISDIR(st.st_mode)});
    }
    ::closedir(dir);
    return out;
}

QString childPath(const QString& folder, const QString& name) {
    // The root already ends in a slash: / and a give /a, not //a, which up() relies on when it
    // compares paths.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// "desc (a b)" to its description and its patterns.
std::pair<QString, QStringList> splitFilter(const QString& filter) {
    // The last bracket after a space counts, so brackets within the description stay. For "desc (a
    // b)" open is 4, and the patterns are the 3 characters from position 6, "a b".
    const qsizetype open = filter.lastIndexOf(QStringLiteral(" ("));
    if (open < 0 || !filter.endsWith(QLatin1Char(')'))) return {filter, {QStringLiteral("*")}};
    return {
        filter.left(open),
        filter.mid(open + 2, filter.size() - open - 3).split(QLatin1Char(' '), Qt::SkipEmptyParts)};
}

// The names typed in the name box: one as it is, or several each in double quotes.
QStringList typedNames(const QString& text) {
    const QString t = text.trimmed();
    // A single name may hold spaces, so only a leading quote makes it a list; empty quotes give no
    // name.
    if (!t.startsWith(QLatin1Char('"'))) return t.isEmpty() ? QStringList() : QStringList{t};
    QStringList names;
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]*)\""));
    for (auto it = quoted.globalMatch(t); it.hasNext();)
        if (const QString n = it.next().captured(1); !n.isEmpty()) names << n;
    return names;
}

} // namespace

OpenDialog::OpenDialog(QWidget* parent, const QString& title, const QStringList& nameFilters,
                       bool multiSelect)
    : QDialog(parent) {
    setObjectName(QStringLiteral("openDialog"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("打开") : title);
    setSizeGripEnabled(true);

    auto* lookIn = new QLabel(QStringLiteral("查找范围(&I):"), this);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("folderEdit"));
    m_path->setAccessibleName(QStringLiteral("查找范围"));
    lookIn->setBuddy(m_path);
    auto* upButton = new QToolButton(this);
    upButton->setObjectName(QStringLiteral("upButton"));
    upButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    upButton->setToolTip(QStringLiteral("向上一级 (Backspace)"));
    upButton->setAccessibleName(QStringLiteral("向上一级"));

    m_model = new QStandardItemModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("fileList"));
    m_list->setAccessibleName(QStringLiteral("文件列表"));
    m_list->setModel(m_model);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection
                                         : QAbstractItemView::SingleSelection);
    m_list->setUniformItemSizes(true);

    auto* nameLabel = new QLabel(QStringLiteral("文件名(&N):"), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("fileNameEdit"));
    m_name->setAccessibleName(QStringLiteral("文件名"));
    nameLabel->setBuddy(m_name);
    auto* typeLabel = new QLabel(QStringLiteral("文件类型(&T):"), this);
    m_types = new QComboBox(this);
    m_types->setObjectName(QStringLiteral("fileTypeCombo"));
    m_types->setAccessibleName(QStringLiteral("文件类型"));
    typeLabel->setBuddy(m_types);
    for (const QString& f : nameFilters) {
        // The descriptions already name their patterns ("播放清单(*.mvk)"): shown once.
        const auto [description, patterns] = splitFilter(f);
        m_types->addItem(description);
        // Kept in step with the combo's items: refill looks the patterns up by the combo's index.
        m_patterns << patterns;
    }

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open =
        buttons->addButton(QStringLiteral("打开(&O)"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("openButton"));
    open->setDefault(true);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);

    auto* grid = new QGridLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(m_path, 1);
    top->addWidget(upButton);
    grid->addWidget(lookIn, 0, 0);
    grid->addLayout(top, 0, 1);
    grid->addWidget(m_list, 1, 0, 1, 2);
    grid->addWidget(nameLabel, 2, 0);
    grid->addWidget(m_name, 2, 1);
    grid->addWidget(typeLabel, 3, 0);
    grid->addWidget(m_types, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    setTabOrder(m_path, m_list);
    setTabOrder(m_list, m_name);
    setTabOrder(m_name, m_types);
    resize(640, 440);

    connect(buttons, &QDialogButtonBox::accepted, this, &OpenDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OpenDialog::reject);
    connect(upButton, &QToolButton::clicked, this, &OpenDialog::up);
    connect(m_path, &QLineEdit::returnPressed, this, [this] {
        if (isLocalFolder(m_path->text())) setFolder(m_path->text());
    });
    // Connected after the types were added: the first addItem changes the current index and would
    // otherwise run refill with no folder set.
    connect(m_types, &QComboBox::currentIndexChanged, this, &OpenDialog::refill);
    connect(m_list, &QListView::doubleClicked, this, &OpenDialog::choose);
    // setModel gives the view a new selection model, so this has to follow it.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &OpenDialog::nameFromSelection);
    m_list->installEventFilter(this);
    // As in a file dialog, a name can be typed at once.
    m_name->setFocus();
}

bool OpenDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_list || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Handled here so that Enter acts on the current row rather than pressing the dialog's
        // default button.
        choose(m_list->currentIndex());
        return true;
    case Qt::Key_Backspace:
        up();
        return true;
    default:
        return false;
    }
}

void OpenDialog::choose(const QModelIndex& index) {
    if (!index.isValid()) return;
    if (!index.data(kFolderRole).toBool()) {
        accept();
        return;
    }
    // The path is read out before setFolder clears the model, after which index is no longer
    // valid.
    setFolder(index.data(kPathRole).toString());
    // Selecting the folder had put its name in the box; left there, it would be looked up inside
    // the folder just entered.
    m_name->clear();
}

void OpenDialog::setFolder(const QString& folder) {
    // Cleaning drops a trailing slash and .. parts, so that up() can compare the folder with / and
    // with the rows' paths.
    m_folder = QDir::cleanPath(folder);
    m_path->setText(m_folder);
    refill();
}

void OpenDialog::selectName(const QString& name) {
    m_name->setText(name);
}

void OpenDialog::refill() {
    QList<Entry> entries = entriesIn(m_folder);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.folder != b.folder ? a.folder : naturalLess(a.name, b.name);
    });
    QList<QRegularExpression> patterns;
    const int type = m_types->currentIndex();
    // Index -1 means there are no types, and then no file is filtered out. The wildcards match the
    // whole name with case aside, so *.avi lets MOVIE.AVI through.
    for (const QString& p : type >= 0 ? m_patterns.value(type) : QStringList{"*"})
        patterns << QRegularExpression::fromWildcard(p, Qt::CaseInsensitive);
    m_model->clear();
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = style()->standardIcon(QStyle::SP_FileIcon);
    for (const Entry& e : std::as_const(entries)) {
        if (!e.folder && std::none_of(patterns.begin(), patterns.end(),
                                      [&](const auto& p) { return p.match(e.name).hasMatch(); }))
            continue;
        auto* item = new QStandardItem(e.folder ? folderIcon : fileIcon, e.name);
        item->setData(childPath(m_folder, e.name), kPathRole);
        item->setData(e.folder, kFolderRole);
        item->setToolTip(e.name);
        m_model->appendRow(item);
    }
    // The first row becomes current but not selected: the arrow keys have a start, while the name
    // box keeps its text.
    if (m_model->rowCount() > 0)
        m_list->selectionModel()->setCurrentIndex(m_model->index(0, 0),
                                                  QItemSelectionModel::NoUpdate);
}

void OpenDialog::nameFromSelection() {
    QStringList files;
    QString folder;
    for (const QModelIndex& i : m_list->selectionModel()->selectedRows()) {
        if (i.data(kFolderRole).toBool())
            folder = i.data().toString();
        else
            files << i.data().toString();
    }
    // Files go before folders: one is written bare, several in the quoted form that typedNames
    // takes apart. With nothing selected the box keeps what was typed.
    if (files.size() == 1)
        m_name->setText(files.front());
    else if (files.size() > 1)
        m_name->setText(QLatin1Char('"') + files.join(QStringLiteral("\" \"")) + QLatin1Char('"'));
    else if (!folder.isEmpty())
        m_name->setText(folder);
}

void OpenDialog::up() {
    if (m_folder == QLatin1String("/")) return;
    // Saved because setFolder overwrites m_folder: from /home/a, the rows of /home are searched
    // for /home/a. When the folder left is a hidden one there is no match, and the first row stays
    // current.
    const QString was = m_folder;
    setFolder(QFileInfo(m_folder).path());
    // The folder left is the one a user goes on from.
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->item(row)->data(kPathRole).toString() == was)
            m_list->setCurrentIndex(m_model->index(row, 0));
}

QStringList OpenDialog::namedPaths() const {
    QStringList paths;
    // Absolute names ignore the folder shown; others, with .. or without, are taken from it.
    for (const QString& n : typedNames(m_name->text()))
        paths << (QDir::isAbsolutePath(n) ? QDir::cleanPath(n) : childPath(m_folder, n));
    return paths;
}

void OpenDialog::accept() {
    const QStringList paths = namedPaths();
    // Only a lone name can enter a folder: among several names a folder is no file, so the count
    // check below keeps the dialog open.
    if (paths.size() == 1 && isLocalFolder(paths.front())) {
        setFolder(paths.front());
        m_name->clear();
        return;
    }
    QStringList files;
    for (const QString& p : paths)
        if (isLocalFile(p)) files << p;
    // Nothing that exists is named: the dialog stays, as a file dialog does.
    if (files.isEmpty() || files.size() != paths.size()) return;
    // Quotes let several names be typed even where one file is wanted.
    if (m_list->selectionMode() == QAbstractItemView::SingleSelection && files.size() > 1) return;
    // Stored before the base accept, which closes the dialog and sends accepted(), so that
    // receivers find the files.
    m_chosen = files;
    QDialog::accept();
}

} // namespace kes
