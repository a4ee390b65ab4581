#pragma once
// The registry of the four single-instance windows. Asking for a window creates it
// on first reference (its Load step runs); unloading destroys it, so a later
// reference creates it again, hidden and empty.

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

namespace kes {

class MediaEngine;
class DialogBackend;
class MessageBoxService;
class Form1;
class Form2;
class Form3;
class Form4;

// What the windows need from outside: the engine, the dialogs, the message boxes,
// the program's folder and the way to end the program. Tests hand in fakes.
struct AppContext {
    std::function<std::unique_ptr<MediaEngine>()> makeEngine;
    std::shared_ptr<DialogBackend> dialogs;
    std::shared_ptr<MessageBoxService> messages;
    QString programFolder;
    std::function<void()> endProgram;
};

class Forms {
  public:
    explicit Forms(AppContext context);
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    static Forms& get();

    const AppContext& context() const { return m_context; }
    MessageBoxService& messages() const { return *m_context.messages; }
    const QString& programFolder() const { return m_context.programFolder; }

    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form4& form4();
    Form1* loadedForm1() const;
    Form2* loadedForm2() const;
    Form3* loadedForm3() const;
    Form4* loadedForm4() const;

    // Unloading runs the window's own closing steps, then destroys it.
    void unload(QWidget* form);
    // Called by a window whose close has gone through: it is forgotten at once and
    // deleted when control returns to the event loop.
    void release(QWidget* form);
    // Destroys every window without its closing steps and ends the program.
    void endProgram();

  private:
    AppContext m_context;
    QPointer<Form1> m_form1;
    QPointer<Form2> m_form2;
    QPointer<Form3> m_form3;
    QPointer<Form4> m_form4;
};

} // namespace kes
