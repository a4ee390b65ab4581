#pragma once
// Form3: the playlist window. List1 holds the entries, Label1 beside it numbers them.

#include "shared/AlwaysOnTop.h"

#include <QListView>
#include <QWidget>

namespace kes {

class NumberColumn;
class PlaylistModel;

class Form3 : public QWidget {
    Q_OBJECT
  public:
    Form3();
    ~Form3() override;

    QListView* List1 = nullptr;
    NumberColumn* Label1 = nullptr;
    PlaylistModel* model() const { return m_model; }

    // The playlist model operations.
    void clearPlaylist();                  // entries, current entry and numbering column
    void appendEntry(const QString& text); // fails at the 32768th entry
    // As many as fit, then fails as appendEntry does.
    void appendEntries(const QStringList& texts);
    // Each entry with its number line just before it, counted from `firstNumber`: when
    // the list fills midway, the line of the first entry that did not fit is there too.
    void appendNumbered(const QStringList& texts, int firstNumber);
    QString entry(int index) const; // "" outside the list
    int count() const;
    int ListIndex() const;        // -1 for none
    QString currentEntry() const; // fails when there is no current entry
    bool Selected(int index) const;
    // Setting a flag makes the entry current; setting one outside the list fails.
    void setSelected(int index, bool on);
    QString numbering() const;
    void setNumbering(const QString& caption);
    // The numbering column's lines are made here only: `number`, "." and a CR, or for
    // an entry that a search result added, ">" in place of the number.
    void appendNumberLine(int number);
    void appendResultLine();

    // Outer geometry in twips.
    float outerWidth() const;
    float outerHeight() const;
    void setOuterLeftTop(float leftTwips, float topTwips);

    void Form_Load();
    void Form_Resize();
    void Form_QueryUnload();
    void List1_DblClick();

  signals:
    // The user double-clicked an entry: the current entry is to be played.
    void entryDoubleClicked();
    // Closed: its entries are gone and the window is forgotten.
    void unloaded();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    PlaylistModel* m_model = nullptr;
};

} // namespace kes
