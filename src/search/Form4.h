#pragma once
// Form4: the video file search window. Walks one volume breadth-first for files of a
// chosen pattern and lists them in List2; its buttons save or play the results.

#include "search/DirectorySource.h"
#include "search/DriveList.h"
#include "search/DriveWalk.h"
#include "shared/CommonDialog.h"

#include <QWidget>
#include <memory>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListView;
class QRadioButton;
class QToolButton;

namespace kes {

class MessageBoxService;
class NumberColumn;
class ResultList;

class Form4 : public QWidget {
    Q_OBJECT
  public:
    Form4(std::shared_ptr<DialogBackend> dialogs, std::shared_ptr<MessageBoxService> messages,
          QString libraryPath);
    ~Form4() override;

    // Controls, under their own names.
    QGroupBox* Frame1 = nullptr;
    QLabel* Picture2 = nullptr;
    QRadioButton* Option1 = nullptr;
    QRadioButton* Option2 = nullptr;
    QRadioButton* Option3 = nullptr;
    QRadioButton* Option4 = nullptr;
    QRadioButton* Option5 = nullptr;
    QRadioButton* Option6 = nullptr;
    QRadioButton* Option7 = nullptr;
    QGroupBox* Frame2 = nullptr;
    DriveList* Drive1 = nullptr;
    QWidget* Picture3 = nullptr;
    QToolButton* CommandButton1 = nullptr;
    QWidget* Picture1 = nullptr;
    QToolButton* CommandButton2 = nullptr;
    QWidget* Picture4 = nullptr;
    QToolButton* CommandButton3 = nullptr;
    QGroupBox* Frame3 = nullptr;
    NumberColumn* list3 = nullptr;
    QListView* List2 = nullptr;
    std::unique_ptr<CommonDialog> CommonDialog1;
    QLabel* Label2 = nullptr;
    QLineEdit* Text1 = nullptr; // hidden: the current pattern

    // The pattern the file listing uses; follows Text1 whenever a pattern is chosen.
    const QString& File1Pattern() const { return m_file1Pattern; }
    // The folder queue of the running or the last search.
    const QStringList& SubDir() const { return m_walk.SubDir(); }
    ResultList* results() const { return m_results; }
    QString result(int index) const; // "" outside the list
    int resultCount() const;
    int List2ListIndex() const; // -1 for none
    void setList2ListIndex(int index);

    // Where the walk reads folders; the real file system unless a test hands in another.
    void setFolderSource(std::unique_ptr<FolderSource> source);

    float outerWidth() const;
    float outerHeight() const;

    // Handlers.
    void Form_Load();
    void Form_Resize();
    void Option_Click(int row); // Option1..Option7 are rows 0..6
    void CommandButton1_Click();
    void CommandButton2_Click();
    void CommandButton3_Click();
    void List2_DblClick();

  signals:
    // The user double-clicked a result: it is to be played.
    void resultDoubleClicked(const QString& path);
    // Closed: forget it.
    void unloaded();

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void buildControls();
    void setPattern(const QString& pattern);
    std::shared_ptr<DialogBackend> m_dialogs;
    std::shared_ptr<MessageBoxService> m_messages;
    QString m_libraryPath;
    ResultList* m_results = nullptr;
    std::unique_ptr<FolderSource> m_source = std::make_unique<DirectorySource>();
    DriveWalk m_walk{*m_source};
    QString m_file1Pattern;
    int m_counter = 1; // the number the next found file gets
};

} // namespace kes
