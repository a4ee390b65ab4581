#pragma once
// The open dialog, listing each folder itself: Qt's file dialog leaves out every name
// that is not UTF-8, so a file copied from Windows with a GBK name could not be chosen.
// Folders are read as bytes through the name codec, and a chosen file comes back as the
// shown path that leads to its own bytes.

#include <QDialog>
#include <QModelIndex>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QListView;
class QStandardItemModel;

namespace kes {

class OpenDialog : public QDialog {
    Q_OBJECT
  public:
    // `nameFilters` as qtNameFilters() gives them: "description (pattern pattern)".
    OpenDialog(QWidget* parent, const QString& title, const QStringList& nameFilters,
               bool multiSelect);

    // Lists `folder`: its folders first, then the files the chosen type lets through,
    // hidden ones left out, each in natural order.
    void setFolder(const QString& folder);
    const QString& folder() const { return m_folder; }
    // The name offered in the file name box.
    void selectName(const QString& name);
    // The files chosen, as shown paths; set once the dialog is accepted.
    const QStringList& selectedFiles() const { return m_chosen; }

    // Open: a folder named or selected is entered; files named are taken.
    void accept() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A row chosen by Enter or a double-click: a folder is entered, a file taken.
    void choose(const QModelIndex& index);
    void refill();
    void nameFromSelection();
    void up();
    QStringList namedPaths() const;

    QString m_folder;
    QStringList m_chosen;
    QList<QStringList> m_patterns; // each type's patterns
    QLineEdit* m_path = nullptr;
    QListView* m_list = nullptr;
    QStandardItemModel* m_model = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_types = nullptr;
};

} // namespace kes
