/*
 * Keeps one QPointer slot for each window and a global pointer to the single registry, which must
 * be built before get() is called. Asking for a window fills an empty slot and runs Form_Load;
 * release() or deletion empties the slot, so the next request builds a fresh window.
 */
#include "shared/Forms.h"

#include "commands/Form2.h"
#include "player/Form1.h"
#include "playlist/Form3.h"
#include "search/Form4.h"

#include <QCoreApplication>
#include <cassert>

namespace kes {

namespace {
Forms* g_forms = nullptr;

template <class F> F& loadForm(QPointer<F>& slot) {
    if (!slot) {
        auto* form = new F();
        // The slot is filled before Form_Load runs, so a load step that asks for this window again
        // gets it instead of building a second.
        slot = form;
        form->Form_Load();
    }
    return *slot;
}
} // namespace

Forms::Forms(AppContext context) : m_context(std::move(context)) {
    assert(!g_forms);
    g_forms = this;
}

Forms::~Forms() {
    delete m_form2.data();
    delete m_form3.data();
    delete m_form4.data();
    delete m_form1.data();
    g_forms = nullptr;
}

Forms& Forms::get() {
    assert(g_forms);
    return *g_forms;
}

Form1& Forms::form1() {
    return loadForm(m_form1);
}
Form2& Forms::form2() {
    return loadForm(m_form2);
}
Form3& Forms::form3() {
    return loadForm(m_form3);
}
Form4& Forms::form4() {
    return loadForm(m_form4);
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

void Forms::endProgram() {
    // Deleting a window nulls its QPointer, so the destructor's later deletes do nothing.
    delete m_form2.data();
    delete m_form3.data();
    delete m_form4.data();
    delete m_form1.data();
    if (m_context.endProgram)
        m_context.endProgram();
    else
        QCoreApplication::exit(0);
}

} // namespace kes
