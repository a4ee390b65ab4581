#pragma once
// The player's own menu commands: sound, replay, always on top, docking,
// playlist visibility, help, About and quit. One PlayerCommands object lives in
// each main window and dies with it.

#include "commands/HelpViewer.h"
#include "shared/WindowRef.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace kes {

class Form1;
class Form2;
class Form3;
class MessageBoxService;

class PlayerCommands : public QObject {
    Q_OBJECT
  public:
    // What the commands reach besides the main window.
    struct Needs {
        WindowRef<Form3> playlist;
        WindowRef<Form2> about;
        MessageBoxService* messages = nullptr;
        QString helpFile;                 // help.chm wherever the program's files are
        std::function<void()> endProgram; // destroys every window and ends the program
    };
    PlayerCommands(Form1& form, Needs needs);
    ~PlayerCommands() override;

    // Sound: item is one of soundbig, soundmid, soundxiao, soundliti, soundleft, soundri.
    void sound_Click(const QString& item);
    void hf_Click();
    void hfSpeed_Click(const QString& item); // hf1, hf2, hf3
    void Timer2_Timer();
    void top1_Click();
    void xifu_Click();
    void playlist_Click();
    void helptxt_Click();
    void hhelp_Click();
    void quit_Click();

    // What the main window does with F1: opens the help file at its default topic.
    void F1_Help();
    const QString& HelpFile() const { return m_helpFile; }
    HelpViewer* helpViewer() const { return m_help; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    Form1& m_form;
    Needs m_needs;
    QString m_helpFile;
    QPointer<HelpViewer> m_help;
};

PlayerCommands* playerCommands(const Form1& form);

} // namespace kes
