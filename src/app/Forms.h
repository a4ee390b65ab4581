#pragma once
// The registry of the four single-instance windows. Asking for a window creates it
// on first reference (its Load step runs); unloading destroys it, so a later
// reference creates it again, hidden and empty.

#include "shared/WindowRef.h"

#include <QPointer>
#include <functional>

class QWidget;

namespace kes {

class Form1;
class Form2;
class Form3;
class Form4;

class Forms {
  public:
    // How each window is made and wired; the wiring root hands these in.
    struct Makers {
        std::function<Form1*()> form1;
        std::function<Form2*()> form2;
        std::function<Form3*()> form3;
        std::function<Form4*()> form4;
    };
    Forms(Makers makers, std::function<void()> endProgram);
    ~Forms();
    Forms(const Forms&) = delete;
    Forms& operator=(const Forms&) = delete;

    Form1& form1();
    Form2& form2();
    Form3& form3();
    Form4& form4();
    Form1* loadedForm1() const;
    Form2* loadedForm2() const;
    Form3* loadedForm3() const;
    Form4* loadedForm4() const;
    WindowRef<Form2> aboutWindow();
    WindowRef<Form3> playlistWindow();

    // Unloading runs the window's own closing steps, then destroys it.
    void unload(QWidget* form);
    // Destroys every window without its closing steps and ends the program.
    void endProgram();

  private:
    template <class F> F& load(QPointer<F>& slot, const std::function<F*()>& make);
    // The playlist and search windows are tool windows of the main window while it is
    // there: one taskbar entry for the player.
    void ownTools(QWidget* form);
    // A window whose close has gone through is forgotten at once and deleted when
    // control returns to the event loop.
    void release(QWidget* form);
    void destroyAll();

    Makers m_makers;
    std::function<void()> m_endProgram;
    QPointer<Form1> m_form1;
    QPointer<Form2> m_form2;
    QPointer<Form3> m_form3;
    QPointer<Form4> m_form4;
};

} // namespace kes
