#include "app/Forms.h"

#include "commands/Form2.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "search/Form4.h"

#include <QCoreApplication>
#include <QWindow>

namespace kes {

namespace {

// The desktop lists a tool window under its owner's entry and keeps it above its owner.
// The window system takes the owner when the tool window is shown, so it is given first.
void setOwner(QWidget* tool, QWidget* owner) {
    tool->winId();
    QWindow* ownerWindow = nullptr;
    if (owner) {
        owner->winId();
        ownerWindow = owner->windowHandle();
    }
    if (QWindow* w = tool->windowHandle()) w->setTransientParent(ownerWindow);
}

} // namespace

Forms::Forms(Makers makers, std::function<void()> endProgram)
    : m_makers(std::move(makers)), m_endProgram(std::move(endProgram)) {}

Forms::~Forms() {
    destroyAll();
}

template <class F> F& Forms::load(QPointer<F>& slot, const std::function<F*()>& make) {
    if (!slot) {
        F* form = make();
        slot = form;
        QObject::connect(form, &F::unloaded, form, [this, form] { release(form); });
        ownTools(form);
        form->Form_Load();
    }
    return *slot;
}

Form1& Forms::form1() {
    return load(m_form1, m_makers.form1);
}
Form2& Forms::form2() {
    return load(m_form2, m_makers.form2);
}
Form3& Forms::form3() {
    return load(m_form3, m_makers.form3);
}
Form4& Forms::form4() {
    return load(m_form4, m_makers.form4);
}

Form1* Forms::loadedForm1() const {
    return m_form1;
}
Form2* Forms::loadedForm2() const {
    return m_form2;
}
Form3* Forms::loadedForm3() const {
    return m_form3;
}
Form4* Forms::loadedForm4() const {
    return m_form4;
}

WindowRef<Form2> Forms::aboutWindow() {
    return {[this]() -> Form2& { return form2(); }, [this] { return loadedForm2(); }};
}
WindowRef<Form3> Forms::playlistWindow() {
    return {[this]() -> Form3& { return form3(); }, [this] { return loadedForm3(); }};
}

void Forms::ownTools(QWidget* form) {
    if (form != m_form1) {
        if (form == m_form3 || form == m_form4) setOwner(form, m_form1);
        return;
    }
    for (QWidget* tool : {static_cast<QWidget*>(m_form3), static_cast<QWidget*>(m_form4)})
        if (tool) setOwner(tool, m_form1);
    // Owned by a window that is going, the search window would go with it, and the
    // program would end with the main window though the search window is open.
    QObject::connect(m_form1, &Form1::unloading, m_form1, [this] {
        for (QWidget* tool : {static_cast<QWidget*>(m_form3), static_cast<QWidget*>(m_form4)})
            if (tool) setOwner(tool, nullptr);
    });
}

void Forms::unload(QWidget* form) {
    if (form) form->close();
}

void Forms::release(QWidget* form) {
    if (form == m_form1) m_form1 = nullptr;
    if (form == m_form2) m_form2 = nullptr;
    if (form == m_form3) m_form3 = nullptr;
    if (form == m_form4) m_form4 = nullptr;
    form->hide();
    form->deleteLater();
}

void Forms::destroyAll() {
    delete m_form2.data();
    delete m_form3.data();
    delete m_form4.data();
    delete m_form1.data();
}

void Forms::endProgram() {
    destroyAll();
    if (m_endProgram)
        m_endProgram();
    else
        QCoreApplication::exit(0);
}

} // namespace kes
