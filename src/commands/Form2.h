#pragma once
// Form2: the About window.

#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace kes {

class Form2 : public QWidget {
    Q_OBJECT
  public:
    Form2();

    QFrame* Frame1 = nullptr;
    QLabel* Picture2 = nullptr;      // the program's icon
    QLabel* Label4 = nullptr;        // product name
    QLabel* Label5 = nullptr;        // tagline
    QPlainTextEdit* Text1 = nullptr; // welcome and release notes
    QLabel* Label1 = nullptr;        // dedication
    QLineEdit* Text2 = nullptr;      // support line
    QLabel* Label2 = nullptr;        // author line
    QFrame* Picture1 = nullptr;      // holds the button
    QPushButton* CommandButton1 = nullptr;

    // Text1's text as the window holds it: lines joined by CR LF.
    static QString welcomeText();

    void Form_Load();
    void CommandButton1_Click();

  signals:
    // Closed: forget it.
    void unloaded();

  protected:
    void closeEvent(QCloseEvent* e) override;
};

// The button's picture: 32 x 32 pixels in 16 colours.
QImage okButtonImage();

} // namespace kes
